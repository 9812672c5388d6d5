// The history as Messages keeps it: another process writes it all the time (inserts and updates in WAL mode)
// and now and then holds an exclusive lock for seconds. List loads, number discovery and send verification
// must keep working through it; a held lock makes a read count as nothing found, never as a failure shown.
#include "DriverProcess.h"

#include <HistoryTime.h>
#include <MessagesDB.h>
#include <ModelFixture.h>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <Runner.h>
#include <SystemClock.h>
#include <Worker.h>
#include <algorithm>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

namespace {

const QString kLine = QStringLiteral("+15559876543");
const QString kOtherLine = QStringLiteral("+15550104477");
constexpr int kWithHistory = 300; // people whose numbers have conversations in the seeded history
constexpr int kSeeded = 30000;

QString seededHandle(int i)
{
    return QStringLiteral("+1555%1").arg(200000 + i, 7, 10, QLatin1Char('0'));
}

struct Timings
{
    QList<double> ms;
    void add(const QElapsedTimer &t) { ms.append(double(t.nsecsElapsed()) / 1e6); }
    QString summary() const
    {
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        if (s.isEmpty())
            return QStringLiteral("none");
        return QStringLiteral("%1 loads, median %2 ms, 95th percentile %3 ms, max %4 ms")
            .arg(s.size())
            .arg(s.at(s.size() / 2), 0, 'f', 1)
            .arg(s.at(qsizetype(double(s.size() - 1) * 0.95)), 0, 'f', 1)
            .arg(s.last(), 0, 'f', 1);
    }
};

} // namespace

class BusyHistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loadsAndDiscoveryKeepWorkingUnderWrites();
    void heldLockMakesEveryReadCountAsNothingFound();
    void verificationWaitsOutAHeldLock();
    void verificationGivesUpWhenTheLockOutlastsTheWait();
    void runVerifiesEverySendWhileLocksComeAndGo();

private:
    int threadsFound() const;
    QString recordSend(const QString &phone, int settleMs, const QString &outcome);
    std::optional<SentRecord> waitForRecord(const QString &phone, qint64 since, double timeout, qint64 *elapsedMs);

    ModelFixture f;
    SystemClock realClock;
    std::unique_ptr<DriverProcess> writer;
    Timings busyLoads;
};

void BusyHistoryTest::initTestCase()
{
    writer = std::make_unique<DriverProcess>(QStringList { QStringLiteral("busy-writer"), f.home.historyFile() });
    QVERIFY(writer->start());
    QVERIFY(writer->waitForLine(QStringLiteral("ready"), 20s));
    writer->write(QStringLiteral("seed %1").arg(kSeeded));
    QVERIFY(writer->waitForLine(QStringLiteral("seeded"), 60s));

    for (int i = 0; i < kWithHistory; ++i)
        f.store->add(
            QStringLiteral("p%1").arg(i), QStringLiteral("Given%1").arg(i), QStringLiteral("Family"), seededHandle(i));
    for (int i = 0; i < 20; ++i)
        f.store->add(QStringLiteral("n%1").arg(i), QStringLiteral("New%1").arg(i), QString(),
            QStringLiteral("+1555300%1").arg(i, 4, 10, QLatin1Char('0')));
    f.clock.setNow(QDateTime::currentDateTimeUtc()); // the seeded history is of the last few weeks
    AppModel &m = f.makeModel();
    AppConfig c = m.config();
    c.senderNumber = kLine;
    c.selectedListId = QStringLiteral("__all_contacts__");
    m.setConfig(c);
    m.plan()->setRunName(QStringLiteral("Busy"));

    // Messages' everyday traffic from here on: inserts of new texts and updates of older ones.
    writer->write(QStringLiteral("rate 400"));
}

void BusyHistoryTest::cleanupTestCase()
{
    qInfo("list load of %d people on a %d-message history under continuous writes: %s", kWithHistory + 20, kSeeded,
        qPrintable(busyLoads.summary()));
    if (writer) {
        writer->write(QStringLiteral("quit"));
        if (writer->waitForLine(QStringLiteral("wrote"), 10s))
            qInfo("the other process %s", qPrintable(writer->lines().last()));
        writer->waitForExit(10s);
    }
}

