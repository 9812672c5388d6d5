// Faults that used to text people twice or not at all, met by the real engine against the real Messages
// substitute (a process per text, a history file it writes, settlements on real time). Every test counts the
// texts each person got in that history.

#include <AppConfig.h>
#include <CountingKeepAwake.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <MessagesDB.h>
#include <MessagesTransport.h>
#include <ProcessScriptRunner.h>
#include <QDir>
#include <QFile>
#include <QTest>
#include <RunLog.h>
#include <RunLogWriter.h>
#include <Runner.h>
#include <Scenario.h>
#include <SequenceRandomSource.h>
#include <SimHome.h>
#include <SystemClock.h>
#include <TestHome.h>
#include <atomic>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

namespace {

const QString kSim = QStringLiteral(PARLANE_SIM_PATH);
const QString kLine = QStringLiteral("+15559876543");

QString phone(int i)
{
    return QStringLiteral("+1555010%1").arg(i, 4, 10, QLatin1Char('0'));
}

QList<Item> people(int n)
{
    QList<Item> out;
    for (int i = 1; i <= n; ++i)
        out.append({ QStringLiteral("Person %1").arg(i), phone(i), QStringLiteral("Hello %1").arg(i) });
    return out;
}

// Fails every write while `failing` is set, as a full disk does; otherwise writes the file. With
// `failingRewrites`, only the rewrites fail, as in a logs folder where no file can be made beside the log.
class FailingLogWriter : public RunLogWriter
{
public:
    std::atomic<bool> failing { false };
    std::atomic<bool> failingRewrites { false };
    std::optional<QString> append(const LogEntry &entry) override
    {
        return failing ? std::optional<QString>(QStringLiteral("the disk is full")) : RunLogWriter::append(entry);
    }
    std::optional<QString> save(const QString &runName, const QList<LogEntry> &entries) override
    {
        return failing || failingRewrites ? std::optional<QString>(QStringLiteral("the disk is full"))
                                          : RunLogWriter::save(runName, entries);
    }
};

struct Texts
{
    int accepted = 0; // recorded without an error: the person got it
    int all = 0;
    int sms = 0; // of the accepted ones, by SMS
};

struct Bench
{
    TestHome home;
    SimHome sim { home.path() };
    Scenario scenario;
    ProcessScriptRunner scripts { kSim, { QStringLiteral("--home"), home.path() } };
    MessagesTransport transport { scripts };
    SystemClock clock;
    SequenceRandomSource random;
    CountingKeepAwake awake;
    AppConfig config;

    Bench()
    {
        scenario.lines = { kLine };
        scenario.registered = scenario.lines;
        scenario.defaults.settleAfter = 200ms;
        config.senderNumber = kLine;
        config.delayMin = config.delayMax = 0;
        config.verifyWait = 3;
        config.maxFailures = 1000;
        config.sendingStart = QStringLiteral("any time"); // no sending-hours pause
        HistoryWriter { home.historyFile() };
    }
    bool install() const
    {
        return QDir().mkpath(QFileInfo(sim.scenario()).absolutePath()) && scenario.save(sim.scenario());
    }
    Scenario::Rule &rule(const QString &number)
    {
        if (!scenario.recipients.contains(number))
            scenario.recipients.insert(number, scenario.defaults);
        return scenario.recipients[number];
    }

    static bool waitFor(const std::function<bool()> &done, int ms = 60000) { return QTest::qWaitFor(done, ms); }
    static bool finishes(Runner &r)
    {
        return waitFor([&] { return r.state() == Runner::State::done; });
    }

