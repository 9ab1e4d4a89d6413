/*
 * Carries stored settings to the main window's pages, the measurement engine and the devices. An
 * applier re-reads its settings group, hands the values on, sets the device's indicator light and
 * tool tip, and starts a connection where one is wanted. Some connections report back later
 * through signals, so the first message says that connecting is under way, not that it worked.
 * State is shared through one struct of window parts, and a few of its values, such as the home
 * position and the temperature limits, are rewritten here. applySettings() ties the window-wide
 * steps together and lets the check of version and folders decide whether the work request buttons
 * are enabled.
 */
#include "tcSettingsAppliers.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStatusBar>

#include "tcAlignControls.h"
#include "tcCalcEngine.h"
#include "tcCamInterface.h"
#include "tcImageFrame.h"
#include "tcIndicator.h"
#include "tcLightingIfaceAdvIllum.h"
#include "tcLightingIfaceGardasoft.h"
#include "tcLogWidget.h"
#include "tcMainWindow.h"
#include "tcMainWindowParts.h"
#include "tcMeasurementsDisplay.h"
#include "tcOTGInterface.h"
#include "tcPlaybackControls.h"
#include "tcTempCtrlInterface.h"
#include "tcTempMonitor.h"
#include "tcWidgetCuvMap.h"
#include "tcWidgetData.h"
#include "tcWidgetGraph.h"
#include "tcWidgetSpotMeas.h"
#include "tcWidgetWR.h"
#include "tcWindowMessages.h"
#include "tcXYCtrlInterface.h"

// Keeps a reference to the parts, not a copy, so the struct has to outlive this object. The
// pointers in it are read at the time of a call, which is why a part that is replaced later, as
// the lighting interface is, gets picked up without further notice.
tcSettingsAppliers::tcSettingsAppliers(tcMainWindowParts& arParts, QObject* apParent)
    : QObject(apParent)
    , mrParts(arParts)
{
}

void tcSettingsAppliers::setTip(tcIndicator* apIndicator, const QString& arTip)
{
    // Callers pass the indicator on as they have it, so a null one is passed over here.
    if (apIndicator)
        apIndicator->setToolTip(arTip);
}

// ---- window-wide settings ------------------------------------------------------------------

void tcSettingsAppliers::applySettings(tpSettings apSettings)
{
    // Null stands for the default settings. The calls below that take apSettings rely on it being
    // filled in here.
    if (!apSettings)
        apSettings = getSettings();
    mrParts.mpUi->frameAlignImg->setPixelPerMm(apSettings->value(QStringLiteral("camera/pixelsPerMm"), 20).toFloat());
    mrParts.mpWidgetWR->applySettings(apSettings);
    // This call and checkConfiguration() fetch their settings with getSettings(), not from
    // apSettings, so the argument steers just the calls that take it.
    updateMeasurementSettings();
    mrParts.mpWidgetGraph->slot_updateSettings();
    // The check may show a modal box, so it returns after the operator has dismissed it, and the
    // work request buttons follow its answer.
    const bool lbOk = checkConfiguration();
    mrParts.mpWidgetWR->setWorkRequestButtonsEnabled(lbOk);
    // A failed check writes the running version at once: its message is shown only once.
    if (!lbOk)
        writeSettings();
    mrParts.mpUi->alignControls->loadSettings(apSettings);
}

// Makes sure a folder exists, creating it and any missing parents on the way. A path that can't be
// created, for example on a drive that isn't there, gives false.
bool tcSettingsAppliers::folderUsable(const QString& arPath)
{
    // The result of mkpath() isn't needed: the test for existence below decides, whether the
    // folder was there before or has just been made.
    QDir().mkpath(arPath);
    return QDir(arPath).exists();
}

