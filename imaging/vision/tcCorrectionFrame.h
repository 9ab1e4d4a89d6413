#ifndef TCCORRECTIONFRAME_H
#define TCCORRECTIONFRAME_H

#include <QImage>
#include <QPointF>
#include <QSizeF>

// The world frame of a distortion-corrected image: its centre pixel (w/2, h/2) shows the
// world point worldCentre, and every pixel is 1/pixelsPerMm millimetres wide, x and y
// along the world's axes. A corrected image carries it as a text entry, so it is never
// corrected a second time and its pixels can be turned into millimetres.
struct tcCorrectionFrame
{
    QPointF worldCentre;
    double pixelsPerMm = 0;
    QSizeF size;

    bool isValid() const;
    QPointF pixelToWorld(const QPointF& acPixel) const;
    QPointF worldToPixel(const QPointF& acWorld) const;

    // The image's frame; invalid when it carries none.
    static tcCorrectionFrame of(const QImage& acImage);
    void attachTo(QImage* apImage) const;
    static const char* const cpTextKey;
};

#endif // TCCORRECTIONFRAME_H
