#pragma once

#include "ContactStore.h"
#include "VCardBook.h"
#include "VCardFolderWatch.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <memory>

// The address book on Linux: every .vcf file of one folder, read, never written. A missing folder is an
// empty address book; a folder that is there but cannot be read means access is refused.
class VCardContactStore : public ContactStore
{
public:
    explicit VCardContactStore(QString folder);
    bool isAuthorized() const override;
    QCoro::Task<bool> requestAccess() override;
    QList<StoreGroup> groups() override;
    QList<StoreContact> contactsInGroup(const QString &groupIdentifier) override;
    QList<StoreContact> allContacts() override;

    // A file larger than this is not an address book export; it is passed over.
    static constexpr qint64 maxFileBytes = qint64(1) << 30;

private:
    // The folder as it is now. It is parsed again only when a file was added, removed or changed since the
    // last read, so listing the groups and counting each one reads the files once; while the folder's change
    // notices stay quiet, not even the files' times are looked at. Throws ContactStoreError when the folder
    // cannot be read.
    const VCardBook &book();

    // What tells a changed file: a rewrite in place changes the times, a replacing rename the inode.
    struct FileStamp
    {
        QString name;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        quint64 inode = 0;
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp stampOf(const QFileInfo &file);

    QString m_folder;
    QList<FileStamp> m_stamps;
    std::unique_ptr<VCardBook> m_book;
    VCardFolderWatch m_watch;
    bool m_watchCoversFiles = false; // no linked files, whose targets the notices would not cover
};
