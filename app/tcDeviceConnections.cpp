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
const QChar cnDegree(0x00B0);
const int cnHighestChannel = 16;   // the gauge's channel mask has 16 bits

struct tsTempCtrlRow
{
    const char* mpName;
    int mnChannel;
    bool mbVialLight;
};

const tsTempCtrlRow cvTempCtrlRows[3] = {
    {"Cuvette", tcDeviceConnections::cnChannelCuvette, false},
    {"Vial", tcDeviceConnections::cnChannelVial, true},
    {"Wet Cell", tcDeviceConnections::cnChannelCuvette, false},
};
}

tcDeviceConnections::tcDeviceConnections(const tsParts& arParts, QObject* apParent)
    : QObject(apParent)
    , tcDebugSource("quor")
    , mcParts(arParts)
{
    tcMainWindowParts* lpShared = arParts.mpShared;
    mpOtgConnectedOnce = lpShared ? &lpShared->mbOtgConnectedOnce : &mbOwnOtgConnectedOnce;
    mpXYConnectedOnce = lpShared ? &lpShared->mbXYConnectedOnce : &mbOwnXYConnectedOnce;
    mpSledOn = lpShared ? &lpShared->mbSledOn : &mbOwnSledOn;
    mpHomePos = lpShared ? &lpShared->mcHomePos : &mcOwnHomePos;
    mpShowOnMainChannel = lpShared ? &lpShared->mnShowOnMainChannel : &mnOwnShowOnMainChannel;
    mpTempMin = lpShared ? &lpShared->mnTempMin : &mnOwnTempMin;
    mpTempMax = lpShared ? &lpShared->mnTempMax : &mnOwnTempMax;
    mcCameraRetry.setSingleShot(true);
    mcCameraRetry.setInterval(cnCameraRetryMs);
    connect(&mcCameraRetry, &QTimer::timeout, this, &tcDeviceConnections::retryCamera);
    mcGaugeReadyPoll.setInterval(cnGaugeReadyPollMs);
    connect(&mcGaugeReadyPoll, &QTimer::timeout, this, &tcDeviceConnections::startOtgWhenReady);
}

tcDeviceConnections::~tcDeviceConnections() = default;

void tcDeviceConnections::connectDevices()
{
    for (tcTempCtrlInterface* lpCtrl : mcParts.mpTempCtrl) {
        if (lpCtrl)
            connect(lpCtrl, &tcTempCtrlInterface::sig_updateTempCtrl_status, this,
                    &tcDeviceConnections::slot_updateTempCtrl_status);
    }
    if (tcCamInterface* lpCam = mcParts.mpCamera) {
        connect(lpCam, &tcCamInterface::connected, this, &tcDeviceConnections::OnCamConnect, Qt::QueuedConnection);
        connect(lpCam, &tcCamInterface::sig_imageReady, this, &tcDeviceConnections::OnCamImageReady);
        connect(lpCam, &tcCamInterface::error, this, &tcDeviceConnections::onCamError);
    }
    if (tcOTGInterface* lpOTG = mcParts.mpOTG) {
        connect(lpOTG, &tcOTGInterface::error, this, &tcDeviceConnections::onOTGError);
        connect(lpOTG, &tcOTGInterface::connected, this, &tcDeviceConnections::OnOTGConnect);
    }
    if (tcTempMonitor* lpMonitor = mcParts.mpTempMonitor) {
        connect(lpMonitor, &tcTempMonitor::connected, this, &tcDeviceConnections::OnTempMonitorConnect);
        connect(lpMonitor, &tcTempMonitor::tempData, this, &tcDeviceConnections::OnTempMonitorData);
        connect(lpMonitor, &tcTempMonitor::error, this, &tcDeviceConnections::onTempError);
    }
    if (tcXYCtrlInterface* lpXY = mcParts.mpXY) {
        connect(lpXY, &tcXYCtrlInterface::connected, this, &tcDeviceConnections::OnXYConnect, Qt::QueuedConnection);
        connect(lpXY, &tcXYCtrlInterface::error, this, &tcDeviceConnections::onXYError);
        connect(lpXY, &tcXYCtrlInterface::motorOn, this, &tcDeviceConnections::onMotorOn);
    }
    if (tcAlignControls* lpAlign = mcParts.mpAlign) {
        connect(lpAlign, &tcAlignControls::EnableAlignment, this, &tcDeviceConnections::EnableAlignment);
        connect(lpAlign, &tcAlignControls::EnableSLED, this, &tcDeviceConnections::EnableSLED);
    }
}

