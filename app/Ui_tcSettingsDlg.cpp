/*
 * Builds the widgets of the settings dialog and stores their addresses in the members of
 * Ui_tcSettingsDlg. setupUi makes the folders group and the empty tab widget first, then has one
 * function per page fill a grid and append its page. Widgets are mostly created without a parent
 * and get one when their layout is attached or their page is added, so the dialog ends up owning
 * them. The small helpers at the top give object names and common ranges. Combo boxes and tables
 * are left empty here, and no signal is connected.
 */
#include "Ui_tcSettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "tnTextFit.h"

namespace
{
// Looks the text up in the fixed context "tcSettingsDlg". The English text is the key, so
// rewording a caption also detaches it from its existing translation.
QString tr(const char* apText)
{
    return QCoreApplication::translate("tcSettingsDlg", apText);
}

// Hands back the same pointer with its own type, so a widget can be created, named and stored in a
// member in one expression.
template <typename T>
T* named(T* apWidget, const char* apName)
{
    apWidget->setObjectName(QString::fromLatin1(apName));
    return apWidget;
}

// Without a name the label stays anonymous, which suits captions that no member refers to. The
// label has no parent yet: the layout it is added to takes it over.
QLabel* label(const QString& arText, const char* apName = nullptr)
{
    QLabel* lpLabel = new QLabel(arText);
    if (apName)
        lpLabel->setObjectName(QString::fromLatin1(apName));
    return lpLabel;
}

// Accepts zero as a count. Callers for which zero makes no sense raise the minimum afterwards.
QSpinBox* countBox(const char* apName)
{
    QSpinBox* lpBox = named(new QSpinBox(), apName);
    lpBox->setRange(0, 100000);
    return lpBox;
}

// The bounds are inclusive, and a value outside them is pulled to the nearer one: with 0.0 to
// 99.99, setting 150 gives 99.99.
QDoubleSpinBox* numberBox(const char* apName, double adMin, double adMax, int anDecimals, double adStep)
{
    QDoubleSpinBox* lpBox = named(new QDoubleSpinBox(), apName);
    // The spin box rounds its range and value to the decimals in force, so these are set before
    // the range.
    lpBox->setDecimals(anDecimals);
    lpBox->setRange(adMin, adMax);
    lpBox->setSingleStep(adStep);
    return lpBox;
}
}

// Call it once on a dialog that has no layout yet. The order inside matters: the page functions
// use tabWidget, and the layout at the end uses what all the steps before it have created.
void Ui_tcSettingsDlg::setupUi(QDialog* apDialog)
{
    apDialog->setObjectName(QStringLiteral("tcSettingsDlg"));
    setupFolders(apDialog);

    // It must exist before the page functions run, since each of them appends to it. The order of
    // the calls below is the order of the tabs, from OTG at index 0 to Application at index 7.
    tabWidget = named(new QTabWidget(apDialog), "tabWidget");
    // Every tab's title in sight: the dialog is as wide as its tabs.
    tabWidget->setUsesScrollButtons(false);
    tabWidget->setElideMode(Qt::ElideNone);
    setupOtgTab();
    setupTempTab();
    // The three placeholder pages take the indexes 2, 3 and 4, which keeps their places between
    // the recorder and the measurement pages. Their titles are given here, not by the placeholder.
    tabXYAxis = placeholder("tabXYAxis", "Place holder: This widget will be constructed in the code (tcXYCtrlWidget)");
    tabWidget->addTab(tabXYAxis, tr("XY Axis Controller"));
    tabCamera = placeholder("tabCamera", "Place holder: This widget will be constructed in the code (tcCameraSettings)");
    tabWidget->addTab(tabCamera, tr("Camera"));
    tabLighting = placeholder("tabLighting", "Place holder: This widget will be constructed in the code (tcLighingWidget)");
    tabWidget->addTab(tabLighting, tr("Lighting"));
    setupMeasurementTab();
    setupInstrumentTab();
    setupAppTab();

    pushButtonClose = named(new QPushButton(tr("Close")), "pushButtonClose");
    // Push buttons in a dialog are auto-default unless told otherwise. Without this line, pressing
    // Enter in an edit field could trigger Close.
    pushButtonClose->setAutoDefault(false);
    QHBoxLayout* lpButtons = new QHBoxLayout();
    lpButtons->addStretch(1);
    lpButtons->addWidget(pushButtonClose);

    // Installing this layout gives the Close button, created without a parent, to the dialog.
    QVBoxLayout* lpLayout = new QVBoxLayout(apDialog);
    lpLayout->addWidget(groupBox_folders);
    // The stretch factor gives spare height to the tabs, while the folders group and the button
    // row keep their natural height.
    lpLayout->addWidget(tabWidget, 1);
    lpLayout->addLayout(lpButtons);
}

