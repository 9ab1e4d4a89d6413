/*
 * Builds the camera form, moves its values to and from the settings group "camera", and keeps the
 * camera list in step with the serial field. The serial in the line edit is what gets saved and
 * connected to; the list only helps to fill it in. A scan starts with the page and at each press
 * of Scan, and its result arrives later through the event loop. Loading and a finished scan both
 * look the serial up in the list, so either may come first.
 */
#include "tcCameraSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>

#include "tcCamInterface.h"
#include "tcCameraScanner.h"
#include "tnTextFit.h"

namespace
{
QLabel* namedLabel(const QString& arText, const char* apName, QWidget* apParent)
{
    auto* lpLabel = new QLabel(arText, apParent);
    lpLabel->setObjectName(apName);
    return lpLabel;
}

QSpinBox* namedSpin(const char* apName, QWidget* apParent)
{
    auto* lpSpin = new QSpinBox(apParent);
    lpSpin->setObjectName(apName);
    return lpSpin;
}
}

// Each widget and layout is parented inside apForm, which deletes it, so the pointers of this
// struct own nothing. The initial values are set before the page connects its signals and so do
// not count as edits.
void Ui_tcCameraSettings::setupUi(QWidget* apForm)
{
    apForm->setObjectName("tcCameraSettings");
    apForm->resize(555, 195);
    apForm->setWindowTitle(QObject::tr("Form"));
    gridLayout_2 = new QGridLayout(apForm);
    gridLayout_2->setObjectName("gridLayout_2");
    groupBoxCam = new QGroupBox(QObject::tr("Camera"), apForm);
    groupBoxCam->setObjectName("groupBoxCam");
    groupBoxCam->setCheckable(true);
    gridLayout_2->addWidget(groupBoxCam, 0, 0);

    gridLayout = new QGridLayout(groupBoxCam);
    gridLayout->setObjectName("gridLayout");
    checkBoxAutoConnect = new QCheckBox(QObject::tr("Auto Connect"), groupBoxCam);
    checkBoxAutoConnect->setObjectName("checkBoxAutoConnect");
    gridLayout->addWidget(checkBoxAutoConnect, 0, 0);
    pushButtonScan = new QPushButton(QObject::tr("Scan"), groupBoxCam);
    pushButtonScan->setObjectName("pushButtonScan");
    gridLayout->addWidget(pushButtonScan, 0, 1, 1, 2);
    comboBoxCameraList = new QComboBox(groupBoxCam);
    comboBoxCameraList->setObjectName("comboBoxCameraList");
    comboBoxCameraList->setMinimumWidth(160);
    tnTextFit::fitItems(comboBoxCameraList);
    QSizePolicy lcStretch(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lcStretch.setHorizontalStretch(1);
    comboBoxCameraList->setSizePolicy(lcStretch);
    gridLayout->addWidget(comboBoxCameraList, 0, 3);

    groupBox_2 = new QGroupBox(QObject::tr("ROI"), groupBoxCam);
    groupBox_2->setObjectName("groupBox_2");
    gridLayout_11 = new QGridLayout(groupBox_2);
    gridLayout_11->setObjectName("gridLayout_11");
    label_19 = namedLabel(QObject::tr("X"), "label_19", groupBox_2);
    spinBoxRoiX = namedSpin("spinBoxRoiX", groupBox_2);
    label_21 = namedLabel(QObject::tr("W"), "label_21", groupBox_2);
    spinBoxRoiW = namedSpin("spinBoxRoiW", groupBox_2);
    label_20 = namedLabel(QObject::tr("Y"), "label_20", groupBox_2);
    spinBoxRoiY = namedSpin("spinBoxRoiY", groupBox_2);
    label_22 = namedLabel(QObject::tr("H"), "label_22", groupBox_2);
    spinBoxRoiH = namedSpin("spinBoxRoiH", groupBox_2);
    // The range must come before the values: a spin box starts with a maximum of 99 and would cut
    // 2048 down to 99.
    for (QSpinBox* lpSpin : { spinBoxRoiX, spinBoxRoiW, spinBoxRoiY, spinBoxRoiH })
        lpSpin->setRange(0, 9999);
    spinBoxRoiW->setValue(2048);
    spinBoxRoiH->setValue(2048);
    gridLayout_11->addWidget(label_19, 0, 0);
    gridLayout_11->addWidget(spinBoxRoiX, 0, 1);
    gridLayout_11->addWidget(label_21, 0, 2);
    gridLayout_11->addWidget(spinBoxRoiW, 0, 3);
    gridLayout_11->addWidget(label_20, 1, 0);
    gridLayout_11->addWidget(spinBoxRoiY, 1, 1);
    gridLayout_11->addWidget(label_22, 1, 2);
    gridLayout_11->addWidget(spinBoxRoiH, 1, 3);
    gridLayout->addWidget(groupBox_2, 0, 4, 3, 1);

    pushButtonCamConnect = new QPushButton(QObject::tr("Connect"), groupBoxCam);
    pushButtonCamConnect->setObjectName("pushButtonCamConnect");
    gridLayout->addWidget(pushButtonCamConnect, 1, 0);
    label_7 = namedLabel(QObject::tr("Camera:"), "label_7", groupBoxCam);
    label_7->setTextInteractionFlags(Qt::NoTextInteraction);
    gridLayout->addWidget(label_7, 1, 1);
    lineEditCamSN = new QLineEdit(groupBoxCam);
    lineEditCamSN->setObjectName("lineEditCamSN");
    lineEditCamSN->setMinimumWidth(80);
    lineEditCamSN->setSizePolicy(lcStretch);
    gridLayout->addWidget(lineEditCamSN, 1, 2, 1, 2);

    label = namedLabel(QObject::tr("Packet Size"), "label", groupBoxCam);
    gridLayout->addWidget(label, 2, 0);
    spinBoxPacketSize = namedSpin("spinBoxPacketSize", groupBoxCam);
    // Raising the minimum also lifts the value: the box starts at 0 and shows 1400 until settings
    // are loaded.
    spinBoxPacketSize->setRange(1400, 9000);
    spinBoxPacketSize->setSuffix(QObject::tr(" Bytes"));
    gridLayout->addWidget(spinBoxPacketSize, 2, 1, 1, 2);

    groupBox_3 = new QGroupBox(QObject::tr("Auto Detection"), groupBoxCam);
    groupBox_3->setObjectName("groupBox_3");
    gridLayout_7 = new QGridLayout(groupBox_3);
    gridLayout_7->setObjectName("gridLayout_7");
    label_3 = namedLabel(QObject::tr("Lens Diameter tolerance"), "label_3", groupBox_3);
    spinBoxDiamTolerance = namedSpin("spinBoxDiamTolerance", groupBox_3);
    spinBoxDiamTolerance->setRange(1, 99);
    spinBoxDiamTolerance->setValue(10);
    spinBoxDiamTolerance->setSuffix(QObject::tr(" %"));
    gridLayout_7->addWidget(label_3, 0, 0);
    gridLayout_7->addWidget(spinBoxDiamTolerance, 0, 1);
    gridLayout->addWidget(groupBox_3, 3, 0, 1, 3);
    gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);
}

