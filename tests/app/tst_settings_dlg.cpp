// The settings dialog as an operator meets it: offscreen, on a settings file of the test's
// own, hosted by a small window that offers real (unconnected) device interfaces. What the
// dialog writes is read back from the file by a reader of its own.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>
#include <memory>

#include "Ui_tcSettingsDlg.h"
#include "panelsTestSupport.h"
#include "tcCalcEngine.h"
#include "tcCameraSettings.h"
#include "tcExpertAccess.h"
#include "tcLightingIfaceGardasoft.h"
#include "tcLightingWidget.h"
#include "tcMainWindowServices.h"
#include "tcNewPasswordDialog.h"
#include "tcSettingsDlg.h"
#include "tcTempCtrlInterface.h"
#include "tcTempCtrlWidget.h"
#include "tcXYCtrlInterface.h"
#include "tcXYCtrlWidget.h"

namespace
{
// Stands in for the main window: owns one device interface of each kind, none connected.
class tcHostWindow : public QWidget, public tcMainWindowServices
{
public:
    // The interfaces are created with this window as parent, and the class has no destructor that
    // deletes them: the parent link is what frees them when the host goes away.
    tcHostWindow()
        : mpXY(new tcXYCtrlInterface(this))
        , mpCuvette(new tcTempCtrlInterface(tnSystem::eCuvetteTempCtrl, this))
        , mpVial(new tcTempCtrlInterface(tnSystem::eVialTempCtrl, this))
        , mpWetCell(new tcTempCtrlInterface(tnSystem::eWetCellTempCtrl, this))
        , mpLighting(new tcLightingIfaceGardasoft(this))
    {
    }
    tcXYCtrlInterface* xyInterface() const override { return mpXY; }
    QPointF xyPosition() const override { return mcPosition; }
    // The running mode decides which controllers exist: mode 0 offers the cuvette and vial ones,
    // mode 1 the wet cell one, and a type that does not belong to the mode gives null. The mode is
    // read at each call, so a test must set gnAppMode before it opens the dialog.
    tcTempCtrlInterface* tempController(tnSystem::teTempCtrlType aeType) const override
    {
        switch (aeType)
        {
        case tnSystem::eCuvetteTempCtrl: return gnAppMode == 0 ? mpCuvette : nullptr;
        case tnSystem::eVialTempCtrl: return gnAppMode == 0 ? mpVial : nullptr;
        case tnSystem::eWetCellTempCtrl: return gnAppMode == 1 ? mpWetCell : nullptr;
        }
        return nullptr;
    }
    tcLightingIface* lightingInterface() const override { return mpLighting; }

    // Stays at (0, 0) unless a test sets it; it is what the dialog gets as the current stage
    // position.
    QPointF mcPosition;
    tcXYCtrlInterface* mpXY;
    tcTempCtrlInterface* mpCuvette;
    tcTempCtrlInterface* mpVial;
    tcTempCtrlInterface* mpWetCell;
    // Left open to change because one test deletes the interface early and then sets this pointer
    // to null.
    tcLightingIface* mpLighting;
};

// Every signal of a dialog, in the order emitted, with an optional look at the file at that
// moment (the receivers of the main window run at the same point).
class tcSignalLog
{
public:
    // The connections have no context object, so they last as long as the dialog and keep a bare
    // pointer to this log. The log must therefore still exist whenever its dialog emits, and it
    // must not be copied or moved. Signals sent while the dialog was being built are not recorded.
    explicit tcSignalLog(tcSettingsDlg* apDialog)
    {
        // The name is noted before the hook runs, so a hook that looks at mvNames finds the
        // current signal as its last entry. The lambda is local to the constructor, which is why
        // each connection captures its own copy.
        auto lfAdd = [this](const QString& arName) {
            mvNames << arName;
            if (mfOnSignal)
                mfOnSignal(arName);
        };
        QObject::connect(apDialog, &tcSettingsDlg::sig_loadLensTypes, [lfAdd] { lfAdd("lens"); });
        QObject::connect(apDialog, &tcSettingsDlg::sig_loadCuvetteList, [lfAdd] { lfAdd("cuvette"); });
        QObject::connect(apDialog, &tcSettingsDlg::sig_otgSettingsChanged, [lfAdd] { lfAdd("otg"); });
        QObject::connect(apDialog, &tcSettingsDlg::sig_TempRecSettingsChanged, [lfAdd] { lfAdd("tempRec"); });
        QObject::connect(apDialog, &tcSettingsDlg::sig_xySettingsChanged, [lfAdd] { lfAdd("xy"); });
        QObject::connect(apDialog, &tcSettingsDlg::sig_camSettingsChanged, [lfAdd] { lfAdd("cam"); });
        // The controller type becomes part of the name, so the order of the controllers can be
        // checked: tempCtrl0 is the cuvette, tempCtrl1 the vial and tempCtrl2 the wet cell.
        QObject::connect(apDialog, &tcSettingsDlg::sig_tempCtrlSettingsChanged,
                         [lfAdd](tnSystem::teTempCtrlType aeType) { lfAdd(QStringLiteral("tempCtrl%1").arg(int(aeType))); });
        QObject::connect(apDialog, &tcSettingsDlg::sig_lightSettingsChanged, [lfAdd] { lfAdd("light"); });
        QObject::connect(apDialog, &tcSettingsDlg::sig_measurementSettingsChanged, [lfAdd] { lfAdd("measurement"); });
        QObject::connect(apDialog, &tcSettingsDlg::sig_instSettingsChanged, [lfAdd] { lfAdd("inst"); });
        QObject::connect(apDialog, &tcSettingsDlg::sig_appSettingsChanged, [lfAdd] { lfAdd("app"); });
    }
    QStringList mvNames;
    // May be left empty. It runs inside the emission, before the dialog goes on to its next step.
    std::function<void(const QString&)> mfOnSignal;
};

class SettingsDlg : public ::testing::Test
{
protected:
    // Everything the dialog could touch outside the test is redirected before a dialog exists: the
    // settings file through the scope, the default folders through the data home variable, and the
    // global mode to 0. The previous values are kept for TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(mcDir.isValid());
        msIni = mcDir.filePath("quor.ini");
        mpScope.reset(new tcSettingsScope(msIni));
        msPreviousDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", mcDir.filePath("data-home").toUtf8());
        mnPreviousMode = gnAppMode;
        gnAppMode = 0;
    }
    // The dialog goes first, because it was built on the host and works with the host's
    // interfaces. Pending events are then handled while the test's mode and settings file are
    // still in force, and only after that are the globals put back.
    void TearDown() override
    {
        mpDialog.reset();
        mpHost.reset();
        flushEvents();
        gnAppMode = mnPreviousMode;
        qputenv("XDG_DATA_HOME", msPreviousDataHome);
        mpScope.reset();
    }

    // The temporary QSettings writes its change out when it is destroyed, so the value is in the
    // file by the time this returns and a dialog opened afterwards finds it.
    void store(const QString& arKey, const QVariant& arValue)
    {
        QSettings lcIni(msIni, QSettings::IniFormat);
        lcIni.setValue(arKey, arValue);
    }
    // A missing key gives an invalid variant, which converts to 0, false or an empty text. A check
    // for such a value cannot tell a stored one from an absent one; use has() where that matters.
    QVariant stored(const QString& arKey) const
    {
        QSettings lcIni(msIni, QSettings::IniFormat);
        return lcIni.value(arKey);
    }
    bool has(const QString& arKey) const
    {
        QSettings lcIni(msIni, QSettings::IniFormat);
        return lcIni.contains(arKey);
    }

