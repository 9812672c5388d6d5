#include <CountingKeepAwake.h>
#include <FakeScriptRunner.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <ManualClock.h>
#include <MessagesDB.h>
#include <MessagesTransport.h>
#include <ProcessScriptRunner.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <RunLog.h>
#include <Runner.h>
#include <Scenario.h>
#include <ScriptParser.h>
#include <SequenceRandomSource.h>
#include <SimHome.h>
#include <SystemClock.h>
#include <TestHome.h>
#include <cmath>
#include <list>
#include <memory>
#ifndef Q_OS_MACOS
#include <DBusKeepAwake.h>
#endif

using namespace std::chrono_literals;

// g++ 12 warns about members left to their defaults in designated initializers, which is how fates are written.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

const QString kSender = QStringLiteral("+15551234567");
const QString kOtherLine = QStringLiteral("+15559876543");
const QString kRunName = QStringLiteral("Spring party");
constexpr quint64 kHalf = quint64(1) << 52;

// What Messages does with a text to one number on one service.
struct Fate
{
    qint64 afterMs = 1000; // until the history settles it
    bool sent = true;
    qint64 error = 0;
    QString line = kSender;
    QString service; // the history's service text; the sending service when empty
    bool absent = false; // never even appears in the history
};

// Messages as the runner sees it: every accepted script lands in a real history file as an unsent message
// from the user, settled later on the manual clock as its number's fate says.
struct Fixture
{
    TestHome home;
    ManualClock clock;
    SequenceRandomSource random;
    FakeScriptRunner scripts;
    MessagesTransport transport { scripts };
    CountingKeepAwake awake;
    HistoryWriter history { home.historyFile() };
    QMap<QString, Fate> fates; // "phone service" → fate; unlisted sends settle as sent after 1 s
    QList<qint64> sentAtMs; // when each script was accepted, since the start
    QStringList sentTo; // "phone service" of each accepted script
    QList<bool> loggedFirst; // whether the run log counted the person as sent while Messages took the text
    std::list<QCoro::Task<>> settling;
    const qint64 startMs = clock.now().toMSecsSinceEpoch();
    AppConfig config;
    Runner runner { transport, clock, random, awake };

    Fixture()
    {
        config.senderNumber = kSender;
        config.sendingStart = QStringLiteral("08:00");
        config.sendingEnd = QStringLiteral("22:00");
        scripts.onAccepted = [this](const QString &script) { accept(script); };
    }

    void accept(const QString &script)
    {
        const ScriptParser::Send send = ScriptParser::parse(script);
        const QString key = send.handle + QLatin1Char(' ') + send.service;
        sentAtMs.append(elapsed());
        sentTo.append(key);
        loggedFirst.append(sentPhones(runner.runName()).contains(send.handle));
        const Fate fate = fates.value(key);
        if (fate.absent)
            return;
        HistoryWriter::Message m;
        m.handle = send.handle;
        m.service = send.service;
        m.text = send.text;
        m.date = HistoryTime::fromDateTime(clock.now());
        const qint64 row = history.insertMessage(m);
        settling.push_back(settle(row, fate, send.service));
    }

    QCoro::Task<> settle(qint64 row, Fate fate, QString service)
    {
        co_await clock.sleep(std::chrono::milliseconds(fate.afterMs));
        history.settle(row, fate.sent && fate.error == 0, false, fate.error, fate.line,
            fate.service.isEmpty() ? service : fate.service);
    }

    void fate(const QString &phone, const QString &service, Fate f)
    {
        fates.insert(phone + QLatin1Char(' ') + service, f);
    }
    qint64 elapsed() const { return clock.now().toMSecsSinceEpoch() - startMs; }
    static QList<Item> items(int n)
    {
        QList<Item> out;
        for (int i = 1; i <= n; ++i)
            out.append({ QStringLiteral("P%1").arg(i), QStringLiteral("+1555000000%1").arg(i),
                QStringLiteral("Hi %1").arg(i) });
        return out;
    }
    static QString phone(int i) { return QStringLiteral("+1555000000%1").arg(i); }

    void start(int n) { runner.start(kRunName, items(n), config); }
    bool advanceUntil(std::function<bool()> done, std::chrono::milliseconds limit = 600s)
    {
        return clock.advanceUntil(done, limit, 100ms);
    }
    bool finish(std::chrono::milliseconds limit = 600s)
    {
        return advanceUntil([this] { return runner.state() == Runner::State::done; }, limit);
    }
    bool pausedWith(const QString &message)
    {
        return advanceUntil([&] { return runner.state() == Runner::State::paused; }) && runner.message() == message;
    }
    // The log on screen and the file agree, line for line.
    void verifyFileMatchesLog()
    {
        const QList<LogEntry> file = loadLog(kRunName);
        QCOMPARE(file.size(), runner.log().size());
        for (qsizetype i = 0; i < file.size(); ++i)
            QCOMPARE(RunLogFormat::line(file[i]), RunLogFormat::line(runner.log()[i]));
    }
};

} // namespace

class RunnerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("TZ", "Europe/Berlin"); }

    void waitFor_data();
    void waitFor();
    void pacesFinishesAndLogsAtOnce();
    void queueSkipsSentAndKeepsTheLimit_data();
    void queueSkipsSentAndKeepsTheLimit();
    void sendingHoursPauseUntilOneResume();
    void wrongLinePausesAndStopEndsAtOnce();
    void sendingNumberWrittenAnotherWayIsNoWrongLine();
    void failuresInARowPause();
    void fallbackOnErrorKeepsOneEntry();
    void lateErrorFallsBackDuringTheWait();
    void checkingPhaseSettlesTheLastSends();
    void stopEndsTheWaitWithinHalfASecond();
    void userPauseKeepsThePace_data();
    void userPauseKeepsThePace();
    void stopDuringASlowHandOver_data();
    void stopDuringASlowHandOver();
    void stopDuringARealSlowHandOver();
    void reconcileUpgradesSentEntries();
    void reconcileFailsATextOnlyByItsOwnRecord();
    void reconcileGoesByTheMarkInTheFile_data();
    void reconcileGoesByTheMarkInTheFile();
    void supersededReconcileIsNeverApplied();
    void aLogNotAllUtf8KeepsItsEntries();
    void keepAwakeWithoutABusNeverBlocks();
};

void RunnerTest::waitFor_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<quint64>("draw");
    QTest::addColumn<double>("wait");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("lowest") << 30.0 << 60.0 << quint64(0) << 30.0;
    QTest::newRow("highest") << 30.0 << 60.0 << RandomSource::kMax << 60.0;
    QTest::newRow("middle") << 30.0 << 60.0 << kHalf << 45.0;
    QTest::newRow("reversed low") << 90.0 << 30.0 << quint64(0) << 30.0;
    QTest::newRow("reversed high") << 90.0 << 30.0 << RandomSource::kMax << 90.0;
    QTest::newRow("equal") << 45.0 << 45.0 << kHalf << 45.0;
    QTest::newRow("zero") << 0.0 << 0.0 << kHalf << 0.0;
    QTest::newRow("draw past the top") << 30.0 << 60.0 << ~quint64(0) << 60.0;
    QTest::newRow("negative is no wait") << -10.0 << -5.0 << kHalf << 0.0;
    QTest::newRow("nan takes the other") << nan << 60.0 << quint64(0) << 60.0;
    QTest::newRow("infinite takes the other") << 20.0 << inf << RandomSource::kMax << 20.0;
    QTest::newRow("both unusable: defaults") << nan << -inf << quint64(0) << 30.0;
    QTest::newRow("absurd is a day") << 1e300 << 1e300 << quint64(0) << 86400.0;
}

void RunnerTest::waitFor()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(quint64, draw);
    QFETCH(double, wait);
    AppConfig c;
    c.delayMin = min;
    c.delayMax = max;
    QCOMPARE(Runner::waitFor(c, draw), wait);
}

void RunnerTest::pacesFinishesAndLogsAtOnce()
{
    Fixture f;
    f.random.push(0);
    f.random.push(RandomSource::kMax);
    QList<int> countdown;
    connect(&f.runner, &Runner::nextInChanged, [&] {
        if (f.runner.nextIn())
            countdown.append(*f.runner.nextIn());
    });
    f.start(3);
    QCOMPARE(f.runner.state(), Runner::State::running);
    QCOMPARE(f.runner.total(), 3);
    QCOMPARE(f.awake.begun, 1);
    QCOMPARE(f.awake.lastOptions, quint64(0x00FFFFFF));
    QCOMPARE(f.awake.lastReason, QStringLiteral("Sending your messages"));

    // Handed over but not yet verified: the person already counts as sent in the file.
    QVERIFY(f.advanceUntil([&] { return f.runner.hasCurrent(); }));
    f.clock.advance(1s);
    QCOMPARE(f.scripts.scripts.size(), 1);
    QCOMPARE(sentPhones(kRunName), QSet<QString> { Fixture::phone(1) });
    QCOMPARE(loadLog(kRunName).first().status, QStringLiteral("sent_unverified"));
    f.runner.resume(); // while running: nothing
    QCOMPARE(f.runner.state(), Runner::State::running);

    QVERIFY(f.finish());
    QCOMPARE(f.loggedFirst, (QList<bool> { true, true, true }));
    // Record seen at the 2 s poll, then 30 s and 60 s waits; nothing after the last text.
    QCOMPARE(f.sentAtMs, (QList<qint64> { 0, 32000, 94000 }));
    QCOMPARE(f.elapsed(), 96000);
    QCOMPARE(f.runner.message(), QStringLiteral("Finished. 3 of 3 processed."));
    QCOMPARE(f.runner.done(), 3);
    QVERIFY(!f.runner.hasCurrent() && !f.runner.hasNextIn());
    QCOMPARE(f.awake.ended, QList<quint64> { 1 });
    QCOMPARE(countdown.first(), 30);
    QCOMPARE(countdown.count(1), 2);
    QCOMPARE(countdown.count(60), 1);

    QCOMPARE(f.runner.log().size(), 3);
    for (const LogEntry &e : f.runner.log()) {
        QCOMPARE(e.status, QStringLiteral("sent"));
        QCOMPARE(e.service, QStringLiteral("iMessage"));
        QCOMPARE(e.line, kSender);
        QCOMPARE(e.detail, QString());
    }
    QCOMPARE(f.runner.log()[1].time, f.clock.now().addSecs(-62));
    f.verifyFileMatchesLog();

    f.runner.stop(); // when done: nothing
    QCOMPARE(f.runner.state(), Runner::State::done);
    QCOMPARE(f.runner.message(), QStringLiteral("Finished. 3 of 3 processed."));
}

