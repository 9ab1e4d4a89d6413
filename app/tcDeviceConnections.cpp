/*
 * Connects the instrument's devices to the main window: signals from the gauge, camera, stage,
 * temperature sources and lighting arrive here and become indicator states, messages, displayed
 * values and inputs for the calculation engine. The devices and widgets are shared through the
 * tcMainWindowParts reference, and most may be absent, so they are tested before use.
 * connectDevices joins the devices once, while setLighting can exchange the lighting controller
 * later. Two timers bridge waiting times: one repeats a failed camera start, the other waits until
 * the gauge accepts commands.
 */
#include "tcDeviceConnections.h"

#include <QAction>
#include <QDateTime>
#include <QImage>
#include <QPalette>
#include <QTabWidget>

#include "tcAlignControls.h"
#include "tcCalcEngine.h"
#include "tcCamInterface.h"
#include "tcImageFrame.h"
#include "tcIndicator.h"
#include "tcLightingIface.h"
#include "tcMainWindowForm.h"
#include "tcMainWindowParts.h"
#include "tcMeasurementsDisplay.h"
#include "tcOTGInterface.h"
#include "tcPlatformData.h"
#include "tcTempCtrlInterface.h"
#include "tcTempMonitor.h"
#include "tcWidgetData.h"
#include "tcWidgetSpotMeas.h"
#include "tcWindowMessages.h"
#include "tcXYCtrlInterface.h"

namespace
{
// Given by its code point, so the character does not depend on the encoding of the source.
const QChar cnDegree(0x00B0);
const int cnHighestChannel = 16;   // the gauge's channel mask has 16 bits

// Describes how the readings of one temperature controller are filed and shown.
struct tsTempCtrlRow
{
    const char* mpName;
    int mnChannel;
    // Selects the indicator: true for mpIndVW, false for mpIndTB.
    bool mbVialLight;
};

// Indexed by the numeric value of teTempCtrlType, so the rows must keep the order of that type.
// Cuvette and wet cell use the same channel and the same indicator.
const tsTempCtrlRow cvTempCtrlRows[3] = {
    {"Cuvette", tcDeviceConnections::cnChannelCuvette, false},
    {"Vial", tcDeviceConnections::cnChannelVial, true},
    {"Wet Cell", tcDeviceConnections::cnChannelCuvette, false},
};
}

tcDeviceConnections::tcDeviceConnections(tcMainWindowParts& arParts, QObject* apParent)
    : QObject(apParent)
    , tcDebugSource("quor")
    , mrParts(arParts)
{
    // One shot per failure: another attempt is armed only if the retry fails again. The gauge poll
    // below repeats until it is stopped.
    mcCameraRetry.setSingleShot(true);
    mcCameraRetry.setInterval(cnCameraRetryMs);
    connect(&mcCameraRetry, &QTimer::timeout, this, &tcDeviceConnections::retryCamera);
    mcGaugeReadyPoll.setInterval(cnGaugeReadyPollMs);
    connect(&mcGaugeReadyPoll, &QTimer::timeout, this, &tcDeviceConnections::startOtgWhenReady);
}

tcDeviceConnections::~tcDeviceConnections() = default;

