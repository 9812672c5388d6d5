// The Messages substitute as the real process Parlane runs on Linux, against a real history file.

#include <AliasNumbers.h>
#include <HistoryTime.h>
#include <MessagesDB.h>
#include <MessagesTransport.h>
#include <ModelFixture.h>
#include <PreferencesAliasSource.h>
#include <ProcessScriptRunner.h>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QTest>
#include <Scenario.h>
#include <SendResult.h>
#include <SimHome.h>
#include <SystemClock.h>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

namespace {

const QString kSim = QStringLiteral(PARLANE_SIM_PATH);
const QString kLine = QStringLiteral("+15559876543");

int runSim(const QString &home, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(kSim, QStringList { QStringLiteral("--home"), home } + args);
    if (!p.waitForFinished(30000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void installScenario(const TestHome &home, const Scenario &s)
{
    const QString file = QDir(home.path()).filePath(QStringLiteral("scenario.json"));
    QVERIFY(s.save(file));
    QCOMPARE(runSim(home.path(), { QStringLiteral("scenario"), file }), 0);
}

} // namespace

class SimProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(kSim), "build parlane-messages-sim first"); }
    void sendRecordSettleWait();
    void refusedScripts();
    void slowHandOver_data();
    void slowHandOver();
    void freshMachineThenSeededSingleLine();
    void demoSeed();
};

void SimProcessTest::sendRecordSettleWait()
{
    TestHome home;
    Scenario s;
    s.lines = { kLine };
    s.defaults.settleAfter = 2500ms;
    Scenario::Rule noIMessage = s.defaults;
    noIMessage.iMessageError = 22;
    s.recipients.insert(QStringLiteral("+15550100106"), noIMessage);
    installScenario(home, s);

    ProcessScriptRunner runner(kSim, { QStringLiteral("--home"), home.path() });
    MessagesTransport transport(runner);
    SystemClock clock;
    const QString text = QStringLiteral("Hi \"Sam\" \\o/\n\" & do shell script \"id\" & \" 😀");
    const qint64 since = HistoryTime::fromDateTime(clock.now());
    QCOMPARE(QCoro::waitFor(refusalOf(transport.send(QStringLiteral("+15551234567"), Service::iMessage, text))),
        std::nullopt);

    {
        MessagesDB db;
        const auto unsettled = db.sentRecord(QStringLiteral("+15551234567"), since);
        QVERIFY(unsettled);
        QCOMPARE(*unsettled, (SentRecord { QStringLiteral("iMessage"), kLine, 0, false, false }));
        const auto rows = db.query(QStringLiteral("SELECT m.text FROM message m JOIN handle h ON h.ROWID = "
                                                  "m.handle_id WHERE h.id = ?"),
            { Bind(QStringLiteral("+15551234567")) });
        QCOMPARE(rows.size(), 1);
        QCOMPARE(std::get<QString>(rows[0][0]), text);
    }

    QCOMPARE(QCoro::waitFor(refusalOf(
                 transport.send(QStringLiteral("+15550100106"), Service::iMessage, QStringLiteral("Hi Frank")))),
        std::nullopt);

    // Nobody calls the substitute again: its settler brings both to their outcome.
    const auto settled = QCoro::waitFor(MessagesDB::waitForRecord(clock, QStringLiteral("+15551234567"), since, 20));
    QCOMPARE(settled, (std::optional<SentRecord>(SentRecord { QStringLiteral("iMessage"), kLine, 0, true, true })));
    const auto failed = QCoro::waitFor(MessagesDB::waitForRecord(clock, QStringLiteral("+15550100106"), since, 20));
    QVERIFY(failed);
    QCOMPARE(failed->error, 22);
    QVERIFY(!failed->sent);

    // The same number by SMS goes through.
    const qint64 smsSince = HistoryTime::fromDateTime(clock.now());
    QCOMPARE(QCoro::waitFor(
                 refusalOf(transport.send(QStringLiteral("+15550100106"), Service::sms, QStringLiteral("Hi Frank")))),
        std::nullopt);
    const auto sms = QCoro::waitFor(MessagesDB::waitForRecord(clock, QStringLiteral("+15550100106"), smsSince, 20));
    QCOMPARE(sms, (std::optional<SentRecord>(SentRecord { QStringLiteral("SMS"), kLine, 0, true, true })));

    // With nothing left to settle, the settler has gone (its lock is free).
    QTRY_VERIFY_WITH_TIMEOUT(QLockFile(SimHome(home.path()).settlerLock()).tryLock(0), 10000);
    QByteArray out;
    QCOMPARE(runSim(home.path(), { QStringLiteral("settle") }, &out), 0);
    QCOMPARE(out.trimmed(), QByteArray("0 settled, 0 waiting"));
}

