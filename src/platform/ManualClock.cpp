#include "ManualClock.h"

#include <QCoreApplication>
#include <QEvent>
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

namespace {

// Counts the events that carry work back to this thread: queued calls (a coroutine continued on a later
// turn, a signal awaited across threads) and the reports of finished worker-thread tasks.
class HandBackCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall || event->type() == QEvent::FutureCallOut)
            ++count;
        return false;
    }
};

// A chain of hand-backs longer than this is a loop, not work; the limit keeps a test from hanging on it.
constexpr int kMaxRounds = 1000;

} // namespace

void ManualClock::drain()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Work on a worker thread comes back as a posted event, and what that event resumes may hand out more
    // work: rounds go on until one finds the pool idle and delivers nothing, so virtual time never moves
    // while a read is still on its way.
    HandBackCounter counter;
    app->installEventFilter(&counter);
    for (int round = 0;; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        const int before = counter.count;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (counter.count == before && QThreadPool::globalInstance()->activeThreadCount() == 0 && round >= 2)
            break;
        if (round == kMaxRounds) {
            qWarning("ManualClock: work is still being handed back after %d rounds", kMaxRounds);
            break;
        }
    }
    app->removeEventFilter(&counter);
}
