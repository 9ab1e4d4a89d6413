#ifndef TCSETTINGSDLG_H
#define TCSETTINGSDLG_H

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include "tcSettings.h"
#include "tcTempUpdate.h"
#include "tnSystem.h"

struct Ui_tcSettingsDlg;
class tcCameraSettings;
class tcLightingWidget;
class tcMainWindowServices;
class tcTempCtrlWidget;
class tcXYCtrlWidget;

// The one modal dialog in which every setting of the system is edited: the instruments'
// own pages as tabs beside the dialog's pages (OTG, temperature recorder, measurement,
// instrument, application) and the folders above them. It remembers which settings groups
// were changed; Close writes only those, in a fixed order, each followed by its signal, so
// the main window re-applies one group before the next is written. The recorder's sensor
// table (enabled and label columns) and the expert password are written at once.
class tcSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    // apParent is the main window; the pages reach its devices through it.
    tcSettingsDlg(bool abExpert, QWidget* apParent = nullptr);
    ~tcSettingsDlg() override;

    // The form, for the window's tests and for the page builders.
    Ui_tcSettingsDlg* form() const { return mpUi; }
    tcXYCtrlWidget* xyPage() const { return mpXYPage; }
    tcTempCtrlWidget* tempCtrlPage() const { return mpTempCtrlPage; }
    tcTempCtrlWidget* vialTempCtrlPage() const { return mpVialTempCtrlPage; }
    tcCameraSettings* cameraPage() const { return mpCameraPage; }
    tcLightingWidget* lightingPage() const { return mpLightingPage; }
    int appMode() const { return mnAppMode; }
    bool isMccMonitor() const { return mbMccMonitor; }

    // Lays the own pages out for an application mode (0 refractive index, 1 KVT).
    void setAppMode(int anMode);

    // Starts an external configuration program from its stored path, looking it up on the
    // search path or asking for it when there is none. True when the path changed (found,
    // picked, or cleared after a failed start), so that the caller marks its group.
    static bool launchApplication(QWidget* apParent, QString& arPath, const QString& arExeName, const QString& arDisplayName);

signals:
    void sig_loadLensTypes();
    void sig_loadCuvetteList();
    void sig_otgSettingsChanged();
    void sig_TempRecSettingsChanged();
    void sig_xySettingsChanged();
    void sig_camSettingsChanged();
    void sig_tempCtrlSettingsChanged(tnSystem::teTempCtrlType aeType);
    void sig_lightSettingsChanged();
    void sig_measurementSettingsChanged();
    void sig_instSettingsChanged();
    void sig_appSettingsChanged();

public slots:
    void OnTempMonitorData(tpTemperatureUpdate apUpdate);

private slots:
    void slot_pushButtonSetPassword_clicked();
    void slot_toolButtonWRBrowse_clicked();
    void slot_toolButtonLogDirBrowse_clicked();
    void slot_toolButtonLensFileBrowse_clicked();
    void slot_toolButtonCuvetteFileBrowse_clicked();
    void slot_toolButtonXYMapFileBrowse_clicked();
    void slot_pushButtonClose_clicked();
    void slot_pushButtonLaunchConfig_clicked();
    void slot_pushButtonLaunchW482App_clicked();
    void slot_AppModeChanged();
    void slot_setPos2FromXY();
    void slot_TempMonitorChanged(int anIndex);
    void slot_OtgSettingsDirty();
    void slot_TempRecSettingsDirty();
    void slot_CamSettingsDirty();
    void slot_MeasurementSettingsDirty();
    void slot_AppSettingsDirty();
    void slot_InstrumentInfoDirty();
    void TempRecTableChanged(int anRow, int anColumn);

private:
    // Page builders: each reads its settings, then connects its controls.
    void setupOtgPage();
    void setupTempRecPage();
    void setupXYPage();
    void setupCameraPage();
    void setupTempCtrlPages();
    void setupLightingPage();
    void setupInstrumentPage();
    void setupMeasurementPage();
    void setupAppPage();
    void setupFilesPage();
    void replaceTab(QWidget* apPlaceholder, QWidget* apPage, const QString& arTitle);

    void readAppSettings(tpSettings apSettings);
    void writeAppSettings(tpSettings apSettings);
    void readInstrumentSettings(tpSettings apSettings);
    void writeInstrumentSettings(tpSettings apSettings);
    void readMeasurementSettings(tpSettings apSettings);
    void readXYLimits(tpSettings apSettings);
    void writeMeasurementSettings(tpSettings apSettings);
    void readOtgSettings(tpSettings apSettings);
    void writeOtgSettings(tpSettings apSettings);
    void readTempRecSettings(tpSettings apSettings);
    void writeTempRecSettings(tpSettings apSettings);

    void setupThresholdTable();
    void fillSensorRow(int anRow, tpSettings apSettings, int anStored);
    bool writeFolder(tpSettings apSettings, const char* apKey, const QString& arFolder, const char* apWarning);
    void updateAveSuffix();
    QString browseFile(const QString& arCaption, const QString& arStart);
    QString browseFolder(const QString& arCaption, const QString& arStart);
    tcMainWindowServices* services() const;

    Ui_tcSettingsDlg* mpUi;
    QWidget* mpMainWindow;
    tcXYCtrlWidget* mpXYPage = nullptr;
    tcTempCtrlWidget* mpTempCtrlPage = nullptr;
    tcTempCtrlWidget* mpVialTempCtrlPage = nullptr;
    tcCameraSettings* mpCameraPage = nullptr;
    tcLightingWidget* mpLightingPage = nullptr;
    bool mbExpert;
    bool mbLensFileDirty = false;
    bool mbCuvetteFileDirty = false;
    bool mbOtgDirty = false;
    bool mbTempRecDirty = false;
    bool mbCamDirty = false;
    bool mbMeasurementDirty = false;
    bool mbInstrumentDirty = false;
    bool mbAppDirty = false;
    QString msInstaCalExe;
    QString msConfigApp;
    QString msNIMaxExe;
    int mnAppMode;
    bool mbMccMonitor = true;
    // Folders that Close could not create; the operator is told after writing.
    QStringList mvFolderErrors;
};

#endif // TCSETTINGSDLG_H
