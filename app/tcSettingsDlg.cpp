/*
 * Builds the settings dialog and carries values between its fields and the stored settings. The
 * constructor sets up the pages in turn, and the form's own pages read their stored values before
 * they connect their change signals. Embedded pages for the XY controller, the camera, the
 * temperature controllers and the lighting take the place of form tabs or are inserted between
 * them. Edits set a flag for their group, and the Close button writes the flagged groups and emits
 * a signal for each, so that the application can apply the new values. Two columns of the
 * temperature sensor table are stored as soon as they change. Outside expert mode many fields are
 * locked and some keys are left untouched.
 */
#include "tcSettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <charconv>
#include <cmath>
#include <memory>

#include "Ui_tcSettingsDlg.h"
#include "durationSuffix.h"
#include "tcCalcEngine.h"
#include "tcCameraSettings.h"
#include "tcExpertAccess.h"
#include "tcExternalProgram.h"
#include "tcLightingWidget.h"
#include "tcMainWindowServices.h"
#include "tcNewPasswordDialog.h"
#include "tcScrollPage.h"
#include "tcTempCtrlWidget.h"
#include "tcXYCtrlWidget.h"
#include "tnStartup.h"
#include "utilities.h"

namespace
{
// Limits what is shown as well as what is stored, since the stored list is rewritten from the
// table.
const int cnThresholdRows = 10;
// Sensors per monitor type. They set the number of table rows, and a row's index is the channel
// number.
const int cnMccSensors = 8;
const int cnNiSensors = 4;
// tcSettingsAppliers::updateTempRecSettings() stops at four channels too, and the warning text
// under the table names the number, so the three have to change together.
const int cnMaxEnabledSensors = 4;
const int cnSensorColumns = 6;
// The order of the columns. The header labels set in slot_TempMonitorChanged() have to follow it.
const int cnColEnabled = 0;
const int cnColOffset = 1;
const int cnColMin = 2;
const int cnColMax = 3;
const int cnColCurrent = 4;
const int cnColLabel = 5;

// An integer setting; the default when the key is absent or holds no whole number.
int intValue(tpSettings apSettings, const QString& arKey, int anDefault)
{
    bool lbOk = false;
    // The flag tells a stored 0 from text that isn't a number: "0" gives 0, while "abc" gives the
    // default. The value isn't checked against a range, which is left to the field that receives
    // it.
    const int lnValue = apSettings->value(arKey, anDefault).toInt(&lbOk);
    return lbOk ? lnValue : anDefault;
}

// A real setting; the default when the key is absent or holds no finite number.
double doubleValue(tpSettings apSettings, const QString& arKey, double adDefault)
{
    bool lbOk = false;
    const double ldValue = apSettings->value(arKey, adDefault).toDouble(&lbOk);
    // Texts such as "nan" or "inf" convert without an error, so the conversion flag alone would
    // let them through to the fields.
    return lbOk && std::isfinite(ldValue) ? ldValue : adDefault;
}

// A cell's text as a base-10 integer; anything else reads as 0.
int cellInt(const QTableWidgetItem* apItem)
{
    // A cell that was never filled has no item at all, hence the test for null. " 12 " reads as
    // 12, and "abc" as 0.
    return apItem ? apItem->text().trimmed().toInt(nullptr, 10) : 0;
}

// A cell's number as the settings store it: a plain number (a float would be stored as a
// binary variant); anything else reads as 0.
double cellNumber(const QTableWidgetItem* apItem)
{
    bool lbOk = false;
    // A missing item leaves the flag false and so ends in the same 0 as unreadable text.
    const float lfValue = apItem ? apItem->text().trimmed().toFloat(&lbOk) : 0.0f;
    if (!lbOk || !std::isfinite(lfValue))
        return 0.0;
    // The double of the float's shortest text, so that a typed 0.1 is stored as 0.1.
    char lcText[32];
    // Widening the float 0.1 directly would give about 0.1000000015. Its shortest text is "0.1",
    // and that text read as a double is stored as 0.1. The buffer is ample for a float, and since
    // to_chars() adds no end mark, the length comes from the returned pointer.
    const std::to_chars_result lcEnd = std::to_chars(lcText, lcText + sizeof(lcText), lfValue);
    return QByteArray(lcText, int(lcEnd.ptr - lcText)).toDouble();
}

// The address of the masked field with decimal octets and no leading zeros (a gauge
// address with a leading zero would be read as octal by some resolvers); an empty text
// when the field holds no digits.
QString normalisedAddress(const QString& arText)
{
    QStringList lvParts = arText.split(QLatin1Char('.'));
    bool lbAnyDigit = false;
    for (QString& lrPart : lvParts)
    {
        lrPart = lrPart.trimmed();
        bool lbOk = false;
        const int lnOctet = lrPart.toInt(&lbOk, 10);
        if (lbOk)
        {
            lbAnyDigit = true;
            lrPart = QString::number(lnOctet);
        }
    }
    return lbAnyDigit ? lvParts.join(QLatin1Char('.')) : QString();
}

QString displayName()
{
    return QGuiApplication::applicationDisplayName();
}
}

// Mode values other than 1 count as 0, so the rest of the dialog has just two modes to deal with.
// The parent is also kept as the main window, which services() later asks for the devices.
tcSettingsDlg::tcSettingsDlg(bool abExpert, QWidget* apParent)
    : QDialog(apParent)
    , mpUi(new Ui_tcSettingsDlg)
    , mpMainWindow(apParent)
    , mbExpert(abExpert)
    , mnAppMode(gnAppMode == 1 ? 1 : 0)
{
    mpUi->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    mpUi->tabWidget->setCurrentIndex(0);

    // The order matters in one place: the temperature controller pages are inserted in front of
    // the camera page, so that page has to exist before them. Wrapping comes after all set-ups,
    // because they find their tabs by the page widget.
    setupOtgPage();
    setupTempRecPage();
    setupXYPage();
    setupCameraPage();
    setupTempCtrlPages();
    setupLightingPage();
    setupInstrumentPage();
    setupMeasurementPage();
    setupAppPage();
    setupFilesPage();
    // A page taller than the screen leaves scrolls; the dialog opens at its natural size,
    // which the screen may then cut down.
    for (int i = 0; i < mpUi->tabWidget->count(); ++i)
        tcScrollPage::wrap(mpUi->tabWidget->widget(i));
    // Tabs have been removed, inserted and wrapped since the first call, which can move the
    // current one, so the first tab is chosen again.
    mpUi->tabWidget->setCurrentIndex(0);
    resize(sizeHint());
}

tcSettingsDlg::~tcSettingsDlg()
{
    // These pages were created with the main window as their parent. Deleting a page takes it out
    // of its current parent, so it isn't deleted a second time with the dialog. The form object
    // goes last; it holds just pointers, and the widgets behind them are deleted as children of
    // the dialog.
    delete mpXYPage;
    delete mpTempCtrlPage;
    delete mpVialTempCtrlPage;
    delete mpUi;
}

tcMainWindowServices* tcSettingsDlg::services() const
{
    // A cross-cast: a widget that doesn't offer the services interface, or no parent at all, gives
    // null. Callers have to be ready for that and then do without the devices.
    return dynamic_cast<tcMainWindowServices*>(mpMainWindow);
}

// Puts a page in the position of a form tab. The placeholder is deleted, so the caller has to
// clear its pointer in the form object, as the set-up methods do.
void tcSettingsDlg::replaceTab(QWidget* apPlaceholder, QWidget* apPage, const QString& arTitle)
{
    // The position has to be taken before the tab is removed. removeTab() leaves the widget itself
    // alive, which is why it is deleted separately.
    const int lnIndex = mpUi->tabWidget->indexOf(apPlaceholder);
    mpUi->tabWidget->removeTab(lnIndex);
    delete apPlaceholder;
    mpUi->tabWidget->insertTab(lnIndex, apPage, arTitle);
}

// ---------------------------------------------------------------- embedded pages

