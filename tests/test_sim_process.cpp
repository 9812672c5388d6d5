// The Messages substitute as the real process Parlane runs on Linux, against a real history file.

#include <AliasNumbers.h>
#include <CountingKeepAwake.h>
#include <HistoryTime.h>
#include <HistoryWriter.h>
#include <MessagesDB.h>
#include <Worker.h>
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
#include <Replies.h>
#include <Runner.h>
#include <Scenario.h>
#include <SendResult.h>
#include <SequenceRandomSource.h>
#include <SimHome.h>
#include <SystemClock.h>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

namespace {

const QString kSim = QStringLiteral(PARLANE_SIM_PATH);
const QString kLine = QStringLiteral("+15559876543");
const QString kOtherLine = QStringLiteral("+15550104477");
// Recipients whose texts Messages records the ways real histories hold them.
const QString kTelLine = QStringLiteral("+15550100201"); // line as "tel:+1…", on the other line
const QString kNoLine = QStringLiteral("+15550100202"); // no line at all
const QString kTypedOnPhone = QStringLiteral("+15550100203"); // recorded with handle_id 0

Scenario realShapes()
{
    Scenario s;
    s.lines = { kLine };
    s.defaults.settleAfter = 300ms;
    Scenario::Rule tel = s.defaults;
    tel.line = kOtherLine;
    tel.lineForm = Scenario::Rule::LineForm::Tel;
    s.recipients.insert(kTelLine, tel);
    Scenario::Rule none = s.defaults;
    none.lineForm = Scenario::Rule::LineForm::None;
    s.recipients.insert(kNoLine, none);
    Scenario::Rule phone = s.defaults;
    phone.withoutHandle = true;
    s.recipients.insert(kTypedOnPhone, phone);
    return s;
}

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
    void refusesWhatTheTransportNeverWrites_data();
    void refusesWhatTheTransportNeverWrites();
    void slowHandOver_data();
    void slowHandOver();
    void freshMachineThenSeededSingleLine();
    void demoSeed();
    void recordsAsRealHistoriesHoldThem();
    void aRunFindsPhoneTypedRecordsAndPausesOnATelLine();
    void scriptedRepliesLandInTheOneToOneChat();
};

void SimProcessTest::sendRecordSettleWait()
{
    Worker worker;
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
    const auto settled = QCoro::waitFor(MessagesDB::waitForRecord(worker, clock, QStringLiteral("+15551234567"), since, 20));
    QCOMPARE(settled, (std::optional<SentRecord>(SentRecord { QStringLiteral("iMessage"), kLine, 0, true, true })));
    const auto failed = QCoro::waitFor(MessagesDB::waitForRecord(worker, clock, QStringLiteral("+15550100106"), since, 20));
    QVERIFY(failed);
    QCOMPARE(failed->error, 22);
    QVERIFY(!failed->sent);

    // The same number by SMS goes through.
    const qint64 smsSince = HistoryTime::fromDateTime(clock.now());
    QCOMPARE(QCoro::waitFor(
                 refusalOf(transport.send(QStringLiteral("+15550100106"), Service::sms, QStringLiteral("Hi Frank")))),
        std::nullopt);
    const auto sms = QCoro::waitFor(MessagesDB::waitForRecord(worker, clock, QStringLiteral("+15550100106"), smsSince, 20));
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

void SimProcessTest::refusesWhatTheTransportNeverWrites_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("accepted");
    const auto script = [](const QByteArray &handle, const QByteArray &text) {
        return QByteArray("tell application \"Messages\"\n    set targetAccount to 1st account whose service type = "
                          "iMessage\n    set targetParticipant to participant \"")
            + handle + "\" of targetAccount\n    send \"" + text + "\" to targetParticipant\nend tell";
    };
    const QByteArray phone("+15551234567");
    QTest::newRow("invalid UTF-8 in the text") << script(phone, "Caf\xE9 at 8") << false;
    QTest::newRow("invalid UTF-8 in the handle") << script("+1555\xFF", "Hi") << false;
    QTest::newRow("a byte-order mark") << QByteArray("\xEF\xBB\xBF") + script(phone, "Hi") << false;
    QTest::newRow("empty handle") << script("", "Hi") << false;
    QTest::newRow("NUL in the handle") << script(QByteArray("+1555123\0", 9) + "4567", "Hi") << false;
    QTest::newRow("NUL in the text") << script(phone, QByteArray("a\0b", 3)) << true;
}

