#include "FreshUuidSeries.h"

#include "FreshUuid.h"

#include <cstring>

namespace {

// The finaliser of MurmurHash3: a bijection of 64-bit words in which every input bit reaches every output bit.
quint64 mixed(quint64 x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

constexpr quint64 inverseOf(quint64 odd)
{
    // Newton's iteration doubles the bits that are right each time: 3, 6, 12, 24, 48, 96.
    quint64 x = odd;
    for (int i = 0; i < 5; ++i)
        x *= 2 - odd * x;
    return x;
}

quint64 unmixed(quint64 x)
{
    constexpr quint64 first = inverseOf(0xff51afd7ed558ccdULL), second = inverseOf(0xc4ceb9fe1a85ec53ULL);
    static_assert(0xff51afd7ed558ccdULL * first == 1 && 0xc4ceb9fe1a85ec53ULL * second == 1);
    x ^= x >> 33; // its own inverse: the shift is more than half the word
    x *= second;
    x ^= x >> 33;
    x *= first;
    x ^= x >> 33;
    return x;
}

} // namespace

FreshUuidSeries::FreshUuidSeries()
{
    const QUuid key = freshUuid();
    static_assert(sizeof key == sizeof m_key);
    std::memcpy(m_key, &key, sizeof m_key);
}

QUuid FreshUuidSeries::at(quint64 n) const
{
    // Distinct places give distinct halves before the version and variant bits are set.
    const quint64 high = mixed(n + m_key[0]);
    const quint64 low = mixed((n ^ m_key[1]) + high);
    return version4Uuid(high, low);
}

qint64 FreshUuidSeries::indexOf(const QUuid &id, quint64 count) const
{
    // The high half lost four bits to the version; each of the sixteen ways to fill them back is tried.
    const quint64 known = (quint64(id.data1) << 32) | (quint64(id.data2) << 16) | (id.data3 & 0x0fff);
    for (quint64 nibble = 0; nibble < 16; ++nibble) {
        const quint64 n = unmixed(known | (nibble << 12)) - m_key[0];
        if (n < count && at(n) == id)
            return qint64(n);
    }
    return -1;
}
