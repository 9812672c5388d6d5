/*
 * Turns a folder of vCard files, plus the folders the user added, into one parsed address book and
 * answers every query from it. The queries go through snapshot(), which picks up newly chosen
 * folders, asks the watch whether anything moved, lists the folders if needed and parses them if
 * their stamps differ. list() gathers folders, files and stamps without reading a card; parse()
 * reads the cards into a VCardBook and its report. m_mutex guards the snapshot, its stamps and the
 * watch, while m_addedMutex guards just the choice of folders; where both are held, m_mutex is
 * taken first.
 */
#include "VCardContactStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <sys/stat.h>
#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

// What one pass over the folders found, before a card is read. It goes from list() to snapshot(),
// which compares the stamps, and from there to parse().
struct VCardContactStore::Listing
{
    struct Folder
    {
        AddressBookReport::Folder report;
        bool collection = false;
        bool own = false; // the store's own folder: its files' cards once had identifiers made from file names
        QFileInfoList files;
    };
    QList<Folder> folders;
    // Compared as a whole list, so the order counts as well as the values: a file that appears,
    // vanishes or changes makes the lists differ.
    QList<FileStamp> stamps;
    // Cleared when a root can't be read or a card file is a symbolic link. A quiet watch then
    // proves nothing, and the next read lists the folders again.
    bool coversFiles = true;
};

namespace {

using State = AddressBookReport::Folder::State;

// On failure the state and the user's message are left in the folder's report. A folder needs both
// the read permission, to be listed, and the execute permission, to have its files opened.
bool readable(const QFileInfo &info, AddressBookReport::Folder &folder)
{
    if (!info.exists()) {
        folder.state = State::Missing;
        folder.problem = QStringLiteral("The folder doesn't exist.");
    } else if (!info.isDir()) {
        folder.state = State::Unreadable;
        folder.problem = QStringLiteral("It is a file, not a folder.");
    } else if (!info.isReadable() || !info.isExecutable()) {
        folder.state = State::Unreadable;
        folder.problem = QStringLiteral("Parlane isn't allowed to read it.");
    } else {
        return true;
    }
    return false;
}

// One spelling for each path, so that "/home/a/x/../cards/" and "/home/a/cards" count as one
// folder. Symbolic links are not resolved.
QString cleanPath(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

// Members are initialized in the order the class declares them: m_folder has to come before
// m_nativeFolder, which is made from it, and m_added has to copy the list before m_reading moves
// it away.
VCardContactStore::VCardContactStore(QString folder, QStringList addedFolders)
    : m_folder(std::move(folder))
    , m_nativeFolder(QFile::encodeName(m_folder))
    , m_added(addedFolders)
    , m_reading(std::move(addedFolders))
{ }

bool VCardContactStore::isAuthorized() const
{
#if defined(Q_OS_UNIX)
    // Asked before every read, a hundred times when the groups are counted: the system's answer straight,
    // without a file information object made each time. The same answer as QFileInfo's, which asks the same.
    struct stat st;
    // A folder that isn't there is an empty address book, not a refusal.
    if (::stat(m_nativeFolder.constData(), &st) != 0)
        return true;
    return S_ISDIR(st.st_mode) && ::access(m_nativeFolder.constData(), R_OK | X_OK) == 0;
#else
    const QFileInfo info(m_folder);
    if (!info.exists())
        return true;
    return info.isDir() && info.isReadable() && info.isExecutable();
#endif
}

QCoro::Task<bool> VCardContactStore::requestAccess()
{
    // Nothing to ask on Linux: the folder's permissions are the answer.
    co_return isAuthorized();
}

QList<StoreGroup> VCardContactStore::groups()
{
    return snapshot()->book.groups();
}

QList<StoreContact> VCardContactStore::contactsInGroup(const QString &groupIdentifier)
{
    return snapshot()->book.members(groupIdentifier);
}

QList<StoreContact> VCardContactStore::allContacts()
{
    // The list is copied out before the temporary snapshot pointer goes, so the caller's contacts
    // don't depend on the snapshot staying alive.
    return snapshot()->book.contacts();
}

void VCardContactStore::setAddedFolders(const QStringList &folders)
{
    // Only the choice is stored here. The next read copies it into m_reading, so a read under way
    // keeps the folders it began with.
    QMutexLocker lock(&m_addedMutex);
    if (m_added == folders)
        return;
    m_added = folders;
    m_addedChanged = true;
}

QHash<QString, QString> VCardContactStore::formerIdentifiers()
{
    return snapshot()->book.formerIdentifiers();
}

// Unlike the other queries this doesn't throw when the store's own folder is refused: it lists and
// parses anyway, without keeping the result as the snapshot.
AddressBookReport VCardContactStore::readReport()
{
    if (isAuthorized())
        return snapshot()->report;
    // The window shows no address book then; the report still tells of every folder.
    QMutexLocker lock(&m_mutex);
    {
        QMutexLocker added(&m_addedMutex);
        m_reading = m_added;
        m_addedChanged = false;
    }
    m_watch.restart();
    // The restarted watch no longer vouches for the kept snapshot, so the next snapshot() must
    // list the folders and compare stamps.
    m_watchCoversFiles = false;
    return parse(list())->report;
}

QString VCardContactStore::collectionName(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("displayname")));
    if (file.open(QIODevice::ReadOnly)) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(file.read(maxDisplayNameBytes));
        const QString name = text.section(QLatin1Char('\n'), 0, 0).trimmed();
        // Text that isn't valid UTF-8, or a blank first line, falls through to the folder's name.
        if (!utf8.hasError() && !name.isEmpty())
            return name;
    }
    return QFileInfo(folder).fileName();
}