void tcSettingsDlg::setupXYPage()
{
    // Inserting the page hands it to the tab widget, even though it is created with the main
    // window as its parent.
    mpXYPage = new tcXYCtrlWidget(mpMainWindow, mbExpert);
    replaceTab(mpUi->tabXYAxis, mpXYPage, tr("XY Axis Controller"));
    mpUi->tabXYAxis = nullptr;
}

void tcSettingsDlg::setupCameraPage()
{
    tcMainWindowServices* lpServices = services();
    // Without services the page gets no camera but is still created, because the temperature
    // controller pages use it as their anchor.
    mpCameraPage = new tcCameraSettings(lpServices ? lpServices->camera() : nullptr, mbExpert, this);
    connect(mpCameraPage, &tcCameraSettings::dirty, this, &tcSettingsDlg::slot_CamSettingsDirty);
    replaceTab(mpUi->tabCamera, mpCameraPage, tr("Camera"));
    mpUi->tabCamera = nullptr;
    // Filled only now, so every difference the filling finds already marks the group.
    mpCameraPage->loadSettings(getSettings());
    mpCameraPage->setEnabled(mbExpert);
}

void tcSettingsDlg::setupTempCtrlPages()
{
    // Adds a page for each controller that exists in the running mode. Unlike the other embedded
    // pages these have no placeholder in the form, so their place is found through the camera tab.
    tcMainWindowServices* lpServices = services();
    auto lfController = [lpServices](tnSystem::teTempCtrlType aeType) {
        return lpServices ? lpServices->tempController(aeType) : nullptr;
    };
    auto lfInsertBefore = [this](QWidget* apBefore, tcTempCtrlWidget* apPage, tnSystem::teTempCtrlType aeType) {
        mpUi->tabWidget->insertTab(mpUi->tabWidget->indexOf(apBefore), apPage, tempCtrlTypeName(aeType));
    };
    // Goes by the mode the application is running in, not by what the mode box may be set to while
    // the dialog is open.
    if (gnAppMode == 0)
    {
        if (tcTempCtrlInterface* lpCuvette = lfController(tnSystem::eCuvetteTempCtrl))
        {
            mpTempCtrlPage = new tcTempCtrlWidget(lpCuvette, mbExpert, mpMainWindow);
            lfInsertBefore(mpCameraPage, mpTempCtrlPage, tnSystem::eCuvetteTempCtrl);
        }
        if (tcTempCtrlInterface* lpVial = lfController(tnSystem::eVialTempCtrl))
        {
            mpVialTempCtrlPage = new tcTempCtrlWidget(lpVial, mbExpert, mpMainWindow);
            // Placed before the cuvette page if there is one, otherwise before the camera page.
            // With both controllers the tabs read vial, cuvette, camera.
            lfInsertBefore(mpTempCtrlPage ? static_cast<QWidget*>(mpTempCtrlPage) : mpCameraPage, mpVialTempCtrlPage,
                           tnSystem::eVialTempCtrl);
        }
    }
    else if (tcTempCtrlInterface* lpWetCell = lfController(tnSystem::eWetCellTempCtrl))
    {
        // Uses the same member as the cuvette page, since the two belong to different modes and
        // never exist together. On Close the page's own type tells which of them it is.
        mpTempCtrlPage = new tcTempCtrlWidget(lpWetCell, mbExpert, mpMainWindow);
        lfInsertBefore(mpCameraPage, mpTempCtrlPage, tnSystem::eWetCellTempCtrl);
    }
}

void tcSettingsDlg::setupLightingPage()
{
    tcMainWindowServices* lpServices = services();
    // The page is handed the interface that exists now, or null without services.
    mpLightingPage = new tcLightingWidget(lpServices ? lpServices->lightingInterface() : nullptr, mbExpert, mpMainWindow);
    replaceTab(mpUi->tabLighting, mpLightingPage, tr("Lighting"));
    mpUi->tabLighting = nullptr;
}

// ---------------------------------------------------------------- application page

void tcSettingsDlg::setupAppPage()
{
    // The mode is kept as the entry's data. The code looks entries up by that data and not by
    // their position, so the order of the entries can change freely.
    mpUi->comboBoxAppMode->addItem(tr("Refractive Index Measurement"), 0);
    mpUi->comboBoxAppMode->addItem(tr("KVT/NHX Measurement"), 1);
    // The stored values are read before the signals are connected, so filling the page neither
    // asks for a confirmation nor marks the group.
    readAppSettings(getSettings());
    mpUi->pushButtonSetPassword->setEnabled(mbExpert);
    mpUi->comboBoxAppMode->setEnabled(mbExpert);
    connect(mpUi->pushButtonSetPassword, &QPushButton::clicked, this, &tcSettingsDlg::slot_pushButtonSetPassword_clicked);
    connect(mpUi->checkBoxStartMaximized, &QCheckBox::clicked, this, &tcSettingsDlg::slot_AppSettingsDirty);
    connect(mpUi->comboBoxAppMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &tcSettingsDlg::slot_AppModeChanged);
}

void tcSettingsDlg::readAppSettings(tpSettings apSettings)
{
    mpUi->checkBoxStartMaximized->setChecked(apSettings->value(QStringLiteral("startMaximized"), false).toBool());
    setAppMode(intValue(apSettings, QStringLiteral("appMode"), 0));
}

void tcSettingsDlg::writeAppSettings(tpSettings apSettings)
{
    apSettings->setValue(QStringLiteral("startMaximized"), mpUi->checkBoxStartMaximized->isChecked());
    // Stores the confirmed mode and not the box's current entry. The two differ while the question
    // in slot_AppModeChanged() is still open.
    apSettings->setValue(QStringLiteral("appMode"), mnAppMode);
}

void tcSettingsDlg::setAppMode(int anMode)
{
    // Sets the mode without asking and adapts the measurement page to it. Averaging, waiting
    // times, the threshold and the cuvette file belong to mode 0, the saline index to mode 1. The
    // two position fields serve both modes under different labels.
    mnAppMode = anMode == 1 ? 1 : 0;
    // Keeps the change of index from reaching slot_AppModeChanged(), which is meant for choices
    // made by the user.
    const QSignalBlocker lcBlock(mpUi->comboBoxAppMode);
    mpUi->comboBoxAppMode->setCurrentIndex(mpUi->comboBoxAppMode->findData(mnAppMode));
    const bool lbRefractive = mnAppMode == 0;
    for (QWidget* lpWidget : std::initializer_list<QWidget*>{
             mpUi->labelMeasWait1, mpUi->labelMeasWait2, mpUi->labelMeasAveBlock, mpUi->labelMeasNumBlock,
             mpUi->spinBoxMeasNwait, mpUi->spinBoxMeasNwait2, mpUi->spinBoxMeasNave, mpUi->spinBoxMeasNblock,
             mpUi->label_opdtThreshold, mpUi->doubleSpinBox_opdtThreshold })
        lpWidget->setVisible(lbRefractive);
    mpUi->labelSalineRI->setVisible(!lbRefractive);
    mpUi->doubleSpinBoxSalineRI->setVisible(!lbRefractive);
    mpUi->labelCuvetteFile->setVisible(lbRefractive);
    mpUi->lineEditCuvetteFile->setVisible(lbRefractive);
    mpUi->toolButtonCuvetteFileBrowse->setVisible(lbRefractive);
    mpUi->labelPosX->setText(lbRefractive ? tr("Position 2 X:") : tr("Center X:"));
    mpUi->labelPosY->setText(lbRefractive ? tr("Position 2 Y:") : tr("Center Y:"));
}

