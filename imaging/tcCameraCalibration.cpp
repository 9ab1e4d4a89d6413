#include "tcCameraCalibration.h"

tcCameraCalibration::tcCameraCalibration() = default;

tcCameraCalibration::~tcCameraCalibration() = default;

QImage tcCameraCalibration::calibrateImage(const QImage& acImage) const
{
    return acImage.copy();
}
