/*
 * Builds the lighting page by hand and moves its values between the controls and the settings. The
 * constructor creates the controls, fills both combo boxes, connects the signals and then loads.
 * Loading picks the controller from the group "Lighting" and takes the connection keys from that
 * controller's own group. A user's edits set mbChanged, and nothing reaches the settings until
 * saveSettings() is called. Loading must not look like an edit, so it blocks the signals that
 * would set the flag and clears the flag at its end.
 */
#include "tcLightingWidget.h"

#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include "tcLightingIface.h"
#include "tcLightingIfaceGardasoft.h"
#include "tcSettings.h"
#include "tnTextFit.h"

namespace
{
// These names are both the combo box's item data and the stored value of the key "Controller".
// Settings saved under a name that is no longer listed load as Gardasoft, while the translated
// labels can change freely.
const char* const cpGardasoft = "Gardasoft";
const char* const cpAdvIllum = "AdvIllum";
}

// The combo boxes are filled before the signals are connected: the first item added to an empty
// box changes its current index, which would otherwise run the slots during construction.
tcLightingWidget::tcLightingWidget(tcLightingIface* apIface, bool abEditable, QWidget* apParent)
    : tcSettingsWidget(abEditable, apParent)
    , mpIface(apIface)
    , mbEditable(abEditable)
{
    buildForm();
    comboBox_ctrl->addItem(tr("Gardasoft"), QString(cpGardasoft));
    comboBox_ctrl->addItem(tr("Advanced Illumination"), QString(cpAdvIllum));
    comboBox_advIllumPort->clear();
    // This entry carries no data, so saveSettings() stores an empty port while it is selected.
    comboBox_advIllumPort->addItem(tr("Select a COM port"));
    // The label shows name and description, such as "COM3:USB Serial Port", while the data holds
    // only "COM3", which is what is saved and searched for.
    for (const QSerialPortInfo& lcInfo : QSerialPortInfo::availablePorts())
        comboBox_advIllumPort->addItem(QString("%1:%2").arg(lcInfo.portName(), lcInfo.description()), lcInfo.portName());
    groupBox_enable->setEnabled(mbEditable);
    // The row stays hidden, but its text is still loaded and saved with the other keys.
    label_ctrlInitFile->hide();
    lineEdit_ctrlInitFile->hide();
    toolButton_ctrlInitFile->hide();

    connect(groupBox_enable, &QGroupBox::clicked, this, &tcLightingWidget::slot_groupBox_enable_changed);
    connect(comboBox_ctrl, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &tcLightingWidget::slot_comboBox_ctrl_changed);
    connect(lineEdit_gardasoftIPaddr, &QLineEdit::editingFinished, this, &tcLightingWidget::slot_lineEdit_gardasoftIPaddr_finished);
    connect(spinBox_gardasoftCurrentRating, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &tcLightingWidget::slot_spinBox_gardasoftCurrentRating_valueChanged);
    connect(comboBox_advIllumPort, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &tcLightingWidget::slot_comboBox_addIllumPort_changed);

    loadSettings();
}

tcLightingWidget::~tcLightingWidget() = default;

