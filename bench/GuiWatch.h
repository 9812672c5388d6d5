#pragma once

#include <QList>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// How long the GUI thread goes without answering. A thread of its own posts a tiny event to an object of
// the GUI thread and waits for it to be handled; one millisecond after the answer it posts the next. Every
// answer that came later than a couple of milliseconds is kept as an interval (posted, answered): the GUI
// thread handled no posted event for that long, so it could neither repaint nor react to a click. The
// resolution is the one-millisecond pause plus the scheduler's latency on a loaded machine; a late
// answer is never shorter than the block it reports.
//
// The probe's own code on the GUI thread (finding items in the window) is marked with Busy and taken out
// of the blocks, so only the application's time counts.
class GuiWatch : public QObject
{
public:
    static std::int64_t now(); // CLOCK_MONOTONIC in nanoseconds, the clock every probe figure uses

    GuiWatch(); // lives on the thread that makes it, which must be the GUI thread
    ~GuiWatch() override;

    std::int64_t started() const { return m_started; }

    // The longest time within [from, to] during which the GUI thread did not answer, in nanoseconds.
    std::int64_t longestBlock(std::int64_t from, std::int64_t to) const;
    // The probe's own time on the GUI thread within [from, to].
    std::int64_t ownTimeWithin(std::int64_t from, std::int64_t to) const;
    // Whether every answer in the last `ms` came within `lateMs`.
    bool quietFor(int ms, int lateMs) const;

    // Marks a stretch of the probe's own work on the GUI thread.
    class Busy
    {
    public:
        explicit Busy(GuiWatch &watch);
        ~Busy();
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        GuiWatch &m_watch;
        std::int64_t m_from;
    };

protected:
    bool event(QEvent *event) override;

private:
    struct Span
    {
        std::int64_t from;
        std::int64_t to;
    };
    void ping();

    QList<Span> m_blocks; // GUI thread only
    QList<Span> m_own; // GUI thread only
    std::int64_t m_started = 0;

    std::mutex m_lock;
    std::condition_variable m_answered;
    bool m_waiting = false;
    bool m_stop = false;
    std::thread m_thread;
};
