/*
 * Tests a run of texts that is planned for later: it waits for its time, survives a restart, asks
 * when it is late, and can be refused, cancelled or found damaged on disk. The tests build a
 * PlanModel, whose helpers plan a run, move a manual clock and close and reopen the model on one
 * data folder; they then check the plan, the runner, the scripts handed over and plan.json. Time
 * moves when a test moves it, so each step past a limit is deliberate. The last test builds its
 * own model instead and sends through a separate simulator process.
 */
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <ManualClock.h>
#include <MessagesDB.h>
#include <ModelFixture.h>
#include <PlanFile.h>
#include <ProcessScriptRunner.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>
#include <RunLog.h>
#include <RunPlan.h>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

namespace {

const QString kSender = QStringLiteral("+15551234567");

// Three people of one list, all checked, the terms accepted, the history readable; sent without waits.
struct PlanModel
{
    ModelFixture f;
    // Points at the current model. restart() replaces that model, so a reference taken from it
    // before a restart must not be used afterwards; tests that restart bind theirs after the call.
    AppModel *m = nullptr;

    PlanModel() { make(); }
    ~PlanModel() { settle(); }

    // `restoring`: a plan kept in the data folder is taken up first, as start-up does, with the history
    // checked as `access` says.
    void make(bool restoring = false, HistoryAccess::Status access = HistoryAccess::Status::Ok)
    {
        // The contacts go in through f.store before the model is made. List "h" shares Ann with
        // "g", so a test can switch to a list with a different selection.
        f.store->add("a", "Ann", "Lee", "555 123 0001");
        f.store->add("b", "Bob", "Stone", "555 123 0002");
        f.store->add("c", "Cy", "Young", "555 123 0003");
        f.store->addGroup("g", "Friends", { "a", "b", "c" });
        f.store->addGroup("h", "Family", { "a" });
        m = &f.makeModel();
        // Set before restorePlanTask, because a restored plan that is already due depends on it:
        // with Ok it may start at once, with Unknown it has to wait.
        m->history()->setAccess(access);
        AppConfig c = m->config();
        c.selectedListId = QStringLiteral("g");
        c.senderNumber = kSender;
        c.termsAccepted = QStringLiteral("1");
        c.picks.insert("g", { "a", "b", "c" });
        // Equal limits of zero leave no random wait between texts, so a run of three finishes well
        // inside the 30 minutes of virtual time the tests allow it.
        c.delayMin = c.delayMax = 0;
        c.sendingStart = QStringLiteral("9:00");
        c.sendingEnd = QStringLiteral("21:00");
        m->setConfig(c);
        m->composer()->setTemplate(QStringLiteral("Hi {first_name}"));
        if (restoring)
            QCoro::waitFor(m->runController()->restorePlanTask());
        QCoro::waitFor(m->recipients()->loadListsTask());
        // Runs after a restore too. A waiting plan has to keep its own name through this call,
        // which aRestartKeepsThePlan checks with "Tuesday invitation".
        m->plan()->setRunName(m->recipients()->proposedRunName());
        QCoro::waitFor(m->recipients()->loadRecipientsTask());
    }
    // The model goes as a user's quit leaves it, a new one opens on the same data folder.
    void restart(std::chrono::minutes closedFor = 0min, HistoryAccess::Status access = HistoryAccess::Status::Ok)
    {
        // Ends an active run and lets the plan file be written while the old model still exists. A
        // plan that is merely waiting is left alone, so its file is there for the next model.
        settle();
        f.model.reset();
        // The old model is gone before the clock jumps, so it can't react to the time passing.
        // With closedFor at 74 minutes, a plan made at 12:00 for 13:00 is found at 13:14 by the
        // new model.
        f.clock.setNow(f.clock.now().addSecs(closedFor.count() * 60));
        f.pendingStore = std::make_unique<MemoryContactStore>();
        // f.store is a bare pointer to what pendingStore owns, so both are replaced together, and
        // before make() adds the contacts through it.
        f.store = f.pendingStore.get();
        make(true, access);
    }
    void settle()
    {
        // A stop need not take effect at once, so the clock is moved in steps of a second, for at
        // most ten minutes, until the runner is no longer active.
        if (m->runner()->isActive()) {
            m->runner()->stop();
            f.clock.advanceUntil([&] { return !m->runner()->isActive(); }, 10min, 1s);
        }
        // Waits even when nothing was running: a write of the plan file still under way must end
        // before the model or its data folder goes.
        QCoro::waitFor(m->runController()->planFileWritten());
    }
    void planIn(std::chrono::minutes in)
    {
        // Takes the same two steps as the confirmation sheet: open it, then confirm with a time.
        // The wait for the file at the end lets a test look at plan.json straight away.
        m->runController()->setConfirmingRun(true);
        QCoro::waitFor(m->runController()->confirmSendLaterTask(f.clock.now().addSecs(in.count() * 60)));
        QCoro::waitFor(m->runController()->planFileWritten());
    }
    // The computer asleep, or the application closed: the time moves with nobody looking, then one step.
    void sleepThrough(std::chrono::minutes span)
    {
        // setNow jumps without the small steps of advance(), and the 30 seconds after it give the
        // model its first look at the new time. For a span of 70 minutes from 12:00, a plan for
        // 13:00 is seen at about 13:10, ten minutes late.
        f.clock.setNow(f.clock.now().addSecs(span.count() * 60));
        f.clock.advance(30s);
    }
    QString planPath() const { return QDir(f.home.dataFolder()).filePath(QStringLiteral("plan.json")); }
};

} // namespace