void tcSettingsDlg::slot_AppModeChanged()
{
    QComboBox* lpCombo = mpUi->comboBoxAppMode;
    const int lnData = lpCombo->currentData().toInt();
    // Returns when the box already agrees with the mode. This also ends the nested call that comes
    // from setting the box back at the bottom of this method.
    if ((lnData == 1) == (mnAppMode == 1))
        return;
    const QMessageBox::StandardButton leAnswer = QMessageBox::warning(
        this, displayName(), tr("Are you sure you want to change the application mode to\n%1").arg(lpCombo->currentText()),
        QMessageBox::Yes | QMessageBox::No);
    if (leAnswer == QMessageBox::Yes)
    {
        // The flag makes Close store the new mode. Nothing in the running application is switched
        // here.
        mnAppMode = lnData == 1 ? 1 : 0;
        mbAppDirty = true;
        qDebug() << "Application mode set to" << lpCombo->currentText();
        return;
    }
    // The answer was no, so the entry of the mode still in force is shown again.
    lpCombo->setCurrentIndex(lpCombo->findData(mnAppMode));
}

void tcSettingsDlg::slot_AppSettingsDirty()
{
    mbAppDirty = true;
}

void tcSettingsDlg::slot_pushButtonSetPassword_clicked()
{
    // The button is disabled outside expert mode already; this second test also covers a call that
    // doesn't come from a click.
    if (!mbExpert)
        return;
    tpSettings lpSettings = getSettings();
    // The dialog checks the current password through the settings and never sees it. With
    // none stored (a new installation), the first one is set in expert mode without one.
    std::unique_ptr<tcNewPasswordDialog> lpDialog(
        tcExpertAccess::passwordStored(lpSettings)
            ? new tcNewPasswordDialog([lpSettings](const QString& arPassword) { return tcExpertAccess::checkPassword(lpSettings, arPassword); })
            : tcNewPasswordDialog::forFirstPassword());
    if (lpDialog->exec() != QDialog::Accepted)
        return;
    const QString lcNew = lpDialog->newPassword();
    // An empty password is not accepted, and one that equals the stored password needs no writing.
    if (lcNew.isEmpty() || tcExpertAccess::checkPassword(lpSettings, lcNew))
        return;
    // Stored and written out at once, so pressing the button takes effect without waiting for
    // Close and sets no flag.
    lpSettings->setPassword(QString::fromLatin1(tcExpertAccess::cpPasswordKey), lcNew);
    lpSettings->sync();
}

// ---------------------------------------------------------------- instrument page

void tcSettingsDlg::setupInstrumentPage()
{
    readInstrumentSettings(getSettings());
    connect(mpUi->lineEditInstrumentId, &QLineEdit::editingFinished, this, &tcSettingsDlg::slot_InstrumentInfoDirty);
    connect(mpUi->dateEditCalibDate, &QDateEdit::editingFinished, this, &tcSettingsDlg::slot_InstrumentInfoDirty);
}

void tcSettingsDlg::readInstrumentSettings(tpSettings apSettings)
{
    // The group is open until endGroup() below, so the keys in between are relative to it. A
    // return added in between would leave the prefix in place for later reads through the same
    // object.
    apSettings->beginGroup(QStringLiteral("instrument"));
    mpUi->lineEditInstrumentId->setText(apSettings->value(QStringLiteral("instrumentId"), tr("Undefined")).toString());
    // Without a stored date the field says so ("Not set", the day before its range) instead of
    // showing a date nobody entered, which the reports would not know of.
    QDateEdit* lpDate = mpUi->dateEditCalibDate;
    // The special text appears exactly when the field holds its minimum, so the day before 2010 is
    // given up to mean "no date". writeInstrumentSettings() compares with the same minimum to
    // recognise it.
    lpDate->setMinimumDate(QDate(2009, 12, 31));
    lpDate->setSpecialValueText(tr("Not set"));
    const QString lcStored = apSettings->value(QStringLiteral("calibDate")).toString();
    // Tries the form that writeInstrumentSettings() stores first, then the ISO form, so that a
    // date entered by hand as 2021-05-04 is understood too.
    QDate lcDate = QDate::fromString(lcStored, Qt::TextDate);
    if (!lcDate.isValid())
        lcDate = QDate::fromString(lcStored, Qt::ISODate);
    lpDate->setDate(lcDate.isValid() ? lcDate : lpDate->minimumDate());
    apSettings->endGroup();
    mpUi->lineEditInstrumentId->setEnabled(mbExpert);
    mpUi->dateEditCalibDate->setEnabled(mbExpert);
}

void tcSettingsDlg::writeInstrumentSettings(tpSettings apSettings)
{
    apSettings->beginGroup(QStringLiteral("instrument"));
    apSettings->setValue(QStringLiteral("instrumentId"), mpUi->lineEditInstrumentId->text());
    // "Not set" writes no date: one stored that could not be read stays as it was.
    if (mpUi->dateEditCalibDate->date() != mpUi->dateEditCalibDate->minimumDate())
        apSettings->setValue(QStringLiteral("calibDate"), mpUi->dateEditCalibDate->date().toString(Qt::TextDate));
    apSettings->endGroup();
}

void tcSettingsDlg::slot_InstrumentInfoDirty()
{
    mbInstrumentDirty = true;
}

// ---------------------------------------------------------------- measurement page

void tcSettingsDlg::setupMeasurementPage()
{
    connectDurationSuffix(mpUi->spinBoxMeasNwait);
    connectDurationSuffix(mpUi->spinBoxMeasNwait2);
    tpSettings lpSettings = getSettings();
    // Both reads come before the connections below, because valueChanged would otherwise mark the
    // group as edited while it is being filled.
    readMeasurementSettings(lpSettings);
    readXYLimits(lpSettings);
    mpUi->tabMeasurment->setEnabled(mbExpert);

    for (QSpinBox* lpBox : { mpUi->spinBoxMeasNave, mpUi->spinBoxMeasNblock, mpUi->spinBoxMeasNwait, mpUi->spinBoxMeasNwait2 })
        connect(lpBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &tcSettingsDlg::slot_MeasurementSettingsDirty);
    for (QDoubleSpinBox* lpBox : { mpUi->doubleSpinBoxOffCenterX, mpUi->doubleSpinBoxOffCenterY, mpUi->doubleSpinBoxSalineRI,
                                   mpUi->doubleSpinBox_opdtThreshold })
        connect(lpBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &tcSettingsDlg::slot_MeasurementSettingsDirty);
    connect(mpUi->checkBoxLogMeasurements, &QCheckBox::clicked, this, &tcSettingsDlg::slot_MeasurementSettingsDirty);
    connect(mpUi->pushButtonPos2XY, &QPushButton::clicked, this, &tcSettingsDlg::slot_setPos2FromXY);
}

