/*
 * Finds the dots or inner corners of a calibration grid and returns them in a fixed order. The
 * image is made 8-bit grey, the grid kind picks the OpenCV search, and a result counts only if it
 * holds exactly rows x cols points. The points then pass through normaliseOrder, because a search
 * may start at another corner of the grid.
 */
#include "tcGridDetector.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "tnVision.h"
#include "visionMat.h"

namespace
{
cv::Ptr<cv::FeatureDetector> dotDetector(const cv::Mat& acGray, int anDots, bool abDarkDots)
{
    cv::SimpleBlobDetector::Params p;
    // A dot takes at most its cell of the image, and not less than a few pixels.
    const double lnCell = double(acGray.rows) * acGray.cols / std::max(1, anDots);
    p.minArea = 9;
    // For 100 dots in a 1000 x 1000 image the cell is 10000 pixels, so a blob may cover up to
    // 8000. The floor of 50 keeps the range above minArea when cells are tiny.
    p.maxArea = float(std::max(50.0, lnCell * 0.8));
    p.filterByColor = true;
    p.blobColor = abDarkDots ? 0 : 255;
    p.filterByCircularity = true;
    p.minCircularity = 0.6f;
    p.filterByConvexity = true;
    p.minConvexity = 0.8f;
    p.filterByInertia = true;
    p.minInertiaRatio = 0.3f;
    p.minDistBetweenBlobs = 2;
    // A printed target under even light: a few threshold levels find every dot.
    p.minThreshold = 50;
    // The upper limit is exclusive: the levels are 50, 90, 130 and 170.
    p.maxThreshold = 210;
    p.thresholdStep = 40;
    return cv::SimpleBlobDetector::create(p);
}

bool findCircles(const cv::Mat& acGray, const tcGridSpec& acGrid, std::vector<cv::Point2f>* apOut)
{
    const cv::Size lcPattern(acGrid.cols, acGrid.rows);
    const int lnDots = acGrid.rows * acGrid.cols;
    // Dark dots on a light ground are tried first, then light on dark, since the blob detector
    // keeps one colour at a time.
    for (bool lbDark : {true, false})
    {
        apOut->clear();
        // Clustering finds large grids in well under a second; the default path takes minutes.
        if (cv::findCirclesGrid(acGray, lcPattern, *apOut, cv::CALIB_CB_SYMMETRIC_GRID | cv::CALIB_CB_CLUSTERING,
                                dotDetector(acGray, lnDots, lbDark))
            && int(apOut->size()) == lnDots)
            return true;
    }
    return false;
}

// Tries the classic corner search first and refines its corners to subpixel positions; if it
// fails, the sector-based search gets a second try and needs no refinement step here.
bool findChessboard(const cv::Mat& acGray, const tcGridSpec& acGrid, std::vector<cv::Point2f>* apOut)
{
    const cv::Size lcPattern(acGrid.cols, acGrid.rows);
    apOut->clear();
    if (cv::findChessboardCorners(acGray, lcPattern, *apOut, cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE))
    {
        // The half-size 5 x 5 means an 11 x 11 window; each corner stops after 40 rounds or once
        // it moves less than 0.001 pixel.
        cv::cornerSubPix(acGray, *apOut, cv::Size(5, 5), cv::Size(-1, -1),
                         cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 40, 0.001));
        return true;
    }
    apOut->clear();
    return cv::findChessboardCornersSB(acGray, lcPattern, *apOut, cv::CALIB_CB_NORMALIZE_IMAGE | cv::CALIB_CB_ACCURACY);
}
} // namespace

void tcGridDetector::normaliseOrder(QVector<QPointF>* apPoints, int anRows, int anCols)
{
    if (!apPoints || anRows < 2 || anCols < 2 || apPoints->size() != anRows * anCols)
        return;
    QVector<QPointF>& v = *apPoints;
    const QPointF lcAlongRow = v[anCols - 1] - v[0];
    const QPointF lcAlongCol = v[(anRows - 1) * anCols] - v[0];
    // Which of the grid's two directions is the image's x: the one more horizontal.
    const bool lbReverseCols = lcAlongRow.x() < 0;
    // The signs of the first row's and first column's directions decide the flips. With 2 rows and
    // 3 columns both reversed, output point 0 comes from index 1 * 3 + 2 = 5, the last one found.
    const bool lbReverseRows = lcAlongCol.y() < 0;
    // Filled separately, since writing in place would overwrite points still to be read.
    QVector<QPointF> lvOut(v.size());
    for (int r = 0; r < anRows; ++r)
        for (int c = 0; c < anCols; ++c)
        {
            const int sr = lbReverseRows ? anRows - 1 - r : r;
            const int sc = lbReverseCols ? anCols - 1 - c : c;
            lvOut[r * anCols + c] = v[sr * anCols + sc];
        }
    v = lvOut;
}

bool tcGridDetector::find(const QImage& acGray, const tcGridSpec& acGrid, QVector<QPointF>* apPoints,
                          QString* apMessage)
{
    const QImage lcGray = tnVision::toGray8(acGray);
    const cv::Mat lcMat = tnVision::wrapConst(lcGray);
    if (lcMat.empty() || !acGrid.isValid())
    {
        if (apMessage)
            *apMessage = QStringLiteral("No image or no valid grid to search");
        return false;
    }
    std::vector<cv::Point2f> lvFound;
    bool lbFound = false;
    VISION_TRY("grid search", false, {
        lbFound = acGrid.kind == tcGridSpec::eCircleGrid ? findCircles(lcMat, acGrid, &lvFound)
                                                         : findChessboard(lcMat, acGrid, &lvFound);
    })
    if (!lbFound || int(lvFound.size()) != acGrid.rows * acGrid.cols)
    {
        if (apMessage)
            *apMessage = QStringLiteral("The %1 x %2 grid was not found in the image")
                             .arg(acGrid.rows)
                             .arg(acGrid.cols);
        return false;
    }
    // The caller's list is first touched here, so the failure returns above leave it as it was. It
    // must not be null, while apMessage may be.
    apPoints->clear();
    for (const cv::Point2f& p : lvFound)
        apPoints->append(QPointF(p.x, p.y));
    normaliseOrder(apPoints, acGrid.rows, acGrid.cols);
    return true;
}
