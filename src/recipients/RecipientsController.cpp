#include "RecipientsController.h"

#include <AddressBookFolders.h>
#include <Clock.h>
#include <Composer.h>
#include <ContactsService.h>
#include <IdentityUpgrade.h>
#include <NextSignal.h>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <RecipientAnalysis.h>
#include <ReplyTracker.h>
#include <RunLog.h>
#include <RunName.h>
#include <RunPlan.h>
#include <Runner.h>
#include <Settings.h>
#include <qcoro/qcorofuture.h>

namespace {

// Lists at least this long have their texts rendered on the worker: a key then costs the window only
// the texts' hand-over. Below it a render takes a few milliseconds at most, and showing the texts at once
// is worth more than the trip to the worker.
constexpr qsizetype kRenderOnWorkerFrom = 2000;
// One person's text as a render of the message holds it, in place; true when whether they can be texted
// changed (a spreadsheet's empty cell).
bool renderPerson(Recipient &r, const Composer::Renderer &render)
{
    if (!render.columns.isEmpty())
        return renderRecipient(r, render.versions, render.notes.value(r.id), render.columns);
    r.text = r.usable ? render(r.phone, r.firstName, r.id) : QString();
    return false;
}

// Large enough that freeing it would hold up the window (a spreadsheet of a hundred thousand rows).
constexpr qsizetype kFreedElsewhere = 5000;

} // namespace