void tcDeviceConnections::setLighting(tcLightingIface* apLighting)
{
    if (mpLighting)
        disconnect(mpLighting, nullptr, this, nullptr);
    mpLighting = apLighting;
    if (!apLighting)
        return;
    connect(apLighting, &tcLightingIface::sig_lightingConnected, this, &tcDeviceConnections::slot_lightingConnected);
    connect(apLighting, &tcLightingIface::sig_lightingCtrlBrightness_changed, this,
            &tcDeviceConnections::slot_lightingCtrlBrightness_changed);
}

tcLightingIface* tcDeviceConnections::lighting() const
{
    return mpLighting;
}

void tcDeviceConnections::setShownChannel(int anChannel, float anMin, float anMax)
{
    *mpShowOnMainChannel = anChannel;
    *mpTempMin = anMin;
    *mpTempMax = anMax;
}

void tcDeviceConnections::flashMessage(const QString& arMsg)
{
    if (mcParts.mpMessages)
        mcParts.mpMessages->flashMessage(arMsg);
}

void tcDeviceConnections::flashError(const QString& arMsg)
{
    if (mcParts.mpMessages)
        mcParts.mpMessages->flashError(arMsg);
}

bool tcDeviceConnections::expertMode() const
{
    return mcParts.mpExpertAction && mcParts.mpExpertAction->isChecked();
}

QString tcDeviceConnections::degreesText(double anValue)
{
    return QStringLiteral("%1%2C").arg(anValue, 7, 'f', 3).arg(cnDegree);
}

// ---- gauge

void tcDeviceConnections::OnOTGConnect(bool abConnected)
{
    QUOR_DEBUG(1) << "quor::OnOTGConnect" << abConnected;
    if (mcParts.mpMeasurements)
        mcParts.mpMeasurements->enableStartButton(mcParts.mpOTG, abConnected);
    if (mcParts.mpTabs)
        mcParts.mpTabs->setEnabled(abConnected);
    if (mcParts.mpIndOTG)
        mcParts.mpIndOTG->setEnabled(abConnected);
    if (!abConnected) {
        mcGaugeReadyPoll.stop();
        return;
    }
    if (mcParts.mpIndOTG)
        mcParts.mpIndOTG->setWarning(false);
    if (*mpOtgConnectedOnce)
        return;
    *mpOtgConnectedOnce = true;
    if (getSettings()->value(QStringLiteral("otg/laserOn"), false).toBool())
        startOtgWhenReady();
}

// The gauge takes commands only once it has sent its unit information, which follows the
// connection report: until then the laser and stream start waits rather than being lost.
void tcDeviceConnections::startOtgWhenReady()
{
    tcOTGInterface* lpOTG = mcParts.mpOTG;
    if (lpOTG && lpOTG->isConnected() && !lpOTG->isGaugeReady()) {
        mcGaugeReadyPoll.start();
        return;
    }
    mcGaugeReadyPoll.stop();
    if (!lpOTG || lpOTG->isConnected())
        startOTG(true);
}