int BusyHistoryTest::threadsFound() const
{
    const QList<Recipient> &people = f.model->recipients()->recipients();
    return int(std::count_if(people.cbegin(), people.cend(), [](const Recipient &r) { return r.thread.has_value(); }));
}

QString BusyHistoryTest::recordSend(const QString &phone, int settleMs, const QString &outcome)
{
    writer->write(QStringLiteral("record %1 iMessage %2 %3 %4").arg(phone, kLine).arg(settleMs).arg(outcome));
    return writer->waitForLine(QStringLiteral("recorded"), 20s) ? writer->lines().last() : QString();
}

std::optional<SentRecord> BusyHistoryTest::waitForRecord(
    const QString &phone, qint64 since, double timeout, qint64 *elapsedMs)
{
    QElapsedTimer t;
    t.start();
    Worker worker;
    const std::optional<SentRecord> r
        = QCoro::waitFor(MessagesDB::waitForRecord(worker, realClock, phone, since, timeout));
    *elapsedMs = t.elapsed();
    return r;
}

void BusyHistoryTest::loadsAndDiscoveryKeepWorkingUnderWrites()
{
    AppModel &m = *f.model;
    QElapsedTimer phase;
    phase.start();
    int discoveries = 0;
    while (phase.elapsed() < 5000) {
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(m.recipients()->loadRecipientsTask());
        busyLoads.add(t);
        QVERIFY2(!m.alert(), qPrintable(m.alertText()));
        QCOMPARE(m.recipients()->recipients().size(), qsizetype(kWithHistory + 20));
        // Every conversation is found while the writer writes; nobody gets a spurious notice.
        QCOMPARE(threadsFound(), kWithHistory);
        QCoro::waitFor(m.history()->refreshTask());
        QVERIFY2(m.history()->readable(), qPrintable(m.history()->historyError()));
        QVERIFY(m.history()->numbers().size() >= 2);
        QCOMPARE(m.history()->numbers().at(0).number, kLine);
        ++discoveries;
    }
    qInfo("under continuous writes: %s; %d number discoveries, all without error", qPrintable(busyLoads.summary()),
        discoveries);
}

void BusyHistoryTest::heldLockMakesEveryReadCountAsNothingFound()
{
    AppModel &m = *f.model;
    writer->write(QStringLiteral("lock 2500"));
    QVERIFY(writer->waitForLine(QStringLiteral("locked"), 10s));

    QElapsedTimer t;
    t.start();
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    const qint64 lockedLoadMs = t.elapsed();
    // The list still loads, with no message and no wait; it only cannot tell whose conversation is where.
    QVERIFY2(!m.alert(), qPrintable(m.alertText()));
    QCOMPARE(m.recipients()->recipients().size(), qsizetype(kWithHistory + 20));
    QCOMPARE(threadsFound(), 0);
    QVERIFY(!m.recipients()->loading());

    // A lock is not a missing permission: the check leaves the last state standing instead of bringing up
    // the Full Disk Access help.
    QCoro::waitFor(m.history()->refreshTask());
    const bool dbOKUnderLock = m.history()->readable();
    const QString errorUnderLock = m.history()->historyError();

    QVERIFY(writer->waitForLine(QStringLiteral("unlocked"), 10s));
    QCoro::waitFor(m.history()->refreshTask());
    QVERIFY2(m.history()->readable(), qPrintable(m.history()->historyError()));
    QCoro::waitFor(m.recipients()->loadRecipientsTask());
    QCOMPARE(threadsFound(), kWithHistory);
    qInfo("under a held lock: the load took %lld ms with no message and no conversations; the history check "
          "gave dbOK %s, \"%s\"; after the lock everything reads again",
        lockedLoadMs, dbOKUnderLock ? "true" : "false", qPrintable(errorUnderLock));
    QVERIFY(dbOKUnderLock);
    QVERIFY(errorUnderLock.isEmpty());
    QVERIFY(lockedLoadMs < 1000);
}