void RunnerTest::queueSkipsSentAndKeepsTheLimit_data()
{
    QTest::addColumn<qint64>("maxPerRun");
    QTest::addColumn<int>("items");
    QTest::addColumn<QStringList>("sentTo");
    QTest::addColumn<QString>("finish");
    const QString p1 = Fixture::phone(1) + QStringLiteral(" iMessage");
    const QString p3 = Fixture::phone(3) + QStringLiteral(" iMessage");
    const QString p4 = Fixture::phone(4) + QStringLiteral(" iMessage");
    // The log already holds 2 as sent and 3 as failed: only 2 is skipped.
    QTest::newRow("limit 0 sends one") << qint64(0) << 4 << QStringList { p1 } << "Finished. 1 of 1 processed.";
    QTest::newRow("negative sends one") << qint64(-5) << 4 << QStringList { p1 } << "Finished. 1 of 1 processed.";
    QTest::newRow("limit after skipping") << qint64(2) << 4 << QStringList { p1, p3 } << "Finished. 2 of 2 processed.";
    QTest::newRow("all") << qint64(60) << 4 << QStringList { p1, p3, p4 } << "Finished. 3 of 3 processed.";
    QTest::newRow("nobody left") << qint64(60) << 0 << QStringList {} << "Finished. 0 of 0 processed.";
}

void RunnerTest::queueSkipsSentAndKeepsTheLimit()
{
    QFETCH(qint64, maxPerRun);
    QFETCH(int, items);
    QFETCH(QStringList, sentTo);
    QFETCH(QString, finish);
    Fixture f;
    LogEntry earlier;
    earlier.time = f.clock.now().addDays(-1);
    earlier.runName = kRunName;
    earlier.phone = Fixture::phone(2);
    earlier.status = QStringLiteral("sent_unverified");
    appendLog(earlier);
    earlier.phone = Fixture::phone(3);
    earlier.status = QStringLiteral("failed");
    appendLog(earlier);

    f.config.maxPerRun = maxPerRun;
    f.config.delayMin = f.config.delayMax = 0;
    f.start(items);
    QVERIFY(f.finish());
    QCOMPARE(f.sentTo, sentTo);
    QCOMPARE(f.runner.message(), finish);
    QCOMPARE(f.runner.total(), sentTo.size());
    QCOMPARE(f.runner.log().size(), 2 + sentTo.size());
    f.verifyFileMatchesLog();
}

void RunnerTest::sendingHoursPauseUntilOneResume()
{
    Fixture f;
    f.config.sendingStart = QStringLiteral("18:00");
    f.config.sendingEnd = QStringLiteral("20:00"); // it is 13:00 in Berlin
    f.config.delayMin = f.config.delayMax = 10;
    f.start(3);
    const QString reason
        = QStringLiteral("Outside your sending hours (18:00 to 20:00). Resume to send anyway, or stop and run later.");
    QVERIFY(f.pausedWith(reason));
    f.clock.advance(600s);
    QCOMPARE(f.runner.state(), Runner::State::paused);
    QVERIFY(f.scripts.scripts.isEmpty());

    f.runner.resume();
    QCOMPARE(f.runner.state(), Runner::State::running);
    QCOMPARE(f.runner.message(), QString());
    QVERIFY(f.finish());
    // Once resumed, the hours are not checked again in this run.
    QCOMPARE(f.sentAtMs, (QList<qint64> { 600000, 612000, 624000 }));
    QCOMPARE(f.runner.message(), QStringLiteral("Finished. 3 of 3 processed."));

    // The next run checks the hours again, and a stop while paused ends it at once.
    f.runner.start(QStringLiteral("other"), Fixture::items(2), f.config);
    QVERIFY(f.pausedWith(reason));
    const qint64 at = f.elapsed();
    f.runner.stop();
    QCOMPARE(f.runner.state(), Runner::State::stopping);
    QVERIFY(f.finish(0ms));
    QCOMPARE(f.elapsed(), at);
    QCOMPARE(f.runner.message(), QStringLiteral("Stopped after 0 of 2."));
    QCOMPARE(f.scripts.scripts.size(), 3);
}

void RunnerTest::wrongLinePausesAndStopEndsAtOnce()
{
    Fixture f;
    f.config.delayMin = f.config.delayMax = 5;
    f.fate(Fixture::phone(1), QStringLiteral("iMessage"), { .line = QStringLiteral("me@icloud.com") });
    f.fate(Fixture::phone(2), QStringLiteral("iMessage"), { .line = kOtherLine });
    f.start(5);
    QVERIFY(f.pausedWith(QStringLiteral(
        "P2 got it from (555) 987-6543, not (555) 123-4567. Fix the line on your iPhone, then resume.")));
    QCOMPARE(f.runner.done(), 2);
    QVERIFY(!f.runner.hasNextIn());
    QCOMPARE(f.runner.log()[0].line, QStringLiteral("me@icloud.com"));
    QCOMPARE(f.runner.log()[1].line, kOtherLine);

    const qint64 at = f.elapsed();
    f.runner.stop();
    QVERIFY(f.finish(0ms));
    QCOMPARE(f.elapsed(), at);
    QCOMPARE(f.runner.message(), QStringLiteral("Stopped after 2 of 5."));
    QCOMPARE(f.scripts.scripts.size(), 2);
    QCOMPARE(f.awake.ended.size(), 1);
}

void RunnerTest::sendingNumberWrittenAnotherWayIsNoWrongLine()
{
    Fixture f;
    f.config.delayMin = f.config.delayMax = 5;
    f.fate(Fixture::phone(1), QStringLiteral("iMessage"), { .line = QStringLiteral("+1 555 123 4567") });
    f.start(2);
    QVERIFY(f.finish());
    QCOMPARE(f.runner.message(), QStringLiteral("Finished. 2 of 2 processed."));
    QCOMPARE(f.runner.log()[0].line, QStringLiteral("+1 555 123 4567"));
}

