#include <FakeScriptRunner.h>
#include <MessagesTransport.h>
#include <ProcessScriptRunner.h>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <SendResult.h>
#include <cerrno>
#include <csignal>

using namespace std::chrono_literals;

class TransportTest : public QObject
{
    Q_OBJECT

private slots:
    void scriptForm();
    void escapes_data();
    void escapes();
    void outcomes_data();
    void outcomes();
    void processRunner_data();
    void processRunner();
    void processRunnerLeavesTheThreadFree();
    void processRunnerKillsAProgramPastTheLimit();
};

void TransportTest::scriptForm()
{
    QCOMPARE(MessagesTransport::script(QStringLiteral("+15551234567"), Service::iMessage, QStringLiteral("Hi \"Sam\"")),
        QStringLiteral("tell application \"Messages\"\n"
                       "    set targetAccount to 1st account whose service type = iMessage\n"
                       "    set targetParticipant to participant \"+15551234567\" of targetAccount\n"
                       "    send \"Hi \\\"Sam\\\"\" to targetParticipant\n"
                       "end tell"));
    const QString sms = MessagesTransport::script(QStringLiteral("+15551234567"), Service::sms, QString());
    QVERIFY(sms.contains(QStringLiteral("service type = SMS\n")));
    QVERIFY(sms.contains(QStringLiteral("\n    send \"\" to targetParticipant\n")));
}

void TransportTest::escapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("path and quotes") << R"(C:\path "x")"
                                     << R"(C:\\path \"x\")";
    QTest::newRow("escaped quote") << R"(\")"
                                   << R"(\\\")";
    QTest::newRow("line feed stays") << "a\nb"
                                     << "a\nb";
    QTest::newRow("plain") << "Grüße 😀"
                           << "Grüße 😀";
}

void TransportTest::escapes()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(MessagesTransport::escape(text), written);
    const QString script = MessagesTransport::script(text, Service::iMessage, text);
    QVERIFY(script.contains(QStringLiteral("participant \"") + written + QStringLiteral("\" of targetAccount")));
    QVERIFY(script.contains(QStringLiteral("send \"") + written + QStringLiteral("\" to targetParticipant")));
}

void TransportTest::outcomes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message"); // null: none given
    QTest::addColumn<QString>("error"); // null: accepted
    QTest::newRow("accepted") << int(ScriptOutcome::Accepted) << QString() << QString();
    QTest::newRow("not prepared") << int(ScriptOutcome::NotPrepared) << QString()
                                  << "Couldn't prepare the Messages script.";
    QTest::newRow("with message") << int(ScriptOutcome::Failed) << "Messages got an error: Can’t get participant."
                                  << "Messages got an error: Can’t get participant.";
    QTest::newRow("without message") << int(ScriptOutcome::Failed) << QString() << "Messages reported an error.";
    QTest::newRow("no answer") << int(ScriptOutcome::NoAnswer) << QString() << "Messages didn't answer in 2 minutes.";
}

void TransportTest::outcomes()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, error);
    FakeScriptRunner runner;
    runner.answers.append(
        { ScriptOutcome::Kind(kind), message.isNull() ? std::nullopt : std::optional<QString>(message) });
    MessagesTransport transport(runner);
    // The error is thrown inside the send's coroutine and reaches whoever awaits it.
    const std::optional<QString> refusal
        = QCoro::waitFor(refusalOf(transport.send(QStringLiteral("+15551234567"), Service::sms, QStringLiteral("Hi"))));
    QCOMPARE(refusal.has_value(), !error.isNull());
    QCOMPARE(refusal.value_or(QString()), error);
    QCOMPARE(runner.scripts, QStringList { MessagesTransport::script("+15551234567", Service::sms, "Hi") });
}

