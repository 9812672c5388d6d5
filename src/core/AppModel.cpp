#include "AppModel.h"

#include <Clock.h>
#include <ContactStore.h>
#include <QLocale>
#include <QTimeZone>
#include <RunLog.h>
#include <Workspace.h>

AppModel::AppModel(Environment env, std::unique_ptr<ContactStore> store, QObject *parent)
    : QObject(parent)
    , m_env(env)
    , m_config(AppConfig::load())
    , m_transport(std::make_unique<MessagesTransport>(*env.scripts))
    , m_runner(std::make_unique<Runner>(*m_transport, *env.clock, *env.random, *env.keepAwake))
    , m_contacts(std::make_unique<ContactsService>(std::move(store)))
{
    // fdaHelpVisible is derived from these; screens bind to the one signal.
    for (auto sig : {&AppModel::configChanged, &AppModel::bootstrappedChanged, &AppModel::contactsAllowedChanged,
                     &AppModel::dbOKChanged, &AppModel::skippedFDAHelpChanged, &AppModel::showingFDAHelpChanged})
        connect(this, sig, this, &AppModel::fdaHelpVisibleChanged);
    connect(this, &AppModel::configChanged, this, &AppModel::templateChanged);
    m_contacts->setAddressBookFolders(m_config.addressBookFolders);
}

AppModel::~AppModel() = default;

void AppModel::setConfig(const AppConfig &config)
{
    const AppConfig old = m_config;
    m_config = config;
    if (old != m_config) {
        if (old.addressBookFolders != m_config.addressBookFolders)
            m_contacts->setAddressBookFolders(m_config.addressBookFolders);
        m_config.save();
        emit configChanged();
    }
}

void AppModel::setGroups(const QList<GroupInfo> &groups)
{
    if (m_groups == groups)
        return;
    m_groups = groups;
    emit groupsChanged();
}

void AppModel::setRecipients(const QList<Recipient> &recipients)
{
    m_recipients = recipients;
    emit recipientsChanged();
}

void AppModel::setSelection(const QSet<QString> &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    emit selectionChanged();
    if (!m_suppressPickSave && m_config.selectedGroupID) {
        AppConfig c = m_config;
        c.picks.insert(*m_config.selectedGroupID, QStringList(selection.begin(), selection.end()));
        setConfig(c);
    }
}

void AppModel::setSelected(const QString &id, bool selected)
{
    if (m_runner->isActive())
        return;
    QSet<QString> s = m_selection;
    if (selected)
        s.insert(id);
    else
        s.remove(id);
    setSelection(s);
}

#define PARLANE_SETTER(Type, name, member, signal)                                                                     \
    void AppModel::name(Type value)                                                                                    \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit signal();                                                                                                 \
    }

PARLANE_SETTER(const QString &, setSearchText, m_searchText, searchTextChanged)
PARLANE_SETTER(bool, setSelectedOnly, m_selectedOnly, selectedOnlyChanged)
PARLANE_SETTER(qint64, setAllContactsCount, m_allContactsCount, allContactsCountChanged)
PARLANE_SETTER(const QString &, setBatchName, m_batchName, batchNameChanged)
PARLANE_SETTER(const QList<NumberInfo> &, setNumbers, m_numbers, numbersChanged)
PARLANE_SETTER(bool, setContactsAllowed, m_contactsAllowed, contactsAllowedChanged)
PARLANE_SETTER(bool, setDbOK, m_dbOK, dbOKChanged)
PARLANE_SETTER(const QString &, setDbError, m_dbError, dbErrorChanged)
PARLANE_SETTER(bool, setLoading, m_loading, loadingChanged)
PARLANE_SETTER(std::optional<QString>, setAlert, m_alert, alertChanged)
PARLANE_SETTER(const QString &, setTestPhone, m_testPhone, testPhoneChanged)
PARLANE_SETTER(const QString &, setTestResult, m_testResult, testResultChanged)
PARLANE_SETTER(bool, setTesting, m_testing, testingChanged)
PARLANE_SETTER(bool, setSkippedSenderSetup, m_skippedSenderSetup, skippedSenderSetupChanged)
PARLANE_SETTER(bool, setShowingFDAHelp, m_showingFDAHelp, showingFDAHelpChanged)
PARLANE_SETTER(bool, setSkippedFDAHelp, m_skippedFDAHelp, skippedFDAHelpChanged)
PARLANE_SETTER(std::optional<QDateTime>, setNumbersCheckedAt, m_numbersCheckedAt, numbersCheckedAtChanged)
PARLANE_SETTER(bool, setBootstrapped, m_bootstrapped, bootstrappedChanged)
PARLANE_SETTER(bool, setConfirmingRun, m_confirmingRun, confirmingRunChanged)
PARLANE_SETTER(std::optional<QString>, setEditingNoteID, m_editingNoteID, editingNoteIDChanged)

