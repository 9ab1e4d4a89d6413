#ifndef TNIMAGEGEOMETRY_H
#define TNIMAGEGEOMETRY_H

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QVector>

/// Where the image view puts a zoomed camera image and how it converts between widget
/// pixels, image pixels, world millimetres (grid calibration) and stage millimetres.
namespace tnImageGeometry
{
// Size of the zoomed image: (trunc(w * z), trunc(h * z)) fitted to the image's aspect.
QSize scaledSize(QSize acImage, double anZoom);
// Widget position of the zoomed image's top-left pixel when it is centred (no pan).
QPointF imageOrigin(QSize acWidget, QSize acScaled);
// Image point (unrounded pixels) under a widget point; a zoom of 0 counts as 1.
QPointF mouseToImage(QPointF acMouse, QPointF acOrigin, double anZoom);
// A band in widget pixels as image pixels; a zoom of 0 counts as 1.
QRect bandToImage(QRect acBand, QPointF acOrigin, double anZoom);
// An image rectangle as widget pixels; a zoom of 0 counts as 1.
QRect imageToWidget(QRect acRect, QPointF acOrigin, double anZoom);
// The part of the zoomed image inside the view: the widget rectangle it covers and the image
// pixels drawn into it, so that drawing only them puts every pixel where the whole zoomed
// image would put it. False when nothing is visible.
bool visiblePart(QSize acImage, QSize acScaled, QPointF acOrigin, QRect acView, QRectF* apTarget, QRect* apSource);

// Stage millimetres and camera pixels through the three-point mapping.
QPointF stageToCamera(QPointF acStage);
QRectF stageRectToCamera(QRectF acStage);
QPointF cameraToStage(QPointF acPixel);
QRectF cameraRectToStage(QRectF acPixels);
// Camera pixels of the three calibration pairs, in pair order.
QVector<QPointF> calibrationPixels();
void setDefaultStageCalibration();

// Camera pixels and world millimetres through the grid calibration; unchanged without one.
bool hasGridCalibration();
QPointF pixelToWorld(QPointF acPixel);
QRectF worldToPixel(QRectF acWorld);
} // namespace tnImageGeometry

#endif // TNIMAGEGEOMETRY_H
