#pragma once

#include <QDateTime>
#include <QObject>
#include <chrono>
#include <qcoro/qcorotask.h>

// The one source of time for everything outside this folder: wall time for history dates, log times and
// sending hours, and suspending sleeps for every wait. Tests drive a ManualClock instead of waiting.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration) = 0;
};