// Must run before anything touches a control, as the pointers have no initial value. Each control
// has a parent, so Qt deletes them with the page.
void tcLightingWidget::buildForm()
{
    setObjectName("tcLightingWidget");
    setWindowTitle(tr("Form"));
    resize(634, 341);

    groupBox_enable = new QGroupBox(tr("Lighting"), this);
    groupBox_enable->setObjectName("groupBox_enable");
    groupBox_enable->setCheckable(true);
    label_7 = new QLabel(tr("Lighting Controller: "), groupBox_enable);
    label_7->setObjectName("label_7");
    comboBox_ctrl = new QComboBox(groupBox_enable);
    comboBox_ctrl->setObjectName("comboBox_ctrl");
    comboBox_ctrl->setMinimumWidth(140);
    label_ctrlInitFile = new QLabel(tr("Controller Initialization File"), groupBox_enable);
    label_ctrlInitFile->setObjectName("label_ctrlInitFile");
    lineEdit_ctrlInitFile = new QLineEdit(groupBox_enable);
    lineEdit_ctrlInitFile->setObjectName("lineEdit_ctrlInitFile");
    lineEdit_ctrlInitFile->setPlaceholderText(tr("Controller Initialization File"));
    lineEdit_ctrlInitFile->setClearButtonEnabled(true);
    tnTextFit::followText(lineEdit_ctrlInitFile);
    toolButton_ctrlInitFile = new QToolButton(groupBox_enable);
    toolButton_ctrlInitFile->setObjectName("toolButton_ctrlInitFile");
    toolButton_ctrlInitFile->setText("...");

    groupBox_gardasoft = new QGroupBox(tr("Gardasoft"), groupBox_enable);
    groupBox_gardasoft->setObjectName("groupBox_gardasoft");
    label_16 = new QLabel(tr("IP Addr:"), groupBox_gardasoft);
    label_16->setObjectName("label_16");
    lineEdit_gardasoftIPaddr = new QLineEdit(groupBox_gardasoft);
    lineEdit_gardasoftIPaddr->setObjectName("lineEdit_gardasoftIPaddr");
    // In this mask 0 permits a digit without requiring one, so short octets and an empty field are
    // accepted. An empty field reads "...", which decimalAddress() turns into an empty text.
    lineEdit_gardasoftIPaddr->setInputMask("000.000.000.000");
    label_gardasoftCurrentRating = new QLabel(tr("Current Rating:"), groupBox_gardasoft);
    label_gardasoftCurrentRating->setObjectName("label_gardasoftCurrentRating");
    spinBox_gardasoftCurrentRating = new QSpinBox(groupBox_gardasoft);
    spinBox_gardasoftCurrentRating->setObjectName("spinBox_gardasoftCurrentRating");
    // The range also limits loaded values: a stored 500 is shown, and later saved, as 350.
    spinBox_gardasoftCurrentRating->setRange(0, 350);
    spinBox_gardasoftCurrentRating->setSuffix(" mA");
    auto* lpGardaGrid = new QGridLayout(groupBox_gardasoft);
    lpGardaGrid->addWidget(label_16, 0, 0);
    lpGardaGrid->addWidget(lineEdit_gardasoftIPaddr, 0, 1);
    lpGardaGrid->addWidget(label_gardasoftCurrentRating, 1, 0);
    lpGardaGrid->addWidget(spinBox_gardasoftCurrentRating, 1, 1);
    lpGardaGrid->setRowStretch(2, 1);

    groupBox_advIllumination = new QGroupBox(tr("Advanced Illumination"), groupBox_enable);
    groupBox_advIllumination->setObjectName("groupBox_advIllumination");
    label_portY = new QLabel(tr("Port: "), groupBox_advIllumination);
    label_portY->setObjectName("label_portY");
    comboBox_advIllumPort = new QComboBox(groupBox_advIllumination);
    comboBox_advIllumPort->setObjectName("comboBox_advIllumPort");
    comboBox_advIllumPort->setMinimumWidth(200);
    auto* lpAdvGrid = new QGridLayout(groupBox_advIllumination);
    lpAdvGrid->addWidget(label_portY, 0, 0);
    lpAdvGrid->addWidget(comboBox_advIllumPort, 0, 1);
    lpAdvGrid->setRowStretch(1, 1);

    auto* lpGrid = new QGridLayout(groupBox_enable);
    auto* lpCtrlRow = new QHBoxLayout();
    lpCtrlRow->addWidget(label_7);
    lpCtrlRow->addWidget(comboBox_ctrl);
    lpCtrlRow->addStretch(1);
    lpGrid->addLayout(lpCtrlRow, 0, 0, 1, 2);
    lpGrid->addWidget(label_ctrlInitFile, 1, 0);
    auto* lpInitRow = new QHBoxLayout();
    lpInitRow->addWidget(lineEdit_ctrlInitFile);
    lpInitRow->addWidget(toolButton_ctrlInitFile);
    lpGrid->addLayout(lpInitRow, 1, 1);
    lpGrid->addWidget(groupBox_gardasoft, 2, 0);
    lpGrid->addWidget(groupBox_advIllumination, 2, 1);
    lpGrid->setRowStretch(3, 1);

    auto* lpLayout = new QVBoxLayout(this);
    lpLayout->addWidget(groupBox_enable);
}

// Anything other than "Gardasoft" gives the group LightingAdvIllum, an empty name included.
// showController(), loadControllerSettings() and saveSettings() make the same two-way choice, so a
// third controller needs a change in each of them.
QString tcLightingWidget::groupOf(const QString& arController)
{
    return arController == cpGardasoft ? QString("LightingGardasoft") : QString("LightingAdvIllum");
}

void tcLightingWidget::loadSettings(tpSettings apSettings)
{
    tpSettings lpSettings = apSettings ? apSettings : getSettings();
    // Groups nest, so this one must be ended before loadControllerSettings() opens the next;
    // otherwise the keys would be sought under "Lighting/LightingGardasoft".
    lpSettings->beginGroup("Lighting");
    const QString lcController = lpSettings->value("Controller", cpGardasoft).toString();
    int lnIndex = comboBox_ctrl->findData(lcController);
    if (lnIndex < 0) {
        // A stored name that matches no controller: the default one, so that saving never
        // writes an empty controller and its keys into the group "Lighting" itself.
        qWarning() << "tcLightingWidget::loadSettings: unknown lighting controller" << lcController
                   << "- using" << cpGardasoft;
        lnIndex = comboBox_ctrl->findData(QString(cpGardasoft));
    }
    {
        // Without the blocker the new index would run slot_comboBox_ctrl_changed(), which reads
        // the program's settings even when apSettings names others. The steps of that slot are
        // done by hand below.
        const QSignalBlocker lcBlock(comboBox_ctrl);
        comboBox_ctrl->setCurrentIndex(lnIndex);
    }
    showController(comboBox_ctrl->currentData().toString());
    // setChecked() does not emit clicked, so this needs no blocker.
    groupBox_enable->setChecked(lpSettings->value("enabled", false).toBool());
    groupBox_enable->setEnabled(mbEditable);
    lpSettings->endGroup();
    loadControllerSettings(comboBox_ctrl->currentData().toString(), lpSettings);
    mbChanged = false;
}

