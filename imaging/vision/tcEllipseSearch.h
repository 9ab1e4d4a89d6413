#ifndef TCELLIPSESEARCH_H
#define TCELLIPSESEARCH_H

#include <QImage>
#include <QPointF>
#include <QVector>

// One closed outline found in an image, in the pixels of that image.
struct tcFoundEllipse
{
    QPointF centre;
    // Full axes: major along the angle, minor across it.
    double major = 0;
    double minor = 0;
    // Degrees in (-90, 90], counter-clockwise as the image is shown (y downwards).
    double angle = 0;
    // Radius of the best circle through the same edge points.
    double radius = 0;
    // Share of the outline (percent) with edge support.
    double score = 0;
};

// Ellipse and circle search: outlines are found on a reduced copy of the image, then
// refined on the full image from sub-pixel edges along ~180 normals. Results come
// ordered by score, highest first; at most 500. Nothing throws.
class tcEllipseSearch
{
public:
    // Every outline whose mean full axis lies in [anMinAxis, anMaxAxis] pixels.
    static QVector<tcFoundEllipse> find(const QImage& acImage, double anMinAxis, double anMaxAxis);
    // Circles whose radius lies in [anMinRadius, anMaxRadius] pixels (angle 0, major =
    // minor = the diameter).
    static QVector<tcFoundEllipse> findCircles(const QImage& acImage, double anMinRadius, double anMaxRadius);
};

#endif // TCELLIPSESEARCH_H
