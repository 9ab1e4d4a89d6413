#ifndef TCIMAGECORRECTOR_H
#define TCIMAGECORRECTOR_H

#include <QImage>
#include <mutex>
#include <QPoint>
#include <QSize>
#include <QVector>

#include <memory>

#include "tcCorrectionFrame.h"

class tcCalibrationModel;

// Distortion-free copies of camera images. The output has the input's size and format;
// pixel (u, v) shows the world point of tcCorrectionFrame, sampled bilinearly, 0 where the
// source has no pixel. The exact source positions of the output pixels are computed on a
// coarse grid (a node every 16 pixels, finer only where the distortion bends too much),
// once per model, size and origin, and kept: about 320 kB for a 5 MP frame. Each frame
// interpolates them row by row (cubic between the nodes, linear over at most 8 pixels),
// checked to stay within 1/2048 pixel of the exact positions, and blends four source
// pixels per output pixel in integers at 1/256 pixel, in row bands on the vision library's
// worker threads. Grey rows work out the linear steps on the fly with wide vectors where
// the processor has them (tnGreyBlend), the same bytes as without. Pixels whose neighbours
// are cut by the source's border sample at their exact positions. Images up to 32767
// pixels a side. Safe to call from several threads.
class tcImageCorrector
{
public:
    tcImageCorrector();
    ~tcImageCorrector();

    // The corrected image with its frame attached; a null image (and lastError) when the
    // model is invalid, the image is null or of a format that cannot be corrected.
    // acOrigin: top-left of the image in the full camera frame.
    QImage correct(const tcCalibrationModel& acModel, const QImage& acImage, const QPoint& acOrigin = QPoint());
    // The frame a correction of an image of that size and origin would have.
    static tcCorrectionFrame frameFor(const tcCalibrationModel& acModel, const QSize& acSize, const QPoint& acOrigin);

    // Where the correction of an image of that size and origin takes the pixels of row
    // anRow from: positions in the source image as the blend uses them (to 1/256 pixel),
    // not a number for pixels that come out 0. Empty when there is nothing to correct.
    QVector<QPointF> sourceRow(const tcCalibrationModel& acModel, const QSize& acSize, const QPoint& acOrigin,
                               int anRow);
    // The position grid last built: its cell in pixels and the bytes it holds; 0 before any.
    int cellSize() const;
    qsizetype tableBytes() const;

private:
    struct tsMaps;
    std::shared_ptr<const tsMaps> mapsFor(const tcCalibrationModel& acModel, const QSize& acSize,
                                          const QPoint& acOrigin);

    mutable std::mutex mcLock;
    std::shared_ptr<const tsMaps> mpMaps;
};

#endif // TCIMAGECORRECTOR_H
