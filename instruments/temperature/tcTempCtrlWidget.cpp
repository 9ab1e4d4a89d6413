/*
 * Builds the settings page of one temperature controller, fills it from stored settings and shows
 * the controller's live readings. Edits go to the controller as requests that return at once; the
 * page keeps their numbers, and its result slots use them to tell its own answers from those other
 * users of the controller asked for. Picking a model or port starts a connection, and the set
 * values are read again when its result arrives. A repeating timer repaints the readings the
 * controller object already holds. A number box is saved only after it has held a stored, read or
 * edited value, so untouched defaults stay out of the settings.
 */
#include "tcTempCtrlWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextStream>
#include <QTimerEvent>
#include <QToolButton>

#include "tcTextReport.h"
#include "tcSettings.h"
#include "tcTempCtrlInterface.h"
#include "tnTextFit.h"

namespace
{
// Milliseconds between repaints. Each repaint also asks for the output enable when no such read is
// pending, so this value paces that serial traffic too.
const int cnRefreshMs = 1000;
const char* const cpNotConnected = "<not connected>";

// The parent owns the label. Without a name the object name stays empty.
QLabel* label(const QString& arText, QWidget* apParent, const char* apName = nullptr)
{
    auto* lpLabel = new QLabel(arText, apParent);
    if (apName)
        lpLabel->setObjectName(apName);
    return lpLabel;
}

// For fields that the page fills from code and the user can only select and copy.
QLineEdit* readOnlyEdit(const char* apName, QWidget* apParent)
{
    auto* lpEdit = new QLineEdit(apParent);
    lpEdit->setObjectName(apName);
    lpEdit->setReadOnly(true);
    return lpEdit;
}
}

// The controller may be null: the page then takes the cuvette type for its title, settings group
// and defaults, and the slots that would send something return early.
tcTempCtrlWidget::tcTempCtrlWidget(tcTempCtrlInterface* apCtrl, bool abEditable, QWidget* apParent)
    : tcSettingsWidget(abEditable, apParent)
    , mpCtrl(apCtrl)
    , meType(apCtrl ? apCtrl->type() : tnSystem::eCuvetteTempCtrl)
    , mbEditable(abEditable)
{
    buildForm();

    groupBox_main->setTitle(tr("%1 Settings").arg(tempCtrlTypeName(meType)));
    comboBox_model->addItems({ "5R6-900", "5R6-912" });
    // Row 0 carries no item data, so choosing it gives an empty port name, which requestPort()
    // takes as "close the port".
    comboBox_port->addItem(tr("Select a COM port"));
    // The visible text includes the description, but the bare port name travels as item data. An
    // entry shown as "COM3:USB Serial Port" is stored and opened as "COM3".
    for (const QSerialPortInfo& lcInfo : QSerialPortInfo::availablePorts())
        comboBox_port->addItem(QString("%1:%2").arg(lcInfo.portName(), lcInfo.description()), lcInfo.portName());

    if (!mbEditable) {
        pushButton_showSettings->hide();
        label_ctrlInitFile->hide();
        lineEdit_ctrlInitFile->hide();
        toolButton_ctrlInitFile->hide();
    }
    groupBoxRegisters->setEnabled(mbEditable);

    // Loading comes before the connects below. Otherwise, restoring the model and port would run
    // the combo box slots, mark the page as changed and connect the port again.
    loadSettings();
    refreshValues();

    comboBox_port->setEnabled(mbEditable);
    groupBox_main->setEnabled(mbEditable);

    if (mpCtrl) {
        connect(mpCtrl, &tcTempCtrlInterface::sig_updateTempCtrl_status, this, &tcTempCtrlWidget::slot_updateTempCtrl_status);
        connect(mpCtrl, &tcTempCtrlInterface::sig_updateTempCtrl_values, this, &tcTempCtrlWidget::slot_updateTempCtrl_values);
        // The first refresh's results come after construction, so they write nothing back.
        connect(mpCtrl, &tcTempCtrlInterface::sig_portResult, this, &tcTempCtrlWidget::slot_portResult);
        // These signals reach every listener of the controller, so the slots compare the request
        // number before they touch the form.
        connect(mpCtrl, &tcTempCtrlInterface::sig_registerRead, this, &tcTempCtrlWidget::slot_registerRead);
        connect(mpCtrl, &tcTempCtrlInterface::sig_registerWritten, this, &tcTempCtrlWidget::slot_registerWritten);
        connect(mpCtrl, &tcTempCtrlInterface::sig_registersSaved, this, &tcTempCtrlWidget::slot_registersSaved);
    }
    // clicked() comes from the user and not from setChecked(), so loading the stored state does
    // not mark the page as changed.
    connect(groupBox_main, &QGroupBox::clicked, this, &tcTempCtrlWidget::slot_groupBox_main_clicked);
    connect(comboBox_model, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &tcTempCtrlWidget::slot_comboModel_currentIndexChanged);
    connect(comboBox_port, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &tcTempCtrlWidget::slot_comboPort_currentIndexChanged);
    connect(toolButton_ctrlInitFile, &QToolButton::clicked, this, &tcTempCtrlWidget::slot_toolButton_ctrlInitFile_clicked);
    // A typed path counts as a change too, so closing the dialog keeps it.
    connect(lineEdit_ctrlInitFile, &QLineEdit::textEdited, this, [this] { markChanged(); });
    for (QDoubleSpinBox* lpBox : { doubleSpinBox_setTemp, doubleSpinBox_P, doubleSpinBox_I, doubleSpinBox_D, doubleSpinBox_voltage })
        connect(lpBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &tcTempCtrlWidget::slot_doubleSpinBox_changed);
    connect(pushButton_showSettings, &QPushButton::clicked, this, &tcTempCtrlWidget::slot_pushButton_showSettings);
    connect(lineEdit_normStatus, &QLineEdit::editingFinished, this, [this] { markChanged(); });
    connect(pushButtonRegWrite, &QPushButton::clicked, this, &tcTempCtrlWidget::slot_writeRegister);
    connect(pushButtonRegRead, &QPushButton::clicked, this, &tcTempCtrlWidget::slot_readRegister);
    // clicked() is used here as well so that ticking the box from a register read does not send a
    // write back to the controller.
    connect(checkBox_outputEnable, &QCheckBox::clicked, this, &tcTempCtrlWidget::slot_outputEnable);

    // Gives the fields and the settings group their first state. If refreshValues() has already
    // asked for the output enable, this call does not ask again.
    slot_updateTempCtrl_status(meType);
    slot_updateTempCtrl_values(meType);
}

