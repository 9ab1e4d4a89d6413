/*
 * Runs one modal opening of the settings dialog and carries its result into the window. run()
 * builds the dialog on the stack, connectDialog() wires its change signals to whichever parts
 * exist, and exec() blocks until the dialog closes. After that the window-wide settings are
 * applied once more and the stored application mode is compared with gnAppMode.
 */
#include "tcSettingsSession.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "tcCalcEngine.h"
#include "tcSettingsAppliers.h"
#include "tcSettingsDlg.h"
#include "tcTempMonitor.h"
#include "tcWidgetGraph.h"
#include "tcWidgetWR.h"
#include "tnStartup.h"

// Each part may be null, and its connections are then left out. No disconnect is needed, as Qt
// drops a connection when either end is destroyed.
void tcSettingsSession::connectDialog(tcSettingsDlg* apDialog, const tsParts& arParts)
{
    if (tcWidgetWR* lpWR = arParts.mpWidgetWR)
    {
        QObject::connect(apDialog, &tcSettingsDlg::sig_loadLensTypes, lpWR, &tcWidgetWR::slot_loadLensTypes);
        QObject::connect(apDialog, &tcSettingsDlg::sig_loadCuvetteList, lpWR, &tcWidgetWR::slot_loadCuvetteList);
    }
    tcSettingsAppliers* lpAppliers = arParts.mpAppliers;
    if (lpAppliers)
        QObject::connect(apDialog, &tcSettingsDlg::sig_TempRecSettingsChanged, lpAppliers, &tcSettingsAppliers::updateTempRecSettings);
    // Qt calls directly connected slots in the order they were connected, so on an OTG change the
    // graph takes the new settings before the appliers do.
    if (arParts.mpWidgetGraph)
        QObject::connect(apDialog, &tcSettingsDlg::sig_otgSettingsChanged, arParts.mpWidgetGraph, &tcWidgetGraph::slot_updateSettings);
    if (lpAppliers)
    {
        QObject::connect(apDialog, &tcSettingsDlg::sig_otgSettingsChanged, lpAppliers, &tcSettingsAppliers::updateOTGSettings);
        QObject::connect(apDialog, &tcSettingsDlg::sig_xySettingsChanged, lpAppliers, &tcSettingsAppliers::updateXYSettings);
        QObject::connect(apDialog, &tcSettingsDlg::sig_lightSettingsChanged, lpAppliers, &tcSettingsAppliers::slot_updateLightingSettings);
        QObject::connect(apDialog, &tcSettingsDlg::sig_camSettingsChanged, lpAppliers, &tcSettingsAppliers::updateCameraSettings);
        QObject::connect(apDialog, &tcSettingsDlg::sig_tempCtrlSettingsChanged, lpAppliers, &tcSettingsAppliers::slot_updateTempCtrlSettings);
        QObject::connect(apDialog, &tcSettingsDlg::sig_measurementSettingsChanged, lpAppliers,
                         &tcSettingsAppliers::updateMeasurementSettings);
    }
    if (arParts.mpTempMonitor)
        QObject::connect(arParts.mpTempMonitor, &tcTempMonitor::tempData, apDialog, &tcSettingsDlg::OnTempMonitorData);
}

void tcSettingsSession::run(bool abExpert, const tsParts& arParts)
{
    tpSettings lpSettings = getSettings();
    tcSettingsDlg lcDialog(abExpert, arParts.mpWindow);
    connectDialog(&lcDialog, arParts);
    lcDialog.exec();
    if (arParts.mpAppliers)
        arParts.mpAppliers->applySettings(lpSettings);
    // Example: a stored mode 1 while gnAppMode is 0 brings the warning; nothing here changes
    // gnAppMode.
    if (tnStartup::appMode(lpSettings) != gnAppMode)
        QMessageBox::warning(arParts.mpWindow, QGuiApplication::applicationDisplayName(),
                             QObject::tr("You have changed the main application mode.\nYou must exit and restart the application!"),
                             QMessageBox::Ok);
}
