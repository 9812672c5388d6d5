#include "SystemClock.h"

#include <qcoro/qcorotimer.h>

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

QCoro::Task<> SystemClock::sleep(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0)
        co_return;
    co_await QCoro::sleepFor(duration);
}
