#pragma once

// A row's window (RunLogScan::RowWindow) read straight from the row's own 128 bytes, for a reader that needs
// nothing of a row past its window but where it ends: it costs one look at the row's bytes, where classifying
// the whole text first and shifting each row's window out of the bits costs that look and the shifts. The
// same window as the bits give, bits past the text's end 0. Internal to the run-log code.

#include "RunLogScan.h"

#include <QtGlobal>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PARLANE_RUNLOG_AVX2 1
#endif

namespace RunLogRowBytes {

// With what every x86-64 has (SSE2), or a byte at a time; kindsAt reads a copy of 64 bytes the text ends in.
inline RunLogScan::RowWindow window(const char *row, const char *end)
{
    RunLogScan::RowWindow out;
    for (int w = 0; w < 2 && row + 64 * w < end; ++w) {
        const RunLogScan::ByteKinds kinds = RunLogScan::kindsAt(row + 64 * w, end);
        out.commas[w] = kinds.commas;
        out.specials[w] = kinds.others;
    }
    return out;
}

#if defined(PARLANE_RUNLOG_AVX2)
// With AVX2, for a loop built for it (and run only after asking the processor). The four bytes that shape rows
// have four different low nibbles: one table lookup by that nibble and one comparison mark all of them.
[[gnu::target("avx2")]] inline RunLogScan::RowWindow windowAvx2(const char *row, const char *end)
{
    // The row's bytes where the window may read them whole, else a copy with nothing after the end.
    alignas(32) char padded[RunLogScan::RowWindow::kSize];
    const char *bytes = row;
    if (end - row < RunLogScan::RowWindow::kSize) {
        std::memset(padded, 0, sizeof padded);
        std::memcpy(padded, row, size_t(end - row));
        bytes = padded;
    }
    // By low nibble the one byte of the four that has it: 0x22 '"', 0x0A line feed, 0x2C ',', 0x0D carriage
    // return; every other nibble a byte whose own low nibble differs, so that nothing matches it.
    const __m256i table = _mm256_setr_epi8(1, 0, '"', 0, 0, 0, 0, 0, 0, 0, '\n', 0, ',', '\r', 0, 0, //
        1, 0, '"', 0, 0, 0, 0, 0, 0, 0, '\n', 0, ',', '\r', 0, 0);
    const __m256i comma = _mm256_set1_epi8(',');
    RunLogScan::RowWindow out;
    quint32 marks[4], commas[4];
    for (int k = 0; k < 4; ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + 32 * k));
        // A byte of 0x80 or more looks up 0, which no such byte equals.
        marks[k] = quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v)));
        commas[k] = quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, comma)));
    }
    for (int w = 0; w < 2; ++w) {
        out.commas[w] = quint64(commas[2 * w]) | quint64(commas[2 * w + 1]) << 32;
        out.specials[w] = (quint64(marks[2 * w]) | quint64(marks[2 * w + 1]) << 32) & ~out.commas[w];
    }
    return out;
}

// Whether the processor has AVX2, with the bit instructions (BMI1, BMI2, POPCNT) that the loops built for it
// use too, and the run-log readers may use them: PARLANE_BASELINE_INSTRUCTIONS set keeps them to what every
// x86-64 has (the tests run both).
inline bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
        && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt")
        && qEnvironmentVariableIsEmpty("PARLANE_BASELINE_INSTRUCTIONS");
    return has;
}
#endif

} // namespace RunLogRowBytes