void BusyHistoryTest::verificationWaitsOutAHeldLock()
{
    const QString phone = QStringLiteral("+15551110001");
    const qint64 since = HistoryTime::fromDateTime(realClock.now()) - 1'000'000'000;
    QVERIFY(!recordSend(phone, 0, QStringLiteral("delivered")).isEmpty());
    writer->write(QStringLiteral("lock 3000"));
    QVERIFY(writer->waitForLine(QStringLiteral("locked"), 10s));
    qint64 ms = 0;
    const std::optional<SentRecord> r = waitForRecord(phone, since, 10, &ms);
    // The polls during the lock found nothing; the first after it found the settled send.
    QVERIFY(r);
    QVERIFY(r->delivered && r->error == 0);
    QCOMPARE(r->line, kLine);
    QVERIFY2(ms >= 1900 && ms < 8000, qPrintable(QString::number(ms)));
    QVERIFY(writer->waitForLine(QStringLiteral("unlocked"), 10s));
}

void BusyHistoryTest::verificationGivesUpWhenTheLockOutlastsTheWait()
{
    const QString phone = QStringLiteral("+15551110002");
    const qint64 since = HistoryTime::fromDateTime(realClock.now()) - 1'000'000'000;
    QVERIFY(!recordSend(phone, 0, QStringLiteral("delivered")).isEmpty());
    writer->write(QStringLiteral("lock 5000"));
    QVERIFY(writer->waitForLine(QStringLiteral("locked"), 10s));
    qint64 ms = 0;
    // Every poll of a 3-second wait meets the lock: nothing found, not an error.
    QVERIFY(!waitForRecord(phone, since, 3, &ms));
    QVERIFY(writer->waitForLine(QStringLiteral("unlocked"), 10s));
    QVERIFY(waitForRecord(phone, since, 3, &ms));
}

void BusyHistoryTest::runVerifiesEverySendWhileLocksComeAndGo()
{
    // Messages settles each text 0.5 to 3 seconds after it was handed over; meanwhile it takes a lock of
    // 1.2 seconds every 2.5 seconds, and the list is reloaded twice a second.
    writer->write(QStringLiteral("auto-lock 2500 1200"));
    f.scripts.decide = [this](const QString &script) -> ScriptOutcome {
        const QString phone = script.section(QLatin1Char('"'), 3, 3);
        const int settle = 500 + int(phone.right(1).toInt()) * 500;
        if (recordSend(phone, settle, QStringLiteral("delivered")).isEmpty())
            return { ScriptOutcome::Failed, QStringLiteral("the busy writer did not answer") };
        return {};
    };
    MessagesTransport transport(f.scripts);
    Runner runner(transport, realClock, f.random, f.keepAwake);
    QList<Item> items;
    for (int i = 0; i < 6; ++i)
        items.append(Item {
            QStringLiteral("Person %1").arg(i), QStringLiteral("+1555111200%1").arg(i), QStringLiteral("Hello") });
    AppConfig config;
    config.senderNumber = kLine;
    config.delayMin = 0;
    config.delayMax = 0;
    config.sendingStart = QStringLiteral("any time");

    Timings lockedLoads;
    int loadsDuringRun = 0, loadsThatMetALock = 0;
    QTimer reload;
    QObject::connect(&reload, &QTimer::timeout, [&] {
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(f.model->recipients()->loadRecipientsTask());
        lockedLoads.add(t);
        ++loadsDuringRun;
        if (threadsFound() == 0)
            ++loadsThatMetALock;
        QVERIFY(!f.model->alert());
    });
    reload.start(500);
    runner.start(QStringLiteral("Busy run"), items, config);
    QVERIFY(runner.runTask());
    QCoro::waitFor(*runner.runTask());
    reload.stop();
    f.scripts.decide = nullptr;
    writer->write(QStringLiteral("auto-lock 0 0"));

    QCOMPARE(runner.state(), Runner::State::done);
    QCOMPARE(runner.log().size(), qsizetype(items.size()));
    for (const LogEntry &e : runner.log()) {
        QVERIFY2(e.status == QLatin1String("sent"),
            qPrintable(e.phone + QLatin1Char(' ') + e.status + QLatin1Char(' ') + e.detail));
        QCOMPARE(e.line, kLine);
    }
    QCOMPARE(runner.failedCount(), 0);
    qInfo("a run of %lld texts under writes and recurring locks: every send verified as sent, none missed; "
          "%d list loads meanwhile, %d of them during a lock, none with a message (%s)",
        qlonglong(items.size()), loadsDuringRun, loadsThatMetALock, qPrintable(lockedLoads.summary()));
}

QTEST_GUILESS_MAIN(BusyHistoryTest)
#include "test_busy_history.moc"