// Collects what needs attention in one text, so that the operator gets a single box at the end
// instead of one per problem. Any finding makes the result false, but a folder that isn't set goes
// to the status bar and not into the box.
bool tcSettingsAppliers::checkConfiguration()
{
    tpSettings lpSettings = getSettings();
    QString lcMessage;
    bool lbOk = true;
    const QString lcRunning = versionString(false);
    const QString lcStored = lpSettings->value(QStringLiteral("configVersion")).toString();
    // No stored version means that writeSettings() has not yet run on these settings. The version
    // is compared as text, so any difference counts as a change, a step back to an older program
    // included.
    if (lcStored.isEmpty())
    {
        lcMessage = tr("This looks like a new installation.\nPlease go to the settings and confgure the system.");
        lbOk = false;
    }
    else if (lcStored != lcRunning)
    {
        // Both values go into one arg() call, which fills the markers in a single pass. A percent
        // sign inside the stored text is therefore not taken for a marker.
        lcMessage = tr("It looks like you have upgraded the software (from %1 to %2).\nPlease go to the settings and "
                       "check the confguration.")
                        .arg(lcStored, lcRunning);
        lbOk = false;
    }
    struct tsFolder
    {
        const char* mpKey;
        QString mcNotSet;
        QString mcMissing;
    };
    // One row per folder key with its two messages. A further folder that has to exist needs just
    // another row, since the loop below treats the rows alike.
    const tsFolder lvFolders[] = {
        {"WorkReqDir", tr("Work Request directory not set!"),
         tr("Work Request directory \"%1\" does not exist!\nPlease open settings and located the Work Request "
            "directory.")},
        {"LogDir", tr("Data directory not set!"),
         tr("Data directory \"%1\" does not exist!\nPlease open settings and located the Data directory.")}};
    for (const tsFolder& lrFolder : lvFolders)
    {
        // Three outcomes: an empty path is reported as not set, a path that can't be used is
        // reported with its name, and a usable one, created if need be, passes silently.
        const QString lcPath = lpSettings->folderValue(QLatin1String(lrFolder.mpKey));
        if (lcPath.isEmpty())
        {
            mrParts.mpUi->statusBar->showMessage(lrFolder.mcNotSet);
            lbOk = false;
        }
        else if (!folderUsable(lcPath))
        {
            // Separates this finding from an earlier one. With a changed version and an unusable
            // data folder the box shows the version text first and the folder text on the lines
            // after it.
            if (!lcMessage.isEmpty())
                lcMessage += QLatin1Char('\n');
            lcMessage += lrFolder.mcMissing.arg(lcPath);
            lbOk = false;
        }
    }
    if (!lcMessage.isEmpty())
    {
        // exec() holds up the caller until the box is dismissed. Nothing is shown when the only
        // finding was a folder that isn't set.
        QMessageBox lcBox(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), lcMessage, QMessageBox::Ok);
        lcBox.exec();
    }
    return lbOk;
}

void tcSettingsAppliers::readAutoSaveSettings(const QString& arFileName)
{
    // The file is chosen by the caller, while writeSettings() below writes to the default
    // settings. The keys read here have to match the ones written there.
    tpSettings lpSettings = getSettings(arFileName);
    mrParts.mpUi->actionAuto_Save_Trend->setChecked(lpSettings->value(QStringLiteral("autoSaveTrend"), false).toBool());
    mrParts.mpUi->actionAuto_Save_Waveform->setChecked(
        lpSettings->value(QStringLiteral("autoSaveWaveform"), false).toBool());
    mrParts.mpPlaybackControls->readSettings(*lpSettings, mrParts.mpUi->actionExpert_Mode->isChecked());
    mrParts.mpLogWidget->LoadSettings(*lpSettings);
    mrParts.mpWidgetCuvMap->readSettings(lpSettings);
}

// Stores the window's own keys and lets its pages add theirs, then forces everything out to the
// file so that a failure can be reported to the operator at once.
void tcSettingsAppliers::writeSettings()
{
    tpSettings lpSettings = getSettings();
    // Storing the running version is what makes the version part of checkConfiguration() pass from
    // now on. The folder part is tested again on every check.
    lpSettings->setValue(QStringLiteral("configVersion"), versionString(false));
    lpSettings->setValue(QStringLiteral("autoSaveTrend"), mrParts.mpUi->actionAuto_Save_Trend->isChecked());
    lpSettings->setValue(QStringLiteral("autoSaveWaveform"), mrParts.mpUi->actionAuto_Save_Waveform->isChecked());
    mrParts.mpPlaybackControls->writeSettings(*lpSettings);
    mrParts.mpLogWidget->SaveSettings(*lpSettings);
    mrParts.mpWidgetCuvMap->writeSettings(lpSettings);
    mrParts.mpWidgetSpotMeas->writeSettings(lpSettings);
    mrParts.mpUi->alignControls->saveSettings(lpSettings);
    // Setting a value changes it in memory first. Problems such as a read-only file show up in
    // status() only after the values have been written out, so the order of these two calls
    // matters.
    lpSettings->sync();
    if (lpSettings->status() != QSettings::NoError)
    {
        QMessageBox lcBox(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                          tr("There was an error trying to save settings to file\n%1").arg(lpSettings->fileName()),
                          QMessageBox::Ok, mrParts.mpWindow);
        lcBox.exec();
    }
}