void SimProcessTest::refusesWhatTheTransportNeverWrites()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, accepted);
    TestHome home;
    Scenario s;
    s.lines = { kLine };
    installScenario(home, s);
    HistoryWriter { home.historyFile() };
    QProcess p;
    p.start(kSim, { QStringLiteral("--home"), home.path() });
    QVERIFY(p.waitForStarted());
    p.write(script);
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000));
    const QString error = QString::fromUtf8(p.readAllStandardError());
    MessagesDB db;
    const auto rows = db.query(QStringLiteral("SELECT hex(CAST(text AS BLOB)) FROM message"));
    if (accepted) {
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(std::get<QString>(rows[0][0]), QStringLiteral("610062"));
        return;
    }
    QCOMPARE(p.exitCode(), 1);
    // What osascript says when it cannot compile a script.
    QVERIFY2(error.contains(QStringLiteral(": syntax error: ")) && error.trimmed().endsWith(QStringLiteral("(-2741)")),
        qPrintable(error));
    QVERIFY(rows.isEmpty());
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
    QVERIFY(!m.history()->readable());
    QVERIFY2(m.history()->historyError().startsWith(QStringLiteral("Couldn't open Messages history: ")), qPrintable(m.history()->historyError()));

    QCOMPARE(runSim(f.home.path(), { QStringLiteral("seed-demo"), QStringLiteral("--line"), kLine }), 0);
    f.aliases.value = prefs.aliasesValue();
    QCoro::waitFor(m.history()->refreshTask());
    QVERIFY(m.history()->readable());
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

void SimProcessTest::recordsAsRealHistoriesHoldThem()
{
    Worker worker;
    ModelFixture f;
    installScenario(f.home, realShapes());
    SystemClock clock;
    {
        // An older conversation on the other line with the person whose next text names no line.
        HistoryWriter w(f.home.historyFile());
        HistoryWriter::Message m;
        m.handle = kNoLine;
        m.line = kOtherLine;
        m.date = HistoryTime::fromDateTime(clock.now().addDays(-1));
        m.sent = m.delivered = true;
        w.insertMessage(m);
    }
    ProcessScriptRunner runner(kSim, { QStringLiteral("--home"), f.home.path() });
    MessagesTransport transport(runner);
    const qint64 since = HistoryTime::fromDateTime(clock.now());
    for (const QString &phone : { kTelLine, kNoLine, kTypedOnPhone })
        QCOMPARE(QCoro::waitFor(refusalOf(transport.send(phone, Service::iMessage, QStringLiteral("Hi")))),
            std::optional<QString>());

    {
        // Recorded as Messages would, not as the reader shows it.
        MessagesDB db;
        const auto raw = db.query(QStringLiteral("SELECT m.handle_id, m.destination_caller_id FROM message m WHERE "
                                                 "m.date >= ? ORDER BY m.ROWID"),
            { Bind(since) });
        QCOMPARE(raw.size(), 3);
        QCOMPARE(raw[0][1], MessagesDB::Value(QStringLiteral("tel:") + kOtherLine));
        QCOMPARE(raw[1][1], MessagesDB::Value());
        QCOMPARE(raw[2][0], MessagesDB::Value(qint64(0)));
        const auto login = db.query(
            QStringLiteral("SELECT account_login FROM chat WHERE chat_identifier = ?"), { Bind(kTypedOnPhone) });
        QCOMPARE(login.first().first(), MessagesDB::Value(QStringLiteral("P:") + kLine));
    }

    const auto record
        = [&](const QString &phone) { return QCoro::waitFor(MessagesDB::waitForRecord(worker, clock, phone, since, 20)); };
    QCOMPARE(record(kTelLine), (std::optional<SentRecord>(SentRecord { "iMessage", kOtherLine, 0, true, true })));
    QCOMPARE(record(kNoLine), (std::optional<SentRecord>(SentRecord { "iMessage", QString(), 0, true, true })));
    QCOMPARE(record(kTypedOnPhone), (std::optional<SentRecord>(SentRecord { "iMessage", kLine, 0, true, true })));

    f.store->add("tel", "Tess", "Ford", kTelLine);
    f.store->add("none", "Nina", "Gray", kNoLine);
    f.store->add("phone", "Paul", "Hart", kTypedOnPhone);
    AppModel &m = f.makeModel();
    AppConfig c = m.config();
    c.selectedListId = kAllContactsID;
    c.senderNumber = kLine;
    m.setConfig(c);
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QHash<QString, Recipient> byID;
    for (const Recipient &r : m.recipients()->recipients())
        byID.insert(r.id, r);
    const QString onOtherLine = QStringLiteral(
        "Your thread with them is on (555) 010-4477. Text them once by hand from (555) 987-6543 first.");
    QCOMPARE(byID["tel"].thread, (std::optional<ThreadInfo>(ThreadInfo { "iMessage", kOtherLine })));
    QCOMPARE(byID["tel"].issue, onOtherLine);
    // The newest text names no line; the one before it does.
    QCOMPARE(byID["none"].thread, (std::optional<ThreadInfo>(ThreadInfo { "iMessage", kOtherLine })));
    QCOMPARE(byID["none"].issue, onOtherLine);
    QCOMPARE(byID["phone"].thread, (std::optional<ThreadInfo>(ThreadInfo { "iMessage", kLine })));
    QCOMPARE(byID["phone"].issue, std::optional<QString>());
}

