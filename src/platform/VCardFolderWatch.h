#pragma once

#include <QString>

// Tells, without waiting, whether anything in some folders may have changed since they were watched. On
// Linux the kernel's change notices (inotify) answer at the cost of one read; where they are not available
// the answer is always "maybe", and the caller compares the files themselves.
class VCardFolderWatch
{
public:
    VCardFolderWatch() = default;
    ~VCardFolderWatch();
    VCardFolderWatch(const VCardFolderWatch &) = delete;
    VCardFolderWatch &operator=(const VCardFolderWatch &) = delete;

    // Forgets the folders watched so far and their notices. Add each folder before looking at its files,
    // so a change while they are read is noticed next time.
    void restart();
    void add(const QString &folder);
    // True only when every folder added since restart() is watched and nothing happened in any of them.
    bool quiet();

private:
    int m_fd = -1;
    bool m_armed = false;
};