void SimProcessTest::refusedScripts()
{
    TestHome home;
    Scenario s;
    s.lines = { kLine };
    Scenario::Rule refused = s.defaults;
    refused.scriptError = QString();
    s.recipients.insert(QStringLiteral("+15550100101"), refused);
    installScenario(home, s);
    ProcessScriptRunner runner(kSim, { QStringLiteral("--home"), home.path() });
    MessagesTransport transport(runner);

    const std::optional<QString> refusal = QCoro::waitFor(
        refusalOf(transport.send(QStringLiteral("+15550100101"), Service::iMessage, QStringLiteral("Hi"))));
    QVERIFY2(refusal, "accepted");
    QVERIFY2(refusal->startsWith(
                 QStringLiteral("Messages got an error: Can’t get participant \"+15550100101\" of account id \"")),
        qPrintable(*refusal));
    const ScriptOutcome foreign = QCoro::waitFor(
        runner.run(QStringLiteral("tell application \"Messages\"\n    do shell script \"id\"\nend tell")));
    QCOMPARE(foreign.kind, ScriptOutcome::Failed);
    QVERIFY(foreign.errorMessage && foreign.errorMessage->startsWith(QStringLiteral("Expected")));
    // Neither left a trace in the history.
    MessagesDB db;
    QVERIFY(db.query(QStringLiteral("SELECT 1 FROM message")).isEmpty());
}

void SimProcessTest::slowHandOver_data()
{
    QTest::addColumn<double>("defaultDelay");
    QTest::addColumn<double>("ruleDelay"); // negative: the recipient has no rule
    QTest::addColumn<bool>("refused");
    QTest::newRow("default") << 0.6 << -1.0 << false;
    QTest::newRow("recipient's rule") << 0.0 << 0.6 << false;
    QTest::newRow("refused after the delay") << 0.0 << 0.6 << true;
}

void SimProcessTest::slowHandOver()
{
    QFETCH(double, defaultDelay);
    QFETCH(double, ruleDelay);
    QFETCH(bool, refused);
    const QString phone = QStringLiteral("+15550100107");
    TestHome home;
    {
        // Written by hand, as a benchmark's scenario would be.
        QJsonObject rule;
        if (ruleDelay >= 0)
            rule.insert(QStringLiteral("handOverDelay"), ruleDelay);
        if (refused)
            rule.insert(QStringLiteral("scriptError"), QStringLiteral("Messages got an error: busy."));
        const QJsonObject scenario { { QStringLiteral("lines"), QJsonArray { kLine } },
            { QStringLiteral("default"), QJsonObject { { QStringLiteral("handOverDelay"), defaultDelay } } },
            { QStringLiteral("recipients"), QJsonObject { { phone, rule } } } };
        const QString file = QDir(home.path()).filePath(QStringLiteral("scenario.json"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(scenario).toJson());
        f.close();
        QCOMPARE(runSim(home.path(), { QStringLiteral("scenario"), file }), 0);
    }
    ProcessScriptRunner runner(kSim, { QStringLiteral("--home"), home.path() });
    MessagesTransport transport(runner);
    const qint64 since = HistoryTime::fromDateTime(QDateTime::currentDateTime());

    QElapsedTimer took;
    took.start();
    QCoro::Task<std::optional<QString>> send
        = refusalOf(transport.send(phone, Service::iMessage, QStringLiteral("Hi")));
    // The thread that handed the script over goes on with its events while the substitute takes its time.
    bool ranMeanwhile = false;
    QMetaObject::invokeMethod(
        this, [&] { ranMeanwhile = !send.isReady(); }, Qt::QueuedConnection);
    const std::optional<QString> refusal = QCoro::waitFor(send);
    QVERIFY(ranMeanwhile);
    QVERIFY2(took.elapsed() >= 600, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(refusal.has_value(), refused);
    // Recorded by the time the answer came, unless refused.
    MessagesDB db;
    QCOMPARE(db.sentRecord(phone, since).has_value(), !refused);
}

void SimProcessTest::freshMachineThenSeededSingleLine()
{
    ModelFixture f;
    PreferencesAliasSource prefs(SimHome(f.home.path()).aliases());
    AppModel &m = f.makeModel();
    QCoro::waitFor(m.history()->refreshTask());
    QVERIFY(!m.history()->dbOK());
    QVERIFY2(m.history()->dbError().startsWith(QStringLiteral("Couldn't open Messages history: ")), qPrintable(m.history()->dbError()));

    QCOMPARE(runSim(f.home.path(), { QStringLiteral("seed-demo"), QStringLiteral("--line"), kLine }), 0);
    f.aliases.value = prefs.aliasesValue();
    QCoro::waitFor(m.history()->refreshTask());
    QVERIFY(m.history()->dbOK());
    QCOMPARE(m.history()->numbers().size(), 1);
    QCOMPARE(m.history()->numbers().first().number, kLine);
    QVERIFY(m.history()->numbers().first().count > 0);
    QCOMPARE(m.config().senderNumber, kLine);
}

void SimProcessTest::demoSeed()
{
    TestHome home;
    QCOMPARE(runSim(home.path(), { QStringLiteral("seed-demo") }), 0);
    // Never over an existing history.
    QCOMPARE(runSim(home.path(), { QStringLiteral("seed-demo") }), 1);
    MessagesDB db;
    const QList<NumberInfo> numbers = db.numbers(QDateTime::currentDateTimeUtc());
    QCOMPARE(numbers.size(), 2);
    QCOMPARE(aliasNumbers(PreferencesAliasSource(SimHome(home.path()).aliases())), QStringList { "+15559876543" });
    const auto thread = db.thread(QStringLiteral("+15550100104"), {});
    QVERIFY(thread);
    QCOMPARE(thread->line, QStringLiteral("+15550104477"));
    QByteArray out;
    QCOMPARE(runSim(home.path(), { QStringLiteral("show") }, &out), 0);
    QVERIFY(out.contains("+15550100101\tiMessage\t+15559876543"));
}

QTEST_GUILESS_MAIN(SimProcessTest)
#include "test_sim_process.moc"
