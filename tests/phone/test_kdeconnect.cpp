// The KDE Connect client against Debian's real daemon on a private bus, with the fake phone paired to it.

#include "Await.h"
#include "KdeConnectRig.h"

#include <KdeConnectClient.h>
#include <KdeConnectError.h>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

namespace {

// Compared as a whole with the error's description, so a change of the wording has to be made here
// as well.
const QString kNotRunning = QStringLiteral("KDE Connect isn't running. Start it, pair your phone, then try again.");

// One number per behaviour of the phone, so the tests that share a phone never read each other's messages.
const QByteArray kScenario = R"({
  "settleAfterMs": 200,
  "default": {"outcome": "sent", "outboxFirst": false},
  "recipients": {
    "+4915100000011": {"outcome": "failed", "outboxFirst": false},
    "+4915100000012": {"outcome": "silent"},
    "+4915100000013": {"outcome": "sent", "outboxFirst": true},
    "+4915100000014": {"outcome": "failed", "outboxFirst": true},
    "+4915100000015": {"outcome": "sent", "outboxFirst": true},
    "+4915100000020": {"reply": {"afterMs": 300, "text": "Thanks, see you there!"}},
    "+4915100000021": {"reply": {"afterMs": 300, "text": "STOP"}},
    "+4915100000040": {"awayAfterMs": 300, "awayForMs": 1500}
  }
})";

// The messages the client passed on for one address and text, or replies from it, in arrival order.
QList<KdeConnectMessage> arrivals(const QSignalSpy &spy, const QString &address)
{
    // The signal carries the device id first and the message second. The address list must hold
    // exactly this one address, so a message to several people does not count.
    QList<KdeConnectMessage> out;
    for (const QList<QVariant> &args : spy) {
        const auto m = args.at(1).value<KdeConnectMessage>();
        if (m.addresses == QStringList { address })
            out.append(m);
    }
    return out;
}

} // namespace

// Most tests share one paired phone and one client, made by shared() on first use; the tests that
// need a missing daemon, an unpaired phone or a phone without SMS build their own rig. Qt Test
// runs the slots in the order they are declared, and that order matters: the tests that make the
// shared phone leave, restart its daemon and end the pairing come last, since each changes the
// state the others rely on. Tests tell their messages apart by phone number and by event indexes
// taken before they act.
class TestKdeConnect : public QObject
{
    Q_OBJECT

private:
    // Declared before the client, so by member order too it is destroyed after the client that
    // uses its bus.
    std::unique_ptr<KdeConnectRig> m_rig;
    std::unique_ptr<KdeConnectClient> m_client;

