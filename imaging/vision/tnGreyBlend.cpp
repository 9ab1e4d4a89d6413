#include "tnGreyBlend.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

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

std::atomic<int> snWidthLimit{int(tnGreyBlend::eWidest)};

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

__attribute__((target("avx2"), always_inline)) inline tsWide wideConstants()
{
    return {_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(cnOne - 1),
            _mm256_set1_epi32(1 << (2 * cnFractionBits - 1)), _mm256_set1_epi32(cnOne),
            _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)};
}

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
    // With a spread of one row the third load reads the row pair below. No branch on it:
    // segments that cross a row come at no pattern a predictor could learn. One branch,
    // almost never taken, leaves the rest.
    const int lnSpread = std::abs(lnY7 - lnY0);
    const qsizetype lnOffset = lnTop * anStep + lnLeft;
    const qsizetype lnLastRow = anStep << (lnSpread & 1);
    if ((std::abs(lnX7 - lnX0) > 14) | (lnSpread > 1) | (lnOffset + lnLastRow + 16 > anEnd))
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
    const tsWide k = wideConstants();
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

// Two segments, sixteen pixels, in one 512-bit register, where the processor has byte
// permutes across the whole register. The two segments' neighbours lie in a window of 32
// columns and one or two neighbouring row pairs; the rows top and top + 1 are loaded side
// by side into one register and the rows below them into another, and each lane picks its
// left and right neighbour out of the 64 bytes by its column and whether it lies a row
// further down. The arithmetic is that of blendAt, lane for lane.
#define GREYBLEND_WIDEST_TARGET "avx2,avx512f,avx512bw,avx512vl,avx512vbmi"
// GCC 12's 512-bit intrinsics start their results from a deliberately undefined value,
// which its own uninitialised-use warning then reports inside the compiler's headers.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

struct tsWidest
{
    __m512i mcK;
    __m512i mcBaseX;
    __m512i mcBaseY;
    __m512i mcEndX;
    __m512i mcEndY;
    __m512i mcHalf;
    __m512i mcLow;
    __m512i mcPair;
    __m512i mcWeightBase;
    __m512i mcRound;
};

// An end's top-left neighbour, and whether the end lies inside as inner() has it (below
// innerLimit() on both sides).
struct tsEnd
{
    qint64 column;
    qint64 row;
    bool inside;
};

inline tsEnd endOf(const tnGreyBlend::tsPoint& p, quint64 anEndX, quint64 anEndY)
{
    constexpr int lnToPixel = 14;
    return {(p.x + cnHalfDrop) >> lnToPixel, (p.y + cnHalfDrop) >> lnToPixel,
            bool((quint64(p.x) < anEndX) & (quint64(p.y) < anEndY))};
}

// Window of the loads, in columns: a lane's right neighbour must lie inside it.
constexpr int cnWindow = 32;