void tcSettingsDlg::readMeasurementSettings(tpSettings apSettings)
{
    // The default folders lie beside the application's own data folder: its last component is
    // taken off if it is the application name, and a fixed subfolder is added.
    const QString lcBase = tnStartup::withoutTrailingComponent(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                                               QCoreApplication::applicationName())
        + QStringLiteral("/Varno/QUOR/");
    struct tsFolder
    {
        const char* mpKey;
        QLineEdit* mpField;
        const char* mpDefault;
    };
    for (const tsFolder& lcFolder : { tsFolder{ "WorkReqDir", mpUi->lineEditWorkReqDir, "WorkRequests" },
                                      tsFolder{ "LogDir", mpUi->lineEditLogDir, "data" } })
    {
        QString lcPath = apSettings->value(QString::fromLatin1(lcFolder.mpKey)).toString();
        // A missing folder setting is replaced by a default that is created right away. If that
        // fails, the path is still shown and Close tries once more through writeFolder().
        if (lcPath.isEmpty())
        {
            lcPath = lcBase + QString::fromLatin1(lcFolder.mpDefault);
            if (!QDir().mkpath(lcPath))
                qWarning() << "tcSettingsDlg::readMeasurementSettings" << "Unable to create" << lcPath;
            // Marks the group although the user has changed nothing, so that Close stores the
            // default folder now shown.
            mbMeasurementDirty = true;
        }
        lcFolder.mpField->setText(lcPath);
    }
    for (const std::pair<const char*, QLineEdit*>& lcFile : { std::make_pair("lensesFile", mpUi->lineEditLensFile),
                                                              std::make_pair("curvettesFile", mpUi->lineEditCuvetteFile),
                                                              std::make_pair("xyMappingFile", mpUi->lineEditXYMapFile) })
    {
        const QString lcPath = apSettings->value(QString::fromLatin1(lcFile.first)).toString();
        // An absent file name leaves the field as it is, so the placeholder text set in
        // setupFilesPage() can show.
        if (!lcPath.isEmpty())
            lcFile.second->setText(lcPath);
    }

    struct tsCount
    {
        QSpinBox* mpBox;
        const char* mpMaxKey;
        const char* mpKey;
        int mnDefault;
    };
    for (const tsCount& lcCount : { tsCount{ mpUi->spinBoxMeasNwait, "numWaitMax", "numWait", 6000 },
                                    tsCount{ mpUi->spinBoxMeasNwait2, "numWait2Max", "numWait2", 1200 },
                                    tsCount{ mpUi->spinBoxMeasNave, "numAveMax", "numAve", 6 },
                                    tsCount{ mpUi->spinBoxMeasNblock, "numBlockMax", "numBlock", 200 } })
    {
        // The maximum has to be set before the value, because a spin box cuts a value down to its
        // current maximum. With numAveMax at 50 a stored numAve of 80 is shown as 50. Without a
        // stored maximum the limit is 100000.
        lcCount.mpBox->setMaximum(intValue(apSettings, QString::fromLatin1(lcCount.mpMaxKey), 100000));
        lcCount.mpBox->setValue(intValue(apSettings, QString::fromLatin1(lcCount.mpKey), lcCount.mnDefault));
    }
    mpUi->doubleSpinBoxOffCenterX->setValue(doubleValue(apSettings, QStringLiteral("offCenterX"), 0.0));
    mpUi->doubleSpinBoxOffCenterY->setValue(doubleValue(apSettings, QStringLiteral("offCenterY"), 0.0));
    mpUi->doubleSpinBoxSalineRI->setValue(doubleValue(apSettings, QStringLiteral("refractiveIndex"), 1.33465));
    mpUi->checkBoxLogMeasurements->setChecked(apSettings->value(QStringLiteral("logAll"), false).toBool());
    mpUi->doubleSpinBox_opdtThreshold->setValue(doubleValue(apSettings, QStringLiteral("OPDTthreshold"), 0.01));
}

void tcSettingsDlg::readXYLimits(tpSettings apSettings)
{
    // The travel limits of the XY controller bound the two position fields. Setting the range also
    // pulls in a value beyond it: 30 with a limit of 24 becomes 24.
    const double ldX = doubleValue(apSettings, QStringLiteral("xyCtlr/xLimit"), 24.0);
    const double ldY = doubleValue(apSettings, QStringLiteral("xyCtlr/yLimit"), 24.0);
    mpUi->doubleSpinBoxOffCenterX->setRange(0.0, ldX);
    mpUi->doubleSpinBoxOffCenterY->setRange(0.0, ldY);
}

// Stores a folder only if it exists or can be created. On failure the key keeps its former value
// and the folder is noted for the message that Close shows at the end.
bool tcSettingsDlg::writeFolder(tpSettings apSettings, const char* apKey, const QString& arFolder, const char* apWarning)
{
    // A relative folder lies in the settings file's folder, as every reader takes it.
    const QString lcFolder = apSettings->resolvePath(arFolder);
    if (!lcFolder.isEmpty())
        QDir().mkpath(lcFolder);
    if (!lcFolder.isEmpty() && QDir(lcFolder).exists())
    {
        // Stores the text as entered and not the resolved path, so a relative folder stays
        // relative to the settings file.
        apSettings->setValue(QString::fromLatin1(apKey), arFolder);
        return true;
    }
    qWarning() << "tcSettingsDlg::writeMeasurementSettings" << apWarning << arFolder;
    mvFolderErrors << arFolder;
    return false;
}

void tcSettingsDlg::writeMeasurementSettings(tpSettings apSettings)
{
    // The two results aren't needed here: a refused folder doesn't stop the other values from
    // being written, and it is already noted in mvFolderErrors. The lens and cuvette files are
    // missing from this list because Close stores them under flags of their own.
    writeFolder(apSettings, "WorkReqDir", mpUi->lineEditWorkReqDir->text(), "Unable to set Work request direcotry :");
    writeFolder(apSettings, "LogDir", mpUi->lineEditLogDir->text(), "Unable to set Data direcotry :");
    apSettings->setValue(QStringLiteral("xyMappingFile"), mpUi->lineEditXYMapFile->text());
    apSettings->setValue(QStringLiteral("numWait"), mpUi->spinBoxMeasNwait->value());
    apSettings->setValue(QStringLiteral("numWait2"), mpUi->spinBoxMeasNwait2->value());
    apSettings->setValue(QStringLiteral("numAve"), mpUi->spinBoxMeasNave->value());
    apSettings->setValue(QStringLiteral("numBlock"), mpUi->spinBoxMeasNblock->value());
    apSettings->setValue(QStringLiteral("offCenterX"), mpUi->doubleSpinBoxOffCenterX->value());
    apSettings->setValue(QStringLiteral("offCenterY"), mpUi->doubleSpinBoxOffCenterY->value());
    apSettings->setValue(QStringLiteral("logAll"), mpUi->checkBoxLogMeasurements->isChecked());
    apSettings->setValue(QStringLiteral("refractiveIndex"), mpUi->doubleSpinBoxSalineRI->value());
    apSettings->setValue(QStringLiteral("OPDTthreshold"), mpUi->doubleSpinBox_opdtThreshold->value());
}

void tcSettingsDlg::updateAveSuffix()
{
    // The suffix is a text worked out from the count, so it has to be set again whenever the count
    // may have changed.
    mpUi->spinBoxMeasNave->setSuffix(countDurationText(mpUi->spinBoxMeasNave->value()));
}

void tcSettingsDlg::slot_MeasurementSettingsDirty()
{
    updateAveSuffix();
    mbMeasurementDirty = true;
}

void tcSettingsDlg::slot_setPos2FromXY()
{
    tcMainWindowServices* lpServices = services();
    // Without the main window's services there is no position to take over, and the fields stay as
    // they are.
    if (!lpServices)
        return;
    const QPointF lcPosition = lpServices->xyPosition();
    // The fields limit the position to their range. A change of value raises valueChanged, which
    // marks the group, so no flag is set here.
    mpUi->doubleSpinBoxOffCenterX->setValue(lcPosition.x());
    mpUi->doubleSpinBoxOffCenterY->setValue(lcPosition.y());
}

// ---------------------------------------------------------------- OTG page

void tcSettingsDlg::setupOtgPage()
{
    // Reading first keeps the connections below from taking the filling for an edit. Clicked
    // signals report just the user's action, while valueChanged also reports values set by the
    // code.
    readOtgSettings(getSettings());
    connect(mpUi->checkBoxOTGEnableLaser, &QCheckBox::clicked, this, &tcSettingsDlg::slot_OtgSettingsDirty);
    connect(mpUi->doubleSpinBoxOTGGain, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &tcSettingsDlg::slot_OtgSettingsDirty);
    connect(mpUi->lineEdit_otgIPaddr, &QLineEdit::editingFinished, this, &tcSettingsDlg::slot_OtgSettingsDirty);
    connect(mpUi->spinBoxOTGPort, QOverload<int>::of(&QSpinBox::valueChanged), this, &tcSettingsDlg::slot_OtgSettingsDirty);
    connect(mpUi->tableWidgetOTGThresholds, &QTableWidget::itemChanged, this, &tcSettingsDlg::slot_OtgSettingsDirty);
    connect(mpUi->groupBoxOTG, &QGroupBox::clicked, this, &tcSettingsDlg::slot_OtgSettingsDirty);
    connect(mpUi->spinBoxOTGChannel, QOverload<int>::of(&QSpinBox::valueChanged), this, &tcSettingsDlg::slot_OtgSettingsDirty);
    connect(mpUi->pushButtonLaunchW482App, &QPushButton::clicked, this, &tcSettingsDlg::slot_pushButtonLaunchW482App_clicked);
}

