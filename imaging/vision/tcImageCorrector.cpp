#include "tcImageCorrector.h"

#include <QtNumeric>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include <opencv2/core.hpp>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tcCalibrationModel.h"
#include "tnGreyBlend.h"
#include "tnVision.h"
#include "visionMat.h"

namespace
{
// Sampling positions are kept in 16 bits.
constexpr int cnMaxSide = std::numeric_limits<qint16>::max();

// Where one output pixel samples the source: the top-left of its 2 x 2 neighbourhood and
// the position inside it in 1/256 pixel. A neighbourhood entirely outside the source has
// x == cnOutside and gives 0.
struct tsSample
{
    qint16 x;
    qint16 y;
    quint8 fx;
    quint8 fy;
};
constexpr qint16 cnOutside = std::numeric_limits<qint16>::min();
constexpr int cnFractionBits = 8;
constexpr int cnOne = 1 << cnFractionBits;

// Source positions on the grid are kept in 1/16384 pixel; positions further out than
// cnNodeLimit pixels (or not numbers) are held at that distance, far outside any source.
constexpr int cnNodeBits = 14;
constexpr int cnDrop = cnNodeBits - cnFractionBits;
constexpr int cnHalfDrop = 1 << (cnDrop - 1);
constexpr qint64 cnNodeLimit = qint64(1) << 16;
struct tsNode
{
    double x;
    double y;
};

// A position interpolated from the grid, 1/16384 pixel.
using tsPosition = tnGreyBlend::tsPoint;

// A node's coordinate in pixels, held within cnNodeLimit.
double nodeCoordinate(double v)
{
    const double lnLimit = double(cnNodeLimit);
    return v > -lnLimit ? std::min(v, lnLimit) : -lnLimit;
}

// A coordinate in pixels to 1/16384 pixel, rounded; |v| stays far below 2^30 pixels.
// Rounded to the nearest (ties to even) by adding 1.5 * 2^52 and reading the low bits.
constexpr double cnRoundingBias = 6755399441055744.0;
constexpr qint64 cnRoundingBits = 0x4338000000000000;
inline qint64 toFixed(double v)
{
    const double t = v * (1 << cnNodeBits) + cnRoundingBias;
    qint64 lnBits;
    std::memcpy(&lnBits, &t, sizeof lnBits);
    return lnBits - cnRoundingBits;
}

// The sample of a source position given in 1/16384 pixel, rounded to 1/256 pixel. A
// position with no neighbour inside the source is outside.
inline tsSample sampleAt(qint64 anX, qint64 anY, int w, int h)
{
    const qint64 x = (anX + cnHalfDrop) >> cnDrop, y = (anY + cnHalfDrop) >> cnDrop;
    const qint64 ix = x >> cnFractionBits, iy = y >> cnFractionBits;
    if (x <= -cnOne || y <= -cnOne || ix >= w || iy >= h)
        return tsSample{cnOutside, 0, 0, 0};
    return tsSample{qint16(ix), qint16(iy), quint8(x & (cnOne - 1)), quint8(y & (cnOne - 1))};
}

// The sample of an exact source position.
tsSample exactSample(const QPointF& acSource, int w, int h)
{
    const double x = acSource.x(), y = acSource.y();
    // Not a number, or no neighbour inside: nothing to sample.
    if (!(x > -1.0 && y > -1.0 && x < w && y < h))
        return tsSample{cnOutside, 0, 0, 0};
    const qint64 lnX = std::lround(x * cnOne), lnY = std::lround(y * cnOne);
    const qint64 ix = lnX >> cnFractionBits, iy = lnY >> cnFractionBits;
    if (lnX <= -cnOne || lnY <= -cnOne || ix >= w || iy >= h)
        return tsSample{cnOutside, 0, 0, 0};
    return tsSample{qint16(ix), qint16(iy), quint8(lnX & (cnOne - 1)), quint8(lnY & (cnOne - 1))};
}

// Bilinear blend of the four neighbours in fixed point, rounded to the nearest value.
template <typename T>
T blend(qint64 p00, qint64 p01, qint64 p10, qint64 p11, int fx, int fy)
{
    const qint64 t = (p00 << cnFractionBits) + (p01 - p00) * fx;
    const qint64 b = (p10 << cnFractionBits) + (p11 - p10) * fx;
    return T(((t << cnFractionBits) + (b - t) * fy + (qint64(1) << (2 * cnFractionBits - 1))) >> (2 * cnFractionBits));
}

// The same for 8-bit samples in 32-bit arithmetic (the camera's pixels: the hot path).
template <>
quint8 blend<quint8>(qint64 ap00, qint64 ap01, qint64 ap10, qint64 ap11, int fx, int fy)
{
    const int p00 = int(ap00), p01 = int(ap01), p10 = int(ap10), p11 = int(ap11);
    const int t = (p00 << cnFractionBits) + (p01 - p00) * fx;
    const int b = (p10 << cnFractionBits) + (p11 - p10) * fx;
    return quint8(((t << cnFractionBits) + (b - t) * fy + (1 << (2 * cnFractionBits - 1))) >> (2 * cnFractionBits));
}

// One output pixel from its sample; neighbours outside the source count as 0.
template <typename T, int CN>
void blendAt(const uchar* apSource, qsizetype anStep, int w, int h, const tsSample& s, T* apOut)
{
    if (unsigned(s.x) < unsigned(w - 1) && unsigned(s.y) < unsigned(h - 1))
    {
        const T* p0 = reinterpret_cast<const T*>(apSource + s.y * anStep) + s.x * CN;
        const T* p1 = reinterpret_cast<const T*>(reinterpret_cast<const uchar*>(p0) + anStep);
        for (int c = 0; c < CN; ++c)
            apOut[c] = blend<T>(p0[c], p0[CN + c], p1[c], p1[CN + c], s.fx, s.fy);
        return;
    }
    for (int c = 0; c < CN; ++c)
    {
        qint64 p[2][2] = {{0, 0}, {0, 0}};
        if (s.x != cnOutside)
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const int x = s.x + dx, y = s.y + dy;
                    if (x >= 0 && y >= 0 && x < w && y < h)
                        p[dy][dx] = reinterpret_cast<const T*>(apSource + y * anStep)[x * CN + c];
                }
        apOut[c] = blend<T>(p[0][0], p[0][1], p[1][0], p[1][1], s.fx, s.fy);
    }
}