// apCamera may be null: a scan then lists no cameras and Connect shows a warning. The page does
// not delete the camera.
tcCameraSettings::tcCameraSettings(tcCamInterface* apCamera, bool abEditable, QWidget* apParent)
    : tcSettingsWidget(abEditable, apParent)
    , mpCamera(apCamera)
    , mbEditable(abEditable)
{
    ui.setupUi(this);
    // The list crosses threads (also when no camera interface was made yet).
    qRegisterMetaType<QVector<tcCameraInfo>>("QVector<tcCameraInfo>");
    for (QSpinBox* lpSpin : { ui.spinBoxRoiX, ui.spinBoxRoiY, ui.spinBoxRoiW, ui.spinBoxRoiH })
        lpSpin->setRange(0, 9999);

    // clicked does not follow setChecked, nor editingFinished setText, so loading these fields
    // raises no dirty.
    connect(ui.checkBoxAutoConnect, &QCheckBox::clicked, this, &tcCameraSettings::slot_CamSettingsDirty);
    connect(ui.lineEditCamSN, &QLineEdit::editingFinished, this, &tcCameraSettings::slot_CamSettingsDirty);
    connect(ui.groupBoxCam, &QGroupBox::clicked, this, &tcCameraSettings::slot_CamSettingsDirty);
    // valueChanged follows setValue as well, so loading a number that differs from the shown one
    // also emits dirty.
    for (QSpinBox* lpSpin : { ui.spinBoxRoiX, ui.spinBoxRoiY, ui.spinBoxRoiW, ui.spinBoxRoiH,
                              ui.spinBoxDiamTolerance, ui.spinBoxPacketSize })
        connect(lpSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &tcCameraSettings::slot_CamSettingsDirty);
    connect(ui.pushButtonCamConnect, &QPushButton::clicked, this, &tcCameraSettings::slot_pushButtonCamConnect_clicked);
    connect(ui.pushButtonScan, &QPushButton::clicked, this, &tcCameraSettings::slot_pushButtonScan_clicked);
    connect(ui.comboBoxCameraList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &tcCameraSettings::slot_cameraComboChanged);
    ui.groupBoxCam->setEnabled(mbEditable);
    slot_pushButtonScan_clicked();
}