void tcSettingsDlg::setupThresholdTable()
{
    QTableWidget* lpTable = mpUi->tableWidgetOTGThresholds;
    // Clearing also removes the header texts, so they are set again after the size. The cells stay
    // without items until a stored threshold or the user fills them.
    lpTable->clear();
    lpTable->setColumnCount(2);
    lpTable->setRowCount(cnThresholdRows);
    lpTable->setHorizontalHeaderLabels({ tr("< N mm"), tr("Threshold") });
    lpTable->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < cnThresholdRows; ++i)
        lpTable->setRowHeight(i, 20);
}

void tcSettingsDlg::readOtgSettings(tpSettings apSettings)
{
    // Fills the page from the group and takes over the path of the configuration program, which
    // has no field of its own. Only the thresholds need an array inside the group.
    apSettings->beginGroup(QStringLiteral("otg"));
    mpUi->checkBoxOTGEnableLaser->setChecked(apSettings->value(QStringLiteral("laserOn"), false).toBool());
    mpUi->doubleSpinBoxOTGGain->setValue(doubleValue(apSettings, QStringLiteral("gain"), 1.0));
    mpUi->spinBoxOTGPort->setValue(intValue(apSettings, QStringLiteral("port"), 50000));
    mpUi->spinBoxOTGChannel->setValue(intValue(apSettings, QStringLiteral("channel"), 1));
    mpUi->lineEdit_otgIPaddr->setText(apSettings->value(QStringLiteral("address"), QStringLiteral("0.0.0.0")).toString());
    msConfigApp = apSettings->value(QStringLiteral("configApp")).toString();

    {
        // Without the blocker every cell filled here would raise itemChanged and mark the group as
        // edited once the page is connected.
        const QSignalBlocker lcBlock(mpUi->tableWidgetOTGThresholds);
        setupThresholdTable();
        const int lnSize = apSettings->beginReadArray(QStringLiteral("threshold"));
        for (int i = 0; i < qMin(lnSize, cnThresholdRows); ++i)
        {
            apSettings->setArrayIndex(i);
            const int lnOffset = apSettings->value(QStringLiteral("offset"), -1).toInt();
            const int lnValue = apSettings->value(QStringLiteral("value"), 0).toInt();
            // An entry without an offset or with a threshold of 0 leaves its row blank. With
            // entries 0 and 2 valid and 1 not, rows 0 and 2 are filled, and writeOtgSettings()
            // later stores them as entries 0 and 1.
            if (lnOffset == -1 || lnValue == 0)
                continue;
            mpUi->tableWidgetOTGThresholds->setItem(i, 0, new QTableWidgetItem(QString::number(lnOffset)));
            mpUi->tableWidgetOTGThresholds->setItem(i, 1, new QTableWidgetItem(QString::number(lnValue)));
        }
        apSettings->endArray();
    }
    mpUi->groupBoxOTG->setChecked(apSettings->value(QStringLiteral("enabled"), true).toBool());
    mpUi->groupBoxOTG->setEnabled(mbExpert);
    apSettings->endGroup();
}

void tcSettingsDlg::writeOtgSettings(tpSettings apSettings)
{
    apSettings->beginGroup(QStringLiteral("otg"));
    apSettings->setValue(QStringLiteral("laserOn"), mpUi->checkBoxOTGEnableLaser->isChecked());
    apSettings->setValue(QStringLiteral("gain"), mpUi->doubleSpinBoxOTGGain->value());
    apSettings->setValue(QStringLiteral("channel"), mpUi->spinBoxOTGChannel->value());
    apSettings->setValue(QStringLiteral("port"), mpUi->spinBoxOTGPort->value());
    // The address is cleaned up on writing, so the field keeps what the user typed.
    apSettings->setValue(QStringLiteral("address"), normalisedAddress(mpUi->lineEdit_otgIPaddr->text()));
    apSettings->setValue(QStringLiteral("configApp"), msConfigApp);

    // Compacted: only rows with an offset and a threshold other than 0, in row order.
    apSettings->remove(QStringLiteral("threshold"));
    apSettings->beginWriteArray(QStringLiteral("threshold"));
    int lnEntry = 0;
    QTableWidget* lpTable = mpUi->tableWidgetOTGThresholds;
    for (int i = 0; i < lpTable->rowCount(); ++i)
    {
        const QTableWidgetItem* lpOffset = lpTable->item(i, 0);
        const int lnValue = cellInt(lpTable->item(i, 1));
        if (!lpOffset || lnValue == 0)
            continue;
        // The entry number advances only for rows that are stored, while the loop index counts all
        // rows. That is what closes the gaps left by blank rows.
        apSettings->setArrayIndex(lnEntry++);
        apSettings->setValue(QStringLiteral("offset"), cellInt(lpOffset));
        apSettings->setValue(QStringLiteral("value"), lnValue);
    }
    apSettings->endArray();
    // Outside expert mode the group box is locked, and the stored switch stays as it was.
    if (mbExpert)
        apSettings->setValue(QStringLiteral("enabled"), mpUi->groupBoxOTG->isChecked());
    apSettings->endGroup();
}

void tcSettingsDlg::slot_OtgSettingsDirty()
{
    mbOtgDirty = true;
}

void tcSettingsDlg::slot_pushButtonLaunchW482App_clicked()
{
    // The call gets the path member by reference and may fill or clear it. True means that the
    // path has changed and has to be stored on Close.
    if (launchApplication(this, msConfigApp, QStringLiteral("Wendaro 482 OTG.exe"), tr("Wendaro 482 OTG Application")))
        mbOtgDirty = true;
}

// ---------------------------------------------------------------- temperature-recorder page

void tcSettingsDlg::setupTempRecPage()
{
    // The data values 0 and 1 are what is stored as the monitor id. Whatever isn't 1 is treated as
    // the MCC device.
    mpUi->comboBoxMonitor->addItem(tr("MCC Device"), 0);
    mpUi->comboBoxMonitor->addItem(tr("NI Device"), 1);
    readTempRecSettings(getSettings());
    connect(mpUi->comboBoxMonitor, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &tcSettingsDlg::slot_TempMonitorChanged);
    connect(mpUi->lineEditTaskId, &QLineEdit::editingFinished, this, &tcSettingsDlg::slot_TempRecSettingsDirty);
    connect(mpUi->spinBoxUnitNum, QOverload<int>::of(&QSpinBox::valueChanged), this, &tcSettingsDlg::slot_TempRecSettingsDirty);
    connect(mpUi->tableWidgetSensors, &QTableWidget::itemChanged, this, &tcSettingsDlg::slot_TempRecSettingsDirty);
    connect(mpUi->groupBoxTEMP, &QGroupBox::clicked, this, &tcSettingsDlg::slot_TempRecSettingsDirty);
    // Uses activated, which reports just the user's choice. The list is emptied and refilled by
    // the code whenever the monitor type changes, and that must not count as an edit.
    connect(mpUi->comboBoxShowOnMain, QOverload<int>::of(&QComboBox::activated), this, &tcSettingsDlg::slot_TempRecSettingsDirty);
    connect(mpUi->pushButtonLaunchConfig, &QPushButton::clicked, this, &tcSettingsDlg::slot_pushButtonLaunchConfig_clicked);
    // Listens to the same table as the itemChanged connection above but has another job: that one
    // enforces the limit of enabled sensors, this one stores certain columns at once.
    connect(mpUi->tableWidgetSensors, &QTableWidget::cellChanged, this, &tcSettingsDlg::TempRecTableChanged);
}