// Pixels whose four neighbours all lie inside the source, from their positions in 1/256
// pixel. T is the sample type, CN the samples per pixel.
template <typename T, int CN>
void correctInner(const uchar* apSource, qsizetype anStep, const qint32* apX, const qint32* apY, int n, T* apOut)
{
    for (int k = 0; k < n; ++k, apOut += CN)
    {
        const int x = apX[k], y = apY[k];
        const T* p0 = reinterpret_cast<const T*>(apSource + (y >> cnFractionBits) * anStep) + (x >> cnFractionBits) * CN;
        const T* p1 = reinterpret_cast<const T*>(reinterpret_cast<const uchar*>(p0) + anStep);
        for (int c = 0; c < CN; ++c)
            apOut[c] = blend<T>(p0[c], p0[CN + c], p1[c], p1[CN + c], x & (cnOne - 1), y & (cnOne - 1));
    }
}

#if defined(__SSE2__)
inline short pairAt(const uchar* ap)
{
    quint16 v;
    std::memcpy(&v, ap, sizeof v);
    return short(v);
}

// 8-bit grey, the camera's pixels: eight pixels at a time with exactly the arithmetic of
// blend<quint8> in vector registers, the neighbours fetched one pixel at a time.
struct tsGreyEight
{
    const uchar* q;
    const uchar* r;
    __m128i lcLow = _mm_set1_epi32(cnOne - 1);
    __m128i lcByte = _mm_set1_epi16(0xff);
    __m128i lcOne16 = _mm_set1_epi16(cnOne);
    // Row steps of 8-bit images up to 32767 pixels wide fit 16 bits.
    __m128i lcStep16;
    __m128i lcRound = _mm_set1_epi32(1 << (2 * cnFractionBits - 1));

    tsGreyEight(const uchar* apSource, qsizetype anStep)
        : q(apSource), r(apSource + anStep), lcStep16(_mm_set1_epi16(short(quint16(anStep))))
    {
    }

    // Positions (1/256 pixel) of pixels 0-3 in x0, y0 and 4-7 in x1, y1.
    Q_ALWAYS_INLINE void operator()(__m128i x0, __m128i x1, __m128i y0, __m128i y1, quint8* apOut) const
    {
        alignas(16) qint32 lvOffset[8];
        // Byte offsets of the top-left neighbours: rows times the row step, plus columns.
        const __m128i lcRows = _mm_packs_epi32(_mm_srai_epi32(y0, cnFractionBits), _mm_srai_epi32(y1, cnFractionBits));
        const __m128i lcLo = _mm_mullo_epi16(lcRows, lcStep16), lcHi = _mm_mulhi_epu16(lcRows, lcStep16);
        _mm_store_si128(reinterpret_cast<__m128i*>(lvOffset),
                        _mm_add_epi32(_mm_unpacklo_epi16(lcLo, lcHi), _mm_srai_epi32(x0, cnFractionBits)));
        _mm_store_si128(reinterpret_cast<__m128i*>(lvOffset + 4),
                        _mm_add_epi32(_mm_unpackhi_epi16(lcLo, lcHi), _mm_srai_epi32(x1, cnFractionBits)));
        const __m128i lcTop = _mm_setr_epi16(pairAt(q + lvOffset[0]), pairAt(q + lvOffset[1]), pairAt(q + lvOffset[2]),
                                             pairAt(q + lvOffset[3]), pairAt(q + lvOffset[4]), pairAt(q + lvOffset[5]),
                                             pairAt(q + lvOffset[6]), pairAt(q + lvOffset[7]));
        const __m128i lcBottom = _mm_setr_epi16(pairAt(r + lvOffset[0]), pairAt(r + lvOffset[1]), pairAt(r + lvOffset[2]),
                                                pairAt(r + lvOffset[3]), pairAt(r + lvOffset[4]), pairAt(r + lvOffset[5]),
                                                pairAt(r + lvOffset[6]), pairAt(r + lvOffset[7]));
        const __m128i fx = _mm_packs_epi32(_mm_and_si128(x0, lcLow), _mm_and_si128(x1, lcLow));
        const __m128i fy = _mm_packs_epi32(_mm_and_si128(y0, lcLow), _mm_and_si128(y1, lcLow));
        const __m128i gx = _mm_sub_epi16(lcOne16, fx), gy = _mm_sub_epi16(lcOne16, fy);
        // Top and bottom rows in 16 bits (at most 255 * 256), the vertical step in 32 bits.
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(lcTop, lcByte), gx),
                                        _mm_mullo_epi16(_mm_srli_epi16(lcTop, 8), fx));
        const __m128i b = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(lcBottom, lcByte), gx),
                                        _mm_mullo_epi16(_mm_srli_epi16(lcBottom, 8), fx));
        const __m128i tl = _mm_mullo_epi16(t, gy), th = _mm_mulhi_epu16(t, gy);
        const __m128i bl = _mm_mullo_epi16(b, fy), bh = _mm_mulhi_epu16(b, fy);
        const __m128i lcSum0 =
            _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(tl, th), _mm_unpacklo_epi16(bl, bh)), lcRound);
        const __m128i lcSum1 =
            _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(tl, th), _mm_unpackhi_epi16(bl, bh)), lcRound);
        const __m128i lcGrey = _mm_packs_epi32(_mm_srli_epi32(lcSum0, 2 * cnFractionBits),
                                               _mm_srli_epi32(lcSum1, 2 * cnFractionBits));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(apOut), _mm_packus_epi16(lcGrey, lcGrey));
    }
};

