#include "tcLensCandidates.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>

#include "tcRimRefiner.h"

using tnConicFit::tsEllipse;
using tnConicFit::tsPoint;

namespace
{
const double cnPi = 3.14159265358979323846;
// The votes are cast on a copy reduced (by halves, at most 3 times) until the smallest lens
// radius is no less than this many pixels.
const double cnVoteRadius = 24.0;
const int cnMaxLevel = 3;
// Outlines wider than this ratio of their axes are no lenses.
const double cnMaxAspect = 1.4;
const int cnMaxPeaks = 8;
const int cnRays = 128;
const int cnEdgesPerRay = 6;
const int cnHypotheses = 160;
// A candidate needs this share of its rays to see its outline.
const double cnMinSupport = 0.35;

double median(std::vector<float> v)
{
    if (v.empty())
        return 0;
    const auto m = v.begin() + long(v.size() / 2);
    std::nth_element(v.begin(), m, v.end());
    return *m;
}

double bilinear(const cv::Mat& m, double x, double y)
{
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    if (x0 < 0 || y0 < 0 || x0 + 1 >= m.cols || y0 + 1 >= m.rows)
        return std::nan("");
    const double fx = x - x0, fy = y - y0;
    const uchar* r0 = m.ptr<uchar>(y0) + x0;
    const uchar* r1 = m.ptr<uchar>(y0 + 1) + x0;
    return (r0[0] * (1 - fx) + r0[1] * fx) * (1 - fy) + (r1[0] * (1 - fx) + r1[1] * fx) * fy;
}

bool inMask(const cv::Mat& acMask, double x, double y)
{
    if (acMask.empty())
        return true;
    const int u = int(std::lround(x)), v = int(std::lround(y));
    return u >= 0 && v >= 0 && u < acMask.cols && v < acMask.rows && acMask.at<uchar>(v, u) != 0;
}

// First-order distance of points to one ellipse.
class tcSampson
{
public:
    explicit tcSampson(const tsEllipse& e)
        : mcE(e), mnC(std::cos(e.theta)), mnS(std::sin(e.theta)), mnIa(1 / e.a), mnIb(1 / e.b)
    {
    }
    double operator()(const tsPoint& p) const
    {
        const double dx = p.x - mcE.cx, dy = p.y - mcE.cy;
        const double u = (dx * mnC + dy * mnS) * mnIa, v = (-dx * mnS + dy * mnC) * mnIb;
        const double g = 2 * std::sqrt(u * u * mnIa * mnIa + v * v * mnIb * mnIb);
        return g > 0 ? (u * u + v * v - 1) / g : 1e9;
    }

private:
    tsEllipse mcE;
    double mnC, mnS, mnIa, mnIb;
};

bool plausible(const tsEllipse& e, double anMinMean, double anMaxMean)
{
    const double lnMean = 0.5 * (e.a + e.b);
    return e.isValid() && lnMean >= anMinMean && lnMean <= anMaxMean &&
           std::max(e.a, e.b) <= cnMaxAspect * std::min(e.a, e.b);
}

// Per pixel noise of an 8-bit image, from the differences of neighbours (robust to the
// few pixels on edges).
double pixelNoise(const cv::Mat& acImage, const cv::Mat& acMask)
{
    std::vector<float> lvDiff;
    const int lnStep = std::max(1, acImage.rows / 32);
    for (int y = 0; y < acImage.rows; y += lnStep)
    {
        const uchar* p = acImage.ptr<uchar>(y);
        for (int x = 0; x + 1 < acImage.cols; ++x)
            if (acMask.empty() || (acMask.at<uchar>(y, x) && acMask.at<uchar>(y, x + 1)))
                lvDiff.push_back(float(std::abs(int(p[x + 1]) - int(p[x]))));
    }
    return 1.4826 * median(lvDiff) / std::sqrt(2.0);
}

struct tsLevels
{
    std::vector<cv::Mat> images;
    int vote = 0;
    int ray = 0;
    double scale(int k) const { return double(1 << k); }
    // Each level keeps the even pixels of the one before, smoothed around them: pixel p of
    // level k is pixel p * 2^k of the full image.
    double toLevel(double p, int k) const { return p / scale(k); }
    double toFull(double p, int k) const { return p * scale(k); }
};

// The points voted for: every edge pixel votes, along its gradient both ways, for the
// points at a lens radius from it.
std::vector<cv::Point2d> votePeaks(const tsLevels& L, const tcSearchArea& acArea, double anMinRadius, double anMaxRadius)
{
    const cv::Mat& lcLevel = L.images[size_t(L.vote)];
    const cv::Mat lcMask = acArea.maskAt(L.vote, 2);
    const cv::Mat lcEdgeMask = acArea.maskAt(L.vote, 3);
    cv::Mat lcImage, lcBackground;
    lcLevel.convertTo(lcImage, CV_32F);
    // The light's slow changes (vignetting, slopes) out: a blurred copy (two box filters,
    // close to a Gaussian of 3.7 pixels) subtracted, with the pixels outside the usable area
    // given no weight in the blur.
    const auto lfBlur = [](const cv::Mat& acIn, cv::Mat* apOut) {
        cv::Mat lcOnce;
        cv::blur(acIn, lcOnce, cv::Size(9, 9));
        cv::blur(lcOnce, *apOut, cv::Size(9, 9));
    };
    if (lcMask.empty())
        lfBlur(lcImage, &lcBackground);
    else
    {
        cv::Mat lcWeight, lcSum, lcNorm;
        lcMask.convertTo(lcWeight, CV_32F, 1.0 / 255);
        lfBlur(lcImage.mul(lcWeight), &lcSum);
        lfBlur(lcWeight, &lcNorm);
        lcBackground = lcSum / cv::max(lcNorm, 1e-3);
    }
    const cv::Mat lcFlat = lcImage - lcBackground;
    cv::Mat dx, dy, lcMag;
    cv::Sobel(lcFlat, dx, CV_32F, 1, 0, 3);
    cv::Sobel(lcFlat, dy, CV_32F, 0, 1, 3);
    cv::magnitude(dx, dy, lcMag);
    std::vector<float> lvMag;
    lvMag.reserve(lcMag.total() / 2);
    for (int y = 0; y < lcMag.rows; y += 2)
    {
        const float* m = lcMag.ptr<float>(y);
        for (int x = y % 4 / 2; x < lcMag.cols; x += 2)
            if (lcEdgeMask.empty() || lcEdgeMask.at<uchar>(y, x))
                lvMag.push_back(m[x]);
    }
    // Gradient magnitudes of noise follow a Rayleigh law, median 1.18 sigma; the edges
    // of a lens are a small share of the pixels. The floor is one grey level per pixel.
    const double lnNoise = median(lvMag) / 1.1774;
    const double lnHigh = std::max(5.0 * lnNoise, 4.0), lnLow = std::max(2.5 * lnNoise, 2.0);
    const double lnFix = 8.0;
    cv::Mat dx16, dy16, lcEdges;
    dx.convertTo(dx16, CV_16S, lnFix);
    dy.convertTo(dy16, CV_16S, lnFix);
    cv::Canny(dx16, dy16, lcEdges, lnLow * lnFix, lnHigh * lnFix, true);

    const int r0 = std::max(2, int(std::floor(anMinRadius))), r1 = int(std::ceil(anMaxRadius));
    // The votes land on cells of 2 x 2 pixels, every other radius: the smoothing of the
    // votes closes the gaps.
    const int w = lcLevel.cols, h = lcLevel.rows, wc = (w + 1) / 2, hc = (h + 1) / 2;
    cv::Mat lcVotes = cv::Mat::zeros(hc, wc, CV_32F);
    for (int y = 1; y + 1 < h; ++y)
    {
        const uchar* e = lcEdges.ptr<uchar>(y);
        const uchar* m = lcEdgeMask.empty() ? nullptr : lcEdgeMask.ptr<uchar>(y);
        const float* gxRow = dx.ptr<float>(y);
        const float* gyRow = dy.ptr<float>(y);
        for (int x = 1; x + 1 < w; ++x)
        {
            if (!e[x] || (m && !m[x]))
                continue;
            const double gx = gxRow[x], gy = gyRow[x], g = std::hypot(gx, gy);
            if (!(g > 0))
                continue;
            const float ux = float(0.5 * gx / g), uy = float(0.5 * gy / g);
            // Cell positions rounded by adding 0.5 and truncating, on coordinates kept
            // positive by an offset of one image size.
            const float ox = 0.5f * float(x) + 0.5f + float(wc), oy = 0.5f * float(y) + 0.5f + float(hc);
            for (int r = r0; r <= r1; r += 2)
                for (const float lnSide : {-1.0f, 1.0f})
                {
                    const int px = int(ox + lnSide * float(r) * ux) - wc, py = int(oy + lnSide * float(r) * uy) - hc;
                    if (px >= 0 && py >= 0 && px < wc && py < hc)
                        lcVotes.ptr<float>(py)[px] += 1.0f;
                }
        }
    }
    cv::GaussianBlur(lcVotes, lcVotes, cv::Size(0, 0), 1.0);
    double lnMax = 0;
    cv::minMaxLoc(lcVotes, nullptr, &lnMax);
    const double lnThreshold = std::max({0.25 * lnMax, 4.0 * cv::mean(lcVotes)[0], 1.0});
    // Local maxima, then the strongest ones at least the smallest radius apart (the centres
    // of two lenses side by side lie two radii apart).
    const double lnApart = std::max(2.0, 0.5 * r0);
    cv::Mat lcDilated;
    cv::dilate(lcVotes, lcDilated, cv::Mat());
    std::vector<std::pair<float, cv::Point2d>> lvPeaks;
    for (int y = 0; y < hc; ++y)
    {
        const float* v = lcVotes.ptr<float>(y);
        const float* d = lcDilated.ptr<float>(y);
        for (int x = 0; x < wc; ++x)
            if (v[x] >= lnThreshold && v[x] >= d[x])
                lvPeaks.emplace_back(v[x], cv::Point2d(x, y));
    }
    std::sort(lvPeaks.begin(), lvPeaks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<cv::Point2d> lvOut;
    for (const auto& p : lvPeaks)
    {
        bool lbNear = false;
        for (const cv::Point2d& q : lvOut)
            lbNear = lbNear || std::hypot(p.second.x - q.x, p.second.y - q.y) <= lnApart;
        if (!lbNear)
            lvOut.push_back(p.second);
        if (int(lvOut.size()) >= cnMaxPeaks)
            break;
    }
    // Cells back to pixels of the level.
    for (cv::Point2d& q : lvOut)
        q = cv::Point2d(2 * q.x + 0.5, 2 * q.y + 0.5);
    return lvOut;
}

// Edge points along rays from a centre, strongest first on each ray.
struct tsRay
{
    double angle = 0;
    std::vector<tsPoint> points;
};

std::vector<tsRay> castRays(const cv::Mat& acImage, const cv::Mat& acMask, const tsPoint& c, double anFrom, double anTo,
                            double anThreshold, int anRays)
{
    std::vector<tsRay> lvRays(static_cast<size_t>(anRays));
    const int n = std::max(4, int(std::ceil(anTo - anFrom)) + 1);
    std::vector<double> lvV(static_cast<size_t>(n)), lvD(static_cast<size_t>(n));
    for (int j = 0; j < anRays; ++j)
    {
        tsRay& lcRay = lvRays[size_t(j)];
        lcRay.angle = 2 * cnPi * j / anRays;
        const double ux = std::cos(lcRay.angle), uy = std::sin(lcRay.angle);
        for (int k = 0; k < n; ++k)
        {
            const double r = anFrom + k, x = c.x + r * ux, y = c.y + r * uy;
            lvV[size_t(k)] = inMask(acMask, x, y) ? bilinear(acImage, x, y) : std::nan("");
        }
        std::vector<std::pair<double, double>> lvFound; // |slope|, radius
        for (int k = 1; k + 1 < n; ++k)
            lvD[size_t(k)] = 0.5 * (lvV[size_t(k + 1)] - lvV[size_t(k - 1)]);
        for (int k = 2; k + 2 < n; ++k)
        {
            const double a = std::abs(lvD[size_t(k - 1)]), b = std::abs(lvD[size_t(k)]), d = std::abs(lvD[size_t(k + 1)]);
            if (!(b >= anThreshold) || !(b >= a) || !(b > d))
                continue;
            const double lnDen = a - 2 * b + d;
            const double lnShift = lnDen < 0 ? std::clamp(0.5 * (a - d) / lnDen, -0.5, 0.5) : 0.0;
            lvFound.emplace_back(b, anFrom + k + lnShift);
        }
        std::sort(lvFound.begin(), lvFound.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        for (size_t i = 0; i < lvFound.size() && int(i) < cnEdgesPerRay; ++i)
            lcRay.points.push_back(tsPoint{c.x + lvFound[i].second * ux, c.y + lvFound[i].second * uy});
    }
    return lvRays;
}

// The rays' points nearest to an ellipse, within the tolerance; one per ray.
std::vector<tsPoint> nearPoints(const std::vector<tsRay>& avRays, const tsEllipse& e, double anTolerance)
{
    std::vector<tsPoint> lvOut;
    const tcSampson lcDistance(e);
    for (const tsRay& r : avRays)
    {
        double lnBest = anTolerance;
        const tsPoint* lpBest = nullptr;
        for (const tsPoint& p : r.points)
        {
            const double d = std::abs(lcDistance(p));
            if (d <= lnBest)
            {
                lnBest = d;
                lpBest = &p;
            }
        }
        if (lpBest)
            lvOut.push_back(*lpBest);
    }
    return lvOut;
}

// RANSAC over the rays' points: ellipses through five points of five rays; the one that
// most rays agree with, refitted to them.
bool robustEllipse(const std::vector<tsRay>& avRays, double anMinMean, double anMaxMean, tsEllipse* apOut,
                   int* apSupport)
{
    std::vector<int> lvWithPoints;
    for (int j = 0; j < int(avRays.size()); ++j)
        if (!avRays[size_t(j)].points.empty())
            lvWithPoints.push_back(j);
    if (lvWithPoints.size() < 10)
        return false;
    std::minstd_rand lcRng(12345);
    const double lnTol = 1.5;
    int lnBest = 0;
    tsEllipse lcBest;
    for (int lnIter = 0; lnIter < cnHypotheses; ++lnIter)
    {
        tsPoint lvFive[5];
        int lvUsed[5];
        bool lbOk = true;
        for (int i = 0; i < 5 && lbOk; ++i)
        {
            int j = 0;
            bool lbNew = false;
            for (int lnTry = 0; lnTry < 20 && !lbNew; ++lnTry)
            {
                j = lvWithPoints[size_t(lcRng() % lvWithPoints.size())];
                lbNew = std::find(lvUsed, lvUsed + i, j) == lvUsed + i;
            }
            lbOk = lbNew;
            lvUsed[i] = j;
            // Mostly a ray's strongest edge, sometimes one of the others.
            const std::vector<tsPoint>& p = avRays[size_t(j)].points;
            const size_t k = lcRng() % 2 == 0 ? 0 : lcRng() % p.size();
            lvFive[i] = p[k];
        }
        tsEllipse e;
        if (!lbOk || !tnConicFit::ellipseThrough(lvFive, &e) || !plausible(e, anMinMean, anMaxMean))
            continue;
        const int n = int(nearPoints(avRays, e, lnTol).size());
        if (n > lnBest)
        {
            lnBest = n;
            lcBest = e;
        }
        if (lnBest >= int(lvWithPoints.size()) * 4 / 5)
            break;
    }
    if (lnBest < 10)
        return false;
    for (int lnRound = 0; lnRound < 3; ++lnRound)
    {
        const std::vector<tsPoint> lvNear = nearPoints(avRays, lcBest, lnTol);
        tsEllipse e;
        if (lvNear.size() < 10 || !tnConicFit::fitEllipse(lvNear, {}, &e) || !plausible(e, anMinMean, anMaxMean))
            break;
        lcBest = e;
    }
    *apOut = lcBest;
    *apSupport = int(nearPoints(avRays, lcBest, lnTol).size());
    return true;
}

// Up to anCount ellipses through the rays' points, one after the other, each from the points
// the ones before did not explain (a lens inside the rim of its cell, for one).
std::vector<std::pair<tsEllipse, int>> robustEllipses(std::vector<tsRay> avRays, double anMinMean, double anMaxMean,
                                                      int anCount)
{
    std::vector<std::pair<tsEllipse, int>> lvOut;
    const double lnTol = 1.5;
    for (int n = 0; n < anCount; ++n)
    {
        tsEllipse e;
        int lnSupport = 0;
        if (!robustEllipse(avRays, anMinMean, anMaxMean, &e, &lnSupport))
            break;
        lvOut.emplace_back(e, lnSupport);
        const tcSampson lcDistance(e);
        for (tsRay& r : avRays)
            r.points.erase(std::remove_if(r.points.begin(), r.points.end(),
                                          [&](const tsPoint& q) { return std::abs(lcDistance(q)) <= lnTol; }),
                           r.points.end());
    }
    return lvOut;
}

// The share of the rays, among those whose crossing with the ellipse can be seen, that
// found it.
double supportOf(const tsEllipse& e, int anSupport, const cv::Mat& acImage, const cv::Mat& acMask)
{
    int lnVisible = 0;
    for (int j = 0; j < cnRays; ++j)
    {
        const tsPoint p = e.at(2 * cnPi * j / cnRays);
        if (inMask(acMask, p.x, p.y) && p.x >= 1 && p.y >= 1 && p.x < acImage.cols - 2 && p.y < acImage.rows - 2)
            ++lnVisible;
    }
    return lnVisible > 0 ? std::min(1.0, double(anSupport) / lnVisible) : 0.0;
}

bool sameOutline(const tsEllipse& a, const tsEllipse& b)
{
    const double lnSize = std::min({a.a, a.b, b.a, b.b});
    return std::hypot(a.cx - b.cx, a.cy - b.cy) < 0.15 * lnSize && std::abs(a.meanAxis() - b.meanAxis()) < 0.15 * a.meanAxis();
}
} // namespace

std::vector<tcLensCandidates::tsCandidate> tcLensCandidates::find(const cv::Mat& acGray, const tcSearchArea& acArea,
                                                                  double anMinAxis, double anMaxAxis)
{
    std::vector<tsCandidate> lvOut;
    if (acGray.empty() || acGray.type() != CV_8UC1 || !(anMinAxis > 0) || !(anMaxAxis >= anMinAxis))
        return lvOut;
    // Mean semi-axes of the lenses looked for, with room for outlines that are not round.
    const double lnMinMean = 0.5 * anMinAxis, lnMaxMean = 0.5 * anMaxAxis;
    tsLevels L;
    L.images.push_back(acGray);
    while (L.vote < cnMaxLevel && lnMinMean / L.scale(L.vote + 1) >= cnVoteRadius &&
           L.images.back().cols >= 128 && L.images.back().rows >= 128)
    {
        cv::Mat lcNext;
        cv::pyrDown(L.images.back(), lcNext);
        L.images.push_back(lcNext);
        ++L.vote;
    }
    L.ray = std::max(0, L.vote - 1);
    const double lnSlack = std::sqrt(cnMaxAspect);
    const double lnVoteFrom = 0.95 * lnMinMean / lnSlack / L.scale(L.vote);
    const double lnVoteTo = 1.05 * lnMaxMean * lnSlack / L.scale(L.vote);
    const std::vector<cv::Point2d> lvPeaks = votePeaks(L, acArea, lnVoteFrom, lnVoteTo);

    const cv::Mat& lcRayImage = L.images[size_t(L.ray)];
    // The rays read a lightly smoothed copy: on the full image of a small lens the noise of
    // single pixels would hide a faint rim's slope.
    cv::Mat lcRaySmooth;
    cv::GaussianBlur(lcRayImage, lcRaySmooth, cv::Size(5, 5), 1.0);
    const cv::Mat lcRayMask = acArea.maskAt(L.ray, 2);
    const tcSearchArea lcRayArea = acArea.atLevel(L.ray);
    const double lnThreshold = std::max(3.0 * std::sqrt(0.5) * pixelNoise(lcRaySmooth, lcRayMask), 1.0);
    const double k = L.scale(L.ray);
    const double lnMinRay = 0.85 * lnMinMean / k, lnMaxRay = 1.15 * lnMaxMean / k;
    // One outline found from the rays: made exact on the rays' copy and kept when it is of
    // a lens's size and not found already.
    const auto lfConsider = [&](tsEllipse e, int anSupport) {
        tsCandidate lcCand;
        lcCand.support = supportOf(e, anSupport, lcRayImage, lcRayMask);
        if (lcCand.support < cnMinSupport || !plausible(e, 0.85 * lnMinMean / k, 1.15 * lnMaxMean / k))
            return;
        // Another vote for an outline already found.
        const tsEllipse lcFull{L.toFull(e.cx, L.ray), L.toFull(e.cy, L.ray), e.a * k, e.b * k, e.theta};
        if (std::any_of(lvOut.begin(), lvOut.end(), [&](const tsCandidate& o) { return sameOutline(o.ellipse, lcFull); }))
            return;
        // On the rays' copy the edges found are those of the rim's sides: the outline made
        // exact there first, so the full image needs only a few pixels' search.
        lcCand.uncertainty = 2.0 * k + 2.0;
        if (L.ray > 0)
        {
            tcRimRefiner::tsLimits lcLimits;
            lcLimits.uncertainty = 3.5;
            lcLimits.maxWidth = std::max(3.0, 12.0 / k);
            lcLimits.maxNormals = 96;
            lcLimits.maxPasses = 1;
            tcRimRefiner::tsResult r;
            if (tcRimRefiner::refine(lcRayImage, lcRayArea, e, lcLimits, &r) && sameOutline(r.ellipse, e))
            {
                e = r.ellipse;
                lcCand.uncertainty = k * (2 * r.spread + 0.25) + 1.0;
                // The reduction's own smoothing (about one pixel of the copy) taken out of the
                // blur.
                lcCand.hasProfile = true;
                lcCand.profile = r.profile;
                lcCand.profile.width *= k;
                lcCand.profile.blur = std::max(0.8, k * std::sqrt(std::max(0.0, r.profile.blur * r.profile.blur - 1.0)));
            }
        }
        lcCand.ellipse = tsEllipse{L.toFull(e.cx, L.ray), L.toFull(e.cy, L.ray), e.a * k, e.b * k, e.theta};
        if (!plausible(lcCand.ellipse, 0.85 * lnMinMean, 1.15 * lnMaxMean))
            return;
        bool lbSeen = false;
        for (tsCandidate& o : lvOut)
            if (sameOutline(o.ellipse, lcCand.ellipse))
            {
                lbSeen = true;
                if (lcCand.support > o.support)
                    o = lcCand;
            }
        if (!lbSeen)
            lvOut.push_back(lcCand);
    };
    for (const cv::Point2d& p : lvPeaks)
    {
        tsPoint c{L.toFull(p.x, L.vote), L.toFull(p.y, L.vote)};
        c = tsPoint{L.toLevel(c.x, L.ray), L.toLevel(c.y, L.ray)};
        // From the voted point, the outlines around it (a lens and the rim of its cell may
        // share a centre); each again from its own centre.
        const std::vector<tsRay> lvRays = castRays(lcRaySmooth, lcRayMask, c, std::max(2.0, 0.55 * lnMinRay / lnSlack),
                                                   1.45 * lnMaxRay * lnSlack, lnThreshold, cnRays / 2);
        for (const auto& f : robustEllipses(lvRays, lnMinRay / lnSlack, lnMaxRay * lnSlack, 4))
        {
            const tsEllipse& e = f.first;
            const std::vector<tsRay> lvAgain = castRays(lcRaySmooth, lcRayMask, tsPoint{e.cx, e.cy},
                                                        std::max(2.0, 0.8 * std::min(e.a, e.b)), 1.25 * std::max(e.a, e.b),
                                                        lnThreshold, cnRays);
            tsEllipse g;
            int lnSupport = 0;
            if (robustEllipse(lvAgain, lnMinRay / lnSlack, lnMaxRay * lnSlack, &g, &lnSupport))
                lfConsider(g, lnSupport);
        }
    }
    std::stable_sort(lvOut.begin(), lvOut.end(), [](const tsCandidate& a, const tsCandidate& b) { return a.support > b.support; });
    return lvOut;
}