RecipientsController::RecipientsController(
    Settings &settings, ContactsService &contacts, Composer &composer, Runner &runner, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_contacts(contacts)
    , m_composer(composer)
    , m_runner(runner)
    , m_clock(clock)
{
    connect(&m_settings, &Settings::configChanged, this, &RecipientsController::listChanged);
    connect(&m_settings, &Settings::configChanged, this, &RecipientsController::settingsChanged);
    m_addressBookFolders = m_settings.config().addressBookFolders;
    m_contacts.setAddressBookFolders(m_addressBookFolders);
    connect(this, &RecipientsController::listsChanged, this, &RecipientsController::listChanged);
    connect(this, &RecipientsController::allContactsCountChanged, this, &RecipientsController::listChanged);
    connect(&m_composer, &Composer::textsOutdated, this, &RecipientsController::refreshTexts);
    connect(&m_runner, &Runner::stateChanged, this, &RecipientsController::runnerStateChanged);
    connect(&m_runner, &Runner::logChanged, this, [this] {
        if (!m_runner.isActive())
            emit sentMarksChanged();
    });
    // A run name typed in the confirmation sheet is a different run: its already-sent marks, and so the
    // count the sheet shows, are read for it as it is typed.
    connect(&m_runner.plan(), &RunPlan::runNameChanged, this, [this] {
        m_marksCurrent = false;
        if (m_runner.plan().confirming() && !m_runner.isActive() && m_settings.config().selectedListId)
            loadRecipients();
    });
    m_spreadsheets = m_settings.config().spreadsheets;
    m_contacts.setSpreadsheets(m_spreadsheets);
    connect(&m_contacts, &ContactsService::spreadsheetsChanged, this, &RecipientsController::spreadsheetFilesChanged);
    connect(&m_columnsChoice, &ColumnsChoice::chosen, this, &RecipientsController::columnsChosen);
    connect(&m_composer, &Composer::placeholderWarningsChanged, this, &RecipientsController::placeholderWarningChanged);
}

QString RecipientsController::placeholderWarning() const
{
    return m_composer.placeholderWarningText();
}

void RecipientsController::addDroppedFiles(const QList<QUrl> &files)
{
    for (const QUrl &file : files) {
        if (file.isLocalFile())
            addSpreadsheet(file.toLocalFile());
    }
}

void RecipientsController::spreadsheetFilesChanged()
{
    // A run sends the texts as they were at its start; the list shows the file's new state after it.
    if (m_runner.isActive()) {
        m_spreadsheetsOutdated = true;
        return;
    }
    reloadAddressBook();
}

bool RecipientsController::isSpreadsheet() const
{
    const auto &id = m_settings.config().selectedListId;
    return id && SheetList::isSheetID(*id);
}

void RecipientsController::addSpreadsheet(const QString &file)
{
    if (m_runner.isActive())
        return;
    const QUrl url(file);
    const QString local = url.isLocalFile() ? url.toLocalFile() : file;
    if (local.isEmpty())
        return;
    const QString path = QDir::cleanPath(QFileInfo(local).absoluteFilePath());
    if (!m_settings.config().spreadsheet(path)) {
        AppConfig c = m_settings.config();
        c.spreadsheets.append(AppConfig::Spreadsheet { path, {}, {}, {}, {} });
        m_settings.setConfig(c);
    }
    selectList(SheetList::idOf(path));
}

void RecipientsController::removeSpreadsheet(const QString &listId)
{
    if (m_runner.isActive() || !SheetList::isSheetID(listId))
        return;
    const QString path = SheetList::pathOf(listId);
    AppConfig c = m_settings.config();
    const auto removed = c.spreadsheets.removeIf([&](const AppConfig::Spreadsheet &s) { return s.path == path; });
    if (removed == 0)
        return;
    const bool chosen = c.selectedListId == listId;
    m_settings.setConfig(c);
    if (m_columnsChoice.listId() == listId)
        m_columnsChoice.close();
    if (chosen)
        selectList(kAllContactsID);
    else
        reloadAddressBook();
}

void RecipientsController::openColumns(const QString &listId)
{
    openColumnsTask(listId);
}

QCoro::Task<> RecipientsController::openColumnsTask(QString listId)
{
    if (!SheetList::isSheetID(listId))
        co_return;
    QPointer<RecipientsController> self(this);
    ContactsService *contacts = &m_contacts;
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    auto read = m_worker.run([contacts, listId] { return contacts->spreadsheet(listId); });
    const std::shared_ptr<const SheetList> sheet = co_await read;
    if (!self || !sheet)
        co_return;
    ColumnsChoice::Shown shown;
    shown.listId = listId;
    shown.fileName = sheet->name;
    shown.columns = sheet->columns;
    for (const QStringList &values : sheet->samples)
        shown.samples.append(values.join(QStringLiteral(", ")));
    shown.phone = sheet->roles.phone;
    shown.firstName = sheet->roles.firstName;
    shown.name = sheet->roles.name;
    shown.identity = sheet->roles.identity;
    m_columnsChoice.show(shown);
}

void RecipientsController::columnsChosen(const QString &listId, int phone, int firstName, int name, int identity)
{
    if (m_runner.isActive())
        return;
    AppConfig c = m_settings.config();
    const QString path = SheetList::pathOf(listId);
    const QStringList &columns = m_columnsChoice.columns();
    for (AppConfig::Spreadsheet &s : c.spreadsheets) {
        if (s.path != path)
            continue;
        s.phoneColumn = columns.value(phone);
        s.firstNameColumn = columns.value(firstName);
        s.nameColumn = columns.value(name);
        s.identityColumn = columns.value(identity);
    }
    m_settings.setConfig(c);
    reloadAddressBook();
}

void RecipientsController::runnerStateChanged()
{
    if (m_runner.state() == Runner::State::done)
        markSentByRun();
    if (!m_runner.isActive() && m_spreadsheetsOutdated) {
        m_spreadsheetsOutdated = false;
        reloadAddressBook();
    }
}

void RecipientsController::markSentByRun()
{
    // The log of the run just ended names everybody it texted; the list shows them as sent straight away
    // instead of after the next read, so nobody still looks unsent and stays checked for a second run.
    if (!m_marksCurrent || !m_runner.logIsCurrent() || m_recipients.isEmpty())
        return;
    const QSet<QString> sent = sentNumbersOf(m_runner.log());
    bool marked = false;
    QSet<QString> selection = m_selection;
    QHash<QString, ThreadInfo> lines;
    for (const LogEntry &e : m_runner.log()) {
        if (e.countsAsSent() && !e.line.isEmpty())
            lines.insert(e.phone, ThreadInfo { e.service, e.line });
    }
    for (Recipient &r : m_recipients) {
        if (r.alreadySent || !sent.contains(r.phone))
            continue;
        r.alreadySent = true;
        // The text just sent started the conversation the history will show at the next read.
        if (!r.thread && lines.contains(r.phone))
            r.thread = lines.value(r.phone);
        selection.remove(r.id);
        marked = true;
    }
    if (!marked)
        return;
    emit recipientsChanged();
    // As a read of the list would: the stored checks stay, the sent are left out of the selection.
    m_suppressPickSave = true;
    setSelection(selection);
    m_suppressPickSave = false;
}

RecipientsController::~RecipientsController() = default;

void RecipientsController::settingsChanged()
{
    // Before whoever changed them reads the address book again.
    const QStringList &folders = m_settings.config().addressBookFolders;
    if (folders != m_addressBookFolders) {
        m_addressBookFolders = folders;
        m_contacts.setAddressBookFolders(folders);
    }
    // A sending number chosen or discovered after the list was read changes what its notices say, not who
    // is in it or who can be texted: the notices follow without a read.
    const QString &sender = m_settings.config().senderNumber;
    if (sender != m_analysedSender) {
        m_analysedSender = sender;
        if (rewordLineNotices(m_recipients, sender))
            emit recipientsChanged();
    }
    const QList<AppConfig::Spreadsheet> &sheets = m_settings.config().spreadsheets;
    if (sheets != m_spreadsheets) {
        m_spreadsheets = sheets;
        m_contacts.setSpreadsheets(sheets);
    }
}

void RecipientsController::addAddressBookFolder(const QString &folder)
{
    if (m_runner.isActive())
        return;
    // An empty path means there is nothing to add. The duplicate test uses the path returned here,
    // not the text passed in, so two spellings that give the same path are stored once.
    const QString path = addressBookFolderPath(folder);
    if (path.isEmpty() || m_settings.config().addressBookFolders.contains(path))
        return;
    AppConfig c = m_settings.config();
    c.addressBookFolders.append(path);
    m_settings.setConfig(c);
    // Has to follow setConfig(): the change signal hands the new folders to the store, and the
    // read started here should already see them.
    reloadAddressBook();
}

void RecipientsController::removeAddressBookFolder(const QString &folder)
{
    // The folder is compared as it stands, without addressBookFolderPath(), so callers pass the
    // string exactly as it is stored.
    if (m_runner.isActive() || !m_settings.config().addressBookFolders.contains(folder))
        return;
    AppConfig c = m_settings.config();
    c.addressBookFolders.removeAll(folder);
    m_settings.setConfig(c);
    reloadAddressBook();
}

void RecipientsController::reloadAddressBook()
{
    if (m_settings.config().selectedListId)
        loadRecipients();
    else
        loadLists();
}

void RecipientsController::setLists(const QList<ListInfo> &lists)
{
    if (m_lists == lists)
        return;
    m_lists = lists;
    emit listsChanged();
}

void RecipientsController::setSpreadsheetLists(const QList<ListInfo> &lists)
{
    if (m_spreadsheetLists == lists)
        return;
    m_spreadsheetLists = lists;
    emit listsChanged();
}

void RecipientsController::setRecipients(const QList<Recipient> &recipients)
{
    // Whoever gives the people gives them worded against the sending number of now.
    m_analysedSender = m_settings.config().senderNumber;
    QList<Recipient> before = std::exchange(m_recipients, recipients);
    emit recipientsChanged();
    letGo(std::move(before));
}

void RecipientsController::letGo(QList<Recipient> people)
{
    if (people.size() < kFreedElsewhere || !people.isDetached())
        return;
    auto doomed = std::make_shared<QList<Recipient>>(std::move(people));
    m_worker.run([doomed = std::move(doomed)]() mutable { doomed.reset(); });
}

void RecipientsController::setSelection(const QSet<QString> &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    emit selectionChanged();
    const AppConfig &config = m_settings.config();
    if (!m_suppressPickSave && config.selectedListId) {
        AppConfig c = config;
        c.picks.insert(*config.selectedListId, QStringList(selection.begin(), selection.end()));
        m_settings.setConfig(c);
    }
}

void RecipientsController::setSelected(const QString &id, bool selected)
{
    if (m_runner.isActive() || planAsks())
        return;
    QSet<QString> s = m_selection;
    if (selected)
        s.insert(id);
    else
        s.remove(id);
    setSelection(s);
}

#define PARLANE_SETTER(Type, name, member, signal)                                                                     \
    void RecipientsController::name(Type value)                                                                        \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit signal();                                                                                                 \
    }

