/*
 * Renders synthetic grey images of lens outlines, rings, walls and highlights whose edges are
 * computed as averages over each pixel's area and the blur instead of being sampled. The geometry
 * gives a signed distance and a normal for each pixel near an edge, and coverage() turns them into
 * the share of the pixel on one side or within a band. transmission() multiplies the factors of
 * all shapes into one map; render() applies it to the uneven light, adds highlights and noise, and
 * rounds to 8 bits. Pixel centres lie at whole coordinates, y runs down, and angles turn
 * counter-clockwise as shown.
 */
#include "tcLensScene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
const double cnPi = 3.14159265358979323846;

// erfc keeps its precision far out in the lower tail, where 1 + erf would cancel to zero.
double normalCdf(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

double normalPdf(double x)
{
    return std::exp(-0.5 * x * x) / std::sqrt(2 * cnPi);
}

// First and second antiderivatives of the normal distribution function.
double psi1(double y)
{
    return y * normalCdf(y) + normalPdf(y);
}

// Tends to 0 far below zero and to y * y / 2 + 1/2 far above; the constant drops out in the
// four-term difference of pixelCdf.
double psi2(double y)
{
    return 0.5 * ((y * y + 1) * normalCdf(y) + y * normalPdf(y));
}

// The limit of psi2 without blur: sigma² * psi2(y / sigma) tends to this as sigma goes to 0.
double ramp2(double y)
{
    return y > 0 ? 0.5 * y * y : 0.0;
}

// P(U + sigma Z <= x): U the position of a uniform point of the unit pixel along a unit
// normal whose larger component is c and smaller s (the sum of two uniform variables of
// widths c and s), Z standard normal.
double pixelCdf(double x, double c, double s, double anSigma)
{
    // The density of U is a trapezoid, flat up to h1 on either side and falling to zero at h2.
    const double h1 = 0.5 * (c - s), h2 = 0.5 * (c + s);
    if (anSigma <= 0)
    {
        // For a normal along an axis the pixel projects to a plain box of width c, and the general
        // formula would divide by zero.
        if (s < 1e-9)
            return std::clamp((x + 0.5 * c) / c, 0.0, 1.0);
        // Example: for c = s = 0.7071 and x = 0, h1 is 0 and h2 is 0.7071, so the sum is 0.25 and
        // the result 0.25 / 0.5 = 0.5.
        return (ramp2(x + h2) - ramp2(x + h1) - ramp2(x - h1) + ramp2(x - h2)) / (c * s);
    }
    // With a tiny s the four psi2 terms nearly cancel and are then divided by c * s, which would
    // magnify rounding errors; the box formula avoids that.
    if (s < 1e-4)
        return anSigma / c * (psi1((x + 0.5 * c) / anSigma) - psi1((x - 0.5 * c) / anSigma));
    const double k = anSigma * anSigma / (c * s);
    return k * (psi2((x + h2) / anSigma) - psi2((x + h1) / anSigma) - psi2((x - h1) / anSigma) +
                psi2((x - h2) / anSigma));
}

// Distance from (y0, y1), both >= 0, to the ellipse with semi-axes e0 >= e1 > 0, and the
// nearest point (x0, x1) on it; robust for every position (bisection on the root).
double quadrantDistance(double e0, double e1, double y0, double y1, double* x0, double* x1)
{
    if (y1 > 0)
    {
        if (y0 > 0)
        {
            const double z0 = y0 / e0, z1 = y1 / e1;
            double g = z0 * z0 + z1 * z1 - 1;
            if (g == 0)
            {
                *x0 = y0;
                *x1 = y1;
                return 0;
            }
            const double r0 = (e0 / e1) * (e0 / e1);
            const double n0 = r0 * z0;
            // The root of g lies between these bounds. At s0 the second term alone is already 1;
            // the upper bound is 0 for a point inside, where g(0) < 0, and for one outside it is
            // far enough out since r0 >= 1.
            double s0 = z1 - 1, s1 = g < 0 ? 0 : std::hypot(n0, z1) - 1, s = 0;
            for (int i = 0; i < 2000; ++i)
            {
                s = 0.5 * (s0 + s1);
                // The midpoint equals an end once no double lies between them, which normally ends
                // the loop long before its cap.
                if (s == s0 || s == s1)
                    break;
                const double q0 = n0 / (s + r0), q1 = z1 / (s + 1);
                g = q0 * q0 + q1 * q1 - 1;
                if (g > 0)
                    s0 = s;
                else if (g < 0)
                    s1 = s;
                else
                    break;
            }
            *x0 = r0 * y0 / (s + r0);
            *x1 = y1 / (s + 1);
            return std::hypot(*x0 - y0, *x1 - y1);
        }
        *x0 = 0;
        *x1 = e1;
        return std::abs(y1 - e1);
    }
    const double n0 = e0 * y0, d0 = e0 * e0 - e1 * e1;
    // Near the centre of the major axis the nearest point is off the axis. For e0 = 5, e1 = 3, y0
    // = 2: n0 = 10 < d0 = 16, q = 0.625, the point is (3.125, 2.342) and the distance 2.598, less
    // than the 3 to the vertex. A circle has d0 = 0 and never gets here, so there is no division
    // by zero.
    if (n0 < d0)
    {
        const double q = n0 / d0;
        *x0 = e0 * q;
        *x1 = e1 * std::sqrt(1 - q * q);
        return std::hypot(*x0 - y0, *x1);
    }
    *x0 = e0;
    *x1 = 0;
    return std::abs(y0 - e0);
}

// Normal deviates from a seeded generator of our own, the same on every platform.
class tcNoise
{
public:
    explicit tcNoise(unsigned anSeed) : mnState(0x9E3779B97F4A7C15ull * (anSeed + 1)) {}
    // The Box-Muller method makes two deviates from two uniform numbers; the second is kept for
    // the next call. The sequence therefore depends on the number and order of calls.
    double next()
    {
        if (mbHave)
        {
            mbHave = false;
            return mnSpare;
        }
        double u = 0;
        // Zero is a possible draw and has no logarithm.
        while (u <= 0)
            u = uniform();
        const double v = uniform();
        const double r = std::sqrt(-2 * std::log(u));
        mnSpare = r * std::sin(2 * cnPi * v);
        mbHave = true;
        return r * std::cos(2 * cnPi * v);
    }

private:
    // One SplitMix64 step. The top 53 bits, divided by 2^53, fill a double exactly and give a
    // value from 0 up to but excluding 1.
    double uniform()
    {
        uint64_t z = (mnState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return double(z >> 11) * (1.0 / 9007199254740992.0);
    }
    uint64_t mnState;
    double mnSpare = 0;
    bool mbHave = false;
};

// The outline's factor on the light at every pixel near it: inside, band, and the part of
// the band that is inside too (where both act).
void applyOutline(const tcLensScene::tsOutline& e, double anLevel, double anSigma, const QSize& acSize, float* apT)
{
    const double a = 0.5 * e.major, b = 0.5 * e.minor;
    // Written as negations so that NaN axes are rejected too.
    if (!(a > 0) || !(b > 0))
        return;
    const double lnIn = e.insideContrast / anLevel, lnBand = e.bandContrast / anLevel, h = 0.5 * e.bandWidth;
    // Beyond half the band, six sigmas of blur and more than a pixel's half diagonal, the factor
    // is constant and no edge needs computing.
    const double lnMargin = h + 6 * anSigma + 1.5;
    const double lnReach = std::max(a, b) + lnMargin;
    const int x0 = std::max(0, int(std::floor(e.centre.x() - lnReach)));
    const int x1 = std::min(acSize.width() - 1, int(std::ceil(e.centre.x() + lnReach)));
    const int y0 = std::max(0, int(std::floor(e.centre.y() - lnReach)));
    const int y1 = std::min(acSize.height() - 1, int(std::ceil(e.centre.y() + lnReach)));
    const double t = e.angle * cnPi / 180.0, c = std::cos(t), s = std::sin(t);
    const double lnSmall = std::min(a, b);
    for (int y = y0; y <= y1; ++y)
    {
        float* lpRow = apT + size_t(y) * size_t(acSize.width());
        for (int x = x0; x <= x1; ++x)
        {
            const double dx = x - e.centre.x(), dy = y - e.centre.y();
            const double u = dx * c - dy * s, v = -dx * s - dy * c;
            const double q = std::sqrt((u / a) * (u / a) + (v / b) * (v / b));
            double f;
            // (q - 1) times the smaller semi-axis never exceeds the true distance, so this cheap
            // test skips no pixel that the edge touches. With semi-axes 100 and 50, a point 120
            // out on the major axis gives 10 for a true 20.
            if ((q - 1) * lnSmall > lnMargin)
                continue;
            if ((1 - q) * lnSmall > lnMargin)
                f = 1 + lnIn;
            else
            {
                QPointF n;
                const double d = tcLensScene::ellipseDistance(e, QPointF(x, y), &n);
                // -1e9 stands for minus infinity: everything on the inner side of the outline.
                const double lnIns = tcLensScene::coverage(d, n, anSigma, -1e9, 0);
                const double lnB = tcLensScene::coverage(d, n, anSigma, -h, h);
                const double lnBoth = tcLensScene::coverage(d, n, anSigma, -h, 0);
                // The last term makes the contrasts multiply where they overlap: with -0.2 and
                // -0.5 the factor is 1 - 0.2 - 0.5 + 0.1 = 0.4, which is 0.8 * 0.5.
                f = 1 + lnIn * lnIns + lnBand * lnB + lnIn * lnBand * lnBoth;
            }
            lpRow[x] = float(lpRow[x] * f);
        }
    }
}

// The wall is an endless straight line through its point, so every pixel of the image is visited.
// At angle 0 the normal is (0, -1) and "beyond" is the part above the line.
void applyWall(const tcLensScene::tsWall& w, double anLevel, double anSigma, const QSize& acSize, float* apT)
{
    const double t = w.angle * cnPi / 180.0;
    // Beyond: to the left of the direction (cos, -sin) as shown.
    const QPointF n(-std::sin(t), -std::cos(t));
    const double lnBeyond = w.beyondContrast / anLevel, lnBand = w.bandContrast / anLevel, h = 0.5 * w.bandWidth;
    const double lnMargin = h + 6 * anSigma + 1.5;
    for (int y = 0; y < acSize.height(); ++y)
    {
        float* lpRow = apT + size_t(y) * size_t(acSize.width());
        for (int x = 0; x < acSize.width(); ++x)
        {
            const double d = (x - w.point.x()) * n.x() + (y - w.point.y()) * n.y();
            double f;
            if (d < -lnMargin)
                continue;
            if (d > lnMargin)
                f = 1 + lnBeyond;
            else
            {
                // Distances measured towards the near side: "beyond" is d > 0.
                const double lnB = tcLensScene::coverage(-d, n, anSigma, -1e9, 0);
                // The normal need not be turned round along with d, because coverage() uses only
                // the sizes of its components.
                const double lnOnBand = tcLensScene::coverage(-d, n, anSigma, -h, h);
                const double lnBoth = tcLensScene::coverage(-d, n, anSigma, -h, 0);
                f = 1 + lnBeyond * lnB + lnBand * lnOnBand + lnBeyond * lnBand * lnBoth;
            }
            lpRow[x] = float(lpRow[x] * f);
        }
    }
}
} // namespace

// The share of the pixel, after blurring, whose signed distance lies between t1 and t2, with d
// taken at the pixel's centre. The edge counts as straight across the pixel, and n must have unit
// length.
double tcLensScene::coverage(double d, const QPointF& n, double anSigma, double t1, double t2)
{
    const double c = std::max(std::abs(n.x()), std::abs(n.y()));
    const double s = std::min(std::abs(n.x()), std::abs(n.y()));
    return pixelCdf(t2 - d, c, s, anSigma) - pixelCdf(t1 - d, c, s, anSigma);
}

double tcLensScene::ellipseDistance(const tsOutline& e, const QPointF& p, QPointF* apNormal)
{
    const double t = e.angle * cnPi / 180.0, c = std::cos(t), s = std::sin(t);
    const double dx = p.x() - e.centre.x(), dy = p.y() - e.centre.y();
    // Along the major axis (cos, -sin) as shown, and across it.
    double u = dx * c - dy * s, v = -dx * s - dy * c;
    double a = 0.5 * e.major, b = 0.5 * e.minor;
    // quadrantDistance needs the longer semi-axis first. The axes are exchanged together with the
    // coordinates, and the normal is exchanged back before it is rotated.
    const bool lbSwap = b > a;
    if (lbSwap)
    {
        std::swap(a, b);
        std::swap(u, v);
    }
    double x0 = 0, x1 = 0;
    const double lnDist = quadrantDistance(a, b, std::abs(u), std::abs(v), &x0, &x1);
    // The ellipse's gradient at the nearest point gives the outward normal; copysign brings it
    // back from the first quadrant to the point's own.
    double nu = std::copysign(x0 / (a * a), u), nv = std::copysign(x1 / (b * b), v);
    const double lnLen = std::hypot(nu, nv);
    nu /= lnLen;
    nv /= lnLen;
    if (lbSwap)
        std::swap(nu, nv);
    if (apNormal)
        *apNormal = QPointF(nu * c - nv * s, -nu * s - nv * c);
    // Negative inside, positive outside; coverage() and its callers rely on this sign.
    const bool lbInside = (u / a) * (u / a) + (v / b) * (v / b) < 1;
    return lbInside ? -lnDist : lnDist;
}

QVector<float> tcLensScene::transmission() const
{
    QVector<float> lvT(size.width() * size.height(), 1.0f);
    for (const tsOutline& e : lenses)
        applyOutline(e, level, blur, size, lvT.data());
    for (const tsOutline& e : rings)
        applyOutline(e, level, blur, size, lvT.data());
    for (const tsWall& w : walls)
        applyWall(w, level, blur, size, lvT.data());
    return lvT;
}

QImage tcLensScene::render() const
{
    const QVector<float> lvT = transmission();
    const int w = size.width(), h = size.height();
    QVector<float> lvLight(w * h);
    // Dividing by the squared corner distance makes vignetting the fraction of light lost at the
    // corners: 0.1 leaves 90 % there.
    const double xc = 0.5 * (w - 1), yc = 0.5 * (h - 1), lnCorner2 = xc * xc + yc * yc;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double dx = x - xc, dy = y - yc;
            const double lnLight = level * (1 - vignetting * (dx * dx + dy * dy) / lnCorner2) *
                                   (1 + slope.x() * dx / 1000 + slope.y() * dy / 1000);
            lvLight[y * w + x] = float(lnLight * lvT[y * w + x]);
        }
    // Added after the transmission, so no outline or wall darkens a highlight. At the cut of five
    // sigmas only about 4 millionths of the amplitude remain.
    for (const tsHighlight& s : highlights)
    {
        const int r = int(std::ceil(5 * s.sigma));
        for (int y = std::max(0, int(s.centre.y()) - r); y <= std::min(h - 1, int(s.centre.y()) + r); ++y)
            for (int x = std::max(0, int(s.centre.x()) - r); x <= std::min(w - 1, int(s.centre.x()) + r); ++x)
            {
                const double d2 = (x - s.centre.x()) * (x - s.centre.x()) + (y - s.centre.y()) * (y - s.centre.y());
                lvLight[y * w + x] += float(s.amplitude * std::exp(-0.5 * d2 / (s.sigma * s.sigma)));
            }
    }
    QImage lcImage(size, QImage::Format_Grayscale8);
    tcNoise lcNoise(seed);
    for (int y = 0; y < h; ++y)
    {
        uchar* lpRow = lcImage.scanLine(y);
        for (int x = 0; x < w; ++x)
        {
            double v = lvLight[y * w + x];
            // Shot noise is the root of the electron count, converted back to levels. At level 100
            // with 4 electrons per level, 400 electrons vary by 20, which is 5 levels, as is
            // sqrt(100 / 4).
            if (electronsPerLevel > 0)
                v += std::sqrt(std::max(v, 0.0) / electronsPerLevel) * lcNoise.next();
            if (readNoise > 0)
                v += readNoise * lcNoise.next();
            // Clamped before the cast, since a uchar would wrap 256 round to 0. The long literals
            // match the type lround returns, as std::clamp requires.
            lpRow[x] = uchar(std::clamp(std::lround(v), 0L, 255L));
        }
    }
    return lcImage;
}