// Builds five rows of the same shape from a table: caption, read-only path field and browse
// button. The table holds the addresses of the member pointers, so a single loop can both create
// the widgets and fill the members.
void Ui_tcSettingsDlg::setupFolders(QDialog* apDialog)
{
    // The doubled ampersand shows as one; a single one would turn the next character into a
    // keyboard shortcut.
    groupBox_folders = named(new QGroupBox(tr("Files && Folders"), apDialog), "groupBox_folders");
    QGridLayout* lpGrid = new QGridLayout(groupBox_folders);
    struct tsRow
    {
        const char* mpLabel;
        // Points at the member itself, not at a widget, because the widget does not exist until
        // the loop stores it there.
        QLineEdit** mpField;
        const char* mpFieldName;
        QToolButton** mpButton;
        const char* mpButtonName;
    };
    // The order here is the order on screen. A new path needs one more row here and its two
    // members in the header.
    const tsRow lvRows[] = {
        { "Work Requests:", &lineEditWorkReqDir, "lineEditWorkReqDir", &toolButtonWRBrowse, "toolButtonWRBrowse" },
        { "Lens Setup File:", &lineEditLensFile, "lineEditLensFile", &toolButtonLensFileBrowse, "toolButtonLensFileBrowse" },
        { "Cuvette Setup File:", &lineEditCuvetteFile, "lineEditCuvetteFile", &toolButtonCuvetteFileBrowse, "toolButtonCuvetteFileBrowse" },
        { "XY Mapping File:", &lineEditXYMapFile, "lineEditXYMapFile", &toolButtonXYMapFileBrowse, "toolButtonXYMapFileBrowse" },
        { "Data Files:", &lineEditLogDir, "lineEditLogDir", &toolButtonLogDirBrowse, "toolButtonLogDirBrowse" },
    };
    int lnRow = 0;
    for (const tsRow& lcRow : lvRows)
    {
        QLabel* lpLabel = label(tr(lcRow.mpLabel));
        *lcRow.mpField = named(new QLineEdit(), lcRow.mpFieldName);
        (*lcRow.mpField)->setReadOnly(true);
        tnTextFit::followText(*lcRow.mpField);
        *lcRow.mpButton = named(new QToolButton(), lcRow.mpButtonName);
        (*lcRow.mpButton)->setText(QStringLiteral("..."));
        // Just the cuvette caption is kept in a member. The test compares member addresses, so it
        // holds when the rows are reordered.
        if (lcRow.mpField == &lineEditCuvetteFile)
            labelCuvetteFile = named(lpLabel, "labelCuvetteFile");
        lpGrid->addWidget(lpLabel, lnRow, 0);
        lpGrid->addWidget(*lcRow.mpField, lnRow, 1);
        lpGrid->addWidget(*lcRow.mpButton, lnRow, 2);
        ++lnRow;
    }
}