// Call it once, when the parts are filled in: a second call would connect most signals twice and
// run their slots twice. Devices that are absent at this moment stay unconnected. Lighting is left
// to setLighting.
void tcDeviceConnections::connectDevices()
{
    for (tcTempCtrlInterface* lpCtrl : {mrParts.mpTempCtrlCuvette, mrParts.mpTempCtrlVial, mrParts.mpTempCtrlWetCell}) {
        if (lpCtrl)
            connect(lpCtrl, &tcTempCtrlInterface::sig_updateTempCtrl_status, this,
                    &tcDeviceConnections::slot_updateTempCtrl_status);
    }
    if (tcCamInterface* lpCam = mrParts.mpCamera) {
        // Queued, so OnCamConnect runs from the event loop after the camera has finished emitting.
        // The slot calls back into the camera to start acquisition, which would otherwise happen
        // in the middle of the signal. The stage below is queued too, as its slot may command a
        // move.
        connect(lpCam, &tcCamInterface::connected, this, &tcDeviceConnections::OnCamConnect, Qt::QueuedConnection);
        connect(lpCam, &tcCamInterface::sig_imageReady, this, &tcDeviceConnections::OnCamImageReady);
        connect(lpCam, &tcCamInterface::error, this, &tcDeviceConnections::onCamError);
    }
    if (tcOTGInterface* lpOTG = mrParts.mpOTG) {
        connect(lpOTG, &tcOTGInterface::error, this, &tcDeviceConnections::onOTGError);
        connect(lpOTG, &tcOTGInterface::connected, this, &tcDeviceConnections::OnOTGConnect);
    }
    if (tcTempMonitor* lpMonitor = mrParts.mpTempMonitor) {
        connect(lpMonitor, &tcTempMonitor::connected, this, &tcDeviceConnections::OnTempMonitorConnect);
        connect(lpMonitor, &tcTempMonitor::tempData, this, &tcDeviceConnections::OnTempMonitorData);
        connect(lpMonitor, &tcTempMonitor::error, this, &tcDeviceConnections::onTempError);
    }
    if (tcXYCtrlInterface* lpXY = mrParts.mpXYCtrl) {
        connect(lpXY, &tcXYCtrlInterface::connected, this, &tcDeviceConnections::OnXYConnect, Qt::QueuedConnection);
        connect(lpXY, &tcXYCtrlInterface::error, this, &tcDeviceConnections::onXYError);
        connect(lpXY, &tcXYCtrlInterface::motorOn, this, &tcDeviceConnections::onMotorOn);
    }
    if (tcAlignControls* lpAlign = mrParts.mpUi->alignControls) {
        connect(lpAlign, &tcAlignControls::EnableAlignment, this, &tcDeviceConnections::EnableAlignment);
        connect(lpAlign, &tcAlignControls::EnableSLED, this, &tcDeviceConnections::EnableSLED);
    }
}

// Cuts the signals of the previous controller before taking the new one, so a late report from the
// old one cannot reach the window, and setting the same object again does not double its signals.
// Null leaves the program without a controller. The old object is not deleted here.
void tcDeviceConnections::setLighting(tcLightingIface* apLighting)
{
    if (mrParts.mpLighting)
        disconnect(mrParts.mpLighting, nullptr, this, nullptr);
    mrParts.mpLighting = apLighting;
    if (!apLighting)
        return;
    connect(apLighting, &tcLightingIface::sig_lightingConnected, this, &tcDeviceConnections::slot_lightingConnected);
    connect(apLighting, &tcLightingIface::sig_lightingCtrlBrightness_changed, this,
            &tcDeviceConnections::slot_lightingCtrlBrightness_changed);
}

tcLightingIface* tcDeviceConnections::lighting() const
{
    return mrParts.mpLighting;
}

tcTempCtrlInterface* tcDeviceConnections::tempCtrl(int anType) const
{
    return mrParts.tempCtrl(tnSystem::teTempCtrlType(anType));
}

// A missing menu action counts as normal mode.
bool tcDeviceConnections::expertMode() const
{
    return mrParts.mpUi->actionExpert_Mode && mrParts.mpUi->actionExpert_Mode->isChecked();
}

// Pads the number to seven characters with three decimals, so that 23.5 becomes "23.500" with one
// space in front, followed by the degree sign and C.
QString tcDeviceConnections::degreesText(double anValue)
{
    return QStringLiteral("%1%2C").arg(anValue, 7, 'f', 3).arg(cnDegree);
}

// ---- gauge