    // Replaces the dialog of an earlier call, and with it every pointer taken from ui() before.
    // The host is kept, so a test that needs a prepared one sets mpHost first. The old dialog is
    // destroyed before the new one is built, so the two never exist together.
    tcSettingsDlg* open(bool abExpert = true)
    {
        mpDialog.reset();
        if (!mpHost)
            mpHost.reset(new tcHostWindow());
        mpDialog.reset(new tcSettingsDlg(abExpert, mpHost.get()));
        return mpDialog.get();
    }
    // Needs a dialog from open(); there is no null check.
    Ui_tcSettingsDlg* ui() const { return mpDialog->form(); }
    // Clicks the button, so the saving path runs as it does for an operator. The dialog object
    // stays alive afterwards, so its result and fields can still be read.
    void closeDialog() { ui()->pushButtonClose->click(); }

    QStringList tabTitles() const
    {
        QStringList lvTitles;
        for (int i = 0; i < ui()->tabWidget->count(); ++i)
            lvTitles << ui()->tabWidget->tabText(i);
        return lvTitles;
    }

    // Declared first and so destroyed last: the folder is removed with its content only after the
    // members that work with files in it are gone.
    QTemporaryDir mcDir;
    QString msIni;
    std::unique_ptr<tcSettingsScope> mpScope;
    std::unique_ptr<tcHostWindow> mpHost;
    std::unique_ptr<tcSettingsDlg> mpDialog;
    QByteArray msPreviousDataHome;
    int mnPreviousMode = 0;
};

TEST_F(SettingsDlg, ShowsEveryDefaultAndRangeOnAFreshFile)
{
    open();
    Ui_tcSettingsDlg* lpUi = ui();
    // The tabs are compared as a whole list, so a missing, extra or moved tab fails. Both the vial
    // and the cuvette tab appear because the host offers both controllers in mode 0.
    EXPECT_EQ(tabTitles(), QStringList({ "OTG", "Temp Recorder", "XY Axis Controller", "Vial Temp Controller", "Cuvette Temp Controller",
                                         "Camera", "Lighting", "Measurement", "Instrument", "Application" }));
    EXPECT_EQ(mpDialog->windowTitle(), "Settings - " + msIni);
    EXPECT_FALSE(mpDialog->windowFlags() & Qt::WindowContextHelpButtonHint);

    EXPECT_FALSE(lpUi->checkBoxOTGEnableLaser->isChecked());
    EXPECT_DOUBLE_EQ(lpUi->doubleSpinBoxOTGGain->value(), 1.0);
    EXPECT_DOUBLE_EQ(lpUi->doubleSpinBoxOTGGain->maximum(), 99.99);
    EXPECT_EQ(lpUi->spinBoxOTGPort->value(), 50000);
    EXPECT_EQ(lpUi->spinBoxOTGChannel->value(), 1);
    EXPECT_EQ(lpUi->spinBoxOTGChannel->maximum(), 8);
    EXPECT_EQ(lpUi->lineEdit_otgIPaddr->text(), "0.0.0.0");
    EXPECT_TRUE(lpUi->groupBoxOTG->isChecked());
    EXPECT_EQ(lpUi->tableWidgetOTGThresholds->rowCount(), 10);

    EXPECT_EQ(lpUi->comboBoxMonitor->currentData().toInt(), 0);
    EXPECT_EQ(lpUi->lineEditTaskId->text(), "NI9211_Temp_Task");
    EXPECT_EQ(lpUi->spinBoxUnitNum->maximum(), 99);
    EXPECT_EQ(lpUi->tableWidgetSensors->rowCount(), 8);
    // Rows count from 0, so row 7 is channel 8. The columns, as the tests here use them, are: 0
    // enabled, 1 offset, 2 lower limit, 3 upper limit, 4 live reading, 5 label.
    EXPECT_EQ(lpUi->tableWidgetSensors->item(7, 5)->text(), "Channel 8");
    EXPECT_EQ(lpUi->tableWidgetSensors->item(0, 3)->text(), "99.9");
    // Eight channels plus the prompt at index 0, so index n stands for channel n and 0 means that
    // none is chosen.
    EXPECT_EQ(lpUi->comboBoxShowOnMain->count(), 9);
    EXPECT_EQ(lpUi->comboBoxShowOnMain->itemText(0), "Select Temperature channel");

    EXPECT_EQ(lpUi->spinBoxMeasNwait->value(), 6000);
    EXPECT_EQ(lpUi->spinBoxMeasNwait->maximum(), 100000);
    // The suffix shows the count as a duration: 5m 3s is 303 seconds for 6000, about 50.5 ms for
    // each unit of the count.
    EXPECT_EQ(lpUi->spinBoxMeasNwait->suffix(), " (5m 3s)");
    EXPECT_EQ(lpUi->spinBoxMeasNwait2->value(), 1200);
    EXPECT_EQ(lpUi->spinBoxMeasNave->value(), 6);
    EXPECT_EQ(lpUi->spinBoxMeasNave->minimum(), 1);
    EXPECT_EQ(lpUi->spinBoxMeasNblock->value(), 200);
    EXPECT_DOUBLE_EQ(lpUi->doubleSpinBoxOffCenterX->maximum(), 24.0);
    EXPECT_DOUBLE_EQ(lpUi->doubleSpinBoxOffCenterY->maximum(), 24.0);
    EXPECT_DOUBLE_EQ(lpUi->doubleSpinBoxSalineRI->value(), 1.33465);
    EXPECT_DOUBLE_EQ(lpUi->doubleSpinBox_opdtThreshold->value(), 0.01);
    EXPECT_FALSE(lpUi->checkBoxLogMeasurements->isChecked());

    EXPECT_EQ(lpUi->lineEditInstrumentId->text(), "Undefined");
    // No calibration due date stored: none is shown (the reports print none either).
    EXPECT_EQ(lpUi->dateEditCalibDate->date(), lpUi->dateEditCalibDate->minimumDate());
    // A QDateEdit has no empty state, so its minimum date serves as the missing one and is
    // displayed as this text.
    EXPECT_EQ(lpUi->dateEditCalibDate->text(), "Not set");
    EXPECT_FALSE(lpUi->checkBoxStartMaximized->isChecked());
    EXPECT_EQ(lpUi->comboBoxAppMode->currentData().toInt(), 0);

    // Mode 0 layout: waits shown, saline index hidden, cuvette file row shown.
    EXPECT_FALSE(lpUi->spinBoxMeasNwait->isHidden());
    // isHidden() is asked instead of isVisible() because the dialog is never shown here:
    // isVisible() would be false for all of its widgets, while isHidden() tells which ones the
    // layout for the mode has hidden.
    EXPECT_TRUE(lpUi->doubleSpinBoxSalineRI->isHidden());
    EXPECT_FALSE(lpUi->lineEditCuvetteFile->isHidden());
    EXPECT_EQ(lpUi->labelPosX->text(), "Position 2 X:");

    // The default folders are made and shown.
    const QString lcBase = mcDir.filePath("data-home/Varno/QUOR/");
    // The base lies under the data home that SetUp redirected, so the folders are made inside the
    // temporary directory. Opening the dialog is enough to create them; their paths reach the
    // settings file only on Close.
    EXPECT_EQ(lpUi->lineEditWorkReqDir->text(), lcBase + "WorkRequests");
    EXPECT_EQ(lpUi->lineEditLogDir->text(), lcBase + "data");
    EXPECT_TRUE(QDir(lcBase + "WorkRequests").exists());
    EXPECT_TRUE(QDir(lcBase + "data").exists());
    EXPECT_EQ(lpUi->lineEditLensFile->placeholderText(), "Locate lens types file...");
    EXPECT_TRUE(lpUi->lineEditWorkReqDir->isReadOnly());
}