// ---- measurement settings -------------------------------------------------------------------

void tcSettingsAppliers::updateMeasurementSettings()
{
    // Takes position 2 from the settings, then applies the mapping file and reloads the
    // calculation engine. An absent key converts to 0 with its flag false, which tells a missing
    // coordinate apart from a stored 0.
    tpSettings lpSettings = getSettings();
    bool lbXOk = false;
    bool lbYOk = false;
    const double lnX = lpSettings->value(QStringLiteral("offCenterX")).toDouble(&lbXOk);
    const double lnY = lpSettings->value(QStringLiteral("offCenterY")).toDouble(&lbYOk);
    // Both coordinates have to be readable, since half a position is of no use. With X stored as
    // 3.5 and Y absent, the message reads "3.5[1] 0[0]": the value, then 1 or 0 for whether it
    // could be read.
    if (lbXOk && lbYOk)
    {
        mrParts.mcPosition2 = QPointF(lnX, lnY);
    }
    else
    {
        mrParts.mpMessages->flashMessage(tr("Error loading Position 2 settings %1[%2] %3[%4]")
                                             .arg(lnX, 0, 'g', -1)
                                             .arg(lbXOk ? 1 : 0)
                                             .arg(lnY, 0, 'g', -1)
                                             .arg(lbYOk ? 1 : 0));
        mrParts.mcPosition2 = mrParts.mcHomePos;
    }
    applyXYMappingFile(lpSettings->value(QStringLiteral("xyMappingFile")).toString());
    mrParts.mpCalcEngine->loadSettings(lpSettings);
}

void tcSettingsAppliers::applyXYMappingFile(const QString& arPath)
{
    // The orientation is set up from the mapping file before the home position is asked for, so
    // that the shared copy and the lens centre shown belong to the new file.
    mrParts.mpUi->alignControls->setupOrientation(arPath);
    mrParts.mcHomePos = mrParts.mpUi->frameAlignImg->homePosition();
    // Fixed text of five decimals in a width of eight: 12.5 becomes "12.50000", and 3.25 gets one
    // leading blank.
    mrParts.mpWidgetData->setLensCenter(QStringLiteral("%1").arg(mrParts.mcHomePos.x(), 8, 'f', 5),
                                        QStringLiteral("%1").arg(mrParts.mcHomePos.y(), 8, 'f', 5));
}

// ---- device appliers ------------------------------------------------------------------------

void tcSettingsAppliers::updateOTGSettings()
{
    // A change of settings starts the count of attempts afresh and announces its outcome on the
    // status bar, unlike the retries of the tick.
    mnOTGRetries = 0;
    applyOTGSettings(true);
}

