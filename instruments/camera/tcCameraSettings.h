#ifndef TCCAMERASETTINGS_H
#define TCCAMERASETTINGS_H

#include <QVector>

#include "tcCameraInfo.h"
#include "tcSettingsWidget.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class tcCamInterface;

// The form of the camera settings page.
struct Ui_tcCameraSettings
{
    QGridLayout* gridLayout_2;
    QGroupBox* groupBoxCam;
    QGridLayout* gridLayout;
    QCheckBox* checkBoxAutoConnect;
    QPushButton* pushButtonScan;
    QComboBox* comboBoxCameraList;
    QGroupBox* groupBox_2;
    QGridLayout* gridLayout_11;
    QLabel* label_19;
    QSpinBox* spinBoxRoiX;
    QLabel* label_21;
    QSpinBox* spinBoxRoiW;
    QLabel* label_20;
    QSpinBox* spinBoxRoiY;
    QLabel* label_22;
    QSpinBox* spinBoxRoiH;
    QPushButton* pushButtonCamConnect;
    QLabel* label_7;
    QLineEdit* lineEditCamSN;
    QLabel* label;
    QSpinBox* spinBoxPacketSize;
    QGroupBox* groupBox_3;
    QGridLayout* gridLayout_7;
    QLabel* label_3;
    QSpinBox* spinBoxDiamTolerance;

    void setupUi(QWidget* apForm);
};

// The "Camera" page of the settings dialog: the keys of group "camera" that the page
// owns, and the cameras a background scan finds, to pick one by its interface name.
class tcCameraSettings : public tcSettingsWidget
{
    Q_OBJECT
public:
    tcCameraSettings(tcCamInterface* apCamera, bool abEditable, QWidget* apParent = nullptr);
    ~tcCameraSettings() override;

    void loadSettings(tpSettings apSettings) override;
    void saveSettings(tpSettings apSettings) override;

    Ui_tcCameraSettings ui;

private slots:
    void slot_CamSettingsDirty();
    void slot_pushButtonCamConnect_clicked();
    void slot_pushButtonScan_clicked();
    void slot_cameraComboChanged(int anIndex);
    void slot_cameraListAvailable(QVector<tcCameraInfo> avList);

private:
    void selectCameraOfSerial();

    tcCamInterface* mpCamera;
    bool mbEditable;
};

#endif // TCCAMERASETTINGS_H