QString VCardContactStore::collectionIdentifier(const QString &folder)
{
    // Made from the path alone: a new displayname keeps the identifier, while moving the folder
    // gives another one.
    return QStringLiteral("collection:") + cleanPath(folder);
}

std::shared_ptr<const VCardContactStore::Snapshot> VCardContactStore::snapshot()
{
    if (!isAuthorized())
        throw ContactStoreError(
            QStringLiteral("The address book folder %1 can't be read.").arg(QDir::toNativeSeparators(m_folder)));

    QMutexLocker lock(&m_mutex);
    {
        // Held just long enough to copy the choice, so setAddedFolders() doesn't wait for the
        // files to be parsed.
        QMutexLocker added(&m_addedMutex);
        if (m_addedChanged) {
            m_reading = m_added;
            m_addedChanged = false;
            // The notices cover only the folders read so far.
            m_watchCoversFiles = false;
        }
    }
    // The cheapest way out: no folder is listed and no file is stamped.
    if (m_snapshot && m_watchCoversFiles && m_watch.quiet())
        return m_snapshot;
    // Restarted before the listing, because list() adds the folders to the watch as it goes.
    m_watch.restart();
    Listing listing = list();
    m_watchCoversFiles = listing.coversFiles;
    // Something stirred, but the files are as they were: the parsed book stays good.
    if (m_snapshot && listing.stamps == m_stamps)
        return m_snapshot;
    m_snapshot = parse(listing);
    // These stamps were taken before the files were read. A file rewritten during parsing
    // therefore differs from its stamp at the next listing and is parsed again.
    m_stamps = std::move(listing.stamps);
    return m_snapshot;
}

VCardContactStore::Listing VCardContactStore::list()
{
    Listing l;
    QStringList roots { m_folder };
    // Looked up in a set: a hand-edited settings file can list tens of thousands of folders.
    QSet<QString> seen { cleanPath(m_folder) };
    for (const QString &added : std::as_const(m_reading)) {
        const QString path = cleanPath(added);
        // A folder added twice, or the store's own folder added again, is read once, in its first
        // place.
        if (!path.isEmpty() && !seen.contains(path)) {
            seen.insert(path);
            roots.append(path);
        }
    }
    auto stampFolder = [&](const Listing::Folder &f) {
        // A folder's stamp is its place and whether it could be read; its files have their own.
        l.stamps.append({ f.report.path + QLatin1Char('/'), qint64(f.report.state), 0, 0, 0 });
    };
    auto listFiles = [&](Listing::Folder &f) {
        // QDir matches the pattern without regard to case, so "A.VCF" is found too; hidden files
        // are left out. Sorting by name keeps the order of cards and stamps steady.
        f.files = QDir(f.report.path).entryInfoList({ QStringLiteral("*.vcf") }, QDir::Files, QDir::Name);
        for (const QFileInfo &file : std::as_const(f.files)) {
            l.stamps.append(stampOf(file));
            // A change to the link's target happens elsewhere and would not stir this folder's
            // watch.
            if (file.isSymLink())
                l.coversFiles = false;
        }
    };

    for (const QString &root : std::as_const(roots)) {
        Listing::Folder top;
        top.report.path = root;
        top.own = root == m_folder;
        top.report.added = !top.own;
        if (!readable(QFileInfo(root), top.report)) {
            // Nothing to watch: its coming into being would go unnoticed.
            l.coversFiles = false;
            stampFolder(top);
            l.folders.append(top);
            continue;
        }
        m_watch.add(root);
        stampFolder(top);
        listFiles(top);
        l.folders.append(top);

        const QFileInfoList subfolders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &sub : subfolders) {
            Listing::Folder c;
            c.report.path = sub.filePath();
            c.collection = true;
            if (!readable(sub, c.report)) {
                stampFolder(c);
                l.folders.append(c);
                continue;
            }
            // Watched even if it turns out below to be no collection, so that the first card put
            // into it is noticed.
            m_watch.add(c.report.path);
            const QFileInfo displayName(QDir(c.report.path).filePath(QStringLiteral("displayname")));
            listFiles(c);
            // A folder with neither cards nor a name of its own is not a collection: no empty list for it.
            if (c.files.isEmpty() && !displayName.isFile())
                continue;
            stampFolder(c);
            // A collection's new name must rebuild the book although no card changed.
            if (displayName.isFile())
                l.stamps.append(stampOf(displayName));
            l.folders.append(c);
        }
    }
    return l;
}