// Places the threshold table on the left and the gauge controls in two columns beside it, all
// inside one checkable group.
void Ui_tcSettingsDlg::setupOtgTab()
{
    tabOTG = named(new QWidget(), "tabOTG");
    groupBoxOTG = named(new QGroupBox(tr("OTG Settings")), "groupBoxOTG");
    // Unticking the group's title box disables everything inside it, so the group serves as the
    // on/off switch for these settings. A checkable group starts out ticked.
    groupBoxOTG->setCheckable(true);
    tableWidgetOTGThresholds = named(new QTableWidget(), "tableWidgetOTGThresholds");
    checkBoxOTGEnableLaser = named(new QCheckBox(tr("Enable Laser at Startup")), "checkBoxOTGEnableLaser");
    doubleSpinBoxOTGGain = numberBox("doubleSpinBoxOTGGain", 0.0, 99.99, 2, 1.0);
    lineEdit_otgIPaddr = named(new QLineEdit(), "lineEdit_otgIPaddr");
    lineEdit_otgIPaddr->setInputMask(QStringLiteral("000.000.000.000; "));
    spinBoxOTGPort = named(new QSpinBox(), "spinBoxOTGPort");
    spinBoxOTGPort->setRange(1, 65535);
    // Set after the range: a new spin box ends at 99 and would cut 50000 down to that.
    spinBoxOTGPort->setValue(50000);
    spinBoxOTGChannel = named(new QSpinBox(), "spinBoxOTGChannel");
    spinBoxOTGChannel->setRange(1, 8);
    spinBoxOTGChannel->setValue(1);
    spinBoxOTGChannel->setToolTip(tr("OTG channel connected"));
    pushButtonLaunchW482App = named(new QPushButton(tr("Launch Config")), "pushButtonLaunchW482App");

    QGridLayout* lpGrid = new QGridLayout(groupBoxOTG);
    lpGrid->addWidget(label(tr("Thresholds:")), 0, 0);
    // The table spans rows 1 to 7, so it reaches down past the last control in row 6.
    lpGrid->addWidget(tableWidgetOTGThresholds, 1, 0, 7, 1);
    lpGrid->addWidget(checkBoxOTGEnableLaser, 1, 1, 1, 2);
    lpGrid->addWidget(label(tr("Gain:")), 2, 1);
    lpGrid->addWidget(doubleSpinBoxOTGGain, 2, 2);
    lpGrid->addWidget(label(tr("IP Addr:")), 3, 1);
    lpGrid->addWidget(lineEdit_otgIPaddr, 3, 2);
    lpGrid->addWidget(label(tr("Port:")), 4, 1);
    lpGrid->addWidget(spinBoxOTGPort, 4, 2);
    lpGrid->addWidget(label(tr("Channel:")), 5, 1);
    lpGrid->addWidget(spinBoxOTGChannel, 5, 2);
    lpGrid->addWidget(pushButtonLaunchW482App, 6, 2);
    // Row 7 has no control and takes the spare height. The controls stay together at the top while
    // the table beside them grows.
    lpGrid->setRowStretch(7, 1);
    QVBoxLayout* lpLayout = new QVBoxLayout(tabOTG);
    lpLayout->addWidget(groupBoxOTG);
    tabWidget->addTab(tabOTG, tr("OTG"));
}

// Puts the recorder's choice, task and unit fields in one row of seven columns, with the sensor
// table and the main-window choice below.
void Ui_tcSettingsDlg::setupTempTab()
{
    tabTemp = named(new QWidget(), "tabTemp");
    groupBoxTEMP = named(new QGroupBox(tr("Temperature Recorder Settings")), "groupBoxTEMP");
    groupBoxTEMP->setCheckable(true);
    comboBoxMonitor = named(new QComboBox(), "comboBoxMonitor");
    label_deviceId = label(tr("Task Id:"), "label_deviceId");
    // The default task name is a value that has to match the configured unit, not interface text,
    // so it is not translated.
    lineEditTaskId = named(new QLineEdit(QStringLiteral("NI9211_Temp_Task")), "lineEditTaskId");
    lineEditTaskId->setToolTip(tr("Task name provided must match task name on configured unit"));
    label_Number = label(tr("  Unit Number:"), "label_Number");
    spinBoxUnitNum = named(new QSpinBox(), "spinBoxUnitNum");
    spinBoxUnitNum->setRange(0, 99);
    pushButtonLaunchConfig = named(new QPushButton(tr("Launch Config")), "pushButtonLaunchConfig");
    labelTable = label(tr("Sensors:"), "labelTable");
    tableWidgetSensors = named(new QTableWidget(), "tableWidgetSensors");
    comboBoxShowOnMain = named(new QComboBox(), "comboBoxShowOnMain");
    comboBoxShowOnMain->setToolTip(tr("Select Temperature to display on main window"));

    QGridLayout* lpGrid = new QGridLayout(groupBoxTEMP);
    lpGrid->addWidget(label(tr("Monitor: ")), 0, 0);
    lpGrid->addWidget(comboBoxMonitor, 0, 1);
    lpGrid->addWidget(label_deviceId, 0, 2);
    lpGrid->addWidget(lineEditTaskId, 0, 3);
    lpGrid->addWidget(label_Number, 0, 4);
    lpGrid->addWidget(spinBoxUnitNum, 0, 5);
    lpGrid->addWidget(pushButtonLaunchConfig, 0, 6);
    // The caption and the table below it span columns 0 to 6, the full width of the row above. The
    // last row fills the same width with 2 + 5 columns.
    lpGrid->addWidget(labelTable, 1, 0, 1, 7);
    lpGrid->addWidget(tableWidgetSensors, 2, 0, 1, 7);
    lpGrid->addWidget(label(tr("Display On Main Window :")), 3, 0, 1, 2);
    lpGrid->addWidget(comboBoxShowOnMain, 3, 2, 1, 5);
    QVBoxLayout* lpLayout = new QVBoxLayout(tabTemp);
    lpLayout->addWidget(groupBoxTEMP);
    tabWidget->addTab(tabTemp, tr("Temp Recorder"));
}