template <>
void correctInner<quint8, 1>(const uchar* apSource, qsizetype anStep, const qint32* apX, const qint32* apY, int n,
                             quint8* apOut)
{
    const tsGreyEight lcEight(apSource, anStep);
    int k = 0;
    for (; k + 8 <= n; k += 8)
        lcEight(_mm_loadu_si128(reinterpret_cast<const __m128i*>(apX + k)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(apX + k + 4)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(apY + k)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(apY + k + 4)), apOut + k);
    for (; k < n; ++k)
    {
        const int x = apX[k], y = apY[k];
        const uchar* p0 = apSource + (y >> cnFractionBits) * anStep + (x >> cnFractionBits);
        apOut[k] = blend<quint8>(p0[0], p0[1], p0[anStep], p0[anStep + 1], x & (cnOne - 1), y & (cnOne - 1));
    }
}

#endif

// The source positions of the output pixels on a coarse grid: a node every G = 1 << shift
// pixels in each direction, from one node before the image to two beyond it. A row takes
// cubic (Catmull-Rom) interpolations of the grid, first down the columns of nodes, then
// along the row at every S = 1 << subShift pixels (S at most G and 8); between those,
// positions go linearly, pixel by pixel. The cell is 16 pixels and S 8 unless the mapping
// bends too much for them.
struct tsGrid
{
    int shift = 0;
    int subShift = 0;
    int cellsX = 0;
    int cellsY = 0;
    int nodesX = 0; // cellsX + 3
    QSize size;
    std::vector<tsNode> nodes;
    // Weights of the four neighbouring nodes at t = m / G, m = 0 .. G - 1.
    std::vector<std::array<double, 4>> weights;

    const tsNode* node(int i, int j) const { return nodes.data() + size_t(j + 1) * size_t(nodesX) + (i + 1); }
    int segments() const { return (size.width() + (1 << subShift) - 1) >> subShift; }
};

// Catmull-Rom weights of nodes -1, 0, 1, 2 at t = m / G (exact: integers over 2 G^3).
std::array<double, 4> cubicWeights(qint64 m, qint64 G)
{
    const double lnSum = double(2 * G * G * G);
    return {double(-m * m * m + 2 * m * m * G - m * G * G) / lnSum, double(3 * m * m * m - 5 * m * m * G + 2 * G * G * G) / lnSum,
            double(-3 * m * m * m + 4 * m * m * G + m * G * G) / lnSum, double(m * m * m - m * m * G) / lnSum};
}

inline double cubic(const std::array<double, 4>& w, double a, double b, double c, double d)
{
    return (w[0] * a + w[1] * b) + (w[2] * c + w[3] * d);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define CORRECTOR_WIDE_SUBNODES 1
// rowSubNodes with 256-bit vectors for two positions a cell (the usual grid): two nodes,
// x, y, x, y, in a register, exactly the arithmetic of the plain way (no fused
// multiply-adds). Returns the next segment to do, with *apCell its cell, for the plain way
// to finish the row.
__attribute__((target("avx2"))) int wideSubNodes(const tsGrid& g, const std::array<double, 4>& wv,
                                                 const tsNode* const* n, tsNode* apNodes, tsPosition* apSub,
                                                 int* apCell)
{
    const __m256d w0 = _mm256_set1_pd(wv[0]), w1 = _mm256_set1_pd(wv[1]), w2 = _mm256_set1_pd(wv[2]),
                  w3 = _mm256_set1_pd(wv[3]);
    int i = 0;
    for (; i + 2 <= g.nodesX; i += 2)
    {
        const __m256d a = _mm256_add_pd(_mm256_mul_pd(w0, _mm256_loadu_pd(&n[0][i].x)),
                                        _mm256_mul_pd(w1, _mm256_loadu_pd(&n[1][i].x)));
        const __m256d b = _mm256_add_pd(_mm256_mul_pd(w2, _mm256_loadu_pd(&n[2][i].x)),
                                        _mm256_mul_pd(w3, _mm256_loadu_pd(&n[3][i].x)));
        _mm256_storeu_pd(&apNodes[i].x, _mm256_add_pd(a, b));
    }
    for (; i < g.nodesX; ++i)
        apNodes[i] = tsNode{cubic(wv, n[0][i].x, n[1][i].x, n[2][i].x, n[3][i].x),
                            cubic(wv, n[0][i].y, n[1][i].y, n[2][i].y, n[3][i].y)};
    // Cells i and i + 1: their nodes as positions at segments 2 i and 2 i + 2, the cubics
    // at their middles at 2 i + 1 and 2 i + 3.
    const std::array<double, 4>& wu = g.weights[size_t(1) << g.subShift];
    const __m256d u0 = _mm256_set1_pd(wu[0]), u1 = _mm256_set1_pd(wu[1]), u2 = _mm256_set1_pd(wu[2]),
                  u3 = _mm256_set1_pd(wu[3]);
    const __m256d lcScale = _mm256_set1_pd(1 << cnNodeBits), lcBias = _mm256_set1_pd(cnRoundingBias);
    const __m256i lcBits = _mm256_set1_epi64x(cnRoundingBits);
    const int lnSegments = g.segments();
    int c = 0;
    for (i = 0; c + 3 <= lnSegments; i += 2, c += 4)
    {
        const __m256d a0 = _mm256_loadu_pd(&apNodes[i].x), a1 = _mm256_loadu_pd(&apNodes[i + 1].x);
        const __m256d a2 = _mm256_loadu_pd(&apNodes[i + 2].x), a3 = _mm256_loadu_pd(&apNodes[i + 3].x);
        const __m256d lcMiddle = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(u0, a0), _mm256_mul_pd(u1, a1)),
                                               _mm256_add_pd(_mm256_mul_pd(u2, a2), _mm256_mul_pd(u3, a3)));
        const __m256i f = _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(_mm256_mul_pd(a1, lcScale), lcBias)), lcBits);
        const __m256i m = _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(_mm256_mul_pd(lcMiddle, lcScale), lcBias)),
                                           lcBits);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(apSub + c), _mm256_permute2x128_si256(f, m, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(apSub + c + 2), _mm256_permute2x128_si256(f, m, 0x31));
    }
    *apCell = i;
    return c;
}
#endif