void SimProcessTest::aRunFindsPhoneTypedRecordsAndPausesOnATelLine()
{
    TestHome home;
    installScenario(home, realShapes());
    ProcessScriptRunner scripts(kSim, { QStringLiteral("--home"), home.path() });
    MessagesTransport transport(scripts);
    SystemClock clock;
    SequenceRandomSource random;
    CountingKeepAwake awake;
    Runner runner(transport, clock, random, awake);
    AppConfig config;
    config.senderNumber = kLine;
    config.delayMin = config.delayMax = 0.05;
    config.sendingStart = QStringLiteral("00:00");
    config.sendingEnd = QStringLiteral("23:59");
    config.verifyWait = 20;
    runner.start(QStringLiteral("Real shapes"),
        { { QStringLiteral("Paul"), kTypedOnPhone, QStringLiteral("Hi Paul") },
            { QStringLiteral("Tess"), kTelLine, QStringLiteral("Hi Tess") },
            { QStringLiteral("Nina"), kNoLine, QStringLiteral("Hi Nina") } },
        config);
    QTRY_COMPARE_WITH_TIMEOUT(runner.state(), Runner::State::paused, 30000);
    QCOMPARE(runner.message(),
        QStringLiteral(
            "Tess got it from (555) 010-4477, not (555) 987-6543. Fix the line on your iPhone, then resume."));
    QCOMPARE(runner.log().size(), 2);
    QCOMPARE(runner.log()[0].status, QStringLiteral("sent"));
    QCOMPARE(runner.log()[0].line, kLine);
    QCOMPARE(runner.log()[1].status, QStringLiteral("sent"));
    QCOMPARE(runner.log()[1].line, kOtherLine);
    runner.stop();
    QTRY_COMPARE_WITH_TIMEOUT(runner.state(), Runner::State::done, 10000);
}


void SimProcessTest::scriptedRepliesLandInTheOneToOneChat()
{
    TestHome home;
    Scenario s;
    s.lines = { kLine };
    s.defaults.settleAfter = 300ms;
    Scenario::Rule answers = s.defaults;
    answers.reply = Scenario::Reply { 800ms, QStringLiteral("Stop") };
    s.recipients.insert(QStringLiteral("+15550100101"), answers);
    Scenario::Rule reacts = s.defaults;
    reacts.reply = Scenario::Reply { 800ms, std::nullopt };
    s.recipients.insert(QStringLiteral("+15550100102"), reacts);
    installScenario(home, s);
    // What the scenario file says comes back the same.
    QCOMPARE(Scenario::fromJson(s.toJson())->recipients, s.recipients);

    ProcessScriptRunner runner(kSim, { QStringLiteral("--home"), home.path() });
    MessagesTransport transport(runner);
    SystemClock clock;
    const QDateTime sent = clock.now();
    for (const QString &phone : { QStringLiteral("+15550100101"), QStringLiteral("+15550100102"),
             QStringLiteral("+15550100103") })
        QCOMPARE(QCoro::waitFor(refusalOf(transport.send(phone, Service::iMessage, QStringLiteral("Hi")))), std::nullopt);

    // The settler writes them in when they are due, after the texts settle.
    QElapsedTimer waited;
    waited.start();
    std::optional<Replies> stop, reaction;
    while (waited.elapsed() < 15000 && !(stop && reaction)) {
        QTest::qWait(200);
        MessagesDB db;
        stop = Replies::after(db, QStringLiteral("+15550100101"), sent);
        reaction = Replies::after(db, QStringLiteral("+15550100102"), sent);
    }
    QVERIFY(stop && reaction);
    QCOMPARE(stop->newest.text, QStringLiteral("Stop"));
    QVERIFY(stop->optOut);
    QCOMPARE(reaction->count, 1);
    QVERIFY(!reaction->newest.text);
    MessagesDB db;
    QVERIFY(!Replies::after(db, QStringLiteral("+15550100103"), sent));
}

QTEST_GUILESS_MAIN(SimProcessTest)
#include "test_sim_process.moc"
