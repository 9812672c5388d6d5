#include "ManualClock.h"

#include <QCoreApplication>
#include <QThreadPool>

struct ManualClock::Awaiter
{
    ManualClock *clock;
    qint64 deadline;
    bool await_ready() const noexcept { return deadline <= clock->m_nowMs; }
    void await_suspend(std::coroutine_handle<> h) { clock->m_sleepers.emplace(std::make_pair(deadline, clock->m_seq++), h); }
    void await_resume() const noexcept {}
};

ManualClock::ManualClock(QDateTime start)
    : m_nowMs(start.toMSecsSinceEpoch())
{
}

QDateTime ManualClock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_nowMs);
}

QCoro::Task<> ManualClock::sleep(std::chrono::milliseconds duration)
{
    co_await Awaiter{this, m_nowMs + std::max<qint64>(0, duration.count())};
}

void ManualClock::setNow(const QDateTime &t)
{
    m_nowMs = t.toMSecsSinceEpoch();
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = m_nowMs + by.count();
    drain();
    while (!m_sleepers.empty() && m_sleepers.begin()->first.first <= target) {
        auto it = m_sleepers.begin();
        m_nowMs = std::max(m_nowMs, it->first.first);
        auto handle = it->second;
        m_sleepers.erase(it);
        handle.resume();
        drain();
    }
    m_nowMs = std::max(m_nowMs, target);
}

QDateTime ManualClock::nextDeadline() const
{
    if (m_sleepers.empty())
        return {};
    return QDateTime::fromMSecsSinceEpoch(m_sleepers.begin()->first.first);
}

void ManualClock::drain()
{
    if (!QCoreApplication::instance())
        return;
    // Work handed to worker threads comes back as posted events, and what those resume may hand out more:
    // settle until the pool is idle and a few rounds of events brought nothing new to it.
    QThreadPool *pool = QThreadPool::globalInstance();
    for (int quiet = 0; quiet < 3;) {
        pool->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        quiet = pool->activeThreadCount() == 0 ? quiet + 1 : 0;
    }
}
