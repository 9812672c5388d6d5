#pragma once

// The commas and the other bytes that shape rows (line feeds, quotes, carriage returns) of a stretch of a run
// log's text, a bit for each byte, classified in one pass over the stretch. A reader that takes a log one row
// at a time then reads each row's window from the bits instead of classifying the row's bytes itself, and
// the bytes after a row's end are not classified twice; walkRows reads every row so. Internal to the run-log
// code.

#include "RunLogScan.h"

#include <QtGlobal>
#include <algorithm>
#include <bit>

class RunLogBitmap
{
public:
    // The rows that start within this many bytes of the stretch's start read their windows from it.
    static constexpr qsizetype kStretch = 16384;

    // Line feeds are kept apart from the other bytes that shape rows only when asked for (for kindsAt).
    explicit RunLogBitmap(bool lineFeedsApart = true)
        : m_lineFeedsApart(lineFeedsApart)
    { }

    // The processor's instructions the classifying uses: the best it has, or those every x86-64 has.
    enum class Instructions { Best, Baseline };
    // Classifies the stretch from `from`, and the window's length past it, up to `end`.
    void classify(const char *from, const char *end, Instructions instructions = Instructions::Best);
    bool holds(const char *row) const { return quintptr(row) - quintptr(m_from) < quintptr(kStretch); }
    // The window of the row that starts at `row`, which the stretch holds: bits past the text's end are 0.
    RunLogScan::RowWindow windowAt(const char *row) const
    {
        const qsizetype at = row - m_from;
        const qsizetype word = at >> 6;
        const int shift = int(at & 63);
        RunLogScan::RowWindow out;
        for (int w = 0; w < 2; ++w) {
            out.commas[w] = bitsAt(m_commas, word + w, shift);
            out.specials[w] = bitsAt(m_specials, word + w, shift);
        }
        return out;
    }
    // The kinds of the 64 bytes from `p`, which the stretch holds, its line feeds kept apart: bits past the
    // text's end are 0.
    RunLogScan::ByteKinds kindsAt(const char *p) const
    {
        const qsizetype at = p - m_from;
        const qsizetype word = at >> 6;
        const int shift = int(at & 63);
        const quint64 lineFeeds = bitsAt(m_lineFeeds, word, shift);
        return { bitsAt(m_commas, word, shift), lineFeeds, bitsAt(m_specials, word, shift) & ~lineFeeds };
    }

    // The first line feed, quote or carriage return from `p` (a row's detail past its window), from the bits
    // where they reach, or `end`.
    const char *firstSpecialFrom(const char *p, const char *end) const
    {
        const qsizetype at = p - m_from;
        qsizetype word = at >> 6;
        if (word < kWords) {
            quint64 bits = m_specials[word] & (~quint64(0) << (at & 63));
            for (;;) {
                if (bits)
                    return std::min(m_from + 64 * word + std::countr_zero(bits), end);
                if (++word == kWords)
                    break;
                bits = m_specials[word];
            }
            if (64 * kWords >= end - m_from)
                return end; // the bits reach the end of the text, and there are no more
            p = m_from + 64 * kWords;
        }
        return RunLogScan::firstSpecialFrom(p, end);
    }

private:
    static constexpr qsizetype kWords = kStretch / 64 + RunLogScan::RowWindow::kSize / 64;

    static quint64 bitsAt(const quint64 *bits, qsizetype word, int shift)
    {
        // Shifted in two steps, so that a shift of 0 takes nothing from the next word.
        return (bits[word] >> shift) | ((bits[word + 1] << 1) << (63 - shift));
    }

    bool m_lineFeedsApart;
    const char *m_from = nullptr;
    quint64 m_commas[kWords] = {};
    quint64 m_lineFeeds[kWords] = {};
    quint64 m_specials[kWords] = {}; // line feeds, quotes and carriage returns
};

namespace RunLogScan {

// The rows of the text from `at` (the start of a row) as the full scanner reads them, the plain ones read
// from their commas and line feed alone, 64 bytes at a time across rows, from the bits of each stretch: a log is nearly all such rows.
// `plain(rowStart, commas, found, rowEnd)` gets a row without a quote or a carriage return, with where its
// first `found` commas lie (at most eight; the fields after the eighth are never read) and where it ends (its
// line feed, or the end of a last row without one). `other(rowStart, commas, found, odd)` gets any other row,
// with the commas before `odd`, its first quote or carriage return, reads it, and returns where the next row
// starts.
template<typename Plain, typename Other> void walkRows(QByteArrayView text, qsizetype at, Plain &&plain, Other &&other)
{
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *rowStart = begin + at;
    const char *commas[8];
    int found = 0; // commas of the row so far
    const char *block = rowStart;
    RunLogBitmap bits;
    while (block < end) {
        if (!bits.holds(block))
            bits.classify(block, end);
        const RunLogScan::ByteKinds kinds = bits.kindsAt(block);
        const char *next = block + 64;
        for (int pos = 0; pos < 64;) {
            const quint64 from = ~quint64(0) << pos;
            const quint64 feeds = kinds.lineFeeds & from;
            const int rowEnd = feeds ? std::countr_zero(feeds) : 64;
            const quint64 row = rowEnd == 64 ? from : from & ((quint64(1) << rowEnd) - 1);
            if (const quint64 odd = kinds.others & row) {
                const quint64 before = (odd & (0 - odd)) - 1;
                for (quint64 m = kinds.commas & row & before; m && found < 8; m &= m - 1)
                    commas[found++] = block + std::countr_zero(m);
                rowStart = next = begin + other(rowStart, commas, found, block + std::countr_zero(odd));
                found = 0;
                break;
            }
            for (quint64 m = kinds.commas & row; m && found < 8; m &= m - 1)
                commas[found++] = block + std::countr_zero(m);
            if (!feeds)
                break; // the row goes on in the next block
            plain(rowStart, commas, found, block + rowEnd);
            found = 0;
            rowStart = block + rowEnd + 1;
            pos = rowEnd + 1;
        }
        block = next;
    }
    if (rowStart < end)
        plain(rowStart, commas, found, end);
}

} // namespace RunLogScan
