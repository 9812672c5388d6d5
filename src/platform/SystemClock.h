#pragma once

#include "Clock.h"

class SystemClock : public Clock
{
public:
    QDateTime now() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
};