std::shared_ptr<const VCardContactStore::Snapshot> VCardContactStore::parse(const Listing &listing)
{
    auto snap = std::make_shared<Snapshot>();
    VCardBook &book = snap->book;
    AddressBookReport &report = snap->report;
    // Each file's place in reading order: the first gets 0, the next 1. The notes are sorted by it
    // at the end.
    QHash<QString, qsizetype> fileOrder;
    for (const Listing::Folder &lf : listing.folders) {
        AddressBookReport::Folder folder = lf.report;
        int collection = -1;
        // Files lying directly in a root keep -1 and belong to no collection.
        if (lf.collection && folder.state == State::Read) {
            folder.collectionID = collectionIdentifier(folder.path);
            folder.collectionName = collectionName(folder.path);
            collection = book.addCollection(folder.collectionID, folder.collectionName);
        }
        for (const QFileInfo &f : lf.files) {
            // The card count stays 0 for a file that is passed over, which is still listed in the
            // report.
            AddressBookReport::File file { f.filePath(), f.size(), 0 };
            fileOrder.insert(file.path, fileOrder.size());
            QFile in(f.filePath());
            if (f.size() > maxFileBytes) {
                report.skipped.append(
                    { file.path, 0, QStringLiteral("The file is larger than 1 GB; it was skipped.") });
            } else if (!in.open(QIODevice::ReadOnly)) {
                // An unreadable file is skipped; the others still make the address book.
                report.skipped.append(
                    { file.path, 0, QStringLiteral("The file can't be read (%1).").arg(in.errorString()) });
            } else {
                QList<VCardParser::Skipped> notes;
                const QList<VCardParser::Card> cards = VCardParser::parse(in, &notes);
                file.cards = cards.size();
                if (cards.isEmpty())
                    report.skipped.append({ file.path, 0, QStringLiteral("The file holds no vCard.") });
                for (const VCardParser::Skipped &n : std::as_const(notes))
                    report.skipped.append({ file.path, n.line, n.reason, n.count });
                book.addFile(file.path, cards, collection, lf.own ? f.fileName() : QString());
            }
            folder.files.append(file);
        }
        report.folders.append(folder);
    }
    // Waits for the last file, since a group card may name members from files read after it.
    book.resolve();
    for (const VCardBook::Skipped &s : book.skipped())
        report.skipped.append({ s.file, s.line, s.reason, s.count });
    std::stable_sort(report.skipped.begin(), report.skipped.end(),
        [&](const AddressBookReport::Skipped &a, const AddressBookReport::Skipped &b) {
            const qsizetype fa = fileOrder.value(a.file), fb = fileOrder.value(b.file);
            return fa != fb ? fa < fb : a.line < b.line;
        });
    report.people = book.contacts().size();
    return snap;
}

VCardContactStore::FileStamp VCardContactStore::stampOf(const QFileInfo &file)
{
    // If stat() fails, the times and inode stay 0 and the size is the one Qt reported.
    FileStamp stamp { file.filePath(), file.size(), 0, 0, 0 };
    struct stat st;
    // stat() follows symbolic links, so a linked card's stamp tells of its target.
    if (::stat(QFile::encodeName(file.filePath()).constData(), &st) == 0) {
#if defined(Q_OS_DARWIN)
        stamp.modifiedNs = qint64(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
        stamp.changedNs = qint64(st.st_ctimespec.tv_sec) * 1000000000 + st.st_ctimespec.tv_nsec;
#else
        // Seconds and nanoseconds in one number: 2 s and 5 ns become 2000000005, so two writes
        // within a second can still be told apart.
        stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
        stamp.inode = quint64(st.st_ino);
        stamp.size = qint64(st.st_size);
    }
    return stamp;
}