PARLANE_SETTER(const QString &, setSearchText, m_searchText, searchTextChanged)
PARLANE_SETTER(qint64, setAllContactsCount, m_allContactsCount, allContactsCountChanged)
PARLANE_SETTER(bool, setContactsAllowed, m_contactsAllowed, contactsAllowedChanged)
PARLANE_SETTER(bool, setLoading, m_loading, loadingChanged)
PARLANE_SETTER(std::optional<QString>, setEditingNoteID, m_editingNoteID, editingNoteIDChanged)

#undef PARLANE_SETTER

void RecipientsController::setSelectedOnly(bool on)
{
    if (m_selectedOnly == on)
        return;
    m_selectedOnly = on;
    // The flag is set before the other filter is switched off, so slots of either signal see the
    // final pair. The two setters cannot call each other endlessly, since each calls the other
    // only with false, and that call goes no further.
    if (on)
        setRepliesOnly(false);
    emit selectedOnlyChanged();
}

void RecipientsController::setRepliesOnly(bool on)
{
    if (m_repliesOnly == on)
        return;
    m_repliesOnly = on;
    if (on)
        setSelectedOnly(false);
    emit repliesOnlyChanged();
}

void RecipientsController::setReplyTracker(ReplyTracker *replies)
{
    if (m_replies)
        disconnect(m_replies, nullptr, this, nullptr);
    m_replies = replies;
    if (!m_replies)
        return;
    connect(m_replies, &ReplyTracker::optOutsChanged, this, &RecipientsController::optOutsChanged);
    connect(m_replies, &ReplyTracker::repliesChanged, this, [this] {
        if (m_repliesOnly)
            emit repliesOnlyChanged();
        emit sentMarksChanged();
    });
    optOutsChanged();
}