// The positions of output row v at every S pixels, from u = 0 to the first beyond the row
// (segments() + 1 entries); apNodes holds cellsX + 3 entries for the column step.
void rowSubNodes(const tsGrid& g, int v, tsNode* apNodes, tsPosition* apSub)
{
    const int s = g.shift;
    const int j = v >> s;
    const std::array<double, 4>& wv = g.weights[size_t(v & ((1 << s) - 1))];
    const tsNode* n[4] = {g.node(-1, j - 1), g.node(-1, j), g.node(-1, j + 1), g.node(-1, j + 2)};
    const int lnPerCell = 1 << (s - g.subShift), lnSegments = g.segments();
#if defined(CORRECTOR_WIDE_SUBNODES)
    if (lnPerCell == 2 && tnGreyBlend::wide())
    {
        int i = 0;
        for (int c = wideSubNodes(g, wv, n, apNodes, apSub, &i); c <= lnSegments; ++i)
        {
            const tsNode* a = apNodes + i;
            apSub[c++] = tsPosition{toFixed(a[1].x), toFixed(a[1].y)};
            if (c <= lnSegments)
            {
                const std::array<double, 4>& wu = g.weights[size_t(1) << g.subShift];
                apSub[c++] = tsPosition{toFixed(cubic(wu, a[0].x, a[1].x, a[2].x, a[3].x)),
                                        toFixed(cubic(wu, a[0].y, a[1].y, a[2].y, a[3].y))};
            }
        }
        return;
    }
#endif
#if defined(__SSE2__)
    // x and y side by side in one register, same arithmetic as below.
    const __m128d w0 = _mm_set1_pd(wv[0]), w1 = _mm_set1_pd(wv[1]), w2 = _mm_set1_pd(wv[2]), w3 = _mm_set1_pd(wv[3]);
    for (int i = 0; i < g.nodesX; ++i)
    {
        const __m128d a = _mm_add_pd(_mm_mul_pd(w0, _mm_loadu_pd(&n[0][i].x)), _mm_mul_pd(w1, _mm_loadu_pd(&n[1][i].x)));
        const __m128d b = _mm_add_pd(_mm_mul_pd(w2, _mm_loadu_pd(&n[2][i].x)), _mm_mul_pd(w3, _mm_loadu_pd(&n[3][i].x)));
        _mm_storeu_pd(&apNodes[i].x, _mm_add_pd(a, b));
    }
    const __m128d lcScale = _mm_set1_pd(1 << cnNodeBits), lcBias = _mm_set1_pd(cnRoundingBias);
    const __m128i lcBits = _mm_set1_epi64x(cnRoundingBits);
    auto lfFixed = [&](__m128d p, tsPosition* apOut) {
        const __m128d t = _mm_add_pd(_mm_mul_pd(p, lcScale), lcBias);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(apOut), _mm_sub_epi64(_mm_castpd_si128(t), lcBits));
    };
    for (int i = 0, c = 0; c <= lnSegments; ++i)
    {
        const __m128d a0 = _mm_loadu_pd(&apNodes[i].x), a1 = _mm_loadu_pd(&apNodes[i + 1].x);
        lfFixed(a1, apSub + c++);
        if (lnPerCell == 1 || c > lnSegments)
            continue;
        const __m128d a2 = _mm_loadu_pd(&apNodes[i + 2].x), a3 = _mm_loadu_pd(&apNodes[i + 3].x);
        for (int p = 1; p < lnPerCell && c <= lnSegments; ++p, ++c)
        {
            const std::array<double, 4>& wu = g.weights[size_t(p << g.subShift)];
            const __m128d a = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(wu[0]), a0), _mm_mul_pd(_mm_set1_pd(wu[1]), a1));
            const __m128d b = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(wu[2]), a2), _mm_mul_pd(_mm_set1_pd(wu[3]), a3));
            lfFixed(_mm_add_pd(a, b), apSub + c);
        }
    }