#undef PARLANE_SETTER

bool AppModel::isAllContacts() const
{
    return m_config.selectedGroupID && *m_config.selectedGroupID == kAllContactsID;
}

std::optional<GroupInfo> AppModel::selectedGroup() const
{
    if (!m_config.selectedGroupID)
        return std::nullopt;
    if (isAllContacts())
        return GroupInfo{kAllContactsID, kAllContactsName, m_allContactsCount};
    for (const GroupInfo &g : m_groups) {
        if (g.id == *m_config.selectedGroupID)
            return g;
    }
    return std::nullopt;
}

QList<Recipient> AppModel::visibleRecipients() const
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
    QList<Recipient> out;
    for (const Recipient &r : m_recipients) {
        if (m_selectedOnly && !m_selection.contains(r.id))
            continue;
        if (query.isEmpty() || r.name.contains(query, Qt::CaseInsensitive)
            || r.company.contains(query, Qt::CaseInsensitive) || (digits.size() >= 3 && r.phone.contains(digits)))
            out.append(r);
    }
    return out;
}

int AppModel::needsAttention() const
{
    int n = 0;
    for (const Recipient &r : m_recipients) {
        if (r.issue && !r.issue->startsWith(QLatin1String("New thread")))
            ++n;
    }
    return n;
}

bool AppModel::fdaHelpVisible() const
{
    return m_showingFDAHelp
        || (m_config.termsAccepted == QLatin1String("1") && m_bootstrapped && m_contactsAllowed && !m_dbOK
            && !m_skippedFDAHelp);
}

void AppModel::selectList(const QString &id)
{
    if (m_runner->isActive())
        return;
    AppConfig c = m_config;
    c.selectedGroupID = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    setConfig(c);
    setRecipients({});
    m_suppressPickSave = true;
    setSelection({});
    m_suppressPickSave = false;
    setSearchText(QString());
    setSelectedOnly(false);
    setEditingNoteID(std::nullopt);
    setBatchName(defaultBatchName());
    if (!id.isEmpty())
        loadRecipients();
}

QString AppModel::defaultBatchName() const
{
    const auto g = selectedGroup();
    const QString name = g ? g->name : QStringLiteral("run");
    return defaultRunName(name, m_env.clock->now());
}

void AppModel::acceptTerms()
{
    AppConfig c = m_config;
    c.termsAccepted = QStringLiteral("1");
    c.termsAcceptedAt = AppConfig::secondsSinceReference(m_env.clock->now());
    setConfig(c);
}

void AppModel::selectAll()
{
    if (m_runner->isActive())
        return;
    QSet<QString> s = m_selection;
    for (const Recipient &r : visibleRecipients()) {
        if (r.usable && !r.alreadySent)
            s.insert(r.id);
    }
    setSelection(s);
}

void AppModel::clearSelection()
{
    if (m_runner->isActive())
        return;
    if (m_searchText.isEmpty() && !m_selectedOnly) {
        setSelection({});
        return;
    }
    QSet<QString> s = m_selection;
    for (const Recipient &r : visibleRecipients())
        s.remove(r.id);
    setSelection(s);
}

QDateTime AppModel::timeValue(ClockField field) const
{
    const QString text = field == ClockField::quietStart ? m_config.quietStart : m_config.quietEnd;
    const qint64 minutes = minutesOfDay(text).value_or(600);
    const QDateTime now = m_env.clock->now().toLocalTime();
    // Out-of-range clock texts (25:00) cannot be formed today: the current time stands in.
    if (minutes < 0 || minutes >= 24 * 60)
        return now;
    QDateTime t(now.date(), QTime(int(minutes / 60), int(minutes % 60)), Qt::LocalTime);
    if (!t.isValid())
        return now;
    return t;
}

void AppModel::setTime(const QDateTime &time, ClockField field)
{
    const QTime local = time.toLocalTime().time();
    const QString text = QString::asprintf("%02d:%02d", local.isValid() ? local.hour() : 0,
                                           local.isValid() ? local.minute() : 0);
    AppConfig c = m_config;
    (field == ClockField::quietStart ? c.quietStart : c.quietEnd) = text;
    setConfig(c);
}

void AppModel::openFullDiskAccessSettings()
{
    const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"));
    if (url.isValid() && m_env.workspace)
        m_env.workspace->openUrl(url);
}

void AppModel::openContactsSettings()
{
    const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Contacts"));
    if (url.isValid() && m_env.workspace)
        m_env.workspace->openUrl(url);
}

void AppModel::openSettingsWindow()
{
    if (m_env.workspace)
        m_env.workspace->raiseSettingsWindow();
}
