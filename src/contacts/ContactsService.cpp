#include "ContactsService.h"

#include "ContactsLog.h"

#include <Phone.h>

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

ContactsService::ContactsService(std::unique_ptr<ContactStore> store, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
{
    connect(&m_watch, &QFileSystemWatcher::fileChanged, this, &ContactsService::fileNoticed);
    // A program that saves by writing a new file and renaming it over the old one is seen in the folder.
    connect(&m_watch, &QFileSystemWatcher::directoryChanged, this, &ContactsService::fileNoticed);
}

ContactsService::~ContactsService() = default;

QCoro::Task<bool> ContactsService::requestAccess()
{
    if (m_store->isAuthorized())
        co_return true;
    try {
        co_return co_await m_store->requestAccess();
    } catch (const std::exception &e) {
        // A failed request is a refusal; the window shows its no-access state, not the error.
        qCWarning(lcContacts) << "asking for the address book:" << e.what();
        co_return false;
    }
}

QList<ListInfo> ContactsService::lists()
{
    const QList<StoreGroup> stored = m_store->groups();
    QList<ListInfo> out;
    out.reserve(stored.size());
    for (const StoreGroup &g : stored) {
        qint64 count = 0;
        try {
            count = contacts(g.identifier).size();
        } catch (const ContactStoreError &e) {
            // One group that cannot be counted does not stop the listing.
            qCWarning(lcContacts) << "counting group" << g.name << ":" << e.description();
        }
        out.append(ListInfo { g.identifier, g.name, count });
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(),
        [&](const ListInfo &a, const ListInfo &b) { return collator.compare(a.name, b.name) < 0; });
    return out;
}

QList<StoreContact> ContactsService::allContacts()
{
    const QList<StoreContact> all = m_store->allContacts();
    {
        // A store whose files are unchanged hands out the list it keeps: the same filtered list then, which
        // also tells whoever kept it from before that nothing changed.
        QMutexLocker lock(&m_allMutex);
        if (all.isSharedWith(m_allStored))
            return m_allWithPhones;
    }
    QList<StoreContact> out = all;
    out.removeIf([](const StoreContact &c) { return c.phoneNumbers.isEmpty(); });
    QMutexLocker lock(&m_allMutex);
    m_allStored = all;
    m_allWithPhones = out;
    return out;
}

qint64 ContactsService::allContactsCount()
{
    // Counted in the store's own list: no copy of every card just to count them.
    const QList<StoreContact> all = m_store->allContacts();
    return std::count_if(all.cbegin(), all.cend(), [](const StoreContact &c) { return !c.phoneNumbers.isEmpty(); });
}

QList<StoreContact> ContactsService::contacts(const QString &inList)
{
    if (inList == kAllContactsID)
        return allContacts();
    return m_store->contactsInGroup(inList);
}

std::optional<ContactsService::BestPhone> ContactsService::bestPhone(const StoreContact &of) const
{
    auto priority = [](const LabeledPhone &p) {
        if (!p.label)
            return 3;
        if (*p.label == ContactStore::labelMobile)
            return 0;
        if (*p.label == ContactStore::labelIPhone)
            return 1;
        if (*p.label == ContactStore::labelMain)
            return 2;
        return 3;
    };
    // Walking the numbers once per priority keeps the store's order among numbers of equal priority.
    for (int wanted = 0; wanted <= 3; ++wanted) {
        for (const LabeledPhone &p : of.phoneNumbers) {
            if (priority(p) != wanted)
                continue;
            if (const auto number = normalizedPhone(p.number)) {
                // Shown in the people list next: formatting it here, where the list is read, spares the
                // window the library's cost of the first showing.
                displayPhone(*number);
                return BestPhone { *number, p.label ? m_store->localizedStringForLabel(*p.label) : QString() };
            }
        }
    }
    return std::nullopt;
}

void ContactsService::setAddressBookFolders(const QStringList &folders)
{
    m_store->setAddedFolders(folders);
}

QHash<QString, QString> ContactsService::formerIdentifiers()
{
    try {
        return m_store->formerIdentifiers();
    } catch (const ContactStoreError &) {
        // Nothing is carried over then; the next load that can read the store does it.
        return {};
    }
}

void ContactsService::setSpreadsheets(const QList<AppConfig::Spreadsheet> &sheets)
{
    QStringList files;
    QStringList folders;
    {
        QMutexLocker lock(&m_sheetsMutex);
        if (sheets == m_sheets)
            return;
        m_sheets = sheets;
        for (auto it = m_keptSheets.begin(); it != m_keptSheets.end();) {
            const bool added = std::any_of(
                sheets.cbegin(), sheets.cend(), [&](const AppConfig::Spreadsheet &s) { return s.path == it.key(); });
            it = added ? std::next(it) : m_keptSheets.erase(it);
        }
    }
    for (const AppConfig::Spreadsheet &s : sheets) {
        files.append(s.path);
        const QString folder = QFileInfo(s.path).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    if (!m_watch.files().isEmpty())
        m_watch.removePaths(m_watch.files());
    if (!m_watch.directories().isEmpty())
        m_watch.removePaths(m_watch.directories());
    // Paths that are not there (yet) are not watched; their folder is, and tells when they come.
    for (const QString &path : files + folders) {
        if (QFileInfo::exists(path))
            m_watch.addPath(path);
    }
}

void ContactsService::fileNoticed()
{
    {
        QMutexLocker lock(&m_sheetsMutex);
        ++m_notices;
    }
    // A file replaced by a rename is no longer the one watched: the new one is watched from here.
    for (const AppConfig::Spreadsheet &s : std::as_const(m_sheets)) {
        if (!m_watch.files().contains(s.path) && QFileInfo::exists(s.path))
            m_watch.addPath(s.path);
    }
    emit spreadsheetsChanged();
}

ContactsService::SheetStamp ContactsService::stampOf(const QString &path)
{
    const QFileInfo info(path);
    SheetStamp stamp;
    if (info.exists()) {
        stamp.size = info.size();
        stamp.modifiedMs = info.lastModified().toMSecsSinceEpoch();
        stamp.changedMs = info.metadataChangeTime().toMSecsSinceEpoch();
    }
    return stamp;
}

std::shared_ptr<const SheetList> ContactsService::readKept(const AppConfig::Spreadsheet &choice)
{
    SheetStamp stamp = stampOf(choice.path);
    {
        QMutexLocker lock(&m_sheetsMutex);
        stamp.notice = m_notices;
        const auto kept = m_keptSheets.constFind(choice.path);
        if (kept != m_keptSheets.constEnd() && kept->choice == choice && kept->stamp == stamp)
            return kept->list;
    }
    auto list = std::make_shared<const SheetList>(readSheetList(choice.path, choice));
    QMutexLocker lock(&m_sheetsMutex);
    // Kept only while the file is still one of the added ones with these columns.
    if (std::find(m_sheets.cbegin(), m_sheets.cend(), choice) != m_sheets.cend())
        m_keptSheets.insert(choice.path, KeptSheet { choice, stamp, list });
    return list;
}

QList<std::shared_ptr<const SheetList>> ContactsService::spreadsheets()
{
    QList<AppConfig::Spreadsheet> sheets;
    {
        QMutexLocker lock(&m_sheetsMutex);
        sheets = m_sheets;
    }
    QList<std::shared_ptr<const SheetList>> lists;
    for (const AppConfig::Spreadsheet &s : sheets)
        lists.append(readKept(s));
    return lists;
}

std::shared_ptr<const SheetList> ContactsService::spreadsheet(const QString &listID)
{
    if (!SheetList::isSheetID(listID))
        return nullptr;
    const QString path = SheetList::pathOf(listID);
    std::optional<AppConfig::Spreadsheet> choice;
    {
        QMutexLocker lock(&m_sheetsMutex);
        for (const AppConfig::Spreadsheet &s : std::as_const(m_sheets)) {
            if (s.path == path)
                choice = s;
        }
    }
    return choice ? readKept(*choice) : nullptr;
}