void tcDeviceConnections::OnOTGConnect(bool abConnected)
{
    QUOR_DEBUG(1) << "quor::OnOTGConnect" << abConnected;
    if (mrParts.mpMeasurementsDisplay)
        mrParts.mpMeasurementsDisplay->enableStartButton(mrParts.mpOTG, abConnected);
    if (mrParts.mpUi->tabWidget)
        mrParts.mpUi->tabWidget->setEnabled(abConnected);
    if (mrParts.mpIndOTG)
        mrParts.mpIndOTG->setEnabled(abConnected);
    if (!abConnected) {
        // With the gauge gone there is nothing to wait for; a pending start is dropped.
        mcGaugeReadyPoll.stop();
        return;
    }
    if (mrParts.mpIndOTG)
        mrParts.mpIndOTG->setWarning(false);
    // The automatic start belongs to the first connection only. A later reconnection updates the
    // widgets above and stops here.
    if (mrParts.mbOtgConnectedOnce)
        return;
    // Set before the setting is read, so the first connection counts even when the laser is not to
    // start by itself.
    mrParts.mbOtgConnectedOnce = true;
    if (getSettings()->value(QStringLiteral("otg/laserOn"), false).toBool())
        startOtgWhenReady();
}

// The gauge takes commands only once it has sent its unit information, which follows the
// connection report: until then the laser and stream start waits rather than being lost.
void tcDeviceConnections::startOtgWhenReady()
{
    tcOTGInterface* lpOTG = mrParts.mpOTG;
    if (lpOTG && lpOTG->isConnected() && !lpOTG->isGaugeReady()) {
        mcGaugeReadyPoll.start();
        return;
    }
    mcGaugeReadyPoll.stop();
    // Without a gauge object startOTG still passes the channel to the calculation engine. A gauge
    // that has disconnected meanwhile is not started.
    if (!lpOTG || lpOTG->isConnected())
        startOTG(true);
}

// Switches the measurement laser and the data stream together. The channel is counted from 1 in
// the settings and from 0 in the gauge and the calculation engine. When starting, the laser goes
// on first, then the stream, and the gain is sent only after the stream has started.
void tcDeviceConnections::startOTG(bool abStart)
{
    tpSettings lpSettings = getSettings();
    lpSettings->beginGroup(QStringLiteral("otg"));
    int lnChannel = lpSettings->value(QStringLiteral("channel"), 1).toInt();
    // The same default as the settings dialog shows.
    const float lnGain = lpSettings->value(QStringLiteral("gain"), 1.0).toFloat();
    lpSettings->endGroup();
    // Text that is not a number reads as 0 and so falls back to channel 1 as well. The check also
    // keeps the shift below within 16 bits.
    if (lnChannel < 1 || lnChannel > cnHighestChannel) {
        qWarning().noquote() << QStringLiteral("quor::startOTG: channel %1 out of range 1..%2, using 1")
                                    .arg(lnChannel).arg(cnHighestChannel);
        lnChannel = 1;
    }
    // Done before the test for a gauge, so the engine knows its channel even without one.
    if (mrParts.mpCalcEngine)
        mrParts.mpCalcEngine->setChannel(quint8(lnChannel - 1));
    tcOTGInterface* lpOTG = mrParts.mpOTG;
    if (!lpOTG)
        return;
    lpOTG->setSLED(abStart);
    mrParts.mbSledOn = abStart;
    if (abStart) {
        // An empty list removes the peaks of the previous run before new data arrives.
        if (mrParts.mpWidgetData)
            mrParts.mpWidgetData->setPeaks(QList<PeakRow>());
        // The gauge gets the channel as a bit mask and as an index. Channel 3 gives mask 1 << 2 =
        // 4 and index 2; channel 16 gives 32768, the top bit of the mask.
        const int lnResult = lpOTG->StartOTG(ushort(1u << (lnChannel - 1)), lnChannel - 1);
        if (lnResult != 0) {
            const QString lcText = tr("The gauge did not start its data stream (error %1): no scans will come.\n"
                                      "Check that the gauge is connected (its status light), then try again.")
                                       .arg(lnResult);
            mrParts.mpMessages->flashError(lcText);
            // Sends the text that was just flashed, so that a listener can react to the failed
            // start as well.
            emit sig_otgStartFailed(lcText);
            return;
        }
        // The gauge receives the setting divided by 11: the default 1.0 is sent as about 0.091,
        // and 11.0 as 1.0.
        lpOTG->setChannelGain(lnChannel - 1, lnGain / 11.0f);
        mrParts.mpMessages->flashMessage(tr("Starting OTG"));
    } else {
        lpOTG->StopOTG();
        mrParts.mpMessages->flashMessage(tr("Stopping OTG"));
    }
}