// Each test makes its own model and data folder, so no plan passes from one to the next. Qt Test
// runs a slot ending in _data first and then calls the slot of the same name once for each row it
// added.
class PlanTest : public QObject
{
    Q_OBJECT

private slots:
    void aPlanStartsAtItsTimeWithWhatItFroze();
    void aRestartKeepsThePlan();
    void aLatePlanAsksBeforeItStarts_data();
    void aLatePlanAsksBeforeItStarts();
    void aPlanDueAtStartUpWaitsForTheHistoryCheck();
    void aRefusedPreflightKeepsThePlanWaiting();
    void cancellingAPlanSendsNothing();
    void editingWhatAPlanFroze();
    void aDamagedPlanFileIsKeptAside();
    void theSheetOffersTheNextStartOfTheSendingHours_data();
    void theSheetOffersTheNextStartOfTheSendingHours();
    void aPlannedRunGoesThroughTheSubstituteAtItsTime();
};

void PlanTest::aPlanStartsAtItsTimeWithWhatItFroze()
{
    PlanModel p;
    AppModel &m = *p.m;
    const QString runName = m.plan()->runName();
    p.planIn(60min);
    QVERIFY(m.plan()->waiting());
    QCOMPARE(m.plan()->peopleCount(), 3);
    QCOMPARE(m.plan()->listName(), QStringLiteral("Friends"));
    QCOMPARE(m.runController()->planLine(), QStringLiteral("Starts Sunday 9 March at 13:00 \u00B7 3 people"));
    QVERIFY(QFile::exists(p.planPath()));
    QVERIFY(!m.runner()->isActive());
    // A plan that waits does not keep the computer awake, which is why it can be overslept and why
    // lateness has to be handled at all.
    QCOMPARE(p.f.keepAwake.begun, 0);

    // The message edited behind the plan's back does not change what it sends.
    m.composer()->setTemplate(QStringLiteral("Changed {first_name}"));
    // Checks both sides of the planned minute: at 12:59 nothing has been handed over, and one
    // minute later, at 13:00, the runner is active.
    p.f.clock.advance(59min);
    QVERIFY(!m.runner()->isActive());
    QVERIFY(p.f.scripts.scripts.isEmpty());
    p.f.clock.advance(1min);
    QVERIFY(m.runner()->isActive());
    QCOMPARE(m.runner()->runName(), runName);
    QCOMPARE(m.plan()->stage(), RunPlan::Stage::running);
    QVERIFY(p.f.clock.advanceUntil([&] { return m.runner()->state() == Runner::State::done; }, 30min, 1s));
    QCOMPARE(p.f.scripts.scripts.size(), 3);
    QVERIFY(p.f.scripts.scripts.first().contains(QStringLiteral("Hi Ann")));
    QVERIFY(!p.f.scripts.scripts.join(QString()).contains(QStringLiteral("Changed")));
    // Started, the plan is no longer kept: a restart does not send it again.
    QCoro::waitFor(m.runController()->planFileWritten());
    QVERIFY(!QFile::exists(p.planPath()));
    QVERIFY(m.plan()->holdsLastRun());
}

