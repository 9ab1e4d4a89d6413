#include "tcEllipseSearch.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tcLensCandidates.h"
#include "tcRimRefiner.h"
#include "tcSearchArea.h"
#include "tnConicFit.h"
#include "tnVision.h"
#include "visionMat.h"

namespace
{
const int cnMaxResults = 500;
const double cnPi = 3.14159265358979323846;
// An outline is reported when its rim is seen along at least half of it (percent of its
// normals): a lens more than half hidden, or arcs of other things that happen to line up
// with an ellipse, are not.
const double cnMinScore = 50.0;
const double cnMinContrast = 2.0;
// Rim points closer than this (pixels) to a better outline are that outline's.
const double cnSharedRim = 1.5;
const double cnMinContrastToResidual = 20.0;
// Outlines found twice (from two candidates) are one when their centres lie closer than
// this share of their smaller semi-axis and their sizes agree as well.
const double cnSameOutline = 0.1;

tcFoundEllipse toFound(const tcRimRefiner::tsResult& r)
{
    tcFoundEllipse f;
    const tnConicFit::tsEllipse& e = r.ellipse;
    f.centre = QPointF(e.cx, e.cy);
    double lnMajor = e.a, lnMinor = e.b, lnTheta = e.theta;
    if (lnMinor > lnMajor)
    {
        std::swap(lnMajor, lnMinor);
        lnTheta += cnPi / 2;
    }
    f.major = 2 * lnMajor;
    f.minor = 2 * lnMinor;
    // Image angles turn clockwise on the screen; ours counter-clockwise.
    double lnAngle = -lnTheta * 180.0 / cnPi;
    lnAngle = std::fmod(lnAngle, 180.0);
    if (lnAngle <= -90)
        lnAngle += 180;
    if (lnAngle > 90)
        lnAngle -= 180;
    // A circle has no angle.
    f.angle = f.major - f.minor < 1e-3 * f.major ? 0.0 : lnAngle;
    double cx = 0, cy = 0, lnRadius = 0;
    if (tnConicFit::fitCircle(r.points, {}, &cx, &cy, &lnRadius))
        f.radius = lnRadius;
    f.score = r.score;
    f.contrast = r.profile.contrast();
    f.rimWidth = r.profile.width;
    return f;
}

bool sameOutline(const tcRimRefiner::tsResult& a, const tcRimRefiner::tsResult& b)
{
    const double lnSize = std::min({a.ellipse.a, a.ellipse.b, b.ellipse.a, b.ellipse.b});
    return std::hypot(a.ellipse.cx - b.ellipse.cx, a.ellipse.cy - b.ellipse.cy) < cnSameOutline * lnSize &&
           std::abs(a.ellipse.meanAxis() - b.ellipse.meanAxis()) < cnSameOutline * a.ellipse.meanAxis();
}

QVector<tcFoundEllipse> search(const QImage& acImage, double anMinAxis, double anMaxAxis, const QPolygonF& acValid)
{
    QVector<tcFoundEllipse> lvFound;
    if (!(anMinAxis > 0) || !(anMaxAxis >= anMinAxis) || !std::isfinite(anMaxAxis))
        return lvFound;
    const QImage lcGray = tnVision::toGray8(acImage);
    const cv::Mat lcMat = tnVision::wrapConst(lcGray);
    if (lcMat.empty() || lcMat.cols < 8 || lcMat.rows < 8)
        return lvFound;
    std::vector<tcRimRefiner::tsResult> lvRefined;
    VISION_TRY("ellipse search", QVector<tcFoundEllipse>(), {
        const tcSearchArea lcArea(lcGray.size(), acValid);
        const std::vector<tcLensCandidates::tsCandidate> lvCandidates =
            tcLensCandidates::find(lcMat, lcArea, anMinAxis, anMaxAxis);
        for (const tcLensCandidates::tsCandidate& c : lvCandidates)
        {
            tcRimRefiner::tsResult r;
            tcRimRefiner::tsLimits lcLimits;
            lcLimits.uncertainty = c.uncertainty;
            lcLimits.hasSeed = c.hasProfile;
            lcLimits.seed = c.profile;
            if (!tcRimRefiner::refine(lcMat, lcArea, c.ellipse, lcLimits, &r) || r.score < cnMinScore)
                continue;
            // A rim stands out of what its profile's fit leaves, and by a few grey levels.
            const double lnContrast = r.profile.contrast();
            if (!(lnContrast >= std::max(cnMinContrast, cnMinContrastToResidual * r.profile.rms)))
                continue;
            const double lnMean = r.ellipse.meanAxis();
            if (lnMean < anMinAxis || lnMean > anMaxAxis)
                continue;
            bool lbSeen = false;
            for (tcRimRefiner::tsResult& o : lvRefined)
                if (sameOutline(o, r))
                {
                    lbSeen = true;
                    if (r.score > o.score)
                        o = r;
                }
            if (!lbSeen)
                lvRefined.push_back(r);
        }
    })
    std::stable_sort(lvRefined.begin(), lvRefined.end(),
                     [](const tcRimRefiner::tsResult& a, const tcRimRefiner::tsResult& b) { return a.score > b.score; });
    // A rim belongs to one outline: an outline that owes its score to the rim of a better
    // one (it runs along part of it) keeps only the share of its score that is its own.
    std::vector<const tcRimRefiner::tsResult*> lvKept;
    for (const tcRimRefiner::tsResult& r : lvRefined)
    {
        size_t lnShared = 0;
        for (const tnConicFit::tsPoint& q : r.points)
            if (std::any_of(lvKept.begin(), lvKept.end(),
                            [&](const tcRimRefiner::tsResult* o) { return std::abs(o->ellipse.distance(q)) <= cnSharedRim; }))
                ++lnShared;
        const double lnOwn = r.points.empty() ? 0.0 : double(r.points.size() - lnShared) / double(r.points.size());
        if (r.score * lnOwn >= cnMinScore && lvKept.size() < size_t(cnMaxResults))
            lvKept.push_back(&r);
    }
    for (const tcRimRefiner::tsResult* r : lvKept)
        lvFound.append(toFound(*r));
    return lvFound;
}
} // namespace

QVector<tcFoundEllipse> tcEllipseSearch::find(const QImage& acImage, double anMinAxis, double anMaxAxis,
                                              const QPolygonF& acValid)
{
    return search(acImage, anMinAxis, anMaxAxis, acValid);
}

QVector<tcFoundEllipse> tcEllipseSearch::findCircles(const QImage& acImage, double anMinRadius, double anMaxRadius,
                                                     const QPolygonF& acValid)
{
    QVector<tcFoundEllipse> lvOut;
    if (!(anMinRadius > 0) || !(anMaxRadius >= anMinRadius))
        return lvOut;
    const QVector<tcFoundEllipse> lvAll = search(acImage, 2 * anMinRadius * 0.9, 2 * anMaxRadius * 1.1, acValid);
    for (tcFoundEllipse f : lvAll)
    {
        if (f.radius < anMinRadius || f.radius > anMaxRadius)
            continue;
        f.major = f.minor = 2 * f.radius;
        f.angle = 0;
        lvOut.append(f);
    }
    return lvOut;
}