void RecipientsController::optOutsChanged()
{
    if (!m_replies)
        return;
    // Someone allowed again gets the analysis they would have had: the list is read afresh.
    for (const Recipient &r : std::as_const(m_recipients)) {
        // One such person is enough to stop here: the load marks everybody again from the current
        // opt-outs, so new ones that came with the same signal are not lost.
        if (r.optedOut && !m_replies->askedNotToBeTexted(r.phone)) {
            loadRecipients();
            return;
        }
    }
    if (!markOptedOut(m_recipients, m_replies->optOuts(), &ReplyTracker::notice))
        return;
    emit recipientsChanged();
    QSet<QString> kept;
    for (const Recipient &r : std::as_const(m_recipients)) {
        if (m_selection.contains(r.id) && !r.optedOut)
            kept.insert(r.id);
    }
    // The stored checks stay as the user left them; the person is left out of every run from now on.
    m_suppressPickSave = true;
    setSelection(kept);
    m_suppressPickSave = false;
}

void RecipientsController::askToAllowAgain(const QString &id)
{
    if (!m_replies)
        return;
    for (const Recipient &r : std::as_const(m_recipients)) {
        if (r.id == id && r.optedOut) {
            m_replies->askToAllowAgain(r.phone);
            return;
        }
    }
}

bool RecipientsController::isAllContacts() const
{
    const auto &id = m_settings.config().selectedListId;
    return id && *id == kAllContactsID;
}

std::optional<ListInfo> RecipientsController::selectedList() const
{
    const auto &id = m_settings.config().selectedListId;
    if (!id)
        return std::nullopt;
    if (isAllContacts())
        return ListInfo { kAllContactsID, kAllContactsName, m_allContactsCount };
    for (const ListInfo &g : m_lists) {
        if (g.id == *id)
            return g;
    }
    for (const ListInfo &g : m_spreadsheetLists) {
        if (g.id == *id)
            return g;
    }
    if (!m_listsProblem.isEmpty() && !SheetList::isSheetID(*id))
        return ListInfo { *id, QString(), 0 };
    return std::nullopt;
}