void tcDeviceConnections::startOTG(bool abStart)
{
    tpSettings lpSettings = getSettings();
    lpSettings->beginGroup(QStringLiteral("otg"));
    int lnChannel = lpSettings->value(QStringLiteral("channel"), 1).toInt();
    // The same default as the settings dialog shows.
    const float lnGain = lpSettings->value(QStringLiteral("gain"), 1.0).toFloat();
    lpSettings->endGroup();
    if (lnChannel < 1 || lnChannel > cnHighestChannel) {
        qWarning().noquote() << QStringLiteral("quor::startOTG: channel %1 out of range 1..%2, using 1")
                                    .arg(lnChannel).arg(cnHighestChannel);
        lnChannel = 1;
    }
    if (mcParts.mpEngine)
        mcParts.mpEngine->setChannel(quint8(lnChannel - 1));
    tcOTGInterface* lpOTG = mcParts.mpOTG;
    if (!lpOTG)
        return;
    lpOTG->setSLED(abStart);
    *mpSledOn = abStart;
    if (abStart) {
        if (mcParts.mpData)
            mcParts.mpData->setPeaks(QList<PeakRow>());
        const int lnResult = lpOTG->StartOTG(ushort(1u << (lnChannel - 1)), lnChannel - 1);
        if (lnResult != 0) {
            const QString lcText = tr("The gauge did not start its data stream (error %1): no scans will come.\n"
                                      "Check that the gauge is connected (its status light), then try again.")
                                       .arg(lnResult);
            flashError(lcText);
            emit sig_otgStartFailed(lcText);
            return;
        }
        lpOTG->setChannelGain(lnChannel - 1, lnGain / 11.0f);
        flashMessage(tr("Starting OTG"));
    } else {
        lpOTG->StopOTG();
        flashMessage(tr("Stopping OTG"));
    }
}

void tcDeviceConnections::EnableSLED(bool abOn)
{
    QUOR_DEBUG(1) << "quor::EnableSLED" << abOn;
    flashMessage(tr("Turning OTG measurement laser %1").arg(abOn ? tr("on") : tr("off")));
    startOTG(abOn);
}

void tcDeviceConnections::EnableAlignment(bool abOn)
{
    QUOR_DEBUG(1) << "quor::EnableAlignment" << abOn;
    flashMessage(tr("Turning OTG alignment laser %1").arg(abOn ? tr("on") : tr("off")));
    if (mcParts.mpOTG)
        mcParts.mpOTG->setTracer(abOn);
}

void tcDeviceConnections::onOTGError(QString arMsg)
{
    flashError(arMsg);
    if (mcParts.mpIndOTG && mcParts.mpIndOTG->isActive())
        mcParts.mpIndOTG->setWarning(true);
}

// ---- camera

void tcDeviceConnections::OnCamConnect(bool abConnected)
{
    QUOR_DEBUG(1) << "quor::OnCamConnect" << abConnected;
    tcCamInterface* lpCam = mcParts.mpCamera;
    if (mcParts.mpImageFrame && lpCam)
        connect(mcParts.mpImageFrame, &tcImageFrame::ready, lpCam, &tcCamInterface::continueAcq, Qt::UniqueConnection);
    mbCameraConnected = abConnected;
    tcIndicator* lpInd = mcParts.mpIndCamera;
    if (lpInd)
        lpInd->setEnabled(abConnected);
    if (abConnected) {
        if (lpInd) {
            lpInd->setWarning(false);
            if (lpCam)
                lpInd->setToolTip(lpCam->statusText());
        }
        if (lpCam && !lpCam->startAcquisition()) {
            flashError(QStringLiteral("Failed to start camera"));
            // Tried again until acquisition starts, while the camera is still there and wanted.
            if (lpCam->isEnabled())
                mcCameraRetry.start();
        }
    } else {
        mcCameraRetry.stop();
        if (lpInd && lpInd->isActive()) {
            lpInd->setWarning(true);
            lpInd->setToolTip(tr("Camera not connected"));
        }
    }
    if (mcParts.mpAlign)
        mcParts.mpAlign->onCameraConnected(abConnected);
}

void tcDeviceConnections::retryCamera()
{
    if (!mbCameraConnected || !mcParts.mpCamera || !mcParts.mpCamera->isEnabled())
        return;
    OnCamConnect(true);
}

void tcDeviceConnections::OnCamImageReady()
{
    if (!mcParts.mpAlign || !mcParts.mpAlign->isLiveImageEnabled() || !mcParts.mpCamera)
        return;
    const QImage lcImage = mcParts.mpCamera->takeImage();
    if (mcParts.mpImageFrame && mcParts.mpImageFrame->setImage(lcImage, QString())) {
        if (mcParts.mpEngine)
            mcParts.mpEngine->setImage(lcImage);
    } else {
        QUOR_DEBUG(2) << "Image rejected by display frame...";
    }
}