void RunnerTest::failuresInARowPause()
{
    Fixture f;
    f.config.delayMin = f.config.delayMax = 0;
    f.config.maxFailures = 3;
    const QString longError = QString(300, QLatin1Char('x'));
    const ScriptOutcome fails { ScriptOutcome::Failed, longError };
    // 1 and 2 fail, 3 is handed over but never shows in the history, 4 fails: three in a row; 5 fails after the resume.
    f.scripts.answers = { fails, fails, ScriptOutcome {}, fails, fails };
    f.fate(Fixture::phone(3), QStringLiteral("iMessage"), { .absent = true });
    f.start(5);
    QVERIFY(f.pausedWith(QStringLiteral("3 sends in a row failed. Check Messages and your iPhone, then resume.")));
    QCOMPARE(f.runner.done(), 4);
    const LogEntry failed = f.runner.log().first();
    QCOMPARE(failed.status, QStringLiteral("failed"));
    QCOMPARE(failed.detail, QString(200, QLatin1Char('x')));
    QCOMPARE(failed.service, QStringLiteral("iMessage"));
    QCOMPARE(f.runner.log()[2].status, QStringLiteral("sent_unverified"));
    QCOMPARE(f.runner.log()[2].detail, QStringLiteral("No record in Messages yet. Check the thread on your phone."));
    QCOMPARE(f.runner.log()[2].service, QStringLiteral("iMessage"));
    QCOMPARE(f.runner.log()[2].line, QString());

    f.runner.resume();
    QVERIFY(f.advanceUntil([&] { return f.runner.message() == QStringLiteral("Checking the last sends."); }));
    QCOMPARE(f.runner.done(), 5);
    const qint64 checking = f.elapsed();
    QVERIFY(f.finish());
    QCOMPARE(f.elapsed() - checking, 120000);
    QCOMPARE(f.runner.message(), QStringLiteral("Finished. 5 of 5 processed. 4 failed."));
    QCOMPARE(f.runner.failedCount(), 4);
    f.verifyFileMatchesLog();
}

void RunnerTest::fallbackOnErrorKeepsOneEntry()
{
    Fixture f;
    f.fate(Fixture::phone(1), QStringLiteral("iMessage"), { .error = 22 });
    f.fate(Fixture::phone(1), QStringLiteral("SMS"), { .afterMs = 3000 });
    f.start(1);
    // The iMessage error shows at the 2 s poll; the SMS goes out then and takes over the same entry.
    QVERIFY(f.advanceUntil([&] { return f.scripts.scripts.size() == 2; }));
    QCOMPARE(f.elapsed(), 2000);
    QCOMPARE(loadLog(kRunName).size(), 1);
    QCOMPARE(loadLog(kRunName).first().service, QStringLiteral("SMS (fallback)"));
    QCOMPARE(loadLog(kRunName).first().status, QStringLiteral("sent_unverified"));

    QVERIFY(f.finish());
    QCOMPARE(f.sentTo, (QStringList { Fixture::phone(1) + " iMessage", Fixture::phone(1) + " SMS" }));
    QCOMPARE(f.loggedFirst, (QList<bool> { true, true }));
    QCOMPARE(f.elapsed(), 6000);
    QCOMPARE(f.runner.log().size(), 1);
    const LogEntry e = f.runner.log().first();
    QCOMPARE(e.status, QStringLiteral("sent"));
    QCOMPARE(e.service, QStringLiteral("SMS (fallback)"));
    QCOMPARE(e.line, kSender);
    QCOMPARE(f.runner.message(), QStringLiteral("Finished. 1 of 1 processed."));
    f.verifyFileMatchesLog();
}

void RunnerTest::lateErrorFallsBackDuringTheWait()
{
    Fixture f;
    f.config.delayMin = f.config.delayMax = 30;
    f.config.maxFailures = 1;
    // Unsettled for the 20 s of verification; the error arrives at 25 s and the SMS fails too.
    f.fate(Fixture::phone(1), QStringLiteral("iMessage"), { .afterMs = 24000, .error = 22 });
    f.fate(Fixture::phone(1), QStringLiteral("SMS"), { .afterMs = 1000, .error = 5 });
    f.start(2);
    QVERIFY(f.advanceUntil([&] { return f.runner.done() == 1; }));
    QCOMPARE(f.elapsed(), 20000);
    QCOMPARE(f.runner.log().first().status, QStringLiteral("sent_unverified"));
    QCOMPARE(f.runner.pending().size(), 1);

    QVERIFY(f.pausedWith(QStringLiteral("1 sends in a row failed. Check Messages and your iPhone, then resume.")));
    // The pass at 25 s found the error and sent the SMS; its error came at the 27 s poll; the pause waited for
    // the end of the wait, before the second text.
    QCOMPARE(f.sentAtMs, (QList<qint64> { 0, 25000 }));
    QCOMPARE(f.elapsed(), 50000);
    QCOMPARE(f.runner.log().size(), 1);
    const LogEntry e = f.runner.log().first();
    QCOMPARE(e.status, QStringLiteral("failed"));
    QCOMPARE(e.service, QStringLiteral("SMS"));
    QCOMPARE(e.detail, QStringLiteral("Messages error 5"));
    QVERIFY(f.runner.pending().isEmpty());
    f.verifyFileMatchesLog();
}

