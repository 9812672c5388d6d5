#pragma once

// The commas and the other bytes that shape rows (line feeds, quotes, carriage returns) of a stretch of a run
// log's text, a bit for each byte, classified in one pass over the stretch. A reader that takes a log one row
// at a time then reads each row's window from the bits instead of classifying the row's bytes itself, and
// the bytes after a row's end are not classified twice. Internal to the run-log code.

#include "RunLogScan.h"

#include <QtGlobal>
#include <algorithm>
#include <bit>
#include <cstring>

class RunLogBitmap
{
public:
    // The rows that start within this many bytes of the stretch's start read their windows from it.
    static constexpr qsizetype kStretch = 16384;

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
    // The window of the row that starts at `row` (before `end`), the stretch from it classified first when
    // this one does not hold it.
    RunLogScan::RowWindow windowFor(const char *row, const char *end)
    {
        if (!holds(row))
            classify(row, end);
        return windowAt(row);
    }
    // The row's first line feed, quote or carriage return, whose window found its first at `first`: that one,
    // or the first past the window.
    const char *firstSpecialOfRow(const char *row, int first, const char *end) const
    {
        if (first < RunLogScan::RowWindow::kSize)
            return row + first;
        return firstSpecialFrom(row + std::min<qsizetype>(RunLogScan::RowWindow::kSize, end - row), end);
    }
    // The first line feed, quote or carriage return from `p` (a row's detail past its window), from the bits
    // where they reach, or `end`.
    const char *firstSpecialFrom(const char *p, const char *end) const
    {
        if (const char *found = firstFrom(m_specials, p, end))
            return found;
        return RunLogScan::firstSpecialFrom(std::min(m_from + 64 * kWords, end), end);
    }
    // The first comma in [p, limit), or `limit`.
    const char *firstCommaFrom(const char *p, const char *limit) const
    {
        if (const char *found = firstFrom(m_commas, p, limit))
            return found;
        const char *from = std::min(m_from + 64 * kWords, limit);
        const void *comma = std::memchr(from, ',', size_t(limit - from));
        return comma ? static_cast<const char *>(comma) : limit;
    }

private:
    static constexpr qsizetype kWords = kStretch / 64 + RunLogScan::RowWindow::kSize / 64;

    // The first marked byte in [p, limit) as far as the bits reach: `limit` when there is none before it
    // within them, nothing when they end first.
    const char *firstFrom(const quint64 *bits, const char *p, const char *limit) const
    {
        const qsizetype at = p - m_from;
        qsizetype word = at >> 6;
        if (word >= kWords)
            return nullptr;
        quint64 found = bits[word] & (~quint64(0) << (at & 63));
        for (;;) {
            if (found)
                return std::min(m_from + 64 * word + std::countr_zero(found), limit);
            if (++word == kWords)
                return 64 * kWords >= limit - m_from ? limit : nullptr;
            if (64 * word >= limit - m_from)
                return limit;
            found = bits[word];
        }
    }

    static quint64 bitsAt(const quint64 *bits, qsizetype word, int shift)
    {
        // Shifted in two steps, so that a shift of 0 takes nothing from the next word.
        return (bits[word] >> shift) | ((bits[word + 1] << 1) << (63 - shift));
    }

    const char *m_from = nullptr;
    quint64 m_commas[kWords] = {};
    quint64 m_specials[kWords] = {}; // line feeds, quotes and carriage returns
};

