// The work-request page: start checks and their messages, repeated lens numbers, new, open
// (resuming the newest workbook) and close with its reports, folders and signals; names and
// folders a work request cannot use. Runs in a private mount namespace
// (tests/support/run-in-mountns.sh) for its read-only folders.
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QDir>
#include <QUrl>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include "panelsTestSupport.h"
#include "tcInputDialog.h"
#include "tcListDialog.h"
#include "tcLotData.h"
#include "tcRunContext.h"
#include "tcSelectCuvetteDlg.h"
#include "tcUrlRecorder.h"
#include "tcWidgetWR.h"
#include "tcScratchVolume.h"
#include "tcWorkRequest.h"
#include "testEnv.h"

namespace
{
    // Drives the work-request panel from start checks to closing, against lens, cuvette and
    // settings files in a temporary folder. A typical test applies the settings, queues answers in
    // tcModalDriver, then presses a button or calls a slot. The modal dialogs take the answers in
    // the order queued, and the test then checks signals, folders and the dialogs seen. That list
    // of dialogs grows throughout a test, so indexes into it count from the test's start, name
    // dialogs included. Records are filed through the work request itself, without a measurement.
    void writeGroups(const QString& arFile, const QStringList& arGroups)
    {
        // An existing file is added to, not replaced: groups written earlier stay. QSettings
        // writes the file out at the latest when it is destroyed at the end of the function.
        QSettings lcIni(arFile, QSettings::IniFormat);
        for (const QString& lcGroup : arGroups)
        {
            lcIni.setValue(lcGroup + "/xstart", 1.0);
            // For "Bad" xstop equals xstart, 1.0 and 1.0, so the region has no width and the panel
            // reports it as invalid. Other groups run from 1.0 to 5.0.
            lcIni.setValue(lcGroup + "/xstop", lcGroup == "Bad" ? 1.0 : 5.0);
            lcIni.setValue(lcGroup + "/ystart", 1.0);
            lcIni.setValue(lcGroup + "/ystop", 4.0);
            lcIni.setValue(lcGroup + "/diameterMM", 14.0);
        }
    }

    // Types a name into the next input dialog and accepts it.
    tcModalDriver::tfHandler typeName(const QString& arName)
    {
        // The name is captured by value, because the handler runs later, once the dialog is up,
        // when the caller's string may be gone. A widget of another type is left untouched.
        return [arName](QWidget* apWidget) {
            if (auto* lpDialog = qobject_cast<tcInputDialog*>(apWidget))
            {
                lpDialog->lineEdit()->setText(arName);
                lpDialog->accept();
            }
        };
    }

    // Gives a test a new panel with no work request open and files of its own. Tests call apply()
    // themselves, since some must change the settings or the cuvette file before the panel loads
    // them.
    class tcWidgetWRTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in SetUp makes gtest skip the test body but still run TearDown,
            // where resetting the empty pointers does nothing.
            ASSERT_TRUE(mcDir.isValid());
            mpScope.reset(new tcSettingsScope(mcDir.filePath("quor.ini")));
            msWorkReqDir = mcDir.filePath("wr");
            msLogDir = mcDir.filePath("log");
            // Only the work-request folder is made here. The log folder is left out, so the tests
            // can see the panel make what it needs below it.
            QDir().mkpath(msWorkReqDir);
            tpSettings lpSettings = getSettings();
            lpSettings->setValue("WorkReqDir", msWorkReqDir);
            lpSettings->setValue("LogDir", msLogDir);
            lpSettings->setValue("lensesFile", mcDir.filePath("Lenses.ini"));
            lpSettings->setValue("curvettesFile", mcDir.filePath("Cuvettes.ini"));
            lpSettings->sync();
            writeGroups(mcDir.filePath("Lenses.ini"), { "Material1", "Material2" });
            writeGroups(mcDir.filePath("Cuvettes.ini"), { "C1", "C2" });
            mpPanel.reset(new tcWidgetWR(nullptr, nullptr));
            mpPanel->clearWorkRequest();
        }
        void TearDown() override
        {
            // The panel is destroyed and its pending events are flushed before the settings scope
            // is given up, the reverse of SetUp.
            mpPanel.reset();
            flushEvents();
            mpScope.reset();
        }
        // Stores the mode and hands the settings to the panel, which then loads the lens and
        // cuvette lists and reports what is wrong with them. Files and spies must be ready before
        // the call. Mode 0 works with a cuvette; mode 1 is the KVT mode without one.
        void apply(int anMode = 0)
        {
            tpSettings lpSettings = getSettings();
            lpSettings->setValue("appMode", anMode);
            mpPanel->applySettings(lpSettings);
        }
        // Finds a widget by its object name in the form. findChild returns null when the name or
        // the type does not match, and the callers use the result directly, so a widget renamed in
        // the form must be renamed here too.
        template <typename T> T* child(const char* apName) { return mpPanel->findChild<T*>(apName); }
        void fillLens(const QString& arLot, const QString& arName, const QString& arNumber)
        {
            child<QLineEdit>("lineEditLensLot")->setText(arLot);
            // The lower-case l in lineEditlensName belongs to the object name; findChild matches
            // case exactly.
            child<QLineEdit>("lineEditlensName")->setText(arName);
            child<QLineEdit>("lineEditLensNo")->setText(arNumber);
        }
        // Queues the name first, because the click returns only when the dialog has closed. It
        // adds one entry to the dialogs seen. A name whose folder already exists brings up a
        // further question, which needs an answer of its own.
        void newWorkRequest(const QString& arName)
        {
            mcDriver.then(typeName(arName));
            child<QPushButton>("pushButtonNewWR")->click();
        }
        // A record of a completed run, filed through the work request's own interface.
        void fileRecord(const QString& arLot, const QString& arNumber, float anRI)
        {
            tcRunContext lcRun;
            lcRun.setLensLot(arLot);
            lcRun.setLensName("N");
            lcRun.setLensNumber(arNumber);
            lcRun.setOperatorName("op");
            lcRun.setDataType(tnSystem::eRefractiveIndex);
            // The time is fixed, so the records of a test differ in lot, number and refractive
            // index but not in start time.
            lcRun.setStartTime(QDateTime(QDate(2018, 8, 2), QTime(9, 15, 4)));
            // The result must be in place before the next line, which sets the index through
            // finalResult().
            lcRun.setFinalResult(tpMeasurement(new tcMeasurement(6)));
            lcRun.finalResult()->setLensRI(anRI);
            // A fatal assertion in a helper leaves only the helper: the test is marked as failed
            // but carries on after the call.
            ASSERT_TRUE(mpPanel->workRequest()->addRecord(lcRun));
        }
        // Adds up the records of all lots, so the grouping does not matter: two in L1 and one in
        // L2 give 3. A work request must be open, since the pointer is used unchecked.
        int recordCount() const
        {
            int lnCount = 0;
            for (tcLotData* lpLot : mpPanel->workRequest()->lots())
                lnCount += lpLot->recordCount();
            return lnCount;
        }

        // Declared first and so destroyed last: members go in reverse order, and the folder
        // outlasts everything that keeps files in it.
        QTemporaryDir mcDir;
        QString msWorkReqDir;
        QString msLogDir;
        std::unique_ptr<tcSettingsScope> mpScope;
        std::unique_ptr<tcWidgetWR> mpPanel;
        tcModalDriver mcDriver;
    };
}