tcTempCtrlWidget::~tcTempCtrlWidget() = default;

// The box limits and rounds whatever is put into it: 1200 becomes 1000, and 37.456 becomes 37.46.
// It starts as a child of the page and moves to its group box when it is added to that group's
// layout.
QDoubleSpinBox* tcTempCtrlWidget::makeNumberBox(const char* apName)
{
    auto* lpBox = new QDoubleSpinBox(this);
    lpBox->setObjectName(apName);
    lpBox->setDecimals(2);
    lpBox->setRange(0.0, 1000.0);
    lpBox->setSingleStep(0.01);
    return lpBox;
}

// Must run before anything else in the constructor, because loading, saving and numberKeys() use
// these widgets without a null check. It only creates and arranges them; the connections and
// values come later.
void tcTempCtrlWidget::buildForm()
{
    setObjectName("tcTempCtrlWidget");
    setWindowTitle(tr("Temperature Control"));

    groupBox_main = new QGroupBox(this);
    groupBox_main->setObjectName("groupBox_main");
    groupBox_main->setCheckable(true);
    comboBox_model = new QComboBox(groupBox_main);
    comboBox_model->setObjectName("comboBox_model");
    comboBox_port = new QComboBox(groupBox_main);
    comboBox_port->setObjectName("comboBox_port");
    comboBox_port->setMinimumWidth(200);
    pushButton_showSettings = new QPushButton(tr("Show Settings"), groupBox_main);
    pushButton_showSettings->setObjectName("pushButton_showSettings");
    label_ctrlInitFile = label(tr("Controller Initialization File"), groupBox_main, "label_ctrlInitFile");
    lineEdit_ctrlInitFile = new QLineEdit(groupBox_main);
    lineEdit_ctrlInitFile->setObjectName("lineEdit_ctrlInitFile");
    tnTextFit::followText(lineEdit_ctrlInitFile);
    toolButton_ctrlInitFile = new QToolButton(groupBox_main);
    toolButton_ctrlInitFile->setObjectName("toolButton_ctrlInitFile");
    toolButton_ctrlInitFile->setText("...");

    groupBox_settings = new QGroupBox(tr("Settings"), groupBox_main);
    groupBox_settings->setObjectName("groupBox_settings");
    doubleSpinBox_setTemp = makeNumberBox("doubleSpinBox_setTemp");
    doubleSpinBox_P = makeNumberBox("doubleSpinBox_P");
    doubleSpinBox_I = makeNumberBox("doubleSpinBox_I");
    doubleSpinBox_D = makeNumberBox("doubleSpinBox_D");
    doubleSpinBox_voltage = makeNumberBox("doubleSpinBox_voltage");
    lineEdit_normStatus = readOnlyEdit("lineEdit_normStatus", groupBox_settings);
    lineEdit_normStatus->setMaximumWidth(60);
    checkBox_outputEnable = new QCheckBox(tr("Output Enable"), groupBox_settings);
    checkBox_outputEnable->setObjectName("checkBox_outputEnable");

    auto* lpPid = new QGroupBox(tr("PID Control"), groupBox_settings);
    lpPid->setObjectName("groupBox_pid");
    auto* lpPidGrid = new QGridLayout(lpPid);
    lpPidGrid->addWidget(label(tr("P (BW)"), lpPid), 0, 0);
    lpPidGrid->addWidget(doubleSpinBox_P, 0, 1);
    lpPidGrid->addWidget(label(tr("I (Gain)"), lpPid), 1, 0);
    lpPidGrid->addWidget(doubleSpinBox_I, 1, 1);
    lpPidGrid->addWidget(label(tr("D (Gain)"), lpPid), 2, 0);
    lpPidGrid->addWidget(doubleSpinBox_D, 2, 1);

    auto* lpSettingsGrid = new QGridLayout(groupBox_settings);
    lpSettingsGrid->addWidget(label(tr("Set Temperature"), groupBox_settings), 0, 0);
    lpSettingsGrid->addWidget(doubleSpinBox_setTemp, 0, 1);
    lpSettingsGrid->addWidget(lpPid, 1, 0, 1, 2);
    lpSettingsGrid->addWidget(label(tr("Switch Voltage"), groupBox_settings), 2, 0);
    lpSettingsGrid->addWidget(doubleSpinBox_voltage, 2, 1);
    lpSettingsGrid->addWidget(label(tr("Normal Status"), groupBox_settings), 3, 0);
    lpSettingsGrid->addWidget(lineEdit_normStatus, 3, 1);
    lpSettingsGrid->addWidget(checkBox_outputEnable, 4, 0, 1, 2);

    groupBox_values = new QGroupBox(tr("Current Values"), groupBox_main);
    groupBox_values->setObjectName("groupBox_values");
    lineEdit_currTemp = readOnlyEdit("lineEdit_currTemp", groupBox_values);
    lineEdit_currVoltage = readOnlyEdit("lineEdit_currVoltage", groupBox_values);
    lineEdit_currOutput = readOnlyEdit("lineEdit_currOutput", groupBox_values);
    lineEdit_currStatus = readOnlyEdit("lineEdit_currStatus", groupBox_values);
    auto* lpValuesGrid = new QGridLayout(groupBox_values);
    lpValuesGrid->addWidget(label(tr("Temperature"), groupBox_values), 0, 0);
    lpValuesGrid->addWidget(lineEdit_currTemp, 0, 1);
    lpValuesGrid->addWidget(label(tr("Voltage"), groupBox_values), 1, 0);
    lpValuesGrid->addWidget(lineEdit_currVoltage, 1, 1);
    lpValuesGrid->addWidget(label(tr("Output"), groupBox_values), 2, 0);
    lpValuesGrid->addWidget(lineEdit_currOutput, 2, 1);
    lpValuesGrid->addWidget(label(tr("Status"), groupBox_values), 3, 0);
    lpValuesGrid->addWidget(lineEdit_currStatus, 3, 1);
    lpValuesGrid->setRowStretch(4, 1);

    groupBoxRegisters = new QGroupBox(tr("Registers"), groupBox_main);
    groupBoxRegisters->setObjectName("groupBoxRegisters");
    lineEditRegAddr = new QLineEdit(groupBoxRegisters);
    lineEditRegAddr->setObjectName("lineEditRegAddr");
    // The mask admits hex digits in either case. registerCommand() still checks the text, since an
    // unfinished entry can be read from the field, and turns it into the lower case the protocol
    // uses.
    lineEditRegAddr->setInputMask("HH");
    lineEditRegAddr->setMaxLength(2);
    lineEditRegAddr->setPlaceholderText(tr("2 digit Hex value"));
    lineEditRegVal = new QLineEdit(groupBoxRegisters);
    lineEditRegVal->setObjectName("lineEditRegVal");
    pushButtonRegRead = new QPushButton(tr("Read"), groupBoxRegisters);
    pushButtonRegRead->setObjectName("pushButtonRegRead");
    pushButtonRegWrite = new QPushButton(tr("Write"), groupBoxRegisters);
    pushButtonRegWrite->setObjectName("pushButtonRegWrite");
    auto* lpRegGrid = new QGridLayout(groupBoxRegisters);
    lpRegGrid->addWidget(label(tr("Address (Hex)"), groupBoxRegisters), 0, 0);
    lpRegGrid->addWidget(lineEditRegAddr, 0, 1);
    lpRegGrid->addWidget(pushButtonRegRead, 0, 2);
    lpRegGrid->addWidget(label(tr("Value (Decimal)"), groupBoxRegisters), 1, 0);
    lpRegGrid->addWidget(lineEditRegVal, 1, 1);
    lpRegGrid->addWidget(pushButtonRegWrite, 1, 2);

    auto* lpMainGrid = new QGridLayout(groupBox_main);
    lpMainGrid->addWidget(label(tr("Model:"), groupBox_main, "label_model"), 0, 0);
    lpMainGrid->addWidget(comboBox_model, 0, 1);
    lpMainGrid->addWidget(label(tr("Port:"), groupBox_main, "label_port"), 0, 2);
    lpMainGrid->addWidget(comboBox_port, 0, 3);
    lpMainGrid->addWidget(pushButton_showSettings, 0, 4);
    lpMainGrid->addWidget(label_ctrlInitFile, 1, 0, 1, 2);
    lpMainGrid->addWidget(lineEdit_ctrlInitFile, 1, 2, 1, 2);
    lpMainGrid->addWidget(toolButton_ctrlInitFile, 1, 4);
    lpMainGrid->addWidget(groupBox_settings, 2, 0, 1, 2);
    lpMainGrid->addWidget(groupBox_values, 2, 2, 1, 3);
    lpMainGrid->addWidget(groupBoxRegisters, 3, 0, 1, 5);
    // Spare width goes to the column of the port list, whose entries carry the long descriptions.
    lpMainGrid->setColumnStretch(3, 1);

    auto* lpLayout = new QGridLayout(this);
    lpLayout->addWidget(groupBox_main, 0, 0);
    // The empty row below takes the spare height, which keeps the form at the top of the page.
    lpLayout->setRowStretch(1, 1);
}

