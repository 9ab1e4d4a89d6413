#ifndef TCCAMERACALIBRATION_H
#define TCCAMERACALIBRATION_H

#include <QImage>

/// Correction of the camera's lens distortion. Until a calibration is loaded the image
/// passes unchanged.
class tcCameraCalibration
{
public:
    tcCameraCalibration();
    virtual ~tcCameraCalibration();

    /// A copy of the image corrected by the calibration.
    virtual QImage calibrateImage(const QImage& acImage) const;
};

#endif // TCCAMERACALIBRATION_H
