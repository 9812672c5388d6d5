#include <ManualClock.h>
#include <ModelFixture.h>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <RunLog.h>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

namespace {

const QString kSender = QStringLiteral("+15551234567");

// Four people in one list, all checked, the run name proposed, the terms accepted, history readable.
struct ReadyModel
{
    ModelFixture f;
    AppModel *m = nullptr;

    explicit ReadyModel(bool load = true)
    {
        f.store->add("a", "Ann", "Lee", "555 123 0001");
        f.store->add("b", "Bob", "Stone", "555 123 0002");
        f.store->add("c", "Cy", "Young", "555 123 0003");
        f.store->add("d", "Dee", "Jones", "555 123 0004");
        f.store->add("u", "", "", "555 123 0005"); // never usable
        f.store->addGroup("g", "Friends", { "a", "b", "c", "d", "u" });
        m = &f.makeModel();
        AppConfig c = m->config();
        c.selectedListId = QStringLiteral("g");
        c.senderNumber = kSender;
        c.termsAccepted = QStringLiteral("1");
        c.picks.insert("g", { "a", "b", "c", "d", "u" });
        m->setConfig(c);
        if (load) {
            QCoro::waitFor(m->recipients()->loadListsTask());
            m->plan()->setRunName(m->recipients()->proposedRunName());
            QCoro::waitFor(m->recipients()->loadRecipientsTask());
        }
    }
    ~ReadyModel()
    {
        // A started run is stopped, so the model does not go with a run task waiting on the clock.
        if (m->runner()->isActive()) {
            m->runner()->stop();
            f.clock.advanceUntil([&] { return !m->runner()->isActive(); }, 10min, 1s);
        }
    }
};

void sent(const QString &runName, const QString &phone)
{
    LogEntry e;
    e.runName = runName;
    e.phone = phone;
    e.status = QStringLiteral("sent");
    appendLog(e);
}

} // namespace

class PreflightTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void checks_data();
    void checks();
    void requestSendIsDeferredAndGuarded();
    void confirmWithTheSameRunNameStartsTheCheckedPeople();
    void changedRunNameUnchecksAndStartsNothing();
    void startRunSendsOnlyUsableCheckedPeople();
    void anUnreadableRunLogBlocksItsRunName();
};

void PreflightTest::checks_data()
{
    QTest::addColumn<bool>("list");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("db");
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<int>("checked");
    QTest::addColumn<int>("maxPerRun");
    QTest::addColumn<QString>("message");

    const QString fda
        = QStringLiteral("Turn on Full Disk Access for Parlane first, so it can check which line each text uses.");
    QTest::newRow("no list, nothing else either") << false << "" << false << "---" << 0 << 60 << "Choose a list first.";
    QTest::newRow("no number and no history")
        << true << "" << false << "---" << 0 << 60 << "Choose the number you send from.";
    QTest::newRow("no history") << true << kSender << false << "" << 0 << 60 << fda;
    QTest::newRow("only separators and spaces") << true << kSender << true << "  \n---\n   \n---\n"
                                                << 3 << 60 << "The message is empty.";
    QTest::newRow("nobody checked") << true << kSender << true << "" << 0 << 60 << "Select at least one person.";
    QTest::newRow("one too many") << true << kSender << true << "" << 61 << 60
                                  << "You've selected 61 people, and one run sends at most 60. Uncheck some, or send "
                                     "the rest in a second run with the same run name.";
    QTest::newRow("one person over a limit of one")
        << true << kSender << true << "" << 2 << 1
        << "You've selected 2 people, and one run sends at most 1. Uncheck some, or send the rest in a second run with "
           "the same run name.";
    QTest::newRow("exactly the limit") << true << kSender << true << "" << 60 << 60 << "";
}

void PreflightTest::checks()
{
    QFETCH(bool, list);
    QFETCH(QString, sender);
    QFETCH(bool, db);
    QFETCH(QString, tmpl);
    QFETCH(int, checked);
    QFETCH(int, maxPerRun);
    ModelFixture f;
    AppModel &m = f.makeModel();
    AppConfig c = m.config();
    c.senderNumber = sender;
    c.maxPerRun = maxPerRun;
    c.selectedListId = QStringLiteral("g");
    if (!tmpl.isEmpty())
        c.templates.insert("g", tmpl);
    m.setConfig(c);
    m.history()->setAccess((db) ? HistoryAccess::Status::Ok : HistoryAccess::Status::NoAccess);
    // The check counts the checked identifiers, whoever they are.
    QSet<QString> selection;
    for (int i = 0; i < checked; ++i)
        selection.insert(QString::number(i));
    m.recipients()->setSelection(selection);
    if (!list) {
        c = m.config();
        c.selectedListId.reset();
        m.setConfig(c);
    }
    QTEST(m.runController()->preflight().value_or(QString()), "message");
}

