#pragma once

// How the text of a run log splits into rows and fields, shared by its readers: the rule for quotes, and a
// scanner over the UTF-8 bytes that hands out each field in place. Internal to the run-log code.

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QtGlobal>
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace RunLogScan {

// Whether the quote at `at` of the text s[0, n) starts a quoted field. It does when it closes on its own
// line, when its line is the last one (a write cut short leaves it so), and when it is a whole quoted field
// over several lines as the log writes a text with line feeds: opened at the start of a field and closed
// right before a comma, a line end or the end of the text. Any other quote (one typed by hand, unbalanced)
// is dropped and the rest of its line read as if it were not there, so it can never swallow the rows after
// it. `lineEnd` caches the end of the current line between calls; start it at 0.
template<typename C> bool quoteOpens(const C *s, qsizetype n, qsizetype at, bool fieldStart, qsizetype &lineEnd)
{
    if (lineEnd <= at) {
        if constexpr (sizeof(C) == 1) {
            const void *lf = std::memchr(s + at + 1, '\n', size_t(n - at - 1));
            lineEnd = lf ? static_cast<const C *>(lf) - s : n;
        } else {
            lineEnd = at + 1;
            while (lineEnd < n && s[lineEnd] != C('\n'))
                ++lineEnd;
        }
    }
    qsizetype i = at + 1;
    while (i < lineEnd) {
        if (s[i] == C('"')) {
            if (i + 1 < n && s[i + 1] == C('"')) {
                i += 2;
                continue;
            }
            return true;
        }
        ++i;
    }
    if (lineEnd >= n)
        return true;
    if (!fieldStart)
        return false;
    for (i = lineEnd + 1; i < n; ++i) {
        if (s[i] != C('"'))
            continue;
        if (i + 1 < n && s[i + 1] == C('"')) {
            ++i;
            continue;
        }
        const qsizetype k = i + 1;
        return k == n || s[k] == C(',') || s[k] == C('\n') || (s[k] == C('\r') && (k + 1 == n || s[k + 1] == C('\n')));
    }
    return false;
}

// The bytes of one field as the scanner assembles them: a view into the text while the field is one
// unbroken run (nearly every field), copied out only when quotes or a dropped carriage return split it.
class FieldBytes
{
public:
    void append(const char *s, qsizetype n)
    {
        if (!m_copied) {
            if (m_size == 0) {
                m_start = s;
                m_size = n;
                return;
            }
            if (m_start + m_size == s) {
                m_size += n;
                return;
            }
            m_copy.resize(0);
            m_copy.append(m_start, m_size);
            m_copied = true;
        }
        m_copy.append(s, n);
    }
    QByteArrayView view() const { return m_copied ? QByteArrayView(m_copy) : QByteArrayView(m_start, m_size); }
    // The view points into the scanner's copy, not into the text.
    bool copied() const { return m_copied; }
    bool isEmpty() const { return m_copied ? m_copy.isEmpty() : m_size == 0; }
    void clear()
    {
        m_size = 0;
        m_copied = false;
    }

private:
    const char *m_start = nullptr;
    qsizetype m_size = 0;
    QByteArray m_copy;
    bool m_copied = false;
};

inline bool shapesRows(char c)
{
    return c == '"' || c == ',' || c == '\n' || c == '\r';
}

// Two bits for each of the 64 bytes from `p` (fewer at the end of the text): which are commas, and which
// shape rows otherwise (a quote, a line feed or a carriage return).
struct ByteKinds
{
    quint64 commas = 0;
    quint64 others = 0;
};
inline ByteKinds kindsAt(const char *p, const char *end)
{
    ByteKinds out;
#if defined(__SSE2__)
    char padded[64];
    if (end - p < 64) {
        std::memset(padded, 0, sizeof padded);
        std::memcpy(padded, p, size_t(end - p));
        p = padded;
    }
    const __m128i quote = _mm_set1_epi8('"'), comma = _mm_set1_epi8(','), lf = _mm_set1_epi8('\n'),
                  cr = _mm_set1_epi8('\r');
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
        const __m128i other
            = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        out.commas |= quint64(quint16(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)))) << (16 * k);
        out.others |= quint64(quint16(_mm_movemask_epi8(other))) << (16 * k);
    }