// The name comes from the shared defaults, so every place that uses them reads and writes the same
// settings group.
QString tcTempCtrlWidget::groupName() const
{
    return QString::fromLatin1(tcTempCtrlInterface::defaultsFor(meType).mpGroup);
}

// Ties each number box to its settings key, default and register. Loading, saving, reading and
// writing all walk this list, so a new set value needs a box in buildForm() and one row here. The
// list is built anew on each call and holds the widget pointers of that moment.
QList<tcTempCtrlWidget::tsNumberKey> tcTempCtrlWidget::numberKeys() const
{
    const tsTempCtrlDefaults lsDefaults = tcTempCtrlInterface::defaultsFor(meType);
    return { { doubleSpinBox_setTemp, "SetTemp", lsDefaults.mdSetTemp, tcTempCtrlInterface::eSetTemp },
             { doubleSpinBox_P, "PID-P", lsDefaults.mdP, tcTempCtrlInterface::ePropBW },
             { doubleSpinBox_I, "PID-I", lsDefaults.mdI, tcTempCtrlInterface::eIntGain },
             { doubleSpinBox_D, "PID-D", lsDefaults.mdD, tcTempCtrlInterface::eDevGain },
             { doubleSpinBox_voltage, "SwitchVoltage", lsDefaults.mdSwitchVolt, tcTempCtrlInterface::eSwitchVolt } };
}

