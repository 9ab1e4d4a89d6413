#ifndef TCPLATFORMDATA_H
#define TCPLATFORMDATA_H

#include "tcDebugSource.h"
#include "tcSettings.h"

#include <QMap>
#include <mutex>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QVector>

class tcCameraCalibration;

// One calibration pair: the camera pixel at which the gauge's beam was seen with the stage
// at a position (mm).
struct CalPoint
{
    QPointF camera;
    QPointF stage;
};

// The process-wide relation between the camera image and the XY stage: three calibration
// pairs and the transforms between stage millimetres and camera pixels derived from them,
// the scale of that mapping, whether the stage's axes are swapped against the camera's,
// the latest temperature of each channel and the camera's grid calibration.
// Reads and writes are locked, so the lens search may map from a pool thread.
class tcPlatformData : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    static tcPlatformData* instance();
    // Releases the camera calibration and then the vision layer (at the end of the program,
    // after the thread pool has finished).
    static void cleanup();
    // Total physical memory in bytes; 0 when the system does not tell.
    static quint64 totalPhysicalMemory();

    // Reads the pairs from the XY mapping file named by the root key "xyMappingFile" (an
    // empty name means the settings file itself); a null handle takes a fresh one.
    void loadSettings(tpSettings apSettings);
    // Writes the pairs to the mapping file (after a ".bak" copy of it) and the scale.
    void saveSettings(tpSettings apSettings);

    void setDefaultCalibration();
    // Sets one pair (index 0, 1 or 2) without recalculating.
    void setCalibrationPoint(int anIndex, const QPoint& acCamera, const QPointF& acStage);
    QVector<CalPoint> calibrationPoints() const;
    // Puts back all three pairs as they were taken from calibrationPoints(), without
    // recalculating; any other count is refused.
    bool setCalibrationPoints(const QVector<CalPoint>& avPairs);
    void recalculate();

    QPointF mapToCamera(const QPointF& acStage) const;
    QPointF mapToStage(const QPointF& acCamera) const;
    QRectF mapRectToStage(const QRectF& acCamera) const;
    QTransform stageToCamera() const;
    QTransform cameraToStage() const;

    double pixelsPerMm() const;
    // At least 0.1; emits calibrationChanged.
    void setPixelPerMm(double anValue);
    // Stores the scale as loading does: unchanged and without a signal.
    void setPixelsPerMm(double anValue);
    bool axesSwapped() const;

    tcCameraCalibration* cameraCalibration() const { return mpCalibration; }

    // Temperatures by channel, from two sources kept apart: the thermocouple monitor's
    // readings (its own channel numbers) and the temperature controllers' (channel 8 for the
    // cuvette or wet cell, 9 for the vial). temperatures() gives both together, a
    // controller's reading in place of a thermocouple's on the same channel.
    void setTemperature(int anChannel, double anDegrees);
    void setControllerTemperature(int anChannel, double anDegrees);
    // The thermocouple readings are forgotten (the monitor is gone); the controllers' stay.
    void clearSensorTemperatures();
    QMap<int, double> temperatures() const;
    // A controller's latest reading; false when it has given none.
    bool controllerTemperature(int anChannel, double* apDegrees) const;

signals:
    void debug(QString arMsg);
    void error(QString arMsg);
    void alert(QString arMsg);
    void calibrationChanged();

private:
    tcPlatformData();
    ~tcPlatformData() override;

    void applyTransform(const QTransform& acStep, QVector<CalPoint>* apPairs) const;
    QTransform calculateScaleTransform(const QVector<CalPoint>& avPairs);
    QTransform calculateRotate180Transform(const QVector<CalPoint>& avPairs) const;
    QTransform calculateRotationTransform(const QVector<CalPoint>& avPairs) const;
    QTransform calculateTranslateTransform(const QVector<CalPoint>& avPairs) const;
    static QString mappingFileOf(tpSettings apSettings);

    mutable std::mutex mcLock;
    bool mbAxesSwapped = false;
    QVector<CalPoint> mvPairs;
    QTransform mcStageToCamera;
    QTransform mcCameraToStage;
    double mnPixelsPerMm = 0;
    QMap<int, double> mvTemperatures;
    QMap<int, double> mvControllerTemperatures;
    tcCameraCalibration* mpCalibration = nullptr;
};

#endif // TCPLATFORMDATA_H