TEST_F(SettingsDlg, CloseWithoutChangesWritesTheRecorderAndTheDefaultFoldersOnly)
{
    tcSignalLog lcLog(open());
    closeDialog();
    EXPECT_EQ(mpDialog->result(), QDialog::Accepted);
    lcLog.mvNames.removeAll("cam");   // the camera page marks itself when its filling changes a control
    // The recorder is written on each Close. The measurement group is written because the default
    // folders were filled in and are not stored yet; they belong to that group, which is written
    // as a whole, and this is why numWait appears in the file as well.
    EXPECT_EQ(lcLog.mvNames, QStringList({ "tempRec", "measurement" }));

    EXPECT_EQ(stored("csTempRec/sensor/size").toInt(), 8);
    // QSettings numbers array entries from 1, so sensor/3 is table row 2.
    EXPECT_EQ(stored("csTempRec/sensor/3/label").toString(), "Channel 3");
    EXPECT_FLOAT_EQ(stored("csTempRec/sensor/1/maxThresh").toFloat(), 99.9f);
    EXPECT_EQ(stored("csTempRec/monitorId").toInt(), 0);
    EXPECT_EQ(stored("csTempRec/ShowOnMain").toInt(), 0);
    EXPECT_TRUE(stored("csTempRec/enabled").toBool());
    EXPECT_EQ(stored("WorkReqDir").toString(), ui()->lineEditWorkReqDir->text());
    EXPECT_EQ(stored("numWait").toInt(), 6000);
    // The groups nobody touched must leave no key behind. Only has() can show that, since stored()
    // would give 0 or an empty text either way.
    EXPECT_FALSE(has("otg/gain"));
    EXPECT_FALSE(has("instrument/instrumentId"));
    EXPECT_FALSE(has("appMode"));
    EXPECT_FALSE(has("lensesFile"));

    // Once the folders are stored, an untouched Close writes the recorder alone.
    tcSignalLog lcSecond(open());
    closeDialog();
    lcSecond.mvNames.removeAll("cam");
    EXPECT_EQ(lcSecond.mvNames, QStringList({ "tempRec" }));
}

TEST_F(SettingsDlg, CloseWritesEachChangedGroupBeforeItsSignalInTheFixedOrder)
{
    // With both folders already stored, the measurement page has no defaults to save. Its signal
    // below then comes from the changed average count.
    store("WorkReqDir", mcDir.filePath("wr"));
    store("LogDir", mcDir.filePath("log"));
    const QString lcLens = mcDir.filePath("lenses.ini");
    const QString lcCuvettes = mcDir.filePath("cuvettes.ini");
    for (const QString& lcFile : { lcLens, lcCuvettes })
    {
        // Empty files will do, as only their paths are compared later.
        QFile lcOut(lcFile);
        ASSERT_TRUE(lcOut.open(QIODevice::WriteOnly));
    }
    tcSignalLog lcLog(open());
    Ui_tcSettingsDlg* lpUi = ui();
    tcModalDriver lcDriver;
    // The answer is queued before the click, because the click opens a modal dialog and does not
    // return until that is closed.
    lcDriver.thenFile(lcLens);
    lpUi->toolButtonLensFileBrowse->click();
    lcDriver.thenFile(lcCuvettes);
    lpUi->toolButtonCuvetteFileBrowse->click();
    lpUi->doubleSpinBoxOTGGain->setValue(11.5);
    lpUi->spinBoxUnitNum->setValue(3);
    // A spin box reports nothing when it is set to the value it already shows, so the box is moved
    // by one from its present value instead of to a fixed number that might equal the default.
    mpDialog->xyPage()->spinBoxJogSpeed->setValue(mpDialog->xyPage()->spinBoxJogSpeed->value() + 1);
    mpDialog->cameraPage()->ui.spinBoxDiamTolerance->setValue(mpDialog->cameraPage()->ui.spinBoxDiamTolerance->value() + 1);
    // The signal alone marks the page as changed; no text has to differ. It is emitted by hand
    // because only keyboard use makes a line edit send it.
    emit mpDialog->tempCtrlPage()->lineEdit_normStatus->editingFinished();
    emit mpDialog->vialTempCtrlPage()->lineEdit_normStatus->editingFinished();
    mpDialog->lightingPage()->comboBox_ctrl->setCurrentIndex(1);
    lpUi->lineEditInstrumentId->setText("QR-7");
    // setText() does not send editingFinished, so without this line the new id would not mark the
    // instrument group.
    emit lpUi->lineEditInstrumentId->editingFinished();
    lpUi->spinBoxMeasNave->setValue(9);
    lpUi->checkBoxStartMaximized->click();

    // At each signal the group just announced is in the file and the next one is not yet.
    QStringList lvSeen;
    // The hook runs while Close is still at work, so each check sees the file exactly between two
    // groups. At "otg", for example, the gain must already be 11.5 while the unit number is not
    // yet 3. A check that fails leaves its name out of lvSeen.
    lcLog.mfOnSignal = [&](const QString& arName) {
        const QMap<QString, std::function<bool()>> lcNow = {
            { "lens", [&] { return stored("lensesFile") == lcLens && !has("curvettesFile"); } },
            { "cuvette", [&] { return stored("curvettesFile") == lcCuvettes && !has("otg/gain"); } },
            { "otg", [&] { return stored("otg/gain").toDouble() == 11.5 && stored("csTempRec/unitNum").toInt() != 3; } },
            { "tempRec", [&] { return stored("csTempRec/unitNum").toInt() == 3 && !has("xyCtlr/speed"); } },
            { "xy", [&] { return has("xyCtlr/speed") && !has("camera/diamTolerance"); } },
            { "cam", [&] { return has("camera/diamTolerance") && !has("TempCtrlCuvette/normStatus") && !has("TempCtrlVial/enabled"); } },
            { "tempCtrl0", [&] { return has("TempCtrlCuvette/enabled") && !has("TempCtrlVial/enabled"); } },
            { "tempCtrl1", [&] { return has("TempCtrlVial/enabled") && !has("Lighting/Controller"); } },
            { "light", [&] { return has("Lighting/Controller") && !has("instrument/instrumentId"); } },
            { "inst", [&] { return stored("instrument/instrumentId") == "QR-7" && stored("numAve").toInt() != 9; } },
            { "measurement", [&] { return stored("numAve").toInt() == 9 && !has("startMaximized"); } },
            { "app", [&] { return stored("startMaximized").toBool() && stored("appMode").toInt() == 0; } },
        };
        // The contains() test comes first because value() gives an empty function for an unknown
        // name, and calling that would throw.
        if (lcNow.contains(arName) && lcNow.value(arName)())
            lvSeen << arName;
    };
    closeDialog();
    // This is not the order of the tabs: the cuvette controller comes before the vial one, and the
    // instrument before the measurement group.
    const QStringList lvOrder({ "lens", "cuvette", "otg", "tempRec", "xy", "cam", "tempCtrl0", "tempCtrl1", "light", "inst",
                                "measurement", "app" });
    // The first comparison proves the order of the signals, the second that the file was in the
    // expected state at every one of them.
    EXPECT_EQ(lcLog.mvNames, lvOrder);
    EXPECT_EQ(lvSeen, lvOrder);
}