void RunnerTest::checkingPhaseSettlesTheLastSends()
{
    Fixture f;
    f.fate(Fixture::phone(1), QStringLiteral("iMessage"), { .afterMs = 38000, .line = kSender, .service = "iMessage" });
    f.start(1);
    QVERIFY(f.advanceUntil([&] { return f.runner.message() == QStringLiteral("Checking the last sends."); }));
    QCOMPARE(f.elapsed(), 20000);
    const LogEntry unverified = f.runner.log().first();
    QCOMPARE(unverified.detail, QStringLiteral("Messages hasn't confirmed it yet. Check the thread."));
    QCOMPARE(unverified.service, QStringLiteral("iMessage"));
    QVERIFY(f.finish());
    // Passes at 20, 25, 30, 35 and 40 s; the one at 40 s settles it, then one more rest.
    QCOMPARE(f.elapsed(), 45000);
    QCOMPARE(f.runner.message(), QStringLiteral("Finished. 1 of 1 processed."));
    const LogEntry e = f.runner.log().first();
    QCOMPARE(e.status, QStringLiteral("sent"));
    QCOMPARE(e.time, unverified.time);
    f.verifyFileMatchesLog();
}

void RunnerTest::stopEndsTheWaitWithinHalfASecond()
{
    Fixture f;
    f.config.delayMin = f.config.delayMax = 30;
    // The iMessage error lands after verification gave up; the stop's last pass logs it without an SMS.
    f.fate(Fixture::phone(1), QStringLiteral("iMessage"), { .afterMs = 21000, .error = 22 });
    f.start(2);
    QVERIFY(f.advanceUntil([&] { return f.elapsed() >= 22200; }));
    QCOMPARE(f.runner.nextIn(), std::optional<int>(28));
    f.runner.stop();
    QCOMPARE(f.runner.state(), Runner::State::stopping);
    QVERIFY(f.finish(500ms));
    QVERIFY(f.elapsed() <= 22700);
    QCOMPARE(f.scripts.scripts.size(), 1);
    QCOMPARE(f.runner.log().first().status, QStringLiteral("failed"));
    QCOMPARE(f.runner.log().first().detail, QStringLiteral("Messages error 22"));
    QCOMPARE(f.runner.message(), QStringLiteral("Stopped after 1 of 2. 1 failed."));
    f.verifyFileMatchesLog();
}

void RunnerTest::userPauseKeepsThePace_data()
{
    QTest::addColumn<bool>("duringTheHandOver");
    QTest::newRow("while waiting") << false;
    QTest::newRow("while Messages takes a text") << true;
}

// The user's Pause: nothing more goes out until Resume, the text being handed over still finishes, and
// after Resume the rest of the wait is kept, so the pace never shortens.
void RunnerTest::userPauseKeepsThePace()
{
    QFETCH(bool, duringTheHandOver);
    Fixture f;
    f.config.delayMin = f.config.delayMax = 20;
    if (duringTheHandOver)
        f.scripts.setHandOver(f.clock, 3s);
    f.start(2);
    if (duringTheHandOver)
        QVERIFY(f.advanceUntil([&] { return f.scripts.answering == 1; }));
    else
        QVERIFY(f.advanceUntil([&] { return f.runner.hasNextIn() && f.runner.nextIn() <= 15; }));
    // What is left of the wait (shown rounded up to the second); all of it when the wait has not begun.
    const qint64 waitLeftMs = duringTheHandOver ? 20000 : qint64(f.runner.nextInSeconds() - 1) * 1000;
    f.runner.pauseRun();
    QCOMPARE(f.runner.state(), Runner::State::paused);
    QCOMPARE(f.runner.message(), QStringLiteral("Paused. Resume to go on."));
    f.clock.advance(300s);
    QCOMPARE(f.scripts.scripts.size(), 1);
    QCOMPARE(f.runner.log().size(), 1);
    QCOMPARE(f.runner.state(), Runner::State::paused);

    const qint64 resumedAt = f.elapsed();
    f.runner.resume();
    QCOMPARE(f.runner.state(), Runner::State::running);
    QVERIFY(f.finish());
    QCOMPARE(f.scripts.scripts.size(), 2);
    // The second text waited at least what was left of its wait when the run was paused.
    QVERIFY2(f.sentAtMs[1] - resumedAt >= waitLeftMs,
        qPrintable(QStringLiteral("second text %1 ms after resume, %2 ms of wait were left")
                       .arg(f.sentAtMs[1] - resumedAt)
                       .arg(waitLeftMs)));
    QCOMPARE(f.runner.message(), QStringLiteral("Finished. 2 of 2 processed."));
    f.verifyFileMatchesLog();
}

void RunnerTest::stopDuringASlowHandOver_data()
{
    QTest::addColumn<qint64>("settlesAfterMs");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("finish");
    QTest::addColumn<QStringList>("rerun"); // what a later run under the same name hands over
    const QString p1 = Fixture::phone(1) + QStringLiteral(" iMessage");
    const QString p2 = Fixture::phone(2) + QStringLiteral(" iMessage");
    const QString p3 = Fixture::phone(3) + QStringLiteral(" iMessage");
    QTest::newRow("accepted, not settled yet") << qint64(1000) << false << "sent_unverified"
                                               << "Stopped after 1 of 3." << QStringList { p2, p3 };
    QTest::newRow("accepted, settled at once") << qint64(0) << false << "sent"
                                               << "Stopped after 1 of 3." << QStringList { p2, p3 };
    QTest::newRow("refused") << qint64(0) << true << "failed"
                             << "Stopped after 1 of 3. 1 failed." << QStringList { p1, p2, p3 };
}