#else
    const qsizetype n = std::min<qsizetype>(64, end - p);
    for (qsizetype i = 0; i < n; ++i) {
        out.commas |= quint64(p[i] == ',') << i;
        out.others |= quint64(p[i] != ',' && shapesRows(p[i])) << i;
    }
#endif
    return out;
}

// A bit for each of the 64 bytes from `p` (fewer at the end of the text) that shapes rows: quote, comma,
// line feed, carriage return. A log is mostly runs of plain text between them, and a row has a dozen.
inline quint64 specialsAt(const char *p, const char *end)
{
    const ByteKinds kinds = kindsAt(p, end);
    return kinds.commas | kinds.others;
}

// The commas and the other bytes that shape rows (line feeds, quotes, carriage returns) among the 128 bytes of
// a row from its start, none past the end of the text: room for the first seven fields of nearly every row,
// whose places are then found without a branch on which of the two words holds each.
struct RowWindow
{
    static constexpr int kSize = 128;
    quint64 commas[2] = { 0, 0 };
    quint64 specials[2] = { 0, 0 };

    // Where the first line feed, quote or carriage return lies, or kSize.
    int firstSpecial() const
    {
        return specials[0] ? std::countr_zero(specials[0]) : 64 + std::countr_zero(specials[1]);
    }
    // Whether that first one, at `first` of the row at `row`, is a line feed within the window: the row is
    // plain and ends there.
    static bool endsAt(const char *row, int first) { return first < kSize && row[first] == '\n'; }
    // The places of a row's first seven commas, and of an eighth when there is one: 0 where there is none.
    struct Commas
    {
        int at[7];
        int eighth;
    };
    // Those places, when seven commas lie before `limit`; the eighth is looked for before `limit` too.
    std::optional<Commas> commasBefore(int limit) const
    {
        CommaCursor c(commas, limit);
        Commas out;
        for (int k = 0; k < 6; ++k) {
            out.at[k] = c.lowest();
            c.clear();
        }
        if (!c.any())
            return std::nullopt;
        out.at[6] = c.lowest();
        c.clear();
        out.eighth = c.any() ? c.lowest() : 0;
        return out;
    }
    // Where the phone and status fields of a row lie: the third and fourth commas, the sixth and seventh.
    struct Fields
    {
        int phoneComma, phoneEnd, statusComma, statusEnd;
    };
    // Those places, when seven commas lie before `limit`: the ones between left unplaced.
    std::optional<Fields> fieldsBefore(int limit) const
    {
        CommaCursor c(commas, limit);
        c.clear();
        c.clear();
        Fields out;
        out.phoneComma = c.lowest();
        c.clear();
        out.phoneEnd = c.lowest();
        c.clear();
        c.clear();
        out.statusComma = c.lowest();
        c.clear();
        if (!c.any())
            return std::nullopt;
        out.statusEnd = c.lowest();
        return out;
    }

private:
    // The commas before a limit, taken from the lowest one at a time with the two words as one: the k-th is
    // there when something is left after k-1 were cleared.
    struct CommaCursor
    {
        CommaCursor(const quint64 *commas, int limit)
            : lo(commas[0])
            , hi(commas[1])
        {
            if (limit < 64) {
                lo &= (quint64(1) << limit) - 1;
                hi = 0;
            } else if (limit < 128) {
                hi &= (quint64(1) << (limit - 64)) - 1;
            }
        }
        int lowest() const { return lo ? std::countr_zero(lo) : 64 + std::countr_zero(hi); }
        void clear()
        {
            const quint64 borrow = lo == 0;
            lo &= lo - 1;
            hi &= hi - borrow;
        }
        bool any() const { return (lo | hi) != 0; }
        quint64 lo, hi;
    };
};
// The first line feed, quote or carriage return from `p`, or `end`.
inline const char *firstSpecialFrom(const char *p, const char *end)
{
    for (; p < end; p += 64) {
        const ByteKinds kinds = kindsAt(p, end);
        if (kinds.others)
            return std::min(p + std::countr_zero(kinds.others), end);
    }
    return end;
}