void PlanTest::aRestartKeepsThePlan()
{
    PlanModel p;
    p.m->plan()->setRunName(QStringLiteral("Tuesday invitation"));
    p.planIn(90min);
    // A copy, not a reference: the model it is taken from is destroyed by the restart, and the
    // copy is then compared with what the new model read from the file.
    const RunPlan::Frozen frozen = p.m->plan()->frozen();

    p.restart();
    AppModel &m = *p.m;
    QVERIFY(m.plan()->waiting());
    QCOMPARE(m.plan()->runName(), QStringLiteral("Tuesday invitation"));
    QCOMPARE(m.plan()->frozen(), frozen);
    // The people are read under the plan's run name, not the proposed one.
    QVERIFY(m.recipients()->marksCurrent());
    QCOMPARE(m.runner()->runName(), QStringLiteral("Tuesday invitation"));

    p.f.clock.advance(90min);
    QVERIFY(m.runner()->isActive());
    QVERIFY(p.f.clock.advanceUntil([&] { return m.runner()->state() == Runner::State::done; }, 30min, 1s));
    QCOMPARE(p.f.scripts.scripts.size(), 3);
}

void PlanTest::aLatePlanAsksBeforeItStarts_data()
{
    QTest::addColumn<bool>("restart");
    QTest::addColumn<int>("lateMinutes");
    QTest::addColumn<bool>("asks");
    // The rows stand on both sides of the quarter of an hour within which a late plan still starts
    // by itself: 10 and 14 minutes start, 16 minutes and a day ask. Sleeping and being closed are
    // both covered because the first keeps the model and the second restores it from the file.
    QTest::newRow("asleep 10 minutes past: starts") << false << 10 << false;
    QTest::newRow("asleep 16 minutes past: asks") << false << 16 << true;
    QTest::newRow("closed 14 minutes past: starts") << true << 14 << false;
    QTest::newRow("closed a day past: asks") << true << 24 * 60 << true;
}

void PlanTest::aLatePlanAsksBeforeItStarts()
{
    QFETCH(bool, restart);
    QFETCH(int, lateMinutes);
    QFETCH(bool, asks);
    PlanModel p;
    p.planIn(60min);
    if (restart) {
        p.restart(std::chrono::minutes(60 + lateMinutes));
    } else {
        p.sleepThrough(std::chrono::minutes(60 + lateMinutes));
    }
    // Bound after the branch, since restart() has put a new model in place of the first.
    AppModel &m = *p.m;
    QCOMPARE(m.runController()->askingLateStart(), asks);
    QCOMPARE(m.runner()->isActive(), !asks);
    if (!asks)
        return;
    // The day is named once the start is no longer recent. The row of 24 * 60 minutes opens on
    // Monday at 13:00, where "13:00" alone would read as today.
    QCOMPARE(m.runController()->lateStartQuestion(),
        lateMinutes < 60 ? QStringLiteral("This run was to start at 13:00. Start it now?")
                         : QStringLiteral("This run was to start on Sunday 9 March at 13:00. Start it now?"));
    // Nobody answering: nothing goes out, however long it waits.
    p.f.clock.advance(2h);
    QVERIFY(!m.runner()->isActive());
    QVERIFY(p.f.scripts.scripts.isEmpty());
    // "Not Now" keeps it waiting without asking again; Start Now starts it.
    m.runController()->notNow();
    p.f.clock.advance(1min);
    QVERIFY(!m.runController()->askingLateStart());
    QVERIFY(m.plan()->waiting());
    m.runController()->startPlanNow();
    QVERIFY(m.runner()->isActive());
}

