/*
 * Builds the form that edits the settings group xyCtlr and carries its values between the controls
 * and the settings store. The constructor fills the port lists, loads the stored values and only
 * then connects the change signals, so that loading does not pass for an edit. Later edits set
 * isChanged, which saveSettings leaves as it is. The controller type picks the port keys that are
 * read and written, and decides whether the backlash is typed here or taken from the live stage
 * interface.
 */
#include "tcXYCtrlWidget.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "tcSettings.h"
#include "tcXYCtrlInterface.h"
#include "tcXYInterfaceProvider.h"
#include "tnTextFit.h"

namespace
{
const char* const cpGroup = "xyCtlr";

// Casts sideways from the window to the provider, so this page needs no knowledge of the main
// window's class. A null window, or one that is no provider, gives null; the page then works on
// the settings alone.
tcXYCtrlInterface* stageOf(QWidget* apMainWindow)
{
    auto* lpServices = dynamic_cast<tcXYInterfaceProvider*>(apMainWindow);
    return lpServices ? lpServices->xyInterface() : nullptr;
}
}

tcXYCtrlWidget::tcXYCtrlWidget(QWidget* apMainWindow, bool abEditable)
    : tcSettingsWidget(abEditable, apMainWindow)
    , isChanged(false)
    , mpXY(stageOf(apMainWindow))
    , mbEditable(abEditable)
{
    // A window of its own, over the main window, until the settings dialog takes it as a page.
    setWindowFlags(Qt::Window);
    buildForm();
    // The lists must be filled before loadSettings, because selectPort can only choose an entry
    // that is already there.
    fillPorts(comboBoxXYPort_X);
    fillPorts(comboBoxXYPort_Y);
    // The item's data is the enum value, which is stored as the type; the position in the list is
    // not.
    comboBoxXYType->addItem(tr("Newport ESP-301"), int(tcXYCtrlInterface::eESP301));
    comboBoxXYType->addItem(tr("Newport CONEX"), int(tcXYCtrlInterface::eConex));
    groupBoxXY->setEnabled(mbEditable);
    if (!mbEditable) {
        labelXYInitFile->hide();
        lineEditXYInitFile->hide();
        toolButtonXYInitFileBrowse->hide();
    }
    // Hidden, yet still in use: the position boxes carry xPos and yPos from loadSettings to
    // saveSettings.
    for (QWidget* lpHidden : std::initializer_list<QWidget*>{ labelXPos, doubleSpinBoxXPos, labelYPos, doubleSpinBoxYPos,
                                                               pushButtonHome1, pushButtonHome2 })
        lpHidden->hide();

    loadSettings();

    // The clicked signal reports user action only, so a setChecked call in a later loadSettings
    // does not come through here.
    connect(groupBoxXY, &QGroupBox::clicked, this, &tcXYCtrlWidget::slot_groupBoxXY_clicked);
    connect(comboBoxXYType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &tcXYCtrlWidget::slot_comboType_currentIndexChanged);
    connect(comboBoxXYPort_X, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &tcXYCtrlWidget::slot_comboPortX_currentIndexChanged);
    connect(comboBoxXYPort_Y, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &tcXYCtrlWidget::slot_comboPortY_currentIndexChanged);
    connect(toolButtonXYInitFileBrowse, &QToolButton::clicked, this, &tcXYCtrlWidget::slot_toolButtonXYInitFileBrowse_clicked);
    connect(pushButtonHome1, &QPushButton::clicked, this, &tcXYCtrlWidget::slot_pushButtonHome1_clicked);
    connect(pushButtonHome2, &QPushButton::clicked, this, &tcXYCtrlWidget::slot_pushButtonHome2_clicked);
    // Typed values count as changes too, so closing the dialog keeps them.
    connect(spinBoxJogSpeed, QOverload<int>::of(&QSpinBox::valueChanged), this, &tcXYCtrlWidget::slot_valueEdited);
    connect(doubleSpinBoxBacklash1, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &tcXYCtrlWidget::slot_valueEdited);
    connect(doubleSpinBoxBacklash2, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &tcXYCtrlWidget::slot_valueEdited);
    connect(lineEditXYInitFile, &QLineEdit::textChanged, this, &tcXYCtrlWidget::slot_valueEdited);
    // loadSettings calls the slot for the type directly, and that slot sets the flag although
    // nothing was edited.
    isChanged = false;
}

tcXYCtrlWidget::~tcXYCtrlWidget() = default;

