#ifndef TCSEARCHAREA_H
#define TCSEARCHAREA_H

// Inside the vision layer: the part of an image a search may look at. The whole image, or,
// for a distortion-corrected image, the area that shows the camera's pixels (outside it the
// correction left 0); a band along the border of that area is left out too, where the fill
// still bleeds into the pixels.
#include <QPolygonF>
#include <QSize>

#include <opencv2/core.hpp>

class tcSearchArea
{
public:
    // acValid: the valid area in image pixels (centre of the top-left pixel at (0, 0)); an
    // empty polygon makes the whole image valid.
    tcSearchArea(const QSize& acSize, const QPolygonF& acValid);

    QSize size() const { return mcSize; }
    bool isWholeImage() const { return mcValid.isEmpty(); }
    // Whether the point (image pixels) lies in the usable area, at least anMargin pixels from
    // the image's border.
    bool contains(double x, double y, double anMargin = 1.0) const;
    // The usable area at pyramid level anLevel (each level halves the image), shrunk by
    // anShrink pixels of that level; an empty matrix when the whole image is usable.
    cv::Mat maskAt(int anLevel, int anShrink) const;
    // The same area on the image reduced to pyramid level anLevel.
    tcSearchArea atLevel(int anLevel) const;

private:
    QSize mcSize;
    QPolygonF mcValid;
    // The area at a quarter of the image size, shrunk by the bleeding band, for contains().
    cv::Mat mcQuarter;
};

#endif // TCSEARCHAREA_H
