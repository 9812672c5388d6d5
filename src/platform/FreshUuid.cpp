#include "FreshUuid.h"

#include <QRandomGenerator>
#include <random>

namespace {

std::mt19937_64 seeded()
{
    quint32 seed[8];
    QRandomGenerator::system()->fillRange(seed);
    std::seed_seq sequence(std::begin(seed), std::end(seed));
    return std::mt19937_64(sequence);
}

} // namespace

QUuid freshUuid()
{
    thread_local std::mt19937_64 generator = seeded();
    const quint64 a = generator();
    const quint64 b = generator();
    // Version 4 and the RFC 4122 variant; the other 122 bits are random.
    return QUuid(uint(a >> 32), ushort(a >> 16), ushort((a & 0x0fff) | 0x4000), uchar(((b >> 56) & 0x3f) | 0x80),
        uchar(b >> 48), uchar(b >> 40), uchar(b >> 32), uchar(b >> 24), uchar(b >> 16), uchar(b >> 8), uchar(b));
}