QList<qsizetype> RecipientsController::visibleIndices() const
{
    const QString query = [&] {
        qsizetype b = 0;
        qsizetype e = m_searchText.size();
        auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (b < e && blank(m_searchText.at(b)))
            ++b;
        while (e > b && blank(m_searchText.at(e - 1)))
            --e;
        return m_searchText.mid(b, e - b);
    }();
    QString digits;
    for (const QChar c : query) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    QList<qsizetype> out;
    for (qsizetype i = 0; i < m_recipients.size(); ++i) {
        const Recipient &r = m_recipients.at(i);
        if (m_selectedOnly && !m_selection.contains(r.id))
            continue;
        if (m_repliesOnly && !(m_replies && m_replies->replies().contains(r.phone)))
            continue;
        if (query.isEmpty() || r.name.contains(query, Qt::CaseInsensitive)
            || r.company.contains(query, Qt::CaseInsensitive) || (digits.size() >= 3 && r.phone.contains(digits)))
            out.append(i);
    }
    return out;
}

QList<Recipient> RecipientsController::visibleRecipients() const
{
    QList<Recipient> out;
    for (const qsizetype i : visibleIndices())
        out.append(m_recipients.at(i));
    return out;
}

int RecipientsController::needsAttention() const
{
    int n = 0;
    for (const Recipient &r : m_recipients) {
        // An issue that begins with "New thread" is not counted, so the number can be lower than
        // the number of rows that show an issue.
        if (r.issue && !r.issue->startsWith(QLatin1String("New thread")))
            ++n;
    }
    return n;
}

std::optional<Recipient> RecipientsController::firstSelectedRecipient() const
{
    for (const Recipient &r : m_recipients) {
        if (r.usable && m_selection.contains(r.id)) {
            Recipient current = r;
            current.text = currentText(r);
            return current;
        }
    }
    return std::nullopt;
}

QString RecipientsController::replyLineOf(const QString &phone) const
{
    const auto r = m_replies ? m_replies->repliesOf(phone) : std::nullopt;
    return r ? ReplyTracker::replyLine(*r) : QString();
}

QSet<QString> RecipientsController::unconfirmedPhones() const
{
    QSet<QString> phones;
    if (!m_marksCurrent || !m_runner.logIsCurrent())
        return phones;
    // The newest entry of a number holds its verdict.
    for (const LogEntry &e : m_runner.log()) {
        if (e.unconfirmed())
            phones.insert(e.phone);
        else
            phones.remove(e.phone);
    }
    return phones;
}

int RecipientsController::skippedAsSent() const
{
    const AppConfig &config = m_settings.config();
    if (!config.selectedListId)
        return 0;
    const auto stored = config.picks.constFind(*config.selectedListId);
    if (stored == config.picks.constEnd())
        return 0;
    int skipped = 0;
    for (const Recipient &r : m_recipients) {
        if (r.usable && r.alreadySent && stored->contains(r.id))
            ++skipped;
    }
    return skipped;
}

QList<Item> RecipientsController::checkedItems() const
{
    QList<Item> items;
    // While the worker renders, the stored texts may be a key behind: a run sends the message of now.
    const std::optional<Composer::Renderer> render
        = m_renderingTexts ? std::optional<Composer::Renderer>(m_composer.renderer()) : std::nullopt;
    for (const Recipient &r : m_recipients) {
        if (!r.usable || !m_selection.contains(r.id))
            continue;
        if (!render) {
            items.append(Item { r.name, r.phone, r.text });
            continue;
        }
        // Whom the message of now leaves without a value is not sent.
        Recipient now = r;
        renderPerson(now, *render);
        if (now.usable)
            items.append(Item { r.name, r.phone, now.text });
    }
    return items;
}

QString RecipientsController::currentText(const Recipient &r) const
{
    if (!m_renderingTexts)
        return r.text;
    Recipient now = r;
    renderPerson(now, m_composer.renderer());
    return now.usable ? now.text : QString();
}

QString RecipientsController::proposedRunName() const
{
    const auto g = selectedList();
    const QString name = g && !g->name.isEmpty() ? g->name : QStringLiteral("run");
    return RunName::proposed(name, m_clock.now());
}