void RunnerTest::stopDuringASlowHandOver()
{
    QFETCH(qint64, settlesAfterMs);
    QFETCH(bool, refused);
    QFETCH(QString, status);
    QFETCH(QString, finish);
    QFETCH(QStringList, rerun);
    Fixture f;
    f.scripts.setHandOver(f.clock, 3s);
    f.config.delayMin = f.config.delayMax = 10;
    f.fate(Fixture::phone(1), QStringLiteral("iMessage"), { .afterMs = settlesAfterMs });
    if (refused)
        f.scripts.answers = { ScriptOutcome { ScriptOutcome::Failed, QStringLiteral("Messages got an error: busy.") } };
    f.start(3);
    QVERIFY(f.advanceUntil([&] { return f.scripts.answering == 1; }));
    const qint64 handedOver = f.elapsed();

    // While Messages holds the text, the thread goes on with other work and Stop answers at once.
    bool ranMeanwhile = false;
    QMetaObject::invokeMethod(
        &f.runner, [&] { ranMeanwhile = f.scripts.answering == 1; }, Qt::QueuedConnection);
    f.clock.advance(1s);
    QVERIFY(ranMeanwhile);
    f.runner.stop();
    QCOMPARE(f.runner.state(), Runner::State::stopping);
    QCOMPARE(loadLog(kRunName).size(), 1);
    QCOMPARE(loadLog(kRunName).first().status, QStringLiteral("sent_unverified"));

    // The run ends when Messages answers, without the verification wait, and that text keeps its entry.
    QVERIFY(f.finish());
    QCOMPARE(f.elapsed() - handedOver, 3000);
    QCOMPARE(f.scripts.scripts.size(), 1);
    QCOMPARE(f.runner.message(), finish);
    QCOMPARE(f.runner.log().size(), 1);
    QCOMPARE(f.runner.log().first().phone, Fixture::phone(1));
    QCOMPARE(f.runner.log().first().status, status);
    QVERIFY(f.runner.pending().isEmpty() == (status != QStringLiteral("sent_unverified")));
    f.verifyFileMatchesLog();

    // A text Messages took is never handed over again under the same name; a refused one is.
    f.scripts.handOver = 0ms;
    f.config.delayMin = f.config.delayMax = 0;
    const qsizetype before = f.sentTo.size();
    f.start(3);
    QVERIFY(f.finish());
    QCOMPARE(f.sentTo.mid(before), rerun);
    QCOMPARE(f.runner.log().size(), 1 + rerun.size());
    f.verifyFileMatchesLog();
}

void RunnerTest::stopDuringARealSlowHandOver()
{
    // The real substitute, holding each script for a second and never settling a text: a stop that only
    // got through after the hand-over would sit out the whole verification wait.
    TestHome home;
    Scenario scenario;
    scenario.lines = { kSender };
    scenario.defaults.outcome = Scenario::Rule::Outcome::Never;
    scenario.defaults.handOverDelay = 1s;
    QVERIFY(scenario.save(SimHome(home.path()).scenario()));
    HistoryWriter { home.historyFile() };
    ProcessScriptRunner scripts(QStringLiteral(PARLANE_SIM_PATH), { QStringLiteral("--home"), home.path() });
    MessagesTransport transport(scripts);
    SystemClock clock;
    SequenceRandomSource random;
    CountingKeepAwake awake;
    Runner runner(transport, clock, random, awake);
    AppConfig config;
    config.senderNumber = kSender;
    config.sendingStart = QStringLiteral("any time");
    config.delayMin = config.delayMax = 0;
    config.verifyWait = 60;

    runner.start(kRunName, Fixture::items(3), config);
    // The entry is written just before the script goes out.
    QTRY_VERIFY_WITH_TIMEOUT(!runner.log().isEmpty(), 30000);
    QElapsedTimer sinceStop;
    sinceStop.start();
    runner.stop();
    QCOMPARE(runner.state(), Runner::State::stopping);
    QTRY_COMPARE_WITH_TIMEOUT(runner.state(), Runner::State::done, 30000);
    QVERIFY2(sinceStop.elapsed() < 30000, qPrintable(QString::number(sinceStop.elapsed())));
    QCOMPARE(runner.message(), QStringLiteral("Stopped after 1 of 3."));
    QCOMPARE(runner.log().size(), 1);
    QCOMPARE(runner.log().first().status, QStringLiteral("sent_unverified"));
    QCOMPARE(loadLog(kRunName).size(), 1);
    MessagesDB db(home.historyFile());
    const auto rows = db.query(QStringLiteral("SELECT h.id FROM message m JOIN handle h ON h.ROWID = m.handle_id"));
    QCOMPARE(rows.size(), qsizetype(1));
    QCOMPARE(std::get<QString>(rows.first().first()), Fixture::phone(1));
}

