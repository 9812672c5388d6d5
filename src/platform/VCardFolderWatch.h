#pragma once

#include <QString>

// Tells, without waiting, whether anything in one folder may have changed since it was armed. On Linux
// the kernel's change notices (inotify) answer at the cost of one read; where they are not available the
// answer is always "maybe", and the caller compares the files themselves.
class VCardFolderWatch
{
public:
    VCardFolderWatch() = default;
    ~VCardFolderWatch();
    VCardFolderWatch(const VCardFolderWatch &) = delete;
    VCardFolderWatch &operator=(const VCardFolderWatch &) = delete;

    // Starts or restarts watching `folder` and forgets the notices so far.
    void arm(const QString &folder);
    // True only when the folder is watched and nothing happened in it since arm().
    bool quiet();

private:
    int m_fd = -1;
    bool m_armed = false;
};