    // The phone most tests share: paired once, asked for its conversations once, as the channel does.
    bool shared()
    {
        // The client is created only once pairing succeeded, so after a failed start the next test
        // builds a new rig and tries again.
        if (m_client)
            return true;
        QString error;
        m_rig = std::make_unique<KdeConnectRig>();
        if (!m_rig->startPaired(kScenario, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        m_client = std::make_unique<KdeConnectClient>(m_rig->bus());
        // Following starts before the request, so the client already listens to this phone when
        // the answers come.
        m_client->follow(m_rig->phone().deviceId());
        await(m_client->requestAllConversationThreads(m_rig->phone().deviceId()));
        // Looks from index 0, because the packet may have been reported before this wait began.
        const bool asked = m_rig->phone().waitFor(QStringLiteral("packet"), 10000, 0, [](const QJsonObject &e) {
            return e.value(u"type").toString() == u"kdeconnect.sms.request_conversations";
        }) >= 0;
        return asked;
    }

    // Sends one text and waits until the phone took it; the index of the phone's "sms" event, or -1.
    qsizetype sendAndWait(const QString &address, const QString &body, qint64 subId = -1)
    {
        FakePhoneProcess &phone = m_rig->phone();
        // Taken before the send, so an earlier text with the same body cannot be mistaken for this
        // one.
        const qsizetype from = phone.events().size();
        await(m_client->sendSms(phone.deviceId(), address, body, subId));
        return phone.waitFor(QStringLiteral("sms"), 10000, from,
            [&](const QJsonObject &e) { return e.value(u"body").toString() == body; });
    }

private slots:
    void init()
    {
        // init() runs before each test and each data row, so on a machine without the needed
        // programs they are skipped instead of failing.
        const QString missing = KdeConnectRig::missing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the KDE Connect daemon cannot run here: ") + missing));
    }

    void notRunningSaysSo_data()
    {
        // The rows reach the same error by three ways: a bus where the name was never taken, one
        // where its owner has gone, and a connection that was never made.
        QTest::addColumn<QString>("bus");
        QTest::newRow("bus without the daemon") << "private";
        QTest::newRow("daemon stopped") << "stopped";
        QTest::newRow("no session bus at all") << "none";
    }

    void notRunningSaysSo()
    {
        QFETCH(QString, bus);
        KdeConnectRig rig;
        QString error;
        std::unique_ptr<KdeConnectClient> client;
        if (bus == u"none") {
            // The socket path lies in the rig's own temporary folder and nothing creates it, so
            // the connection comes back unconnected.
            client = std::make_unique<KdeConnectClient>(QDBusConnection::connectToBus(
                QStringLiteral("unix:path=") + rig.folder() + QStringLiteral("/no-bus"), QStringLiteral("no-bus")));
        } else {
            QVERIFY2(rig.startBus(&error), qPrintable(error));
            if (bus == u"stopped") {
                QVERIFY2(rig.startDaemon(&error), qPrintable(error));
                // The bus itself keeps running; only the daemon's name disappears from it.
                rig.daemon().stop();
            }
            client = std::make_unique<KdeConnectClient>(rig.bus());
        }
        // Asking whether the daemon runs is answered with false here, not with an error, unlike
        // the calls below.
        QVERIFY(!await(client->running()));
        // Generic because the calls return tasks of different types. A failed check inside returns
        // from the lambda only, but the test is still recorded as failed.
        const auto expectNotRunning = [&](auto task) {
            try {
                await(std::move(task));
            } catch (const KdeConnectError &e) {
                QCOMPARE(e.kind(), KdeConnectError::NotRunning);
                QCOMPARE(e.description(), kNotRunning);
                return;
            }
            QFAIL("the call did not fail");
        };
        expectNotRunning(client->smsDevices());
        // The device id is made up, yet the error has to be about the daemon and not about an
        // unknown device.
        expectNotRunning(
            client->sendSms(QStringLiteral("abc"), QStringLiteral("+4915100000001"), QStringLiteral("Hi")));
        expectNotRunning(client->requestAllConversationThreads(QStringLiteral("abc")));
        // Frees the name in Qt's table of connections. In the rows that did not use it there is
        // nothing to remove.
        QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
    }

    // With the daemon installed but not started, the first call starts it through the bus, as the
    // package's service file does on a desktop.
    void callStartsAnInstalledDaemon()
    {
        const QString timeout = QStandardPaths::findExecutable(QStringLiteral("timeout"));
        if (timeout.isEmpty())
            QSKIP("timeout is not installed (package coreutils)");
        // Declared before the bus, so the folder is removed only after the bus has stopped.
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        // Creates the home on the way, since run lies inside it.
        QDir().mkpath(home + QStringLiteral("/run"));
        QFile::setPermissions(home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        PrivateBus bus(dir.filePath(QStringLiteral("bus")));
        // A service the bus starts is the child of a helper process of the bus that ends once the service took
        // its name (a death signal tied to it kills the daemon right then), so the test stops the daemon by its
        // process id, and `timeout` ends it should the test die first.
        bus.addService(QStringLiteral("org.kde.kdeconnect"),
            QStringLiteral("%1 --signal=KILL 120 /usr/bin/env HOME=%2 XDG_CONFIG_HOME=%2/.config "
                           "XDG_DATA_HOME=%2/.local/share XDG_CACHE_HOME=%2/.cache XDG_RUNTIME_DIR=%2/run "
                           "QT_QPA_PLATFORM=offscreen %3")
                .arg(timeout, home, KdeConnectDaemon::program()));
        QString error;
        QVERIFY2(bus.start(&error), qPrintable(error));
        KdeConnectClient client(bus.connection());
        // Also shows that asking does not itself start the daemon; the bus could do so, as the
        // service is already registered.
        QVERIFY(!await(client.running()));
        // The first call starts it; it takes its name a moment before its object exists, which the client
        // reports as not running yet, never as anything else.
        QString otherError;
        // True once a call gets through with an empty list, as no phone is connected here. Not
        // running counts as "not yet"; any other error is kept in otherError, which ends the wait
        // at once instead of letting it time out.
        const auto listed = [&] {
            try {
                return await(client.smsDevices()).isEmpty();
            } catch (const KdeConnectError &e) {
                if (e.kind() != KdeConnectError::NotRunning)
                    otherError = e.dbusError();
                return false;
            }
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed() || !otherError.isEmpty(), 10000);
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        QVERIFY(await(client.running()));

        // The bus knows which process owns the name. That is the daemon itself: timeout runs its
        // command as a child, and env replaces itself with the daemon.
        const QDBusReply<uint> pid = bus.connection().interface()->servicePid(QStringLiteral("org.kde.kdeconnect"));
        QVERIFY(pid.isValid());
        ::kill(pid_t(pid.value()), SIGTERM);
        // The entry in /proc disappears once the process has ended and its parent has collected
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid.value())), 10000);
    }

