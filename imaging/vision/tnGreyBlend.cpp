#include "tnGreyBlend.h"

#include <algorithm>
#include <atomic>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define GREYBLEND_WIDE 1
#endif

namespace
{
constexpr int cnFractionBits = 8;
constexpr int cnOne = 1 << cnFractionBits;
// From 1/16384 pixel to 1/256 pixel, rounded.
constexpr int cnDrop = 14 - cnFractionBits;
constexpr int cnHalfDrop = 1 << (cnDrop - 1);
constexpr int cnSegment = 1 << tnGreyBlend::cnSegmentShift;

std::atomic<bool> sbAllowWide{true};

// Pixel k of the segment from a to b in 1/256 pixel; positions and steps fit 32 bits there.
inline int along(qint64 a, qint64 b, int k)
{
    return (qint32(a) + cnHalfDrop + ((qint32(b - a) * k) >> tnGreyBlend::cnSegmentShift)) >> cnDrop;
}

inline uchar blendAt(const uchar* apSource, qsizetype anStep, int x, int y)
{
    const uchar* p = apSource + (y >> cnFractionBits) * anStep + (x >> cnFractionBits);
    const int fx = x & (cnOne - 1), fy = y & (cnOne - 1);
    const int t = (p[0] << cnFractionBits) + (p[1] - p[0]) * fx;
    const int b = (p[anStep] << cnFractionBits) + (p[anStep + 1] - p[anStep]) * fx;
    return uchar(((t << cnFractionBits) + (b - t) * fy + (1 << (2 * cnFractionBits - 1))) >> (2 * cnFractionBits));
}

void plainSegment(const uchar* apSource, qsizetype anStep, const tnGreyBlend::tsPoint& a,
                  const tnGreyBlend::tsPoint& b, uchar* apOut)
{
    for (int k = 0; k < cnSegment; ++k)
        apOut[k] = blendAt(apSource, anStep, along(a.x, b.x, k), along(a.y, b.y, k));
}

#if defined(GREYBLEND_WIDE)
// Eight pixels a segment in 32-bit lanes, exactly the arithmetic of blendAt. A segment's
// neighbours lie within 16 bytes of one or two neighbouring row pairs (the positions move
// about a pixel a step), so they are picked out of 16-byte loads by byte shuffles: each lane
// gets its left and right neighbour as two 16-bit words, which one multiply-add weighs. A
// segment that spans more, or whose loads could read past the source's last byte, takes the
// plain way.
// The 16 bytes from ap in both halves, picked out by the shuffle control.
__attribute__((target("avx2"), always_inline)) inline __m256i pairsOf(const uchar* ap, __m256i acControl)
{
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ap))),
                               acControl);
}

// The constants of the wide path, made once a row.
struct tsWide
{
    __m256i mcK;
    __m256i mcLow;
    __m256i mcRound;
    __m256i mcWeightBase;
    __m256i mcPack;
};

// Shuffle control of a lane whose left neighbour is byte i of the load: bytes i, none,
// i + 1, none; that is i * 0x10001 plus this.
constexpr quint32 cnPair = 0x80018000u;