void RunnerTest::reconcileUpgradesSentEntries()
{
    Fixture f;
    const QDateTime t = f.clock.now().addDays(-1);
    auto earlier = [&](int i, const QString &status) {
        LogEntry e;
        e.time = t;
        e.runName = kRunName;
        e.name = QStringLiteral("P%1").arg(i);
        e.phone = Fixture::phone(i);
        e.service = QStringLiteral("iMessage");
        e.status = status;
        e.detail = QStringLiteral("Messages error 3");
        appendLog(e);
    };
    auto inHistory = [&](int i, qint64 secondsBefore, bool sent, const QString &service) {
        HistoryWriter::Message m;
        m.handle = Fixture::phone(i);
        m.service = service;
        m.line = kOtherLine;
        m.date = HistoryTime::fromDateTime(t.addSecs(-secondsBefore));
        m.sent = sent;
        f.history.insertMessage(m);
    };
    earlier(1, QStringLiteral("failed")); // went out after all
    earlier(2, QStringLiteral("sent_unverified")); // went out, by SMS
    earlier(3, QStringLiteral("failed")); // the history's message is older than the look-back
    earlier(4, QStringLiteral("sent_unverified")); // still not sent
    inHistory(1, 60, true, QStringLiteral("iMessage"));
    inHistory(2, 0, true, QStringLiteral("SMS"));
    inHistory(3, 121, true, QStringLiteral("iMessage"));
    inHistory(4, 0, false, QStringLiteral("iMessage"));

    f.runner.plan().setRunName(kRunName);
    QCoro::waitFor(f.runner.reconcileTask());
    QStringList statuses;
    for (const LogEntry &e : f.runner.log())
        statuses.append(e.status);
    QCOMPARE(statuses, (QStringList { "sent", "sent", "failed", "sent_unverified" }));
    const LogEntry first = f.runner.log().first();
    QCOMPARE(first.line, kOtherLine);
    QCOMPARE(first.detail, QString());
    QCOMPARE(first.time, t);
    QCOMPARE(f.runner.log()[1].service, QStringLiteral("SMS"));
    f.verifyFileMatchesLog();
}

void RunnerTest::reconcileFailsATextOnlyByItsOwnRecord()
{
    // Runs killed while Messages took a text: the newest failed record may be an earlier text's, and only
    // an unconfirmed text with no earlier one in reach is failed (and so sent again).
    Fixture f;
    const QDateTime t = f.clock.now().addDays(-1);
    auto entry = [&](int i, qint64 secondsAfter, const QString &status, const QString &detail) {
        LogEntry e;
        e.time = t.addSecs(secondsAfter);
        e.runName = kRunName;
        e.name = QStringLiteral("P%1").arg(i);
        e.phone = Fixture::phone(i);
        e.service = QStringLiteral("iMessage");
        e.status = status;
        e.detail = detail;
        appendLog(e);
    };
    auto failedRecord = [&](int i, qint64 msAfter) {
        HistoryWriter::Message m;
        m.handle = Fixture::phone(i);
        m.date = HistoryTime::fromDateTime(t.addMSecs(msAfter));
        m.error = 22;
        f.history.insertMessage(m);
    };
    const QString noRecord = QStringLiteral("No record in Messages yet. Check the thread on your phone.");
    const QString error = QStringLiteral("Messages error 22");
    // 1: failed a second before; the newer text not in the history yet.
    entry(1, 0, QStringLiteral("failed"), error);
    entry(1, 1, QStringLiteral("sent_unverified"), noRecord);
    failedRecord(1, 900);
    // 2: the same, the earlier text's record from the second of the newer entry.
    entry(2, 0, QStringLiteral("failed"), error);
    entry(2, 1, QStringLiteral("sent_unverified"), noRecord);
    failedRecord(2, 1200);
    // 3: the earlier text long before, beyond reach of the newer one's look-back: the record is the newer's.
    entry(3, -600, QStringLiteral("failed"), error);
    failedRecord(3, -599000);
    entry(3, 1, QStringLiteral("sent_unverified"), noRecord);
    failedRecord(3, 1200);
    // 4: a text of its own, failed.
    entry(4, 1, QStringLiteral("sent_unverified"), noRecord);
    failedRecord(4, 1200);

    f.runner.plan().setRunName(kRunName);
    QCoro::waitFor(f.runner.reconcileTask());
    QStringList statuses;
    for (const LogEntry &e : f.runner.log())
        statuses.append(e.status);
    QCOMPARE(statuses,
        (QStringList { "failed", "sent_unverified", "failed", "sent_unverified", "failed", "failed", "failed" }));
    QCOMPARE(f.runner.log()[5].detail, error);
    QVERIFY(sentPhones(kRunName).contains(Fixture::phone(1)));
    QVERIFY(!sentPhones(kRunName).contains(Fixture::phone(3)));
    f.verifyFileMatchesLog();
}

void RunnerTest::reconcileGoesByTheMarkInTheFile_data()
{
    QTest::addColumn<QString>("ninth"); // the ninth field of the entry's line: "below", "at" its text's ROWID, or as is
    QTest::addColumn<QString>("status");
    // Logs of earlier versions have eight fields: a text delivered from 120 s before the entry is its record.
    QTest::newRow("eight fields, as earlier versions wrote") << QString() << QStringLiteral("sent");
    QTest::newRow("a ninth field that is no count") << QStringLiteral("n/a") << QStringLiteral("sent");
    QTest::newRow("marked below the text") << QStringLiteral("below") << QStringLiteral("sent");
    // The text was in the history before the hand-over: someone else's, whatever its date says.
    QTest::newRow("marked at the text") << QStringLiteral("at") << QStringLiteral("failed");
}