void PlanTest::aPlanDueAtStartUpWaitsForTheHistoryCheck()
{
    PlanModel p;
    p.planIn(60min);
    // At 13:05 the plan is due and only five minutes late, so lateness does not hold it back; the
    // unchecked history does.
    p.restart(65min, HistoryAccess::Status::Unknown);
    AppModel &m = *p.m;
    // Not refused for a history nobody has looked at yet: it waits for the look.
    QVERIFY(m.plan()->waiting());
    QVERIFY(m.plan()->refusal().isEmpty());
    QVERIFY(!m.runner()->isActive());
    // The clock is not moved here: the change of access itself has to start the plan, without
    // waiting for the next timed look.
    m.history()->setAccess(HistoryAccess::Status::Ok);
    QVERIFY(m.runner()->isActive());
}

void PlanTest::aRefusedPreflightKeepsThePlanWaiting()
{
    PlanModel p;
    AppModel &m = *p.m;
    p.planIn(30min);
    // Access is lost after the plan was accepted, so the refusal comes from the check made at the
    // start time, 12:30. The plan and its file must outlive it.
    m.history()->setAccess(HistoryAccess::Status::NoAccess);
    p.f.clock.advance(30min);
    QVERIFY(!m.runner()->isActive());
    QVERIFY(m.plan()->waiting());
    QCOMPARE(m.plan()->refusal(),
        QStringLiteral("Turn on Full Disk Access for Parlane first, so it can check which line each text uses."));
    QVERIFY(QFile::exists(p.planPath()));
    // Once the check passes the plan starts at its next look, still inside the quarter of an hour.
    m.history()->setAccess(HistoryAccess::Status::Ok);
    p.f.clock.advance(30s);
    QVERIFY(m.runner()->isActive());
    QVERIFY(m.plan()->refusal().isEmpty());
}

void PlanTest::cancellingAPlanSendsNothing()
{
    PlanModel p;
    AppModel &m = *p.m;
    const QString runName = m.plan()->runName();
    p.planIn(10min);
    m.runController()->cancelPlan();
    QCoro::waitFor(m.runController()->planFileWritten());
    QVERIFY(!m.plan()->waiting());
    QVERIFY(!QFile::exists(p.planPath()));
    // Cancelling gives up the plan but not the name, so the user can go on with the same run.
    QCOMPARE(m.plan()->runName(), runName);
    p.f.clock.advance(3h);
    QCOMPARE(m.runner()->state(), Runner::State::idle);
    QVERIFY(p.f.scripts.scripts.isEmpty());
    QCOMPARE(p.f.keepAwake.begun, 0);
    // Nor does a restart bring it back.
    p.restart();
    QVERIFY(!p.m->plan()->waiting());
}

void PlanTest::editingWhatAPlanFroze()
{
    PlanModel p;
    AppModel &m = *p.m;
    p.planIn(60min);
    // Another list, or other checks, would change what the plan sends: the window asks first.
    m.recipients()->selectList(QStringLiteral("h"));
    QVERIFY(m.plan()->askingToChange());
    QCOMPARE(*m.config().selectedListId, QStringLiteral("g"));
    m.plan()->keep();
    m.recipients()->setSelected(QStringLiteral("a"), false);
    QVERIFY(m.plan()->askingToChange());
    // Still three, because unchecking Ann was held back in the same way as the change of list.
    QCOMPARE(m.recipients()->selectionCount(), 3);
    // Sending now is refused while one waits.
    m.plan()->keep();
    m.runController()->requestSend();
    QCOMPARE(
        m.alert(), QStringLiteral("A run is planned for 13:00. Start it now or cancel it before sending another."));
    // Changing gives the plan up, and the edit goes through.
    m.runController()->cancelPlan();
    QVERIFY(!m.plan()->askingToChange());
    m.recipients()->selectList(QStringLiteral("h"));
    QCOMPARE(*m.config().selectedListId, QStringLiteral("h"));
}

