#pragma once

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QtEndian>
#include <cstring>
#include <vector>

struct LogEntry;

// The numbers a run name has already texted, as the question "was this one sent?" needs them. Nearly every
// number a log holds is E.164 ('+' and up to fifteen digits), which fits one 64-bit word: those are kept
// packed in a flat table, with no text made for them. Anything else in the phone field (a number typed
// another way, a damaged field) is kept as its text, so every answer is the one a set of the texts gives.
class SentNumbers
{
public:
    // The numbers of the entries that count as sent.
    static SentNumbers of(const QList<LogEntry> &entries);
    // The field's UTF-8 bytes as they lie in the log; bytes that are not UTF-8 read as the text reader
    // reads them (replaced).
    void insert(QByteArrayView utf8);
    // A number made ready to go in: packed, and the memory of its place in the table asked for. A reader of
    // many rows inserts each row's number while it reads the next, so that it seldom waits for that memory.
    struct Ready
    {
        quint64 key = 0;
        QByteArrayView utf8; // when it does not pack; a Ready made empty is no number at all, and goes in as nothing
    };
    Ready prepare(QByteArrayView utf8) const;
    void insert(const Ready &number);
    void insert(const QString &phone);
    // Room for this many numbers without growing.
    void reserve(qsizetype numbers);
    bool contains(QStringView phone) const;
    qsizetype size() const { return qsizetype(m_used) + m_other.size(); }
    bool isEmpty() const { return size() == 0; }
    QSet<QString> toSet() const;
    // Whether it holds exactly these numbers.
    bool operator==(const QSet<QString> &texts) const;

    // A number's key: "+" and 1 to 15 digits in one word, their count less one in the top four bits. Up to
    // seven digits are kept as their value; eight and more as one nibble a digit, read eight bytes at a time
    // from both ends of the text (which overlap, and cover it all). 0 when the text is not of that form.
    static quint64 keyOf(const char *s, qsizetype n);
    static constexpr int kCountShift = 60;

private:
    // The eight ASCII digits of `w` as eight nibbles, or -1 when a byte is not a digit.
    static qint64 digitNibbles(quint64 w);
    static size_t slotOf(quint64 key, size_t mask);
    void insertPacked(quint64 key);
    // Out of the readers' loops: seldom called, and it makes a text.
    void insertText(QByteArrayView utf8);
    void grow();
    void rehash(const std::vector<quint64> &old);

    // 0 marks an empty slot; a packed number is never 0 (its length is part of it).
    std::vector<quint64> m_slots = std::vector<quint64>(64);
    size_t m_used = 0;
    QSet<QString> m_other;
};

// What a reader of many rows calls once a row is here, to be made part of its loop.

inline qint64 SentNumbers::digitNibbles(quint64 w)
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

inline quint64 SentNumbers::keyOf(const char *s, qsizetype n)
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

inline size_t SentNumbers::slotOf(quint64 key, size_t mask)
{
    const quint64 h = key * 0x9E3779B97F4A7C15ULL;
    return size_t(h ^ (h >> 29)) & mask;
}

inline SentNumbers::Ready SentNumbers::prepare(QByteArrayView utf8) const
{
    const quint64 key = keyOf(utf8.data(), utf8.size());
    if (key)
        __builtin_prefetch(m_slots.data() + slotOf(key, m_slots.size() - 1));
    return Ready { key, utf8 };
}

inline void SentNumbers::insert(const Ready &number)
{
    if (Q_LIKELY(number.key))
        insertPacked(number.key);
    else
        insertText(number.utf8);
}

inline void SentNumbers::insertPacked(quint64 key)
{
    if (Q_UNLIKELY((m_used + 1) * 2 > m_slots.size()))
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
