#pragma once

#include "Clock.h"

#include <QTimeZone>
#include <coroutine>
#include <map>
#include <utility>

// Virtual time for tests. Sleepers resume in deadline order (ties in the order they went to sleep) when
// the test advances the clock; after each wake-up the clock drains: it waits for the global thread pool's
// workers and delivers the events they and the woken work posted, until nothing is left, so queued work and
// worker-thread reads settle before the next sleeper runs.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2025, 3, 14), QTime(12, 0), QTimeZone::utc()));

    QDateTime now() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;

    void setNow(const QDateTime &t);
    // Moves virtual time forward by `by`, waking every sleeper whose deadline falls inside.
    void advance(std::chrono::milliseconds by);
    // Advances in steps of `step` until `done()` holds or `limit` of virtual time has passed. Returns done().
    template<typename Pred>
    bool advanceUntil(Pred done, std::chrono::milliseconds limit, std::chrono::milliseconds step = std::chrono::milliseconds(100))
    {
        drain();
        auto passed = std::chrono::milliseconds(0);
        while (!done() && passed < limit) {
            advance(step);
            passed += step;
        }
        return done();
    }
    int sleepers() const { return int(m_sleepers.size()); }
    // Deadline of the earliest sleeper, or an invalid time when nobody sleeps.
    QDateTime nextDeadline() const;

    // Waits for the global thread pool and delivers posted events, round after round, until neither has more.
    static void drain();

private:
    struct Awaiter;
    qint64 m_nowMs;
    quint64 m_seq = 0;
    std::map<std::pair<qint64, quint64>, std::coroutine_handle<>> m_sleepers;
};
