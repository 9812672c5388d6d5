#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <coroutine>

// Continues the awaiting coroutine on a later turn of the event loop, after the current event has been
// handled: the caller of an operation returns before its task does more, and a wake-up delivered by an
// object may finish before that object goes. Tied to `context`: when it is gone the coroutine is never
// resumed.
struct NextTurn
{
    QObject *context = QCoreApplication::instance();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        QMetaObject::invokeMethod(
            context, [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};
