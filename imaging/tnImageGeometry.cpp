/*
 * Converts points and rectangles between widget pixels, image pixels, world millimetres and stage
 * millimetres. The view helpers at the top are pure arithmetic on their arguments: scaledSize
 * gives the zoomed size, imageOrigin centres it, and the resulting origin and zoom feed the other
 * conversions. The stage and grid helpers below hold no state either; they forward to the
 * tcPlatformData singleton, so their results follow whatever calibration it holds at the time of
 * the call.
 */
#include "tnImageGeometry.h"

#include <algorithm>
#include <cmath>

#include "tcCameraCalibration.h"
#include "tcPlatformData.h"

namespace tnImageGeometry
{
namespace
{
double conversionZoom(double anZoom)
{
    return anZoom == 0.0 ? 1.0 : anZoom;
}
} // namespace

// Truncates both sides and then fits the image's own aspect into that box, so a side can lose one
// more pixel: 640x480 at 0.333 gives a box of 213x159 and a result of 212x159.
QSize scaledSize(QSize acImage, double anZoom)
{
    const int w = int(std::trunc(acImage.width() * anZoom));
    const int h = int(std::trunc(acImage.height() * anZoom));
    return acImage.scaled(w, h, Qt::KeepAspectRatio);
}

// The scaled size is halved in integers and the widget size is not: a widget 801 wide with an
// image 333 wide gives 400.5 - 166 = 234.5. An image larger than the widget gets a negative
// origin.
QPointF imageOrigin(QSize acWidget, QSize acScaled)
{
    return QPointF(acWidget.width() * 0.5 - acScaled.width() / 2, acWidget.height() * 0.5 - acScaled.height() / 2);
}

QPointF mouseToImage(QPointF acMouse, QPointF acOrigin, double anZoom)
{
    return (acMouse - acOrigin) / conversionZoom(anZoom);
}

QRect bandToImage(QRect acBand, QPointF acOrigin, double anZoom)
{
    const double z = conversionZoom(anZoom);
    const QPoint o = acOrigin.toPoint();
    return QRect(qRound((acBand.x() - o.x()) / z), qRound((acBand.y() - o.y()) / z), qRound(acBand.width() / z),
                 qRound(acBand.height() / z));
}

// Position is rounded but size is truncated, so a rectangle 5 wide at zoom 0.5 becomes 2 wide, and
// going back through bandToImage need not return the same rectangle.
QRect imageToWidget(QRect acRect, QPointF acOrigin, double anZoom)
{
    const double z = conversionZoom(anZoom);
    const QPoint o = acOrigin.toPoint();
    return QRect(qRound(acRect.x() * z) + o.x(), qRound(acRect.y() * z) + o.y(), int(std::trunc(acRect.width() * z)),
                 int(std::trunc(acRect.height() * z)));
}

// Widens the visible part outwards to whole image pixels, then places those pixels exactly. Along
// x, 100 image pixels scaled to 400 at origin -10 in a view 0..200 give sx = 0.25, x0 = floor(2.5)
// = 2 and x1 = ceil(52.5) = 53; the target runs from -2 to 202, slightly over the view's edges.
// The outputs are left untouched when it returns false.
bool visiblePart(QSize acImage, QSize acScaled, QPointF acOrigin, QRect acView, QRectF* apTarget, QRect* apSource)
{
    if (acImage.isEmpty() || acScaled.isEmpty())
        return false;
    const QRectF lcWhole(acOrigin, QSizeF(acScaled));
    const QRectF lcSeen = lcWhole.intersected(QRectF(acView));
    if (lcSeen.isEmpty())
        return false;
    // Image pixels per widget pixel along each axis.
    const double sx = double(acImage.width()) / acScaled.width();
    const double sy = double(acImage.height()) / acScaled.height();
    const int x0 = std::max(0, int(std::floor((lcSeen.left() - lcWhole.left()) * sx)));
    const int y0 = std::max(0, int(std::floor((lcSeen.top() - lcWhole.top()) * sy)));
    const int x1 = std::min(acImage.width(), int(std::ceil((lcSeen.right() - lcWhole.left()) * sx)));
    const int y1 = std::min(acImage.height(), int(std::ceil((lcSeen.bottom() - lcWhole.top()) * sy)));
    if (x1 <= x0 || y1 <= y0)
        return false;
    *apSource = QRect(x0, y0, x1 - x0, y1 - y0);
    *apTarget = QRectF(lcWhole.left() + x0 / sx, lcWhole.top() + y0 / sy, (x1 - x0) / sx, (y1 - y0) / sy);
    return true;
}

QPointF stageToCamera(QPointF acStage)
{
    return tcPlatformData::instance()->mapToCamera(acStage);
}

// A rotated mapping turns the rectangle into a tilted one; mapRect returns its upright bounding
// box.
QRectF stageRectToCamera(QRectF acStage)
{
    return tcPlatformData::instance()->stageToCamera().mapRect(acStage);
}

QPointF cameraToStage(QPointF acPixel)
{
    return tcPlatformData::instance()->mapToStage(acPixel);
}

QRectF cameraRectToStage(QRectF acPixels)
{
    return tcPlatformData::instance()->mapRectToStage(acPixels);
}

QVector<QPointF> calibrationPixels()
{
    QVector<QPointF> lvPixels;
    for (const CalPoint& lcPair : tcPlatformData::instance()->calibrationPoints())
        lvPixels.append(lcPair.camera);
    return lvPixels;
}

void setDefaultStageCalibration()
{
    tcPlatformData::instance()->setDefaultCalibration();
}

bool hasGridCalibration()
{
    const tcCameraCalibration* lpCalibration = tcPlatformData::instance()->cameraCalibration();
    return lpCalibration && lpCalibration->isCalibrated();
}

QPointF pixelToWorld(QPointF acPixel)
{
    const tcCameraCalibration* lpCalibration = tcPlatformData::instance()->cameraCalibration();
    return lpCalibration ? lpCalibration->pixelToWorld(acPixel) : acPixel;
}

QRectF worldToPixel(QRectF acWorld)
{
    const tcCameraCalibration* lpCalibration = tcPlatformData::instance()->cameraCalibration();
    return lpCalibration ? lpCalibration->worldToPixel(acWorld) : acWorld;
}
} // namespace tnImageGeometry
