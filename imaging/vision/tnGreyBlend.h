#ifndef TNGREYBLEND_H
#define TNGREYBLEND_H

#include <QtGlobal>

// The distortion correction's hot loop for 8-bit grey pixels: output pixels that each blend
// four source pixels bilinearly, in integers at 1/256 pixel, along a row of segments of
// eight pixels whose ends are known. The positions inside a segment go linearly from its
// start to its end and are worked out on the fly; no buffer holds them. The wide paths use
// 256-bit or 512-bit vector instructions when the processor has them and give exactly the
// bytes of the plain one.
namespace tnGreyBlend
{
// A source position in 1/16384 pixel.
struct tsPoint
{
    qint64 x;
    qint64 y;
};

// Pixels per segment, as a power of two.
constexpr int cnSegmentShift = 3;

// True when every position along the segment from a to b rounds (to 1/256 pixel) to a
// top-left neighbour inside (0, 0) .. (w - 2, h - 2) (positions along a segment lie between
// its ends) and the segment moves less than 1024 pixels, so its positions and steps fit 32
// bits. Checked for every segment of every row: without branches, each range test one
// unsigned comparison.
// The bound, along a side of anSide pixels, that an end's position (as unsigned) stays below
// when it rounds to a top-left neighbour inside.
inline quint64 innerLimit(int anSide)
{
    constexpr int lnBits = 14, lnHalfDrop = 1 << (lnBits - 8 - 1);
    const qint64 lnEnd = qint64(anSide - 1) * (1 << lnBits) - lnHalfDrop;
    return quint64(lnEnd > 0 ? lnEnd : 0);
}

inline bool inner(const tsPoint& a, const tsPoint& b, int w, int h)
{
    constexpr int lnBits = 14;
    const quint64 lnX = innerLimit(w), lnY = innerLimit(h);
    constexpr qint64 lnMaxStep = qint64(1024) << lnBits;
    constexpr quint64 lnSteps = quint64(2 * lnMaxStep - 1);
    return (quint64(a.x) < lnX) & (quint64(a.y) < lnY) & (quint64(b.x) < lnX) & (quint64(b.y) < lnY)
           & (quint64(b.x - a.x + lnMaxStep - 1) < lnSteps) & (quint64(b.y - a.y + lnMaxStep - 1) < lnSteps);
}

// The vector width the blend runs at: plain, 256 bits a segment, or 512 bits a pair of
// segments (with byte permutes across the register).
enum teWidth
{
    ePlain,
    eWide,
    eWidest
};
// The widest path this processor has, within the limit set.
teWidth width();
// True when a wide path runs.
bool wide();
// Keeps every call at or below this width (the default: no limit); for comparing them.
void limitWidth(teWidth aeWidth);

// Output pixels of the segments from the first up to (not including) the first one that is
// not inner in a source of anWidth x anHeight pixels, at most anSegments; returns how many.
// Segment c runs from apEnds[c] towards apEnds[c + 1], its pixel k at
// apEnds[c] + (apEnds[c + 1] - apEnds[c]) * k / 8.
int blendInner(const uchar* apSource, qsizetype anStep, int anWidth, int anHeight, const tsPoint* apEnds,
               int anSegments, uchar* apOut);
} // namespace tnGreyBlend

#endif // TNGREYBLEND_H