// Without an argument the page's own settings are used. Once the connects have been made, a
// changed model or port selection in here also runs the combo box slots and so starts a
// connection.
void tcTempCtrlWidget::loadSettings(tpSettings apSettings)
{
    const tsTempCtrlDefaults lsDefaults = tcTempCtrlInterface::defaultsFor(meType);
    tpSettings lpSettings = apSettings ? apSettings : getSettings();
    lpSettings->beginGroup(groupName());
    // The list is not editable, so a stored model that it does not contain leaves the selection as
    // it was.
    comboBox_model->setCurrentText(lpSettings->value("Model", lsDefaults.mpModel).toString());
    QString lcInitFile = lpSettings->value("ControllerInitFile", QString()).toString();
    // An empty or absent path falls back to a file named after the settings group in the
    // application's data folder.
    if (lcInitFile.isEmpty())
        lcInitFile = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QString("/%1.ini").arg(groupName());
    lineEdit_ctrlInitFile->setText(lcInitFile);
    const QString lcPort = lpSettings->value("port", QString()).toString();
    // The search starts at 1 to pass over the prompt row. If the stored port is not present on
    // this computer, the selection stays unchanged.
    for (int i = 1; i < comboBox_port->count(); ++i) {
        if (comboBox_port->itemData(i).toString() == lcPort && !lcPort.isEmpty()) {
            comboBox_port->setCurrentIndex(i);
            break;
        }
    }
    lineEdit_normStatus->setText(lpSettings->value("NormalStatus", "0xa").toString());
    checkBox_outputEnable->setChecked(lpSettings->value("OutputEnabled", false).toBool());
    groupBox_main->setChecked(lpSettings->value("enabled", lsDefaults.mbEnabled).toBool());
    groupBox_main->setEnabled(mbEditable);
    // Until the controller is read, the boxes show the stored values (or the defaults the
    // controller gets when none are stored).
    for (const tsNumberKey& lrNumber : numberKeys()) {
        // Stays false both for a missing key and for text that is not a number; either way the
        // default is shown.
        bool lbOk = false;
        const double ldValue = lpSettings->value(lrNumber.mpKey).toDouble(&lbOk);
        setNumberBox(lrNumber.mpBox, lbOk ? ldValue : lrNumber.mdDefault);
        // A box showing a mere default is not marked as held, so saveSettings() leaves its key
        // alone. Removing the mark matters on a second load, when the box may still be held from
        // before.
        if (lbOk)
            mvHeldBoxes.insert(lrNumber.mpBox);
        else
            mvHeldBoxes.remove(lrNumber.mpBox);
    }
    lpSettings->endGroup();
}