void tcSettingsAppliers::applyOTGSettings(bool abAnnounce)
{
    // Shared by a settings change and by the tick's retry. It reads the group, decides whether a
    // connection has to be started, then updates the light and the tool tip. The group is left
    // again before anything else runs, so later reads don't get its prefix.
    tpSettings lpSettings = getSettings();
    lpSettings->beginGroup(QStringLiteral("otg"));
    const QString lcAddress = lpSettings->value(QStringLiteral("address")).toString();
    const int lnPort = lpSettings->value(QStringLiteral("port"), 50000).toInt();
    const bool lbEnabled = lpSettings->value(QStringLiteral("enabled"), true).toBool();
    const int lnChannel = lpSettings->value(QStringLiteral("channel"), 1).toInt();
    lpSettings->endGroup();

    tcOTGInterface* lpOTG = mrParts.mpOTG;
    lpOTG->setEnabled(lbEnabled);
    bool lbConnect = false;
    QString lcMessage;
    if (!lbEnabled)
    {
        lcMessage = tr("OTG disabled");
    }
    else if (lcAddress.isEmpty())
    {
        lcMessage = tr("OTG not configured...");
    }
    else
    {
        // Compared with the address asked for, not the one the gauge reports: its report may
        // still be on its way, and a settled connection to the same address is kept.
        const bool lbSameTarget = lpOTG->targetHost() == lcAddress && lpOTG->targetPort() == lnPort;
        // A new address or port always leads to a new connection. For the same target one is
        // started only when the gauge is neither connected nor connecting, so a tick that comes
        // during a slow attempt doesn't cut it off.
        lbConnect = !lbSameTarget || (!lpOTG->isConnected() && !lpOTG->isConnecting());
        lcMessage = tr("Connecting to OTG... %1:%2 [ch %3]").arg(lcAddress).arg(lnPort).arg(lnChannel);
        if (!abAnnounce)
            lcMessage += tr(", attempt %1").arg(mnOTGRetries + 1);
    }
    // Retries stay off the status bar. The log gets one line at the first retry and none for the
    // following ones, which would otherwise add a line every second. That line says "attempt 2",
    // because the count is 1 by then and the attempt of the settings change was the first.
    if (abAnnounce)
        mrParts.mpMessages->flashMessage(lcMessage);
    else if (mnOTGRetries == 1 && mrParts.mpLogWidget)
        mrParts.mpLogWidget->LogMessage(tr("%1; trying again every second").arg(lcMessage));
    tcIndicator* lpInd = mrParts.mpIndOTG;
    lpInd->setDeviceEnabled(lbEnabled);
    // A disabled gauge can't be in trouble, so a warning left from an earlier attempt is taken
    // back.
    if (!lbEnabled)
        lpInd->setWarning(false);
    if (lbConnect)
    {
        lpInd->setWarning(true);
        lpOTG->ConnectTCP(lcAddress, static_cast<ushort>(lnPort));
    }
    setTip(lpInd, lcMessage);
    mrParts.mpCalcEngine->loadSettings(getSettings());
}

void tcSettingsAppliers::retryOTG()
{
    tcOTGInterface* lpOTG = mrParts.mpOTG;
    // A missing, disabled or connected gauge ends the series. Because the count goes back to 0,
    // the next loss of the connection is written to the log again.
    if (!lpOTG || !lpOTG->isEnabled() || lpOTG->isConnected())
    {
        mnOTGRetries = 0;
        return;
    }
    // Every second while the gauge stays away: its status light (connecting dot, tool tip
    // with the attempt) says so, and the status bar keeps the operator's messages.
    ++mnOTGRetries;
    applyOTGSettings(false);
}

void tcSettingsAppliers::updateXYSettings()
{
    // Loads the group into the controller first, since the enabled state and the ports used below
    // are read back from the controller, not from the settings.
    tcXYCtrlInterface* lpXY = mrParts.mpXYCtrl;
    {
        tpSettings lpSettings = getSettings();
        lpSettings->beginGroup(QStringLiteral("xyCtlr"));
        lpXY->loadSettings(lpSettings);
        lpSettings->endGroup();
    }
    // Only named ports count: a controller type whose ports are all empty is not configured.
    QStringList lvPorts = lpXY->ports();
    // Drops empty names: ports "COM3" and "" leave just "COM3" for the message, and two empty
    // names leave an empty list, which counts as not configured.
    lvPorts.removeAll(QString());
    const QString lcPorts = lvPorts.join(QLatin1Char(','));
    const bool lbEnabled = lpXY->isEnabled();
    tcIndicator* lpInd = mrParts.mpIndXY;
    lpInd->setDeviceEnabled(lbEnabled);
    lpInd->setWarning(false);
    QString lcMessage;
    // The order of the tests matters: a disabled controller is closed off first, so that missing
    // ports raise a warning only when the controller is meant to be used.
    if (!lbEnabled)
    {
        lpXY->reconnect(false);
        lcMessage = tr("XY axis controller disabled");
    }
    else if (lvPorts.isEmpty())
    {
        lcMessage = tr("XY axis controller not configured");
        lpInd->setWarning(true);
    }
    else if (!lpXY->isConnected())
    {
        lpInd->setWarning(true);
        lcMessage = tr("Connecting to XY axis controller on %1").arg(lcPorts);
        lpXY->Connect();
    }
    mrParts.mpMessages->flashMessage(lcMessage);
    setTip(lpInd, lcMessage);
}

