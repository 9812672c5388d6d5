#include <ManualClock.h>
#include <QTest>
#include <SystemRandomSource.h>

using namespace std::chrono_literals;

class ClockTest : public QObject
{
    Q_OBJECT

private slots:
    void sleeperResumesAtExactVirtualTime();
    void sleepersWakeInDeadlineOrder();
    void zeroSleepDoesNotSuspend();
    void systemDrawStaysInRange();
};

namespace {
QCoro::Task<> sleepAndRecord(ManualClock &clock, std::chrono::milliseconds d, QList<QPair<QString, qint64>> &log,
                             QString name, qint64 startMs)
{
    co_await clock.sleep(d);
    log.append({name, clock.now().toMSecsSinceEpoch() - startMs});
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

void ClockTest::systemDrawStaysInRange()
{
    SystemRandomSource r;
    for (int i = 0; i < 1000; ++i)
        QVERIFY(r.draw53() <= RandomSource::kMax);
}

QTEST_GUILESS_MAIN(ClockTest)
#include "test_clock.moc"