void tcTempCtrlWidget::saveSettings(tpSettings apSettings)
{
    tpSettings lpSettings = apSettings ? apSettings : getSettings();
    lpSettings->beginGroup(groupName());
    lpSettings->setValue("Model", comboBox_model->currentText());
    lpSettings->setValue("ControllerInitFile", lineEdit_ctrlInitFile->text());
    lpSettings->setValue("enabled", groupBox_main->isChecked());
    // The prompt row has no data and is stored as an empty port name.
    lpSettings->setValue("port", comboBox_port->currentData().toString());
    for (const tsNumberKey& lrNumber : numberKeys()) {
        // Skipping a box leaves its stored key as it is; it does not erase it.
        if (mvHeldBoxes.contains(lrNumber.mpBox))
            lpSettings->setValue(lrNumber.mpKey, lrNumber.mpBox->value());
    }
    lpSettings->setValue("NormalStatus", lineEdit_normStatus->text());
    lpSettings->setValue("OutputEnabled", checkBox_outputEnable->isChecked());
    lpSettings->endGroup();
    // Writes the values out now, without waiting for the settings object to do so later.
    lpSettings->sync();
}

// A value read from the controller is shown without being written back to it.
void tcTempCtrlWidget::setNumberBox(QDoubleSpinBox* apBox, double adValue)
{
    // With signals blocked, slot_doubleSpinBox_changed() does not run. The page is therefore not
    // marked as changed, and the caller has to update mvHeldBoxes itself.
    const QSignalBlocker lcBlock(apBox);
    apBox->setValue(adValue);
}