void tcSettingsDlg::readTempRecSettings(tpSettings apSettings)
{
    apSettings->beginGroup(QStringLiteral("csTempRec"));
    const int lnMonitor = intValue(apSettings, QStringLiteral("monitorId"), 0);
    // An unknown id finds no entry and leaves the box without a choice. Its data then reads as 0,
    // so the MCC layout is used.
    mpUi->comboBoxMonitor->setCurrentIndex(mpUi->comboBoxMonitor->findData(lnMonitor));
    mpUi->spinBoxUnitNum->setValue(intValue(apSettings, QStringLiteral("unitNum"), 0));
    mpUi->lineEditTaskId->setText(apSettings->value(QStringLiteral("taskId"), QStringLiteral("NI9211_Temp_Task")).toString());
    msInstaCalExe = apSettings->value(QStringLiteral("instaCalExe")).toString();
    msNIMaxExe = apSettings->value(QStringLiteral("NIMaxExe")).toString();
    mpUi->groupBoxTEMP->setChecked(apSettings->value(QStringLiteral("enabled"), true).toBool());
    // Fetched here but applied further down, because the box has no channels to choose from until
    // the table has been filled.
    const int lnShowOnMain = intValue(apSettings, QStringLiteral("ShowOnMain"), 0);
    // The group is closed before slot_TempMonitorChanged() runs, since that method opens the same
    // group itself.
    apSettings->endGroup();

    mpUi->comboBoxShowOnMain->clear();
    // The prompt is entry 0, so channel n stands at entry n + 1.
    // tcSettingsAppliers::updateTempRecSettings() undoes this shift by taking 1 off the stored
    // number.
    mpUi->comboBoxShowOnMain->addItem(tr("Select Temperature channel"));
    // Called directly because the box's signal isn't connected yet on the first read, and because
    // it wouldn't fire if the choice stayed the same.
    slot_TempMonitorChanged(mpUi->comboBoxMonitor->currentIndex());
    // A stored choice can lie beyond the list, for example 7 when the NI device offers just four
    // channels and five entries. It then falls back to the prompt.
    const bool lbKnown = lnShowOnMain >= 0 && lnShowOnMain < mpUi->comboBoxShowOnMain->count();
    mpUi->comboBoxShowOnMain->setCurrentIndex(lbKnown ? lnShowOnMain : 0);
    mpUi->groupBoxTEMP->setEnabled(mbExpert);
    mpUi->tabTemp->setEnabled(mbExpert);
}

void tcSettingsDlg::fillSensorRow(int anRow, tpSettings apSettings, int anStored)
{
    // Expects the caller to have opened the sensor array and to block the table's signals. The
    // table takes ownership of the items set here. The column for the current reading is left to
    // OnTempMonitorData().
    QTableWidget* lpTable = mpUi->tableWidgetSensors;
    bool lbEnabled = false;
    float lfOffset = 0.0f, lfMin = 0.0f, lfMax = 99.9f;
    QString lcLabel = tr("Channel %1").arg(anRow + 1);
    // Rows beyond the stored entries keep the defaults above, for instance when four sensors were
    // stored for the NI device and the MCC device shows eight rows.
    if (anRow < anStored)
    {
        apSettings->setArrayIndex(anRow);
        lbEnabled = apSettings->value(QStringLiteral("enabled"), false).toBool();
        lfOffset = apSettings->value(QStringLiteral("offset"), 0.0f).toFloat();
        lfMin = apSettings->value(QStringLiteral("minThresh"), 0.0f).toFloat();
        lfMax = apSettings->value(QStringLiteral("maxThresh"), 99.9f).toFloat();
        lcLabel = apSettings->value(QStringLiteral("label"), lcLabel).toString();
    }
    QTableWidgetItem* lpCheck = new QTableWidgetItem();
    // The flags leave out editing, so the cell can be ticked but takes no text.
    lpCheck->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    lpCheck->setCheckState(lbEnabled ? Qt::Checked : Qt::Unchecked);
    lpTable->setItem(anRow, cnColEnabled, lpCheck);
    // Six significant digits hide the rounding of a float: 99.9 is held as about 99.9000015 but
    // shown as "99.9".
    lpTable->setItem(anRow, cnColOffset, new QTableWidgetItem(QString::number(lfOffset, 'g', 6)));
    lpTable->setItem(anRow, cnColMin, new QTableWidgetItem(QString::number(lfMin, 'g', 6)));
    lpTable->setItem(anRow, cnColMax, new QTableWidgetItem(QString::number(lfMax, 'g', 6)));
    lpTable->setItem(anRow, cnColLabel, new QTableWidgetItem(lcLabel));
    lpTable->setRowHeight(anRow, 20);
}

void tcSettingsDlg::slot_TempMonitorChanged(int anIndex)
{
    (void)anIndex;
    // Kept as a member because the launch button needs it later to pick the matching configuration
    // program.
    mbMccMonitor = mpUi->comboBoxMonitor->currentData().toInt() != 1;
    const int lnRows = mbMccMonitor ? cnMccSensors : cnNiSensors;
    mpUi->label_deviceId->setVisible(!mbMccMonitor);
    mpUi->lineEditTaskId->setVisible(!mbMccMonitor);
    mpUi->label_Number->setVisible(mbMccMonitor);
    mpUi->spinBoxUnitNum->setVisible(mbMccMonitor);

    QTableWidget* lpTable = mpUi->tableWidgetSensors;
    {
        // Covers the whole rebuild. Otherwise each new item would run the edit handlers, and
        // TempRecTableChanged() would write a half-filled table to the settings.
        const QSignalBlocker lcBlock(lpTable);
        lpTable->clear();
        lpTable->setColumnCount(cnSensorColumns);
        lpTable->setRowCount(lnRows);
        lpTable->setHorizontalHeaderLabels(
            { tr("Enabled"), tr("Offset"), tr("Min."), QStringLiteral("Max."), QStringLiteral("Curr."), tr("Label") });
        tpSettings lpSettings = getSettings();
        lpSettings->beginGroup(QStringLiteral("csTempRec"));
        // Gives the number of stored entries, which fillSensorRow() needs to tell stored rows from
        // new ones. The array is closed before the group, in the reverse order of opening.
        const int lnStored = lpSettings->beginReadArray(QStringLiteral("sensor"));
        for (int i = 0; i < lnRows; ++i)
            fillSensorRow(i, lpSettings, lnStored);
        lpSettings->endArray();
        lpSettings->endGroup();
        lpTable->resizeColumnsToContents();
        // The readings arrive later, so fitting to the contents would leave this column as narrow
        // as its header. It gets a fixed width after the fitting.
        lpTable->setColumnWidth(cnColCurrent, 80);
        lpTable->horizontalHeader()->setStretchLastSection(true);

        QComboBox* lpShow = mpUi->comboBoxShowOnMain;
        // Removes from the end down to entry 0, which is the prompt and stays. Each row then adds
        // its label in row order, which keeps entry n + 1 matched to channel n.
        while (lpShow->count() > 1)
            lpShow->removeItem(lpShow->count() - 1);
        for (int i = 0; i < lnRows; ++i)
            lpShow->addItem(lpTable->item(i, cnColLabel)->text());
    }
    // The signals were blocked, so the limit of enabled sensors is applied to the new rows by this
    // direct call.
    slot_TempRecSettingsDirty();
}

void tcSettingsDlg::slot_TempRecSettingsDirty()
{
    // Enforces the limit of four enabled sensors by counting ticks from the top and taking off
    // those beyond the fourth.
    QTableWidget* lpTable = mpUi->tableWidgetSensors;
    int lnChecked = 0;
    for (int i = 0; i < lpTable->rowCount(); ++i)
    {
        QTableWidgetItem* lpItem = lpTable->item(i, cnColEnabled);
        if (!lpItem || lpItem->checkState() != Qt::Checked)
            continue;
        // The row that loses its tick is the last in table order, not necessarily the one just
        // clicked: with 0, 1, 2 and 5 enabled, ticking 3 switches 5 off. Removing the tick raises
        // itemChanged and runs this method again, but the nested count stays within the limit, so
        // it ends there.
        if (++lnChecked > cnMaxEnabledSensors)
            lpItem->setCheckState(Qt::Unchecked);
    }
    // Uses the count from before the surplus ticks were removed. A nested call may have put the
    // plain text back, so the warning has to be set after the loop to stay visible.
    mpUi->labelTable->setText(lnChecked > cnMaxEnabledSensors ? tr("Maximum of 4 sensors can be enabled!") : tr("Sensors:"));
    mbTempRecDirty = true;
}