TEST(tcWidgetWRLogin, OperatorNameFallsBackThroughTheEnvironmentToTheAccount)
{
    tcEnvGuard a("USERNAME"), b("USER"), c("LOGNAME");
    qputenv("USERNAME", "winname");
    qputenv("USER", "user");
    qputenv("LOGNAME", "logname");
    EXPECT_EQ(tcWidgetWR::loginName(), "winname");
    qunsetenv("USERNAME");
    EXPECT_EQ(tcWidgetWR::loginName(), "user");
    // A variable that is set but empty is passed over like an unset one, so the search goes on to
    // LOGNAME.
    qputenv("USER", "");
    EXPECT_EQ(tcWidgetWR::loginName(), "logname");
    qunsetenv("USER");
    qunsetenv("LOGNAME");
    // With all three variables gone the result depends on the account running the test, so it can
    // only be checked for not being empty.
    EXPECT_FALSE(tcWidgetWR::loginName().isEmpty()) << "the account name of the process";
}

TEST_F(tcWidgetWRTest, StartMessagesInTheirOrder)
{
    // Cleared before apply(), so that loading the lens types finds no file name. The empty
    // brackets in the second message are that empty name.
    getSettings()->setValue("lensesFile", QString());
    QSignalSpy lcFlash(mpPanel.get(), &tcWidgetWR::sig_flashMessage);
    QSignalSpy lcStart(mpPanel.get(), &tcWidgetWR::sig_startMeasurement);
    apply();
    // At least two, because further messages may follow; only the first two and their order are
    // checked.
    ASSERT_GE(lcFlash.count(), 2);
    EXPECT_EQ(lcFlash.at(0).at(0).toString(), "No lens types file specified, please go to settings and configure");
    EXPECT_EQ(lcFlash.at(1).at(0).toString(), "Unable to open lens file []");
    auto* lpLens = child<QComboBox>("comboBoxLensType");
    // The single item is a notice and not a lens type: Start still reports the lens type as
    // missing further down.
    EXPECT_EQ(lpLens->count(), 1);
    EXPECT_EQ(lpLens->itemText(0), "Configuration Needed");
    EXPECT_FALSE(lpLens->isEnabled());

    // Without a work request Start says how to open one.
    mcDriver.thenButton(QMessageBox::Ok);
    mpPanel->slot_start();
    ASSERT_EQ(mcDriver.seen().size(), 1);
    EXPECT_EQ(mcDriver.seen().at(0).msTitle, "Start");
    EXPECT_EQ(mcDriver.seen().at(0).msText, "No work request is open.\nPress New on the Work Request page to start "
                                            "one, or Open to continue one, then type the lens and press Start.");
    EXPECT_EQ(lcStart.count(), 0);
    EXPECT_TRUE(child<QGroupBox>("groupBoxWR")->isEnabled()) << "a refused start leaves the buttons usable";

    // With one open, what is missing of the lens, in order.
    newWorkRequest("S1");
    ASSERT_TRUE(mpPanel->workRequest());
    mcDriver.thenButton(QMessageBox::Ok);
    mpPanel->slot_start();
    // Three dialogs so far: the box saying that no work request is open, the name dialog of S1,
    // and this one.
    ASSERT_EQ(mcDriver.seen().size(), 3);
    EXPECT_EQ(mcDriver.seen().at(2).msTitle, "Start");
    EXPECT_EQ(mcDriver.seen().at(2).msText, "Please enter start information before continuing..."
                                            "<br>Lens type missing<br>Lens lot missing<br>Lens name missing"
                                            "<br>Lens number missing");
    EXPECT_EQ(lcStart.count(), 0);
    EXPECT_TRUE(child<QGroupBox>("groupBoxWR")->isEnabled()) << "a refused start leaves the buttons usable";

    // With a lens type and the rest of the lens data only the number is missing.
    getSettings()->setValue("lensesFile", mcDir.filePath("Lenses.ini"));
    // The setting changed after apply(), so the list has to be loaded again. No type is picked
    // here, yet the next Start does not report one missing, so loading leaves one selected.
    mpPanel->slot_loadLensTypes();
    fillLens("A", "name", "");
    mcDriver.thenButton(QMessageBox::Ok);
    mpPanel->slot_start();
    ASSERT_EQ(mcDriver.seen().size(), 4);
    EXPECT_EQ(mcDriver.seen().at(3).msText, "Please enter start information before continuing...<br>Lens number missing");
}

