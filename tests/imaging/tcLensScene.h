#ifndef TCLENSSCENE_H
#define TCLENSSCENE_H

// Camera frames of lenses in saline, lit from behind, drawn with exact geometry: a lens shows
// as a thin band (its rim) around an outline ellipse, its inside about as bright as the
// background; or, for a filled shape, as an ellipse brighter or darker than the background.
// Around it whatever else the camera sees: the rim of the cuvette or wet cell, bubbles,
// highlights and the straight edge of a wall, under uneven light, blur and noise.
//
// Coordinates are image pixels with the centre of the top-left pixel at (0, 0); a pixel
// covers the square of side 1 around its centre. Angles are degrees, counter-clockwise as the
// image is shown (y downwards). The outline of every drawn shape is its centre-line ellipse:
// a band of width w covers the points whose distance to that ellipse is at most w / 2, and the
// inside of a shape is the inside of that ellipse.
//
// Each pixel's value is computed, not sampled: the pixel's area integral of the scene blurred
// by a Gaussian, taken across every outline as across a straight edge (outlines here bend by
// far less than a pixel's width over a pixel). Illumination, highlights and noise follow.
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QVector>

class tcLensScene
{
public:
    // An elliptic outline with a band around it and a different inside. Contrasts are grey
    // levels at the scene's reference level: the band (or inside) passes (level + contrast) /
    // level of the light; negative contrasts are darker than the background.
    struct tsOutline
    {
        QPointF centre;
        double major = 0; // full axes; major along the angle
        double minor = 0;
        double angle = 0;
        double bandWidth = 0;
        double bandContrast = 0;
        double insideContrast = 0;
    };
    // Gaussian highlight added to the light: amplitude in grey levels, sigma in pixels.
    struct tsHighlight
    {
        QPointF centre;
        double sigma = 3;
        double amplitude = 60;
    };
    // The straight edge of a wall through a point, running along the angle: a band along the
    // edge, and beyond it (to the left of the direction, as shown) a different light.
    struct tsWall
    {
        QPointF point;
        double angle = 0;
        double bandWidth = 3;
        double bandContrast = -40;
        double beyondContrast = -30;
    };

    QSize size{1280, 1024};
    // Background grey level at the image centre.
    double level = 180;
    // Share of the light lost at the corners, falling off with the square of the distance
    // from the centre.
    double vignetting = 0;
    // Relative change of the light per 1000 pixels, along x and y.
    QPointF slope;
    double blur = 1.0;
    // Gaussian read noise (grey levels) and shot noise (electrons per grey level; 0: none).
    double readNoise = 0;
    double electronsPerLevel = 0;
    unsigned seed = 1;

    QVector<tsOutline> lenses;
    // Outlines that are not lenses: cuvette rims, bubbles.
    QVector<tsOutline> rings;
    QVector<tsHighlight> highlights;
    QVector<tsWall> walls;

    QImage render() const;
    // The share of the light passed at each pixel, row by row (1: nothing in the way), before
    // illumination, highlights and noise: the scene's geometry only.
    QVector<float> transmission() const;

    // The share of a pixel (centre at signed distance d from a straight edge, unit normal n)
    // that lies, after blurring by sigma, between the distances t1 and t2 from the edge.
    static double coverage(double d, const QPointF& n, double anSigma, double t1, double t2);
    // Signed distance from a point to an ellipse (negative inside) and the outward unit normal
    // at the nearest point of the ellipse.
    static double ellipseDistance(const tsOutline& e, const QPointF& p, QPointF* apNormal);
};

#endif // TCLENSSCENE_H
