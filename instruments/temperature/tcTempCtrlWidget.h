#ifndef TCTEMPCTRLWIDGET_H
#define TCTEMPCTRLWIDGET_H

#include <QBasicTimer>
#include <QHash>
#include <QSet>

#include <memory>

#include "tcSettingsWidget.h"
#include "tnSystem.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTemporaryFile;
class QToolButton;
class tcTempCtrlInterface;

// Settings page of one temperature controller. While the controller is connected the
// page works on it directly: model and port reconnect it, set values are written at
// once, the current readings refresh every second and single registers can be read
// and written. The settings file is written only by saveSettings().
//
// Every exchange is a request to the controller: the page shows its result when it comes
// back, so a silent controller never holds up the window.
class tcTempCtrlWidget : public tcSettingsWidget
{
    Q_OBJECT
public:
    tcTempCtrlWidget(tcTempCtrlInterface* apCtrl, bool abEditable, QWidget* apParent = nullptr);
    ~tcTempCtrlWidget() override;

    // The controller's group from apSettings (the program's settings when null).
    void loadSettings(tpSettings apSettings) override;
    void saveSettings(tpSettings apSettings) override;
    void loadSettings() { loadSettings(tpSettings()); }
    void saveSettings() { saveSettings(tpSettings()); }
    // Asks the connected controller for its set values; the boxes show them when they come.
    void refreshValues();

    bool isChanged() const { return mbChanged; }
    tnSystem::teTempCtrlType type() const { return meType; }
    QString groupName() const;
    bool isRefreshing() const { return mcRefreshTimer.isActive(); }
    // Requests of this page that have not come back yet (connection, reads, writes, dump).
    bool isWaiting() const;

    // The page's controls (object names as the settings dialog and tests know them).
    QGroupBox* groupBox_main;
    QComboBox* comboBox_model;
    QComboBox* comboBox_port;
    QPushButton* pushButton_showSettings;
    QLabel* label_ctrlInitFile;
    QLineEdit* lineEdit_ctrlInitFile;
    QToolButton* toolButton_ctrlInitFile;
    QGroupBox* groupBox_settings;
    QDoubleSpinBox* doubleSpinBox_setTemp;
    QDoubleSpinBox* doubleSpinBox_P;
    QDoubleSpinBox* doubleSpinBox_I;
    QDoubleSpinBox* doubleSpinBox_D;
    QDoubleSpinBox* doubleSpinBox_voltage;
    QLineEdit* lineEdit_normStatus;
    QCheckBox* checkBox_outputEnable;
    QGroupBox* groupBox_values;
    QLineEdit* lineEdit_currTemp;
    QLineEdit* lineEdit_currVoltage;
    QLineEdit* lineEdit_currOutput;
    QLineEdit* lineEdit_currStatus;
    QGroupBox* groupBoxRegisters;
    QLineEdit* lineEditRegAddr;
    QLineEdit* lineEditRegVal;
    QPushButton* pushButtonRegRead;
    QPushButton* pushButtonRegWrite;

    // The register command of the address field: two hexadecimal digits in lower case,
    // or an empty text when the field holds anything else.
    static QByteArray registerCommand(const QString& arText);

public slots:
    void slot_groupBox_main_clicked(bool abChecked);
    void slot_comboModel_currentIndexChanged(int anIndex);
    void slot_comboPort_currentIndexChanged(int anIndex);
    void slot_toolButton_ctrlInitFile_clicked();
    void slot_doubleSpinBox_changed(double adValue);
    void slot_pushButton_showSettings();
    void slot_updateTempCtrl_status(tnSystem::teTempCtrlType aeType);
    void slot_updateTempCtrl_values(tnSystem::teTempCtrlType aeType);
    void slot_readRegister();
    void slot_writeRegister();
    void slot_outputEnable();
    void slot_portResult(bool abOpen);
    void slot_registerRead(int anRequest, bool abValid, int anValue);
    void slot_registerWritten(int anRequest, bool abOk);
    void slot_registersSaved(int anRequest, bool abWritten);

protected:
    void timerEvent(QTimerEvent* apEvent) override;

private:
    void buildForm();
    void markChanged() { mbChanged = true; }
    QDoubleSpinBox* makeNumberBox(const char* apName);
    void setNumberBox(QDoubleSpinBox* apBox, double adValue);
    struct tsNumberKey
    {
        QDoubleSpinBox* mpBox;
        const char* mpKey;
        double mdDefault;
        int mnRegister; // tcTempCtrlInterface::teRegister
    };
    QList<tsNumberKey> numberKeys() const;

    tcTempCtrlInterface* mpCtrl;
    tnSystem::teTempCtrlType meType;
    bool mbEditable;
    bool mbChanged = false;
    QBasicTimer mcRefreshTimer;
    // Number boxes that hold a real value: stored, read from the controller or typed.
    // Only these are saved; the others show the defaults the controller would get.
    QSet<QDoubleSpinBox*> mvHeldBoxes;
    // Requests under way: set-value reads by box, output-enable reads, the register read
    // and write of the operator, the dump and its file, and a connection.
    QHash<int, QDoubleSpinBox*> mvBoxReads;
    QSet<int> mvOutputEnableReads;
    QSet<int> mvWrites;
    int mnRegisterRead = 0;
    int mnRegisterWrite = 0;
    int mnDump = 0;
    std::unique_ptr<QTemporaryFile> mpDumpFile;
    bool mbConnecting = false;
};

#endif // TCTEMPCTRLWIDGET_H