#else
    for (int i = 0; i < g.nodesX; ++i)
        apNodes[i] = tsNode{cubic(wv, n[0][i].x, n[1][i].x, n[2][i].x, n[3][i].x),
                            cubic(wv, n[0][i].y, n[1][i].y, n[2][i].y, n[3][i].y)};
    for (int i = 0, c = 0; c <= lnSegments; ++i)
    {
        const tsNode* a = apNodes + i; // nodes i - 1 .. i + 2 of the row
        apSub[c++] = tsPosition{toFixed(a[1].x), toFixed(a[1].y)};
        for (int p = 1; p < lnPerCell && c <= lnSegments; ++p, ++c)
        {
            const std::array<double, 4>& wu = g.weights[size_t(p << g.subShift)];
            apSub[c] = tsPosition{toFixed(cubic(wu, a[0].x, a[1].x, a[2].x, a[3].x)),
                                  toFixed(cubic(wu, a[0].y, a[1].y, a[2].y, a[3].y))};
        }
    }
#endif
}

// Position of pixel k of a segment from a to b, S = 1 << ss pixels apart.
inline qint64 alongSegment(qint64 a, qint64 b, int k, int ss)
{
    return a + (((b - a) * k) >> ss);
}

// The exact source position (pixels of the image, not of the full frame) of an output pixel.
struct tsMapping
{
    tcCalibrationModel model;
    tcCorrectionFrame frame;
    QPointF origin;

    QPointF at(double u, double v) const { return model.worldToPixel(frame.pixelToWorld(QPointF(u, v))) - origin; }
};

// Pixels near the source's border, where a neighbour may be cut off, sample at their exact
// positions; positions clearly outside (the grid keeps far closer than the margin) give 0.
tsSample borderSample(const tsMapping& acMap, qint64 x, qint64 y, int u, int v, int w, int h)
{
    constexpr qint64 lnOne = qint64(1) << cnNodeBits, lnMargin = lnOne / 64;
    if (x <= -lnOne - lnMargin || y <= -lnOne - lnMargin || x >= w * lnOne + lnMargin || y >= h * lnOne + lnMargin)
        return tsSample{cnOutside, 0, 0, 0};
    // Well inside, where the interpolated position keeps far closer to the exact one than
    // the margin, it is sampled like the pixels of inner segments.
    if (x >= lnMargin && y >= lnMargin && x < (w - 1) * lnOne - lnMargin && y < (h - 1) * lnOne - lnMargin)
        return sampleAt(x, y, w, h);
    return exactSample(acMap.at(u, v), w, h);
}

inline bool innerSegment(const tsPosition& a, const tsPosition& b, int w, int h)
{
    return tnGreyBlend::inner(a, b, w, h);
}

// True when the whole segment from a to b lies clearly beyond one border of the source, so
// all its pixels are 0.
inline bool outerSegment(const tsPosition& a, const tsPosition& b, int w, int h)
{
    constexpr qint64 lnOne = qint64(1) << cnNodeBits, lnMargin = lnOne / 64;
    const qint64 lnLow = -lnOne - lnMargin, lnHighX = w * lnOne + lnMargin, lnHighY = h * lnOne + lnMargin;
    return (a.x <= lnLow && b.x <= lnLow) || (a.y <= lnLow && b.y <= lnLow) || (a.x >= lnHighX && b.x >= lnHighX)
           || (a.y >= lnHighY && b.y >= lnHighY);
}

// Worst distance allowed between an interpolated position and the exact one, on the rows
// through the middle of the cells; the cell is made smaller until the grid keeps it.
constexpr double cnCheckTolerance = 1.0 / 2048;
constexpr int cnLargestShift = 4;
// Longest linear step along a row: 1 << cnLongestStep pixels.
constexpr int cnLongestStep = 3;

void fillGrid(tsGrid* g, const tsMapping& acMap, const QSize& acSize, int anShift)
{
    const int lnCell = 1 << anShift;
    g->shift = anShift;
    g->subShift = 0;
    g->size = acSize;
    g->cellsX = (acSize.width() + lnCell - 1) / lnCell;
    g->cellsY = (acSize.height() + lnCell - 1) / lnCell;
    g->nodesX = g->cellsX + 3;
    const int lnNodesY = g->cellsY + 3;
    g->weights.clear();
    for (int m = 0; m < lnCell; ++m)
        g->weights.push_back(cubicWeights(m, lnCell));
    g->nodes.assign(size_t(g->nodesX) * size_t(lnNodesY), tsNode{0, 0});
    cv::parallel_for_(cv::Range(0, lnNodesY), [&](const cv::Range& acRows) {
        for (int j = acRows.start; j < acRows.end; ++j)
        {
            tsNode* lpRow = g->nodes.data() + size_t(j) * size_t(g->nodesX);
            for (int i = 0; i < g->nodesX; ++i)
            {
                const QPointF p = acMap.at(double(i - 1) * lnCell, double(j - 1) * lnCell);
                lpRow[i] = tsNode{nodeCoordinate(p.x()), nodeCoordinate(p.y())};
            }
        }
    });
    // The nodes before the image and the last one beyond it only shape the cubics of the
    // border cells: they continue the parabola through the three nearest nodes, so the
    // mapping far outside the image (where distortion polynomials run away) plays no part.
    auto lfContinue = [](tsNode* a, const tsNode* b, const tsNode* c, const tsNode* d) {
        auto lfOne = [](double p, double q, double r) { return nodeCoordinate(3 * p - 3 * q + r); };
        *a = tsNode{lfOne(b->x, c->x, d->x), lfOne(b->y, c->y, d->y)};
    };
    const int lnLastX = g->nodesX - 1, lnLastY = lnNodesY - 1;
    for (int j = 0; j < lnNodesY && g->cellsX >= 2; ++j)
    {
        tsNode* r = g->nodes.data() + size_t(j) * size_t(g->nodesX);
        lfContinue(r, r + 1, r + 2, r + 3);
        lfContinue(r + lnLastX, r + lnLastX - 1, r + lnLastX - 2, r + lnLastX - 3);
    }
    const size_t lnRow = size_t(g->nodesX);
    for (int i = 0; i < g->nodesX && g->cellsY >= 2; ++i)
    {
        tsNode* c = g->nodes.data() + i;
        lfContinue(c, c + lnRow, c + 2 * lnRow, c + 3 * lnRow);
        tsNode* e = c + size_t(lnLastY) * lnRow;
        lfContinue(e, e - lnRow, e - 2 * lnRow, e - 3 * lnRow);
    }
}

