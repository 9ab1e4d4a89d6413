#ifndef TCIMAGECORRECTOR_H
#define TCIMAGECORRECTOR_H

#include <QImage>
#include <mutex>
#include <QPoint>
#include <QSize>

#include <memory>

#include "tcCorrectionFrame.h"

class tcCalibrationModel;

// Distortion-free copies of camera images. The output has the input's size and format;
// pixel (u, v) shows the world point of tcCorrectionFrame, sampled bilinearly, 0 where the
// source has no pixel. The sampling table (source position of every output pixel to 1/256
// pixel) is built once per model, size and origin and kept; each frame is then an integer
// blend of four source pixels per output pixel, in row bands on the vision library's
// worker threads. Images up to 32767 pixels a side. Safe to call from several threads.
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

private:
    struct tsMaps;
    std::mutex mcLock;
    std::shared_ptr<tsMaps> mpMaps;
};

#endif // TCIMAGECORRECTOR_H