void tcDeviceConnections::onCamError(QString arMsg)
{
    flashError(arMsg);
    if (mcParts.mpIndCamera) {
        mcParts.mpIndCamera->setWarning(true);
        mcParts.mpIndCamera->setToolTip(arMsg);
    }
}

// ---- stage

void tcDeviceConnections::OnXYConnect(bool abConnected)
{
    QUOR_DEBUG(1) << "quor::OnXYConnect" << abConnected;
    tcIndicator* lpInd = mcParts.mpIndXY;
    if (lpInd)
        lpInd->setEnabled(abConnected);
    if (abConnected) {
        if (lpInd) {
            lpInd->setWarning(false);
            lpInd->setToolTip(tr("XY axis controller connected"));
        }
        if (!*mpXYConnectedOnce && mcParts.mpXY) {
            mcParts.mpXY->moveTo(*mpHomePos);
            *mpXYConnectedOnce = true;
        }
    } else if (lpInd && lpInd->isActive()) {
        lpInd->setWarning(true);
        lpInd->setToolTip(tr("XY axis controller not connected"));
    }
}

void tcDeviceConnections::onXYError(QString arMsg)
{
    if (mcParts.mpIndXY) {
        mcParts.mpIndXY->setWarning(true);
        mcParts.mpIndXY->setToolTip(QStringLiteral("%1:%2").arg(QDateTime::currentDateTime().toString(Qt::TextDate), arMsg));
    }
    flashError(arMsg);
}

void tcDeviceConnections::onMotorOn(int anCh, bool abOn)
{
    mbMotorOn[anCh & 1] = abOn;
    if (mcParts.mpIndXY)
        mcParts.mpIndXY->setBlinking(mbMotorOn[0] || mbMotorOn[1]);
}

// ---- thermocouple monitor

