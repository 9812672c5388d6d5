#pragma once

#include <QEventLoop>
#include <exception>
#include <optional>
#include <qcorotask.h>

// Waits for a task in a nested event loop and hands back its value or rethrows its exception. QCoro's own
// waitFor drops an exception and then waits for ever.
namespace AwaitDetail {

// Free functions, not lambdas: g++ 12 mishandles a lambda's captures across a co_await.
template<class T>
QCoro::Task<> run(QCoro::Task<T> task, std::optional<T> *value, std::exception_ptr *error, bool *done, QEventLoop *loop)
{
    try {
        T v = co_await task;
        *value = std::move(v);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline QCoro::Task<> runVoid(QCoro::Task<> task, std::exception_ptr *error, bool *done, QEventLoop *loop)
{
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

} // namespace AwaitDetail

template<class T> T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<> runner = AwaitDetail::run(std::move(task), &value, &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void await(QCoro::Task<> task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<> runner = AwaitDetail::runVoid(std::move(task), &error, &done, &loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}