TEST_F(tcWidgetWRTest, CuvetteListAndModes)
{
    // Adds "Bad" to the C1 and C2 written by SetUp, before apply() reads the file.
    writeGroups(mcDir.filePath("Cuvettes.ini"), { "C1", "C2", "Bad" });
    QSignalSpy lcError(mpPanel.get(), &tcWidgetWR::sig_flashError);
    apply();
    auto* lpCuvette = child<QComboBox>("comboBoxCuvetteId");
    // The file holds three groups, but the one without a valid region is left out of the list and
    // reported once.
    EXPECT_EQ(lpCuvette->count(), 2);
    ASSERT_EQ(lcError.count(), 1);
    EXPECT_EQ(lcError.at(0).at(0).toString(), "Cuvette \"Bad\" does not have a valid ROI");
    lpCuvette->setCurrentIndex(1);
    ASSERT_TRUE(mpPanel->cuvetteType());
    EXPECT_EQ(mpPanel->cuvetteType()->name(), "C2") << "whichever page is showing (the panel is not even shown)";
    EXPECT_FALSE(mpPanel->isVisible());

    tcWidgetWR lcKvt(nullptr, nullptr);
    lcKvt.clearWorkRequest();
    tpSettings lpSettings = getSettings();
    lpSettings->setValue("appMode", 1);
    lcKvt.applySettings(lpSettings);
    // isHidden() tells whether the group itself was hidden. isVisible() would be false in any
    // case, because this panel has not been shown.
    EXPECT_TRUE(lcKvt.findChild<QGroupBox*>("groupBoxCuvette")->isHidden());
    EXPECT_FALSE(lcKvt.cuvetteType()) << "KVT runs without a cuvette";
}

TEST_F(tcWidgetWRTest, NewStartAndRepeatedLensNumbersAcrossLots)
{
    apply();
    QSignalSpy lcOpened(mpPanel.get(), &tcWidgetWR::sig_workRequestOpened);
    QSignalSpy lcStart(mpPanel.get(), &tcWidgetWR::sig_startMeasurement);
    newWorkRequest("W1");
    ASSERT_EQ(lcOpened.count(), 1);
    EXPECT_EQ(lcOpened.at(0).at(0).toString(), "W1");
    // New makes a folder for the request and, under the log folder, a working folder with trend
    // and waveform in it. SetUp did not make the log folder, so the whole path is created here.
    EXPECT_TRUE(QFileInfo(msWorkReqDir + "/WR_W1").isDir());
    EXPECT_TRUE(QFileInfo(msLogDir + "/working/WR_W1/trend").isDir());
    EXPECT_TRUE(QFileInfo(msLogDir + "/working/WR_W1/waveform").isDir());
    EXPECT_EQ(mpPanel->workingFolder(), msLogDir + "/working/WR_W1");
    EXPECT_EQ(mcDriver.seen().at(0).msTitle, "quor - New Work Request");
    EXPECT_FALSE(child<QPushButton>("pushButtonNewWR")->isEnabled());

    // Start confirms the cuvette and names it on the panel.
    fillLens("A", "name", "5");
    mcDriver.then([](QWidget* apWidget) {
        auto* lpDialog = qobject_cast<tcSelectCuvetteDlg*>(apWidget);
        ASSERT_NE(lpDialog, nullptr);
        lpDialog->comboBox()->setCurrentIndex(lpDialog->comboBox()->findText("C2"));
        // Qt emits activated() for a choice made by the user but not for setCurrentIndex(), so the
        // test sends the signal itself.
        emit lpDialog->comboBox()->activated(lpDialog->comboBox()->currentIndex());
        lpDialog->checkBox()->click();
        lpDialog->continueButton()->click();
    });
    mpPanel->slot_start();
    ASSERT_EQ(lcStart.count(), 1);
    // The panel's own list was not touched in this test, so C2 can only have come from the dialog.
    EXPECT_EQ(mpPanel->cuvetteType()->name(), "C2");
    EXPECT_FALSE(child<QGroupBox>("groupBoxWR")->isEnabled()) << "during the run";
    // Marks lot A, number 5 as measured while the run is still on. The fields stay as they are, so
    // the next Start asks for the same lens and is refused.
    mpPanel->recordMeasuredLens();
    mpPanel->slot_stop();

    mcDriver.thenButton(QMessageBox::Ok);
    mpPanel->slot_start();
    EXPECT_EQ(mcDriver.seen().last().msTitle, "Invalid Lens Number");
    EXPECT_EQ(mcDriver.seen().last().msText, "This lens number has already been successfully measured.\nPlease enter a new lens number.");
    EXPECT_EQ(lcStart.count(), 1);

    // Still refused in another work request; the same number in another lot passes.
    mcDriver.thenButton(QMessageBox::No);
    child<QPushButton>("pushButtonCloseWR")->click();
    newWorkRequest("W2");
    mcDriver.thenButton(QMessageBox::Ok);
    // The fields were not filled again after W2 was opened and still hold lot A, number 5. The
    // refusal shows that the measured numbers outlast the work request they were measured in.
    mpPanel->slot_start();
    EXPECT_EQ(mcDriver.seen().last().msTitle, "Invalid Lens Number");
    fillLens("B", "name", "5");
    mcDriver.then([](QWidget* apWidget) {
        auto* lpDialog = qobject_cast<tcSelectCuvetteDlg*>(apWidget);
        lpDialog->checkBox()->click();
        lpDialog->continueButton()->click();
    });
    mpPanel->slot_start();
    EXPECT_EQ(lcStart.count(), 2);
    // No answer is left over, so every dialog the test prepared for did appear.
    EXPECT_EQ(mcDriver.pending(), 0);
}