QCoro::Task<bool> RecipientsController::requestAccess()
{
    QPointer<RecipientsController> self(this);
    const bool allowed = co_await m_contacts.requestAccess();
    // The controller may be gone by the time the user answers. The answer still goes to the
    // caller, but no member may then be touched.
    if (self)
        setContactsAllowed(allowed);
    co_return allowed;
}

void RecipientsController::applyLists(const RecipientLoad::Lists &lists)
{
    setAllContactsCount(lists.allContactsCount);
    setSpreadsheetLists(lists.spreadsheets);
    // A moment's failure to read the lists must not cost the user the chosen one: it stays chosen, and the
    // warning strip says why, until a read of the lists succeeds.
    const std::optional<QString> chosen = m_settings.config().selectedListId;
    QString problem;
    if (lists.lists)
        setLists(*lists.lists);
    else if (chosen && *chosen != kAllContactsID)
        problem = lists.listsError + QStringLiteral(" Your list stays chosen until they can be read.");
    else
        emit alertRaised(lists.listsError);
    if (problem != m_listsProblem) {
        m_listsProblem = problem;
        emit listsProblemChanged();
        emit listChanged();
    }
    // Notes and checks kept under identifiers an earlier version gave cards without a UID move to the
    // same people once, the first time the book is read. Settings and identifiers that had nothing to move
    // have nothing to move again: an unchanged book is not looked through at every read.
    const AppConfig &config = m_settings.config();
    const IdentityLook look { lists.formerIdentifiers, config.notes, config.templates, config.picks,
        config.selectedListId };
    if (look == m_nothingToMove)
        return;
    if (const auto upgraded = withCurrentIdentifiers(config, lists.formerIdentifiers))
        m_settings.setConfig(*upgraded);
    else
        m_nothingToMove = look;
}

void RecipientsController::loadLists()
{
    loadListsTask();
}

QCoro::Task<> RecipientsController::loadListsTask()
{
    const quint64 generation = ++m_listsGeneration;
    QPointer<RecipientsController> self(this);
    ContactsService *contacts = &m_contacts;
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    auto read = m_worker.run([contacts] { return RecipientLoad::readLists(*contacts); });
    const RecipientLoad::Lists lists = co_await read;
    if (!self || generation != m_listsGeneration)
        co_return;
    applyLists(lists);
}

void RecipientsController::selectList(const QString &id)
{
    if (m_runner.isActive() || planAsks())
        return;
    AppConfig c = m_settings.config();
    c.selectedListId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    m_settings.setConfig(c);
    // Whatever is still being read belongs to the list before.
    ++m_loadGeneration;
    setLoading(false);
    setRecipients({});
    m_suppressPickSave = true;
    setSelection({});
    m_suppressPickSave = false;
    setSearchText(QString());
    setSelectedOnly(false);
    setRepliesOnly(false);
    setEditingNoteID(std::nullopt);
    m_composer.setColumns({});
    m_runner.plan().setRunName(proposedRunName());
    if (!id.isEmpty())
        loadRecipients();
}

void RecipientsController::selectAll()
{
    if (m_runner.isActive() || planAsks())
        return;
    QSet<QString> s = m_selection;
    for (const Recipient &r : visibleRecipients()) {
        if (r.usable && !r.alreadySent)
            s.insert(r.id);
    }
    setSelection(s);
}

void RecipientsController::clearSelection()
{
    if (m_runner.isActive() || planAsks())
        return;
    // Under a search or a filter the button says "Clear Shown": the people out of sight keep their checks.
    if (m_searchText.isEmpty() && !m_selectedOnly && !m_repliesOnly) {
        setSelection({});
        return;
    }
    QSet<QString> s = m_selection;
    for (const Recipient &r : visibleRecipients())
        s.remove(r.id);
    setSelection(s);
}

void RecipientsController::chooseSenderNumber(const QString &number)
{
    if (m_runner.isActive())
        return;
    AppConfig c = m_settings.config();
    c.senderNumber = number;
    m_settings.setConfig(c);
    if (m_settings.config().selectedListId)
        loadRecipients();
}