TEST_F(SettingsDlg, RejectingWritesOnlyTheImmediateWrites)
{
    tcSignalLog lcLog(open());
    Ui_tcSettingsDlg* lpUi = ui();
    lpUi->doubleSpinBoxOTGGain->setValue(5.0);
    lpUi->spinBoxMeasNave->setValue(12);
    lpUi->tableWidgetSensors->item(1, 5)->setText("Bath");   // written at once
    // The gain and the average count have sent nothing so far; the single signal belongs to the
    // label.
    EXPECT_EQ(lcLog.mvNames, QStringList({ "tempRec" }));
    // Table row 1 is array entry 2 in the file and also index 2 in the list, where the prompt
    // takes index 0. The list follows the new label at once.
    EXPECT_EQ(stored("csTempRec/sensor/2/label").toString(), "Bath");
    EXPECT_EQ(lpUi->comboBoxShowOnMain->itemText(2), "Bath");

    mpDialog->reject();
    EXPECT_EQ(lcLog.mvNames, QStringList({ "tempRec" }));
    EXPECT_FALSE(has("otg/gain"));
    EXPECT_FALSE(has("numAve"));
    // The default folders were shown in the dialog, but showing them does not store them.
    EXPECT_FALSE(has("WorkReqDir"));
}

TEST_F(SettingsDlg, OutsideExpertModeTheEnabledKeysAreNeverWrittenAndPagesAreLocked)
{
    open(false);
    Ui_tcSettingsDlg* lpUi = ui();
    EXPECT_FALSE(lpUi->groupBoxOTG->isEnabled());
    EXPECT_FALSE(lpUi->tabTemp->isEnabled());
    EXPECT_FALSE(lpUi->tabMeasurment->isEnabled());
    EXPECT_FALSE(mpDialog->cameraPage()->isEnabled());
    EXPECT_FALSE(lpUi->lineEditInstrumentId->isEnabled());
    EXPECT_FALSE(lpUi->dateEditCalibDate->isEnabled());
    EXPECT_FALSE(lpUi->pushButtonSetPassword->isEnabled());
    EXPECT_FALSE(lpUi->comboBoxAppMode->isEnabled());
    // Start maximized and the folders stay open to every operator; the checks above cover what
    // needs expert mode.
    EXPECT_TRUE(lpUi->checkBoxStartMaximized->isEnabled());
    EXPECT_TRUE(lpUi->groupBox_folders->isEnabled());

    // setChecked() works from code on a disabled widget too, so both group boxes really differ
    // from their stored state when the file is written. The gain marks the OTG group, which is
    // then saved without its enabled key.
    lpUi->groupBoxOTG->setChecked(false);
    lpUi->groupBoxTEMP->setChecked(false);
    lpUi->doubleSpinBoxOTGGain->setValue(3.0);
    lpUi->tableWidgetSensors->item(0, 0)->setCheckState(Qt::Checked);   // an immediate write
    closeDialog();
    EXPECT_DOUBLE_EQ(stored("otg/gain").toDouble(), 3.0);
    EXPECT_TRUE(stored("csTempRec/sensor/1/enabled").toBool());
    EXPECT_FALSE(has("otg/enabled"));
    EXPECT_FALSE(has("csTempRec/enabled"));
}

TEST_F(SettingsDlg, HostileStoredValuesAreShownInRangeAndWrittenBackSound)
{
    // Two rules are exercised. A readable number outside the range goes to the nearest bound: 30
    // becomes 24, 500000 becomes 100000, -7 becomes 0. Text that is not a finite number as a whole
    // gives the default: "abc" gives 6 and "nan" gives 1.33465, while "12.5abc" gives 0 and not
    // 12.5.
    store("offCenterX", 30);
    store("offCenterY", "12.5abc");
    store("xyCtlr/xLimit", 24);
    store("xyCtlr/yLimit", "inf");
    store("numWait", 500000);
    store("numWait2", -7);
    store("numAve", "abc");
    store("numBlock", 0);
    store("refractiveIndex", "nan");
    store("OPDTthreshold", 1e300);
    store("otg/port", 70000);
    store("otg/channel", 0);
    store("otg/gain", -3);
    store("otg/address", "192.168.001.010");
    store("csTempRec/monitorId", 5);
    store("csTempRec/ShowOnMain", 99);
    store("csTempRec/unitNum", 1000);
    // The table must take its row count from the monitor type and not from this number, or a
    // damaged file could ask for a million rows.
    store("csTempRec/sensor/size", 1000000);
    store("csTempRec/sensor/1/offset", "x");
    store("instrument/calibDate", "2021-03-04");
    store("appMode", 7);
    {
        // The inner block ends the life of this object, which writes the array to the file before
        // the dialog opens.
        QSettings lcIni(msIni, QSettings::IniFormat);
        lcIni.beginGroup("otg");
        lcIni.beginWriteArray("threshold");
        // Twelve entries against the ten rows of the table: the last two must be dropped.
        for (int i = 0; i < 12; ++i)
        {
            lcIni.setArrayIndex(i);
            // Entry 0 has a fraction as its offset and entry 1 a fraction as its value; the others
            // are whole numbers, entry 9 being offset 90 with value 109.
            lcIni.setValue("offset", i == 0 ? QVariant("2.5") : QVariant(i * 10));
            lcIni.setValue("value", i == 1 ? QVariant("3.7") : QVariant(100 + i));
        }
        lcIni.endArray();
        lcIni.endGroup();
    }
    open();
    Ui_tcSettingsDlg* lpUi = ui();
    // Whole numbers are widened to double, which is exact at these sizes, so one loop can compare
    // all fields and name the one that failed.
    struct tsShown
    {
        const char* mpWhat;
        double mdShown;
        double mdExpected;
    };
    const tsShown lvShown[] = {
        { "offCenterX", lpUi->doubleSpinBoxOffCenterX->value(), 24.0 },
        { "offCenterY", lpUi->doubleSpinBoxOffCenterY->value(), 0.0 },
        { "yLimit", lpUi->doubleSpinBoxOffCenterY->maximum(), 24.0 },
        { "numWait", double(lpUi->spinBoxMeasNwait->value()), 100000 },
        { "numWait2", double(lpUi->spinBoxMeasNwait2->value()), 0 },
        { "numAve", double(lpUi->spinBoxMeasNave->value()), 6 },
        { "numBlock", double(lpUi->spinBoxMeasNblock->value()), 1 },
        { "refractiveIndex", lpUi->doubleSpinBoxSalineRI->value(), 1.33465 },
        { "OPDTthreshold", lpUi->doubleSpinBox_opdtThreshold->value(), 99.99 },
        { "port", double(lpUi->spinBoxOTGPort->value()), 65535 },
        { "channel", double(lpUi->spinBoxOTGChannel->value()), 1 },
        { "gain", lpUi->doubleSpinBoxOTGGain->value(), 0.0 },
        { "unitNum", double(lpUi->spinBoxUnitNum->value()), 99 },
        { "sensor rows", double(lpUi->tableWidgetSensors->rowCount()), 8 },
        { "ShowOnMain", double(lpUi->comboBoxShowOnMain->currentIndex()), 0 },
        { "appMode", double(lpUi->comboBoxAppMode->currentData().toInt()), 0 },
    };
    for (const tsShown& lcCase : lvShown)
        EXPECT_DOUBLE_EQ(lcCase.mdShown, lcCase.mdExpected) << lcCase.mpWhat;
    // No entry of the list carries the stored id 5, so nothing is selected. Close later writes 0
    // for it.
    EXPECT_EQ(lpUi->comboBoxMonitor->currentIndex(), -1);
    EXPECT_TRUE(lpUi->label_deviceId->isHidden());
    EXPECT_EQ(lpUi->tableWidgetSensors->item(0, 1)->text(), "0");
    EXPECT_EQ(lpUi->dateEditCalibDate->date(), QDate(2021, 3, 4)) << "a date written as yyyy-MM-dd is read too";
    // Ten rows at most; a fraction reads as 0: an offset of 0 is shown, a value of 0 hides the row.
    QTableWidget* lpThresholds = lpUi->tableWidgetOTGThresholds;
    EXPECT_EQ(lpThresholds->item(0, 0)->text(), "0");
    EXPECT_EQ(lpThresholds->item(1, 0), nullptr);
    EXPECT_EQ(lpThresholds->item(9, 1)->text(), "109");

    // Mark every own group, then read back what Close wrote.
    lpUi->doubleSpinBoxOTGGain->setValue(0.5);
    // One change marks the whole measurement group, so the corrected centre, wait and average
    // values are written although nobody edited them. In an unmarked group the bad values would
    // simply remain in the file.
    lpUi->checkBoxLogMeasurements->click();
    emit lpUi->lineEditInstrumentId->editingFinished();
    lpUi->checkBoxStartMaximized->click();
    closeDialog();
    EXPECT_DOUBLE_EQ(stored("offCenterX").toDouble(), 24.0);
    EXPECT_EQ(stored("numWait").toInt(), 100000);
    EXPECT_EQ(stored("numAve").toInt(), 6);
    EXPECT_EQ(stored("numBlock").toInt(), 1);
    EXPECT_DOUBLE_EQ(stored("refractiveIndex").toDouble(), 1.33465);
    // The leading zeros are dropped and the parts are read as decimal: 001 becomes 1 and 010
    // becomes 10, not 8.
    EXPECT_EQ(stored("otg/address").toString(), "192.168.1.10");
    EXPECT_EQ(stored("otg/port").toInt(), 65535);
    // Ten rows were loaded and row 1 stayed empty, which leaves nine. The gap closes on writing:
    // entry 1 is row 0 with offset 0, and entry 2 is row 2 with offset 20.
    EXPECT_EQ(stored("otg/threshold/size").toInt(), 9);
    EXPECT_EQ(stored("otg/threshold/1/offset").toInt(), 0);
    EXPECT_EQ(stored("otg/threshold/2/offset").toInt(), 20);
    EXPECT_FALSE(has("otg/threshold/10/offset"));
    EXPECT_EQ(stored("csTempRec/monitorId").toInt(), 0);
    EXPECT_EQ(stored("csTempRec/sensor/size").toInt(), 8);
    // Dates are accepted in the yyyy-MM-dd form but written in Qt's text form.
    EXPECT_EQ(stored("instrument/calibDate").toString(), QDate(2021, 3, 4).toString(Qt::TextDate));
    EXPECT_EQ(stored("appMode").toInt(), 0);
}

