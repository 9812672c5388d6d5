#pragma once

#include <QString>
#include <SendError.h>
#include <optional>
#include <qcoro/qcorotask.h>

// What a send came to: nothing when Messages took the text, else the error the user is shown. Tests await
// this rather than the send itself, since QCoro::waitFor never returns from a task that throws.
inline QCoro::Task<std::optional<QString>> refusalOf(QCoro::Task<> send)
{
    try {
        co_await send;
    } catch (const SendError &e) {
        co_return e.description();
    }
    co_return std::nullopt;
}