void RecipientsController::choosePhoneRegion(const QString &region)
{
    if (m_runner.isActive())
        return;
    AppConfig c = m_settings.config();
    c.setPhoneRegionText(region);
    m_settings.setConfig(c);
    if (m_settings.config().selectedListId)
        loadRecipients();
}

bool RecipientsController::planAsks()
{
    // The people and the list a waiting plan froze are what it sends: a change asks first.
    if (!m_runner.plan().waiting())
        return false;
    m_runner.plan().askToChange();
    return true;
}

void RecipientsController::loadRecipients()
{
    loadRecipientsTask();
}

QCoro::Task<bool> RecipientsController::readUnderRunName()
{
    QPointer<RecipientsController> self(this);
    // A read under way may be the one of the run name; a newer one overtakes it, so wait for the last.
    while (self && m_loading)
        co_await NextSignal(this, &RecipientsController::loadingChanged);
    if (self && !m_marksCurrent) {
        co_await loadRecipientsTask();
        while (self && m_loading)
            co_await NextSignal(this, &RecipientsController::loadingChanged);
    }
    co_return self && !m_loading && m_marksCurrent;
}

QString RecipientsController::listName() const
{
    const std::optional<ListInfo> list = selectedList();
    return list ? list->name : QString();
}

QCoro::Task<> RecipientsController::loadRecipientsTask()
{
    const AppConfig &config = m_settings.config();
    if (!config.selectedListId)
        co_return;
    const quint64 generation = ++m_loadGeneration;
    // The lists come with the people; an earlier read of the lists alone is overtaken.
    ++m_listsGeneration;
    QPointer<RecipientsController> self(this);
    setLoading(true);

    const QString listID = *config.selectedListId;
    const QString sender = config.senderNumber;
    const QString runName = m_runner.runName();
    const QStringList versions = m_composer.currentVersions();
    const QMap<QString, QString> notes = config.notes;
    ContactsService *contacts = &m_contacts;
    AnalysisCache *cache = &m_analysis;
    auto job = [contacts, cache, listID, sender, runName, versions, notes] {
        return RecipientLoad::read(*contacts, *cache, listID, sender, runName, versions, notes);
    };
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    auto read = m_worker.run(std::move(job));
    RecipientLoad load = co_await read;
    if (!self)
        co_return;
    if (generation != m_loadGeneration) {
        letGo(std::move(load.recipients));
        co_return;
    }

    applyLists(load.lists);
    if (!load.peopleRead) {
        emit alertRaised(load.peopleError);
        setLoading(false);
        co_return;
    }

    m_marksCurrent = runName == m_runner.runName();
    // The sending number may have been discovered while the list was read.
    if (m_settings.config().senderNumber != sender)
        rewordLineNotices(load.recipients, m_settings.config().senderNumber);
    m_composer.setColumns(load.columns);
    if (m_replies)
        markOptedOut(load.recipients, m_replies->optOuts(), &ReplyTracker::notice);
    // Said once, not at every reload: the preflight says it again at every Send.
    if (!load.runLogProblem.isEmpty() && load.runLogProblem != m_runLogProblem)
        emit alertRaised(load.runLogProblem);
    m_runLogProblem = load.runLogProblem;
    setRecipients(load.recipients);
    // Typing while the list was read: the texts follow the message as it is now.
    if (m_composer.currentVersions() != versions || m_settings.config().notes != notes)
        refreshTexts(std::nullopt);

    QSet<QString> picked;
    const AppConfig &now = m_settings.config();
    const auto stored = now.picks.constFind(listID);
    if (stored != now.picks.constEnd() && !stored->isEmpty()) {
        // The stored checks as a set, made again only when they changed: a reload finds them as it left them.
        if (*stored != m_storedChecks.first)
            m_storedChecks = { *stored, QSet<QString>(stored->cbegin(), stored->cend()) };
        const QSet<QString> &checked = m_storedChecks.second;
        picked.reserve(checked.size());
        for (const Recipient &r : std::as_const(m_recipients)) {
            if (r.usable && !r.alreadySent && checked.contains(r.id))
                picked.insert(r.id);
        }
    }
    m_suppressPickSave = true;
    setSelection(picked);
    m_suppressPickSave = false;

    if (!m_runner.isActive() && m_marksCurrent)
        m_runner.reconcile();
    setLoading(false);
}