// Asks for the five set values and the output enable, and returns before any of them is known;
// slot_registerRead() fills the form as the answers arrive. Does nothing unless the port is open.
void tcTempCtrlWidget::refreshValues()
{
    if (!mpCtrl || mpCtrl->portResult() != 1)
        return;
    // Started with the first open port and not stopped again in this code; timerEvent() checks the
    // port on each tick instead.
    if (!mcRefreshTimer.isActive())
        mcRefreshTimer.start(cnRefreshMs, this);
    // The returned request number is the key under which the answer later finds its box.
    for (const tsNumberKey& lrNumber : numberKeys())
        mvBoxReads.insert(mpCtrl->requestGet(tcTempCtrlInterface::teRegister(lrNumber.mnRegister)), lrNumber.mpBox);
    mvOutputEnableReads.insert(mpCtrl->requestGet(tcTempCtrlInterface::eOutputEnable));
}

// True while anything this page asked for is unanswered; a request number of 0 means none is
// pending. The repeated output-enable read counts too, so this can turn true briefly without any
// user action.
bool tcTempCtrlWidget::isWaiting() const
{
    return mbConnecting || !mvBoxReads.isEmpty() || !mvOutputEnableReads.isEmpty() || !mvWrites.isEmpty()
        || mnRegisterRead != 0 || mnRegisterWrite != 0 || mnDump != 0;
}

// The result argument is not needed, because the three calls below look at portResult()
// themselves. After a failed connection they request nothing and show the not-connected state.
void tcTempCtrlWidget::slot_portResult(bool)
{
    if (!mbConnecting)
        return;   // another page's or the window's connection
    mbConnecting = false;
    refreshValues();
    slot_updateTempCtrl_status(meType);
    slot_updateTempCtrl_values(meType);
}

// Sorts an answer by who asked: a number box, the output enable or the Read button. A number found
// in none of these belongs to another user of the controller and is ignored.
void tcTempCtrlWidget::slot_registerRead(int anRequest, bool abValid, int anValue)
{
    // take() also removes the entry, so a failed read no longer counts as pending in isWaiting().
    // For an unknown number it returns null and the next branch is tried.
    if (QDoubleSpinBox* lpBox = mvBoxReads.take(anRequest)) {
        // A read that failed keeps what the box held, so saving never stores a value the
        // controller did not report.
        if (!abValid)
            return;
        for (const tsNumberKey& lrNumber : numberKeys()) {
            // Turns the raw register value into the box's units. With a scale of 100, for example,
            // a raw 3700 is shown as 37.00.
            if (lrNumber.mpBox == lpBox)
                setNumberBox(lpBox, anValue / tcTempCtrlInterface::namedRegister(tcTempCtrlInterface::teRegister(lrNumber.mnRegister)).mdScale);
        }
        mvHeldBoxes.insert(lpBox);
    } else if (mvOutputEnableReads.remove(anRequest)) {
        if (anValue != 0)
            checkBox_outputEnable->setChecked(true);
    } else if (anRequest == mnRegisterRead) {
        // Pressing Read again replaces the remembered number, so the answer to the earlier read
        // matches nothing and is dropped.
        mnRegisterRead = 0;
        lineEditRegVal->setText(QString::number(anValue));
    }
}

// Writes from the number boxes and the output enable only leave the pending set here. The Write
// button's request goes on to show its outcome: a confirmed value stays in the field, and a
// failure replaces it.
void tcTempCtrlWidget::slot_registerWritten(int anRequest, bool abOk)
{
    mvWrites.remove(anRequest);
    if (anRequest != mnRegisterWrite)
        return;
    mnRegisterWrite = 0;
    if (!abOk)
        lineEditRegVal->setText(tr("ERROR"));
}

// Ticking the group sends nothing to the controller from here; the state is stored by
// saveSettings().
void tcTempCtrlWidget::slot_groupBox_main_clicked(bool)
{
    markChanged();
}

// The model is set before the port is requested again, so that the new connection is made with the
// new model. Reversing the two would start it with the old one.
void tcTempCtrlWidget::slot_comboModel_currentIndexChanged(int)
{
    markChanged();
    if (mpCtrl)
        mpCtrl->setModel(comboBox_model->currentText());
    slot_comboPort_currentIndexChanged(comboBox_port->currentIndex());
}

// Reads the list's current entry and not the index argument, so the model slot can call it
// directly to reconnect.
void tcTempCtrlWidget::slot_comboPort_currentIndexChanged(int)
{
    markChanged();
    if (!mpCtrl)
        return;
    // The readings and set values follow the connection (slot_portResult).
    mbConnecting = true;
    // For the prompt row this passes an empty name, which only closes the port. That request is
    // answered too, so mbConnecting is cleared in this case as well.
    mpCtrl->requestPort(comboBox_port->currentData().toString());
}

