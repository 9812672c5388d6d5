// Runs through the user's phone: the sending engine over the KDE Connect channel, against Debian's real
// daemon on a private bus with the fake phone paired to it.

#include "Await.h"
#include "KdeConnectRig.h"

#include <AppFolder.h>
#include <ChannelChoice.h>
#include <CountingKeepAwake.h>
#include <FakeScriptRunner.h>
#include <HistoryAccess.h>
#include <KdeConnectChannel.h>
#include <KdeConnectClient.h>
#include <PhoneCheck.h>
#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <ReplyTracker.h>
#include <RunLog.h>
#include <RunPlan.h>
#include <Runner.h>
#include <SequenceRandomSource.h>
#include <Settings.h>
#include <SystemClock.h>
#include <TestHome.h>
#include <TestSend.h>
#include <memory>

namespace {

const QString kText = QStringLiteral("Hello from the run");
const QString kHanded = QStringLiteral("Handed to Pixel 7; the phone has not reported it yet.");
const QString kAway = QStringLiteral("Pixel 7 is not reachable. Resume when it is back.");
const QString kNotRunning = QStringLiteral("KDE Connect isn't running. Start it, pair your phone, then try again.");

// One number per behaviour; each test uses numbers of its own, so they never read each other's messages.
const QByteArray kScenario = R"({
  "settleAfterMs": 150,
  "default": {"outcome": "sent", "outboxFirst": false},
  "recipients": {
    "+4915100000102": {"outcome": "failed", "outboxFirst": false},
    "+4915100000103": {"outcome": "silent"},
    "+4915100000104": {"outcome": "sent", "outboxFirst": true},
    "+4915100000105": {"reply": {"afterMs": 200, "text": "Thanks, see you there!"}},
    "+4915100000106": {"reply": {"afterMs": 200, "text": "STOP"}},
    "+4915100000201": {"awayAfterMs": 100, "awayForMs": 0},
    "+4915100000402": {"outcome": "failed", "outboxFirst": false},
    "+4915100000403": {"outcome": "silent"},
    "+4915100000601": {"outcome": "sent", "outboxFirst": true},
    "+4915100000602": {"outcome": "silent"}
  }
})";

QString numberOf(int n)
{
    return QStringLiteral("+4915100000%1").arg(n);
}

QList<Item> itemsFor(const QList<int> &numbers)
{
    QList<Item> items;
    for (int n : numbers)
        items.append({ QStringLiteral("Person %1").arg(n), numberOf(n), kText });
    return items;
}

// How many texts the phone was asked to send to each number.
QMap<QString, int> textsPerNumber(const QList<QJsonObject> &recorded)
{
    QMap<QString, int> out;
    for (const QJsonObject &t : recorded) {
        const QJsonArray addresses = t.value(u"addresses").toArray();
        out[addresses.size() == 1 ? addresses.first().toString() : QStringLiteral("group")] += 1;
    }
    return out;
}

} // namespace

