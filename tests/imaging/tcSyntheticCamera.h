#ifndef TCSYNTHETICCAMERA_H
#define TCSYNTHETICCAMERA_H

// Test images with known geometry: a pinhole camera with radial distortion, written here
// independently of the product's model, looking at a flat target; and ellipses drawn
// anti-aliased at sub-pixel positions.
#include <QImage>
#include <QPointF>
#include <QSize>

#include <functional>

struct tcSyntheticCamera
{
    QSize size{1280, 1024};
    double f = 2400, cx = 639.5, cy = 511.5, k1 = -0.08, k2 = 0.02;
    double rx = 0.05, ry = -0.04, rz = 0.03; // rotation vector (radians)
    double tx = 0, ty = 0, tz = 40;          // mm

    QPointF project(const QPointF& acWorld) const;
    // The world point (on Z = 0) seen at a pixel; false when the ray misses the plane.
    bool unproject(const QPointF& acPixel, QPointF* apWorld) const;
    // Puts the world point acWorld at the image centre.
    void aimAt(const QPointF& acWorld);

    // Renders the plane: the function gives the grey value (0..1) of a world point; edge
    // pixels are supersampled.
    QImage render(const std::function<double(const QPointF&)>& afShade, int anSupersample = 4) const;
};

// Grey value of a world point for a dot grid (dark dots on white) and a chessboard whose
// inner corners are the grid points.
double circleGridShade(const QPointF& acWorld, int anRows, int anCols, double anSpacing, double anRadius);
double chessboardShade(const QPointF& acWorld, int anRows, int anCols, double anSpacing);
// Gaussian noise of the given sigma (grey levels), seeded.
void addNoise(QImage* apImage, double anSigma, unsigned anSeed);

// An image of ellipses drawn by area sampling: each entry centre, full axes (major along
// the angle) and angle (degrees, counter-clockwise as shown).
struct tcDrawnEllipse
{
    QPointF centre;
    double major;
    double minor;
    double angle;
};
QImage drawEllipses(const QSize& acSize, const QVector<tcDrawnEllipse>& avEllipses, int anBackground,
                    int anForeground);

#endif // TCSYNTHETICCAMERA_H
