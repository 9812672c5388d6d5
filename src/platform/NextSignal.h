#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <utility>

namespace NextSignalDetail {

// The receiving end of one wait, in the waiting thread. Everything that can end the wait (the signal, the
// limit, the sender going) reaches it here, and only the first does anything.
class Receiver : public QObject
{
public:
    std::coroutine_handle<> waiting;
    QList<QMetaObject::Connection> connections;
    QTimer *limit = nullptr;
    bool ended = false;
    bool came = false;
    bool resuming = false;

    void cut()
    {
        for (const QMetaObject::Connection &c : std::as_const(connections))
            QObject::disconnect(c);
        connections.clear();
        if (limit)
            limit->stop();
    }

    void end(bool signalled)
    {
        if (ended)
            return;
        ended = true;
        came = signalled;
        cut();
        // From the event loop, never inside the emission: the emitter goes on after its emit, and the waiting
        // coroutine may destroy it. Posted to this object, so it is dropped if the wait is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                resuming = true;
                const std::coroutine_handle<> h = waiting;
                waiting = {};
                if (h)
                    h.resume(); // `this` may be gone once this returns
            },
            Qt::QueuedConnection);
    }
};

} // namespace NextSignalDetail

// The wait of a coroutine for the next emission of one signal:
//
//     const bool came = co_await NextSignal(&process, &ProcessEnd::ended, 2min);
//
// true when the signal came; false when `limit` passed first or the sender was destroyed. Single-shot: the
// first of these ends the wait and cuts its connections, so a second emission, even in the same turn of the
// event loop, reaches nothing. The coroutine goes on from the event loop of its own thread on a later turn.
// If the waiting coroutine's frame is destroyed while it waits, or after the wait ended but before it went on,
// the wait goes with it: nothing it left behind is called again.
template<typename Sender, typename Signal> class NextSignal
{
public:
    static constexpr std::chrono::milliseconds kNoLimit { -1 };

    NextSignal(Sender *sender, Signal signal, std::chrono::milliseconds limit = kNoLimit)
        : m_sender(sender)
        , m_signal(signal)
        , m_limit(limit)
    { }
    // The state of a wait under way is all in its receiver, so an awaiter may move (g++ moves the operand
    // of co_await into the coroutine's frame).
    NextSignal(NextSignal &&other) noexcept
        : m_sender(other.m_sender)
        , m_signal(other.m_signal)
        , m_limit(other.m_limit)
        , m_receiver(std::exchange(other.m_receiver, nullptr))
    { }
    NextSignal(const NextSignal &) = delete;
    NextSignal &operator=(const NextSignal &) = delete;
    NextSignal &operator=(NextSignal &&) = delete;
    ~NextSignal()
    {
        if (!m_receiver)
            return;
        m_receiver->cut();
        m_receiver->waiting = {};
        // Destroyed from inside the receiver's own event (the usual way: the coroutine went on from there and
        // is done with the wait), it goes once that event is over.
        if (m_receiver->resuming)
            m_receiver->deleteLater();
        else
            delete m_receiver;
    }

    bool await_ready() const noexcept { return m_sender.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto *r = new NextSignalDetail::Receiver;
        m_receiver = r;
        r->waiting = waiting;
        // The receiver's thread decides: an emission on another thread is queued to it.
        r->connections.append(QObject::connect(m_sender.data(), m_signal, r, [r](auto &&...) { r->end(true); }));
        r->connections.append(QObject::connect(m_sender.data(), &QObject::destroyed, r, [r] { r->end(false); }));
        if (m_limit >= std::chrono::milliseconds::zero()) {
            r->limit = new QTimer(r);
            r->limit->setSingleShot(true);
            QObject::connect(r->limit, &QTimer::timeout, r, [r] { r->end(false); });
            r->limit->start(m_limit);
        }
    }
    bool await_resume() const noexcept { return m_receiver && m_receiver->came; }

private:
    QPointer<Sender> m_sender;
    Signal m_signal;
    std::chrono::milliseconds m_limit;
    NextSignalDetail::Receiver *m_receiver = nullptr;
};
