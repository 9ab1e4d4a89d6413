#ifndef TCPLATFORMDATA_H
#define TCPLATFORMDATA_H

#include "tcDebugSource.h"
#include "tcSettings.h"

#include <QObject>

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

signals:
    void debug(QString arMsg);
    void error(QString arMsg);
    void alert(QString arMsg);
    void calibrationChanged();

private:
    tcPlatformData();

    bool mbAxesSwapped = false;
};

#endif // TCPLATFORMDATA_H
