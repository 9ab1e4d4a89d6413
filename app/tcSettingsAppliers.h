#ifndef TCSETTINGSAPPLIERS_H
#define TCSETTINGSAPPLIERS_H

#include <QObject>
#include <QString>

#include "tcSettings.h"
#include "tnSystem.h"

class tcIndicator;
class tcLightingIface;
class tcTempCtrlInterface;
struct tcMainWindowParts;

// The window's settings side: applies the window-wide settings, checks the configuration,
// has one applier per settings group that re-reads its group and re-applies it to its
// device or page (reconnecting where needed), and reads and writes the window's own keys
// and those of its pages.
class tcSettingsAppliers : public QObject
{
    Q_OBJECT

public:
    tcSettingsAppliers(tcMainWindowParts& arParts, QObject* apParent = nullptr);

    void applySettings(tpSettings apSettings);
    // True when the configuration needs no attention; otherwise says why (status bar, box).
    bool checkConfiguration();
    void readAutoSaveSettings(const QString& arFileName);
    void writeSettings();
    void applyXYMappingFile(const QString& arPath);

public slots:
    void updateOTGSettings();
    // The window's tick: while the gauge is enabled and not connected, its settings are
    // applied again (a new attempt unless one is under way), shown on the gauge's status
    // light only.
    void retryOTG();
    void updateXYSettings();
    void slot_updateLightingSettings();
    void updateCameraSettings();
    void slot_updateTempCtrlSettings(tnSystem::teTempCtrlType aeType);
    void updateTempRecSettings();
    void updateMeasurementSettings();
    void connectToCamera();

signals:
    // A new lighting interface was made (the old one is gone): its status wiring goes here.
    void sig_lightingInterfaceMade(tcLightingIface* apLighting);

private:
    static bool folderUsable(const QString& arPath);
    void setTip(tcIndicator* apIndicator, const QString& arTip);
    void tempCtrlConnected(tnSystem::teTempCtrlType aeType, tcIndicator* apIndicator, bool abOk);
    // Applies the gauge's group; abAnnounce puts the outcome on the status bar too.
    void applyOTGSettings(bool abAnnounce);

    tcMainWindowParts& mrParts;
    // The temperature controllers' connections under way, by type: their results are
    // reported when they come.
    QMetaObject::Connection mvTempCtrlConnecting[3];
    int mnOTGRetries = 0;      // attempts of the window's tick since the gauge went away
};

#endif // TCSETTINGSAPPLIERS_H