TEST_F(SettingsDlg, AnEmptiedAddressFieldIsStoredEmpty)
{
    open();
    ui()->lineEdit_otgIPaddr->clear();
    // The field keeps its separators when cleared, so its text is three dots and not empty. Those
    // dots must not reach the file as an address.
    EXPECT_EQ(ui()->lineEdit_otgIPaddr->text(), "...");
    emit ui()->lineEdit_otgIPaddr->editingFinished();
    closeDialog();
    // Needed beside the next check, which a missing key would pass as well.
    EXPECT_TRUE(has("otg/address"));
    EXPECT_EQ(stored("otg/address").toString(), "");
}

TEST_F(SettingsDlg, ThresholdRowsAreCompactedInRowOrder)
{
    open();
    QTableWidget* lpTable = ui()->tableWidgetOTGThresholds;
    // On a fresh file these cells hold no items, so the test creates them; setItem() hands each
    // one over to the table, which deletes it.
    lpTable->setItem(1, 0, new QTableWidgetItem("5"));
    lpTable->setItem(1, 1, new QTableWidgetItem("300"));
    lpTable->setItem(2, 0, new QTableWidgetItem("7"));   // no threshold: left out
    lpTable->setItem(4, 0, new QTableWidgetItem("12"));
    lpTable->setItem(4, 1, new QTableWidgetItem("250"));
    lpTable->setItem(6, 1, new QTableWidgetItem("99"));  // no offset: left out
    closeDialog();
    // Only rows 1 and 4 have both cells, and they become entries 1 and 2. The value 300 stays
    // ahead of 250, so the rows are packed together but not sorted by value.
    EXPECT_EQ(stored("otg/threshold/size").toInt(), 2);
    EXPECT_EQ(stored("otg/threshold/1/offset").toInt(), 5);
    EXPECT_EQ(stored("otg/threshold/1/value").toInt(), 300);
    EXPECT_EQ(stored("otg/threshold/2/offset").toInt(), 12);
    EXPECT_EQ(stored("otg/threshold/2/value").toInt(), 250);
}