    QMap<QString, Texts> texts() const
    {
        // The substitute's settler may hold the history for a moment.
        for (int attempt = 0; attempt < 100; ++attempt) {
            try {
                QMap<QString, Texts> out;
                MessagesDB db(home.historyFile());
                const auto rows
                    = db.query(QStringLiteral("SELECT h.id, m.error, m.service FROM message m JOIN handle h "
                                              "ON h.ROWID = m.handle_id WHERE m.is_from_me = 1"));
                for (const MessagesDB::Row &r : rows) {
                    Texts &t = out[std::get<QString>(r[0])];
                    ++t.all;
                    if (std::get<qint64>(r[1]) == 0) {
                        ++t.accepted;
                        if (std::get<QString>(r[2]) == QLatin1String("SMS"))
                            ++t.sms;
                    }
                }
                return out;
            } catch (const DBError &) {
                QTest::qWait(20);
            }
        }
        return {};
    }
};

} // namespace

class RunnerFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFileInfo(kSim).isExecutable(), "build parlane-messages-sim first"); }
    void aTextThatCannotBeLoggedIsNotSent_data();
    void aTextThatCannotBeLoggedIsNotSent();
    void anUnconfirmedTextThatFailedIsSentAgainAfterARestart();
    void aFallbackWhoseLineCannotBeWrittenIsNotSent_data();
    void aFallbackWhoseLineCannotBeWrittenIsNotSent();
    void runNamesThatLookTheSameShareTheirLog_data();
    void runNamesThatLookTheSameShareTheirLog();
    void aTimedOutScriptWhoseTextWentOutCountsAsSent();
    void aFailedRecordDatedAheadIsNotALaterTextsRecord_data();
    void aFailedRecordDatedAheadIsNotALaterTextsRecord();
    void aTextTypedAfterAnEntryDoesNotSettleIt_data();
    void aTextTypedAfterAnEntryDoesNotSettleIt();
    void aPersonWhoseEveryTextFailedAcrossQuitsIsFailed();
};

void RunnerFaultsTest::aTextThatCannotBeLoggedIsNotSent_data()
{
    QTest::addColumn<bool>("realFolder");
    // Through the writer seam, as a full disk fails every write; and for real, the logs folder taken away
    // mid-run and a file put in its place.
    QTest::newRow("disk full") << false;
    QTest::newRow("logs folder gone") << true;
}

void RunnerFaultsTest::aTextThatCannotBeLoggedIsNotSent()
{
    QFETCH(bool, realFolder);
    Bench b;
    QVERIFY(b.install());
    const QString runName = QStringLiteral("Full disk");
    FailingLogWriter writer;
    Runner runner(b.transport, b.clock, b.random, b.awake);
    runner.setLogWriter(writer);
    const QString logs = b.home.logsFolder();
    const QString away = logs + QStringLiteral("-away");
    auto breakLog = [&] {
        if (!realFolder) {
            writer.failing = true;
            return;
        }
        QVERIFY(QDir().rename(logs, away));
        QFile blocker(logs);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    };
    auto mendLog = [&] {
        if (!realFolder) {
            writer.failing = false;
            return;
        }
        QVERIFY(QFile::remove(logs));
        QVERIFY(QDir().rename(away, logs));
    };
    // The fault comes after the second text is logged with its outcome, before the third is handed over.
    QObject::connect(&runner, &Runner::doneChanged, &runner, [&] {
        if (runner.done() == 2)
            breakLog();
    });
    runner.start(runName, people(4), b.config);
    QVERIFY(Bench::waitFor(
        [&] { return runner.state() == Runner::State::paused || runner.state() == Runner::State::done; }));
    QCOMPARE(runner.state(), Runner::State::paused);
    QVERIFY2(runner.message().startsWith(QStringLiteral("Couldn't write the run log for \"Full disk\": ")),
        qPrintable(runner.message()));
    QVERIFY2(runner.message().endsWith(
                 QStringLiteral(". Nothing more is sent until it can be written. Resume to try again.")),
        qPrintable(runner.message()));
    QCOMPARE(b.texts().size(), 2);
    QVERIFY(!b.texts().contains(phone(3)));

    // Resume while the disk is still full: nothing goes out, the run pauses again.
    runner.resume();
    QVERIFY(Bench::waitFor([&] { return runner.state() == Runner::State::paused; }));
    QCOMPARE(b.texts().size(), 2);

    mendLog();
    runner.resume();
    QVERIFY(Bench::finishes(runner));
    QCOMPARE(runner.message(), QStringLiteral("Finished. 4 of 4 processed."));

    // A second run under the name texts nobody: everyone who got a text is in the log.
    runner.start(runName, people(4), b.config);
    QVERIFY(Bench::finishes(runner));
    QCOMPARE(runner.total(), 0);
    const QMap<QString, Texts> texts = b.texts();
    QCOMPARE(texts.size(), 4);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        QVERIFY2(it->all == 1, qPrintable(it.key() + QStringLiteral(" got %1 texts").arg(it->all)));
}

