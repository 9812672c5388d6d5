#include <HistoryTime.h>
#include <ModelFixture.h>
#include <QSignalSpy>
#include <QTest>
#include <SimulatedMessages.h>

using namespace std::chrono_literals;

namespace {
const QString kLine = QStringLiteral("+15559876543");
const QString kOtherLine = QStringLiteral("+15550104477");
const QString kTo = QStringLiteral("+15551234567");
} // namespace

class TestSendTest : public QObject
{
    Q_OBJECT

private slots:
    void invalidNumberSendsNothing();
    void outcomes_data();
    void outcomes();
};

void TestSendTest::invalidNumberSendsNothing()
{
    ModelFixture f;
    AppModel &m = f.makeModel();
    QSignalSpy testing(m.testSend(), &TestSend::testingChanged);
    m.testSend()->setTestPhone(QStringLiteral("555-1234"));
    m.testSend()->testSend();
    QCOMPARE(m.testSend()->testResult(), QStringLiteral("Enter a valid phone number."));
    QCOMPARE(testing.count(), 0);
    QVERIFY(f.scripts.scripts.isEmpty());
}

void TestSendTest::outcomes_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("line"); // the line Messages records; "none" for an empty one
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("settles");
    QTest::addColumn<QString>("refusal"); // a script error instead of a send
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("endsAtMs");
    QTest::addColumn<QString>("result");
    // An earlier text to the number, already in the history and dated this far ahead of the clock (a clock
    // stepped back, a Mac that dated it wrong): with its error, or delivered on the other line when 0.
    QTest::addColumn<int>("earlierAheadS");
    QTest::addColumn<int>("earlierError");

    QTest::newRow("matches") << kLine << kLine << 0 << true << QString() << true << true << 4000
                             << "Sent by iMessage from (555) 987-6543. That matches your sending number." << 0 << 0;
    QTest::newRow("another of the user's lines")
        << kLine << kOtherLine << 0 << true << QString() << true << true << 4000
        << "Sent by iMessage from (555) 010-4477. That is NOT your sending number." << 0 << 0;
    QTest::newRow("the sending number written another way")
        << kLine << "+1 555 987 6543" << 0 << true << QString() << true << true << 4000
        << "Sent by iMessage from +1 555 987 6543. That matches your sending number." << 0 << 0;
    QTest::newRow("e-mail account") << kLine << "me@example.com" << 0 << true << QString() << true << true << 4000
                                    << "Sent by iMessage from me@example.com. That is NOT your sending number." << 0
                                    << 0;
    QTest::newRow("no sending number yet")
        << QString() << kOtherLine << 0 << true << QString() << true << true << 4000
        << "Sent by iMessage from (555) 010-4477. That matches your sending number." << 0 << 0;
    QTest::newRow("empty line") << kLine << "none" << 0 << true << QString() << true << true << 4000
                                << "Sent by iMessage from an unknown line. That is NOT your sending number." << 0 << 0;
    QTest::newRow("recorded, never settled")
        << kLine << kLine << 0 << false << QString() << true << true << 20000
        << "Sent by iMessage from (555) 987-6543. That matches your sending number." << 0 << 0;
    QTest::newRow("error recorded") << kLine << kLine << 22 << true << QString() << true << true << 4000
                                    << "Messages reported error 22. That number may not have iMessage." << 0 << 0;
    QTest::newRow("not recorded in time") << kLine << kLine << 0 << true << QString() << false << true << 20000
                                          << "Sent, but Messages hasn't recorded it yet. Check the thread." << 0 << 0;
    QTest::newRow("history unreadable") << kLine << kLine << 0 << true << QString() << true << false << 0
                                        << "Sent. Turn on Full Disk Access to see which line it used." << 0 << 0;
    QTest::newRow("refused") << kLine << kLine << 0 << true << "Messages got an error: Can’t get participant." << true
                             << true << 0 << "Messages got an error: Can’t get participant." << 0 << 0;
    QTest::newRow("an earlier failed text dated 2 h ahead")
        << kLine << kLine << 0 << true << QString() << true << true << 4000
        << "Sent by iMessage from (555) 987-6543. That matches your sending number." << 7200 << 22;
    QTest::newRow("an earlier delivered text dated ahead, this one failing")
        << kLine << kLine << 22 << true << QString() << true << true << 4000
        << "Messages reported error 22. That number may not have iMessage." << 10 << 0;
}

void TestSendTest::outcomes()
{
    QFETCH(QString, sender);
    QFETCH(QString, line);
    QFETCH(int, error);
    QFETCH(bool, settles);
    QFETCH(QString, refusal);
    QFETCH(bool, recorded);
    QFETCH(bool, readable);
    QFETCH(int, endsAtMs);
    QFETCH(QString, result);
    QFETCH(int, earlierAheadS);
    QFETCH(int, earlierError);

    ModelFixture f;
    SimulatedMessages sim(f.clock, f.scripts);
    if (earlierAheadS > 0) {
        HistoryWriter::Message earlier;
        earlier.handle = kTo;
        earlier.text = QStringLiteral("Hi!");
        earlier.line = earlierError != 0 ? kLine : kOtherLine;
        earlier.date = HistoryTime::fromDateTime(f.clock.now().addSecs(earlierAheadS));
        earlier.error = earlierError;
        earlier.sent = earlier.delivered = earlierError == 0;
        sim.writer().insertMessage(earlier);
    }
    sim.setLine(line == QLatin1String("none") ? QString() : kLine);
    SimulatedMessages::Rule &rule = sim.when(kTo);
    if (line != QLatin1String("none"))
        rule.line = line;
    rule.iMessageError = error;
    if (!settles)
        rule.outcome = SimulatedMessages::Rule::Outcome::Never;
    if (!refusal.isEmpty())
        rule.scriptError = refusal;
    if (!recorded)
        f.scripts.answers.append(ScriptOutcome {});

    AppModel &m = f.makeModel();
    AppConfig c = m.config();
    c.senderNumber = sender;
    m.setConfig(c);
    m.history()->setAccess((readable) ? HistoryAccess::Status::Ok : HistoryAccess::Status::NoAccess);
    // Typed the way people type numbers; normalised like a contact's.
    m.testSend()->setTestPhone(QStringLiteral("(555) 123-4567"));
    QSignalSpy testing(m.testSend(), &TestSend::testingChanged);
    const QDateTime start = f.clock.now();

    auto task = m.testSend()->testSendTask();
    if (endsAtMs > 0) {
        QVERIFY(m.testSend()->testing());
        QCOMPARE(m.testSend()->testResult(), QStringLiteral("Sending and checking which line it used..."));
    }
    QVERIFY(f.clock.advanceUntil([&] { return task.isReady(); }, 60s, 1ms));
    QCOMPARE(start.msecsTo(f.clock.now()), endsAtMs);
    QCOMPARE(m.testSend()->testResult(), result);
    QVERIFY(!m.testSend()->testing());
    QCOMPARE(testing.count(), 2);
    // One text on iMessage, never a second try by SMS; the settings stay as they were.
    QCOMPARE(f.scripts.scripts,
        QStringList { MessagesTransport::script(kTo, Service::iMessage, QStringLiteral("Test from Parlane.")) });
    QCOMPARE(m.config().senderNumber, sender);
}

QTEST_GUILESS_MAIN(TestSendTest)
#include "test_testsend.moc"