// Goes through startOTG, so switching the laser also starts or stops the stream and reads the
// channel and gain settings afresh.
void tcDeviceConnections::EnableSLED(bool abOn)
{
    QUOR_DEBUG(1) << "quor::EnableSLED" << abOn;
    mrParts.mpMessages->flashMessage(tr("Turning OTG measurement laser %1").arg(abOn ? tr("on") : tr("off")));
    startOTG(abOn);
}

// Touches the tracer alone; the measurement laser and the data stream keep their state.
void tcDeviceConnections::EnableAlignment(bool abOn)
{
    QUOR_DEBUG(1) << "quor::EnableAlignment" << abOn;
    mrParts.mpMessages->flashMessage(tr("Turning OTG alignment laser %1").arg(abOn ? tr("on") : tr("off")));
    if (mrParts.mpOTG)
        mrParts.mpOTG->setTracer(abOn);
}

// The message is flashed in any case, but an inactive indicator gets no warning.
void tcDeviceConnections::onOTGError(QString arMsg)
{
    mrParts.mpMessages->flashError(arMsg);
    if (mrParts.mpIndOTG && mrParts.mpIndOTG->isActive())
        mrParts.mpIndOTG->setWarning(true);
}

// ---- camera

void tcDeviceConnections::OnCamConnect(bool abConnected)
{
    // Reached from the camera's signal and also directly from retryCamera, so everything here has
    // to bear being repeated.
    QUOR_DEBUG(1) << "quor::OnCamConnect" << abConnected;
    tcCamInterface* lpCam = mrParts.mpCamera;
    // The display frame's ready signal asks the camera for the next image. The unique connection
    // matters because this line runs at every report and retry: without it, each run would add one
    // more continueAcq call per ready signal.
    if (mrParts.mpUi->frameAlignImg && lpCam)
        connect(mrParts.mpUi->frameAlignImg, &tcImageFrame::ready, lpCam, &tcCamInterface::continueAcq, Qt::UniqueConnection);
    mbCameraConnected = abConnected;
    tcIndicator* lpInd = mrParts.mpIndCamera;
    if (lpInd)
        lpInd->setEnabled(abConnected);
    if (abConnected) {
        if (lpInd) {
            lpInd->setWarning(false);
            if (lpCam)
                lpInd->setToolTip(lpCam->statusText());
        }
        if (lpCam && !lpCam->startAcquisition()) {
            mrParts.mpMessages->flashError(QStringLiteral("Failed to start camera"));
            // Tried again until acquisition starts, while the camera is still there and wanted.
            if (lpCam->isEnabled())
                mcCameraRetry.start();
        }
    } else {
        // Stops a retry that is still pending from an earlier failed start.
        mcCameraRetry.stop();
        if (lpInd && lpInd->isActive()) {
            lpInd->setWarning(true);
            lpInd->setToolTip(tr("Camera not connected"));
        }
    }
    if (mrParts.mpUi->alignControls)
        mrParts.mpUi->alignControls->onCameraConnected(abConnected);
}

// Checks the state again, since the camera may have gone or been disabled during the wait. Going
// through OnCamConnect arms the timer anew on failure, so there is one attempt per interval until
// acquisition starts.
void tcDeviceConnections::retryCamera()
{
    if (!mbCameraConnected || !mrParts.mpCamera || !mrParts.mpCamera->isEnabled())
        return;
    OnCamConnect(true);
}