// The segments from apEnds[0] to apEnds[1] and on to apEnds[2] the widest way; false, with
// nothing written, when either is not inner, their neighbours span more than the window or
// two rows, or the loads could read past the source's last byte.
__attribute__((target(GREYBLEND_WIDEST_TARGET), always_inline)) inline bool
pairOfSegments(const tsWidest& k, const uchar* apSource, qsizetype anStep, quint64 anEndX, quint64 anEndY,
               qsizetype anEnd, const tnGreyBlend::tsPoint* apEnds, const tsEnd& acA, tsEnd* apC, uchar* apOut)
{
    // Every pixel of the two segments has its top-left neighbour between those of the
    // three ends (the roundings are monotonic along a segment). The first end is the last
    // pair's third.
    const tsEnd lcB = endOf(apEnds[1], anEndX, anEndY);
    *apC = endOf(apEnds[2], anEndX, anEndY);
    const tsEnd &a = acA, &c = *apC;
    const qint64 lnLeft = std::min(std::min(a.column, lcB.column), c.column);
    const qint64 lnRight = std::max(std::max(a.column, lcB.column), c.column);
    const qint64 lnTop = std::min(std::min(a.row, lcB.row), c.row);
    const qint64 lnBottom = std::max(std::max(a.row, lcB.row), c.row);
    const qint64 lnSpread = lnBottom - lnTop;
    const qsizetype lnOffset = lnTop * anStep + lnLeft;
    const qsizetype lnLastRow = (1 + (lnSpread & 1)) * anStep;
    // The ends inside, as inner() has them (the steps are then far below its limit), the
    // window and the rows as the loads hold them: one branch, almost never taken.
    if (!(a.inside & lcB.inside & c.inside) | (lnRight - lnLeft > cnWindow - 2) | (lnSpread > 1)
        | (lnOffset + lnLastRow + cnWindow > anEnd))
        return false;
    const uchar* p = apSource + lnOffset;
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<quintptr>(p) + quintptr(4 * anStep)), _MM_HINT_T0);
    // The three ends' low words (the positions fit them here), lanes 0-7 for the first
    // segment and 8-15 for the second.
    const __m512i e = _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(apEnds))),
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(apEnds + 2))), 1);
    const __m512i lcBaseX = _mm512_permutexvar_epi32(k.mcBaseX, e), lcEndX = _mm512_permutexvar_epi32(k.mcEndX, e);
    const __m512i lcBaseY = _mm512_permutexvar_epi32(k.mcBaseY, e), lcEndY = _mm512_permutexvar_epi32(k.mcEndY, e);
    const __m512i x = _mm512_srai_epi32(
        _mm512_add_epi32(_mm512_add_epi32(lcBaseX, k.mcHalf),
                         _mm512_srai_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(lcEndX, lcBaseX), k.mcK),
                                           tnGreyBlend::cnSegmentShift)),
        cnDrop);
    const __m512i y = _mm512_srai_epi32(
        _mm512_add_epi32(_mm512_add_epi32(lcBaseY, k.mcHalf),
                         _mm512_srai_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(lcEndY, lcBaseY), k.mcK),
                                           tnGreyBlend::cnSegmentShift)),
        cnDrop);
    // Byte i of the 64: column - left, plus 32 a row down; the lane takes bytes i and i + 1
    // as two words (the odd bytes zeroed by the mask).
    const __m512i lcIndex = _mm512_add_epi32(
        _mm512_sub_epi32(_mm512_srai_epi32(x, cnFractionBits), _mm512_set1_epi32(qint32(lnLeft))),
        _mm512_slli_epi32(_mm512_sub_epi32(_mm512_srai_epi32(y, cnFractionBits), _mm512_set1_epi32(qint32(lnTop))),
                          5));
    const __m512i lcControl = _mm512_add_epi32(_mm512_add_epi32(lcIndex, _mm512_slli_epi32(lcIndex, 16)), k.mcPair);
    const __m512i lcUpper = _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + anStep)), 1);
    const __m512i lcLower = _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + anStep))),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + lnLastRow)), 1);
    constexpr __mmask64 lnEvenBytes = 0x5555555555555555ull;
    const __m512i lcTop = _mm512_maskz_permutexvar_epi8(lnEvenBytes, lcControl, lcUpper);
    const __m512i lcBottom = _mm512_maskz_permutexvar_epi8(lnEvenBytes, lcControl, lcLower);
    const __m512i fx = _mm512_and_si512(x, k.mcLow), fy = _mm512_and_si512(y, k.mcLow);
    const __m512i lcWeights = _mm512_add_epi32(k.mcWeightBase, _mm512_sub_epi32(_mm512_slli_epi32(fx, 16), fx));
    const __m512i t = _mm512_madd_epi16(lcTop, lcWeights), bt = _mm512_madd_epi16(lcBottom, lcWeights);
    const __m512i v = _mm512_srai_epi32(
        _mm512_add_epi32(_mm512_add_epi32(_mm512_slli_epi32(t, cnFractionBits),
                                          _mm512_mullo_epi32(_mm512_sub_epi32(bt, t), fy)),
                         k.mcRound),
        2 * cnFractionBits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(apOut), _mm512_cvtepi32_epi8(v));
    return true;
}