void tcTempCtrlWidget::slot_toolButton_ctrlInitFile_clicked()
{
    const QString lcFile = QFileDialog::getOpenFileName(this,
        tr("Select %1 Initialization File").arg(tempCtrlTypeName(meType)),
        lineEdit_ctrlInitFile->text(), "Ini files (*.ini);;Text files (*.txt)");
    // A cancelled dialog returns an empty name, and the old path stays.
    if (lcFile.isEmpty())
        return;
    lineEdit_ctrlInitFile->setText(lcFile);
    // setText() does not emit textEdited(), so the connection that marks typed paths does not
    // cover this change.
    markChanged();
}

// Runs on every value change, including each keystroke, because the boxes keep Qt's default
// keyboard tracking. Typing 37 into an emptied box requests 3 first and then 37.
void tcTempCtrlWidget::slot_doubleSpinBox_changed(double adValue)
{
    markChanged();
    // sender() is only set while a signal is being delivered, so this slot cannot find its box
    // when called directly.
    if (auto* lpBox = qobject_cast<QDoubleSpinBox*>(sender()))
        mvHeldBoxes.insert(lpBox);
    if (!mpCtrl)
        return;
    for (const tsNumberKey& lrNumber : numberKeys()) {
        if (lrNumber.mpBox == sender())
            mvWrites.insert(mpCtrl->requestSet(tcTempCtrlInterface::teRegister(lrNumber.mnRegister), adValue));
    }
}

void tcTempCtrlWidget::slot_outputEnable()
{
    markChanged();
    if (mpCtrl)
        mvWrites.insert(mpCtrl->requestSet(tcTempCtrlInterface::eOutputEnable, checkBox_outputEnable->isChecked() ? 1 : 0));
}

// Called by the controller's signal, the timer and the page itself. The settings group can be used
// only while the port is open, and then only on an editable page.
void tcTempCtrlWidget::slot_updateTempCtrl_status(tnSystem::teTempCtrlType aeType)
{
    if (aeType != meType || !mpCtrl)
        return;
    if (mpCtrl->portResult() == 1) {
        groupBox_settings->setEnabled(mbEditable);
        // At least two hex digits, padded with zeros: a status of 10 is shown as 0x0a.
        lineEdit_currStatus->setText(QString("0x%1").arg(mpCtrl->alarmStatus(), 2, 16, QChar('0')));
        // One output-enable read at a time: a silent controller does not pile them up.
        if (mvOutputEnableReads.isEmpty())
            mvOutputEnableReads.insert(mpCtrl->requestGet(tcTempCtrlInterface::eOutputEnable));
    } else {
        lineEdit_currStatus->setText(tr(cpNotConnected));
        // The last readings are cleared so that they are not taken for current ones after the port
        // has closed.
        lineEdit_currTemp->clear();
        lineEdit_currVoltage->clear();
        lineEdit_currOutput->clear();
        groupBox_settings->setEnabled(false);
    }
}

// Shows the readings kept by the controller's poll and starts no exchange of its own. An output of
// 12.5 appears as "12.50%".
void tcTempCtrlWidget::slot_updateTempCtrl_values(tnSystem::teTempCtrlType aeType)
{
    if (aeType != meType || !mpCtrl)
        return;
    if (mpCtrl->portResult() == 1) {
        lineEdit_currTemp->setText(QString::number(mpCtrl->temperature(), 'f', 3));
        lineEdit_currVoltage->setText(QString::number(mpCtrl->voltage(), 'f', 3));
        lineEdit_currOutput->setText(QString("%1%").arg(mpCtrl->outputPercent(), 0, 'f', 2));
    } else {
        lineEdit_currTemp->clear();
        lineEdit_currVoltage->clear();
        lineEdit_currOutput->clear();
    }
}

void tcTempCtrlWidget::timerEvent(QTimerEvent* apEvent)
{
    if (apEvent->timerId() != mcRefreshTimer.timerId()) {
        // Timers other than the refresh timer belong to the base class and must be passed on.
        tcSettingsWidget::timerEvent(apEvent);
        return;
    }
    // The timer keeps running after the port has closed; these ticks then do nothing, and
    // repainting resumes when a port is open again.
    if (mpCtrl && mpCtrl->portResult() == 1) {
        slot_updateTempCtrl_values(meType);
        slot_updateTempCtrl_status(meType);
    }
}

