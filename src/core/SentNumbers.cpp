#include "SentNumbers.h"

#include "LogEntry.h"

#include <QtEndian>
#include <cstring>

namespace {

// A number's key: "+" and 1 to 15 digits in one word, their count less one in the top four bits. Up to seven
// digits are kept as their value; eight and more as one nibble a digit, read eight bytes at a time from both
// ends of the text (which overlap, and cover it all). 0 when the text is not of that form.
constexpr int kCountShift = 60;

// The eight ASCII digits of `w` as eight nibbles, or -1 when a byte is not a digit.
qint64 digitNibbles(quint64 w)
{
    constexpr quint64 kHigh = 0xF0F0F0F0F0F0F0F0ULL, kThrees = 0x3030303030303030ULL;
    // Every high nibble 3, and no low nibble above 9 (adding 6 would carry into the high one).
    if ((w & kHigh) != kThrees || ((w + 0x0606060606060606ULL) & kHigh) != kThrees)
        return -1;
    quint64 x = w & 0x0F0F0F0F0F0F0F0FULL;
    x = (x | (x >> 4)) & 0x00FF00FF00FF00FFULL;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFULL;
    x = (x | (x >> 16)) & 0x00000000FFFFFFFFULL;
    return qint64(x);
}

quint64 packedBytes(const char *s, qsizetype n)
{
    if (n < 2 || n > 16 || s[0] != '+')
        return 0;
    const quint64 count = quint64(n - 1) << kCountShift;
    if (n <= 8) {
        quint64 value = 0;
        for (qsizetype i = 1; i < n; ++i) {
            const unsigned d = unsigned(uchar(s[i])) - unsigned('0');
            if (d > 9)
                return 0;
            value = value * 10 + d;
        }
        return count | value;
    }
    quint64 head, tail;
    std::memcpy(&head, s, 8);
    std::memcpy(&tail, s + n - 8, 8);
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        head = qbswap(head);
        tail = qbswap(tail);
    }
    // The '+' (the lowest byte) read as a '0', whose nibble is then dropped.
    const qint64 first = digitNibbles((head & ~quint64(0xFF)) | '0');
    const qint64 last = digitNibbles(tail);
    if (first < 0 || last < 0)
        return 0;
    return count | (quint64(last) << 28) | (quint64(first) >> 4);
}

quint64 packed(QStringView text)
{
    const qsizetype n = text.size();
    if (n < 2 || n > 16)
        return 0;
    char bytes[16];
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            return 0;
        bytes[i] = char(c);
    }
    return packedBytes(bytes, n);
}

QString unpacked(quint64 key)
{
    const int n = int(key >> kCountShift) + 1;
    char bytes[16];
    bytes[0] = '+';
    if (n <= 8) {
        quint64 value = key & ((quint64(1) << kCountShift) - 1);
        for (int i = n - 1; i >= 1; --i, value /= 10)
            bytes[i] = char('0' + value % 10);
    } else {
        for (int i = 1; i < 8; ++i)
            bytes[i] = char('0' + ((key >> (4 * (i - 1))) & 0xF));
        for (int j = 0; j < 8; ++j)
            bytes[n - 8 + j] = char('0' + ((key >> (28 + 4 * j)) & 0xF));
    }
    return QString::fromLatin1(bytes, n);
}

size_t slotOf(quint64 key, size_t mask)
{
    const quint64 h = key * 0x9E3779B97F4A7C15ULL;
    return size_t(h ^ (h >> 29)) & mask;
}

} // namespace

void SentNumbers::insert(QByteArrayView utf8)
{
    insert(Ready { packedBytes(utf8.data(), utf8.size()), utf8 });
}

SentNumbers::Ready SentNumbers::prepare(QByteArrayView utf8) const
{
    const quint64 key = packedBytes(utf8.data(), utf8.size());
    if (key)
        __builtin_prefetch(m_slots.data() + slotOf(key, m_slots.size() - 1));
    return Ready { key, utf8 };
}

void SentNumbers::insert(const Ready &number)
{
    if (number.key)
        insertPacked(number.key);
    else
        m_other.insert(QString::fromUtf8(number.utf8));
}

SentNumbers SentNumbers::of(const QList<LogEntry> &entries)
{
    SentNumbers out;
    for (const LogEntry &e : entries) {
        if (e.countsAsSent())
            out.insert(e.phone);
    }
    return out;
}

void SentNumbers::insert(const QString &phone)
{
    if (const quint64 key = packed(phone))
        insertPacked(key);
    else
        m_other.insert(phone);
}

void SentNumbers::reserve(qsizetype numbers)
{
    size_t capacity = m_slots.size();
    while (capacity < size_t(numbers) * 2)
        capacity *= 2;
    if (capacity == m_slots.size())
        return;
    std::vector<quint64> old(capacity);
    old.swap(m_slots);
    rehash(old);
}

bool SentNumbers::contains(QStringView phone) const
{
    const quint64 key = packed(phone);
    if (!key)
        return m_other.contains(phone.toString());
    const size_t mask = m_slots.size() - 1;
    for (size_t i = slotOf(key, mask);; i = (i + 1) & mask) {
        if (m_slots[i] == key)
            return true;
        if (m_slots[i] == 0)
            return false;
    }
}

void SentNumbers::insertPacked(quint64 key)
{
    if ((m_used + 1) * 2 > m_slots.size())
        grow();
    const size_t mask = m_slots.size() - 1;
    size_t i = slotOf(key, mask);
    while (m_slots[i] != 0 && m_slots[i] != key)
        i = (i + 1) & mask;
    // Whether the number was there already is a coin toss in a log (people come again from run to run): decided
    // without a branch.
    m_used += m_slots[i] == 0;
    m_slots[i] = key;
}

void SentNumbers::grow()
{
    std::vector<quint64> old(m_slots.size() * 2);
    old.swap(m_slots);
    rehash(old);
}

void SentNumbers::rehash(const std::vector<quint64> &old)
{
    const size_t mask = m_slots.size() - 1;
    for (const quint64 key : old) {
        if (key == 0)
            continue;
        size_t i = slotOf(key, mask);
        while (m_slots[i] != 0)
            i = (i + 1) & mask;
        m_slots[i] = key;
    }
}

QSet<QString> SentNumbers::toSet() const
{
    QSet<QString> out = m_other;
    out.reserve(size());
    for (const quint64 key : m_slots) {
        if (key != 0)
            out.insert(unpacked(key));
    }
    return out;
}

bool SentNumbers::operator==(const QSet<QString> &texts) const
{
    if (texts.size() != size())
        return false;
    for (const QString &t : texts) {
        if (!contains(t))
            return false;
    }
    return true;
}
