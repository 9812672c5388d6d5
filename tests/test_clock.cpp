#include <ManualClock.h>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <SystemRandomSource.h>
#include <qcoro/qcorofuture.h>

using namespace std::chrono_literals;

class ClockTest : public QObject
{
    Q_OBJECT

private slots:
    void sleeperResumesAtExactVirtualTime();
    void sleepersWakeInDeadlineOrder();
    void zeroSleepDoesNotSuspend();
    void drainWaitsForWorkerThreads();
    void systemDrawStaysInRange();
};

namespace {
QCoro::Task<> sleepAndRecord(ManualClock &clock, std::chrono::milliseconds d, QList<QPair<QString, qint64>> &log,
                             QString name, qint64 startMs)
{
    co_await clock.sleep(d);
    log.append({name, clock.now().toMSecsSinceEpoch() - startMs});
}
int sumTo(int n)
{
    int sum = 0;
    for (int i = 1; i <= n; ++i)
        sum += i % 7;
    return sum;
}

// Work handed to worker threads one piece after another, then a sleep, then more: a send's verification.
QCoro::Task<> workSleepWork(ManualClock &clock, int pieces, QList<qint64> &done, qint64 startMs)
{
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < pieces; ++i) {
            const QFuture<int> piece = QtConcurrent::run(sumTo, 100000);
            co_await piece;
        }
        done.append(clock.now().toMSecsSinceEpoch() - startMs);
        if (round == 0)
            co_await clock.sleep(1s);
    }
}
} // namespace

void ClockTest::sleeperResumesAtExactVirtualTime()
{
    ManualClock clock;
    const qint64 start = clock.now().toMSecsSinceEpoch();
    QList<QPair<QString, qint64>> log;
    QElapsedTimer real;
    real.start();
    auto task = sleepAndRecord(clock, 30s, log, QStringLiteral("a"), start);
    QVERIFY(log.isEmpty());
    clock.advance(29999ms);
    QVERIFY(log.isEmpty());
    clock.advance(1ms);
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().second, 30000);
    QVERIFY(task.isReady());
    QVERIFY(real.elapsed() < 1000);
}

void ClockTest::sleepersWakeInDeadlineOrder()
{
    ManualClock clock;
    const qint64 start = clock.now().toMSecsSinceEpoch();
    QList<QPair<QString, qint64>> log;
    auto t1 = sleepAndRecord(clock, 60s, log, QStringLiteral("late"), start);
    auto t2 = sleepAndRecord(clock, 2s, log, QStringLiteral("early"), start);
    auto t3 = sleepAndRecord(clock, 2s, log, QStringLiteral("early-second"), start);
    auto t4 = sleepAndRecord(clock, 30s, log, QStringLiteral("middle"), start);
    clock.advance(120s);
    const QList<QPair<QString, qint64>> expected{
        {QStringLiteral("early"), 2000},
        {QStringLiteral("early-second"), 2000},
        {QStringLiteral("middle"), 30000},
        {QStringLiteral("late"), 60000},
    };
    QCOMPARE(log, expected);
    QCOMPARE(clock.now().toMSecsSinceEpoch() - start, 120000);
}

void ClockTest::zeroSleepDoesNotSuspend()
{
    ManualClock clock;
    QList<QPair<QString, qint64>> log;
    auto t = sleepAndRecord(clock, 0ms, log, QStringLiteral("now"), clock.now().toMSecsSinceEpoch());
    QCOMPARE(log.size(), 1);
    QCOMPARE(clock.sleepers(), 0);
}

void ClockTest::drainWaitsForWorkerThreads()
{
    ManualClock clock;
    const qint64 start = clock.now().toMSecsSinceEpoch();
    QList<qint64> done;
    auto task = workSleepWork(clock, 20, done, start);
    ManualClock::drain();
    // Every piece came back and the work went on to its sleep, with no virtual time passing.
    QCOMPARE(done, QList<qint64> { 0 });
    QCOMPARE(clock.sleepers(), 1);
    clock.advance(1s);
    QCOMPARE(done, (QList<qint64> { 0, 1000 }));
    QVERIFY(task.isReady());
}

void ClockTest::systemDrawStaysInRange()
{
    SystemRandomSource r;
    for (int i = 0; i < 1000; ++i)
        QVERIFY(r.draw53() <= RandomSource::kMax);
}

QTEST_GUILESS_MAIN(ClockTest)
#include "test_clock.moc"