void PreflightTest::requestSendIsDeferredAndGuarded()
{
    ReadyModel r;
    AppModel &m = *r.m;
    QSignalSpy confirming(m.runController(), &RunController::confirmingRunChanged);

    m.runController()->requestSend();
    m.runController()->requestSend();
    QVERIFY(!m.runController()->confirmingRun()); // the checks run after the current event
    ManualClock::drain();
    QVERIFY(m.runController()->confirmingRun());
    QCOMPARE(confirming.count(), 1);

    // A failed check becomes the alert, again only once the event is handled.
    m.runController()->setConfirmingRun(false);
    m.recipients()->setSelection({});
    m.runController()->requestSend();
    QVERIFY(!m.alert());
    ManualClock::drain();
    QCOMPARE(m.alert(), QStringLiteral("Select at least one person."));
    QVERIFY(!m.runController()->confirmingRun());

    // Without accepted terms nothing happens at all.
    m.setAlert(std::nullopt);
    AppConfig c = m.config();
    c.termsAccepted = QStringLiteral("yes");
    m.setConfig(c);
    m.runController()->requestSend();
    ManualClock::drain();
    QVERIFY(!m.alert());
    QVERIFY(!m.runController()->confirmingRun());
}

void PreflightTest::confirmWithTheSameRunNameStartsTheCheckedPeople()
{
    ReadyModel r;
    AppModel &m = *r.m;
    QCOMPARE(m.plan()->runName(), QStringLiteral("Friends 2025-03-09"));
    QCOMPARE(m.recipients()->selection().size(), 4);
    QCOMPARE(m.recipients()->firstSelectedRecipient()->id, QStringLiteral("a"));
    // A changed address book is not read again when the run name is unchanged.
    r.f.store->contacts[0].givenName = QStringLiteral("Anna");
    m.runController()->setConfirmingRun(true);
    QCoro::waitFor(m.runController()->confirmSendTask());
    QVERIFY(!m.runController()->confirmingRun());
    QVERIFY(!m.alert());
    QCOMPARE(m.recipients()->recipients()[1].id, QStringLiteral("a"));
    QCOMPARE(m.recipients()->recipients()[1].firstName, QStringLiteral("Ann"));
    QVERIFY(m.runner()->isActive());
    QCOMPARE(m.runner()->runName(), QStringLiteral("Friends 2025-03-09"));
    QCOMPARE(m.runner()->total(), 4);

    // During the run neither a request nor a confirmation does anything.
    m.runController()->requestSend();
    ManualClock::drain();
    QVERIFY(!m.runController()->confirmingRun());
    QCoro::waitFor(m.runController()->confirmSendTask());
    QCOMPARE(m.runner()->total(), 4);
}

void PreflightTest::changedRunNameUnchecksAndStartsNothing()
{
    ReadyModel r;
    AppModel &m = *r.m;
    sent(QStringLiteral("Spring"), QStringLiteral("+15551230002"));
    sent(QStringLiteral("Spring"), QStringLiteral("+15551230004"));
    QCOMPARE(m.recipients()->selection().size(), 4);

    m.plan()->setRunName(QStringLiteral("Spring"));
    m.runController()->setConfirmingRun(true);
    QCoro::waitFor(m.runController()->confirmSendTask());
    QVERIFY(!m.runController()->confirmingRun());
    QCOMPARE(m.alert(),
        QStringLiteral("Some people were already sent in the run \"Spring\", so they were unchecked. "
                       "Check the list, then send again."));
    QVERIFY(!m.runner()->isActive());
    QCOMPARE(QStringList(m.recipients()->selection().begin(), m.recipients()->selection().end()).size(), 2);
    QVERIFY(m.recipients()->selection().contains("a") && m.recipients()->selection().contains("c"));
    // The stored picks are the user's; the load does not rewrite them.
    QCOMPARE(m.config().picks.value("g").size(), 5);

    // A run name whose list cannot be read again starts nothing either.
    r.f.store->failGroupMembers.insert("g");
    m.setAlert(std::nullopt);
    m.plan()->setRunName(QStringLiteral("Autumn"));
    QCoro::waitFor(m.runController()->confirmSendTask());
    QCOMPARE(m.alert(), QStringLiteral("Couldn't read that list: The group could not be read."));
    QVERIFY(!m.runner()->isActive());
    r.f.store->failGroupMembers.clear();
    m.plan()->setRunName(QStringLiteral("Spring"));

    // Pressing Send again and confirming starts the run without those two.
    m.setAlert(std::nullopt);
    m.runController()->requestSend();
    ManualClock::drain();
    QVERIFY(m.runController()->confirmingRun());
    QCoro::waitFor(m.runController()->confirmSendTask());
    QVERIFY(!m.alert());
    QVERIFY(m.runner()->isActive());
    QCOMPARE(m.runner()->total(), 2);
}