void tcSettingsDlg::TempRecTableChanged(int anRow, int anColumn)
{
    // Keeps the channel list in step with the label column: a new label in row 2 changes entry 3.
    if (anColumn == cnColLabel)
    {
        const QTableWidgetItem* lpItem = mpUi->tableWidgetSensors->item(anRow, anColumn);
        if (lpItem && anRow + 1 < mpUi->comboBoxShowOnMain->count())
            mpUi->comboBoxShowOnMain->setItemText(anRow + 1, lpItem->text());
    }
    // Edits of the offset and the limits wait for Close. Ticks and labels affect which curves are
    // drawn and how they are named, and they go on to the next step at once.
    if (anColumn != cnColEnabled && anColumn != cnColLabel)
        return;
    tpSettings lpSettings = getSettings();
    // Writes the whole group, so offsets and limits edited earlier are stored along with the tick
    // or label. The signal comes after the write and the sync, so a receiver that re-reads the
    // settings finds the new values.
    writeTempRecSettings(lpSettings);
    lpSettings->sync();
    emit sig_TempRecSettingsChanged();
}

void tcSettingsDlg::writeTempRecSettings(tpSettings apSettings)
{
    QTableWidget* lpTable = mpUi->tableWidgetSensors;
    // Expects no other group to be open on the same object, because the prefixes would add up. It
    // is used both by TempRecTableChanged() and by Close.
    apSettings->beginGroup(QStringLiteral("csTempRec"));
    apSettings->setValue(QStringLiteral("taskId"), mpUi->lineEditTaskId->text());
    apSettings->setValue(QStringLiteral("monitorId"), mpUi->comboBoxMonitor->currentData().toInt());
    apSettings->setValue(QStringLiteral("unitNum"), mpUi->spinBoxUnitNum->value());
    apSettings->setValue(QStringLiteral("instaCalExe"), msInstaCalExe);
    apSettings->setValue(QStringLiteral("NIMaxExe"), msNIMaxExe);
    // Removes the old list first, since a change from eight rows to four would otherwise leave the
    // last four entries in the file.
    apSettings->remove(QStringLiteral("sensor"));
    apSettings->beginWriteArray(QStringLiteral("sensor"), lpTable->rowCount());
    // Every row is stored, enabled or not, because the entry number is the channel number. This
    // differs from the threshold list, which is compacted.
    for (int i = 0; i < lpTable->rowCount(); ++i)
    {
        apSettings->setArrayIndex(i);
        const QTableWidgetItem* lpCheck = lpTable->item(i, cnColEnabled);
        const QTableWidgetItem* lpLabel = lpTable->item(i, cnColLabel);
        apSettings->setValue(QStringLiteral("enabled"), lpCheck && lpCheck->checkState() == Qt::Checked);
        apSettings->setValue(QStringLiteral("offset"), cellNumber(lpTable->item(i, cnColOffset)));
        apSettings->setValue(QStringLiteral("minThresh"), cellNumber(lpTable->item(i, cnColMin)));
        apSettings->setValue(QStringLiteral("maxThresh"), cellNumber(lpTable->item(i, cnColMax)));
        apSettings->setValue(QStringLiteral("label"), lpLabel ? lpLabel->text() : QString());
    }
    apSettings->endArray();
    // The entry number is stored as it is, with 0 for no channel, which is the form that the
    // reading side expects.
    apSettings->setValue(QStringLiteral("ShowOnMain"), mpUi->comboBoxShowOnMain->currentIndex());
    if (mbExpert)
        apSettings->setValue(QStringLiteral("enabled"), mpUi->groupBoxTEMP->isChecked());
    apSettings->endGroup();
}

void tcSettingsDlg::OnTempMonitorData(tpTemperatureUpdate apUpdate)
{
    QTableWidget* lpTable = mpUi->tableWidgetSensors;
    // Readings come in repeatedly and must not count as edits, so the table's signals are blocked
    // while they are shown.
    const QSignalBlocker lcBlock(lpTable);
    // Records which rows got a reading in this update. A null update marks none, so all rows then
    // show dashes.
    QVector<bool> lvSeen(lpTable->rowCount(), false);
    if (apUpdate)
    {
        for (const tcTempSample& lcSample : apUpdate->mvSamples)
        {
            // The update may hold channels for which the table has no row, such as 6 with the four
            // rows of the NI device. They are skipped, which also keeps the index into lvSeen in
            // range.
            if (lcSample.mnChannel < 0 || lcSample.mnChannel >= lpTable->rowCount())
                continue;
            // Three decimals in a width of seven, so the figures line up: 23.4567 becomes "
            // 23.457" followed by the unit. The new item replaces the old one, which the table
            // deletes.
            const QString lcText = QStringLiteral("%1%2C").arg(double(lcSample.mnValue), 7, 'f', 3).arg(QChar(0x00B0));
            lpTable->setItem(lcSample.mnChannel, cnColCurrent, new QTableWidgetItem(lcText));
            lvSeen[lcSample.mnChannel] = true;
        }
    }
    for (int i = 0; i < lpTable->rowCount(); ++i)
        if (!lvSeen.at(i))
            lpTable->setItem(i, cnColCurrent, new QTableWidgetItem(QStringLiteral("----")));
}

void tcSettingsDlg::slot_pushButtonLaunchConfig_clicked()
{
    // Picks the path member and the program name by monitor type. The path may be changed by the
    // call, and true means that it has to be stored.
    const bool lbChanged = mbMccMonitor
        ? launchApplication(this, msInstaCalExe, QStringLiteral("inscal32.exe"), tr("MCC Insta-Cal Application"))
        : launchApplication(this, msNIMaxExe, QStringLiteral("NIMax.exe"), tr("NIMax Configuration Application"));
    if (lbChanged)
        mbTempRecDirty = true;
}

// ---------------------------------------------------------------- camera page

void tcSettingsDlg::slot_CamSettingsDirty()
{
    mbCamDirty = true;
}

// ---------------------------------------------------------------- folders group

void tcSettingsDlg::setupFilesPage()
{
    // The title names the settings file in use, which helps to tell several configurations apart.
    setWindowTitle(tr("Settings - %1").arg(getSettings()->fileName()));
    mpUi->lineEditLensFile->setPlaceholderText(tr("Locate lens types file..."));
    mpUi->lineEditCuvetteFile->setPlaceholderText(tr("Locate cuvette types file..."));
    mpUi->lineEditXYMapFile->setPlaceholderText(tr("Locate XY mapping file..."));
    connect(mpUi->toolButtonWRBrowse, &QToolButton::clicked, this, &tcSettingsDlg::slot_toolButtonWRBrowse_clicked);
    connect(mpUi->toolButtonLogDirBrowse, &QToolButton::clicked, this, &tcSettingsDlg::slot_toolButtonLogDirBrowse_clicked);
    connect(mpUi->toolButtonCuvetteFileBrowse, &QToolButton::clicked, this, &tcSettingsDlg::slot_toolButtonCuvetteFileBrowse_clicked);
    connect(mpUi->toolButtonLensFileBrowse, &QToolButton::clicked, this, &tcSettingsDlg::slot_toolButtonLensFileBrowse_clicked);
    connect(mpUi->toolButtonXYMapFileBrowse, &QToolButton::clicked, this, &tcSettingsDlg::slot_toolButtonXYMapFileBrowse_clicked);
    connect(mpUi->pushButtonClose, &QPushButton::clicked, this, &tcSettingsDlg::slot_pushButtonClose_clicked);
}

QString tcSettingsDlg::browseFile(const QString& arCaption, const QString& arStart)
{
    return QFileDialog::getOpenFileName(this, arCaption, arStart, QStringLiteral("Ini files (*.ini);;Text files (*.txt)"));
}