void RunnerFaultsTest::anUnconfirmedTextThatFailedIsSentAgainAfterARestart()
{
    Bench b;
    // Not on iMessage: Messages records error 22, but only after the application has quit.
    b.rule(phone(1)).iMessageError = 22;
    b.rule(phone(1)).settleAfter = 1500ms;
    QVERIFY(b.install());
    const QString runName = QStringLiteral("Error after quit");
    {
        Runner runner(b.transport, b.clock, b.random, b.awake);
        AppConfig quick = b.config;
        quick.verifyWait = 0;
        // The user stops (or quits) while the text is still unconfirmed.
        QObject::connect(&runner, &Runner::doneChanged, &runner, [&] {
            if (runner.done() == 1)
                runner.stop();
        });
        runner.start(runName, people(1), quick);
        QVERIFY(Bench::finishes(runner));
        QCOMPARE(loadLog(runName).size(), 1);
        QCOMPARE(loadLog(runName).first().status, QStringLiteral("sent_unverified"));
    }
    QVERIFY(Bench::waitFor(
        [&] {
            const auto t = b.texts();
            return t.contains(phone(1)) && t.value(phone(1)).accepted == 0;
        },
        10000));

    // The next start: the re-check settles it as failed, so the run sends it again, by SMS after the
    // iMessage error.
    Runner runner(b.transport, b.clock, b.random, b.awake);
    runner.plan().setRunName(runName);
    QCoro::waitFor(runner.reconcileTask());
    QCOMPARE(runner.log().size(), 1);
    QCOMPARE(runner.log().first().status, QStringLiteral("failed"));
    QCOMPARE(runner.log().first().detail, QStringLiteral("Messages error 22"));
    QCOMPARE(loadLog(runName).first().status, QStringLiteral("failed"));
    runner.start(runName, people(1), b.config);
    QVERIFY(Bench::finishes(runner));
    QCOMPARE(runner.total(), 1);
    QCOMPARE(runner.log().last().status, QStringLiteral("sent"));
    QCOMPARE(runner.log().last().service, QStringLiteral("SMS (fallback)"));
    const Texts t = b.texts().value(phone(1));
    QCOMPARE(t.accepted, 1);
    QCOMPARE(t.sms, 1);
}

void RunnerFaultsTest::aFallbackWhoseLineCannotBeWrittenIsNotSent_data()
{
    QTest::addColumn<bool>("stopAtThePause");
    QTest::newRow("resumed once it can be written") << false;
    QTest::newRow("stopped there, run again") << true;
}

