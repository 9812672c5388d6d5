#pragma once

#include <QtGlobal>

// The random draw behind the wait between texts: an integer from 0 to 2^53 inclusive.
class RandomSource
{
public:
    static constexpr quint64 kMax = quint64(1) << 53;
    virtual ~RandomSource() = default;
    virtual quint64 draw53() = 0;
};