void tcDeviceConnections::OnTempMonitorConnect(bool abConnected)
{
    QUOR_DEBUG(1) << "quor::OnTempMonitorConnect" << abConnected;
    if (!abConnected)
        forgetSensorTemperatures();
    tcIndicator* lpInd = mcParts.mpIndTemp;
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

void tcDeviceConnections::OnTempMonitorData(tpTemperatureUpdate apUpdate)
{
    if (!apUpdate)
        return;
    const qint64 lnNow = QDateTime::currentMSecsSinceEpoch();
    QString lcTip;
    for (const tcTempSample& lrSample : qAsConst(apUpdate->mvSamples)) {
        tcPlatformData::instance()->setTemperature(lrSample.mnChannel, lrSample.mnValue);
        if (mcParts.mpSpot)
            mcParts.mpSpot->addSensorTemperature(lnNow, lrSample.mnChannel, lrSample.mnValue);
        lcTip += QStringLiteral("%1:%2\n").arg(lrSample.mcLabel, degreesText(lrSample.mnValue));
        if (lrSample.mnChannel != *mpShowOnMainChannel)
            continue;
        const float lnValue = lrSample.mnValue;
        const QString lcText = lnValue == -273.0f ? QStringLiteral("----  ") : degreesText(lnValue) + QStringLiteral("  ");
        const bool lbInRange = !(lnValue < *mpTempMin) && !(lnValue > *mpTempMax);
        QPalette lcPalette;
        lcPalette.setColor(QPalette::Text, lbInRange ? QColor(51, 153, 51) : QColor(255, 51, 0));
        if (mcParts.mpMeasurements) {
            mcParts.mpMeasurements->setTempEnabled(true);
            mcParts.mpMeasurements->setTemp(lcText, lcPalette);
        }
        if (mcParts.mpEngine)
            mcParts.mpEngine->setTemperatureInRange(lbInRange);
    }
    if (mcParts.mpIndTemp)
        mcParts.mpIndTemp->setToolTip(lcTip);
    if (mcParts.mpSpot)
        mcParts.mpSpot->replotTempChart();
    if (mcParts.mpIndTemp)
        mcParts.mpIndTemp->setWarning(false);
}

// Without the monitor its last readings are no longer the sample's temperatures: scans are
// not stamped with them, the panel shows none, and the temperature gate is closed until a
// new reading of the shown channel opens it again.
void tcDeviceConnections::forgetSensorTemperatures()
{
    tcPlatformData::instance()->clearSensorTemperatures();
    if (mcParts.mpEngine) {
        mcParts.mpEngine->setTemperatures(tcPlatformData::instance()->temperatures());
        mcParts.mpEngine->setTemperatureInRange(false);
    }
    if (mcParts.mpMeasurements && *mpShowOnMainChannel >= 0) {
        mcParts.mpMeasurements->setTemp(QStringLiteral("----  "), mcParts.mpMeasurements->palette());
        mcParts.mpMeasurements->setTempEnabled(false);
    }
}

void tcDeviceConnections::onTempError(QString arMsg)
{
    flashError(arMsg);
    forgetSensorTemperatures();
    tcIndicator* lpInd = mcParts.mpIndTemp;
    if (!lpInd || !lpInd->isActive())
        return;
    lpInd->setWarning(true);
    if (mcParts.mpMeasurements)
        mcParts.mpMeasurements->setTempEnabled(false);
    lpInd->setToolTip(arMsg);
}

// ---- temperature controllers

void tcDeviceConnections::slot_updateTempCtrl_status(tnSystem::teTempCtrlType aeType)
{
    const int lnType = int(aeType);
    if (lnType < 0 || lnType > 2 || !mcParts.mpTempCtrl[lnType])
        return;
    const tsTempCtrlRow& lrRow = cvTempCtrlRows[lnType];
    tcTempCtrlInterface* lpCtrl = mcParts.mpTempCtrl[lnType];
    const double lnTemp = lpCtrl->temperature();
    tcPlatformData::instance()->setControllerTemperature(lrRow.mnChannel, lnTemp);
    if (mcParts.mpSpot)
        mcParts.mpSpot->addTemperature(lrRow.mnChannel, QDateTime::currentMSecsSinceEpoch(), lnTemp);
    const int lnAlarm = lpCtrl->alarmStatus();
    if (tcIndicator* lpInd = lrRow.mbVialLight ? mcParts.mpIndVW : mcParts.mpIndTB) {
        lpInd->setWarning(lnAlarm != 0);
        lpInd->setToolTip(lpCtrl->statusText());
    }
    QUOR_DEBUG(1) << QStringLiteral("%1 Temp Ctrl Alarm Status = %2").arg(QLatin1String(lrRow.mpName)).arg(lnAlarm);
}

// ---- lighting

void tcDeviceConnections::slot_lightingConnected()
{
    tcLightingIface* lpLighting = mpLighting;
    if (!lpLighting)
        return;
    const QString lcName = lpLighting->controllerName();
    tcIndicator* lpInd = mcParts.mpIndLighting;
    if (lpLighting->isConnected()) {
        const QString lcText = tr("Connect to %1 Lighting Controller Success").arg(lcName);
        if (expertMode() && mcParts.mpAlign)
            mcParts.mpAlign->setBrightness(true, lpLighting->brightness());
        if (lpInd) {
            lpInd->setWarning(false);
            lpInd->setToolTip(lcText);
        }
        flashMessage(lcText);
    } else if (lpInd) {
        lpInd->setWarning(true);
        lpInd->setToolTip(tr("Connect to %1 Lighting Controller Failed: %2").arg(lcName, lpLighting->errorString()));
    }
}

void tcDeviceConnections::slot_lightingCtrlBrightness_changed(int anBrightness)
{
    if (expertMode() && mcParts.mpAlign)
        mcParts.mpAlign->setBrightness(true, anBrightness);
    if (mcParts.mpIndLighting && mpLighting)
        mcParts.mpIndLighting->setToolTip(mpLighting->brightnessStatus());
}