// Positions of a whole output row in 1/16384 pixel, as a correction computes them.
void rowPositions(const tsGrid& g, int v, std::vector<tsNode>* apNodes, std::vector<tsPosition>* apSub,
                  tsPosition* apOut)
{
    rowSubNodes(g, v, apNodes->data(), apSub->data());
    const int ss = g.subShift;
    for (int u = 0; u < g.size.width(); ++u)
    {
        const tsPosition& a = (*apSub)[size_t(u >> ss)];
        const tsPosition& b = (*apSub)[size_t(u >> ss) + 1];
        const int k = u & ((1 << ss) - 1);
        apOut[u] = tsPosition{alongSegment(a.x, b.x, k, ss), alongSegment(a.y, b.y, k, ss)};
    }
}

// True when the interpolated positions keep to the exact ones on every pixel of the rows
// through the middle of the cells, wherever either sees the source.
bool gridFits(const tsGrid& g, const tsMapping& acMap)
{
    const int lnCell = 1 << g.shift, w = g.size.width(), h = g.size.height();
    const double lnUnit = 1 << cnNodeBits;
    auto lbNear = [w, h](double x, double y) { return x > -2 && y > -2 && x < w + 1 && y < h + 1; };
    std::atomic<bool> lbFits{true};
    cv::parallel_for_(cv::Range(0, g.cellsY), [&](const cv::Range& acRows) {
        std::vector<tsNode> lvNodes(size_t(g.nodesX));
        std::vector<tsPosition> lvSub(size_t(g.segments() + 1)), lvRow(static_cast<size_t>(w));
        for (int j = acRows.start; j < acRows.end && lbFits.load(std::memory_order_relaxed); ++j)
        {
            const int v = std::min(j * lnCell + lnCell / 2, h - 1);
            rowPositions(g, v, &lvNodes, &lvSub, lvRow.data());
            for (int u = 0; u < w; ++u)
            {
                const QPointF p(lvRow[size_t(u)].x / lnUnit, lvRow[size_t(u)].y / lnUnit), e = acMap.at(u, v);
                if ((lbNear(p.x(), p.y()) || lbNear(e.x(), e.y()))
                    && !(std::hypot(p.x() - e.x(), p.y() - e.y()) <= cnCheckTolerance))
                {
                    lbFits = false;
                    break;
                }
            }
        }
    });
    return lbFits;
}

// The grid with the largest cell and the longest linear steps that keep to the mapping; a
// cell of one pixel holds every position exactly.
void buildGrid(tsGrid* apGrid, const tsMapping& acMap, const QSize& acSize)
{
    for (int s = cnLargestShift; s >= 0; --s)
    {
        fillGrid(apGrid, acMap, acSize, s);
        for (int ss = std::min(s, cnLongestStep); ss >= 0; --ss)
        {
            apGrid->subShift = ss;
            if (s == 0 || gridFits(*apGrid, acMap))
                return;
        }
    }
}

// Fills apX, apY (1/256 pixel) for the pixels of segments [c0, c1), all of whose ends are
// inside; their positions then fit 32 bits.
void innerPositions(const tsPosition* apSub, int ss, int c0, int c1, qint32* apX, qint32* apY)
{
    const int lnSegment = 1 << ss;
    for (int c = c0; c < c1; ++c, apX += lnSegment, apY += lnSegment)
    {
        const qint32 x0 = qint32(apSub[c].x) + cnHalfDrop, y0 = qint32(apSub[c].y) + cnHalfDrop;
        const qint32 dx = qint32(apSub[c + 1].x - apSub[c].x), dy = qint32(apSub[c + 1].y - apSub[c].y);
#if defined(__SSE2__)
        if (ss >= 2)
        {
            const __m128i lcShift = _mm_cvtsi32_si128(ss);
            const __m128i lcDx = _mm_setr_epi32(0, dx, 2 * dx, 3 * dx), lcDy = _mm_setr_epi32(0, dy, 2 * dy, 3 * dy);
            for (int k = 0; k < lnSegment; k += 4)
            {
                const __m128i lcX = _mm_sra_epi32(_mm_add_epi32(_mm_set1_epi32(dx * k), lcDx), lcShift);
                const __m128i lcY = _mm_sra_epi32(_mm_add_epi32(_mm_set1_epi32(dy * k), lcDy), lcShift);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(apX + k),
                                 _mm_srai_epi32(_mm_add_epi32(_mm_set1_epi32(x0), lcX), cnDrop));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(apY + k),
                                 _mm_srai_epi32(_mm_add_epi32(_mm_set1_epi32(y0), lcY), cnDrop));
            }
            continue;
        }