void tcSettingsAppliers::slot_updateLightingSettings()
{
    // Replaces the lighting interface on every call, even if the controller type is the same, and
    // even if lighting is disabled. The other parts therefore have an interface object to work
    // with in both cases.
    tpSettings lpSettings = getSettings();
    const bool lbEnabled = lpSettings->value(QStringLiteral("Lighting/enabled"), true).toBool();
    const QString lcController =
        lpSettings->value(QStringLiteral("Lighting/Controller"), QStringLiteral("Gardasoft")).toString();

    if (tcLightingIface* lpOld = mrParts.mpLighting.data())
    {
        // The settings dialog's lighting page may still hold the old interface while its Close
        // runs: it is closed and unwired now and goes once control is back in the event loop.
        lpOld->close();
        // Cuts the old interface's signals so that late messages no longer reach the log or the
        // indicator. The alignment controls let go of their pointer before the deletion is queued,
        // so they don't keep one to a deleted object.
        lpOld->disconnect();
        mrParts.mpUi->alignControls->setLightingInterface(nullptr);
        lpOld->deleteLater();
    }
    tcLightingIface* lpLighting = nullptr;
    // Any name other than "AdvIllum" gives the Gardasoft interface, a misspelt or unknown one
    // included. The window becomes the parent and so owns the new object.
    if (lcController == QLatin1String("AdvIllum"))
        lpLighting = new tcLightingIfaceAdvIllum(mrParts.mpWindow);
    else
        lpLighting = new tcLightingIfaceGardasoft(mrParts.mpWindow);
    mrParts.mpLighting = lpLighting;
    lpLighting->connectIndicator(mrParts.mpIndLighting);
    mrParts.mpUi->alignControls->setLightingInterface(lpLighting);
    connect(lpLighting, &tcLightingIface::debug, mrParts.mpLogWidget,
            static_cast<void (tcLogWidget::*)(const QString&)>(&tcLogWidget::LogMessage));
    // Sent before open() below, so that the receivers have wired the new interface by the time it
    // starts to report its state.
    emit sig_lightingInterfaceMade(lpLighting);

    tcIndicator* lpInd = mrParts.mpIndLighting;
    lpInd->setDeviceEnabled(lbEnabled);
    mrParts.mpUi->alignControls->setBrightness(false, 0);
    QString lcMessage;
    // The warning light stands for "not connected yet" and is set before open(), so a result that
    // arrives during the call isn't overwritten afterwards.
    if (lbEnabled)
    {
        lcMessage = QStringLiteral("Connecting to %1 Lighting Controller").arg(lcController);
        mrParts.mpMessages->flashMessage(lcMessage);
        lpInd->setWarning(true);
        setTip(lpInd, lcMessage);
        lpLighting->open();
    }
    else
    {
        lcMessage = tr("Lighting controller disabled");
        mrParts.mpMessages->flashMessage(lcMessage);
        lpInd->setWarning(false);
        setTip(lpInd, lcMessage);
        lpLighting->close();
    }
}

void tcSettingsAppliers::updateCameraSettings()
{
    tpSettings lpSettings = getSettings();
    const bool lbAuto = lpSettings->value(QStringLiteral("camera/autoConnect"), true).toBool();
    const bool lbEnabled = lpSettings->value(QStringLiteral("camera/enabled"), true).toBool();
    tcCamInterface* lpCamera = mrParts.mpCamera;
    lpCamera->loadSettings(tpSettings());
    tcIndicator* lpInd = mrParts.mpIndCamera;
    // The light and the camera get the enabled state first. After that there are three cases:
    // disabled clears the warning, enabled with automatic connection starts an attempt, and
    // enabled without it leaves the camera to a later call of connectToCamera().
    lpInd->setDeviceEnabled(lbEnabled);
    lpCamera->setEnabled(lbEnabled);
    if (!lbEnabled)
    {
        const QString lcMessage = tr("Camera disabled");
        mrParts.mpMessages->flashMessage(lcMessage);
        lpInd->setWarning(false);
        setTip(lpInd, lcMessage);
    }
    else if (lbAuto)
    {
        lpInd->setWarning(true);
        connectToCamera();
    }
}

