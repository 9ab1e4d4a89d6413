/*
 * Answers where a search may look, for a single point or as a mask of a whole pyramid level. The
 * valid polygon is the source of both: it is rasterised once at quarter size on construction, for
 * point lookups, and afresh for each mask requested. Without a polygon no mask is built, and a
 * point only has to keep its margin from the image border.
 */
#include "tcSearchArea.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace
{
// Full-image pixels next to the valid area's border that may still hold some of the fill
// (the correction blends four source pixels).
const double cnBleed = 3.0;

cv::Mat rasterise(const QPolygonF& acPolygon, const QSize& acSize, int anLevel, int anShrink)
{
    const int f = 1 << anLevel;
    const int w = (acSize.width() + f - 1) / f, h = (acSize.height() + f - 1) / f;
    cv::Mat lcMask = cv::Mat::zeros(h, w, CV_8U);
    std::vector<cv::Point> lvPoints;
    // Fixed point with 4 fractional bits; pixel p of a level is pixel p * f of the image.
    for (const QPointF& p : acPolygon)
        lvPoints.emplace_back(int(std::lround(p.x() / f * 16)), int(std::lround(p.y() / f * 16)));
    const std::vector<std::vector<cv::Point>> lvPolys{lvPoints};
    cv::fillPoly(lcMask, lvPolys, cv::Scalar(255), cv::LINE_8, 4);
    // The constant border of 0 lets the erosion eat in from the image's edges too; OpenCV's
    // default border would not.
    if (anShrink > 0)
        cv::erode(lcMask, lcMask, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * anShrink + 1, 2 * anShrink + 1)),
                  cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    return lcMask;
}
} // namespace

tcSearchArea::tcSearchArea(const QSize& acSize, const QPolygonF& acValid) : mcSize(acSize), mcValid(acValid)
{
    if (mcValid.size() < 3)
        mcValid.clear();
    // The shrink is 1 + ceil(3 / 4) = 2 quarter pixels, about 8 image pixels; the extra one covers
    // the rounding to the nearest cell in contains().
    if (!mcValid.isEmpty())
        mcQuarter = rasterise(mcValid, mcSize, 2, 1 + int(std::ceil(cnBleed / 4)));
}

bool tcSearchArea::contains(double x, double y, double anMargin) const
{
    // Negated as a whole so that a NaN coordinate fails here, before it reaches lround.
    if (!(x >= anMargin && y >= anMargin && x <= mcSize.width() - 1 - anMargin && y <= mcSize.height() - 1 - anMargin))
        return false;
    if (mcQuarter.empty())
        return true;
    const int u = int(std::lround(x / 4)), v = int(std::lround(y / 4));
    return u >= 0 && v >= 0 && u < mcQuarter.cols && v < mcQuarter.rows && mcQuarter.at<uchar>(v, u) != 0;
}

cv::Mat tcSearchArea::maskAt(int anLevel, int anShrink) const
{
    if (mcValid.isEmpty())
        return cv::Mat();
    const int lnBleed = int(std::ceil(cnBleed / (1 << anLevel)));
    return rasterise(mcValid, mcSize, anLevel, anShrink + lnBleed);
}

tcSearchArea tcSearchArea::atLevel(int anLevel) const
{
    const int f = 1 << anLevel;
    const QSize lcSize((mcSize.width() + f - 1) / f, (mcSize.height() + f - 1) / f);
    QPolygonF lcValid;
    for (const QPointF& p : mcValid)
        lcValid << QPointF(p.x() / f, p.y() / f);
    // The constructor applies the bleeding band again, now in pixels of the reduced image.
    return tcSearchArea(lcSize, lcValid);
}
