#pragma once

#include "VCardBook.h"
#include <ContactStore.h>
#include <VCardFolderWatch.h>

#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>

// The address book on Linux: the .vcf files of one folder and of its subfolders, one level deep (vdir
// collections: one card a file, a folder a collection, as vdirsyncer, khard and KDE Connect keep them),
// then those of the folders the user added, read the same way. Read, never written. A missing folder is
// an empty address book; the store's own folder that is there but cannot be read means access is refused.
// Any thread may call it; calls wait for each other.
class VCardContactStore : public ContactStore
{
public:
    explicit VCardContactStore(QString folder, QStringList addedFolders = {});
    bool isAuthorized() const override;
    QCoro::Task<bool> requestAccess() override;
    QList<StoreGroup> groups() override;
    QList<StoreContact> contactsInGroup(const QString &groupIdentifier) override;
    QList<StoreContact> allContacts() override;
    void setAddedFolders(const QStringList &folders) override;
    QHash<QString, QString> formerIdentifiers() override;
    AddressBookReport readReport() override;

    // The name a collection goes by: the first line of its displayname file, as vdirsyncer writes it, or
    // else the folder's name.
    static QString collectionName(const QString &folder);
    static QString collectionIdentifier(const QString &folder);

    // A file larger than this is not an address book export; it is passed over.
    static constexpr qint64 maxFileBytes = qint64(1) << 30;
    static constexpr qint64 maxDisplayNameBytes = 4096;

private:
    struct Snapshot
    {
        VCardBook book;
        AddressBookReport report;
    };
    struct Listing;

    // The folders as they are now. They are parsed again only when a file was added, removed or changed
    // since the last read, so listing the groups and counting each one reads the files once; while the
    // folders' change notices stay quiet, not even the files' times are looked at. Throws
    // ContactStoreError when the store's own folder cannot be read.
    std::shared_ptr<const Snapshot> snapshot();
    // Adds each folder to the watch before its files are listed.
    Listing list();
    static std::shared_ptr<const Snapshot> parse(const Listing &listing);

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

    const QString m_folder;
    const QByteArray m_nativeFolder;
    // Apart from the reads, so that choosing folders never waits for a read in progress.
    QMutex m_addedMutex;
    QStringList m_added;
    bool m_addedChanged = false;
    QMutex m_mutex;
    QStringList m_reading; // the added folders of the last read
    QList<FileStamp> m_stamps;
    std::shared_ptr<const Snapshot> m_snapshot;
    VCardFolderWatch m_watch;
    bool m_watchCoversFiles = false; // every folder watched and no linked files, whose targets it would miss
};