void PlanTest::aDamagedPlanFileIsKeptAside()
{
    PlanModel p;
    QFile file(p.planPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The JSON breaks off before the value of runName, as a write cut short would leave it.
    file.write("{\"planFormat\": 1, \"runName\": ");
    file.close();
    QCoro::waitFor(p.m->runController()->restorePlanTask());
    QVERIFY(!p.m->plan()->waiting());
    QVERIFY(!QFile::exists(p.planPath()));
    const QStringList kept = QDir(p.f.home.dataFolder()).entryList({ QStringLiteral("plan.json.damaged-*") });
    QCOMPARE(kept.size(), 1);
    QVERIFY(p.m->alert()->startsWith(QStringLiteral("Parlane couldn't read its planned run, so nothing is planned.")));
    QVERIFY(p.m->alert()->contains(kept.first()));

    // A file that is no plan is never written over: it goes aside too, and the plan takes its place.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("notes of my own");
    file.close();
    p.planIn(60min);
    // Two files, so the second one set aside did not replace the first, although the manual clock
    // has not moved in between.
    QCOMPARE(QDir(p.f.home.dataFolder()).entryList({ QStringLiteral("plan.json.damaged-*") }).size(), 2);
    QVERIFY(PlanFile::read(p.planPath(), p.f.clock.now()).plan);
}

void PlanTest::theSheetOffersTheNextStartOfTheSendingHours_data()
{
    QTest::addColumn<QString>("sendingStart");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("time");
    // The clock reads 12:00 in Berlin.
    QTest::newRow("later today") << "14:30" << 0 << "14:30";
    QTest::newRow("passed today: tomorrow") << "9:00" << 1 << "9:00";
    QTest::newRow("hours that do not read: the next hour") << "soon" << 0 << "13:00";
}

void PlanTest::theSheetOffersTheNextStartOfTheSendingHours()
{
    QFETCH(QString, sendingStart);
    QFETCH(int, day);
    QFETCH(QString, time);
    PlanModel p;
    AppConfig c = p.m->config();
    c.sendingStart = sendingStart;
    p.m->setConfig(c);
    RunController &run = *p.m->runController();
    // The day is an offset from today: 0 is Sunday 9 March, so entry 2 of the days is Tuesday 11
    // March. At 12:00 a start of 9:00 has passed and gives day 1, while 14:30 is still to come and
    // gives day 0.
    QCOMPARE(run.proposedLaterDay(), day);
    QCOMPARE(run.proposedLaterTime(), time);
    QCOMPARE(run.laterDays().size(), RunController::kLaterDays);
    QCOMPARE(run.laterDays().at(2), QStringLiteral("Tuesday 11 March"));
    // What the sheet proposes must itself pass the sheet's check; an empty text means there is no
    // problem.
    QCOMPARE(run.laterProblem(day, time), QString());
    QCOMPARE(run.laterProblem(0, QStringLiteral("11:59")), QStringLiteral("Choose a time after now."));
    QCOMPARE(run.laterProblem(0, QStringLiteral("25:00")), QStringLiteral("Write the time as 9:00."));
}

void PlanTest::aPlannedRunGoesThroughTheSubstituteAtItsTime()
{
    const QString line = QStringLiteral("+15559876543");
    TestHome home;
    // Virtual time starts the plan's wait behind real time, so at the plan's time it reads about what the
    // substitute stamps its messages with.
    const qint64 realNow = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000;
    ManualClock clock(QDateTime::fromMSecsSinceEpoch(realNow - 10 * 60 * 1000, QTimeZone::utc()));
    {
        // One earlier text on the sending line, so the history check finds it.
        HistoryWriter history(home.historyFile());
        history.insertMessage({ QStringLiteral("+15550000001"), QStringLiteral("iMessage"), QStringLiteral("hi"), line,
            true, HistoryTime::fromDateTime(clock.now().addDays(-1)), true, true, 0 });
    }
    // QFile creates no folders, so Library/Messages must already exist in the test home when this
    // opens.
    QFile scenario(QDir(home.path()).filePath(QStringLiteral("Library/Messages/messages-sim.json")));
    QVERIFY(scenario.open(QIODevice::WriteOnly));
    scenario.write(R"({"lines": ["+15559876543"], "default": {"settleAfter": 0, "outcome": "delivered"}})");
    scenario.close();

    auto store = std::make_unique<MemoryContactStore>();
    store->add("a", "Ann", "Lee", "555 123 0001");
    store->add("b", "Bob", "Stone", "555 123 0002");
    store->addGroup("g", "Friends", { "a", "b" });
    // The model is given the addresses of these objects, so they are declared before it and
    // destroyed after it.
    SequenceRandomSource random;
    ProcessScriptRunner scripts(QStringLiteral(PARLANE_SIM_PATH), { QStringLiteral("--home"), home.path() });
    FixedAliasSource aliases;
    CountingKeepAwake keepAwake;
    RecordingWorkspace workspace;
    AppModel model(
        AppModel::Environment { &clock, &random, &scripts, &aliases, &keepAwake, &workspace }, std::move(store));
    QCoro::waitFor(model.bootstrapTask());
    QVERIFY2(model.history()->readable(), qPrintable(model.history()->historyError()));
    QCOMPARE(model.config().senderNumber, line);
    model.firstStart()->acceptTerms();
    AppConfig c = model.config();
    c.delayMin = c.delayMax = 0;
    c.verifyWait = 20;
    // The clock follows the real hour here, unlike the fixed noon of the other tests, so the test
    // can't count on falling within given sending hours.
    c.sendingStart = QStringLiteral("any time");
    model.setConfig(c);
    model.recipients()->selectList(QStringLiteral("g"));
    // Choosing a list starts a load; selectAll() before its end would not find both people to
    // check.
    QVERIFY(QTest::qWaitFor([&] { return !model.recipients()->loading(); }, 10000));
    model.composer()->setTemplate(QStringLiteral("See you Tuesday, {first_name}"));
    model.recipients()->selectAll();
    QCOMPARE(model.recipients()->selectionCount(), 2);

    QCoro::waitFor(model.runController()->confirmSendLaterTask(clock.now().addSecs(10 * 60)));
    QVERIFY2(model.plan()->waiting(), qPrintable(model.alertText()));
    // Opens the database anew for each call, so it sees what the simulator process has written
    // since. A multimap keeps two texts to one number apart, which lets the comparisons at the end
    // catch a text sent twice.
    auto texts = [&] {
        MessagesDB db(home.historyFile());
        QMultiMap<QString, QString> out;
        for (const auto &row : db.query(QStringLiteral("SELECT h.id, m.text FROM message m JOIN handle h ON "
                                                       "h.ROWID = m.handle_id WHERE m.is_from_me = 1")))
            out.insert(std::get<QString>(row.at(0)), std::get<QString>(row.at(1)));
        return out;
    };
    clock.advance(9min);
    QVERIFY(!model.runner()->isActive());
    // The one text is the earlier one written above; the plan has added none a minute before its
    // time.
    QCOMPARE(texts().size(), 1);

    clock.advance(1min);
    Runner &runner = *model.runner();
    QVERIFY(runner.isActive());
    // Virtual time runs a little ahead of the substitute, which works in real time; the bound is real time.
    const QDeadlineTimer bound(120s);
    // Each pass moves virtual time by 100 ms and sleeps 500 microseconds, so ten passes make a
    // virtual second for about 5 ms of sleep. The sleep leaves the simulator real time to work in.
    while (runner.state() != Runner::State::done && !bound.hasExpired()) {
        clock.advance(100ms);
        QThread::usleep(500);
    }
    QCOMPARE(runner.state(), Runner::State::done);
    QCOMPARE(runner.failedCount(), 0);
    const QMultiMap<QString, QString> sent = texts();
    QCOMPARE(sent.values(QStringLiteral("+15551230001")), QStringList { QStringLiteral("See you Tuesday, Ann") });
    QCOMPARE(sent.values(QStringLiteral("+15551230002")), QStringList { QStringLiteral("See you Tuesday, Bob") });
    const QList<LogEntry> log = loadLog(model.plan()->runName());
    QCOMPARE(log.size(), qsizetype(2));
    for (const LogEntry &e : log)
        QVERIFY2(e.countsAsSent(), qPrintable(e.status));
    // Lets the last write of the plan file end before the model and the test home are destroyed.
    QCoro::waitFor(model.runController()->planFileWritten());
}

QTEST_GUILESS_MAIN(PlanTest)
#include "test_plan.moc"