void RunnerFaultsTest::aFallbackWhoseLineCannotBeWrittenIsNotSent()
{
    QFETCH(bool, stopAtThePause);
    Bench b;
    // Not on iMessage: the text goes again by SMS, on the iMessage text's line rewritten in place.
    b.rule(phone(1)).iMessageError = 22;
    QVERIFY(b.install());
    const QString runName = QStringLiteral("No rewrites");
    FailingLogWriter writer;
    writer.failingRewrites = true;
    Runner runner(b.transport, b.clock, b.random, b.awake);
    runner.setLogWriter(writer);
    runner.start(runName, people(1), b.config);
    QVERIFY(Bench::waitFor(
        [&] { return runner.state() == Runner::State::paused || runner.state() == Runner::State::done; }));
    QCOMPARE(runner.state(), Runner::State::paused);
    QCOMPARE(runner.message(),
        QStringLiteral(
            "Couldn't write the run log for \"No rewrites\": the disk is full. Nothing more is sent until it "
            "can be written. Resume to try again."));
    // Only the iMessage text went out; the file still stands for it.
    QCOMPARE(b.texts().value(phone(1)).all, 1);
    QCOMPARE(loadLog(runName).size(), 1);
    QCOMPARE(loadLog(runName).first().status, QStringLiteral("sent_unverified"));
    QCOMPARE(loadLog(runName).first().service, QStringLiteral("iMessage"));

    if (!stopAtThePause) {
        runner.resume(); // still failing: paused again, nothing sent
        QVERIFY(Bench::waitFor([&] { return runner.state() == Runner::State::paused; }));
        QCOMPARE(b.texts().value(phone(1)).all, 1);
        writer.failingRewrites = false;
        runner.resume();
        QVERIFY(Bench::finishes(runner));
        QCOMPARE(runner.message(), QStringLiteral("Finished. 1 of 1 processed."));
        QCOMPARE(loadLog(runName).size(), 1);
        QCOMPARE(loadLog(runName).first().service, QStringLiteral("SMS (fallback)"));
        QCOMPARE(loadLog(runName).first().status, QStringLiteral("sent"));
    } else {
        // A stop (or a quit) here: the next start finds the iMessage text failed, and a run sends the SMS.
        runner.stop();
        QVERIFY(Bench::finishes(runner));
        writer.failingRewrites = false;
        Runner again(b.transport, b.clock, b.random, b.awake);
        again.plan().setRunName(runName);
        QVERIFY(Bench::waitFor([&] { return b.texts().value(phone(1)).all == 1; }));
        QCoro::waitFor(again.reconcileTask());
        QCOMPARE(again.log().first().status, QStringLiteral("failed"));
        again.start(runName, people(1), b.config);
        QVERIFY(Bench::finishes(again));
        QCOMPARE(again.total(), 1);
    }

    // Either way the person got one text, by SMS, and a further run texts nobody.
    Runner last(b.transport, b.clock, b.random, b.awake);
    last.start(runName, people(1), b.config);
    QVERIFY(Bench::finishes(last));
    QCOMPARE(last.total(), 0);
    const Texts t = b.texts().value(phone(1));
    QCOMPARE(t.accepted, 1);
    QCOMPARE(t.sms, 1);
}

void RunnerFaultsTest::runNamesThatLookTheSameShareTheirLog_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("composed, decomposed") << QStringLiteral("Caf\u00E9 night") << QStringLiteral("Cafe\u0301 night");
    QTest::newRow("zero-width space") << QStringLiteral("Party") << QStringLiteral("Par\u200Bty");
    QTest::newRow("letter case") << QStringLiteral("Spring party") << QStringLiteral("spring Party");
}

void RunnerFaultsTest::runNamesThatLookTheSameShareTheirLog()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    Bench b;
    QVERIFY(b.install());
    Runner runner(b.transport, b.clock, b.random, b.awake);
    runner.start(first, people(2), b.config);
    QVERIFY(Bench::finishes(runner));
    runner.start(second, people(2), b.config);
    QVERIFY(Bench::finishes(runner));
    QCOMPARE(runner.total(), 0);
    const QMap<QString, Texts> texts = b.texts();
    QCOMPARE(texts.size(), 2);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        QVERIFY2(it->all == 1, qPrintable(it.key() + QStringLiteral(" got %1 texts").arg(it->all)));
}