// The Linux runner against stand-in programs that answer the way osascript does.
void TransportTest::processRunner_data()
{
    QTest::addColumn<QString>("answer"); // shell commands run after the script was read
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("accepted") << "exit 0" << int(ScriptOutcome::Accepted) << QString();
    QTest::newRow("execution error")
        << "echo '157:259: execution error: Messages got an error: Can’t get participant \"x\" of account id "
           "\"A-1\". (-1728)' >&2; exit 1"
        << int(ScriptOutcome::Failed) << "Messages got an error: Can’t get participant \"x\" of account id \"A-1\".";
    QTest::newRow("syntax error") << "echo '32:33: syntax error: Expected end of line but found identifier. "
                                     "(-2741)' >&2; exit 1"
                                  << int(ScriptOutcome::Failed) << "Expected end of line but found identifier.";
    QTest::newRow("after other output") << "echo 'warning: something' >&2; echo '0:5: execution error: Not "
                                           "running. (-600)' >&2; exit 1"
                                        << int(ScriptOutcome::Failed) << "Not running.";
    QTest::newRow("no message") << "echo 'Segmentation fault' >&2; exit 1" << int(ScriptOutcome::Failed) << QString();
    QTest::newRow("killed") << "kill -9 $$" << int(ScriptOutcome::Failed) << QString();
    QTest::newRow("missing program") << QString() << int(ScriptOutcome::NotPrepared) << QString();
}

void TransportTest::processRunner()
{
    QFETCH(QString, answer);
    QFETCH(int, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString received = dir.filePath(QStringLiteral("script"));
    ProcessScriptRunner runner = answer.isNull()
        ? ProcessScriptRunner(dir.filePath(QStringLiteral("no-such-program")))
        : ProcessScriptRunner(
            QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("cat > \"$0\"; ") + answer, received });
    const QString script = MessagesTransport::script(
        QStringLiteral("+15551234567"), Service::iMessage, QStringLiteral("Grüße \"x\"\n😀 ") + QString(10000, 'z'));
    const ScriptOutcome outcome = QCoro::waitFor(runner.run(script));
    QCOMPARE(int(outcome.kind), kind);
    QCOMPARE(outcome.errorMessage.has_value(), !message.isNull());
    QCOMPARE(outcome.errorMessage.value_or(QString()), message);
    if (!answer.isNull()) {
        QFile f(received);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), script);
    }
}

void TransportTest::processRunnerLeavesTheThreadFree()
{
    // The stand-in answers only once a file exists, and the test makes that file from work queued on its own
    // thread: the script can only come back if that thread went on with its events while the program ran.
    QTemporaryDir dir;
    const QString go = dir.filePath(QStringLiteral("go"));
    ProcessScriptRunner runner(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("cat > /dev/null; while [ ! -e \"$0\" ]; do sleep 0.01; done"), go });
    QCoro::Task<ScriptOutcome> task = runner.run(
        MessagesTransport::script(QStringLiteral("+15551234567"), Service::iMessage, QStringLiteral("Hi")));
    bool ranMeanwhile = false;
    QMetaObject::invokeMethod(
        this,
        [&] {
            ranMeanwhile = !task.isReady();
            QFile(go).open(QIODevice::WriteOnly);
        },
        Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 60000);
    QVERIFY(ranMeanwhile);
    QCOMPARE(QCoro::waitFor(task).kind, ScriptOutcome::Accepted);
}

void TransportTest::processRunnerKillsAProgramPastTheLimit()
{
    // A Messages that never answers: the script fails at the limit, and the program is gone.
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    ProcessScriptRunner runner(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("echo $$ > \"$0\"; cat > /dev/null; exec sleep 600"), pidFile }, 1s);
    QElapsedTimer took;
    took.start();
    const ScriptOutcome outcome = QCoro::waitFor(runner.run(QStringLiteral("tell application \"Messages\"\nend tell")));
    QCOMPARE(outcome.kind, ScriptOutcome::NoAnswer);
    QVERIFY(!outcome.errorMessage);
    QVERIFY2(took.elapsed() < 60000, qPrintable(QString::number(took.elapsed())));
    QFile f(pidFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(f.readAll().trimmed().toLongLong());
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, 0), -1);
    QCOMPARE(errno, ESRCH);
}

QTEST_GUILESS_MAIN(TransportTest)
#include "test_transport.moc"