void RecipientsController::refreshTexts(const std::optional<QString> &only)
{
    // A render on the worker holds the notes of its start: one note changed meanwhile renders everybody
    // again there, as a key does.
    if (m_renderingTexts || (!only && m_recipients.size() >= kRenderOnWorkerFrom)) {
        renderTextsTask();
        return;
    }
    const QStringList vs = m_composer.currentVersions();
    const PlaceholderColumns &columns = m_composer.columns();
    bool changed = false;
    bool usability = false;
    for (Recipient &r : m_recipients) {
        if (only && r.id != *only)
            continue;
        const QString before = r.text;
        if (!columns.isEmpty()) {
            usability |= renderRecipient(r, vs, m_composer.note(r.id), columns);
        } else {
            r.text = r.usable ? m_composer.render(vs, r.phone, r.firstName, r.id) : QString();
        }
        changed |= r.text != before;
    }
    if (usability) {
        usabilityChanged();
        return;
    }
    // The rows stay where they are; only their texts moved.
    if (changed)
        emit recipientTextsChanged();
}

QCoro::Task<> RecipientsController::renderTextsTask()
{
    const quint64 generation = ++m_textsGeneration;
    m_renderingTexts = true;
    QPointer<RecipientsController> self(this);
    // What a render decides of a person: the text and, in a spreadsheet, whether a cell it needs is empty.
    struct Rendered
    {
        QString id;
        QString text;
        bool usable = false;
        QString missingValue;
        std::optional<QString> issue;
        std::optional<QString> heldIssue;
    };
    auto job = [render = m_composer.renderer(), people = m_recipients] {
        QList<Rendered> texts;
        texts.reserve(people.size());
        for (const Recipient &r : people) {
            Recipient now = r;
            renderPerson(now, render);
            texts.append(Rendered { r.id, now.text, now.usable, now.missingValue, now.issue, now.heldIssue });
        }
        return texts;
    };
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    auto rendering = m_worker.run(std::move(job));
    const QList<Rendered> texts = co_await rendering;
    if (!self || generation != m_textsGeneration)
        co_return;
    m_renderingTexts = false;
    // People read again meanwhile came with texts of their own, rendered by the read.
    if (texts.size() != m_recipients.size())
        co_return;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (std::as_const(m_recipients).at(i).id != texts.at(i).id)
            co_return;
    }
    bool usability = false;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const Recipient &r = std::as_const(m_recipients).at(i);
        const Rendered &done = texts.at(i);
        // Someone who opted out meanwhile keeps no text.
        if (r.optedOut || (!r.usable && r.missingValue.isEmpty()))
            continue;
        if (done.usable != r.usable || done.missingValue != r.missingValue) {
            Recipient &changed = m_recipients[i];
            usability |= done.usable != changed.usable;
            changed.usable = done.usable;
            changed.missingValue = done.missingValue;
            changed.issue = done.issue;
            changed.heldIssue = done.heldIssue;
        }
        if (r.text != done.text)
            m_recipients[i].text = done.text;
    }
    if (usability)
        usabilityChanged();
    // Also when no text changed: the list waits for this to show what else the message changed.
    emit recipientTextsChanged();
}

void RecipientsController::usabilityChanged()
{
    emit recipientsChanged();
    // As a read of the list would: the stored checks of those who can be texted again come back, and those
    // who cannot are left out; the stored checks themselves stay.
    const auto stored = m_settings.config().picks.constFind(m_settings.config().selectedListId.value_or(QString()));
    QSet<QString> picked;
    for (const Recipient &r : std::as_const(m_recipients)) {
        if (!r.usable || r.alreadySent)
            continue;
        if (m_selection.contains(r.id) || (stored != m_settings.config().picks.constEnd() && stored->contains(r.id)))
            picked.insert(r.id);
    }
    m_suppressPickSave = true;
    setSelection(picked);
    m_suppressPickSave = false;
}
