#include "tcEllipseSearch.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tnVision.h"
#include "visionMat.h"

namespace
{
const int cnNormals = 180;
const int cnMaxResults = 500;
const double cnPi = 3.14159265358979323846;
// The reduced copy is searched at about this width.
const int cnWorkWidth = 1200;
// Less of an outline than this is not reported.
const double cnMinScore = 30.0;

struct tsEllipse
{
    double cx, cy, a, b, theta; // semi-axes; theta: radians, image coordinates (y down)
};

struct tsRefined
{
    tsEllipse e;
    std::vector<cv::Point2f> points;
    double score;
};

double sample(const cv::Mat& m, double x, double y)
{
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    if (x0 < 0 || y0 < 0 || x0 + 1 >= m.cols || y0 + 1 >= m.rows)
        return std::nan("");
    const double fx = x - x0, fy = y - y0;
    const uchar* r0 = m.ptr<uchar>(y0) + x0;
    const uchar* r1 = m.ptr<uchar>(y0 + 1) + x0;
    return (r0[0] * (1 - fx) + r0[1] * fx) * (1 - fy) + (r1[0] * (1 - fx) + r1[1] * fx) * fy;
}

tsEllipse fromRotatedRect(const cv::RotatedRect& r)
{
    return tsEllipse{r.center.x, r.center.y, r.size.width * 0.5, r.size.height * 0.5, r.angle * cnPi / 180.0};
}

// Strongest edge along one normal: its offset (sub-pixel) and signed strength.
bool edgeAlongNormal(const cv::Mat& acGray, const cv::Point2d& p, const cv::Point2d& n, double anRange,
                     double* apOffset, double* apStrength)
{
    const double lnStep = 0.5;
    const int lnCount = int(2 * anRange / lnStep) + 1;
    const cv::Point2d t(-n.y, n.x);
    std::vector<double> lvProfile(size_t(lnCount), 0.0);
    for (int i = 0; i < lnCount; ++i)
    {
        const double s = -anRange + i * lnStep;
        double lnSum = 0;
        for (double o : {-1.5, 0.0, 1.5})
        {
            const double v = sample(acGray, p.x + s * n.x + o * t.x, p.y + s * n.y + o * t.y);
            if (std::isnan(v))
                return false;
            lnSum += v;
        }
        lvProfile[size_t(i)] = lnSum / 3.0;
    }
    int lnBest = -1;
    double lnBestMag = 0;
    std::vector<double> g(size_t(lnCount), 0.0);
    for (int i = 2; i + 2 < lnCount; ++i)
    {
        g[size_t(i)] = lvProfile[size_t(i + 2)] - lvProfile[size_t(i - 2)];
        if (std::abs(g[size_t(i)]) > lnBestMag)
        {
            lnBestMag = std::abs(g[size_t(i)]);
            lnBest = i;
        }
    }
    if (lnBest < 3 || lnBest + 3 >= lnCount)
        return false;
    const double gm = std::abs(g[size_t(lnBest - 1)]), g0 = lnBestMag, gp = std::abs(g[size_t(lnBest + 1)]);
    const double lnDen = gm - 2 * g0 + gp;
    const double lnShift = std::abs(lnDen) > 1e-12 ? 0.5 * (gm - gp) / lnDen : 0.0;
    *apOffset = -anRange + (lnBest + std::clamp(lnShift, -0.5, 0.5)) * lnStep;
    *apStrength = g[size_t(lnBest)];
    return true;
}

double ellipseResidual(const tsEllipse& e, const cv::Point2f& p)
{
    const double c = std::cos(e.theta), s = std::sin(e.theta);
    const double dx = p.x - e.cx, dy = p.y - e.cy;
    const double x = dx * c + dy * s, y = -dx * s + dy * c;
    const double r = std::sqrt((x / e.a) * (x / e.a) + (y / e.b) * (y / e.b));
    return (r - 1.0) * std::sqrt(e.a * e.b);
}

bool refine(const cv::Mat& acGray, tsEllipse e, double anRange, tsRefined* apOut)
{
    for (int lnPass = 0; lnPass < 3; ++lnPass)
    {
        std::vector<cv::Point2f> lvPoints;
        std::vector<double> lvStrength;
        const double c = std::cos(e.theta), s = std::sin(e.theta);
        for (int k = 0; k < cnNormals; ++k)
        {
            const double t = 2 * cnPi * k / cnNormals;
            const double ex = e.a * std::cos(t), ey = e.b * std::sin(t);
            const cv::Point2d p(e.cx + ex * c - ey * s, e.cy + ex * s + ey * c);
            const double nx0 = std::cos(t) / e.a, ny0 = std::sin(t) / e.b;
            cv::Point2d n(nx0 * c - ny0 * s, nx0 * s + ny0 * c);
            n /= std::hypot(n.x, n.y);
            double lnOffset = 0, lnStrength = 0;
            if (edgeAlongNormal(acGray, p, n, anRange, &lnOffset, &lnStrength))
            {
                lvPoints.emplace_back(float(p.x + lnOffset * n.x), float(p.y + lnOffset * n.y));
                lvStrength.push_back(lnStrength);
            }
        }
        if (lvPoints.size() < 12)
            return false;
        // One polarity: the outline is either lighter or darker inside.
        std::vector<double> lvSorted(lvStrength);
        std::nth_element(lvSorted.begin(), lvSorted.begin() + long(lvSorted.size() / 2), lvSorted.end());
        const double lnMedian = lvSorted[lvSorted.size() / 2];
        std::vector<cv::Point2f> lvKept;
        size_t lnAgree = 0;
        for (size_t i = 0; i < lvPoints.size(); ++i)
        {
            if (lvStrength[i] * lnMedian <= 0)
                continue;
            ++lnAgree;
            if (std::abs(lvStrength[i]) >= 0.3 * std::abs(lnMedian))
                lvKept.push_back(lvPoints[i]);
        }
        // Around a real outline nearly every edge has the same polarity; in noise about half.
        if (lvKept.size() < 12 || lnAgree < 0.85 * lvPoints.size())
            return false;
        tsEllipse f = fromRotatedRect(cv::fitEllipseDirect(lvKept));
        // Drop points far from the first fit, then fit again.
        std::vector<double> lvRes;
        for (const cv::Point2f& p : lvKept)
            lvRes.push_back(std::abs(ellipseResidual(f, p)));
        std::vector<double> lvResSorted(lvRes);
        std::nth_element(lvResSorted.begin(), lvResSorted.begin() + long(lvResSorted.size() / 2), lvResSorted.end());
        const double lnLimit = std::max(0.75, 3.0 * lvResSorted[lvResSorted.size() / 2]);
        std::vector<cv::Point2f> lvInliers;
        for (size_t i = 0; i < lvKept.size(); ++i)
            if (lvRes[i] <= lnLimit)
                lvInliers.push_back(lvKept[i]);
        if (lvInliers.size() < 12)
            return false;
        e = fromRotatedRect(cv::fitEllipseDirect(lvInliers));
        if (!std::isfinite(e.cx) || !std::isfinite(e.cy) || !(e.a > 1) || !(e.b > 1))
            return false;
        apOut->e = e;
        apOut->points = lvInliers;
        apOut->score = 100.0 * double(lvInliers.size()) / cnNormals;
        anRange = 4.0;
    }
    return apOut->score >= cnMinScore;
}

// Outlines of the reduced image, scaled back to full-image pixels.
std::vector<tsEllipse> coarseOutlines(const cv::Mat& acGray, double anMinAxis, double anMaxAxis, double* apRange)
{
    cv::Mat lcSmall = acGray;
    int lnFactor = 1;
    while (lcSmall.cols > cnWorkWidth)
    {
        cv::Mat lcNext;
        cv::pyrDown(lcSmall, lcNext);
        lcSmall = lcNext;
        lnFactor *= 2;
    }
    cv::Mat lcBlurred, lcBinary;
    cv::GaussianBlur(lcSmall, lcBlurred, cv::Size(5, 5), 0);
    cv::threshold(lcBlurred, lcBinary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> lvContours;
    cv::findContours(lcBinary, lvContours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    std::vector<tsEllipse> lvOut;
    const int w = lcSmall.cols, h = lcSmall.rows;
    for (const std::vector<cv::Point>& c : lvContours)
    {
        // The image border is no outline: a lens cut by it is fitted from its visible part.
        std::vector<cv::Point2f> lvInside;
        for (const cv::Point& p : c)
            if (p.x > 1 && p.y > 1 && p.x < w - 2 && p.y < h - 2)
                lvInside.emplace_back(float(p.x), float(p.y));
        if (lvInside.size() < 20)
            continue;
        const cv::RotatedRect r = cv::fitEllipseDirect(lvInside);
        const double lnMean = 0.5 * (r.size.width + r.size.height) * lnFactor;
        if (!std::isfinite(lnMean) || lnMean < anMinAxis * 0.8 || lnMean > anMaxAxis * 1.2)
            continue;
        tsEllipse e = fromRotatedRect(r);
        // Pixel centres of the reduced image sit between full-image pixels.
        e.cx = (e.cx + 0.5) * lnFactor - 0.5;
        e.cy = (e.cy + 0.5) * lnFactor - 0.5;
        e.a *= lnFactor;
        e.b *= lnFactor;
        lvOut.push_back(e);
    }
    *apRange = 3.0 * lnFactor + 4.0;
    return lvOut;
}

tcFoundEllipse toFound(const tsRefined& r)
{
    tcFoundEllipse f;
    f.centre = QPointF(r.e.cx, r.e.cy);
    double lnMajor = r.e.a, lnMinor = r.e.b, lnTheta = r.e.theta;
    if (lnMinor > lnMajor)
    {
        std::swap(lnMajor, lnMinor);
        lnTheta += cnPi / 2;
    }
    f.major = 2 * lnMajor;
    f.minor = 2 * lnMinor;
    // Image angles turn clockwise on the screen; ours counter-clockwise.
    double lnAngle = -lnTheta * 180.0 / cnPi;
    while (lnAngle <= -90)
        lnAngle += 180;
    while (lnAngle > 90)
        lnAngle -= 180;
    f.angle = f.major - f.minor < 1e-3 * f.major ? 0.0 : lnAngle;
    // Algebraic circle fit through the same points.
    cv::Mat A(int(r.points.size()), 3, CV_64F), b(int(r.points.size()), 1, CV_64F), x;
    for (int i = 0; i < int(r.points.size()); ++i)
    {
        const double px = r.points[size_t(i)].x, py = r.points[size_t(i)].y;
        A.at<double>(i, 0) = px;
        A.at<double>(i, 1) = py;
        A.at<double>(i, 2) = 1;
        b.at<double>(i) = -(px * px + py * py);
    }
    if (cv::solve(A, b, x, cv::DECOMP_SVD))
    {
        const double cx = -x.at<double>(0) / 2, cy = -x.at<double>(1) / 2;
        const double r2 = cx * cx + cy * cy - x.at<double>(2);
        f.radius = r2 > 0 ? std::sqrt(r2) : 0.0;
    }
    f.score = r.score;
    return f;
}

QVector<tcFoundEllipse> search(const QImage& acImage, double anMinAxis, double anMaxAxis)
{
    QVector<tcFoundEllipse> lvFound;
    if (!(anMinAxis > 0) || !(anMaxAxis >= anMinAxis) || !std::isfinite(anMaxAxis))
        return lvFound;
    const QImage lcGray = tnVision::toGray8(acImage);
    const cv::Mat lcMat = tnVision::wrapConst(lcGray);
    if (lcMat.empty() || lcMat.cols < 8 || lcMat.rows < 8)
        return lvFound;
    std::vector<tsRefined> lvRefined;
    VISION_TRY("ellipse search", QVector<tcFoundEllipse>(), {
        double lnRange = 4;
        const std::vector<tsEllipse> lvCoarse = coarseOutlines(lcMat, anMinAxis, anMaxAxis, &lnRange);
        for (const tsEllipse& e : lvCoarse)
        {
            tsRefined r;
            if (!refine(lcMat, e, lnRange, &r))
                continue;
            const double lnMean = r.e.a + r.e.b;
            if (lnMean < anMinAxis || lnMean > anMaxAxis)
                continue;
            // The same outline seen twice (both sides of a ring) counts once, at its best.
            bool lbSeen = false;
            for (tsRefined& o : lvRefined)
                if (std::hypot(o.e.cx - r.e.cx, o.e.cy - r.e.cy) < 0.05 * std::min(r.e.a, r.e.b)
                    && std::abs((o.e.a + o.e.b) - lnMean) < 0.05 * lnMean)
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
                     [](const tsRefined& a, const tsRefined& b) { return a.score > b.score; });
    for (const tsRefined& r : lvRefined)
    {
        if (lvFound.size() >= cnMaxResults)
            break;
        lvFound.append(toFound(r));
    }
    return lvFound;
}
} // namespace

QVector<tcFoundEllipse> tcEllipseSearch::find(const QImage& acImage, double anMinAxis, double anMaxAxis)
{
    return search(acImage, anMinAxis, anMaxAxis);
}

QVector<tcFoundEllipse> tcEllipseSearch::findCircles(const QImage& acImage, double anMinRadius, double anMaxRadius)
{
    QVector<tcFoundEllipse> lvOut;
    if (!(anMinRadius > 0) || !(anMaxRadius >= anMinRadius))
        return lvOut;
    const QVector<tcFoundEllipse> lvAll = search(acImage, 2 * anMinRadius * 0.9, 2 * anMaxRadius * 1.1);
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