void RunnerTest::reconcileGoesByTheMarkInTheFile()
{
    QFETCH(QString, ninth);
    QFETCH(QString, status);
    Fixture f;
    const QDateTime t = f.clock.now().addDays(-1);
    HistoryWriter::Message m;
    m.handle = Fixture::phone(1);
    m.line = kSender;
    m.date = HistoryTime::fromDateTime(t.addSecs(-30));
    m.sent = m.delivered = true;
    const qint64 row = f.history.insertMessage(m);

    LogEntry e;
    e.time = t;
    e.runName = kRunName;
    e.name = QStringLiteral("P1");
    e.phone = Fixture::phone(1);
    e.service = QStringLiteral("iMessage");
    e.status = QStringLiteral("failed");
    e.detail = QStringLiteral("Messages error 22");
    QByteArray line = RunLogFormat::line(e).toUtf8();
    qint64 mark = -1;
    if (!ninth.isEmpty()) {
        mark = ninth == QLatin1String("below") ? row - 1 : ninth == QLatin1String("at") ? row : -1;
        line.chop(1);
        line += ',' + (mark >= 0 ? QByteArray::number(mark) : ninth.toUtf8()) + '\n';
    }
    {
        QDir().mkpath(QFileInfo(runLogPath(kRunName)).absolutePath());
        QFile file(runLogPath(kRunName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write((RunLogFormat::header() + QLatin1Char('\n')).toUtf8() + line);
    }

    f.runner.plan().setRunName(kRunName);
    QCoro::waitFor(f.runner.reconcileTask());
    QCOMPARE(f.runner.log().size(), 1);
    QCOMPARE(f.runner.log().first().status, status);
    QCOMPARE(f.runner.log().first().mark, mark);
    // The file says the same, its entry's mark kept through the rewrite.
    f.verifyFileMatchesLog();
    QCOMPARE(loadLog(kRunName).first().mark, mark);
}

void RunnerTest::supersededReconcileIsNeverApplied()
{
    Fixture f;
    const QString other = QStringLiteral("Autumn walk");
    const QDateTime t = f.clock.now().addDays(-1);
    auto earlier = [&](const QString &runName, int i, const QString &status) {
        LogEntry e;
        e.time = t;
        e.runName = runName;
        e.name = QStringLiteral("P%1").arg(i);
        e.phone = Fixture::phone(i);
        e.service = QStringLiteral("iMessage");
        e.status = status;
        appendLog(e);
    };
    // The history shows the first name's failed text went out: a check of that log that got applied would
    // bring it up to "sent" and rewrite the file.
    earlier(kRunName, 1, QStringLiteral("failed"));
    earlier(other, 2, QStringLiteral("sent"));
    HistoryWriter::Message m;
    m.handle = Fixture::phone(1);
    m.service = QStringLiteral("iMessage");
    m.line = kSender;
    m.date = HistoryTime::fromDateTime(t);
    m.sent = true;
    f.history.insertMessage(m);

    QList<QStringList> applied;
    connect(&f.runner, &Runner::logChanged, [&] {
        QStringList phones;
        for (const LogEntry &e : f.runner.log())
            phones.append(e.phone + QLatin1Char(' ') + e.status);
        applied.append(phones);
    });
    // Whichever of the two checks comes back first, only the later one counts.
    f.runner.plan().setRunName(kRunName);
    QCoro::Task<> first = f.runner.reconcileTask();
    f.runner.plan().setRunName(other);
    QCoro::Task<> second = f.runner.reconcileTask();
    QCoro::waitFor(second);
    QCoro::waitFor(first);
    ManualClock::drain();
    QCOMPARE(applied, QList<QStringList> { { Fixture::phone(2) + QStringLiteral(" sent") } });
    QCOMPARE(loadLog(kRunName).first().status, QStringLiteral("failed"));

    // Twice under the same name: one answer applied, the later one.
    applied.clear();
    f.runner.plan().setRunName(kRunName);
    QCoro::Task<> again = f.runner.reconcileTask();
    QCoro::Task<> last = f.runner.reconcileTask();
    QCoro::waitFor(again);
    QCoro::waitFor(last);
    QCOMPARE(applied, QList<QStringList> { { Fixture::phone(1) + QStringLiteral(" sent") } });
    QCOMPARE(loadLog(kRunName).first().status, QStringLiteral("sent"));
}

void RunnerTest::aLogNotAllUtf8KeepsItsEntries()
{
    // A name saved in another encoding spoils nothing but itself: the person stays sent, the run goes on.
    Fixture f;
    const QByteArray before = "time,batch,name,phone,service,line,status,detail\n"
                              "2025-03-13T09:00:00+01:00,Spring party,Caf\xE9,+15550000009,iMessage,,sent,\n";
    {
        QFile file(runLogPath(kRunName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    f.fate(Fixture::phone(1), QStringLiteral("iMessage"), { .error = 22 });
    f.start(1);
    QVERIFY(f.finish());
    QCOMPARE(f.runner.log().size(), 2);
    QCOMPARE(f.runner.log().first().phone, QStringLiteral("+15550000009"));
    QCOMPARE(f.runner.log().first().name, QStringLiteral("Caf\uFFFD"));
    QCOMPARE(f.runner.log().last().service, QStringLiteral("SMS (fallback)"));
    QCOMPARE(sentPhones(kRunName), (QSet<QString> { QStringLiteral("+15550000009"), Fixture::phone(1) }));
}

void RunnerTest::keepAwakeWithoutABusNeverBlocks()
{
#ifdef Q_OS_MACOS
    QSKIP("A Mac keeps awake through a power assertion, not through a bus.");
#else
    // Whatever buses this machine has, beginning and ending never wait on them.
    QElapsedTimer timer;
    timer.start();
    DBusKeepAwake awake;
    const quint64 a = awake.beginActivity(Runner::kActivityOptions, QStringLiteral("Sending your messages"));
    const quint64 b = awake.beginActivity(Runner::kActivityOptions, QStringLiteral("Sending your messages"));
    QVERIFY(a != 0 && b != 0 && a != b);
    awake.endActivity(a);
    awake.endActivity(a);
    QVERIFY(!awake.isHeld(a));
    QVERIFY(timer.elapsed() < 1000);
#endif
}

QTEST_GUILESS_MAIN(RunnerTest)
#include "test_runner.moc"