// Returns the two-digit lower-case code that a request frame needs, or an empty array for a bad
// entry, which both callers test for. "1C" gives "1c", while "5" and "g1" give an empty result.
QByteArray tcTempCtrlWidget::registerCommand(const QString& arText)
{
    const QString lcText = arText.trimmed();
    if (lcText.size() != 2)
        return QByteArray();
    for (const QChar lcChar : lcText) {
        if (!lcChar.isDigit() && !(lcChar.toLower() >= 'a' && lcChar.toLower() <= 'f'))
            return QByteArray();
    }
    return lcText.toLower().toLatin1();
}

void tcTempCtrlWidget::slot_readRegister()
{
    // Cleared before the request so that an earlier result is not mistaken for the answer still to
    // come.
    lineEditRegVal->clear();
    if (!mpCtrl)
        return;
    const QByteArray lcCmd = registerCommand(lineEditRegAddr->text());
    if (lcCmd.isEmpty()) {
        qWarning() << "tcTempCtrlWidget::slot_readRegister: invalid register address" << lineEditRegAddr->text();
        lineEditRegVal->setText(tr("ERROR"));
        return;
    }
    mnRegisterRead = mpCtrl->requestRead(lcCmd);
}

void tcTempCtrlWidget::slot_writeRegister()
{
    if (!mpCtrl)
        return;
    const QByteArray lcCmd = registerCommand(lineEditRegAddr->text());
    if (lcCmd.isEmpty()) {
        qWarning() << "tcTempCtrlWidget::slot_writeRegister: invalid register address" << lineEditRegAddr->text();
        lineEditRegVal->setText(tr("ERROR"));
        return;
    }
    bool lbOk = false;
    int lnValue = lineEditRegVal->text().toInt(&lbOk, 10);
    if (!lbOk)
        lnValue = 0;
    // Remembered so that slot_registerWritten() can tell this write from those of the number boxes
    // and show ERROR if the controller does not confirm it.
    mnRegisterWrite = mpCtrl->requestWrite(lcCmd, lnValue);
}

void tcTempCtrlWidget::slot_pushButton_showSettings()
{
    if (!mpCtrl || mnDump != 0)
        return;   // a dump is under way: it is shown when it comes
    // A private file of our own, removed again when the dump has been shown.
    auto lpFile = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/quor.XXXXXX.ini");
    // Opening is what creates the file and replaces the XXXXXX with a unique name. Before that
    // there is only the template, which is why the message shows it.
    if (!lpFile->open()) {
        QMessageBox::warning(this, QApplication::applicationName(),
                             tr("Unable to open temp file \"%1\"").arg(lpFile->fileTemplate()), QMessageBox::Ok);
        return;
    }
    const QString lcPath = lpFile->fileName();
    // Closing leaves the file on disk, so the dump can write to it by path.
    lpFile->close();
    // Destroying the object deletes the file, so the member keeps it until the dump has been
    // answered.
    mpDumpFile = std::move(lpFile);
    mnDump = mpCtrl->requestRegisterDump(lcPath);
}

void tcTempCtrlWidget::slot_registersSaved(int anRequest, bool)
{
    if (anRequest != mnDump || !mpDumpFile)
        return;
    // Reset before any window opens, so the button can start a new dump even if reading this one
    // fails.
    mnDump = 0;
    // Moving the file into a local deletes it on every way out of this slot and leaves mpDumpFile
    // empty for the next dump.
    const std::unique_ptr<QTemporaryFile> lpFile = std::move(mpDumpFile);
    const QString lcPath = lpFile->fileName();
    QFile lcDump(lcPath);
    if (!lcDump.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QMessageBox::warning(this, QApplication::applicationName(),
                             tr("Unable to open temp file \"%1\"").arg(lcPath), QMessageBox::Ok);
        return;
    }
    // The whole text is read into memory first, so the report does not depend on the temporary
    // file.
    const QString lcText = QTextStream(&lcDump).readAll();
    lcDump.close();

    tcTextReport::show(this, tr("%1 Settings").arg(tempCtrlTypeName(meType)), lcText);
}