TEST_F(SettingsDlg, SensorTableKeepsFourEnabledWritesAtOnceAndShowsLiveReadings)
{
    tcSignalLog lcLog(open());
    Ui_tcSettingsDlg* lpUi = ui();
    QTableWidget* lpTable = lpUi->tableWidgetSensors;
    // Exactly four, which is still allowed, so the label keeps its normal text.
    for (int lnRow : { 1, 3, 4, 6 })
        lpTable->item(lnRow, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(lpUi->labelTable->text(), "Sensors:");
    // A fifth: the fifth checked row in row order is unchecked, not the one just clicked.
    lpTable->item(2, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(lpUi->labelTable->text(), "Maximum of 4 sensors can be enabled!");
    EXPECT_EQ(lpTable->item(2, 0)->checkState(), Qt::Checked);
    // The checked rows were 1, 2, 3, 4 and 6. Counted from the top, row 6 is the fifth and loses
    // its mark.
    EXPECT_EQ(lpTable->item(6, 0)->checkState(), Qt::Unchecked);
    // Entries 3 and 7 in the file are rows 2 and 6: the correction has been stored too, without a
    // Close.
    EXPECT_TRUE(stored("csTempRec/sensor/3/enabled").toBool());
    EXPECT_FALSE(stored("csTempRec/sensor/7/enabled").toBool());
    // Five clicks give at least five writes. The automatic uncheck may add more, so the exact
    // number is left open.
    EXPECT_GE(lcLog.mvNames.count("tempRec"), 5);

    // Offsets only mark the group.
    const int lnSignals = lcLog.mvNames.size();
    lpTable->item(0, 1)->setText("1.25");
    EXPECT_EQ(lcLog.mvNames.size(), lnSignals);

    // Live readings of channels 0 and 2.
    tpTemperatureUpdate lpUpdate(new tcTempUpdate);
    // The first field is the channel, counted from 0 like the rows. Channel 40 has no row and must
    // be ignored; rows without a sample show dashes.
    lpUpdate->mvSamples = { tcTempSample{ 0, "a", 23.5f }, tcTempSample{ 2, "b", -1.25f }, tcTempSample{ 40, "c", 1.0f } };
    mpDialog->OnTempMonitorData(lpUpdate);
    EXPECT_EQ(lpTable->item(0, 4)->text(), QString(" 23.500") + QChar(0x00B0) + "C");
    EXPECT_EQ(lpTable->item(2, 4)->text(), QString(" -1.250") + QChar(0x00B0) + "C");
    EXPECT_EQ(lpTable->item(1, 4)->text(), "----");
    EXPECT_EQ(lpTable->item(7, 4)->text(), "----");
    // A reading changes cells of the same table whose edits are written at once, so this makes
    // sure that live data does not cause writes to the file.
    EXPECT_EQ(lcLog.mvNames.size(), lnSignals);

    // The NI monitor: four rows rebuilt from the stored entries; the unsaved offset is gone.
    lpUi->comboBoxMonitor->setCurrentIndex(1);
    EXPECT_FALSE(mpDialog->isMccMonitor());
    EXPECT_EQ(lpTable->rowCount(), 4);
    EXPECT_EQ(lpTable->item(0, 1)->text(), "0");
    // Four channels plus the prompt.
    EXPECT_EQ(lpUi->comboBoxShowOnMain->count(), 5);
    EXPECT_FALSE(lpUi->lineEditTaskId->isHidden());
    EXPECT_TRUE(lpUi->spinBoxUnitNum->isHidden());
    lpUi->comboBoxShowOnMain->setCurrentIndex(3);
    closeDialog();
    EXPECT_EQ(stored("csTempRec/monitorId").toInt(), 1);
    EXPECT_EQ(stored("csTempRec/sensor/size").toInt(), 4);
    // The array has become shorter, and entries beyond the fourth must not linger in the file.
    EXPECT_FALSE(has("csTempRec/sensor/5/label"));
    EXPECT_EQ(stored("csTempRec/ShowOnMain").toInt(), 3);
}

// Offsets and limits of the sensors are stored as plain numbers a person can read and edit;
// files that hold them as binary variants (as written before) are read as well.
TEST_F(SettingsDlg, SensorOffsetsAndLimitsAreStoredAsPlainNumbersAndOldBinaryFormsAreRead)
{
    // Reads the raw text because QSettings would turn both forms into the same number and hide the
    // difference. A file that cannot be opened gives an empty text, which fails the checks for
    // expected content.
    auto lfFileText = [this] {
        QFile lcFile(msIni);
        return lcFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(lcFile.readAll()) : QString();
    };
    {
        QSettings lcIni(msIni, QSettings::IniFormat);
        lcIni.beginGroup("csTempRec");
        lcIni.beginWriteArray("sensor");
        lcIni.setArrayIndex(0);
        // The INI format has no plain text form for a float variant, so QSettings writes it as a
        // binary @Variant entry.
        lcIni.setValue("offset", QVariant(1.5f));
        lcIni.setValue("minThresh", QVariant(2.25f));
        lcIni.setValue("maxThresh", QVariant(80.5f));
        lcIni.endArray();
        lcIni.endGroup();
    }
    // If the prepared file did not hold the binary form, the rest of the test would prove nothing
    // about reading it.
    ASSERT_TRUE(lfFileText().contains("@Variant(")) << "the old binary form";
    open();
    QTableWidget* lpTable = ui()->tableWidgetSensors;
    EXPECT_EQ(lpTable->item(0, 1)->text(), "1.5");
    EXPECT_EQ(lpTable->item(0, 2)->text(), "2.25");
    EXPECT_EQ(lpTable->item(0, 3)->text(), "80.5");
    lpTable->item(1, 1)->setText("0.1");
    lpTable->item(1, 3)->setText("-12.75");
    // Text that is no number is stored as 0, seen below as the lower limit of sensor 3.
    lpTable->item(2, 2)->setText("not a number");
    closeDialog();

    const QString lcText = lfFileText();
    EXPECT_FALSE(lcText.contains("@Variant(")) << lcText.toStdString();
    // Within a section QSettings writes the slashes of a key as backslashes, doubled here only by
    // C++ escaping. The value 0.1 must appear just so, without the extra digits that a float shows
    // once it is widened to double.
    for (const char* lpLine : { "sensor\\1\\offset=1.5", "sensor\\1\\minThresh=2.25", "sensor\\1\\maxThresh=80.5",
                                "sensor\\2\\offset=0.1", "sensor\\2\\maxThresh=-12.75", "sensor\\3\\minThresh=0" })
        EXPECT_TRUE(lcText.contains(QLatin1String(lpLine))) << lpLine << "\n" << lcText.toStdString();
    EXPECT_FLOAT_EQ(stored("csTempRec/sensor/2/offset").toFloat(), 0.1f);
}

// The calibration due date the reports print is one that was entered: the instrument page
// stores none of its own making.
TEST_F(SettingsDlg, ACalibrationDueDateIsStoredOnlyWhenOneWasEntered)
{
    open();
    // Marks the instrument page while the date is untouched, so the id is stored and the date key
    // must stay absent.
    emit ui()->lineEditInstrumentId->editingFinished();
    closeDialog();
    EXPECT_TRUE(has("instrument/instrumentId"));
    EXPECT_FALSE(has("instrument/calibDate"));

    open();
    ui()->dateEditCalibDate->setDate(QDate(2031, 5, 6));
    emit ui()->dateEditCalibDate->editingFinished();
    closeDialog();
    EXPECT_EQ(stored("instrument/calibDate").toString(), QDate(2031, 5, 6).toString(Qt::TextDate));
    // Opened once more to show that the text form in the file is read back as the same date.
    open();
    EXPECT_EQ(ui()->dateEditCalibDate->date(), QDate(2031, 5, 6));
}

TEST_F(SettingsDlg, AnApplicationModeChangeIsAskedAndTheLastChoiceWritten)
{
    tcSignalLog lcLog(open());
    QComboBox* lpMode = ui()->comboBoxAppMode;
    tcModalDriver lcDriver;
    // Queued first, because changing the index opens the question and waits for its answer.
    lcDriver.thenButton(QMessageBox::No);
    lpMode->setCurrentIndex(1);
    // Putting the list back after a No is itself an index change; a count of one shows that it did
    // not ask again.
    ASSERT_EQ(lcDriver.seen().size(), 1);
    EXPECT_EQ(lcDriver.seen().at(0).msText, "Are you sure you want to change the application mode to\nKVT/NHX Measurement");
    EXPECT_EQ(lpMode->currentIndex(), 0);
    EXPECT_EQ(mpDialog->appMode(), 0);

    lcDriver.thenButton(QMessageBox::Yes);
    lpMode->setCurrentIndex(1);
    EXPECT_EQ(mpDialog->appMode(), 1);
    lcDriver.thenButton(QMessageBox::Yes);
    lpMode->setCurrentIndex(0);
    // One No and two Yes so far. Going back to the running mode is asked about as well.
    EXPECT_EQ(lcDriver.seen().size(), 3);
    lcDriver.thenButton(QMessageBox::Yes);
    lpMode->setCurrentIndex(1);
    // The pages stay laid out for the mode the dialog opened with.
    EXPECT_FALSE(ui()->spinBoxMeasNwait->isHidden());
    closeDialog();
    EXPECT_EQ(stored("appMode").toInt(), 1);
    EXPECT_TRUE(lcLog.mvNames.contains("app"));

    // Opened again before a restart: own pages follow the stored mode, controller tabs the running one.
    open();
    EXPECT_EQ(ui()->comboBoxAppMode->currentData().toInt(), 1);
    EXPECT_TRUE(ui()->spinBoxMeasNwait->isHidden());
    EXPECT_FALSE(ui()->doubleSpinBoxSalineRI->isHidden());
    EXPECT_TRUE(ui()->lineEditCuvetteFile->isHidden());
    EXPECT_EQ(ui()->labelPosX->text(), "Center X:");
    // gnAppMode is still 0, so the host goes on offering the cuvette controller although the file
    // already says 1.
    EXPECT_TRUE(tabTitles().contains("Cuvette Temp Controller"));
}

TEST_F(SettingsDlg, KvtModeShowsTheWetCellControllerTab)
{
    gnAppMode = 1;
    open();
    EXPECT_EQ(tabTitles(), QStringList({ "OTG", "Temp Recorder", "XY Axis Controller", "Wet Cell Temp Controller", "Camera", "Lighting",
                                         "Measurement", "Instrument", "Application" }));
    // The host has no vial controller in mode 1, so that page is not created; tempCtrlPage() now
    // belongs to the wet cell.
    EXPECT_EQ(mpDialog->vialTempCtrlPage(), nullptr);
    emit mpDialog->tempCtrlPage()->lineEdit_normStatus->editingFinished();
    tcSignalLog lcLog(mpDialog.get());
    closeDialog();
    EXPECT_TRUE(lcLog.mvNames.contains("tempCtrl2"));
    EXPECT_TRUE(has("TempCtrlWetCell/enabled"));
}

// Types into the password dialog and presses OK (when it is enabled).
void answerPassword(tcModalDriver& arDriver, const QString& arOld, const QString& arNew, bool* apOkEnabled)
{
    arDriver.then([arOld, arNew, apOkEnabled](QWidget* apWidget) {
        auto* lpDialog = qobject_cast<tcNewPasswordDialog*>(apWidget);
        if (!lpDialog)
            return;
        lpDialog->oldField()->setText(arOld);
        lpDialog->newField()->setText(arNew);
        lpDialog->verifyField()->setText(arNew);
        emit lpDialog->verifyField()->editingFinished();
        *apOkEnabled = lpDialog->okButton()->isEnabled();
        if (*apOkEnabled)
            lpDialog->okButton()->click();
    });
}

// One case a test: each opens the dialog and hashes several passwords, which is slow under
// the sanitizers on a busy machine.
struct tsPasswordCase
{
    const char* mpWhat;
    QString mcDefault;   // the installation's password, stored hashed (empty: none)
    QString mcOwn;       // the operator's, stored hashed (empty: none)
    QString mcTyped;
    bool mbAccepted;    // the typed text is the password in force
    // Differs from mbAccepted only where no password exists at all: nothing that is typed is
    // accepted, yet a first password may be set.
    bool mbSetsNew;     // the password dialog lets a new one be set
};

// GoogleTest finds this through the namespace of the type, so it must stay beside the struct.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const tsPasswordCase& arCase, std::ostream* apOut)
{
    *apOut << arCase.mpWhat;
}

// Test names may hold only letters, digits and underscores, so the descriptions cannot be used.
// The names are matched by position: a case added or moved in the list below needs the same change
// here.
std::string passwordCaseName(const ::testing::TestParamInfo<tsPasswordCase>& arInfo)
{
    static const char* const cvNames[] = { "DefaultWhileNoneIsSet", "NoPasswordAnywhere", "OwnSetDefaultRefused",
                                           "OwnSet", "CaseMatters" };
    return cvNames[arInfo.index];
}

class SettingsDlgPassword : public SettingsDlg, public ::testing::WithParamInterface<tsPasswordCase>
{
};

TEST_P(SettingsDlgPassword, ExpertPasswordIsCheckedOnlyThroughTheStoredHashes)
{
    const tsPasswordCase& lcCase = GetParam();
    // The file is deleted and both keys are also removed through the settings object, so each case
    // starts without passwords whatever that object holds.
    QFile::remove(msIni);
    tpSettings lpSettings = getSettings();
    lpSettings->remove("Password");
    lpSettings->remove("defaultPassword");
    if (!lcCase.mcDefault.isEmpty())
        lpSettings->setPassword(tcExpertAccess::cpDefaultPasswordKey, lcCase.mcDefault);
    if (!lcCase.mcOwn.isEmpty())
        lpSettings->setPassword(tcExpertAccess::cpPasswordKey, lcCase.mcOwn);
    lpSettings->sync();
    // A hashed password reads as an empty text: nothing may fall back on that.
    EXPECT_TRUE(lpSettings->encodedValue("Password").isEmpty()) << lcCase.mpWhat;
    EXPECT_EQ(tcExpertAccess::checkPassword(getSettings(), lcCase.mcTyped), lcCase.mbAccepted) << lcCase.mpWhat;

    open();
    tcModalDriver lcDriver;
    bool lbOk = false;
    answerPassword(lcDriver, lcCase.mcTyped, "brandnew9", &lbOk);
    ui()->pushButtonSetPassword->click();
    EXPECT_EQ(lbOk, lcCase.mbSetsNew) << lcCase.mpWhat;
    // The new password works exactly when the dialog let it be set, which also shows that a
    // refused attempt changed nothing.
    EXPECT_EQ(tcExpertAccess::checkPassword(getSettings(), "brandnew9"), lcCase.mbSetsNew) << lcCase.mpWhat;
    if (lcCase.mbSetsNew)
    {
        EXPECT_TRUE(stored("Password").toString().startsWith("pbkdf2-sha256$")) << lcCase.mpWhat;
        // Once an own password exists, the former one is refused, and so is the installation's
        // default.
        EXPECT_FALSE(tcExpertAccess::checkPassword(getSettings(), lcCase.mcTyped)) << lcCase.mpWhat;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsDlgPassword,
    ::testing::Values(
        tsPasswordCase{ "installation default while none is set", "factory1", "", "factory1", true, true },
        // A new installation: the first password is set (in expert mode) without a current one.
        tsPasswordCase{ "no password anywhere", "", "", "factory1", false, true },
        tsPasswordCase{ "own password set: the default is refused", "factory1", "mine22", "factory1", false, false },
        tsPasswordCase{ "own password set", "factory1", "mine22", "mine22", true, true },
        tsPasswordCase{ "case matters", "factory1", "", "Factory1", false, false }),
    passwordCaseName);

TEST_F(SettingsDlg, TheSamePasswordAgainOrACancelWritesNothing)
{
    getSettings()->setPassword("Password", "mine22");
    // The stored text is compared, not just whether the password still works, because writing the
    // same password again would pass such a check.
    const QString lcBefore = stored("Password").toString();
    open();
    tcModalDriver lcDriver;
    bool lbOk = false;
    answerPassword(lcDriver, "mine22", "mine22", &lbOk);
    ui()->pushButtonSetPassword->click();
    EXPECT_TRUE(lbOk);
    EXPECT_EQ(stored("Password").toString(), lcBefore);
    lcDriver.then([](QWidget*) {});   // closed unanswered
    ui()->pushButtonSetPassword->click();
    EXPECT_EQ(stored("Password").toString(), lcBefore);
}

// A small program that leaves a mark when it runs.
QString writeProgram(const QString& arPath, const QString& arMark, bool abExecutable)
{
    QFile lcFile(arPath);
    if (!lcFile.open(QIODevice::WriteOnly))
        return QString();
    lcFile.write(QStringLiteral("#!/bin/sh\necho started > '%1'\n").arg(arMark).toUtf8());
    // Closing writes the script out, and Linux refuses to run a file that is still open for
    // writing.
    lcFile.close();
    QFile::Permissions leRights = QFile::ReadOwner | QFile::WriteOwner;
    if (abExecutable)
        leRights |= QFile::ExeOwner;
    lcFile.setPermissions(leRights);
    return arPath;
}

TEST_F(SettingsDlg, ConfigProgramFoundOnTheSearchPathIsStartedAndStored)
{
    QDir(mcDir.path()).mkdir("bin");
    const QString lcMark = mcDir.filePath("started.txt");
    const QString lcProgram = writeProgram(mcDir.filePath("bin/Wendaro 482 OTG.exe"), lcMark, true);
    const QByteArray lcPath = qgetenv("PATH");
    // The test's folder goes in front so that its program is found first. The old path is put back
    // right after the click, during which the search takes place.
    qputenv("PATH", mcDir.filePath("bin").toUtf8() + ":" + lcPath);
    tcSignalLog lcLog(open());
    tcModalDriver lcDriver;
    ui()->pushButtonLaunchW482App->click();
    qputenv("PATH", lcPath);
    // The program runs as a process of its own, so its mark can appear some time after the click
    // has returned.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(lcMark); }));
    EXPECT_TRUE(lcDriver.seen().isEmpty());
    closeDialog();
    EXPECT_TRUE(lcLog.mvNames.contains("otg"));
    // Nothing was stored beforehand; the full path found by the search is kept for the next time.
    EXPECT_EQ(stored("otg/configApp").toString(), lcProgram);
}

TEST_F(SettingsDlg, AConfigProgramThatIsNoRegularExecutableIsRefusedAndItsPathCleared)
{
    const QString lcMark = mcDir.filePath("never.txt");
    const QString lcPlain = writeProgram(mcDir.filePath("inscal32.exe"), lcMark, false);
    // A folder that bears a program's name. Folders normally have the execute permission too, so
    // looking at that permission alone would not turn it down.
    const QString lcFolder = mcDir.filePath("NIMax.exe");
    QDir(mcDir.path()).mkdir("NIMax.exe");
    for (const QString& lcStored : { lcPlain, lcFolder })
    {
        store("csTempRec/instaCalExe", lcStored);
        store("csTempRec/monitorId", 0);
        open();
        tcModalDriver lcDriver;
        lcDriver.thenButton(QMessageBox::Ok);
        ui()->pushButtonLaunchConfig->click();
        ASSERT_EQ(lcDriver.seen().size(), 1);
        EXPECT_EQ(lcDriver.seen().at(0).msText, "There was an error trying to start the MCC Insta-Cal Application.\n" + lcStored);
        closeDialog();
        // The refused path was in the file before the dialog opened, so an empty text here means
        // that Close has cleared it.
        EXPECT_EQ(stored("csTempRec/instaCalExe").toString(), "");
    }
    EXPECT_FALSE(QFile::exists(lcMark));
}

TEST_F(SettingsDlg, UseCurrentXYTakesTheWindowsStagePosition)
{
    // Created before open(), which keeps an existing host, so the position is in place when the
    // button asks for it.
    mpHost.reset(new tcHostWindow());
    mpHost->mcPosition = QPointF(5.5, 7.25);
    open();
    ui()->pushButtonPos2XY->click();
    EXPECT_DOUBLE_EQ(ui()->doubleSpinBoxOffCenterX->value(), 5.5);
    closeDialog();
    EXPECT_DOUBLE_EQ(stored("offCenterX").toDouble(), 5.5);
    EXPECT_DOUBLE_EQ(stored("offCenterY").toDouble(), 7.25);
}

TEST_F(SettingsDlg, AFolderThatCannotBeMadeKeepsItsOldValueAndIsShown)
{
    store("WorkReqDir", mcDir.filePath("wr"));
    store("LogDir", mcDir.filePath("log"));
    // An ordinary file sits where a parent folder would be needed, so making a folder below it
    // fails whatever rights the user running the tests has.
    QFile lcBlocker(mcDir.filePath("plain"));
    ASSERT_TRUE(lcBlocker.open(QIODevice::WriteOnly));
    lcBlocker.close();
    open();
    const QString lcBad = mcDir.filePath("plain/below");
    ui()->lineEditWorkReqDir->setText(lcBad);
    ui()->spinBoxMeasNave->setValue(8);
    tcModalDriver lcDriver;
    closeDialog();
    ASSERT_EQ(lcDriver.seen().size(), 1);
    EXPECT_TRUE(lcDriver.seen().at(0).msText.contains(lcBad));
    EXPECT_EQ(stored("WorkReqDir").toString(), mcDir.filePath("wr"));
    // Only the folder that failed is left out; the other values of the same group are still
    // written.
    EXPECT_EQ(stored("numAve").toInt(), 8);
}

TEST_F(SettingsDlg, ASettingsFileThatCannotBeWrittenIsReportedOnClose)
{
    QFile lcBlocker(mcDir.filePath("plain"));
    ASSERT_TRUE(lcBlocker.open(QIODevice::WriteOnly));
    lcBlocker.close();
    const QString lcIni = mcDir.filePath("plain/quor.ini");
    // Takes the place of the fixture's scope until the test ends, and goes away before TearDown
    // releases the outer one.
    tcSettingsScope lcScope(lcIni);
    open();
    tcModalDriver lcDriver;
    closeDialog();
    // Further messages may follow the first, so only a minimum is required; the assertion also
    // protects the access to the first entry.
    ASSERT_GE(lcDriver.seen().size(), 1);
    EXPECT_EQ(lcDriver.seen().at(0).msText, "There was an error trying to save settings to file\n" + lcIni);
    // The failure is reported, but the dialog still closes as accepted, so an operator is not held
    // in it.
    EXPECT_EQ(mpDialog->result(), QDialog::Accepted);
}

TEST_F(SettingsDlg, TheLightingPageOutlivesTheInterfaceItWasOpenedFor)
{
    open();
    tcLightingWidget* lpPage = mpDialog->lightingPage();
    EXPECT_EQ(lpPage->lightingInterface(), mpHost->mpLighting);
    delete mpHost->mpLighting;
    // The host must not hand out the deleted object. The page gets no notice from the test and has
    // to find out by itself that its interface is gone.
    mpHost->mpLighting = nullptr;
    EXPECT_EQ(lpPage->lightingInterface(), nullptr);
    // A change made after the interface is gone must still mark the page and be saved, since the
    // settings do not depend on a live device.
    lpPage->comboBox_ctrl->setCurrentIndex(1);
    closeDialog();
    EXPECT_EQ(stored("Lighting/Controller").toString(), "AdvIllum");
}
}
