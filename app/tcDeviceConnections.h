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
    static const int cnCameraRetryMs = 100;
    // How often a laser start at the first connection looks whether the gauge is ready.
    static const int cnGaugeReadyPollMs = 50;
    // Channels of the temperature controllers in the process-wide temperature table.
    static const int cnChannelCuvette = 8;
    static const int cnChannelVial = 9;

    // The window's parts: the devices, the panels and form it updates and the state it
    // shares with the settings and the runs (home position, shown channel and its limits,
    // first connections, laser). Null parts are ones this mode, or a test, does not have;
    // the form and the messages are always there.
    explicit tcDeviceConnections(tcMainWindowParts& arParts, QObject* apParent = nullptr);
    ~tcDeviceConnections() override;

    // Connects the devices' signals to the slots below (the camera's and the stage's
    // connection reports queued).
    void connectDevices();
    // The lighting interface is made again whenever its settings change: it becomes the
    // window's one and its reports come here.
    void setLighting(tcLightingIface* apLighting);
    tcLightingIface* lighting() const;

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
    void retryCamera();
    void startOtgWhenReady();
    void forgetSensorTemperatures();
    bool expertMode() const;
    static QString degreesText(double anValue);

    tcTempCtrlInterface* tempCtrl(int anType) const;

    tcMainWindowParts& mrParts;
    QTimer mcCameraRetry;
    QTimer mcGaugeReadyPoll;
    bool mbCameraConnected = false;
    bool mbMotorOn[2] = {false, false};
};

#endif // TCDEVICECONNECTIONS_H