    void pairingOffersThePhoneByName()
    {
        // A rig of its own, because the shared phone is already paired and the state before
        // pairing is what matters first.
        KdeConnectRig rig;
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(rig.startBus(&error) && rig.startDaemon(&error), qPrintable(error));
        // The times are only printed at the end; no check depends on them.
        const qint64 daemonUp = clock.elapsed();
        QVERIFY2(rig.startPhone({}, &error), qPrintable(error));
        KdeConnectClient client(rig.bus());
        QVERIFY(await(client.running()));

        // Connected but not paired: the daemon knows the phone, nobody may send through it yet.
        const QString id = rig.phone().deviceId();
        QList<KdeConnectDevice> all;
        // The comma expression fetches a new list on each try and then searches it. The macro
        // verifies the same expression at the end, so the search below finds the phone in `all`.
        QTRY_VERIFY_WITH_TIMEOUT((all = await(client.allDevices()),
                                     std::any_of(all.begin(), all.end(), [&](auto &d) { return d.id == id; })),
            20000);
        const auto unpaired = *std::find_if(all.begin(), all.end(), [&](auto &d) { return d.id == id; });
        QCOMPARE(unpaired.name, QStringLiteral("Pixel 7"));
        QVERIFY(!unpaired.paired);
        // The same phone is in allDevices() but not here, as smsDevices() leaves out one that is
        // not paired.
        QVERIFY(await(client.smsDevices()).isEmpty());

        QVERIFY2(rig.acceptPairing(&error), qPrintable(error));
        const qint64 paired = clock.elapsed();
        const QList<KdeConnectDevice> devices = await(client.smsDevices());
        QCOMPARE(devices.size(), 1);
        // Compares the whole device. The last flag is the one that turns false in
        // phoneWithoutSmsIsNotOffered.
        QCOMPARE(devices.first(), (KdeConnectDevice { id, QStringLiteral("Pixel 7"), true, true, true }));
        qInfo("daemon on the bus and listening on port %u after %lld ms, phone paired with SMS after %lld ms",
            unsigned(rig.daemon().port()), daemonUp, paired);
    }

    // Without the SMS permission the phone offers no SMS: paired and reachable, yet nothing to send with.
    void phoneWithoutSmsIsNotOffered()
    {
        KdeConnectRig rig;
        QString error;
        // With false, acceptPairing() returns as soon as the phone is paired. Waiting for the SMS
        // plugin would run into its deadline, since this phone does not offer it.
        QVERIFY2(rig.startBus(&error) && rig.startDaemon(&error)
                && rig.startPhone({}, &error, { QStringLiteral("--without-sms") }) && rig.acceptPairing(&error, false),
            qPrintable(error));
        KdeConnectClient client(rig.bus());
        const QString id = rig.phone().deviceId();
        QList<KdeConnectDevice> all;
        // Waits for the paired flag as well, not just for the phone to be listed, because the
        // comparison below needs it set.
        QTRY_VERIFY_WITH_TIMEOUT(
            (all = await(client.allDevices()),
                std::any_of(all.begin(), all.end(), [&](auto &d) { return d.id == id && d.paired; })),
            10000);
        const auto phone = *std::find_if(all.begin(), all.end(), [&](auto &d) { return d.id == id; });
        QCOMPARE(phone, (KdeConnectDevice { id, QStringLiteral("Pixel 7"), true, true, false }));
        QVERIFY(await(client.smsDevices()).isEmpty());
    }

