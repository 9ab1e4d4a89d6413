#ifndef TCLIGHTINGWIDGET_H
#define TCLIGHTINGWIDGET_H

#include <QPointer>

#include "tcLightingIface.h"
#include "tcSettingsWidget.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

// The "Lighting" page of the settings dialog: chooses the lighting controller, switches
// the lighting on or off and edits the connection keys the lighting interfaces read when
// they are made. The settings file is written only by saveSettings().
class tcLightingWidget : public tcSettingsWidget
{
    Q_OBJECT
public:
    tcLightingWidget(tcLightingIface* apIface, bool abEditable, QWidget* apParent = nullptr);
    ~tcLightingWidget() override;

    // The page's keys from apSettings (the program's settings when null).
    void loadSettings(tpSettings apSettings) override;
    void saveSettings(tpSettings apSettings) override;
    void loadSettings() { loadSettings(tpSettings()); }
    void saveSettings() { saveSettings(tpSettings()); }
    bool isChanged() const { return mbChanged; }
    // The lighting interface the page was opened for; null once the window has replaced it.
    tcLightingIface* lightingInterface() const { return mpIface; }

    // The form's controls.
    QGroupBox* groupBox_enable;
    QLabel* label_7;
    QComboBox* comboBox_ctrl;
    QLabel* label_ctrlInitFile;
    QLineEdit* lineEdit_ctrlInitFile;
    QToolButton* toolButton_ctrlInitFile;
    QGroupBox* groupBox_gardasoft;
    QLabel* label_16;
    QLineEdit* lineEdit_gardasoftIPaddr;
    QLabel* label_gardasoftCurrentRating;
    QSpinBox* spinBox_gardasoftCurrentRating;
    QGroupBox* groupBox_advIllumination;
    QLabel* label_portY;
    QComboBox* comboBox_advIllumPort;

private slots:
    void slot_groupBox_enable_changed(bool abChecked);
    void slot_comboBox_ctrl_changed(int anIndex);
    void slot_lineEdit_gardasoftIPaddr_finished();
    void slot_spinBox_gardasoftCurrentRating_valueChanged(int anValue);
    void slot_comboBox_addIllumPort_changed(int anIndex);

private:
    void buildForm();
    void showController(const QString& arController);
    void loadControllerSettings(const QString& arController, tpSettings apSettings);
    static QString groupOf(const QString& arController);

    // Guarded: the window deletes and remakes its lighting interface whenever the lighting
    // settings are applied, possibly while this page is still open.
    QPointer<tcLightingIface> mpIface;
    bool mbEditable;
    bool mbChanged = false;
};

#endif // TCLIGHTINGWIDGET_H
