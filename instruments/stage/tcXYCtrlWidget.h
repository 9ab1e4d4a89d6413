#ifndef TCXYCTRLWIDGET_H
#define TCXYCTRLWIDGET_H

#include "tcSettingsWidget.h"

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class tcXYCtrlInterface;

// The "XY Axis Controller" page of the settings dialog: edits the group "xyCtlr" that
// the XY stage interface reads. It takes the stage from the main window it is given and
// shows the backlash values and part numbers that CONEX controllers report.
class tcXYCtrlWidget : public tcSettingsWidget
{
    Q_OBJECT
public:
    tcXYCtrlWidget(QWidget* apMainWindow, bool abEditable);
    ~tcXYCtrlWidget() override;

    // The group "xyCtlr" from apSettings (the program's settings when null).
    void loadSettings(tpSettings apSettings) override;
    void saveSettings(tpSettings apSettings) override;
    void loadSettings() { loadSettings(tpSettings()); }
    void saveSettings() { saveSettings(tpSettings()); }
    bool isChanged;

    tcXYCtrlInterface* xyInterface() const { return mpXY; }

    // The form's controls.
    QGroupBox* groupBoxXY;
    QLabel* label_type;
    QComboBox* comboBoxXYType;
    QLabel* label_portX;
    QComboBox* comboBoxXYPort_X;
    QLabel* labelSNX;
    QLabel* label_portY;
    QComboBox* comboBoxXYPort_Y;
    QLabel* labelSNY;
    QLabel* label_6;
    QSpinBox* spinBoxJogSpeed;
    QLabel* label_25;
    QDoubleSpinBox* doubleSpinBoxBacklash1;
    QLabel* label_26;
    QDoubleSpinBox* doubleSpinBoxBacklash2;
    QLabel* labelXYInitFile;
    QLineEdit* lineEditXYInitFile;
    QToolButton* toolButtonXYInitFileBrowse;
    QLabel* labelXPos;
    QDoubleSpinBox* doubleSpinBoxXPos;
    QLabel* labelYPos;
    QDoubleSpinBox* doubleSpinBoxYPos;
    QPushButton* pushButtonHome1;
    QPushButton* pushButtonHome2;

private slots:
    void slot_groupBoxXY_clicked(bool abChecked);
    void slot_comboType_currentIndexChanged(int anIndex);
    void slot_comboPortX_currentIndexChanged(int anIndex);
    void slot_comboPortY_currentIndexChanged(int anIndex);
    void slot_toolButtonXYInitFileBrowse_clicked();
    void slot_pushButtonHome1_clicked();
    void slot_pushButtonHome2_clicked();
    void slot_valueEdited();

private:
    void buildForm();
    static void fillPorts(QComboBox* apCombo);
    static void selectPort(QComboBox* apCombo, const QString& arPort);
    static QDoubleSpinBox* millimetreBox(const char* apName, QWidget* apParent);

    tcXYCtrlInterface* mpXY;
    bool mbEditable;
};

#endif // TCXYCTRLWIDGET_H