class TestPhoneChannel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<KdeConnectRig> m_rig;
    std::unique_ptr<KdeConnectClient> m_client;
    SystemClock m_clock;
    SequenceRandomSource m_random;
    CountingKeepAwake m_awake;

    // The daemon and the phone every test shares: paired once.
    bool shared()
    {
        if (m_client)
            return true;
        QString error;
        m_rig = std::make_unique<KdeConnectRig>();
        if (!m_rig->startPaired(kScenario, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        m_client = std::make_unique<KdeConnectClient>(m_rig->bus());
        return true;
    }

    static AppConfig quickConfig()
    {
        AppConfig c;
        c.delayMin = 0.2;
        c.delayMax = 0.2;
        c.verifyWait = 2;
        c.maxFailures = 10;
        c.sendingStart.clear(); // any time of day
        return c;
    }

    QList<QJsonObject> recordedSince(qsizetype from) { return m_rig->phone().recorded().mid(from); }

private slots:
    void init()
    {
        const QString missing = KdeConnectRig::missing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the KDE Connect daemon cannot run here: ") + missing));
        m_home = std::make_unique<TestHome>();
    }

    // Each text handed over once, to one address, and logged as the phone reported it: sent, failed, or
    // not reported (outbox for ever, or outbox first, whose later state the daemon drops). The replies on
    // the phone reach the replies and the opt-outs.
    void aRunThroughThePhone()
    {
        QVERIFY(shared());
        KdeConnectChannel channel(*m_client, m_clock, m_rig->phone().deviceId(), QStringLiteral("Pixel 7"));
        RunPlan plan;
        ReplyTracker replies(plan, m_clock, QDir(m_home->dataFolder()).filePath(QStringLiteral("optouts.json")));
        replies.setChannel(&channel);
        Runner runner(channel, m_clock, m_random, m_awake, &plan, &replies);
        await(replies.loadTask());

        const qsizetype before = m_rig->phone().recorded().size();
        runner.start(QStringLiteral("Phone run"), itemsFor({ 101, 102, 103, 104, 105, 106 }), quickConfig());
        // The texts the phone has not reported are still looked for after the last one; that look is the
        // engine's own, and stopping it leaves them as they are.
        QTRY_VERIFY_WITH_TIMEOUT(runner.message() == QStringLiteral("Checking the last sends."), 60000);
        runner.stop();
        await(std::move(*runner.runTask()));

        const QMap<QString, int> texts = textsPerNumber(recordedSince(before));
        QCOMPARE(texts.size(), 6);
        for (auto it = texts.begin(); it != texts.end(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
        QVERIFY(!texts.contains(QStringLiteral("group")));

        QStringList statuses;
        for (const LogEntry &e : runner.log())
            statuses.append(e.status);
        QCOMPARE(statuses, (QStringList { "sent", "failed", "handed_to_phone", "handed_to_phone", "sent", "sent" }));
        QCOMPARE(runner.log().at(2).detail, kHanded);
        QCOMPARE(runner.log().at(1).detail, QStringLiteral("Pixel 7 reported that it couldn't send it."));
        QCOMPARE(runner.log().first().service, QStringLiteral("SMS"));
        QStringList stored;
        for (const LogEntry &e : loadLog(QStringLiteral("Phone run")))
            stored.append(e.status);
        QCOMPARE(stored, statuses);
        // The failed text may be sent again; the ones the phone took, never.
        QCOMPARE(sentPhones(QStringLiteral("Phone run")),
            (QSet<QString> { numberOf(101), numberOf(103), numberOf(104), numberOf(105), numberOf(106) }));

        QTRY_VERIFY_WITH_TIMEOUT((await(replies.refreshTask()), replies.repliesOf(numberOf(106)).has_value()), 10000);
        QCOMPARE(replies.repliesOf(numberOf(105))->newest.text, QStringLiteral("Thanks, see you there!"));
        QVERIFY(!replies.repliesOf(numberOf(105))->optOut);
        QVERIFY(!replies.repliesOf(numberOf(101)));
        QVERIFY(replies.askedNotToBeTexted(numberOf(106)));
        QVERIFY(!replies.askedNotToBeTexted(numberOf(105)));
    }

    // The phone leaving mid-run pauses the run before the next text, with nothing handed over meanwhile; once
    // it is back, Resume goes on with that person.
    void thePhoneGoingAwayPausesTheRun()
    {
        QVERIFY(shared());
        KdeConnectChannel channel(*m_client, m_clock, m_rig->phone().deviceId(), QStringLiteral("Pixel 7"));
        Runner runner(channel, m_clock, m_random, m_awake);
        const qsizetype before = m_rig->phone().recorded().size();
        AppConfig config = quickConfig();
        // Time for the phone to be gone before the next text.
        config.delayMin = config.delayMax = 1.5;
        runner.start(QStringLiteral("Away run"), itemsFor({ 201, 202, 203 }), config);

        QTRY_COMPARE_WITH_TIMEOUT(runner.state(), Runner::State::paused, 20000);
        QCOMPARE(runner.message(), kAway);
        QCOMPARE(runner.done(), 1);
        QCOMPARE(textsPerNumber(recordedSince(before)), (QMap<QString, int> { { numberOf(201), 1 } }));
        // Resumed while it is still away: the run pauses again, and still sends nothing.
        runner.resume();
        QTRY_COMPARE_WITH_TIMEOUT(runner.state(), Runner::State::paused, 10000);
        QCOMPARE(runner.message(), kAway);

        m_rig->phone().command("back");
        QTRY_VERIFY_WITH_TIMEOUT(!await(m_client->smsDevices()).isEmpty(), 20000);
        runner.resume();
        await(std::move(*runner.runTask()));
        QCOMPARE(textsPerNumber(recordedSince(before)),
            (QMap<QString, int> { { numberOf(201), 1 }, { numberOf(202), 1 }, { numberOf(203), 1 } }));
        QStringList statuses;
        for (const LogEntry &e : runner.log())
            statuses.append(e.status);
        QCOMPARE(statuses, (QStringList { "sent", "sent", "sent" }));
    }

    // A run killed at a moment after it handed texts over, then started again under the same run name: nobody
    // gets the text twice, and only the one text in flight at the kill may be missing.
    void aKillMidRunThenARestartTextsNobodyTwice()
    {
        QVERIFY(shared());
        const QStringList numbers { numberOf(301), numberOf(302), numberOf(303), numberOf(304), numberOf(305) };
        QStringList arguments { m_rig->busAddress(), m_home->supportFolder(), m_rig->phone().deviceId(),
            QStringLiteral("Pixel 7"), QStringLiteral("Killed run") };
        arguments += numbers;
        const qsizetype before = m_rig->phone().recorded().size();

        QProcess first;
        first.setProgram(QStringLiteral(PARLANE_PHONE_RUN_DRIVER_PATH));
        first.setArguments(arguments);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start();
        QVERIFY(first.waitForStarted(10000));
        // Killed once the phone took the second text, while the run goes on to the third.
        QTRY_VERIFY_WITH_TIMEOUT(recordedSince(before).size() >= 2, 30000);
        first.kill();
        QVERIFY(first.waitForFinished(10000));
        const qsizetype beforeRestart = recordedSince(before).size();
        QVERIFY(beforeRestart < numbers.size());

        QProcess second;
        second.setProgram(QStringLiteral(PARLANE_PHONE_RUN_DRIVER_PATH));
        second.setArguments(arguments);
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start();
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(second.readAllStandardOutput().contains("done Finished."), "the second run did not finish");

        const QMap<QString, int> texts = textsPerNumber(recordedSince(before));
        int missing = 0;
        for (const QString &n : numbers) {
            QVERIFY2(texts.value(n) <= 1, qPrintable(n));
            missing += texts.value(n) == 0 ? 1 : 0;
        }
        QVERIFY(missing <= 1);
        QCOMPARE(sentPhones(QStringLiteral("Killed run")), QSet<QString>(numbers.begin(), numbers.end()));
    }

    // Without the daemon, the preflight's question and every text of a run say so, and nothing is logged.
    void aDaemonNotRunningIsSaid()
    {
        KdeConnectRig rig;
        QString error;
        QVERIFY2(rig.startBus(&error), qPrintable(error));
        KdeConnectClient client(rig.bus());
        KdeConnectChannel channel(client, m_clock, QStringLiteral("fakephone0000000001"), QStringLiteral("Pixel 7"));
        QCOMPARE(await(channel.missingAccess()), std::optional<QString>(kNotRunning));
        Runner runner(channel, m_clock, m_random, m_awake);
        runner.start(QStringLiteral("No daemon"), itemsFor({ 701 }), quickConfig());
        QTRY_COMPARE_WITH_TIMEOUT(runner.state(), Runner::State::paused, 10000);
        QCOMPARE(runner.message(), kNotRunning);
        runner.stop();
        await(std::move(*runner.runTask()));
        QVERIFY(runner.log().isEmpty());
        QVERIFY(loadLog(QStringLiteral("No daemon")).isEmpty());
    }

    // The paired phone is offered by name beside Messages, and choosing it is the one settings key that
    // Messages' users never get.
    void theChoiceOffersThePairedPhone()
    {
        QVERIFY(shared());
        Settings settings(m_clock, AppConfig {});
        KdeConnectChannel channel(*m_client, m_clock, m_rig->phone().deviceId(), QStringLiteral("Pixel 7"));
        Runner runner(channel, m_clock, m_random, m_awake);
        KdeConnectClient *client = m_client.get();
        ChannelChoice choice(settings, runner, [client] { return client->smsDevices(); });
        await(choice.refreshTask());
        QStringList texts;
        for (const QVariant &e : choice.entries())
            texts.append(e.toMap().value(QStringLiteral("text")).toString());
        QCOMPARE(texts, (QStringList { "Send with: Messages", "Send with: Pixel 7 (KDE Connect)" }));
        QCOMPARE(choice.problem(), QString());

        choice.choose(m_rig->phone().deviceId());
        QVERIFY(choice.phoneChosen());
        QCOMPARE(choice.chosenIndex(), 1);
        QCOMPARE(settings.config().sendingPhone,
            (AppConfig::SendingPhone { m_rig->phone().deviceId(), QStringLiteral("Pixel 7") }));
        QCOMPARE(AppConfig::fromJson(settings.config().toJson()), settings.config());

        choice.choose(QString());
        QVERIFY(!settings.config().sendingPhone);
        QVERIFY(!settings.config().toJson().contains("sendingPhone"));
        QCOMPARE(choice.chosenIndex(), 0);
    }

    // The test send through the phone says what the phone reported within the wait.
    void theTestSendSaysWhatThePhoneReported_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("result");
        QTest::newRow("sent") << 401 << "Handed to Pixel 7; it reported the text sent.";
        QTest::newRow("failed") << 402 << "Handed to Pixel 7; it reported that it couldn't send the text.";
        QTest::newRow("not reported") << 403 << "Handed to Pixel 7; the phone has not reported it yet.";
    }

    void theTestSendSaysWhatThePhoneReported()
    {
        QFETCH(int, number);
        QFETCH(QString, result);
        QVERIFY(shared());
        AppConfig config;
        config.verifyWait = 2;
        Settings settings(m_clock, config);
        HistoryAccess history(settings, m_clock, nullptr);
        FakeScriptRunner scripts;
        MessagesTransport transport(scripts);
        KdeConnectChannel channel(*m_client, m_clock, m_rig->phone().deviceId(), QStringLiteral("Pixel 7"));
        TestSend test(settings, history, transport, m_clock);
        test.setChannel(&channel);
        test.setTestPhone(numberOf(number));
        const qsizetype before = m_rig->phone().recorded().size();
        await(test.testSendTask());
        QCOMPARE(test.testResult(), result);
        QVERIFY(!test.testing());
        QCOMPARE(textsPerNumber(recordedSince(before)), (QMap<QString, int> { { numberOf(number), 1 } }));
        QVERIFY(scripts.scripts.isEmpty());
    }

    // After the run, asking the phone again settles the texts it reported later, and leaves the one it still
    // has not reported as it was. Last: the asking resets the daemon's view of the phone.
    void checkingWithThePhoneSettlesWhatItReportedLater()
    {
        QVERIFY(shared());
        KdeConnectChannel channel(*m_client, m_clock, m_rig->phone().deviceId(), QStringLiteral("Pixel 7"));
        Runner runner(channel, m_clock, m_random, m_awake);
        PhoneCheck check(runner, m_clock);
        QVERIFY(!check.offered());
        runner.start(QStringLiteral("Checked run"), itemsFor({ 601, 602 }), quickConfig());
        QTRY_VERIFY_WITH_TIMEOUT(runner.message() == QStringLiteral("Checking the last sends."), 60000);
        runner.stop();
        await(std::move(*runner.runTask()));
        QCOMPARE(runner.log().at(0).status, QStringLiteral("handed_to_phone"));
        QCOMPARE(runner.log().at(1).status, QStringLiteral("handed_to_phone"));
        QVERIFY(check.offered());

        await(check.checkTask());
        // The daemon's own account, should it not have answered.
        QVERIFY2(check.result() == QStringLiteral("Pixel 7 still hasn't reported 1 text."),
            qPrintable(check.result() + QStringLiteral("\nkdeconnectd's log:\n") + m_rig->daemon().log().right(4000)));
        QCOMPARE(runner.log().at(0).status, QStringLiteral("sent"));
        QCOMPARE(runner.log().at(1).status, QStringLiteral("handed_to_phone"));
        QCOMPARE(loadLog(QStringLiteral("Checked run")).at(0).status, QStringLiteral("sent"));
        QVERIFY(check.offered());
    }

    void cleanupTestCase()
    {
        m_client.reset();
        m_rig.reset();
    }
};

QTEST_GUILESS_MAIN(TestPhoneChannel)
#include "test_phone_channel.moc"