void tcLightingWidget::showController(const QString& arController)
{
    const bool lbGardasoft = arController == cpGardasoft;
    groupBox_gardasoft->setVisible(lbGardasoft);
    groupBox_advIllumination->setVisible(!lbGardasoft);
}

void tcLightingWidget::loadControllerSettings(const QString& arController, tpSettings apSettings)
{
    const bool lbGardasoft = arController == cpGardasoft;
    tpSettings lpSettings = apSettings ? apSettings : getSettings();
    lpSettings->beginGroup(groupOf(arController));
    QString lcInitFile = lpSettings->value("ControllerInitFile", QString()).toString();
    if (lbGardasoft) {
        // setValue() emits valueChanged for a new value, which would mark the page as changed. The
        // address needs no blocker, because setText() does not emit editingFinished.
        const QSignalBlocker lcBlock(spinBox_gardasoftCurrentRating);
        lineEdit_gardasoftIPaddr->setText(tcLightingIfaceGardasoft::decimalAddress(lpSettings->value("IP", QString()).toString()));
        spinBox_gardasoftCurrentRating->setValue(lpSettings->value("CurrentRating", 350).toInt());
    } else {
        const QString lcPort = lpSettings->value("Port", QString()).toString();
        const int lnPort = lcPort.isEmpty() ? -1 : comboBox_advIllumPort->findData(lcPort, Qt::UserRole,
                                                                                  Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (lnPort >= 0) {
            const QSignalBlocker lcBlock(comboBox_advIllumPort);
            comboBox_advIllumPort->setCurrentIndex(lnPort);
        }
    }
    lpSettings->endGroup();
    // With no stored file, the default is one in the application data folder named after the
    // controller. The next save stores this path explicitly.
    if (lcInitFile.isEmpty()) {
        lcInitFile = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                   + QString("/%1").arg(lbGardasoft ? "LightingGardasoft.ini" : "LightingAdvIllum.ini");
    }
    lineEdit_ctrlInitFile->setText(lcInitFile);
}

// Writes the common keys and then only the chosen controller's group, so the other controller's
// stored keys remain for the next time it is chosen.
void tcLightingWidget::saveSettings(tpSettings apSettings)
{
    const QString lcController = comboBox_ctrl->currentData().toString();
    tpSettings lpSettings = apSettings ? apSettings : getSettings();
    lpSettings->beginGroup("Lighting");
    lpSettings->setValue("Controller", lcController);
    // On a read-only page the on/off key is left as stored.
    if (mbEditable)
        lpSettings->setValue("enabled", groupBox_enable->isChecked());
    lpSettings->endGroup();
    lpSettings->beginGroup(groupOf(lcController));
    lpSettings->setValue("ControllerInitFile", lineEdit_ctrlInitFile->text());
    if (lcController == cpGardasoft) {
        // Decimal octets without padding; the input mask's dots alone are stored as empty, so
        // the controller reports "not configured" instead of trying to reach the address "...".
        lpSettings->setValue("IP", tcLightingIfaceGardasoft::decimalAddress(lineEdit_gardasoftIPaddr->text()));
        lpSettings->setValue("CurrentRating", spinBox_gardasoftCurrentRating->value());
    } else {
        lpSettings->setValue("Port", comboBox_advIllumPort->currentData().toString());
    }
    lpSettings->endGroup();
    // Writes the changes out now rather than at the settings object's own later flush.
    lpSettings->sync();
}

void tcLightingWidget::slot_groupBox_enable_changed(bool)
{
    mbChanged = true;
}

// The null pointer selects the program's settings, so an address typed earlier for this controller
// but not saved is replaced by the stored one.
void tcLightingWidget::slot_comboBox_ctrl_changed(int)
{
    const QString lcController = comboBox_ctrl->currentData().toString();
    showController(lcController);
    loadControllerSettings(lcController, tpSettings());
    mbChanged = true;
}

void tcLightingWidget::slot_lineEdit_gardasoftIPaddr_finished()
{
    mbChanged = true;
}

// Loading blocks the spin box's signals, so the load itself does not arrive here.
void tcLightingWidget::slot_spinBox_gardasoftCurrentRating_valueChanged(int)
{
    mbChanged = true;
}

void tcLightingWidget::slot_comboBox_addIllumPort_changed(int)
{
    mbChanged = true;
}