    void sendReachesThePhoneOnce_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("body");
        QTest::addColumn<qint64>("subId");
        // A subId of -1 leaves the choice of SIM to the phone; the last row checks that an
        // explicit one arrives unchanged.
        QTest::newRow("plain, default SIM") << "+4915100000001"
                                            << "See you Sunday at 10." << qint64(-1);
        QTest::newRow("accents, emoji, two lines")
            << "+4915100000002" << QStringLiteral("Grüße, Zoë 👋\nZweite Zeile") << qint64(-1);
        QTest::newRow("second SIM") << "+4915100000003"
                                    << "From the other line" << qint64(2);
    }

    void sendReachesThePhoneOnce()
    {
        QFETCH(QString, address);
        QFETCH(QString, body);
        QFETCH(qint64, subId);
        QVERIFY(shared());
        // The shared phone keeps its record across tests, so only what is added after this count
        // belongs to this row.
        const qsizetype before = m_rig->phone().recorded().size();
        QVERIFY(sendAndWait(address, body, subId) >= 0);
        // Long enough for a second copy to have come, had the client or the daemon sent one.
        m_rig->phone().waitFor(QStringLiteral("never"), 700);
        const QList<QJsonObject> texts = m_rig->phone().recorded().mid(before);
        // Exactly one: none would be a lost text, two a text sent twice.
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first().value(u"addresses").toArray(), QJsonArray { address });
        QCOMPARE(texts.first().value(u"body").toString(), body);
        QCOMPARE(texts.first().value(u"subID").toInteger(), subId);
    }

    void outcomesArriveTyped_data()
    {
        QTest::addColumn<QString>("address");
        // The complete list of states expected on the bus, in order, not just the last one.
        QTest::addColumn<QList<int>>("types");
        // This number is not in the scenario, so the default applies: "sent" without an outbox
        // state first.
        QTest::newRow("sent") << "+4915100000010" << QList<int> { KdeConnectMessage::Sent };
        QTest::newRow("failed") << "+4915100000011" << QList<int> { KdeConnectMessage::Failed };
        QTest::newRow("silent: outbox for ever") << "+4915100000012" << QList<int> { KdeConnectMessage::Outbox };
        // The daemon keeps the first state it sees of a message: the phone's later "sent" or "failed" under the
        // same id never reaches the bus.
        QTest::newRow("outbox, then sent in place") << "+4915100000013" << QList<int> { KdeConnectMessage::Outbox };
        QTest::newRow("outbox, then failed in place") << "+4915100000014" << QList<int> { KdeConnectMessage::Outbox };
    }

    void outcomesArriveTyped()
    {
        QFETCH(QString, address);
        QFETCH(QList<int>, types);
        QVERIFY(shared());
        // Set up before the send, so a message that arrives while sendAndWait() runs the event
        // loop is caught too.
        QSignalSpy spy(m_client.get(), &KdeConnectClient::messageArrived);
        const QString body = QStringLiteral("Outcome for ") + address;
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(sendAndWait(address, body) >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(!arrivals(spy, address).isEmpty(), 10000);
        // The phone settles after 200 ms; anything else the daemon would pass on has come by then.
        m_rig->phone().waitFor(QStringLiteral("never"), 1000);
        const QList<KdeConnectMessage> got = arrivals(spy, address);
        QList<int> gotTypes;
        for (const KdeConnectMessage &m : got)
            gotTypes.append(m.type);
        // Comparing whole lists makes a second report of the same text fail the row as well as a
        // wrong state.
        QCOMPARE(gotTypes, types);
        // Goes over everything the spy caught, not just this address: each signal has to name the
        // shared phone.
        for (const QList<QVariant> &args : spy)
            QCOMPARE(args.at(0).toString(), m_rig->phone().deviceId());
        const KdeConnectMessage &m = got.first();
        QCOMPARE(m.body, body);
        // event is a set of bits, so the text flag is tested and not compared for equality.
        QVERIFY(m.event & KdeConnectMessage::TextMessage);
        QVERIFY(m.threadId > 0);
        QVERIFY(m.uId > 0);
        QCOMPARE(m.subId, qint64(-1));
        // Allows one second on either side: a text sent at 50000 ms may carry a date from 49000 up
        // to one second after the check. The message shows how far off it was.
        QVERIFY2(m.dateMs >= before - 1000 && m.dateMs <= QDateTime::currentMSecsSinceEpoch() + 1000,
            qPrintable(QString::number(m.dateMs - before)));
    }

    void repliesArrive_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reply");
        QTest::newRow("a reply") << "+4915100000020"
                                 << "Thanks, see you there!";
        QTest::newRow("an opt-out") << "+4915100000021"
                                    << "STOP";
    }

    void repliesArrive()
    {
        QFETCH(QString, address);
        QFETCH(QString, reply);
        QVERIFY(shared());
        QSignalSpy spy(m_client.get(), &KdeConnectClient::messageArrived);
        QVERIFY(sendAndWait(address, QStringLiteral("Are you coming?")) >= 0);
        // The text that was sent arrives through the same signal, so only the messages of type
        // Inbox are the phone's replies.
        const auto inbox = [&] {
            QList<KdeConnectMessage> in;
            for (const KdeConnectMessage &m : arrivals(spy, address))
                if (m.type == KdeConnectMessage::Inbox)
                    in.append(m);
            return in;
        };
        // The scenario sends the reply 300 ms after the text; the limit of 10 seconds is only
        // slack.
        QTRY_COMPARE_WITH_TIMEOUT(inbox().size(), 1, 10000);
        const KdeConnectMessage in = inbox().first();
        QCOMPARE(in.body, reply);
        QCOMPARE(in.read, 0);
        const QList<KdeConnectMessage> all = arrivals(spy, address);
        // The first arrival is the text that was sent, so this checks that the reply joined its
        // conversation and is not dated before it.
        QCOMPARE(in.threadId, all.first().threadId);
        QVERIFY(in.dateMs >= all.first().dateMs);
    }

    // Older messages of a conversation come from the phone, which the daemon asks for the thread.
    void conversationOnRequest()
    {
        QVERIFY(shared());
        const QString id = m_rig->phone().deviceId();
        // The scenario has no reply for this number; the command below makes the phone send one
        // when the test wants it.
        const QString address = QStringLiteral("+4915100000022");
        QSignalSpy spy(m_client.get(), &KdeConnectClient::messageArrived);
        QVERIFY(sendAndWait(address, QStringLiteral("First")) >= 0);
        m_rig->phone().command("reply +4915100000022 Second");
        // Two arrivals: the text that was sent and the reply to it, both in one thread.
        QTRY_COMPARE_WITH_TIMEOUT(arrivals(spy, address).size(), 2, 10000);
        const qint64 thread = arrivals(spy, address).first().threadId;
        QCOMPARE(arrivals(spy, address).last().threadId, thread);
        // Taken just before the request, so only a packet caused by it can match.
        const qsizetype from = m_rig->phone().events().size();
        await(m_client->requestConversation(id, thread, 0, 10));
        const qsizetype asked = m_rig->phone().waitFor(QStringLiteral("packet"), 10000, from,
            [](const QJsonObject &e) { return e.value(u"type").toString() == u"kdeconnect.sms.request_conversation"; });
        QVERIFY(asked >= 0);
        // waitFor() returned an index into events(), so the packet it found can be read again to
        // check that it names the right thread.
        QCOMPARE(m_rig->phone().events().at(asked).value(u"body").toObject().value(u"threadID").toInteger(), thread);
    }

    // The phone's later word on a text reaches the bus only through a reloaded plugin.
    void reloadGivesTheSettledStates()
    {
        QVERIFY(shared());
        const QString id = m_rig->phone().deviceId();
        // This number goes to the outbox first and is reported sent 200 ms later, under the same
        // message id.
        const QString address = QStringLiteral("+4915100000015");
        QSignalSpy spy(m_client.get(), &KdeConnectClient::messageArrived);
        const qsizetype from = m_rig->phone().events().size();
        QVERIFY(sendAndWait(address, QStringLiteral("Settles later")) >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(!arrivals(spy, address).isEmpty(), 10000);
        // The phone has changed the state by now, yet the next check still finds the outbox state
        // last on the bus. That shows the reload below is what brings the change.
        QVERIFY(m_rig->phone().waitFor(QStringLiteral("settled"), 5000, from) >= 0);
        QCOMPARE(arrivals(spy, address).last().type, int(KdeConnectMessage::Outbox));

        await(m_client->reloadConversations(id));
        QTRY_COMPARE_WITH_TIMEOUT(arrivals(spy, address).last().type, int(KdeConnectMessage::Sent), 10000);
        // Checks the daemon's own list too, so the new state is held there and was not only passed
        // on once.
        const QList<KdeConnectMessage> held = await(m_client->activeConversations(id));
        const auto it = std::find_if(held.begin(), held.end(),
            [&](const KdeConnectMessage &m) { return m.addresses == QStringList { address }; });
        QVERIFY(it != held.end());
        QCOMPARE(it->type, int(KdeConnectMessage::Sent));
        QCOMPARE(it->body, QStringLiteral("Settles later"));
    }

    void phoneAwayAndBack_data()
    {
        // The phone leaves either on command or by the scenario, which takes number 40 away 300 ms
        // after a text and brings it back 1500 ms later.
        QTest::addColumn<bool>("afterText");
        QTest::newRow("leaves and comes back") << false;
        QTest::newRow("leaves right after taking a text, back by itself") << true;
    }

    // After the shared phone's send tests: it leaves and comes back.
    void phoneAwayAndBack()
    {
        QFETCH(bool, afterText);
        QVERIFY(shared());
        const QString id = m_rig->phone().deviceId();
        QSignalSpy reachable(m_client.get(), &KdeConnectClient::reachableChanged);
        if (afterText)
            QVERIFY(sendAndWait(QStringLiteral("+4915100000040"), QStringLiteral("Before leaving")) >= 0);
        else
            m_rig->phone().command("away");
        QTRY_VERIFY_WITH_TIMEOUT(reachable.contains(QList<QVariant> { id, false }), 10000);
        // Still paired, but a phone out of reach must not be offered for sending.
        QVERIFY(await(m_client->smsDevices()).isEmpty());
        // Leaves time for a repeated signal, since exactly one is expected. It has to stay well
        // below the 1500 ms of absence, or the phone's return would fall into this count.
        m_rig->phone().waitFor(QStringLiteral("never"), 300);
        QCOMPARE(reachable.count(), 1);

        // Starts the count again, so the return is checked on its own.
        reachable.clear();
        if (!afterText)
            m_rig->phone().command("back");
        QTRY_VERIFY_WITH_TIMEOUT(reachable.contains(QList<QVariant> { id, true }), 10000);
        m_rig->phone().waitFor(QStringLiteral("never"), 300);
        QCOMPARE(reachable.count(), 1);
        QList<KdeConnectDevice> devices;
        // The list is polled, as the phone may be reachable a moment before it can be used for SMS
        // again.
        QTRY_COMPARE_WITH_TIMEOUT((devices = await(m_client->smsDevices())).size(), 1, 10000);
        QCOMPARE(devices.first().name, QStringLiteral("Pixel 7"));

        // Still paired, and after asking again the phone's messages come through as before.
        QSignalSpy spy(m_client.get(), &KdeConnectClient::messageArrived);
        await(m_client->requestAllConversationThreads(id));
        const QString address = QStringLiteral("+4915100000030");
        // Both rows use this number, so the row's name in the body keeps their texts apart.
        QVERIFY(sendAndWait(address, QStringLiteral("Back again ") + QTest::currentDataTag()) >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(!arrivals(spy, address).isEmpty(), 10000);
        QCOMPARE(arrivals(spy, address).last().type, int(KdeConnectMessage::Sent));
    }

    // The daemon keeps the pairing in its home: restarted, it takes the phone back without asking the user,
    // and a client that was there before hears of it.
    void daemonRestartKeepsThePairing()
    {
        QVERIFY(shared());
        const QString id = m_rig->phone().deviceId();
        QSignalSpy reachable(m_client.get(), &KdeConnectClient::reachableChanged);
        QSignalSpy running(m_client.get(), &KdeConnectClient::runningChanged);
        const qsizetype before = m_rig->phone().events().size();
        // Stops only the daemon; the bus, the phone process and the client go on, which lets the
        // client see the name go and come back.
        m_rig->daemon().stop();
        QTRY_VERIFY_WITH_TIMEOUT(reachable.contains(QList<QVariant> { id, false }), 10000);
        // value(0) gives an empty list when no signal came, so the comparison fails cleanly
        // instead of reading past the end.
        QCOMPARE(running.value(0), QList<QVariant> { false });
        QVERIFY(m_rig->phone().waitFor(QStringLiteral("disconnected"), 10000, before) >= 0);
        QString error;
        // The same object uses the same home, where the pairing is stored. The rig's bus
        // connection is still good, as the bus did not stop.
        QVERIFY2(m_rig->daemon().start(m_rig->bus(), &error), qPrintable(error));
        // Two signals in all: false for the stop and true for the new start.
        QTRY_COMPARE_WITH_TIMEOUT(running.size(), 2, 10000);
        QCOMPARE(running.value(1), QList<QVariant> { true });
        const qsizetype from = m_rig->phone().events().size();
        // The restarted daemon may have taken another port, so the phone is told the current one.
        m_rig->phone().command("back " + QByteArray::number(m_rig->daemon().port()));
        // The index was taken after the restart, so the handshake from before it cannot satisfy
        // this.
        QVERIFY(m_rig->phone().waitFor(QStringLiteral("encrypted"), 10000, from) >= 0);
        QList<KdeConnectDevice> devices;
        QTRY_COMPARE_WITH_TIMEOUT((devices = await(m_client->smsDevices())).size(), 1, 10000);
        QCOMPARE(devices.first().id, id);
        QVERIFY(devices.first().paired);
        QTRY_VERIFY_WITH_TIMEOUT(reachable.contains(QList<QVariant> { id, true }), 10000);
        // No pairing request came from either side.
        for (const QJsonObject &e : m_rig->phone().events().mid(from))
            QVERIFY(e.value(u"type").toString() != u"kdeconnect.pair");

        QSignalSpy spy(m_client.get(), &KdeConnectClient::messageArrived);
        // The new daemon process has not been asked for conversations yet, so the request from
        // shared() is repeated.
        await(m_client->requestAllConversationThreads(id));
        const QString address = QStringLiteral("+4915100000031");
        QVERIFY(sendAndWait(address, QStringLiteral("After the restart")) >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(!arrivals(spy, address).isEmpty(), 10000);
    }

    // After the shared phone's other tests: it ends the pairing for good.
    void phoneUnpairs()
    {
        QVERIFY(shared());
        const QString id = m_rig->phone().deviceId();
        QSignalSpy paired(m_client.get(), &KdeConnectClient::pairedChanged);
        // The phone ends the pairing from its side, and the client has to hear of it through the
        // daemon.
        m_rig->phone().command("unpair");
        QTRY_VERIFY_WITH_TIMEOUT(paired.contains(QList<QVariant> { id, false }), 10000);
        QVERIFY(await(m_client->smsDevices()).isEmpty());
        const QList<KdeConnectDevice> all = await(m_client->allDevices());
        // The daemon may drop the phone from its list or keep it as unpaired; either is accepted.
        const auto it = std::find_if(all.begin(), all.end(), [&](const KdeConnectDevice &d) { return d.id == id; });
        if (it != all.end())
            QVERIFY(!it->paired);
    }

    void cleanupTestCase()
    {
        // The client goes first, because it works on the bus connection that the rig closes.
        m_client.reset();
        m_rig.reset();
    }
};

// Runs the tests under a QCoreApplication: the event loop is needed for D-Bus and the processes, a
// display is not.
QTEST_GUILESS_MAIN(TestKdeConnect)
#include "test_kdeconnect.moc"