#endif
        for (int k = 0; k < lnSegment; ++k)
        {
            apX[k] = (x0 + ((dx * k) >> ss)) >> cnDrop;
            apY[k] = (y0 + ((dy * k) >> ss)) >> cnDrop;
        }
    }
}

// Working buffers of one row band.
struct tsRowBuffers
{
    std::vector<tsNode> nodes;
    std::vector<tsPosition> sub;
    std::vector<qint32> x;
    std::vector<qint32> y;

    explicit tsRowBuffers(const tsGrid& g)
        : nodes(size_t(g.nodesX)), sub(size_t(g.segments() + 1)),
          x(size_t(g.segments() + 1) << g.subShift), y(size_t(g.segments() + 1) << g.subShift)
    {
    }
};

// One row of the output. Runs of segments whose positions all have their four neighbours
// inside the source take the short path; the others are sampled pixel by pixel.
template <typename T, int CN>
void correctRow(const uchar* apSource, qsizetype anStep, const tsGrid& g, const tsMapping& acMap, int v,
                tsRowBuffers* apBuffers, uchar* apOut)
{
    const int w = g.size.width(), h = g.size.height(), ss = g.subShift, lnSegments = g.segments();
    rowSubNodes(g, v, apBuffers->nodes.data(), apBuffers->sub.data());
    const tsPosition* lpSub = apBuffers->sub.data();
    T* lpOut = reinterpret_cast<T*>(apOut);
    // Grey pixels in whole segments of eight work out their positions on the fly where the
    // processor has wide vectors, as far as the segments are inner.
    const bool lbGreyRuns = std::is_same<T, quint8>::value && CN == 1 && ss == tnGreyBlend::cnSegmentShift
                            && tnGreyBlend::wide();
    const int lnWhole = w >> ss;
    for (int c = 0; c < lnSegments;)
    {
        const int u0 = c << ss;
        if (lbGreyRuns && c < lnWhole)
        {
            const int n = tnGreyBlend::blendInner(apSource, anStep, w, h, lpSub + c, lnWhole - c, apOut + u0);
            c += n;
            if (n > 0)
                continue;
        }
        if (innerSegment(lpSub[c], lpSub[c + 1], w, h))
        {
            int c1 = c + 1;
            while (c1 < lnSegments && innerSegment(lpSub[c1], lpSub[c1 + 1], w, h))
                ++c1;
            innerPositions(lpSub, ss, c, c1, apBuffers->x.data(), apBuffers->y.data());
            correctInner<T, CN>(apSource, anStep, apBuffers->x.data(), apBuffers->y.data(), std::min(w, c1 << ss) - u0,
                                lpOut + u0 * CN);
            c = c1;
            continue;
        }
        const tsPosition a = lpSub[c], b = lpSub[c + 1];
        const int lnEnd = std::min(w, u0 + (1 << ss));
        if (outerSegment(a, b, w, h))
        {
            std::fill(lpOut + u0 * CN, lpOut + lnEnd * CN, T(0));
            ++c;
            continue;
        }
        for (int u = u0, k = 0; u < lnEnd; ++u, ++k)
            blendAt<T, CN>(apSource, anStep, w, h,
                           borderSample(acMap, alongSegment(a.x, b.x, k, ss), alongSegment(a.y, b.y, k, ss), u, v, w, h),
                           lpOut + u * CN);
        ++c;
    }
}

using tfRow = void (*)(const uchar*, qsizetype, const tsGrid&, const tsMapping&, int, tsRowBuffers*, uchar*);

tfRow rowFunction(int anMatType)
{
    switch (anMatType)
    {
    case CV_8UC1:
        return &correctRow<quint8, 1>;
    case CV_8UC3:
        return &correctRow<quint8, 3>;
    case CV_8UC4:
        return &correctRow<quint8, 4>;
    case CV_16UC1:
        return &correctRow<quint16, 1>;
    default:
        return nullptr;
    }
}
} // namespace

// The position grid of one model, image size and origin.
struct tcImageCorrector::tsMaps
{
    quint64 serial = 0;
    QSize size;
    QPoint origin;
    tsMapping map;
    tsGrid grid;
};

tcImageCorrector::tcImageCorrector() = default;

tcImageCorrector::~tcImageCorrector() = default;

tcCorrectionFrame tcImageCorrector::frameFor(const tcCalibrationModel& acModel, const QSize& acSize,
                                             const QPoint& acOrigin)
{
    tcCorrectionFrame f;
    if (!acModel.isValid() || acSize.isEmpty())
        return f;
    f.size = acSize;
    f.pixelsPerMm = acModel.pixelsPerMm();
    f.worldCentre = acModel.pixelToWorld(QPointF(acOrigin) + QPointF(acSize.width() / 2.0, acSize.height() / 2.0));
    return f;
}

