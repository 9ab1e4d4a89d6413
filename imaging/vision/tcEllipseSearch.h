#ifndef TCELLIPSESEARCH_H
#define TCELLIPSESEARCH_H

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QVector>

// One lens outline found in an image, in the pixels of that image: the centre of the
// top-left pixel is (0, 0).
struct tcFoundEllipse
{
    QPointF centre;
    // Full axes: major along the angle, minor across it.
    double major = 0;
    double minor = 0;
    // Degrees in (-90, 90], counter-clockwise as the image is shown (y downwards).
    double angle = 0;
    // Radius of the best circle through the same outline points.
    double radius = 0;
    // Share of the outline (percent) with rim support.
    double score = 0;
    // The rim's contrast against the background, grey levels, and its width, pixels.
    double contrast = 0;
    double rimWidth = 0;
};

// Ellipse and circle search for lens outlines.
//
// The outline of a lens is the centre line of its rim: a lens seen as a thin band (dark or
// bright) is reported at the middle of the band, whatever its width or contrast; a lens seen
// as a filled shape at its border (where the grey value is half-way between inside and
// outside). When a rim also separates an inside that differs from the outside, that step is
// taken to lie on the rim's centre line.
//
// The search looks for outlines of the expected size only: candidates are found on reduced
// copies of the image (edge points voting for lens centres, then ellipses fitted robustly to
// edge points along rays), and each is made exact on the full image from grey profiles
// across the rim along a few hundred normals (see tcRimRefiner). Slow changes of the light
// (vignetting, slopes) and noise set no fixed threshold: edge thresholds follow the noise
// measured on the image, and every normal's rim is judged against its own noise. An outline
// is reported once, with the share of its normals that support it as its score; at most 500,
// best first. Nothing throws.
class tcEllipseSearch
{
public:
    // Every outline whose mean full axis lies in [anMinAxis, anMaxAxis] pixels. acValid: the
    // part of the image that shows the camera's pixels (a corrected image's valid area);
    // empty: the whole image. Pixels outside it play no part.
    static QVector<tcFoundEllipse> find(const QImage& acImage, double anMinAxis, double anMaxAxis,
                                        const QPolygonF& acValid = QPolygonF());
    // Circles whose radius lies in [anMinRadius, anMaxRadius] pixels (angle 0, major =
    // minor = the diameter of the best circle through the outline).
    static QVector<tcFoundEllipse> findCircles(const QImage& acImage, double anMinRadius, double anMaxRadius,
                                               const QPolygonF& acValid = QPolygonF());
};

#endif // TCELLIPSESEARCH_H
