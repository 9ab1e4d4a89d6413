/*
 * Keeps the addresses of the dialog's widgets so that the dialog's code can read and fill them by
 * name. The pointers have no initial value and may be used once setupUi has returned. The widgets
 * belong to the dialog through Qt's parent tree; this struct deletes none of them, and its
 * pointers dangle once the dialog is gone.
 */
#ifndef UI_TCSETTINGSDLG_H
#define UI_TCSETTINGSDLG_H

// Declarations are enough because the struct holds nothing but pointers. Code that uses a widget
// includes that widget's own header.
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialog;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QWidget;

// The form of the settings dialog: the folders group above the tabs, the dialog's own
// pages, the placeholder tabs that the instrument pages replace, and the Close button.
struct Ui_tcSettingsDlg
{
    // Folders group "Files && Folders".
    QGroupBox* groupBox_folders;
    // The five path fields are read-only to the user, so a path changes through code, not by
    // typing.
    QLineEdit* lineEditWorkReqDir;
    QToolButton* toolButtonWRBrowse;
    QLineEdit* lineEditLensFile;
    QToolButton* toolButtonLensFileBrowse;
    // The one caption of the folders group that can be reached from outside.
    QLabel* labelCuvetteFile;
    QLineEdit* lineEditCuvetteFile;
    QToolButton* toolButtonCuvetteFileBrowse;
    QLineEdit* lineEditXYMapFile;
    QToolButton* toolButtonXYMapFileBrowse;
    QLineEdit* lineEditLogDir;
    QToolButton* toolButtonLogDirBrowse;

    QTabWidget* tabWidget;

    // "OTG"
    QWidget* tabOTG;
    QGroupBox* groupBoxOTG;
    QTableWidget* tableWidgetOTGThresholds;
    QCheckBox* checkBoxOTGEnableLaser;
    QDoubleSpinBox* doubleSpinBoxOTGGain;
    QLineEdit* lineEdit_otgIPaddr;
    QSpinBox* spinBoxOTGPort;
    QSpinBox* spinBoxOTGChannel;
    QPushButton* pushButtonLaunchW482App;

    // "Temp Recorder"
    QWidget* tabTemp;
    QGroupBox* groupBoxTEMP;
    QComboBox* comboBoxMonitor;
    QLabel* label_deviceId;
    QLineEdit* lineEditTaskId;
    QLabel* label_Number;
    QSpinBox* spinBoxUnitNum;
    QPushButton* pushButtonLaunchConfig;
    QLabel* labelTable;
    QTableWidget* tableWidgetSensors;
    QComboBox* comboBoxShowOnMain;

    // Placeholders replaced by the instrument pages.
    QWidget* tabXYAxis;
    QWidget* tabCamera;
    QWidget* tabLighting;

    // "Measurement"
    QWidget* tabMeasurment;
    QGroupBox* groupBoxMeasurement;
    QLabel* labelMeasWait1;
    QSpinBox* spinBoxMeasNwait;
    QLabel* label_opdtThreshold;
    QDoubleSpinBox* doubleSpinBox_opdtThreshold;
    QLabel* labelMeasWait2;
    QSpinBox* spinBoxMeasNwait2;
    QLabel* labelPosX;
    // Both coordinates are in millimetres and cannot be negative.
    QDoubleSpinBox* doubleSpinBoxOffCenterX;
    QLabel* labelPosY;
    QDoubleSpinBox* doubleSpinBoxOffCenterY;
    QPushButton* pushButtonPos2XY;
    QLabel* labelMeasAveBlock;
    QSpinBox* spinBoxMeasNave;
    QLabel* labelMeasNumBlock;
    QSpinBox* spinBoxMeasNblock;
    QCheckBox* checkBoxLogMeasurements;
    QLabel* labelSalineRI;
    QDoubleSpinBox* doubleSpinBoxSalineRI;

    // "Instrument"
    QWidget* tabInstrument;
    QLineEdit* lineEditInstrumentId;
    QDateEdit* dateEditCalibDate;

    // "Application"
    QWidget* tabApp;
    QCheckBox* checkBoxStartMaximized;
    QPushButton* pushButtonSetPassword;
    QComboBox* comboBoxAppMode;

    QPushButton* pushButtonClose;

    // Fills every member above. Call it once per dialog, before any of them is used.
    void setupUi(QDialog* apDialog);

private:
    // The private steps depend on setupUi's order: the tab functions need tabWidget to exist.
    void setupFolders(QDialog* apDialog);
    void setupOtgTab();
    void setupTempTab();
    void setupMeasurementTab();
    void setupInstrumentTab();
    void setupAppTab();
    // Static because it touches no member; the caller stores the page and adds it to the tabs.
    static QWidget* placeholder(const char* apName, const char* apText);
};

#endif // UI_TCSETTINGSDLG_H