std::shared_ptr<const tcImageCorrector::tsMaps> tcImageCorrector::mapsFor(const tcCalibrationModel& acModel,
                                                                           const QSize& acSize, const QPoint& acOrigin)
{
    {
        std::lock_guard<std::mutex> lcLocker(mcLock);
        if (mpMaps && mpMaps->serial == acModel.serial() && mpMaps->size == acSize && mpMaps->origin == acOrigin)
            return mpMaps;
    }
    auto lpNew = std::make_shared<tsMaps>();
    lpNew->serial = acModel.serial();
    lpNew->size = acSize;
    lpNew->origin = acOrigin;
    lpNew->map = tsMapping{acModel, frameFor(acModel, acSize, acOrigin), QPointF(acOrigin)};
    VISION_TRY("correction maps", nullptr, { buildGrid(&lpNew->grid, lpNew->map, acSize); })
    std::lock_guard<std::mutex> lcLocker(mcLock);
    mpMaps = lpNew;
    return lpNew;
}

QVector<QPointF> tcImageCorrector::sourceRow(const tcCalibrationModel& acModel, const QSize& acSize,
                                             const QPoint& acOrigin, int anRow)
{
    if (!acModel.isValid() || acSize.isEmpty() || acSize.width() > cnMaxSide || acSize.height() > cnMaxSide
        || anRow < 0 || anRow >= acSize.height())
        return QVector<QPointF>();
    const std::shared_ptr<const tsMaps> lpMaps = mapsFor(acModel, acSize, acOrigin);
    if (!lpMaps)
        return QVector<QPointF>();
    const tsGrid& lcGrid = lpMaps->grid;
    const int w = acSize.width(), h = acSize.height();
    std::vector<tsNode> lvNodes(size_t(lcGrid.nodesX));
    std::vector<tsPosition> lvSub(size_t(lcGrid.segments() + 1)), lvRow(static_cast<size_t>(w));
    rowPositions(lcGrid, anRow, &lvNodes, &lvSub, lvRow.data());
    QVector<QPointF> lvOut;
    lvOut.reserve(w);
    for (int u = 0; u < w; ++u)
    {
        // As a correction samples: exactly in segments that reach the border.
        const tsPosition& q = lvRow[size_t(u)];
        const int c = u >> lcGrid.subShift;
        const tsSample p = innerSegment(lvSub[size_t(c)], lvSub[size_t(c) + 1], w, h)
                               ? sampleAt(q.x, q.y, w, h)
                               : borderSample(lpMaps->map, q.x, q.y, u, anRow, w, h);
        lvOut.append(p.x == cnOutside ? QPointF(qQNaN(), qQNaN())
                                      : QPointF(p.x + double(p.fx) / cnOne, p.y + double(p.fy) / cnOne));
    }
    return lvOut;
}

int tcImageCorrector::cellSize() const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mpMaps ? 1 << mpMaps->grid.shift : 0;
}

qsizetype tcImageCorrector::tableBytes() const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mpMaps ? qsizetype(mpMaps->grid.nodes.size() * sizeof(tsNode)) : 0;
}

QImage tcImageCorrector::correct(const tcCalibrationModel& acModel, const QImage& acImage, const QPoint& acOrigin)
{
    if (!acModel.isValid() || acImage.isNull())
    {
        tnVision::setLastError(QStringLiteral("correct: no calibration or no image"));
        return QImage();
    }
    QImage lcSource = acImage;
    if (lcSource.format() == QImage::Format_Indexed8)
        lcSource = tnVision::toGray8(lcSource);
    const cv::Mat lcIn = tnVision::wrapConst(lcSource);
    if (lcIn.empty())
    {
        tnVision::setLastError(QStringLiteral("correct: image format %1 cannot be corrected").arg(int(acImage.format())));
        return QImage();
    }
    const tfRow lfRow = rowFunction(lcIn.type());
    if (!lfRow || acImage.width() > cnMaxSide || acImage.height() > cnMaxSide)
    {
        tnVision::setLastError(QStringLiteral("correct: image format %1 or size %2 x %3 cannot be corrected")
                                   .arg(int(acImage.format()))
                                   .arg(acImage.width())
                                   .arg(acImage.height()));
        return QImage();
    }
    const int w = acImage.width(), h = acImage.height();
    const std::shared_ptr<const tsMaps> lpMaps = mapsFor(acModel, acImage.size(), acOrigin);
    if (!lpMaps)
        return QImage();
    QImage lcOut(lcSource.size(), lcSource.format());
    if (lcOut.isNull())
    {
        tnVision::setLastError(QStringLiteral("correct: no memory for a %1 x %2 image").arg(w).arg(h));
        return QImage();
    }
    const uchar* lpSource = lcSource.constBits();
    const qsizetype lnSourceStep = lcSource.bytesPerLine();
    uchar* lpOut = lcOut.bits();
    const qsizetype lnOutStep = lcOut.bytesPerLine();
    const tsGrid& lcGrid = lpMaps->grid;
    // Row bands on the library's worker threads, four for each (a worker the machine holds
    // up leaves its remaining bands to the others instead of keeping the rest waiting for
    // it); each band interpolates the grid down to its rows in its own small buffer, reads
    // the source and writes its own rows.
    VISION_TRY("correct", QImage(), {
        cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& acRows) {
            tsRowBuffers lcBuffers(lcGrid);
            for (int v = acRows.start; v < acRows.end; ++v)
                lfRow(lpSource, lnSourceStep, lcGrid, lpMaps->map, v, &lcBuffers, lpOut + v * lnOutStep);
        }, 4.0 * std::max(1, cv::getNumThreads()));
    })
    frameFor(acModel, acImage.size(), acOrigin).attachTo(&lcOut);
    return lcOut;
}