void RunnerFaultsTest::aTimedOutScriptWhoseTextWentOutCountsAsSent()
{
    Bench b;
    Scenario::Rule &slow = b.rule(phone(1));
    slow.scriptError = QStringLiteral("Messages got an error: AppleEvent timed out.");
    slow.scriptErrorNumber = -1712;
    slow.recordedDespiteError = true;
    QVERIFY(b.install());
    const QString runName = QStringLiteral("Slow Messages");
    Runner runner(b.transport, b.clock, b.random, b.awake);
    runner.start(runName, people(2), b.config);
    QVERIFY(Bench::finishes(runner));
    QCOMPARE(runner.log().size(), 2);
    QCOMPARE(runner.log().first().phone, phone(1));
    QCOMPARE(runner.log().first().status, QStringLiteral("sent"));
    QCOMPARE(runner.log().first().line, kLine);
    QCOMPARE(runner.message(), QStringLiteral("Finished. 2 of 2 processed."));

    // Run again at once: the text Messages did send is not sent twice.
    runner.start(runName, people(2), b.config);
    QVERIFY(Bench::finishes(runner));
    QCOMPARE(runner.total(), 0);
    QCOMPARE(b.texts().value(phone(1)).all, 1);
    QCOMPARE(b.texts().value(phone(2)).all, 1);
}

void RunnerFaultsTest::aFailedRecordDatedAheadIsNotALaterTextsRecord_data()
{
    QTest::addColumn<int>("shiftSeconds");
    // Dated ahead: the clock of the Mac stepped back after the failure, or Messages dated it wrong.
    QTest::newRow("two hours ahead") << 7200;
    QTest::newRow("ten seconds ahead") << 10;
}

void RunnerFaultsTest::aFailedRecordDatedAheadIsNotALaterTextsRecord()
{
    QFETCH(int, shiftSeconds);
    Bench b;
    Scenario::Rule &failing = b.rule(phone(1));
    failing.iMessageError = 22;
    failing.smsError = 1;
    failing.dateShift = std::chrono::seconds(shiftSeconds);
    QVERIFY(b.install());
    const QString runName = QStringLiteral("Dated ahead");
    Runner runner(b.transport, b.clock, b.random, b.awake);
    runner.start(runName, people(1), b.config);
    QVERIFY(Bench::finishes(runner));
    QCOMPARE(runner.log().last().status, QStringLiteral("failed"));
    QCOMPARE(b.texts().value(phone(1)).all, 2);

    // The person can be reached again; the retry's own record says so, whatever the failed ones' dates.
    b.scenario.recipients.remove(phone(1));
    QVERIFY(b.install());
    runner.start(runName, people(1), b.config);
    QVERIFY(Bench::finishes(runner));
    QCOMPARE(runner.total(), 1);
    QCOMPARE(runner.log().last().status, QStringLiteral("sent"));
    QCOMPARE(runner.log().last().service, QStringLiteral("iMessage"));
    const Texts t = b.texts().value(phone(1));
    QCOMPARE(t.accepted, 1);
    QCOMPARE(t.all, 3);
    QCOMPARE(loadLog(runName).last().status, QStringLiteral("sent"));
}

void RunnerFaultsTest::aTextTypedAfterAnEntryDoesNotSettleIt_data()
{
    QTest::addColumn<bool>("ourTextFails");
    QTest::addColumn<qint64>("typedError");
    QTest::addColumn<QString>("status");
    // A later failed text would make the next run text the person again.
    QTest::newRow("unconfirmed, then a failed text") << false << qint64(22) << QStringLiteral("sent_unverified");
    // A later delivered text would mark the invitation sent though it never went out.
    QTest::newRow("failed, then a delivered text") << true << qint64(0) << QStringLiteral("failed");
}

