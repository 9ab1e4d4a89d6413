#ifndef TNFINDERRUN_H
#define TNFINDERRUN_H

// The circle finder run as its users run it: on the global thread pool, its results taken
// from its queued signals.
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRectF>

#include "tcRotatedRect.h"

class QString;
struct tcSyntheticCamera;

namespace tnFinderRun
{
struct tsRun
{
    QList<tcRotatedRect> ellipses;
    QPointF centre;
    int radius = -1;
};

// A camera-to-stage mapping of k pixels per millimetre, axes aligned.
void setScaleMapping(double k);
// Runs one search of the image and waits for its results; apRoi and apClick as the finder's
// search region and click point when given.
tsRun run(const QImage& acImage, const QPoint& acOffset = QPoint(), const QRectF* apRoi = nullptr,
          const QPointF* apClick = nullptr);
// Calibrates the platform's camera from camera c's noisy view of a 14 x 18 circle grid of
// 1 mm spacing; false with the calibration's message when it fails.
bool calibrateOnCircleGrid(const tcSyntheticCamera& c, QString* apMessage);
// Angle difference modulo a half turn, degrees.
double angleError(double a, double b);
} // namespace tnFinderRun

#endif // TNFINDERRUN_H