void tcDeviceConnections::OnCamImageReady()
{
    // With the live image off, the picture is not taken from the camera at all.
    if (!mrParts.mpUi->alignControls || !mrParts.mpUi->alignControls->isLiveImageEnabled() || !mrParts.mpCamera)
        return;
    const QImage lcImage = mrParts.mpCamera->takeImage();
    // The calculation engine gets only images that the display frame has accepted, so it works on
    // the picture the operator sees.
    if (mrParts.mpUi->frameAlignImg && mrParts.mpUi->frameAlignImg->setImage(lcImage, QString())) {
        if (mrParts.mpCalcEngine)
            mrParts.mpCalcEngine->setImage(lcImage);
    } else {
        QUOR_DEBUG(2) << "Image rejected by display frame...";
    }
}

// Sets the warning whether or not the indicator is active, unlike the gauge's error handler.
void tcDeviceConnections::onCamError(QString arMsg)
{
    mrParts.mpMessages->flashError(arMsg);
    if (mrParts.mpIndCamera) {
        mrParts.mpIndCamera->setWarning(true);
        mrParts.mpIndCamera->setToolTip(arMsg);
    }
}

// ---- stage

void tcDeviceConnections::OnXYConnect(bool abConnected)
{
    QUOR_DEBUG(1) << "quor::OnXYConnect" << abConnected;
    tcIndicator* lpInd = mrParts.mpIndXY;
    if (lpInd)
        lpInd->setEnabled(abConnected);
    if (abConnected) {
        if (lpInd) {
            lpInd->setWarning(false);
            lpInd->setToolTip(tr("XY axis controller connected"));
        }
        // The stage is sent home on its first connection only; after a reconnection it stays where
        // it is. The flag is set just when a stage was there to receive the move.
        if (!mrParts.mbXYConnectedOnce && mrParts.mpXYCtrl) {
            mrParts.mpXYCtrl->moveTo(mrParts.mcHomePos);
            mrParts.mbXYConnectedOnce = true;
        }
    } else if (lpInd && lpInd->isActive()) {
        lpInd->setWarning(true);
        lpInd->setToolTip(tr("XY axis controller not connected"));
    }
}

void tcDeviceConnections::onXYError(QString arMsg)
{
    if (mrParts.mpIndXY) {
        mrParts.mpIndXY->setWarning(true);
        // The time tells the operator how old the error is, as the tooltip outlasts the flashed
        // message. Both texts are inserted in one step, so a percent sign with a digit in the
        // message is not taken for a place marker.
        mrParts.mpIndXY->setToolTip(QStringLiteral("%1:%2").arg(QDateTime::currentDateTime().toString(Qt::TextDate), arMsg));
    }
    mrParts.mpMessages->flashError(arMsg);
}

// The lowest bit picks one of two motor states, which keeps the index within the array. The
// indicator blinks while either motor runs: if motor 0 stops and motor 1 still moves, it goes on
// blinking.
void tcDeviceConnections::onMotorOn(int anCh, bool abOn)
{
    mbMotorOn[anCh & 1] = abOn;
    if (mrParts.mpIndXY)
        mrParts.mpIndXY->setBlinking(mbMotorOn[0] || mbMotorOn[1]);
}

// ---- thermocouple monitor

void tcDeviceConnections::OnTempMonitorConnect(bool abConnected)
{
    QUOR_DEBUG(1) << "quor::OnTempMonitorConnect" << abConnected;
    // Done before the indicator is looked up, so old readings are dropped even when there is no
    // indicator.
    if (!abConnected)
        forgetSensorTemperatures();
    tcIndicator* lpInd = mrParts.mpIndTemp;
    if (!lpInd)
        return;
    lpInd->setEnabled(abConnected);
    if (abConnected) {
        lpInd->setWarning(false);
        lpInd->setToolTip(tr("Temperature sensors connected"));
    } else if (lpInd->isActive()) {
        lpInd->setWarning(true);
        lpInd->setToolTip(tr("Temperature sensors not connected"));
    }
}

