#ifndef TCDEVICECONNECTIONS_H
#define TCDEVICECONNECTIONS_H

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "tcDebugSource.h"
#include "tcTempUpdate.h"
#include "tnSystem.h"

class QAction;
class QTabWidget;
class tcAlignControls;
class tcCalcEngine;
class tcCamInterface;
class tcImageFrame;
class tcIndicator;
class tcLightingIface;
struct tcMainWindowParts;
class tcMeasurementsDisplay;
class tcOTGInterface;
class tcTempCtrlInterface;
class tcTempMonitor;
class tcWidgetData;
class tcWidgetSpotMeas;
class tcWindowMessages;
class tcXYCtrlInterface;

// The main window's side of the devices: it follows every device's connection, data and
// error signals, keeps the status lights in step with them, switches the gauge's lasers
// and data stream, passes camera frames on to the image view and the engine, and carries
// temperatures to the platform data, the spot page, the measurement panel and the engine.
// Everything runs in the GUI thread.
class tcDeviceConnections : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    // What the window gives it; null entries are devices or widgets this mode does not have.
    struct tsParts
    {
        tcWindowMessages* mpMessages = nullptr;
        tcOTGInterface* mpOTG = nullptr;
        tcCamInterface* mpCamera = nullptr;
        tcXYCtrlInterface* mpXY = nullptr;
        tcTempMonitor* mpTempMonitor = nullptr;
        tcTempCtrlInterface* mpTempCtrl[3] = {nullptr, nullptr, nullptr};   // by tnSystem::teTempCtrlType
        tcCalcEngine* mpEngine = nullptr;
        tcMeasurementsDisplay* mpMeasurements = nullptr;
        QTabWidget* mpTabs = nullptr;
        tcImageFrame* mpImageFrame = nullptr;
        tcAlignControls* mpAlign = nullptr;
        tcWidgetData* mpData = nullptr;
        tcWidgetSpotMeas* mpSpot = nullptr;
        QAction* mpExpertAction = nullptr;
        tcIndicator* mpIndOTG = nullptr;
        tcIndicator* mpIndTemp = nullptr;
        tcIndicator* mpIndXY = nullptr;
        tcIndicator* mpIndCamera = nullptr;
        tcIndicator* mpIndTB = nullptr;
        tcIndicator* mpIndVW = nullptr;
        tcIndicator* mpIndLighting = nullptr;
        // The window's state that the settings and the runs share (home position, shown
        // channel and its limits, first connections, laser): used in place of our own.
        tcMainWindowParts* mpShared = nullptr;
    };

    static const int cnCameraRetryMs = 100;
    // How often a laser start at the first connection looks whether the gauge is ready.
    static const int cnGaugeReadyPollMs = 50;
    // Channels of the temperature controllers in the process-wide temperature table.
    static const int cnChannelCuvette = 8;
    static const int cnChannelVial = 9;

    explicit tcDeviceConnections(const tsParts& arParts, QObject* apParent = nullptr);
    ~tcDeviceConnections() override;

    // Connects the devices' signals to the slots below (the camera's and the stage's
    // connection reports queued).
    void connectDevices();
    // The lighting interface is made again whenever its settings change.
    void setLighting(tcLightingIface* apLighting);
    tcLightingIface* lighting() const;

    void setHomePosition(const QPointF& acPos) { *mpHomePos = acPos; }
    QPointF homePosition() const { return *mpHomePos; }
    // The monitor channel shown on the measurement panel (-1: none) and its limits.
    void setShownChannel(int anChannel, float anMin, float anMax);
    int shownChannel() const { return *mpShowOnMainChannel; }
    bool otgConnectedOnce() const { return *mpOtgConnectedOnce; }
    bool xyConnectedOnce() const { return *mpXYConnectedOnce; }
    bool sledOn() const { return *mpSledOn; }
    bool motorOn(int anCh) const { return mbMotorOn[anCh & 1]; }
    bool cameraRetryPending() const { return mcCameraRetry.isActive(); }

signals:
    // The gauge refused to start its data stream; the text says so and what to do.
    void sig_otgStartFailed(QString acText);

public slots:
    void OnOTGConnect(bool abConnected);
    void onOTGError(QString arMsg);
    void startOTG(bool abStart);
    void EnableSLED(bool abOn);
    void EnableAlignment(bool abOn);

    void OnCamConnect(bool abConnected);
    void OnCamImageReady();
    void onCamError(QString arMsg);

    void OnXYConnect(bool abConnected);
    void onXYError(QString arMsg);
    void onMotorOn(int anCh, bool abOn);

    void OnTempMonitorConnect(bool abConnected);
    void OnTempMonitorData(tpTemperatureUpdate apUpdate);
    void onTempError(QString arMsg);

    void slot_updateTempCtrl_status(tnSystem::teTempCtrlType aeType);

    void slot_lightingConnected();
    void slot_lightingCtrlBrightness_changed(int anBrightness);

private:
    void flashMessage(const QString& arMsg);
    void flashError(const QString& arMsg);
    void retryCamera();
    void startOtgWhenReady();
    void forgetSensorTemperatures();
    bool expertMode() const;
    static QString degreesText(double anValue);

    tsParts mcParts;
    QPointer<tcLightingIface> mpLighting;
    QTimer mcCameraRetry;
    QTimer mcGaugeReadyPoll;
    bool mbCameraConnected = false;
    bool mbMotorOn[2] = {false, false};
    // Own state, unless the window shares its own (then these point there).
    bool mbOwnOtgConnectedOnce = false;
    bool mbOwnXYConnectedOnce = false;
    bool mbOwnSledOn = false;
    QPointF mcOwnHomePos;
    int mnOwnShowOnMainChannel = -1;
    float mnOwnTempMin = 0;
    float mnOwnTempMax = 0;
    bool* mpOtgConnectedOnce;
    bool* mpXYConnectedOnce;
    bool* mpSledOn;
    QPointF* mpHomePos;
    int* mpShowOnMainChannel;
    float* mpTempMin;
    float* mpTempMax;
};

#endif // TCDEVICECONNECTIONS_H