void tcSettingsAppliers::connectToCamera()
{
    tpSettings lpSettings = getSettings();
    const QString lcSerial = lpSettings->value(QStringLiteral("camera/SerialNo"), 0).toString();
    const bool lbAuto = lpSettings->value(QStringLiteral("camera/autoConnect"), true).toBool();
    const QString lcMessage = tr("Connecting to Camera...S/N %1").arg(lcSerial);
    mrParts.mpMessages->flashMessage(lcMessage);
    setTip(mrParts.mpIndCamera, lcMessage);
    // Looked for and opened in the camera's pool, as the automatic reconnection does: the
    // outcome comes back through the camera's connected signal.
    QString lcWhyNot;
    // False means that the request was refused at once, with the reason in lcWhyNot. True says no
    // more than that the attempt has been taken on.
    if (!mrParts.mpCamera->requestConnect(lcSerial, lbAuto, &lcWhyNot))
        mrParts.mpMessages->flashError(tr("Camera not connected: %1").arg(lcWhyNot));
}

void tcSettingsAppliers::slot_updateTempCtrlSettings(tnSystem::teTempCtrlType aeType)
{
    tcTempCtrlInterface* lpCtrl = nullptr;
    tcIndicator* lpInd = nullptr;
    QString lcGroup;
    // Finds the controller, its light and its settings group by type. The cuvette and the wet cell
    // controllers share one light, so whichever was applied last determines what it shows.
    switch (aeType)
    {
    case tnSystem::eCuvetteTempCtrl:
        lpCtrl = mrParts.mpTempCtrlCuvette;
        lpInd = mrParts.mpIndTB;
        lcGroup = QStringLiteral("TempCtrlCuvette");
        break;
    case tnSystem::eVialTempCtrl:
        lpCtrl = mrParts.mpTempCtrlVial;
        lpInd = mrParts.mpIndVW;
        lcGroup = QStringLiteral("TempCtrlVial");
        break;
    case tnSystem::eWetCellTempCtrl:
        lpCtrl = mrParts.mpTempCtrlWetCell;
        lpInd = mrParts.mpIndTB;
        lcGroup = QStringLiteral("TempCtrlWetCell");
        break;
    }
    // Not every controller has to exist. For a missing one nothing is read, shown or connected.
    if (!lpCtrl || !lpInd)
        return;
    const QString lcName = tempCtrlTypeName(aeType);
    tpSettings lpSettings = getSettings();
    lpSettings->beginGroup(lcGroup);
    const bool lbEnabled = lpSettings->value(QStringLiteral("enabled"), false).toBool();
    const QString lcPort = lpSettings->value(QStringLiteral("port")).toString();
    lpCtrl->setModel(lpSettings->value(QStringLiteral("Model"), QStringLiteral("5R6-912")).toString());
    lpSettings->endGroup();

    QString lcMessage = lbEnabled ? QStringLiteral("Connecting to %1 on port: %2").arg(lcName, lcPort)
                                  : QStringLiteral("%1 disabled").arg(lcName);
    mrParts.mpMessages->flashMessage(lcMessage);
    // Drops the wait for an earlier attempt of the same type, so that its result isn't reported as
    // that of the new settings. This also holds when the controller has just been disabled. The
    // type serves as the index, so its values have to stay below the array's size of three.
    QObject::disconnect(mvTempCtrlConnecting[int(aeType)]);
    if (lbEnabled)
    {
        // The probe and the set-up writes run on the controller's thread; the outcome is
        // reported when they are done.
        mvTempCtrlConnecting[int(aeType)] = connect(lpCtrl, &tcTempCtrlInterface::sig_portResult, this,
            [this, aeType, lpInd](bool abOk) { tempCtrlConnected(aeType, lpInd, abOk); });
        lpCtrl->requestPort(lcPort);
    }
    else
    {
        lpCtrl->closePort();
    }
    lpInd->setEnabled(true);
    lpInd->setDeviceEnabled(lbEnabled);
    setTip(lpInd, lcMessage);
}

void tcSettingsAppliers::tempCtrlConnected(tnSystem::teTempCtrlType aeType, tcIndicator* apIndicator, bool abOk)
{
    // Makes the report a one-time matter: a later result of the same controller that doesn't come
    // from these settings isn't reported here.
    QObject::disconnect(mvTempCtrlConnecting[int(aeType)]);
    const tcTempCtrlInterface* lpCtrl = mrParts.tempCtrl(aeType);
    const QString lcName = tempCtrlTypeName(aeType);
    const QString lcMessage = abOk ? QStringLiteral("Connect to %1 Success").arg(lcName)
                                   : QStringLiteral("Connect to %1 Failed: %2").arg(lcName, lpCtrl ? lpCtrl->portErrorText() : QString());
    mrParts.mpMessages->flashMessage(lcMessage);
    apIndicator->setWarning(!abOk);
    setTip(apIndicator, lcMessage);
}