// Stores and charts every sample and lists it in the tooltip. Only the channel chosen for the main
// window goes on to set the displayed value and the temperature gate of the calculation engine.
void tcDeviceConnections::OnTempMonitorData(tpTemperatureUpdate apUpdate)
{
    if (!apUpdate)
        return;
    // One time for the whole update, so its samples share one position on the chart.
    const qint64 lnNow = QDateTime::currentMSecsSinceEpoch();
    QString lcTip;
    for (const tcTempSample& lrSample : qAsConst(apUpdate->mvSamples)) {
        tcPlatformData::instance()->setTemperature(lrSample.mnChannel, lrSample.mnValue);
        if (mrParts.mpWidgetSpotMeas)
            mrParts.mpWidgetSpotMeas->addSensorTemperature(lnNow, lrSample.mnChannel, lrSample.mnValue);
        lcTip += QStringLiteral("%1:%2\n").arg(lrSample.mcLabel, degreesText(lrSample.mnValue));
        if (lrSample.mnChannel != mrParts.mnShowOnMainChannel)
            continue;
        const float lnValue = lrSample.mnValue;
        // A reading of exactly -273.0 is shown as dashes. It still goes through the range test
        // below like any other value.
        const QString lcText = lnValue == -273.0f ? QStringLiteral("----  ") : degreesText(lnValue) + QStringLiteral("  ");
        // Both limits belong to the range: with 20 and 25, readings of 20.0 and 25.0 are shown in
        // green and 25.5 in red.
        const bool lbInRange = !(lnValue < mrParts.mnTempMin) && !(lnValue > mrParts.mnTempMax);
        QPalette lcPalette;
        lcPalette.setColor(QPalette::Text, lbInRange ? QColor(51, 153, 51) : QColor(255, 51, 0));
        if (mrParts.mpMeasurementsDisplay) {
            mrParts.mpMeasurementsDisplay->setTempEnabled(true);
            mrParts.mpMeasurementsDisplay->setTemp(lcText, lcPalette);
        }
        if (mrParts.mpCalcEngine)
            mrParts.mpCalcEngine->setTemperatureInRange(lbInRange);
    }
    if (mrParts.mpIndTemp)
        mrParts.mpIndTemp->setToolTip(lcTip);
    // Redrawn once after the loop, not once per sample.
    if (mrParts.mpWidgetSpotMeas)
        mrParts.mpWidgetSpotMeas->replotTempChart();
    if (mrParts.mpIndTemp)
        mrParts.mpIndTemp->setWarning(false);
}

// Without the monitor its last readings are no longer the sample's temperatures: scans are
// not stamped with them, the panel shows none, and the temperature gate is closed until a
// new reading of the shown channel opens it again.
void tcDeviceConnections::forgetSensorTemperatures()
{
    // Cleared first, because the engine is then given the temperatures as they stand after the
    // clearing.
    tcPlatformData::instance()->clearSensorTemperatures();
    if (mrParts.mpCalcEngine) {
        mrParts.mpCalcEngine->setTemperatures(tcPlatformData::instance()->temperatures());
        mrParts.mpCalcEngine->setTemperatureInRange(false);
    }
    // A negative channel means that no sensor is shown on the main window, so its temperature
    // field is left alone.
    if (mrParts.mpMeasurementsDisplay && mrParts.mnShowOnMainChannel >= 0) {
        // The panel's own palette removes the green or red of the last reading.
        mrParts.mpMeasurementsDisplay->setTemp(QStringLiteral("----  "), mrParts.mpMeasurementsDisplay->palette());
        mrParts.mpMeasurementsDisplay->setTempEnabled(false);
    }
}