TEST_F(tcWidgetWRTest, ExistingNameAsksToResumeAndNoAsksAgainUnderTheSameFolder)
{
    apply();
    // A bare folder without any workbook is enough for the name to count as existing.
    QDir(msWorkReqDir).mkdir("WR_Old");
    // One click uses three answers: the name Old, No to resuming it, and then the name Fresh in a
    // second name dialog.
    mcDriver.then(typeName("Old"));
    mcDriver.thenButton(QMessageBox::No);
    mcDriver.then(typeName("Fresh"));
    child<QPushButton>("pushButtonNewWR")->click();
    ASSERT_EQ(mcDriver.seen().size(), 3);
    EXPECT_EQ(mcDriver.seen().at(1).msTitle, "Resume Work Request");
    EXPECT_EQ(mcDriver.seen().at(1).msText, "Work Request \"Old\" already exists.\n Do you wish to Resume?");
    EXPECT_TRUE(QFileInfo(msWorkReqDir + "/WR_Fresh").isDir()) << "directly under the work-request folder";
    // The refused name must not become the parent folder of the next one.
    EXPECT_FALSE(QFileInfo(msWorkReqDir + "/WR_Old/WR_Fresh").exists());
    EXPECT_EQ(mpPanel->workRequestName(), "Fresh");

    // An existing working folder gets no sub-folders.
    mcDriver.thenButton(QMessageBox::No);
    child<QPushButton>("pushButtonCloseWR")->click();
    QDir().mkpath(msLogDir + "/working/WR_Kept");
    newWorkRequest("Kept");
    // A working folder made by New gets trend and waveform; one that was already there is taken as
    // it is.
    EXPECT_FALSE(QFileInfo(msLogDir + "/working/WR_Kept/trend").exists());
    // Cancelled: nothing changes.
    mcDriver.thenButton(QMessageBox::No);
    child<QPushButton>("pushButtonCloseWR")->click();
    mcDriver.then([](QWidget* apWidget) { qobject_cast<QDialog*>(apWidget)->reject(); });
    child<QPushButton>("pushButtonNewWR")->click();
    EXPECT_EQ(mpPanel->workRequest(), nullptr);
    EXPECT_TRUE(child<QPushButton>("pushButtonNewWR")->isEnabled());
}

TEST_F(tcWidgetWRTest, OpenListsWorkRequestsAndResumesTheNewestWorkbook)
{
    apply();
    mcDriver.thenButton(QMessageBox::Ok);
    // The whole folder goes, not just its contents, so Open has nothing to look through and must
    // say so in a box.
    QDir(msWorkReqDir).removeRecursively();
    child<QPushButton>("pushButtonOpenWR")->click();
    ASSERT_EQ(mcDriver.seen().size(), 1);
    EXPECT_EQ(mcDriver.seen().at(0).msText, "No Work Requests found");

    // A folder without the WR_ prefix is not a work request, so the list must stay empty.
    QDir().mkpath(msWorkReqDir + "/Other");
    QStringList lvListed;
    mcDriver.then([&lvListed](QWidget* apWidget) {
        auto* lpDialog = qobject_cast<tcListDialog*>(apWidget);
        // The items are read only if the list dialog is what came up. The accept below works for
        // any QDialog, a message box included.
        for (int i = 0; lpDialog && i < lpDialog->list()->count(); ++i)
            lvListed.append(lpDialog->list()->item(i)->text());
        qobject_cast<QDialog*>(apWidget)->accept();
    });
    child<QPushButton>("pushButtonOpenWR")->click();
    EXPECT_TRUE(lvListed.isEmpty());
    EXPECT_EQ(mpPanel->workRequest(), nullptr) << "OK on an empty list changes nothing";

    // Two workbooks: the newer one (by modification time) has three records.
    newWorkRequest("R1");
    fileRecord("L1", "1", 1.40f);
    // The first workbook holds one record. The second one below holds all three, since a report
    // covers the records filed before it as well.
    ASSERT_TRUE(mpPanel->workRequest()->generateExcelReport());
    const QString lcFirst = mpPanel->workRequest()->lastReportPath();
    fileRecord("L1", "2", 1.41f);
    fileRecord("L2", "3", 1.42f);
    ASSERT_TRUE(mpPanel->workRequest()->generateExcelReport());
    QFile lcOld(lcFirst);
    // setFileTime() needs an open file. ReadWrite keeps the contents, where WriteOnly alone would
    // empty the workbook.
    ASSERT_TRUE(lcOld.open(QIODevice::ReadWrite));
    // Both workbooks are written within moments of each other, so the first is dated back by a day
    // to make the order certain. Reading the wrong one would give 1 record instead of 3.
    lcOld.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    lcOld.close();
    // All records are already in the second report, so closing without another one leaves the two
    // workbooks as they are.
    mcDriver.thenButton(QMessageBox::No);
    child<QPushButton>("pushButtonCloseWR")->click();
    // Only the leading WR_ is taken off for the list, so this folder must appear as A_WR_B with
    // its inner WR_ intact.
    QDir().mkpath(msWorkReqDir + "/WR_A_WR_B");

    QSignalSpy lcOpened(mpPanel.get(), &tcWidgetWR::sig_workRequestOpened);
    lvListed.clear();
    mcDriver.then([&lvListed](QWidget* apWidget) {
        auto* lpDialog = qobject_cast<tcListDialog*>(apWidget);
        ASSERT_NE(lpDialog, nullptr);
        EXPECT_EQ(lpDialog->windowTitle(), "Select Work Request");
        for (int i = 0; i < lpDialog->list()->count(); ++i)
            lvListed.append(lpDialog->list()->item(i)->text());
        // R1 is picked by its text, because it is not the first row: A_WR_B stands before it.
        lpDialog->list()->setCurrentRow(lvListed.indexOf("R1"));
        lpDialog->accept();
    });
    child<QPushButton>("pushButtonOpenWR")->click();
    EXPECT_EQ(lvListed, QStringList({ "A_WR_B", "R1" }));
    ASSERT_EQ(lcOpened.count(), 1);
    EXPECT_EQ(lcOpened.at(0).at(0).toString(), "R1");
    ASSERT_NE(mpPanel->workRequest(), nullptr);
    EXPECT_EQ(recordCount(), 3) << "the newest workbook was read back";
}