// Lanes 0-7 the first value, 8-15 the second.
__attribute__((target(GREYBLEND_WIDEST_TARGET), always_inline)) inline __m512i lanes(int anFirst, int anSecond)
{
    return _mm512_mask_set1_epi32(_mm512_set1_epi32(anFirst), 0xff00, anSecond);
}

__attribute__((target(GREYBLEND_WIDEST_TARGET))) int widestSegments(const uchar* apSource, qsizetype anStep,
                                                                     int anWidth, int anHeight,
                                                                     const tnGreyBlend::tsPoint* apEnds,
                                                                     int anSegments, uchar* apOut)
{
    // Dword i of the three ends: a.x 0, a.y 2, b.x 4, b.y 6, c.x 8, c.y 10.
    const tsWidest k{_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7),
                     lanes(0, 4),
                     lanes(2, 6),
                     lanes(4, 8),
                     lanes(6, 10),
                     _mm512_set1_epi32(cnHalfDrop),
                     _mm512_set1_epi32(cnOne - 1),
                     _mm512_set1_epi32(0x10000),
                     _mm512_set1_epi32(cnOne),
                     _mm512_set1_epi32(1 << (2 * cnFractionBits - 1))};
    const tsWide kw = wideConstants();
    const quint64 lnEndX = tnGreyBlend::innerLimit(anWidth), lnEndY = tnGreyBlend::innerLimit(anHeight);
    const qsizetype lnEnd = anStep * anHeight;
    int c = 0;
    while (c < anSegments)
    {
        tsEnd lcA = endOf(apEnds[c], lnEndX, lnEndY), lcC;
        for (; c + 2 <= anSegments
               && pairOfSegments(k, apSource, anStep, lnEndX, lnEndY, lnEnd, apEnds + c, lcA, &lcC, apOut + c * cnSegment);
             c += 2)
            lcA = lcC;
        // One segment the 256-bit or the plain way, or the end of the inner run.
        if (c == anSegments || !tnGreyBlend::inner(apEnds[c], apEnds[c + 1], anWidth, anHeight))
            break;
        if (!wideSegment(kw, apSource, anStep, lnEnd, apEnds[c], apEnds[c + 1], apOut + c * cnSegment))
            plainSegment(apSource, anStep, apEnds[c], apEnds[c + 1], apOut + c * cnSegment);
        ++c;
    }
    return c;
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool processorHasWidest()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
           && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}

bool processorHasWide()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif
} // namespace

tnGreyBlend::teWidth tnGreyBlend::width()
{
#if defined(GREYBLEND_WIDE)
    static const teWidth seHas = processorHasWidest() ? eWidest : processorHasWide() ? eWide : ePlain;
    return teWidth(std::min(int(seHas), snWidthLimit.load(std::memory_order_relaxed)));
#else
    return ePlain;
#endif
}

bool tnGreyBlend::wide()
{
    return width() != ePlain;
}

void tnGreyBlend::limitWidth(teWidth aeWidth)
{
    snWidthLimit = int(aeWidth);
}

int tnGreyBlend::blendInner(const uchar* apSource, qsizetype anStep, int anWidth, int anHeight, const tsPoint* apEnds,
                            int anSegments, uchar* apOut)
{
#if defined(GREYBLEND_WIDE)
    switch (width())
    {
    case eWidest:
        return widestSegments(apSource, anStep, anWidth, anHeight, apEnds, anSegments, apOut);
    case eWide:
        return wideSegments(apSource, anStep, anWidth, anHeight, apEnds, anSegments, apOut);
    case ePlain:
        break;
    }
#endif
    int c = 0;
    for (; c < anSegments && inner(apEnds[c], apEnds[c + 1], anWidth, anHeight); ++c)
        plainSegment(apSource, anStep, apEnds[c], apEnds[c + 1], apOut + c * cnSegment);
    return c;
}