void PreflightTest::startRunSendsOnlyUsableCheckedPeople()
{
    {
        ReadyModel r;
        AppModel &m = *r.m;
        m.recipients()->setSelection({ "c", "u", "nobody", "b" });
        QCOMPARE(m.recipients()->firstSelectedRecipient()->id, QStringLiteral("b"));
        m.runController()->startRun();
        QVERIFY(m.runner()->isActive());
        QCOMPARE(m.runner()->total(), 2);
        // Items go in list order: Bob before Cy.
        QVERIFY(r.f.clock.advanceUntil([&] { return !r.f.scripts.scripts.isEmpty(); }, 10s));
        QVERIFY(r.f.scripts.scripts.first().contains(QStringLiteral("+15551230002")));
    }
    {
        ReadyModel blocked;
        blocked.m->history()->setAccess((false) ? HistoryAccess::Status::Ok : HistoryAccess::Status::NoAccess);
        blocked.m->runController()->startRun();
        QVERIFY(!blocked.m->runner()->isActive());
        QCOMPARE(blocked.m->alert(),
            QStringLiteral("Turn on Full Disk Access for Parlane first, so it can check which line each text uses."));
    }
    {
        ReadyModel unloaded(false);
        QVERIFY(!unloaded.m->recipients()->firstSelectedRecipient());
    }
}

void PreflightTest::anUnreadableRunLogBlocksItsRunName()
{
    ReadyModel r;
    AppModel &m = *r.m;
    // Ann was sent under "Spring"; then something took the log's place that cannot be read.
    sent(QStringLiteral("Spring"), QStringLiteral("+15551230001"));
    QVERIFY(QFile::remove(runLogPath(QStringLiteral("Spring"))));
    QVERIFY(QDir().mkpath(runLogPath(QStringLiteral("Spring"))));
    const QString sentence = QStringLiteral("The run log for \"Spring\" can't be read: it is a folder, not a file (")
        + runLogPath(QStringLiteral("Spring"))
        + QStringLiteral("). Nothing will be sent under this name until it can be.");

    // The list read under that name says so instead of showing everybody as never sent without a word.
    m.plan()->setRunName(QStringLiteral("Spring"));
    m.runController()->setConfirmingRun(true);
    QCoro::waitFor(m.runController()->confirmSendTask());
    QCOMPARE(m.alert(), sentence);
    QVERIFY(!m.runner()->isActive());
    QCOMPARE(m.runController()->preflight(), sentence);

    // Send is refused at every press, and the engine refuses the name on its own too.
    m.setAlert(std::nullopt);
    m.runController()->requestSend();
    ManualClock::drain();
    QCOMPARE(m.alert(), sentence);
    QVERIFY(!m.runController()->confirmingRun());
    m.runner()->start(QStringLiteral("Spring"), m.recipients()->checkedItems(), m.config());
    QVERIFY(r.f.clock.advanceUntil([&] { return !m.runner()->isActive(); }, 1min, 1s));
    QCOMPARE(m.runner()->message(), sentence);
    QVERIFY(r.f.scripts.scripts.isEmpty());

    // Once it reads again, so does the list, and the run goes.
    QVERIFY(QDir(runLogPath(QStringLiteral("Spring"))).removeRecursively());
    sent(QStringLiteral("Spring"), QStringLiteral("+15551230001"));
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QVERIFY(!m.runController()->preflight());
    m.runController()->startRun();
    QVERIFY(m.runner()->isActive());
    QCOMPARE(m.runner()->total(), 3);
}

QTEST_GUILESS_MAIN(PreflightTest)
#include "test_preflight.moc"