TEST_F(tcWidgetWRTest, CloseWithReportsThenSignalThenClearedState)
{
    apply();
    newWorkRequest("C1");
    fileRecord("L1", "1", 1.40f);
    QStringList lvOrder;
    // Messages and the closing signal go into one list, since two separate spies could not show
    // which came first.
    QObject::connect(mpPanel.get(), &tcWidgetWR::sig_flashMessage, [&lvOrder](const QString& arText) { lvOrder.append(arText); });
    QObject::connect(mpPanel.get(), &tcWidgetWR::sig_workRequestClosed, [&lvOrder](const QString& arName) { lvOrder.append("closed " + arName); });
    // The written PDF is handed to the desktop's viewer: recorded here instead.
    tcUrlRecorder lcViewer;
    mcDriver.thenButton(QMessageBox::Yes);
    mpPanel->closeWorkRequestIfOpen();
    ASSERT_EQ(mcDriver.seen().size(), 2) << "the name of the new work request, then the question";
    EXPECT_EQ(mcDriver.seen().at(1).msText, "Would you like to run a report?");
    EXPECT_EQ(mcDriver.seen().at(1).mvButtons, QStringList({ "Yes", "No" }));
    // Two files are written, but only the PDF is handed to the viewer; the workbook is not opened.
    ASSERT_EQ(lcViewer.mvUrls.size(), 1);
    EXPECT_TRUE(lcViewer.mvUrls.at(0).toLocalFile().endsWith(".pdf"));
    // This is the request's first report, so both files carry the number 1. The message names the
    // PDF before the workbook.
    const QString lcReports = msWorkReqDir + "/WR_C1/WR_C1_1.pdf, " + msWorkReqDir + "/WR_C1/WR_C1_1.xlsx";
    EXPECT_EQ(lvOrder, QStringList({ "Generating PDF report...", "Generating Excel File...", "Report written: " + lcReports,
                                     "closed C1" }));
    EXPECT_EQ(QDir(msWorkReqDir + "/WR_C1").entryList({ "WR_C1_*.xlsx" }, QDir::Files).size(), 1);
    EXPECT_EQ(QDir(msWorkReqDir + "/WR_C1").entryList({ "WR_C1_*.pdf" }, QDir::Files).size(), 1);
    EXPECT_EQ(mpPanel->workRequest(), nullptr);
    EXPECT_EQ(mpPanel->workRequestName(), "");
    EXPECT_TRUE(child<QPushButton>("pushButtonNewWR")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("pushButtonCloseWR")->isEnabled());
    EXPECT_EQ(child<QComboBox>("comboBoxDataType")->count(), 2);
    EXPECT_EQ(child<QComboBox>("comboBoxDataType")->itemText(1), "Group Index");
    mpPanel->closeWorkRequestIfOpen();
    EXPECT_EQ(mcDriver.seen().size(), 2) << "nothing open: nothing asked";
}

