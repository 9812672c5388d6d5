#pragma once

// The commas and the other bytes that shape rows (line feeds, quotes, carriage returns) of a stretch of a run
// log's text, a bit for each byte, classified in one pass over the stretch. A reader that takes a log one row
// at a time then reads each row's window from the bits instead of classifying the row's bytes itself, and
// the bytes after a row's end are not classified twice. Internal to the run-log code.

#include "RunLogScan.h"

#include <QtGlobal>
#include <algorithm>
#include <bit>

class RunLogBitmap
{
public:
    // The rows that start within this many bytes of the stretch's start read their windows from it.
    static constexpr qsizetype kStretch = 16384;

    // The processor's instructions the classifying uses: the best it has, or those every x86-64 has.
    enum class Instructions { Best, Baseline };
    // Classifies the stretch from `from`, and the window's length past it, up to `end`.
    void classify(const char *from, const char *end, Instructions instructions = Instructions::Best);
    bool holds(const char *row) const { return row >= m_from && row - m_from < kStretch; }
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

    const char *m_from = nullptr;
    quint64 m_commas[kWords] = {};
    quint64 m_specials[kWords] = {};
};