// Builds four inner groups, each with its own grid, and sets them two by two in the page's group.
// The inner groups are local variables because no member refers to them; the controls inside are
// reached through the members.
void Ui_tcSettingsDlg::setupMeasurementTab()
{
    tabMeasurment = named(new QWidget(), "tabMeasurment");
    groupBoxMeasurement = named(new QGroupBox(tr("Measurement Settings")), "groupBoxMeasurement");

    QGroupBox* lpWait1 = new QGroupBox(tr("Wait 1 (Equilibrium)"));
    labelMeasWait1 = label(tr("Num Wait Cycles:"), "labelMeasWait1");
    spinBoxMeasNwait = countBox("spinBoxMeasNwait");
    label_opdtThreshold = label(tr("OPDT Threshold"), "label_opdtThreshold");
    doubleSpinBox_opdtThreshold = numberBox("doubleSpinBox_opdtThreshold", 0.0, 99.99, 2, 1.0);
    QGridLayout* lpGrid1 = new QGridLayout(lpWait1);
    lpGrid1->addWidget(labelMeasWait1, 0, 0);
    lpGrid1->addWidget(spinBoxMeasNwait, 0, 1);
    lpGrid1->addWidget(label_opdtThreshold, 1, 0);
    lpGrid1->addWidget(doubleSpinBox_opdtThreshold, 1, 1);

    QGroupBox* lpPos2 = new QGroupBox(tr("Position 2 (Off-lens)"));
    labelMeasWait2 = label(tr("Num Wait Cycles:"), "labelMeasWait2");
    spinBoxMeasNwait2 = countBox("spinBoxMeasNwait2");
    labelPosX = label(tr("Position 2 X:"), "labelPosX");
    // Both coordinates start at zero, so a negative position cannot be entered: setting -1 gives
    // 0. Five decimals resolve 0.00001 mm.
    doubleSpinBoxOffCenterX = numberBox("doubleSpinBoxOffCenterX", 0.0, 1.0e6, 5, 1.0);
    // The suffix is for display; value() still returns the bare number in millimetres.
    doubleSpinBoxOffCenterX->setSuffix(QStringLiteral(" mm"));
    labelPosY = label(tr("Position 2 Y:"), "labelPosY");
    doubleSpinBoxOffCenterY = numberBox("doubleSpinBoxOffCenterY", 0.0, 1.0e6, 5, 1.0);
    doubleSpinBoxOffCenterY->setSuffix(QStringLiteral(" mm"));
    pushButtonPos2XY = named(new QPushButton(tr("Use Current XY")), "pushButtonPos2XY");
    QGridLayout* lpGrid2 = new QGridLayout(lpPos2);
    lpGrid2->addWidget(labelMeasWait2, 0, 0);
    lpGrid2->addWidget(spinBoxMeasNwait2, 0, 1);
    lpGrid2->addWidget(labelPosX, 1, 0);
    lpGrid2->addWidget(doubleSpinBoxOffCenterX, 1, 1);
    lpGrid2->addWidget(labelPosY, 2, 0);
    lpGrid2->addWidget(doubleSpinBoxOffCenterY, 2, 1);
    lpGrid2->addWidget(pushButtonPos2XY, 3, 1);

    QGroupBox* lpValues = new QGroupBox(tr("Measurement values"));
    labelMeasAveBlock = label(tr("Num Averages per Block:"), "labelMeasAveBlock");
    spinBoxMeasNave = countBox("spinBoxMeasNave");
    // Raises the lower bound of countBox from 0 to 1, since an average needs at least one reading.
    // The same holds for the number of blocks below.
    spinBoxMeasNave->setMinimum(1);
    labelMeasNumBlock = label(tr("Num Block Averages:"), "labelMeasNumBlock");
    spinBoxMeasNblock = countBox("spinBoxMeasNblock");
    spinBoxMeasNblock->setMinimum(1);
    QGridLayout* lpGrid3 = new QGridLayout(lpValues);
    lpGrid3->addWidget(labelMeasAveBlock, 0, 0);
    lpGrid3->addWidget(spinBoxMeasNave, 0, 1);
    lpGrid3->addWidget(labelMeasNumBlock, 1, 0);
    lpGrid3->addWidget(spinBoxMeasNblock, 1, 1);

    QGroupBox* lpMisc = new QGroupBox(tr("Miscellaneous"));
    checkBoxLogMeasurements = named(new QCheckBox(), "checkBoxLogMeasurements");
    labelSalineRI = label(tr("Saline RI"), "labelSalineRI");
    // The step equals the last of the five decimals, so one click turns 1.33000 into 1.33001. The
    // box starts at its minimum, 1.00000.
    doubleSpinBoxSalineRI = numberBox("doubleSpinBoxSalineRI", 1.0, 2.0, 5, 0.00001);
    QGridLayout* lpGrid4 = new QGridLayout(lpMisc);
    // The caption stands in the left column like the others, which is why the check box itself has
    // no text.
    lpGrid4->addWidget(label(tr("Log all measurements:")), 0, 0);
    lpGrid4->addWidget(checkBoxLogMeasurements, 0, 1);
    lpGrid4->addWidget(labelSalineRI, 1, 0);
    lpGrid4->addWidget(doubleSpinBoxSalineRI, 1, 1);

    QGridLayout* lpGroup = new QGridLayout(groupBoxMeasurement);
    lpGroup->addWidget(lpWait1, 0, 0);
    lpGroup->addWidget(lpPos2, 0, 1);
    lpGroup->addWidget(lpValues, 1, 0);
    lpGroup->addWidget(lpMisc, 1, 1);
    // The empty row 2 takes the spare height and keeps the four groups at the top.
    lpGroup->setRowStretch(2, 1);
    QVBoxLayout* lpLayout = new QVBoxLayout(tabMeasurment);
    lpLayout->addWidget(groupBoxMeasurement);
    tabWidget->addTab(tabMeasurment, tr("Measurement"));
}

