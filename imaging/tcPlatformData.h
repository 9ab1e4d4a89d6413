#ifndef TCPLATFORMDATA_H
#define TCPLATFORMDATA_H

#include "tcDebugSource.h"
#include "tcSettings.h"

#include <QObject>
#include <QPointF>

class tcCameraCalibration;

// The process-wide relation between the camera image and the XY stage.
// So far it holds whether the stage's axes are swapped against the camera's.
class tcPlatformData : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    static tcPlatformData *instance();

    // Reads the XY mapping file named by the root key "xyMappingFile" (an empty
    // name means the settings file itself); a null handle takes a fresh one.
    void loadSettings(tpSettings apSettings);
    bool axesSwapped() const { return mbAxesSwapped; }
    // Camera pixels per stage millimetre.
    double pixelsPerMm() const { return mnPixelsPerMm; }
    void setPixelsPerMm(double anValue) { mnPixelsPerMm = anValue; }
    // Camera pixel of a stage position (mm).
    QPointF mapToCamera(const QPointF &acStage) const;
    tcCameraCalibration *cameraCalibration() const { return mpCalibration; }

signals:
    void debug(QString arMsg);
    void error(QString arMsg);
    void alert(QString arMsg);
    void calibrationChanged();

private:
    tcPlatformData();
    ~tcPlatformData() override;

    bool mbAxesSwapped = false;
    double mnPixelsPerMm = 1.0;
    tcCameraCalibration *mpCalibration = nullptr;
};

#endif // TCPLATFORMDATA_H