tcCameraSettings::~tcCameraSettings() = default;

void tcCameraSettings::slot_CamSettingsDirty()
{
    emit dirty();
}

// A missing key gives the default passed to value. The spin boxes pull a number outside their
// range to the nearest limit: a stored width of 12000 shows as 9999, a packet size of 1000 as
// 1400.
void tcCameraSettings::loadSettings(tpSettings apSettings)
{
    if (!apSettings)
        apSettings = getSettings();
    apSettings->beginGroup("camera");
    ui.checkBoxAutoConnect->setChecked(apSettings->value("autoConnect", true).toBool());
    ui.lineEditCamSN->setText(apSettings->value("SerialNo", QString()).toString());
    ui.spinBoxRoiX->setValue(apSettings->value("x", 0).toInt());
    ui.spinBoxRoiY->setValue(apSettings->value("y", 0).toInt());
    ui.spinBoxRoiH->setValue(apSettings->value("height", 2048).toInt());
    ui.spinBoxRoiW->setValue(apSettings->value("width", 2048).toInt());
    ui.groupBoxCam->setChecked(apSettings->value("enabled", true).toBool());
    ui.spinBoxDiamTolerance->setValue(apSettings->value("diamTolerance", 10).toInt());
    ui.spinBoxPacketSize->setValue(apSettings->value("PacketSize", 4000).toInt());
    apSettings->endGroup();
    // Only now does the field hold the loaded serial, so a list that a scan has already filled can
    // be matched to it.
    selectCameraOfSerial();
    ui.groupBoxCam->setEnabled(mbEditable);
}

void tcCameraSettings::saveSettings(tpSettings apSettings)
{
    if (!apSettings)
        apSettings = getSettings();
    apSettings->beginGroup("camera");
    apSettings->setValue("SerialNo", ui.lineEditCamSN->text());
    apSettings->setValue("autoConnect", ui.checkBoxAutoConnect->isChecked());
    apSettings->setValue("x", ui.spinBoxRoiX->value());
    apSettings->setValue("y", ui.spinBoxRoiY->value());
    apSettings->setValue("height", ui.spinBoxRoiH->value());
    apSettings->setValue("width", ui.spinBoxRoiW->value());
    apSettings->setValue("diamTolerance", ui.spinBoxDiamTolerance->value());
    apSettings->setValue("PacketSize", ui.spinBoxPacketSize->value());
    // A page that may not be edited leaves the stored "enabled" as it is.
    if (mbEditable)
        apSettings->setValue("enabled", ui.groupBoxCam->isChecked());
    apSettings->endGroup();
}

