#ifndef TCCAMERACALIBRATION_H
#define TCCAMERACALIBRATION_H

#include <QImage>
#include <mutex>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

#include "tcDebugSource.h"
#include "tcGridSpec.h"
#include "tcSettings.h"

class tcCalibrationModel;
class tcImageCorrector;

// The camera's grid calibration: made from one image of a flat circle grid or chessboard,
// kept in "camera_calibration.dat" beside the settings file, and used to map camera pixels
// to world millimetres and back and to correct images for lens distortion. A calibration
// that fails never replaces a good one. Pixels are full-frame camera pixels throughout.
class tcCameraCalibration : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    explicit tcCameraCalibration(QObject* apParent = nullptr);
    ~tcCameraCalibration() override;

    // Reads the target from the group "CameraCalibration" and restores the stored
    // calibration when its file exists and is sound.
    void loadSettings(tpSettings apSettings);
    // Calibrates from the image (a crop whose top-left is acOrigin in the full frame) with
    // the stored target; true on success. The message is set in every case.
    bool doCalibration(QImage acImage, QString& arMessage, const QPoint& acOrigin = QPoint());
    // Stores the calibration; false (nothing stored) without a valid one or when writing fails.
    bool saveCalibration();
    // Why the last saveCalibration failed; empty after a good one.
    QString saveError() const;
    bool isCalibrated() const;

    // A distortion-corrected copy carrying its world frame; the image itself when there is
    // no calibration, it cannot be corrected, or it is corrected already.
    QImage calibrateImage(QImage acImage, const QPoint& acOrigin = QPoint()) const;
    QPointF pixelToWorld(const QPointF& acPixel) const;
    QPointF worldToPixel(const QPointF& acWorld) const;
    // The rectangle between the mapped top-left and bottom-right corners.
    QRectF worldToPixel(const QRectF& acWorld) const;
    QString calibrationFile() const;
    double pixelsPerMm() const;
    tcGridSpec target() const;
    // The current model, shared read-only (null without a calibration).
    std::shared_ptr<const tcCalibrationModel> model() const;

private:
    void setModel(std::shared_ptr<const tcCalibrationModel> apModel);

    mutable std::mutex mcLock;
    std::shared_ptr<const tcCalibrationModel> mpModel;
    std::unique_ptr<tcImageCorrector> mpCorrector;
    tcGridSpec mcTarget;
    QString mcFile;
    double mnPixelsPerMm = 1.0;
    QString mcSaveError;
};

// True when the image is a corrected one (it carries its world frame).
bool milImageHasCalibration(const QImage& acImage);

#endif // TCCAMERACALIBRATION_H