// Makes a length box that resolves 0.00001 mm; a value is rounded to that, so 0.123456 becomes
// 0.12346. The range stays at Qt's 0 to 99.99 unless the caller sets another.
QDoubleSpinBox* tcXYCtrlWidget::millimetreBox(const char* apName, QWidget* apParent)
{
    auto* lpBox = new QDoubleSpinBox(apParent);
    lpBox->setObjectName(apName);
    lpBox->setDecimals(5);
    lpBox->setSuffix(" mm");
    return lpBox;
}

void tcXYCtrlWidget::buildForm()
{
    setObjectName("tcXYCtrlWidget");
    setWindowTitle(tr("XY Axis Controller"));
    resize(561, 423);
    QFont lcBold = font();
    lcBold.setPointSize(8);
    lcBold.setBold(true);
    setFont(lcBold);

    groupBoxXY = new QGroupBox(tr("XY Axis Controller Settings"), this);
    groupBoxXY->setObjectName("groupBoxXY");
    groupBoxXY->setCheckable(true);
    auto* lpInner = new QWidget(groupBoxXY);
    QFont lcNormal = lcBold;
    lcNormal.setBold(false);
    lpInner->setFont(lcNormal);

    auto makeLabel = [lpInner](const QString& arText, const char* apName) {
        auto* lpLabel = new QLabel(arText, lpInner);
        lpLabel->setObjectName(apName);
        return lpLabel;
    };
    label_type = makeLabel(tr("Type"), "label_type");
    comboBoxXYType = new QComboBox(lpInner);
    comboBoxXYType->setObjectName("comboBoxXYType");
    comboBoxXYType->setMinimumWidth(200);
    label_portX = makeLabel(tr("Port"), "label_portX");
    comboBoxXYPort_X = new QComboBox(lpInner);
    comboBoxXYPort_X->setObjectName("comboBoxXYPort_X");
    comboBoxXYPort_X->setMinimumWidth(200);
    labelSNX = makeLabel(QString(), "labelSNX");
    label_portY = makeLabel(tr("Port"), "label_portY");
    comboBoxXYPort_Y = new QComboBox(lpInner);
    comboBoxXYPort_Y->setObjectName("comboBoxXYPort_Y");
    comboBoxXYPort_Y->setMinimumWidth(200);
    labelSNY = makeLabel(QString(), "labelSNY");
    label_6 = makeLabel(tr("Jog Speed"), "label_6");
    spinBoxJogSpeed = new QSpinBox(lpInner);
    spinBoxJogSpeed->setObjectName("spinBoxJogSpeed");
    label_25 = makeLabel(tr("Backlash 1"), "label_25");
    doubleSpinBoxBacklash1 = millimetreBox("doubleSpinBoxBacklash1", lpInner);
    label_26 = makeLabel(tr("Backlash 2"), "label_26");
    doubleSpinBoxBacklash2 = millimetreBox("doubleSpinBoxBacklash2", lpInner);
    labelXYInitFile = makeLabel(tr("XY Controller Initialization File"), "labelXYInitFile");
    lineEditXYInitFile = new QLineEdit(lpInner);
    lineEditXYInitFile->setObjectName("lineEditXYInitFile");
    tnTextFit::followText(lineEditXYInitFile);
    toolButtonXYInitFileBrowse = new QToolButton(lpInner);
    toolButtonXYInitFileBrowse->setObjectName("toolButtonXYInitFileBrowse");
    toolButtonXYInitFileBrowse->setText("...");
    labelXPos = makeLabel(tr("X Position"), "labelXPos");
    doubleSpinBoxXPos = millimetreBox("doubleSpinBoxXPos", lpInner);
    labelYPos = makeLabel(tr("Y Position"), "labelYPos");
    doubleSpinBoxYPos = millimetreBox("doubleSpinBoxYPos", lpInner);
    pushButtonHome1 = new QPushButton(tr("HOME"), lpInner);
    pushButtonHome1->setObjectName("pushButtonHome1");
    pushButtonHome2 = new QPushButton(tr("HOME"), lpInner);
    pushButtonHome2->setObjectName("pushButtonHome2");

    // Columns 0 and 1 take speed, backlash and position, 2 and 3 the type and the ports. Hidden
    // controls take no room, so the position rows close up.
    auto* lpGrid = new QGridLayout(lpInner);
    lpGrid->addWidget(label_type, 0, 2);
    lpGrid->addWidget(comboBoxXYType, 0, 3);
    lpGrid->addWidget(label_portX, 1, 2);
    lpGrid->addWidget(comboBoxXYPort_X, 1, 3);
    lpGrid->addWidget(labelSNX, 1, 4);
    lpGrid->addWidget(label_portY, 2, 2);
    lpGrid->addWidget(comboBoxXYPort_Y, 2, 3);
    lpGrid->addWidget(labelSNY, 2, 4);
    lpGrid->addWidget(label_6, 1, 0);
    lpGrid->addWidget(spinBoxJogSpeed, 1, 1);
    lpGrid->addWidget(label_25, 2, 0);
    lpGrid->addWidget(doubleSpinBoxBacklash1, 2, 1);
    lpGrid->addWidget(label_26, 3, 0);
    lpGrid->addWidget(doubleSpinBoxBacklash2, 3, 1);
    lpGrid->addWidget(labelXPos, 4, 0);
    lpGrid->addWidget(doubleSpinBoxXPos, 4, 1);
    lpGrid->addWidget(pushButtonHome1, 4, 2);
    lpGrid->addWidget(labelYPos, 5, 0);
    lpGrid->addWidget(doubleSpinBoxYPos, 5, 1);
    lpGrid->addWidget(pushButtonHome2, 5, 2);
    lpGrid->addWidget(labelXYInitFile, 6, 0, 1, 2);
    lpGrid->addWidget(lineEditXYInitFile, 6, 2, 1, 2);
    lpGrid->addWidget(toolButtonXYInitFileBrowse, 6, 4);
    lpGrid->setRowStretch(7, 1);
    lpGrid->setColumnStretch(3, 1);

    auto* lpGroupLayout = new QVBoxLayout(groupBoxXY);
    lpGroupLayout->addWidget(lpInner);
    auto* lpLayout = new QVBoxLayout(this);
    lpLayout->addWidget(groupBoxXY);
}