// Where the line ends after a field that starts with the quote at `quote`, when the field has the one shape
// the log writes a text with a quote or a comma in: the quote, text in which every quote is doubled and that
// holds no line feed, and the closing quote right before the line feed. The scanner reads such a field to
// that quote, and the row to that line feed. Nothing when the field has any other shape.
inline const char *quotedUntilLineEnd(const char *quote, const char *end)
{
    const char *lf = static_cast<const char *>(std::memchr(quote + 1, '\n', size_t(end - quote - 1)));
    if (!lf || lf - quote < 2 || lf[-1] != '"')
        return nullptr;
    const char *closing = lf - 1;
    for (const char *p = quote + 1; p < closing;) {
        const char *q = static_cast<const char *>(std::memchr(p, '"', size_t(closing - p)));
        if (!q)
            break;
        if (q + 1 >= closing || q[1] != '"')
            return nullptr;
        p = q + 2;
    }
    return lf;
}

// The line feed that ends a row whose first quote or carriage return after its seventh comma, `odd`, opens
// its detail (which starts at `detail`) in that shape; nothing for any other row.
inline const char *quotedDetailEnd(const char *detail, const char *odd, const char *end)
{
    return odd == detail && *odd == '"' ? quotedUntilLineEnd(odd, end) : nullptr;
}

// The text of such a field: what lies between its quotes, each doubled quote made one.
inline void appendUnquoted(QByteArray &out, const char *quote, const char *lf)
{
    const char *closing = lf - 1;
    for (const char *p = quote + 1; p < closing;) {
        const char *q = static_cast<const char *>(std::memchr(p, '"', size_t(closing - p)));
        if (!q) {
            out.append(p, closing - p);
            break;
        }
        out.append(p, q + 1 - p);
        p = q + 2;
    }
}

// One row of a run log's UTF-8 bytes exactly as RunLogFormat::parseRows reads its text (the characters that
// shape rows are ASCII, so bytes and characters agree), from `at`, the start of field `column` of that row (a
// row's start is the start of its field 0): `field(column, bytes, copied)` for each field (`bytes` valid only
// during the call; `copied` when they are not a view into `text`) and `rowEnd(columns)` after it; and where
// the next row starts (or the text's size).
template<typename Field, typename RowEnd>
qsizetype scanRowFrom(QByteArrayView text, qsizetype at, int column, Field &&field, RowEnd &&rowEnd)
{
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *p = begin + at; // the first byte not yet given to a field
    const char *fieldBegin = p;
    qsizetype lineEnd = 0;
    FieldBytes buf;
    for (const char *block = p; block < end;) {
        quint64 mask = specialsAt(block, end);
        const char *next = block + std::min<qsizetype>(64, end - block);
        while (mask) {
            const char *q = block + std::countr_zero(mask);
            mask &= mask - 1;
            if (q < p)
                continue; // inside a quoted field already taken
            if (q != p)
                buf.append(p, q - p);
            switch (*q) {
            case ',':
                field(column++, buf.view(), buf.copied());
                buf.clear();
                p = fieldBegin = q + 1;
                continue;
            case '\r':
                if (q + 1 == end || q[1] != '\n') {
                    p = q + 1; // a lone carriage return is dropped
                    continue;
                }
                ++q; // its line feed is passed over as lying before `p`
                [[fallthrough]];
            case '\n':
                field(column++, buf.view(), buf.copied());
                rowEnd(column);
                return q + 1 - begin;
            default: // a quote
                p = q + 1;
                if (!quoteOpens(begin, text.size(), q - begin, q == fieldBegin, lineEnd))
                    continue;
                for (;;) {
                    const char *r = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
                    if (!r) {
                        if (end != p)
                            buf.append(p, end - p);
                        p = end;
                        break;
                    }
                    if (r != p)
                        buf.append(p, r - p);
                    if (r + 1 < end && r[1] == '"') {
                        buf.append(r, 1);
                        p = r + 2;
                        continue;
                    }
                    p = r + 1;
                    break;
                }
                if (p > next)
                    next = p; // the quoted field ran on past this block
                continue;
            }
        }
        block = next;
    }
    if (p < end)
        buf.append(p, end - p);
    if (!buf.isEmpty() || column > 0) {
        field(column++, buf.view(), buf.copied());
        rowEnd(column);
    }
    return text.size();
}

