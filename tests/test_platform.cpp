#include <ContactStore.h>
#include <ContactsService.h>
#include <MemoryContactStore.h>
#include <NextSignal.h>
#include <PrivacySettingsAddress.h>
#include <ProcessScriptRunner.h>
#include <QSet>
#include <QTest>
#include <QThread>
#include <SystemPhoneLabel.h>
#include <coroutine>
#include <exception>
#include <memory>

using namespace std::chrono_literals;

class Pinger : public QObject
{
    Q_OBJECT

public:
    bool heard() const { return isSignalConnected(QMetaMethod::fromSignal(&Pinger::pinged)); }

signals:
    void pinged();
};

namespace {

// A coroutine whose frame the test owns: destroying it while it waits is what an owner that goes does to
// the frames it holds.
struct Frame
{
    struct promise_type
    {
        Frame get_return_object() { return Frame { std::coroutine_handle<promise_type>::from_promise(*this) }; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() { }
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
    Frame(Frame &&other) noexcept
        : handle(std::exchange(other.handle, {}))
    { }
    explicit Frame(std::coroutine_handle<promise_type> h)
        : handle(h)
    { }
    ~Frame() { end(); }
    void end()
    {
        if (handle)
            handle.destroy();
        handle = {};
    }
};

struct Waited
{
    int resumed = 0;
    bool came = false;
};

Frame waitFor(Pinger *pinger, Waited *waited, std::chrono::milliseconds limit)
{
    const bool came = co_await NextSignal(pinger, &Pinger::pinged, limit);
    ++waited->resumed;
    waited->came = came;
}

Frame runScript(ProcessScriptRunner *runner, std::optional<ScriptOutcome> *outcome)
{
    *outcome = co_await runner->run(QStringLiteral("tell application \"Messages\"\nend tell\n"));
}

} // namespace

// The decisions of the system layer that every address book and every system shares: what a phone label's
// text stands for, and which System Settings address a system knows.
class PlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void systemPhoneLabel_data();
    void systemPhoneLabel();
    void labelTextsRankLikeSystemLabels();
    void privacySettingsAddress_data();
    void privacySettingsAddress();
    void aSignalWaitEndsOnce_data();
    void aSignalWaitEndsOnce();
    void aSignalWaitGoesWithItsCoroutine();
    void aScriptsLimitAndItsEndInOneTurn();
};

void PlatformTest::systemPhoneLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label"); // empty: the user's own label

    // The stored forms the macOS address book gives its labels.
    QTest::newRow("mobile constant") << "_$!<Mobile>!$_" << ContactStore::labelMobile;
    QTest::newRow("iPhone constant") << "iPhone" << ContactStore::labelIPhone;
    QTest::newRow("main constant") << "_$!<Main>!$_" << ContactStore::labelMain;
    QTest::newRow("home constant") << "_$!<Home>!$_" << ContactStore::labelHome;
    QTest::newRow("work constant") << "_$!<Work>!$_" << ContactStore::labelWork;
    QTest::newRow("home fax constant") << "_$!<HomeFAX>!$_" << ContactStore::labelHomeFax;
    QTest::newRow("other constant") << "_$!<Other>!$_" << ContactStore::labelOther;
    QTest::newRow("iPhone in brackets") << "_$!<iPhone>!$_" << ContactStore::labelIPhone;
    // The names they are shown by, as exports and synced accounts write them.
    QTest::newRow("mobile") << "mobile" << ContactStore::labelMobile;
    QTest::newRow("Mobile") << "Mobile" << ContactStore::labelMobile;
    QTest::newRow("cell") << "CELL" << ContactStore::labelMobile;
    QTest::newRow("iphone in lower case") << "iphone" << ContactStore::labelIPhone;
    QTest::newRow("main in capitals") << "MAIN" << ContactStore::labelMain;
    QTest::newRow("home with blanks") << "  home " << ContactStore::labelHome;
    QTest::newRow("work") << "Work" << ContactStore::labelWork;
    // The user's own texts, and system labels the system shows by a name of its own.
    QTest::newRow("custom") << "Gym" << QString();
    QTest::newRow("custom beginning with a kind") << "Mobile Work" << QString();
    QTest::newRow("pager constant") << "_$!<Pager>!$_" << QString();
    QTest::newRow("empty") << "" << QString();
}

void PlatformTest::systemPhoneLabel()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    const std::optional<QString> found = ::systemPhoneLabel(text);
    QCOMPARE(found.value_or(QString()), label);
}

void PlatformTest::labelTextsRankLikeSystemLabels()
{
    // A store that hands its labels through the mapping gets the same choice of number as one that stores
    // the system's constants: "mobile" written as text still comes before a main number listed first.
    auto label = [](const QString &text) { return std::optional<QString>(::systemPhoneLabel(text).value_or(text)); };
    ContactsService service(std::make_unique<MemoryContactStore>());
    StoreContact c;
    c.identifier = "x";
    c.phoneNumbers = { { label("_$!<Main>!$_"), "555 000 0003" }, { label("Gym"), "555 000 0007" },
        { label("mobile"), "555 000 0001" } };
    const auto best = service.bestPhone(c);
    QVERIFY(best);
    QCOMPARE(best->number, QStringLiteral("+15550000001"));
    QCOMPARE(best->label, QStringLiteral("mobile"));
}

