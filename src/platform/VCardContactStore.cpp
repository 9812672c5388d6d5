#include "VCardContactStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

VCardContactStore::VCardContactStore(QString folder)
    : m_folder(std::move(folder))
{ }

bool VCardContactStore::isAuthorized() const
{
    const QFileInfo info(m_folder);
    if (!info.exists())
        return true;
    return info.isDir() && info.isReadable() && info.isExecutable();
}

QCoro::Task<bool> VCardContactStore::requestAccess()
{
    // Nothing to ask on Linux: the folder's permissions are the answer.
    co_return isAuthorized();
}

QList<StoreGroup> VCardContactStore::groups()
{
    return book().groups();
}

QList<StoreContact> VCardContactStore::contactsInGroup(const QString &groupIdentifier)
{
    return book().members(groupIdentifier);
}

QList<StoreContact> VCardContactStore::allContacts()
{
    return book().contacts();
}

const VCardBook &VCardContactStore::book()
{
    const QFileInfo folder(m_folder);
    if (!folder.exists()) {
        m_stamps.clear();
        m_watchCoversFiles = false;
        m_book = std::make_unique<VCardBook>();
        return *m_book;
    }
    if (!isAuthorized())
        throw ContactStoreError(
            QStringLiteral("The address book folder %1 can't be read.").arg(QDir::toNativeSeparators(m_folder)));

    if (m_book && m_watchCoversFiles && m_watch.quiet())
        return *m_book;
    // Armed before the files are looked at, so a change while they are read is noticed next time.
    m_watch.arm(m_folder);

    const QFileInfoList files = QDir(m_folder).entryInfoList({ QStringLiteral("*.vcf") }, QDir::Files, QDir::Name);
    QList<FileStamp> stamps;
    stamps.reserve(files.size());
    m_watchCoversFiles = true;
    for (const QFileInfo &f : files) {
        stamps.append(stampOf(f));
        if (f.isSymLink())
            m_watchCoversFiles = false;
    }
    if (m_book && stamps == m_stamps)
        return *m_book;

    auto fresh = std::make_unique<VCardBook>();
    for (const QFileInfo &f : files) {
        if (f.size() > maxFileBytes)
            continue;
        QFile file(f.filePath());
        // An unreadable file is skipped; the others still make the address book.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        fresh->addFile(f.fileName(), VCardParser::parse(file));
    }
    fresh->resolve();
    m_book = std::move(fresh);
    m_stamps = std::move(stamps);
    return *m_book;
}

VCardContactStore::FileStamp VCardContactStore::stampOf(const QFileInfo &file)
{
    FileStamp stamp { file.fileName(), file.size(), 0, 0, 0 };
    struct stat st;
    if (::stat(QFile::encodeName(file.filePath()).constData(), &st) == 0) {
#if defined(Q_OS_DARWIN)
        stamp.modifiedNs = qint64(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
        stamp.changedNs = qint64(st.st_ctimespec.tv_sec) * 1000000000 + st.st_ctimespec.tv_nsec;
#else
        stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
        stamp.inode = quint64(st.st_ino);
        stamp.size = qint64(st.st_size);
    }
    return stamp;
}