// Moves the list to the row of the serial in the field; without a match the selection stays. The
// field itself does not change: setCurrentIndex calls slot_cameraComboChanged, which finds the
// same serial and does nothing.
void tcCameraSettings::selectCameraOfSerial()
{
    const int lnIndex = ui.comboBoxCameraList->findData(ui.lineEditCamSN->text(), Qt::UserRole,
                                                        Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The heading row carries an empty serial, so an empty field must not count as a match.
    if (lnIndex >= 0 && !ui.lineEditCamSN->text().isEmpty())
        ui.comboBoxCameraList->setCurrentIndex(lnIndex);
}

// The camera is opened in its pool, as the automatic connection does, so the dialog does not
// wait for it; the outcome shows on the camera's status light.
void tcCameraSettings::slot_pushButtonCamConnect_clicked()
{
    // The serial comes from the field, saved or not. When requestConnect returns true there is no
    // outcome to show yet; otherwise lcWhyNot goes into the warning.
    QString lcWhyNot;
    if (!mpCamera)
        lcWhyNot = tr("There is no camera interface.");
    else if (mpCamera->requestConnect(ui.lineEditCamSN->text(), true, &lcWhyNot))
        return;
    QMessageBox::warning(this, tr("Connect"), tr("The camera is not connected: %1").arg(lcWhyNot));
}

void tcCameraSettings::slot_pushButtonScan_clicked()
{
    ui.comboBoxCameraList->setEnabled(false);
    // clear moves the index to -1 and the first addItem moves it to 0. slot_cameraComboChanged
    // ignores both, the second for its empty serial, so the serial field keeps its text during a
    // scan.
    ui.comboBoxCameraList->clear();
    ui.comboBoxCameraList->addItem(tr("Looking for cameras..."), QString());
    if (!mpCamera) {
        // Queued so that the empty list comes after this call, as a real scan's result does; with
        // the page as context, the call is dropped if the page is deleted first.
        QMetaObject::invokeMethod(this, [this] { slot_cameraListAvailable({}); }, Qt::QueuedConnection);
        return;
    }
    // The scan reaches the camera: it runs in the camera's pool, which the camera waits for
    // before it deletes its children, a scanner whose deletion is still queued among them.
    auto* lpScanner = new tcCameraScanner(mpCamera, mpCamera);
    // Connected before the job starts, or a quick scan could emit its list before the page
    // listens.
    connect(lpScanner, &tcCameraScanner::cameraList, this, &tcCameraSettings::slot_cameraListAvailable);
    mpCamera->startJob(lpScanner);
}

// Rebuilds the list from one scan's result. Row 0 shows the count, so camera i sits in row i + 1:
// two cameras give three rows, with the cameras in rows 1 and 2.
void tcCameraSettings::slot_cameraListAvailable(QVector<tcCameraInfo> avList)
{
    ui.comboBoxCameraList->clear();
    ui.comboBoxCameraList->addItem(tr("%1 Cameras found...").arg(avList.size()), QString());
    for (const tcCameraInfo& lrInfo : avList)
        ui.comboBoxCameraList->addItem(lrInfo.interfaceName, lrInfo.serialText);
    selectCameraOfSerial();
    // An unchecked group box disables its children; enabling the list regardless would leave it
    // usable inside a group that is switched off.
    ui.comboBoxCameraList->setEnabled(ui.groupBoxCam->isChecked());
}

// Runs for the user's picks and for index changes made in code alike. With 1001 in the field,
// picking the row of 1002 writes 1002 and emits dirty; picking row 0 changes nothing.
void tcCameraSettings::slot_cameraComboChanged(int anIndex)
{
    if (anIndex < 0)
        return;
    const QString lcSerial = ui.comboBoxCameraList->itemData(anIndex).toString();
    if (!lcSerial.isEmpty() && lcSerial != ui.lineEditCamSN->text()) {
        // setText emits no editingFinished, so the change has to be announced here.
        ui.lineEditCamSN->setText(lcSerial);
        emit dirty();
    }
}
