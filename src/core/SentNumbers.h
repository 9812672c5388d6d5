#pragma once

#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringView>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

// The numbers a run name has already texted, as the question "was this one sent?" needs them. Nearly every
// number a log holds is E.164 ('+' and up to fifteen digits), which fits one 64-bit word: those are kept
// packed in a flat table, with no text made for them. Anything else in the phone field (a number typed
// another way, a damaged field) is kept as its text, so every answer is the one a set of the texts gives.
class SentNumbers
{
public:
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
    // `readable`: how many bytes from the field's start may be read, at least its size.
    Ready prepare(QByteArrayView utf8, qsizetype readable) const;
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

    // A number's key: "+" and 1 to 15 digits in one word, a nibble a digit (the first digit lowest) and their
    // count less one in the top four bits; 0 when the text is not of that form. `readable` is how many bytes
    // from `s` may be read: with 16 the digits are read and checked all at once.
    static quint64 keyOf(const char *s, qsizetype n, qsizetype readable);
    static constexpr int kCountShift = 60;

private:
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

inline quint64 SentNumbers::keyOf(const char *s, qsizetype n, qsizetype readable)
{
    if (n < 2 || n > 16 || s[0] != '+')
        return 0;
    const quint64 count = quint64(n - 1) << kCountShift;
#if defined(__SSE2__)
    if (readable >= 16) {
        const __m128i digits = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s)), _mm_set1_epi8('0'));
        // Bytes 1 to n-1 must be digits; the '+' and what follows the number are dropped.
        const int isDigit = _mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_subs_epu8(digits, _mm_set1_epi8(9)), _mm_setzero_si128()));
        const int wanted = ((1 << n) - 1) & ~1;
        if ((isDigit & wanted) != wanted)
            return 0;
        const __m128i place = _mm_setr_epi8(127, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i kept = _mm_and_si128(digits, _mm_cmpgt_epi8(_mm_set1_epi8(char(n)), place));
        // Each two bytes made one: the even digit low, the odd one high.
        const __m128i pairs = _mm_and_si128(_mm_or_si128(kept, _mm_srli_epi16(kept, 4)), _mm_set1_epi16(0xFF));
        const quint64 nibbles = quint64(_mm_cvtsi128_si64(_mm_packus_epi16(pairs, pairs)));
        return count | (nibbles >> 4);
    }
#else
    Q_UNUSED(readable)
#endif
    quint64 nibbles = 0;
    for (qsizetype i = 1; i < n; ++i) {
        const unsigned d = unsigned(uchar(s[i])) - unsigned('0');
        if (d > 9)
            return 0;
        nibbles |= quint64(d) << (4 * (i - 1));
    }
    return count | nibbles;
}

inline size_t SentNumbers::slotOf(quint64 key, size_t mask)
{
    const quint64 h = key * 0x9E3779B97F4A7C15ULL;
    return size_t(h ^ (h >> 29)) & mask;
}

inline SentNumbers::Ready SentNumbers::prepare(QByteArrayView utf8, qsizetype readable) const
{
    const quint64 key = keyOf(utf8.data(), utf8.size(), readable);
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
    // Whether the number was there already is a coin toss in a log (people come again from run to run): the
    // slot that settles it is found with one branch a slot, taken only past another number, and what it says
    // is counted without one.
    quint64 found = m_slots[i];
    // Another number in the slot: what it holds unless that is this number, in one word tested once.
    const auto other = [key](quint64 slot) { return slot & (0 - quint64(slot != key)); };
    while (other(found)) {
        i = (i + 1) & mask;
        found = m_slots[i];
    }
    m_used += found == 0;
    m_slots[i] = key;
}