void RunnerFaultsTest::aTextTypedAfterAnEntryDoesNotSettleIt()
{
    QFETCH(bool, ourTextFails);
    QFETCH(qint64, typedError);
    QFETCH(QString, status);
    Bench b;
    Scenario::Rule &rule = b.rule(phone(1));
    if (ourTextFails) {
        rule.iMessageError = 22;
        rule.smsError = 1;
    } else {
        rule.outcome = Scenario::Rule::Outcome::Never;
    }
    QVERIFY(b.install());
    const QString runName = QStringLiteral("Typed after");
    {
        Runner runner(b.transport, b.clock, b.random, b.awake);
        // Stopped once the text is handled, rather than waiting on one that never settles.
        QObject::connect(&runner, &Runner::doneChanged, &runner, [&] {
            if (runner.done() == 1)
                runner.stop();
        });
        runner.start(runName, people(1), b.config);
        QVERIFY(Bench::finishes(runner));
        QCOMPARE(loadLog(runName).last().status, status);
    }
    // The user writes to the person by hand, on the same service.
    {
        HistoryWriter history(b.home.historyFile());
        HistoryWriter::Message typed;
        typed.handle = phone(1);
        typed.service = ourTextFails ? QStringLiteral("SMS") : QStringLiteral("iMessage");
        typed.text = QStringLiteral("Did you get my invitation?");
        typed.line = kLine;
        typed.date = HistoryTime::fromDateTime(QDateTime::currentDateTimeUtc());
        typed.error = typedError;
        typed.sent = typed.delivered = typedError == 0;
        history.insertMessage(typed);
    }

    Runner runner(b.transport, b.clock, b.random, b.awake);
    runner.plan().setRunName(runName);
    QCoro::waitFor(runner.reconcileTask());
    QCOMPARE(runner.log().size(), 1);
    QCOMPARE(runner.log().first().status, status);
    QCOMPARE(loadLog(runName).first().status, status);
}

void RunnerFaultsTest::aPersonWhoseEveryTextFailedAcrossQuitsIsFailed()
{
    Bench b;
    // Not on iMessage, and Messages says so only after each quit.
    b.rule(phone(1)).iMessageError = 22;
    b.rule(phone(1)).settleAfter = 1500ms;
    QVERIFY(b.install());
    const QString runName = QStringLiteral("Quit twice");
    AppConfig quick = b.config;
    quick.verifyWait = 0;
    for (int life = 1; life <= 2; ++life) {
        Runner runner(b.transport, b.clock, b.random, b.awake);
        runner.plan().setRunName(runName);
        QCoro::waitFor(runner.reconcileTask());
        QObject::connect(&runner, &Runner::doneChanged, &runner, [&] {
            if (runner.done() == 1)
                runner.stop();
        });
        runner.start(runName, people(1), quick);
        QVERIFY(Bench::finishes(runner));
        QCOMPARE(loadLog(runName).last().status, QStringLiteral("sent_unverified"));
        QVERIFY(Bench::waitFor(
            [&] {
                const auto t = b.texts();
                return t.value(phone(1)).all == life && t.value(phone(1)).accepted == 0;
            },
            10000));
    }

    // Both texts failed in Messages' own records: the second's failure is its own (the first's record lies
    // before the second's mark), so the person is failed and the next run texts them.
    Runner runner(b.transport, b.clock, b.random, b.awake);
    runner.plan().setRunName(runName);
    QCoro::waitFor(runner.reconcileTask());
    QCOMPARE(runner.log().size(), 2);
    QCOMPARE(runner.log().first().status, QStringLiteral("failed"));
    QCOMPARE(runner.log().last().status, QStringLiteral("failed"));
    runner.start(runName, people(1), b.config);
    QVERIFY(Bench::finishes(runner));
    QCOMPARE(runner.total(), 1);
    QCOMPARE(runner.log().last().status, QStringLiteral("sent"));
    QCOMPARE(b.texts().value(phone(1)).accepted, 1);
}

QTEST_GUILESS_MAIN(RunnerFaultsTest)
#include "test_runner_faults.moc"
