#include "RunLogBitmap.h"

#include "RunLogRowBytes.h"

#include <algorithm>
#include <cstring>

namespace {

// Blocks of 64 bytes with SSE2 (or a byte at a time where there is none).
void classifyBlocks(const char *p, qsizetype blocks, quint64 *commas, quint64 *specials)
{
    for (qsizetype b = 0; b < blocks; ++b, p += 64) {
        const RunLogScan::ByteKinds kinds = RunLogScan::kindsAt(p, p + 64);
        commas[b] = kinds.commas;
        specials[b] = kinds.others;
    }
}

#if defined(PARLANE_RUNLOG_AVX2)
// The same with AVX2, for the processors that have it: half the instructions a block. Built for that target
// alone and called only after asking the processor; nothing else in the program is built for it.
[[gnu::target("avx2")]] void classifyBlocksAvx2(const char *p, qsizetype blocks, quint64 *commas, quint64 *specials)
{
    const __m256i quote = _mm256_set1_epi8('"'), comma = _mm256_set1_epi8(','), lf = _mm256_set1_epi8('\n'),
                  cr = _mm256_set1_epi8('\r');
    for (qsizetype b = 0; b < blocks; ++b, p += 64) {
        quint64 c = 0, s = 0;
        for (int k = 0; k < 2; ++k) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * k));
            const __m256i special = _mm256_or_si256(
                _mm256_or_si256(_mm256_cmpeq_epi8(v, quote), _mm256_cmpeq_epi8(v, cr)), _mm256_cmpeq_epi8(v, lf));
            c |= quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, comma)))) << (32 * k);
            s |= quint64(quint32(_mm256_movemask_epi8(special))) << (32 * k);
        }
        commas[b] = c;
        specials[b] = s;
    }
}
#endif

} // namespace

void RunLogBitmap::classify(const char *from, const char *end, Instructions instructions)
{
    m_from = from;
    const qsizetype full = std::clamp<qsizetype>((end - from) / 64, 0, kWords);
#if defined(PARLANE_RUNLOG_AVX2)
    if (instructions == Instructions::Best && RunLogRowBytes::hasAvx2())
        classifyBlocksAvx2(from, full, m_commas, m_specials);
    else
        classifyBlocks(from, full, m_commas, m_specials);
#else
    Q_UNUSED(instructions)
    classifyBlocks(from, full, m_commas, m_specials);
#endif
    // The last block, cut by the end of the text, read from a copy with nothing after the end.
    qsizetype word = full;
    if (word < kWords && from + 64 * word < end) {
        const RunLogScan::ByteKinds kinds = RunLogScan::kindsAt(from + 64 * word, end);
        m_commas[word] = kinds.commas;
        m_specials[word] = kinds.others;
        ++word;
    }
    std::memset(m_commas + word, 0, sizeof(quint64) * size_t(kWords - word));
    std::memset(m_specials + word, 0, sizeof(quint64) * size_t(kWords - word));
}