void PlatformTest::privacySettingsAddress_data()
{
    QTest::addColumn<QOperatingSystemVersion>("system");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QString>("address");

    const QString older = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?");
    const QString newer = QStringLiteral("x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?");
    using V = QOperatingSystemVersion;
    QTest::newRow("Catalina") << V(V::MacOS, 10, 15) << "Privacy_AllFiles" << older + "Privacy_AllFiles";
    QTest::newRow("Big Sur seen as 10.16") << V(V::MacOS, 10, 16) << "Privacy_AllFiles" << older + "Privacy_AllFiles";
    QTest::newRow("Monterey 12.7") << V(V::MacOS, 12, 7) << "Privacy_AllFiles" << older + "Privacy_AllFiles";
    QTest::newRow("Ventura 13.0") << V(V::MacOS, 13, 0) << "Privacy_AllFiles" << newer + "Privacy_AllFiles";
    QTest::newRow("Sonoma 14") << V(V::MacOS, 14) << "Privacy_AllFiles" << newer + "Privacy_AllFiles";
    QTest::newRow("Tahoe 26") << V(V::MacOS, 26, 1) << "Privacy_AllFiles" << newer + "Privacy_AllFiles";
    QTest::newRow("Contacts on Sonoma") << V(V::MacOS, 14, 5) << "Privacy_Contacts" << newer + "Privacy_Contacts";
    QTest::newRow("Contacts on Monterey") << V(V::MacOS, 12) << "Privacy_Contacts" << older + "Privacy_Contacts";
    // Not a Mac: no such pane; the form the application has always written.
    QTest::newRow("iOS 17") << V(V::IOS, 17) << "Privacy_AllFiles" << older + "Privacy_AllFiles";
    QTest::newRow("unknown system") << V(V::Unknown, 0) << "Privacy_AllFiles" << older + "Privacy_AllFiles";
}

void PlatformTest::privacySettingsAddress()
{
    QFETCH(QOperatingSystemVersion, system);
    QFETCH(QString, anchor);
    QFETCH(QString, address);
    QCOMPARE(::privacySettingsAddress(anchor, system), address);
}

void PlatformTest::aSignalWaitEndsOnce_data()
{
    QTest::addColumn<int>("limitMs"); // -1: none
    QTest::addColumn<int>("emissions"); // all in one turn, after the event loop was held past the limit
    QTest::addColumn<bool>("senderGoes");
    QTest::addColumn<bool>("came");
    QTest::newRow("one emission") << -1 << 1 << false << true;
    QTest::newRow("two emissions in one turn") << -1 << 2 << false << true;
    QTest::newRow("the limit and an emission in one turn") << 20 << 1 << false << true;
    QTest::newRow("the limit and two emissions in one turn") << 20 << 2 << false << true;
    QTest::newRow("the limit alone") << 20 << 0 << false << false;
    QTest::newRow("the sender goes") << -1 << 0 << true << false;
}

void PlatformTest::aSignalWaitEndsOnce()
{
    QFETCH(int, limitMs);
    QFETCH(int, emissions);
    QFETCH(bool, senderGoes);
    QFETCH(bool, came);
    auto pinger = std::make_unique<Pinger>();
    Waited waited;
    Frame frame = waitFor(pinger.get(), &waited, std::chrono::milliseconds(limitMs));
    QCOMPARE(waited.resumed, 0);
    if (limitMs >= 0)
        QThread::msleep(limitMs + 30); // the limit's timer is due at the same turn as what follows
    for (int i = 0; i < emissions; ++i)
        emit pinger->pinged();
    if (senderGoes)
        pinger.reset();
    // Never inside the emission: the emitter goes on first.
    QCOMPARE(waited.resumed, 0);
    QVERIFY(QTest::qWaitFor([&] { return waited.resumed > 0; }, 5000));
    QTest::qWait(limitMs + 50);
    QCOMPARE(waited.resumed, 1);
    QCOMPARE(waited.came, came);
    QVERIFY(frame.handle.done());
    if (pinger) {
        QVERIFY(!pinger->heard());
        emit pinger->pinged();
        QTest::qWait(10);
        QCOMPARE(waited.resumed, 1);
    }
}

void PlatformTest::aSignalWaitGoesWithItsCoroutine()
{
    Pinger pinger;
    Waited waited;
    // Gone before the signal: nothing of the wait is left connected.
    Frame early = waitFor(&pinger, &waited, 50ms);
    QVERIFY(pinger.heard());
    early.end();
    QVERIFY(!pinger.heard());
    emit pinger.pinged();
    // Gone after the signal, in its turn, before the coroutine could go on: it never does.
    Frame late = waitFor(&pinger, &waited, -1ms);
    emit pinger.pinged();
    emit pinger.pinged();
    late.end();
    QTest::qWait(100);
    QCOMPARE(waited.resumed, 0);
}

void PlatformTest::aScriptsLimitAndItsEndInOneTurn()
{
    // A program that has ended and an answer limit that has passed, both met in one turn of the event loop, as
    // after a busy moment of the machine or a process stopped and continued: whichever is taken, the other is
    // dropped, and the hand-over ends once.
    for (int i = 0; i < 10; ++i) {
        ProcessScriptRunner runner(
            QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("sleep 0.1") }, 150ms);
        std::optional<ScriptOutcome> outcome;
        Frame frame = runScript(&runner, &outcome);
        QTest::qWait(30); // the program is under way and has its script
        QThread::msleep(400);
        QVERIFY(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
        QTest::qWait(20);
        QVERIFY(frame.handle.done());
        QVERIFY(outcome->kind == ScriptOutcome::Accepted || outcome->kind == ScriptOutcome::Failed);
    }
}

QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"
