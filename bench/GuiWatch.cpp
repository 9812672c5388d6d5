/*
 * Measures how long the GUI thread leaves a posted event unhandled. A watcher thread keeps one
 * ping in flight: ping() notes the time and posts, event() on the GUI thread compares that with
 * the time of handling, keeps a late answer as a span and wakes the watcher for the next round.
 * The span lists are used without a lock, so the queries and Busy belong on the GUI thread; m_lock
 * guards just the two flags shared with the watcher.
 */
#include "GuiWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <ctime>

namespace {

// Answers later than this are kept; anything shorter is the cost of the event itself.
constexpr std::int64_t kKeepNs = 2'000'000;
constexpr auto kPause = std::chrono::milliseconds(1);

QEvent::Type pingType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

class Ping : public QEvent
{
public:
    explicit Ping(std::int64_t at)
        : QEvent(pingType())
        , postedAt(at)
    { }
    const std::int64_t postedAt;
};

std::atomic<std::int64_t> g_outstanding { 0 }; // when the unanswered ping was posted, 0 when none is

} // namespace

std::int64_t GuiWatch::now()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

GuiWatch::GuiWatch()
    : m_started(now())
{
    m_thread = std::thread([this] {
        std::unique_lock lock(m_lock);
        while (!m_stop) {
            // Raised before the ping is posted: the GUI thread may answer before wait() begins,
            // and raising it afterwards would wipe out that answer and leave the watcher waiting.
            m_waiting = true;
            lock.unlock();
            ping();
            lock.lock();
            m_answered.wait(lock, [this] { return !m_waiting || m_stop; });
            if (m_stop)
                break;
            lock.unlock();
            std::this_thread::sleep_for(kPause);
            lock.lock();
        }
    });
}

GuiWatch::~GuiWatch()
{
    {
        std::lock_guard g(m_lock);
        m_stop = true;
    }
    m_answered.notify_all();
    m_thread.join();
}

void GuiWatch::ping()
{
    const std::int64_t at = now();
    g_outstanding.store(at);
    QCoreApplication::postEvent(this, new Ping(at));
}

bool GuiWatch::event(QEvent *event)
{
    if (event->type() != pingType())
        return QObject::event(event);
    const std::int64_t answered = now();
    const std::int64_t posted = static_cast<Ping *>(event)->postedAt;
    g_outstanding.store(0);
    if (answered - posted >= kKeepNs)
        m_blocks.append({ posted, answered });
    {
        std::lock_guard g(m_lock);
        m_waiting = false;
    }
    m_answered.notify_one();
    return true;
}

std::int64_t GuiWatch::ownTimeWithin(std::int64_t from, std::int64_t to) const
{
    // The spans are in time order and never overlap: start at the first one that ends after `from`.
    auto it = std::partition_point(m_own.cbegin(), m_own.cend(), [from](const Span &s) { return s.to <= from; });
    std::int64_t sum = 0;
    for (; it != m_own.cend() && it->from < to; ++it)
        sum += std::min(to, it->to) - std::max(from, it->from);
    return sum;
}

std::int64_t GuiWatch::longestBlock(std::int64_t from, std::int64_t to) const
{
    std::int64_t longest = 0;
    for (const Span &b : m_blocks) {
        const std::int64_t a = std::max(from, b.from);
        const std::int64_t z = std::min(to, b.to);
        // The block is clipped first: one from 0 to 50 ms, asked about from 20 to 100 ms with 5 ms
        // of own time in the shared part, counts as 25 ms.
        if (z > a)
            longest = std::max(longest, z - a - ownTimeWithin(a, z));
    }
    return longest;
}

bool GuiWatch::quietFor(int ms, int lateMs) const
{
    const std::int64_t t = now();
    const std::int64_t since = t - std::int64_t(ms) * 1'000'000;
    const std::int64_t late = std::int64_t(lateMs) * 1'000'000;
    if (m_started > since)
        return false;
    // The ping waiting behind the event being handled now counts as late once it is.
    const std::int64_t outstanding = g_outstanding.load();
    if (outstanding != 0 && t - outstanding > late)
        return false;
    // Spans are appended in time order, so the walk back can stop at the first that ended before
    // the window. One that straddles its start is judged at full length.
    for (auto it = m_blocks.crbegin(); it != m_blocks.crend() && it->to > since; ++it) {
        if (it->to - it->from - ownTimeWithin(it->from, it->to) > late)
            return false;
    }
    return true;
}

GuiWatch::Busy::Busy(GuiWatch &watch)
    : m_watch(watch)
    , m_from(now())
{ }

// The span is added when the object dies, so Busy objects must not nest: the outer span would
// overlap the inner one and ownTimeWithin() would count that time twice.
GuiWatch::Busy::~Busy()
{
    m_watch.m_own.append({ m_from, now() });
}