// An error counts as the loss of the readings, so they are forgotten even if the indicator is
// missing or inactive. Just the warning, the tooltip and the disabled field depend on an active
// indicator.
void tcDeviceConnections::onTempError(QString arMsg)
{
    mrParts.mpMessages->flashError(arMsg);
    forgetSensorTemperatures();
    tcIndicator* lpInd = mrParts.mpIndTemp;
    if (!lpInd || !lpInd->isActive())
        return;
    lpInd->setWarning(true);
    if (mrParts.mpMeasurementsDisplay)
        mrParts.mpMeasurementsDisplay->setTempEnabled(false);
    lpInd->setToolTip(arMsg);
}

// ---- temperature controllers

void tcDeviceConnections::slot_updateTempCtrl_status(tnSystem::teTempCtrlType aeType)
{
    const int lnType = int(aeType);
    // The table has three rows, so a type outside 0 to 2 must not reach it.
    if (lnType < 0 || lnType > 2 || !tempCtrl(lnType))
        return;
    const tsTempCtrlRow& lrRow = cvTempCtrlRows[lnType];
    tcTempCtrlInterface* lpCtrl = tempCtrl(lnType);
    const double lnTemp = lpCtrl->temperature();
    // Filed under the row's channel, in the store for controllers and not with the sensor
    // readings.
    tcPlatformData::instance()->setControllerTemperature(lrRow.mnChannel, lnTemp);
    if (mrParts.mpWidgetSpotMeas)
        mrParts.mpWidgetSpotMeas->addTemperature(lrRow.mnChannel, QDateTime::currentMSecsSinceEpoch(), lnTemp);
    const int lnAlarm = lpCtrl->alarmStatus();
    // The vial has its own indicator. The other two controllers share one, which shows the state
    // of whichever reported last. Alarm status 0 clears the warning.
    if (tcIndicator* lpInd = lrRow.mbVialLight ? mrParts.mpIndVW : mrParts.mpIndTB) {
        lpInd->setWarning(lnAlarm != 0);
        lpInd->setToolTip(lpCtrl->statusText());
    }
    QUOR_DEBUG(1) << QStringLiteral("%1 Temp Ctrl Alarm Status = %2").arg(QLatin1String(lrRow.mpName)).arg(lnAlarm);
}

// ---- lighting

void tcDeviceConnections::slot_lightingConnected()
{
    tcLightingIface* lpLighting = mrParts.mpLighting;
    if (!lpLighting)
        return;
    const QString lcName = lpLighting->controllerName();
    tcIndicator* lpInd = mrParts.mpIndLighting;
    // The signal reports the end of an attempt, not its success, so the controller is asked. A
    // failure appears on the indicator only; success is flashed as a message too.
    if (lpLighting->isConnected()) {
        const QString lcText = tr("Connect to %1 Lighting Controller Success").arg(lcName);
        // The brightness control is updated only in expert mode, here and when the brightness
        // changes.
        if (expertMode() && mrParts.mpUi->alignControls)
            mrParts.mpUi->alignControls->setBrightness(true, lpLighting->brightness());
        if (lpInd) {
            lpInd->setWarning(false);
            lpInd->setToolTip(lcText);
        }
        mrParts.mpMessages->flashMessage(lcText);
    } else if (lpInd) {
        lpInd->setWarning(true);
        lpInd->setToolTip(tr("Connect to %1 Lighting Controller Failed: %2").arg(lcName, lpLighting->errorString()));
    }
}

// The tooltip follows each change in any mode, with the controller's own status text.
void tcDeviceConnections::slot_lightingCtrlBrightness_changed(int anBrightness)
{
    if (expertMode() && mrParts.mpUi->alignControls)
        mrParts.mpUi->alignControls->setBrightness(true, anBrightness);
    if (mrParts.mpIndLighting && mrParts.mpLighting)
        mrParts.mpIndLighting->setToolTip(mrParts.mpLighting->brightnessStatus());
}