QString tcSettingsDlg::browseFolder(const QString& arCaption, const QString& arStart)
{
    // With nothing entered yet, the search begins in the application's data folder. A cancelled
    // dialog gives an empty text, which the callers take as "keep the old value".
    const QString lcStart = arStart.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DataLocation) : arStart;
    return QFileDialog::getExistingDirectory(this, arCaption, lcStart, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

void tcSettingsDlg::slot_toolButtonLensFileBrowse_clicked()
{
    const QString lcFile = browseFile(tr("Select Lens File"), mpUi->lineEditLensFile->text());
    if (lcFile.isEmpty())
        return;
    mpUi->lineEditLensFile->setText(lcFile);
    // Has its own flag instead of the measurement group's, because Close answers a new lens file
    // with a separate signal to load the lens types.
    mbLensFileDirty = true;
}

void tcSettingsDlg::slot_toolButtonCuvetteFileBrowse_clicked()
{
    const QString lcFile = browseFile(tr("Select Cuvette File"), mpUi->lineEditCuvetteFile->text());
    if (lcFile.isEmpty())
        return;
    mpUi->lineEditCuvetteFile->setText(lcFile);
    // Separate from the lens flag as well, so that choosing one file doesn't cause the other list
    // to be loaded again.
    mbCuvetteFileDirty = true;
}

void tcSettingsDlg::slot_toolButtonXYMapFileBrowse_clicked()
{
    const QString lcFile = browseFile(tr("Select XY Mapping File"), mpUi->lineEditXYMapFile->text());
    if (lcFile.isEmpty())
        return;
    mpUi->lineEditXYMapFile->setText(lcFile);
    // Setting the text by code raises no signal that is connected here, so the group has to be
    // marked by hand. The two folder buttons below do the same.
    slot_MeasurementSettingsDirty();
}

void tcSettingsDlg::slot_toolButtonWRBrowse_clicked()
{
    const QString lcFolder = browseFolder(tr("Select Work Request Directory"), mpUi->lineEditWorkReqDir->text());
    if (lcFolder.isEmpty())
        return;
    mpUi->lineEditWorkReqDir->setText(lcFolder);
    slot_MeasurementSettingsDirty();
}

void tcSettingsDlg::slot_toolButtonLogDirBrowse_clicked()
{
    const QString lcFolder = browseFolder(tr("Select Data Files Directory"), mpUi->lineEditLogDir->text());
    if (lcFolder.isEmpty())
        return;
    mpUi->lineEditLogDir->setText(lcFolder);
    slot_MeasurementSettingsDirty();
}

// ---------------------------------------------------------------- external programs

bool tcSettingsDlg::launchApplication(QWidget* apParent, QString& arPath, const QString& arExeName, const QString& arDisplayName)
{
    // Finds the program in three steps: the stored path, then a search by name, then a file
    // dialog. The result says whether arPath differs from what the caller has stored, not whether
    // the program was started.
    bool lbChanged = false;
    if (arPath.isEmpty())
    {
        // Looks through the system's search path and gives an empty text if nothing is found,
        // which leads on to the file dialog.
        arPath = QStandardPaths::findExecutable(arExeName);
        lbChanged = !arPath.isEmpty();
    }
    if (arPath.isEmpty())
    {
        const QString lcPicked = QFileDialog::getOpenFileName(apParent, tr("Enter location of %1 application").arg(arDisplayName),
                                                              QString(), tr("All files (*)"));
        // A cancelled dialog leaves the path empty as it was, so there is nothing to store and no
        // message is needed.
        if (lcPicked.isEmpty())
            return false;
        arPath = lcPicked;
        lbChanged = true;
    }
    QString lcError;
    const tcExternalProgram::teResult leResult = tcExternalProgram::start(arPath, lcError);
    // Returns true only if the path was found or picked just now; a start from the stored path
    // leaves nothing to save.
    if (leResult == tcExternalProgram::eStarted)
        return lbChanged;
    // The text is put together before the path is cleared below, since both messages name it.
    const QString lcText = leResult == tcExternalProgram::eStartFailed
        ? tr("Unable to start %3.\n%1:%2").arg(arPath, lcError, arDisplayName)
        : tr("There was an error trying to start the %2.\n%1").arg(arPath, arDisplayName);
    qWarning() << "tcSettingsDlg::launchApplication" << lcText;
    QMessageBox::warning(apParent, displayName(), lcText, QMessageBox::Ok);
    // Forgetting the path makes the next press search and ask again. The return value is true so
    // that the caller stores the cleared path as well.
    arPath.clear();
    return true;
}

// ---------------------------------------------------------------- Close

void tcSettingsDlg::slot_pushButtonClose_clicked()
{
    // Goes through the groups in turn. A changed group is written before its signal goes out,
    // because a directly connected receiver runs inside the emit and would otherwise read the old
    // values.
    tpSettings lpSettings = getSettings();
    // writeFolder() appends to this list, so it has to start empty for the message at the end to
    // name only the folders of this run.
    mvFolderErrors.clear();
    if (mbLensFileDirty)
    {
        // Stored here and not in writeMeasurementSettings(), so the key is in place before the
        // signal asks for the lens types to be loaded.
        lpSettings->setValue(QStringLiteral("lensesFile"), mpUi->lineEditLensFile->text());
        emit sig_loadLensTypes();
    }
    if (mbCuvetteFileDirty)
    {
        lpSettings->setValue(QStringLiteral("curvettesFile"), mpUi->lineEditCuvetteFile->text());
        emit sig_loadCuvetteList();
    }
    if (mbOtgDirty)
    {
        writeOtgSettings(lpSettings);
        emit sig_otgSettingsChanged();
    }
    if (mbTempRecDirty)
    {
        writeTempRecSettings(lpSettings);
        emit sig_TempRecSettingsChanged();
    }
    if (mpXYPage && mpXYPage->isChanged)
    {
        mpXYPage->saveSettings();
        emit sig_xySettingsChanged();
    }
    // The flag is set through the page's dirty signal, which may already have come while the page
    // was being filled. In that case the group is written even if the user never opened the tab.
    if (mbCamDirty && mpCameraPage)
    {
        mpCameraPage->saveSettings(lpSettings);
        emit sig_camSettingsChanged();
    }
    // Either page may be missing, depending on the mode and on which controllers exist. The signal
    // carries the page's type, so just the controller concerned has to be applied again.
    for (tcTempCtrlWidget* lpPage : { mpTempCtrlPage, mpVialTempCtrlPage })
    {
        if (!lpPage || !lpPage->isChanged())
            continue;
        lpPage->saveSettings();
        emit sig_tempCtrlSettingsChanged(lpPage->type());
    }
    if (mpLightingPage && mpLightingPage->isChanged())
    {
        mpLightingPage->saveSettings();
        emit sig_lightSettingsChanged();
    }
    if (mbInstrumentDirty)
    {
        writeInstrumentSettings(lpSettings);
        emit sig_instSettingsChanged();
    }
    // Also runs when readMeasurementSettings() had to fill in a default folder, even if the user
    // has touched nothing on the page.
    if (mbMeasurementDirty)
    {
        writeMeasurementSettings(lpSettings);
        emit sig_measurementSettingsChanged();
    }
    if (mbAppDirty)
    {
        writeAppSettings(lpSettings);
        emit sig_appSettingsChanged();
    }

    // One sync after all groups. status() is asked afterwards, because a failure to write the file
    // shows up only then.
    lpSettings->sync();
    if (lpSettings->status() != QSettings::NoError)
        QMessageBox::warning(this, displayName(), tr("There was an error trying to save settings to file\n%1").arg(lpSettings->fileName()),
                             QMessageBox::Ok);
    // Refused folders are reported together and after the writing, so one bad folder neither
    // interrupts the other groups nor brings up a box of its own.
    if (!mvFolderErrors.isEmpty())
        QMessageBox::warning(this, displayName(),
                             tr("The folder could not be created and was not saved:\n%1").arg(mvFolderErrors.join(QLatin1Char('\n'))),
                             QMessageBox::Ok);
    // Closes the dialog even after a warning; the messages above inform the user but don't keep
    // the dialog open.
    accept();
}
