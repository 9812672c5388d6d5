#include "FreshUuid.h"

#include <QRandomGenerator>

namespace {

// xoshiro256++ (Blackman and Vigna): 256 bits of state, seeded from the system's random source.
class Xoshiro
{
public:
    Xoshiro()
    {
        do
            QRandomGenerator::system()->fillRange(m_s);
        while ((m_s[0] | m_s[1] | m_s[2] | m_s[3]) == 0);
    }
    quint64 next()
    {
        const quint64 out = rotl(m_s[0] + m_s[3], 23) + m_s[0];
        const quint64 t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = rotl(m_s[3], 45);
        return out;
    }

private:
    static quint64 rotl(quint64 x, int k) { return (x << k) | (x >> (64 - k)); }
    quint64 m_s[4];
};

Xoshiro &generator()
{
    thread_local Xoshiro g;
    return g;
}

} // namespace

QUuid version4Uuid(quint64 a, quint64 b)
{
    // Version 4 and the RFC 4122 variant; the other 122 bits are random.
    return QUuid(uint(a >> 32), ushort(a >> 16), ushort((a & 0x0fff) | 0x4000), uchar(((b >> 56) & 0x3f) | 0x80),
        uchar(b >> 48), uchar(b >> 40), uchar(b >> 32), uchar(b >> 24), uchar(b >> 16), uchar(b >> 8), uchar(b));
}

QUuid freshUuid()
{
    Xoshiro &g = generator();
    const quint64 a = g.next();
    const quint64 b = g.next();
    return version4Uuid(a, b);
}