void tcXYCtrlWidget::fillPorts(QComboBox* apCombo)
{
    apCombo->clear();
    // The first entry has no data, so currentData gives an empty string for it and saving then
    // stores an empty port name.
    apCombo->addItem(tr("Select a COM port"));
    // The user sees the name with its description, while the data holds the bare name that is
    // stored and searched for. A port COM3 described as USB Serial Port shows as COM3:USB Serial
    // Port and has COM3 as its data.
    for (const QSerialPortInfo& lcInfo : QSerialPortInfo::availablePorts())
        apCombo->addItem(QString("%1:%2").arg(lcInfo.portName(), lcInfo.description()), lcInfo.portName());
}

// Leaves the selection alone when the name is empty or the port is not in the list; on a new page
// that is the placeholder entry.
void tcXYCtrlWidget::selectPort(QComboBox* apCombo, const QString& arPort)
{
    if (arPort.isEmpty())
        return;
    const int lnIndex = apCombo->findData(arPort, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (lnIndex >= 0)
        apCombo->setCurrentIndex(lnIndex);
}

// Begins with the type, since it decides which port keys are read. The group stays open over all
// the reads and has to be closed again, because later users of the same settings object would
// otherwise get their keys prefixed.
void tcXYCtrlWidget::loadSettings(tpSettings apSettings)
{
    tpSettings lpSettings = apSettings ? apSettings : getSettings();
    lpSettings->beginGroup(cpGroup);
    // The default 1 is eConex. A stored type that the list does not know leaves the combo box as
    // it is, but its ports are still read as for CONEX.
    const int lnType = lpSettings->value("type", 1).toInt();
    const int lnTypeIndex = comboBoxXYType->findData(lnType);
    if (lnTypeIndex >= 0)
        comboBoxXYType->setCurrentIndex(lnTypeIndex);
    if (lnType == tcXYCtrlInterface::eESP301) {
        selectPort(comboBoxXYPort_X, lpSettings->value("port", QString()).toString());
    } else {
        selectPort(comboBoxXYPort_X, lpSettings->value("portX", QString()).toString());
        selectPort(comboBoxXYPort_Y, lpSettings->value("portY", QString()).toString());
    }
    doubleSpinBoxBacklash1->setValue(lpSettings->value("backlash1", 0.0).toDouble());
    doubleSpinBoxBacklash2->setValue(lpSettings->value("backlash2", 0.0).toDouble());
    // Called directly, since the combo box sends no signal when the index stays the same. It has
    // to follow the two backlash values above: for CONEX it replaces them with those from the
    // stage interface.
    slot_comboType_currentIndexChanged(comboBoxXYType->currentIndex());
    groupBoxXY->setChecked(lpSettings->value("enabled", false).toBool());
    // The ranges go first because a spin box clamps what it is given. With a limit of 24, a stored
    // position of 30 becomes 24.
    doubleSpinBoxXPos->setRange(0.0, lpSettings->value("xLimit", 24.0).toDouble());
    doubleSpinBoxYPos->setRange(0.0, lpSettings->value("yLimit", 24.0).toDouble());
    doubleSpinBoxXPos->setValue(lpSettings->value("xPos", 0.0).toDouble());
    doubleSpinBoxYPos->setValue(lpSettings->value("yPos", 0.0).toDouble());
    spinBoxJogSpeed->setValue(lpSettings->value("speed", 1).toInt());
    lineEditXYInitFile->setText(lpSettings->value("xyInitFile", QString()).toString());
    lpSettings->endGroup();
}

void tcXYCtrlWidget::saveSettings(tpSettings apSettings)
{
    tpSettings lpSettings = apSettings ? apSettings : getSettings();
    lpSettings->beginGroup(cpGroup);
    const int lnType = comboBoxXYType->currentData().toInt();
    lpSettings->setValue("type", lnType);
    // Writes the port keys of the chosen type only, so the ports stored for the other type survive
    // a change of type. The X combo box doubles as the single port of an ESP301.
    if (lnType == tcXYCtrlInterface::eESP301) {
        lpSettings->setValue("port", comboBoxXYPort_X->currentData().toString());
    } else {
        lpSettings->setValue("portX", comboBoxXYPort_X->currentData().toString());
        lpSettings->setValue("portY", comboBoxXYPort_Y->currentData().toString());
    }
    lpSettings->setValue("xPos", doubleSpinBoxXPos->value());
    lpSettings->setValue("yPos", doubleSpinBoxYPos->value());
    lpSettings->setValue("speed", spinBoxJogSpeed->value());
    lpSettings->setValue("backlash1", doubleSpinBoxBacklash1->value());
    lpSettings->setValue("backlash2", doubleSpinBoxBacklash2->value());
    lpSettings->setValue("xyInitFile", lineEditXYInitFile->text());
    // A page that cannot be edited leaves the stored switch alone, while the values above are
    // written in either case.
    if (mbEditable)
        lpSettings->setValue("enabled", groupBoxXY->isChecked());
    lpSettings->endGroup();
    lpSettings->sync();
}

// Fits the form to the selected type; it runs on a user's choice and from loadSettings. The index
// argument is ignored, because the item's data tells the type.
void tcXYCtrlWidget::slot_comboType_currentIndexChanged(int)
{
    const bool lbConex = comboBoxXYType->currentData().toInt() == tcXYCtrlInterface::eConex;
    comboBoxXYPort_Y->setVisible(lbConex);
    label_portY->setVisible(lbConex);
    labelSNY->setVisible(lbConex);
    labelSNX->setVisible(lbConex);
    label_portX->setText(lbConex ? tr("X Port") : tr("Port"));
    label_portY->setText(lbConex ? tr("Y Port") : tr("Port"));
    doubleSpinBoxBacklash1->setEnabled(!lbConex);
    doubleSpinBoxBacklash2->setEnabled(!lbConex);
    if (lbConex && mpXY) {
        // Values the controllers report; they are not typed on this page.
        const QSignalBlocker lcBlock1(doubleSpinBoxBacklash1);
        // The blockers hold until this block ends and keep slot_valueEdited from running for
        // values that nobody typed.
        const QSignalBlocker lcBlock2(doubleSpinBoxBacklash2);
        doubleSpinBoxBacklash1->setValue(mpXY->backlash(1));
        doubleSpinBoxBacklash2->setValue(mpXY->backlash(2));
        labelSNX->setText(mpXY->axisId(1));
        labelSNY->setText(mpXY->axisId(2));
    }
    isChanged = true;
}

void tcXYCtrlWidget::slot_groupBoxXY_clicked(bool)
{
    isChanged = true;
}

void tcXYCtrlWidget::slot_comboPortX_currentIndexChanged(int)
{
    isChanged = true;
}

void tcXYCtrlWidget::slot_comboPortY_currentIndexChanged(int)
{
    isChanged = true;
}

// Serves int, double and text signals alike, since a slot may take fewer arguments than the signal
// sends.
void tcXYCtrlWidget::slot_valueEdited()
{
    isChanged = true;
}

void tcXYCtrlWidget::slot_toolButtonXYInitFileBrowse_clicked()
{
    if (!mbEditable)
        return;
    const QString lcFile = QFileDialog::getOpenFileName(this, tr("Select XY Initialization File"),
                                                        lineEditXYInitFile->text(),
                                                        "Ini files (*.ini);;Text files (*.txt)");
    // A cancelled dialog returns an empty string, which must not wipe the present path.
    if (lcFile.isEmpty())
        return;
    lineEditXYInitFile->setText(lcFile);
    // Set here as well, because textChanged stays silent when the same file is picked again.
    isChanged = true;
}

void tcXYCtrlWidget::slot_pushButtonHome1_clicked()
{
    // The page never shows its HOME buttons.
}

void tcXYCtrlWidget::slot_pushButtonHome2_clicked()
{
}