// Names the request's files could not keep are refused at New with the reason, and the name
// typed stays in the field to be mended; nothing is made for a refused name.
TEST_F(tcWidgetWRTest, NewRefusesNamesItsFilesCouldNotKeepAndSaysWhy)
{
    apply();
    QStringList lvOffered;
    // Like typeName, but it first notes what the field already held. The list is captured by
    // reference and must outlive the dialogs; the name is copied because the handler runs after
    // this call has returned.
    auto lfType = [&lvOffered](const QString& arName) {
        return [&lvOffered, arName](QWidget* apWidget) {
            auto* lpDialog = qobject_cast<tcInputDialog*>(apWidget);
            ASSERT_NE(lpDialog, nullptr);
            lvOffered.append(lpDialog->lineEdit()->text());
            lpDialog->lineEdit()->setText(arName);
            lpDialog->accept();
        };
    };
    // 240 one-byte letters. The folder WR_ plus the name, 243 bytes, would fit the usual Linux
    // limit of 255 bytes for a file name, but WR_, the name and _unreported.xlsx come to 3 + 240 +
    // 16 = 259.
    const QString lcLong(240, QLatin1Char('a'));
    // Only 90 characters, but each takes three bytes in UTF-8, 270 in all, so the length has to be
    // judged in bytes and not in characters.
    const QString lcCjk = QString(QChar(0x6D4B)).repeated(90);
    // One row for each refused name, in the order they are typed. U+3000 is the ideographic space,
    // so the second name consists of nothing but a blank and gets the same reason as the empty
    // one.
    const struct { QString mcName; const char* mpReason; } lvRefused[] = {
        { "", "A work request needs a name" },
        { QString(QChar(0x3000)), "A work request needs a name" },
        { "abc.", "begins or ends with a dot or a blank" },
        { lcLong, "is too long" },
        { lcCjk, "is too long" },
    };
    // A refusal takes two answers, the name and the Ok of its box. All are queued beforehand,
    // because a single click runs the whole exchange.
    for (const auto& c : lvRefused)
    {
        mcDriver.then(lfType(c.mcName));
        mcDriver.thenButton(QMessageBox::Ok);
    }
    mcDriver.then(lfType("abc"));
    QSignalSpy lcOpened(mpPanel.get(), &tcWidgetWR::sig_workRequestOpened);
    child<QPushButton>("pushButtonNewWR")->click();

    // Five refusals of two dialogs each, and the name dialog that accepts abc: 5 * 2 + 1 = 11.
    ASSERT_EQ(mcDriver.seen().size(), 11);
    for (int i = 0; i < 5; ++i)
    {
        // Name dialogs stand at even indexes and boxes at odd ones, so refusal i has its box at 2
        // * i + 1. For "abc.", i = 2, that is index 5.
        const tcModalSeen& lcBox = mcDriver.seen().at(2 * i + 1);
        EXPECT_EQ(lcBox.msTitle, "quor - New Work Request");
        EXPECT_TRUE(lcBox.msText.contains(QLatin1String(lvRefused[i].mpReason))) << i << ": " << lcBox.msText.toStdString();
        // The dialog after refusal i is number i + 1, and its field must still hold the refused
        // name. value() gives an empty string when the index is out of range, where at() would
        // stop the program.
        EXPECT_EQ(lvOffered.value(i + 1), lvRefused[i].mcName) << "the name typed is offered again";
    }
    ASSERT_EQ(lcOpened.count(), 1);
    EXPECT_EQ(lcOpened.at(0).at(0).toString(), "abc");
    // One folder here and one under working: the five refused names left nothing in either place.
    EXPECT_EQ(QDir(msWorkReqDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({ "WR_abc" }));
    EXPECT_EQ(QDir(msLogDir + "/working").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({ "WR_abc" }));
}

// Closing without a report keeps the records measured since the last report in a workbook of
// their own, which the next resume reads; a report later makes it unnecessary.
TEST_F(tcWidgetWRTest, ClosingWithoutAReportKeepsTheNewRecordsForTheNextResume)
{
    apply();
    newWorkRequest("K");
    fileRecord("L1", "1", 1.40f);
    fileRecord("L1", "2", 1.41f);
    QSignalSpy lcWritten(mpPanel.get(), &tcWidgetWR::sig_reportsWritten);
    // Starts as NoButton, so the check below fails if the handler never gets to read the default.
    QMessageBox::StandardButton leDefault = QMessageBox::NoButton;
    mcDriver.then([&leDefault](QWidget* apWidget) {
        auto* lpBox = qobject_cast<QMessageBox*>(apWidget);
        ASSERT_NE(lpBox, nullptr);
        // The default has to be read while the box is up, before the click on No closes it.
        leDefault = lpBox->standardButton(lpBox->defaultButton());
        lpBox->button(QMessageBox::No)->click();
    });
    child<QPushButton>("pushButtonCloseWR")->click();
    EXPECT_EQ(leDefault, QMessageBox::No);
    const QString lcKept = msWorkReqDir + "/WR_K/WR_K_unreported.xlsx";
    ASSERT_TRUE(QFileInfo(lcKept).isFile());
    ASSERT_EQ(lcWritten.count(), 1);
    // No report was run, yet the signal for written reports is sent once, to name the workbook
    // that was kept.
    EXPECT_TRUE(lcWritten.at(0).at(0).toString().contains(lcKept));
    EXPECT_EQ(mpPanel->workRequest(), nullptr);

    // Resumed with both records; one more, then a report: the kept workbook has served.
    mcDriver.then([](QWidget* apWidget) { qobject_cast<QDialog*>(apWidget)->accept(); });
    // The list is accepted as it stands. K is the only work request there, and it opens without a
    // row being picked.
    child<QPushButton>("pushButtonOpenWR")->click();
    ASSERT_NE(mpPanel->workRequest(), nullptr);
    EXPECT_EQ(recordCount(), 2);
    fileRecord("L1", "3", 1.42f);
    tcUrlRecorder lcViewer;
    mcDriver.thenButton(QMessageBox::Yes);
    child<QPushButton>("pushButtonCloseWR")->click();
    // The report holds the two resumed records and the new one, so the kept workbook has nothing
    // of its own left and is removed.
    EXPECT_FALSE(QFileInfo::exists(lcKept));
    // The report gets number 1: the kept workbook did not use up a number.
    EXPECT_TRUE(QFileInfo(msWorkReqDir + "/WR_K/WR_K_1.xlsx").isFile());
    mcDriver.then([](QWidget* apWidget) { qobject_cast<QDialog*>(apWidget)->accept(); });
    child<QPushButton>("pushButtonOpenWR")->click();
    ASSERT_NE(mpPanel->workRequest(), nullptr);
    // The kept workbook is gone, so all three records now come from WR_K_1.xlsx.
    EXPECT_EQ(recordCount(), 3);

    // Nothing new since: closing without a report writes nothing.
    mcDriver.thenButton(QMessageBox::No);
    child<QPushButton>("pushButtonCloseWR")->click();
    EXPECT_FALSE(QFileInfo::exists(lcKept));
}

// A work request whose folder or working folder cannot be made is not opened, and a box names
// the folder and the reason. The folders are small file systems mounted read-only in the
// private mount namespace tests/support/run-in-mountns.sh gives this program, so that root
// cannot write them either.
TEST_F(tcWidgetWRTest, NewAndOpenRefuseWhatTheirFoldersCannotHold)
{
    QUOR_SKIP_WITHOUT_SCRATCH_VOLUMES();
    tcScratchVolume lcRequests;
    tcScratchVolume lcData;
    // The volumes are mounted on the paths that SetUp put into the settings, so the panel meets
    // them without any change of its own.
    ASSERT_TRUE(lcRequests.mount(msWorkReqDir, 256 * 1024)) << lcRequests.error().toStdString();
    ASSERT_TRUE(lcData.mount(msLogDir, 256 * 1024)) << lcData.error().toStdString();
    apply();
    // The work requests' folder read-only: New is refused, naming the folder.
    ASSERT_TRUE(lcRequests.setReadOnly(true));
    mcDriver.then(typeName("W"));
    mcDriver.thenButton(QMessageBox::Ok);
    child<QPushButton>("pushButtonNewWR")->click();
    ASSERT_EQ(mcDriver.seen().size(), 2);
    const QString lcBox = mcDriver.seen().at(1).msText;
    // Folder, reason and outcome are looked for separately, so the wording around them may change.
    // The reason is the Linux system text for a write to a read-only file system.
    EXPECT_TRUE(lcBox.contains("\"" + lcRequests.folder() + "/WR_W\"")) << lcBox.toStdString();
    EXPECT_TRUE(lcBox.contains("Read-only file system")) << lcBox.toStdString();
    EXPECT_TRUE(lcBox.contains("is not opened")) << lcBox.toStdString();
    EXPECT_EQ(mpPanel->workRequest(), nullptr);
    EXPECT_TRUE(child<QPushButton>("pushButtonNewWR")->isEnabled());

    // The data folder read-only: the working folder cannot be made; nothing of the new work
    // request stays behind.
    ASSERT_TRUE(lcRequests.setReadOnly(false));
    // The request folder was made writable just before, so this time the refusal can only come
    // from the log folder.
    ASSERT_TRUE(lcData.setReadOnly(true));
    mcDriver.then(typeName("W"));
    mcDriver.thenButton(QMessageBox::Ok);
    child<QPushButton>("pushButtonNewWR")->click();
    ASSERT_EQ(mcDriver.seen().size(), 4);
    // The box names working and not WR_W below it, because working does not exist yet and is the
    // first folder that cannot be made.
    EXPECT_TRUE(mcDriver.seen().at(3).msText.contains("\"" + lcData.folder() + "/working\"")) << mcDriver.seen().at(3).msText.toStdString();
    EXPECT_TRUE(mcDriver.seen().at(3).msText.contains("Read-only file system"));
    EXPECT_EQ(mpPanel->workRequest(), nullptr);
    // The request folder was writable at this point, so WR_W could have been made; a refused New
    // must not leave it there.
    EXPECT_FALSE(QFileInfo::exists(lcRequests.folder() + "/WR_W"));

    // Open of an existing work request whose working folder cannot be made is refused too.
    ASSERT_TRUE(QDir().mkpath(lcRequests.folder() + "/WR_Old"));
    mcDriver.then([](QWidget* apWidget) { qobject_cast<QDialog*>(apWidget)->accept(); });
    mcDriver.thenButton(QMessageBox::Ok);
    child<QPushButton>("pushButtonOpenWR")->click();
    // Two more dialogs than before: the list, accepted with its only entry, and the box with the
    // refusal.
    ASSERT_EQ(mcDriver.seen().size(), 6);
    EXPECT_TRUE(mcDriver.seen().at(5).msText.contains("Read-only file system")) << mcDriver.seen().at(5).msText.toStdString();
    EXPECT_EQ(mpPanel->workRequest(), nullptr);
    // A refused New leaves no folder of its own, but a refused Open must not touch a folder that
    // existed before.
    EXPECT_TRUE(QFileInfo(lcRequests.folder() + "/WR_Old").isDir()) << "what was there stays";

    // Writable again: the same work request opens.
    ASSERT_TRUE(lcData.setReadOnly(false));
    mcDriver.then([](QWidget* apWidget) { qobject_cast<QDialog*>(apWidget)->accept(); });
    child<QPushButton>("pushButtonOpenWR")->click();
    ASSERT_NE(mpPanel->workRequest(), nullptr);
    EXPECT_EQ(mpPanel->workRequestName(), "Old");
    // Open makes a missing working folder with its sub-folders just as New does.
    EXPECT_TRUE(QFileInfo(lcData.folder() + "/working/WR_Old/trend").isDir());
}

// Escape on the cuvette question only stops the start; a cuvette that cannot be had asks
// for one in a box.
TEST_F(tcWidgetWRTest, CuvetteQuestionClosedStopsTheStartWithoutABox)
{
    // One way for Start to end without a confirmed cuvette, and what the operator is shown for it.
    // The rows run in order on one panel and one cuvette file, so a change made by one row is
    // still there for the next.
    struct tsCase
    {
        const char* mpName;
        // Runs just before Start, after the panel has loaded its lists, so it changes the file
        // behind the panel's back.
        std::function<void()> mfPrepare;
        bool mbDialog;           // the cuvette question is shown (and answered as below)
        bool mbEscape;           // answered with Escape, else confirmed as it stands
        const char* mpBox;       // the box that follows, null: none
        const char* mpFlash;     // the status text that follows, null: none
    };
    const QString lcCuvettes = mcDir.filePath("Cuvettes.ini");
    const tsCase lvCases[] = {
        {"escape", [] {}, true, true, nullptr, "Measurement not started: the cuvette was not confirmed."},
        {"not listed", [&] { writeGroups(lcCuvettes, {"Bad"}); }, true, false, "Please enter Cuvette type.", nullptr},
        {"no file", [&] { QFile::remove(lcCuvettes); }, false, false, "Please enter Cuvette type.",
         "Unable to open cuvettes file ["},
    };
    apply();
    newWorkRequest("W1");
    QSignalSpy lcStart(mpPanel.get(), &tcWidgetWR::sig_startMeasurement);
    int lnNumber = 1;
    for (const tsCase& c : lvCases)
    {
        c.mfPrepare();
        // The numbers are 1, 2 and 3, so the check for repeated lens numbers cannot be what stops
        // a start.
        fillLens("A", "name", QString::number(lnNumber++));
        // Index -1 clears the panel's selection. The dialog is then confirmed as it stands, and a
        // box must ask for the cuvette. std::string makes this a comparison of the text; two plain
        // pointers would be compared by address.
        if (c.mpName == std::string("not listed"))
            child<QComboBox>("comboBoxCuvetteId")->setCurrentIndex(-1);
        // Made anew in each pass and after the preparation, so it holds the messages of this start
        // alone. lcStart covers all passes and must stay at 0.
        QSignalSpy lcFlash(mpPanel.get(), &tcWidgetWR::sig_flashMessage);
        // The list of dialogs already holds the name dialog of W1 and those of earlier passes. The
        // position is kept so that mid() below yields just this pass.
        const int lnSeen = mcDriver.seen().size();
        if (c.mbDialog)
            mcDriver.then([c](QWidget* apWidget) {
                auto* lpDialog = qobject_cast<tcSelectCuvetteDlg*>(apWidget);
                ASSERT_NE(lpDialog, nullptr);
                if (c.mbEscape)
                {
                    // QDialog rejects itself on Escape, so the key is sent straight to the dialog.
                    // The handler then returns without ticking or confirming anything.
                    QKeyEvent lcEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QCoreApplication::sendEvent(lpDialog, &lcEscape);
                    return;
                }
                lpDialog->checkBox()->click();
                lpDialog->continueButton()->click();
            });
        if (c.mpBox)
            mcDriver.thenButton(QMessageBox::Ok);
        mpPanel->slot_start();
        EXPECT_EQ(mcDriver.pending(), 0) << c.mpName;
        const QList<tcModalSeen> lvSeen = mcDriver.seen().mid(lnSeen);
        // One dialog for "escape", two for "not listed" and one for "no file". The assertion is
        // fatal because first() and last() below need a list that is not empty.
        ASSERT_EQ(lvSeen.size(), (c.mbDialog ? 1 : 0) + (c.mpBox ? 1 : 0)) << c.mpName;
        if (c.mbDialog)
            EXPECT_EQ(lvSeen.first().msTitle, "Verify Cuvette ID") << c.mpName;
        if (c.mpBox)
        {
            EXPECT_EQ(lvSeen.last().msTitle, "Start") << c.mpName;
            EXPECT_EQ(lvSeen.last().msText, c.mpBox) << c.mpName;
        }
        QStringList lvFlashes;
        for (const QList<QVariant>& lvArgs : lcFlash)
            lvFlashes << lvArgs.at(0).toString();
        // Exactly one message is allowed, and just its beginning is compared: the text for the
        // missing file stops at the bracket, after which a path in the temporary folder follows.
        if (c.mpFlash)
            EXPECT_TRUE(lvFlashes.size() == 1 && lvFlashes.first().startsWith(c.mpFlash)) << c.mpName << ": "
                << lvFlashes.join(" | ").toStdString();
        else
            EXPECT_TRUE(lvFlashes.isEmpty()) << c.mpName << ": " << lvFlashes.join(" | ").toStdString();
        EXPECT_EQ(lcStart.count(), 0) << c.mpName;
        // A start that was stopped must give the work-request buttons back, as they are disabled
        // during a run.
        EXPECT_TRUE(child<QGroupBox>("groupBoxWR")->isEnabled()) << c.mpName;
    }
}

TEST_F(tcWidgetWRTest, InputFontFollowsTheWidth)
{
    // The event is sent by hand because the panel is not shown, and Qt holds back resize events
    // for hidden widgets. The panel's real size does not change, so the font has to follow the
    // size in the event. The widths sit on both sides of the limit: 1200 still gives 8 points,
    // 1201 gives 12.
    QResizeEvent lcNarrow(QSize(1200, 600), QSize());
    QCoreApplication::sendEvent(mpPanel.get(), &lcNarrow);
    EXPECT_EQ(child<QGroupBox>("groupBoxInput")->font().pointSize(), 8);
    QResizeEvent lcWide(QSize(1201, 600), QSize());
    QCoreApplication::sendEvent(mpPanel.get(), &lcWide);
    EXPECT_EQ(child<QGroupBox>("groupBoxInput")->font().pointSize(), 12);
}