void tcSettingsAppliers::updateTempRecSettings()
{
    tcTempMonitor* lpMonitor = mrParts.mpTempMonitor;
    tcMeasurementsDisplay* lpDisplay = mrParts.mpMeasurementsDisplay;
    tcWidgetSpotMeas* lpSpot = mrParts.mpWidgetSpotMeas;
    tpSettings lpSettings = getSettings();
    lpMonitor->loadSettings(getSettings());
    lpMonitor->setUnit(lpSettings->value(QStringLiteral("csTempRec/unitNum"), 0).toInt());
    // The stored number counts from 1, with 0 for no channel. Taking 1 off gives the index
    // compared in the loop below: 3 becomes channel 2, and 0 becomes -1, which matches no channel.
    mrParts.mnShowOnMainChannel = lpSettings->value(QStringLiteral("csTempRec/ShowOnMain"), 0).toInt() - 1;

    lpDisplay->clearTemp();
    // Recording stops and the old curves go before the channels are set up again. They are added
    // anew below, and the monitor starts only after it has its new channel list.
    lpMonitor->stop();
    lpSpot->clearTempCurves();
    const bool lbEnabled = lpMonitor->isEnabled();
    lpDisplay->setTempEnabled(lbEnabled);
    lpMonitor->setEnabled(lbEnabled);

    QList<int> lvChannels;
    if (lbEnabled)
    {
        const int lnCount = lpSettings->beginReadArray(QStringLiteral("csTempRec/sensor"));
        // Takes the first four enabled sensors in stored order. With 0, 1, 3, 4 and 6 enabled the
        // list becomes 0, 1, 3, 4 and sensor 6 is left out.
        for (int i = 0; i < lnCount && lvChannels.size() < 4; ++i)
        {
            lpSettings->setArrayIndex(i);
            if (!lpSettings->value(QStringLiteral("enabled"), false).toBool())
                continue;
            const QString lcLabel = lpSettings->value(QStringLiteral("label"), tr("Channel %1").arg(i + 1)).toString();
            lpSpot->addTempCurve(i, lcLabel);
            lvChannels << i;
            // The channel picked for the main display also supplies its label and its limits.
            if (i == mrParts.mnShowOnMainChannel)
            {
                lpDisplay->setTempLabel(lcLabel);
                mrParts.mnTempMin = lpSettings->value(QStringLiteral("minThresh"), 0.0).toFloat();
                mrParts.mnTempMax = lpSettings->value(QStringLiteral("maxThresh"), 99.9).toFloat();
            }
        }
        lpSettings->endArray();
    }
    else
    {
        lpDisplay->setTemp(tr("DISABLED"), mrParts.mpWindow->palette());
    }
    lpMonitor->setEnabledChannels(lvChannels);

    const QString lcMessage = lbEnabled ? tr("Connecting to temperature sensors [Unit Number %1]").arg(lpMonitor->unit())
                                        : tr("Temperature sensors disabled");
    mrParts.mpMessages->flashMessage(lcMessage);
    tcIndicator* lpInd = mrParts.mpIndTemp;
    lpInd->setDeviceEnabled(lbEnabled);
    lpInd->setWarning(lbEnabled);
    if (lbEnabled)
        lpMonitor->start(QString(), true);
    else
        lpMonitor->stop();
    setTip(lpInd, lcMessage);

    auto lfEnabled = [](tcTempCtrlInterface* apCtrl) { return apCtrl && apCtrl->isEnabled(); };
    // Curve numbers 8 and 9 lie above the sensors' 0 to 7, so they can't clash with them. The
    // cuvette and the wet cell share number 8, and the cuvette goes first. These curves don't
    // depend on the temperature sensors being enabled.
    if (lfEnabled(mrParts.mpTempCtrlCuvette))
        lpSpot->addTempCurve(8, tr("Cuvette TEC"));
    else if (lfEnabled(mrParts.mpTempCtrlWetCell))
        lpSpot->addTempCurve(8, tr("Wet Cell TEC"));
    if (lfEnabled(mrParts.mpTempCtrlVial))
        lpSpot->addTempCurve(9, tr("Vial TEC"));
}