// One segment from a to b (inner) the wide way; false, with nothing written, when its
// neighbours span more than the loads hold or the loads could read past the source's last
// byte.
__attribute__((target("avx2"), always_inline)) inline bool wideSegment(const tsWide& k, const uchar* apSource,
                                                                      qsizetype anStep, qsizetype anEnd,
                                                                      const tnGreyBlend::tsPoint& a,
                                                                      const tnGreyBlend::tsPoint& b, uchar* apOut)
{
    constexpr int lnLast = cnSegment - 1;
    const int lnX0 = along(a.x, b.x, 0) >> cnFractionBits, lnX7 = along(a.x, b.x, lnLast) >> cnFractionBits;
    const int lnY0 = along(a.y, b.y, 0) >> cnFractionBits, lnY7 = along(a.y, b.y, lnLast) >> cnFractionBits;
    const int lnLeft = std::min(lnX0, lnX7), lnTop = std::min(lnY0, lnY7);
    const int lnRows = std::max(lnY0, lnY7) - lnTop + 2;
    const qsizetype lnOffset = lnTop * anStep + lnLeft;
    const qsizetype lnLastRow = lnRows == 3 ? 2 * anStep : anStep;
    if (std::max(lnX0, lnX7) - lnLeft > 14 || lnRows > 3 || lnOffset + lnLastRow + 16 > anEnd)
        return false;
    // A row is first read by the few segments that cross into it, each waiting for
    // memory: the row four below is fetched ahead, in cache when the rows get there.
    const uchar* p = apSource + lnOffset;
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<quintptr>(p) + quintptr(4 * anStep)), _MM_HINT_T0);
    const __m256i x = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(qint32(a.x) + cnHalfDrop),
                         _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(qint32(b.x - a.x)), k.mcK),
                                           tnGreyBlend::cnSegmentShift)),
        cnDrop);
    const __m256i y = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(qint32(a.y) + cnHalfDrop),
                         _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(qint32(b.y - a.y)), k.mcK),
                                           tnGreyBlend::cnSegmentShift)),
        cnDrop);
    // Byte i = (x >> 8) - left of the load: i * 0x10001 + pair, the left's share folded into
    // one constant (all of it modulo 2^32, as the lanes add).
    const __m256i lcColumn = _mm256_srai_epi32(x, cnFractionBits);
    const __m256i lcControl =
        _mm256_add_epi32(_mm256_add_epi32(lcColumn, _mm256_slli_epi32(lcColumn, 16)),
                         _mm256_set1_epi32(qint32(cnPair - quint32(lnLeft) * 0x10001u)));
    const __m256i fx = _mm256_and_si256(x, k.mcLow), fy = _mm256_and_si256(y, k.mcLow);
    // Weights of a lane as two words, 256 - fx and fx: 256 + fx * 0xffff.
    const __m256i lcWeights = _mm256_add_epi32(k.mcWeightBase, _mm256_sub_epi32(_mm256_slli_epi32(fx, 16), fx));
    // Lanes one row further down take the next pair of rows; without a branch, which the
    // few segments that cross a row would mislead (with two rows the third load reads the
    // second again and no lane takes it).
    const __m256i lcDown = _mm256_cmpgt_epi32(_mm256_srai_epi32(y, cnFractionBits), _mm256_set1_epi32(lnTop));
    const __m256i lcFirst = pairsOf(p, lcControl), lcSecond = pairsOf(p + anStep, lcControl);
    const __m256i lcThird = pairsOf(p + lnLastRow, lcControl);
    const __m256i lcTop = _mm256_blendv_epi8(lcFirst, lcSecond, lcDown);
    const __m256i lcBottom = _mm256_blendv_epi8(lcSecond, lcThird, lcDown);
    const __m256i t = _mm256_madd_epi16(lcTop, lcWeights), bt = _mm256_madd_epi16(lcBottom, lcWeights);
    const __m256i v = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(t, cnFractionBits),
                                          _mm256_mullo_epi32(_mm256_sub_epi32(bt, t), fy)),
                         k.mcRound),
        2 * cnFractionBits);
    // Values 0 .. 255 in eight lanes to eight bytes: packed in each half, then the two
    // halves' first words side by side.
    const __m256i lcWords = _mm256_packus_epi32(v, v);
    const __m256i lcBytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lcWords, lcWords), k.mcPack);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(apOut), _mm256_castsi256_si128(lcBytes));
    return true;
}

__attribute__((target("avx2"))) int wideSegments(const uchar* apSource, qsizetype anStep, int anWidth, int anHeight,
                                                  const tnGreyBlend::tsPoint* apEnds, int anSegments, uchar* apOut)
{
    const tsWide k{_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(cnOne - 1),
                   _mm256_set1_epi32(1 << (2 * cnFractionBits - 1)), _mm256_set1_epi32(cnOne),
                   _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)};
    const qsizetype lnEnd = anStep * anHeight;
    int c = 0;
    while (c < anSegments)
    {
        // The plain way, a call after which the loop's constants would be made again,
        // stays out of the hot loop.
        for (; c < anSegments && tnGreyBlend::inner(apEnds[c], apEnds[c + 1], anWidth, anHeight)
               && wideSegment(k, apSource, anStep, lnEnd, apEnds[c], apEnds[c + 1], apOut + c * cnSegment);
             ++c)
        {
        }
        if (c == anSegments || !tnGreyBlend::inner(apEnds[c], apEnds[c + 1], anWidth, anHeight))
            break;
        plainSegment(apSource, anStep, apEnds[c], apEnds[c + 1], apOut + c * cnSegment);
        ++c;
    }
    return c;
}

bool processorHasWide()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif
} // namespace

bool tnGreyBlend::wide()
{
#if defined(GREYBLEND_WIDE)
    static const bool sbHas = processorHasWide();
    return sbHas && sbAllowWide.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void tnGreyBlend::allowWide(bool abAllow)
{
    sbAllowWide = abAllow;
}

int tnGreyBlend::blendInner(const uchar* apSource, qsizetype anStep, int anWidth, int anHeight, const tsPoint* apEnds,
                            int anSegments, uchar* apOut)
{
#if defined(GREYBLEND_WIDE)
    if (wide())
        return wideSegments(apSource, anStep, anWidth, anHeight, apEnds, anSegments, apOut);
#endif
    int c = 0;
    for (; c < anSegments && inner(apEnds[c], apEnds[c + 1], anWidth, anHeight); ++c)
        plainSegment(apSource, anStep, apEnds[c], apEnds[c + 1], apOut + c * cnSegment);
    return c;
}