// Where the row read from `at` (the start of its field `column`) ends, as scanRowFrom reads it.
inline qsizetype rowEndFrom(QByteArrayView text, qsizetype at, int column)
{
    return scanRowFrom(text, at, column, [](int, QByteArrayView, bool) {}, [](int) {});
}

inline int digitsAt(const char *t, qsizetype at)
{
    const char a = t[at], b = t[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

// RunLogFormat::parseTime on bytes, as milliseconds since the epoch: the same rules, without making a text,
// a date-time in an offset and its conversion for every line. Lines of one log mostly share their date and
// hour, so the last ones read are kept.
class TimeReader
{
public:
    std::optional<qint64> read(QByteArrayView t)
    {
        if (t.size() != 20 && t.size() != 25)
            return std::nullopt;
        const char *s = t.data();
        // Most lines fall in the hour (and the zone) of the line before: only their minutes and seconds are read.
        if (m_hourValid && t.size() == m_size && std::memcmp(s, m_hour, 14) == 0
            && std::memcmp(s + 19, m_zone, size_t(t.size() - 19)) == 0) {
            const int mi = digitsAt(s, 14), sec = digitsAt(s, 17);
            if (mi < 0 || sec < 0 || s[16] != ':' || mi > 59 || sec > 59)
                return std::nullopt;
            return m_hourMsecs + (mi * 60 + sec) * 1000;
        }
        const std::optional<qint64> full = readWhole(t);
        m_hourValid = full.has_value();
        if (full) {
            m_size = t.size();
            std::memcpy(m_hour, s, 14);
            std::memcpy(m_zone, s + 19, size_t(t.size() - 19));
            m_hourMsecs = *full - (digitsAt(s, 14) * 60 + digitsAt(s, 17)) * 1000;
        }
        return full;
    }

private:
    std::optional<qint64> readWhole(QByteArrayView t)
    {
        const char *s = t.data();
        if (std::memcmp(s, m_date, 10) != 0 || m_day == kNoDay) {
            std::memcpy(m_date, s, 10);
            m_day = dayOf(s);
        }
        if (m_day == kBadDay)
            return std::nullopt;
        const int h = digitsAt(s, 11), mi = digitsAt(s, 14), sec = digitsAt(s, 17);
        if (h < 0 || mi < 0 || sec < 0 || s[10] != 'T' || s[13] != ':' || s[16] != ':' || h > 23 || mi > 59
            || sec > 59)
            return std::nullopt;
        int offset = 0;
        if (t.size() == 20) {
            if (s[19] != 'Z')
                return std::nullopt;
        } else {
            const char sign = s[19];
            const int oh = digitsAt(s, 20), om = digitsAt(s, 23);
            if ((sign != '+' && sign != '-') || oh < 0 || om < 0 || s[22] != ':' || oh > 18 || om > 59)
                return std::nullopt;
            offset = (oh * 3600 + om * 60) * (sign == '-' ? -1 : 1);
        }
        return (m_day * 86400 + h * 3600 + mi * 60 + sec - offset) * 1000;
    }

    char m_hour[14] = {};
    char m_zone[6] = {};
    qsizetype m_size = 0;
    qint64 m_hourMsecs = 0;
    bool m_hourValid = false;

    static constexpr qint64 kNoDay = std::numeric_limits<qint64>::min();
    static constexpr qint64 kBadDay = std::numeric_limits<qint64>::min() + 1;

    // Days since 1970-01-01 of "yyyy-MM-dd", or kBadDay.
    static qint64 dayOf(const char *s)
    {
        const int y1 = digitsAt(s, 0), y2 = digitsAt(s, 2), mo = digitsAt(s, 5), d = digitsAt(s, 8);
        if (y1 < 0 || y2 < 0 || mo < 0 || d < 0 || s[4] != '-' || s[7] != '-')
            return kBadDay;
        const QDate date(y1 * 100 + y2, mo, d);
        if (!date.isValid())
            return kBadDay;
        constexpr qint64 kEpochDay = 2440588; // the Julian day of 1970-01-01
        return date.toJulianDay() - kEpochDay;
    }

    char m_date[10] = {};
    qint64 m_day = kNoDay;
};

} // namespace RunLogScan
