#include "SystemRandomSource.h"

#include <QRandomGenerator>

quint64 SystemRandomSource::draw53()
{
    // 2^53 + 1 outcomes; rejection keeps the draw uniform.
    constexpr quint64 range = kMax + 1;
    constexpr quint64 limit = (~quint64(0) / range) * range;
    quint64 v;
    do {
        v = QRandomGenerator::system()->generate64();
    } while (v >= limit);
    return v % range;
}