// Builds the page with the instrument's identification and calibration date. Its group box is
// local, as no member refers to it.
void Ui_tcSettingsDlg::setupInstrumentTab()
{
    tabInstrument = named(new QWidget(), "tabInstrument");
    QGroupBox* lpGroup = new QGroupBox(tr("Instrument Settings"));
    lineEditInstrumentId = named(new QLineEdit(), "lineEditInstrumentId");
    dateEditCalibDate = named(new QDateEdit(), "dateEditCalibDate");
    dateEditCalibDate->setCalendarPopup(true);
    // Due dates lie ahead: the range reaches well past today.
    dateEditCalibDate->setDateRange(QDate(2010, 1, 1), QDate(2099, 12, 31));
    // A fixed starting date inside the range set above; it stands until other code sets another.
    dateEditCalibDate->setDate(QDate(2010, 9, 14));
    QGridLayout* lpGrid = new QGridLayout(lpGroup);
    lpGrid->addWidget(label(tr("Instrument ID :")), 0, 0);
    lpGrid->addWidget(lineEditInstrumentId, 0, 1);
    lpGrid->addWidget(label(tr("Calibration Due Date: ")), 1, 0);
    lpGrid->addWidget(dateEditCalibDate, 1, 1);
    lpGrid->setRowStretch(2, 1);
    QVBoxLayout* lpLayout = new QVBoxLayout(tabInstrument);
    lpLayout->addWidget(lpGroup);
    tabWidget->addTab(tabInstrument, tr("Instrument"));
}

// Builds the page for start-up and mode options. The first two controls span both columns, as they
// carry their own text.
void Ui_tcSettingsDlg::setupAppTab()
{
    tabApp = named(new QWidget(), "tabApp");
    QGroupBox* lpGroup = new QGroupBox(tr("Application Settings"));
    checkBoxStartMaximized = named(new QCheckBox(tr("start Maximized")), "checkBoxStartMaximized");
    pushButtonSetPassword = named(new QPushButton(tr("Set Expert Mode Password...")), "pushButtonSetPassword");
    // Gets no entries here, so it has no current choice until other code fills it.
    comboBoxAppMode = named(new QComboBox(), "comboBoxAppMode");
    QGridLayout* lpGrid = new QGridLayout(lpGroup);
    lpGrid->addWidget(checkBoxStartMaximized, 0, 0, 1, 2);
    lpGrid->addWidget(pushButtonSetPassword, 1, 0, 1, 2);
    lpGrid->addWidget(label(tr("Application Measurement Mode:")), 2, 0);
    lpGrid->addWidget(comboBoxAppMode, 2, 1);
    lpGrid->setRowStretch(3, 1);
    QVBoxLayout* lpLayout = new QVBoxLayout(tabApp);
    lpLayout->addWidget(lpGroup);
    tabWidget->addTab(tabApp, tr("Application"));
}

// Makes a page holding just a line of text. The page comes back without a parent, so the caller
// has to add it to the tab widget, which then owns it.
QWidget* Ui_tcSettingsDlg::placeholder(const char* apName, const char* apText)
{
    QWidget* lpTab = named(new QWidget(), apName);
    QVBoxLayout* lpLayout = new QVBoxLayout(lpTab);
    // The text is shown as given, as Latin-1 and untranslated, unlike the other captions.
    lpLayout->addWidget(new QLabel(QString::fromLatin1(apText)));
    return lpTab;
}
