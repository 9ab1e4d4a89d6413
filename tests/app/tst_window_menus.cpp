// Expert mode and its password, the menu entries that open folders and files, the About
// box, the debug-level window and the test image, with their boxes answered by a driver.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

#include "panelsTestSupport.h"
#include "tcAlignControls.h"
#include "tcCameraCalDialog.h"
#include "tcCameraCalWizard.h"
#include "tcDebugLevelDlg.h"
#include "tcMilSettingsWidget.h"
#include "tcExpertAccess.h"
#include "tcImageFrame.h"
#include "tcLightingIfaceGardasoft.h"
#include "tcMainWindowParts.h"
#include "tcOTGInterface.h"
#include "tcTempCtrlInterface.h"
#include "tcTempMonitor.h"
#include "tcWindowMenus.h"
#include "tcUrlRecorder.h"
#include "tcXYCtrlInterface.h"

namespace
{
// Collects the program's log lines while it lives.
class tcLogCapture
{
public:
    // The handler is static and keeps its lines in a static list, so no pointer to the object is
    // needed.
    tcLogCapture() { mpPrevious = qInstallMessageHandler(&tcLogCapture::handle); }
    ~tcLogCapture() { qInstallMessageHandler(mpPrevious); }
    // The list belongs to the process and outlives the capture. A test must clear it before use,
    // or it sees the lines of an earlier one.
    static QStringList& lines()
    {
        static QStringList svLines;
        return svLines;
    }

private:
    // Keeps the text and does not pass it on to the previous handler.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& acText) { lines().append(acText); }
    QtMessageHandler mpPrevious;
};

// Builds an answer for the modal driver. Nothing happens until the driver calls the returned
// function with the dialog that has opened.
tcModalDriver::tfHandler typePassword(const QString& acText)
{
    // The text is captured by value because the handler runs after typePassword() has returned.
    return [acText](QWidget* apWidget) {
        auto* lpDialog = qobject_cast<QInputDialog*>(apWidget);
        // A failed ASSERT leaves this lambda alone, not the test. It keeps the lines below from
        // using a null dialog.
        ASSERT_NE(lpDialog, nullptr);
        EXPECT_EQ(lpDialog->labelText(), "Password:");
        // The entry must be masked on the screen.
        EXPECT_EQ(lpDialog->textEchoMode(), QLineEdit::Password);
        lpDialog->setTextValue(acText);
        lpDialog->accept();
    };
}

class tcWindowMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mcDir.isValid());
        // GoogleTest builds a new fixture for each test, so every test has its own temporary
        // folder and its own settings file path.
        mpScope.reset(new tcSettingsScope(mcDir.filePath("quor.ini")));
        // The display name is what the message boxes are expected to carry as their title, in
        // capitals.
        QApplication::setApplicationDisplayName("QUOR");
        // The window owns the action as its parent, so the plain pointer is not deleted here.
        mpExpert = new QAction(&mcWindow);
        mpExpert->setCheckable(true);
        mpAccess.reset(new tcExpertAccess(mpExpert, &mcWindow));
        // Both signals are recorded in order, so a test can check how often they came as well as
        // their last value.
        QObject::connect(mpAccess.get(), &tcExpertAccess::sig_setExpertMode, [this](bool b) { mvModes << b; });
        QObject::connect(mpAccess.get(), &tcExpertAccess::sig_flashMessage, [this](QString s) { mvFlashes << s; });
    }
    void TearDown() override
    {
        // The access object goes while the action and the window it was given still exist. Pending
        // events are then handled before the settings scope ends.
        mpAccess.reset();
        flushEvents();
        mpScope.reset();
    }
    // Switches the menu entry on as the operator does and answers the password question.
    void switchOn(const tcModalDriver::tfHandler& afAnswer)
    {
        // Qt changes the check mark of a checkable action before it reports the click, so the
        // entry is already on when the question comes. A refusal has to take the mark back.
        mpExpert->setChecked(true);
        // The answer is queued before the call, because the call opens a modal dialog and does not
        // return until that is closed.
        mcDriver.then(afAnswer);
        mpAccess->CheckEnableExpert(true);
    }

    QTemporaryDir mcDir;
    std::unique_ptr<tcSettingsScope> mpScope;
    QWidget mcWindow;
    tcMainWindowParts mcParts;   // no devices
    QAction* mpExpert = nullptr;
    std::unique_ptr<tcExpertAccess> mpAccess;
    tcModalDriver mcDriver;
    QList<bool> mvModes;
    QStringList mvFlashes;
};
} // namespace

TEST_F(tcWindowMenusTest, PasswordInForceIsTheStoredOneElseTheInstallationDefault)
{
    struct tsCase
    {
        const char* mpDefault;  // installation default, null: none
        const char* mpStored;   // operator's own, null: none
        const char* mpEntered;
        bool mbAccepted;
    };
    // A stored password hides the default completely: once the operator has one, the default is
    // refused. With neither present even an empty entry fails, so a missing setting does not open
    // expert mode.
    const tsCase lvCases[] = {
        {"sevnlet", nullptr, "sevnlet", true},
        {"sevnlet", nullptr, "Sevnlet", false},   // letter case counts
        {"sevnlet", nullptr, "", false},
        {nullptr, nullptr, "sevnlet", false},      // nothing supplied: no password opens it
        {nullptr, nullptr, "", false},
        {"sevnlet", "own pass", "own pass", true},
        {"sevnlet", "own pass", "sevnlet", false}, // a stored password replaces the default
    };
    for (const tsCase& c : lvCases)
    {
        // Every case starts without a file, so that a password stored by the case before it cannot
        // decide the result.
        QFile::remove(gsSettingsFile);
        tpSettings s = getSettings();
        // A null pointer leaves the key out of the file, which is not the same as storing an empty
        // password.
        if (c.mpDefault)
            s->setPassword(tcExpertAccess::cpDefaultPasswordKey, c.mpDefault);
        if (c.mpStored)
            s->setPassword(tcExpertAccess::cpPasswordKey, c.mpStored);
        // Written out before checkPassword() gets its settings through another getSettings() call.
        s->sync();
        EXPECT_EQ(tcExpertAccess::checkPassword(getSettings(), c.mpEntered), c.mbAccepted)
            << (c.mpDefault ? c.mpDefault : "-") << " / " << (c.mpStored ? c.mpStored : "-") << " / " << c.mpEntered;
    }
    // A password kept in the scrambled form of older files is still accepted.
    QFile::remove(gsSettingsFile);
    getSettings()->setEncodedValue(tcExpertAccess::cpPasswordKey, "abc");
    EXPECT_TRUE(tcExpertAccess::checkPassword(getSettings(), "abc"));
    // One letter differs, which shows that the decoded text is really compared and that an old
    // entry is not accepted as such.
    EXPECT_FALSE(tcExpertAccess::checkPassword(getSettings(), "abd"));
}

TEST_F(tcWindowMenusTest, SwitchingOnAsksForThePasswordAndARefusalUnchecksTheEntry)
{
    // Just the installation default is stored, so it is the password in force for this test.
    getSettings()->setPassword(tcExpertAccess::cpDefaultPasswordKey, "sevnlet");
    switchOn(typePassword("wrong"));
    ASSERT_EQ(mcDriver.seen().size(), 1);
    // The password question has the title "quor" in small letters, unlike the message boxes, which
    // use the display name "QUOR".
    EXPECT_EQ(mcDriver.seen()[0].msTitle, "quor");
    EXPECT_FALSE(mpExpert->isChecked());
    // Exactly one signal: taking the check mark back must not report the mode a second time.
    EXPECT_EQ(mvModes, QList<bool>({false}));
    EXPECT_EQ(mvFlashes, QStringList({"Invalid password..."}));

    // Cancelled: the same.
    switchOn([](QWidget* apWidget) { qobject_cast<QDialog*>(apWidget)->reject(); });
    EXPECT_FALSE(mpExpert->isChecked());
    // Cancelling adds one more "false" to the one from the wrong password.
    EXPECT_EQ(mvModes, QList<bool>({false, false}));

    switchOn(typePassword("sevnlet"));
    EXPECT_TRUE(mpExpert->isChecked());
    EXPECT_EQ(mvModes.last(), true);

    // Off asks nothing.
    mpAccess->CheckEnableExpert(false);
    // Still the three questions of the three switchOn() calls above; switching off has added none.
    EXPECT_EQ(mcDriver.seen().size(), 3);
    EXPECT_EQ(mvModes.last(), false);
}

TEST_F(tcWindowMenusTest, CommandLineExpertModeIsWrittenToTheLog)
{
    tcLogCapture lcLog;
    // The static list may hold lines from earlier tests, and the count below must be exact.
    tcLogCapture::lines().clear();
    mpAccess->enableFromCommandLine();
    EXPECT_TRUE(mpExpert->isChecked());
    EXPECT_EQ(mvModes, QList<bool>({true}));
    EXPECT_TRUE(tcLogCapture::lines().filter("Expert mode enabled from the command line").size() == 1)
        << tcLogCapture::lines().join("\n").toStdString();
    // The command line takes the place of the password, so no dialog may open. An unexpected one
    // would be counted here.
    EXPECT_EQ(mcDriver.seen().size(), 0);
}

TEST_F(tcWindowMenusTest, OpenEntriesPassLocalPathsAndMissingLogsSayWhy)
{
    tpSettings s = getSettings();
    s->setValue("WorkReqDir", mcDir.filePath("wr dir"));
    s->setValue("LogDir", mcDir.filePath("data"));
    // A path from the settings is a file name, whatever it looks like.
    const QString lcGuide = mcDir.filePath("guide?x#y.pdf");
    // Creates an empty file: the guide has to exist to be opened, and its content does not matter.
    QFile(lcGuide).open(QIODevice::WriteOnly);
    s->setValue("userGuide", lcGuide);
    s->sync();
    tcWindowMenus lcMenus(&mcWindow, nullptr, nullptr, mcParts);
    QString lcLogFile;
    // The lambda refers to the variable, so the test can change the log file's name between two
    // calls. The name is empty at first.
    lcMenus.setLogFileSource([&lcLogFile] { return lcLogFile; });
    tcUrlRecorder lcViewer;
    lcMenus.on_actionOpen_WR_Folder_triggered();
    lcMenus.on_actionOpen_Data_Files_Folder_triggered();
    lcMenus.on_actionOpen_INI_file_triggered();
    lcMenus.slot_showUserGuide();
    // The name is still empty, so the next call shows a box and opens nothing. The answer must be
    // waiting by then.
    mcDriver.thenButton(QMessageBox::Ok);
    lcMenus.on_actionOpen_Current_Log_File_triggered();
    lcLogFile = mcDir.filePath("quor_1.txt");
    lcMenus.on_actionOpen_Current_Log_File_triggered();
    // The property lies on the application object, which all tests in the process share, so the
    // old value is kept and put back below.
    const QVariant lcSaved = qApp->property("logFile");
    qApp->setProperty("logFile", QString());
    mcDriver.thenButton(QMessageBox::Ok);
    lcMenus.on_actionOpen_Debug_Log_Folder_triggered();
    // Despite its name the property holds the log folder here, and the folder entry opens it as it
    // stands.
    qApp->setProperty("logFile", mcDir.filePath("logs"));
    lcMenus.on_actionOpen_Debug_Log_Folder_triggered();
    qApp->setProperty("logFile", lcSaved);

    // Eight entries were triggered. Two of them, with an empty log file and an empty log folder,
    // ended in a box, which leaves six URLs in the order of the calls.
    ASSERT_EQ(lcViewer.mvUrls.size(), 6);
    EXPECT_EQ(lcViewer.mvUrls[0], QUrl::fromLocalFile(mcDir.filePath("wr dir")));
    EXPECT_EQ(lcViewer.mvUrls[1], QUrl::fromLocalFile(mcDir.filePath("data")));
    EXPECT_EQ(lcViewer.mvUrls[2], QUrl::fromLocalFile(gsSettingsFile));
    EXPECT_EQ(lcViewer.mvUrls[3], QUrl::fromLocalFile(lcGuide));
    EXPECT_EQ(lcViewer.mvUrls[4], QUrl::fromLocalFile(lcLogFile));
    EXPECT_EQ(lcViewer.mvUrls[5], QUrl::fromLocalFile(mcDir.filePath("logs")));
    ASSERT_EQ(mcDriver.seen().size(), 2);
    EXPECT_EQ(mcDriver.seen()[0].msTitle, "QUOR");
    EXPECT_EQ(mcDriver.seen()[0].msText, "No log file!");
    EXPECT_EQ(mcDriver.seen()[1].msText, "No log folder!");
}

// Help > User Guide and the open entries either open something or say in a box why not.
TEST_F(tcWindowMenusTest, UserGuideAndOpenEntriesSayWhyNothingOpens)
{
    const QString lcGuide = mcDir.filePath("guide.pdf");
    QFile(lcGuide).open(QIODevice::WriteOnly);
    struct tsCase
    {
        QString msGuide;
        bool mbDesktopOpens;
        // Just the start is compared, as the rest of the text may hold a path that differs from
        // run to run.
        const char* mpBoxText;   // the start of the box's text, null: opened without a box
    };
    // The order of the cases matters, because the checks after the loop find the first two boxes
    // by their index.
    const tsCase lvCases[] = {
        {QString(), true, "No user guide is set up on this instrument: the key userGuide of the settings file "},
        {mcDir.filePath("missing.pdf"), true, "The user guide "},
        {lcGuide, true, nullptr},
        {lcGuide, false, "No program on this computer could open "},
    };
    // One menu object serves all cases, so the guide's path has to be read at each call and not
    // once at construction.
    tcWindowMenus lcMenus(&mcWindow, nullptr, nullptr, mcParts);
    for (const tsCase& c : lvCases)
    {
        getSettings()->setValue("userGuide", c.msGuide);
        // A new recorder for each case, so the URL count starts from zero.
        tcUrlRecorder lcViewer;
        if (!c.mbDesktopOpens)   // a handler that cannot be called: the desktop opens nothing
            QDesktopServices::setUrlHandler(QStringLiteral("file"), &lcViewer, "noSuchSlot");
        // The driver keeps the boxes of all cases, so each case compares with the number seen
        // before it.
        const int lnBoxes = mcDriver.seen().size();
        // An answer is queued just when a box is expected; one left over would be given to the
        // next case's box.
        if (c.mpBoxText)
            mcDriver.thenButton(QMessageBox::Ok);
        lcMenus.slot_showUserGuide();
        ASSERT_EQ(mcDriver.seen().size(), lnBoxes + (c.mpBoxText ? 1 : 0)) << c.msGuide.toStdString();
        if (c.mpBoxText)
        {
            EXPECT_TRUE(mcDriver.seen().last().msText.startsWith(c.mpBoxText)) << mcDriver.seen().last().msText.toStdString();
            EXPECT_EQ(mcDriver.seen().last().msTitle, "QUOR");
        }
        // When the desktop opens nothing the count is also 0, because the handler put in place
        // above names no slot of the recorder.
        EXPECT_EQ(lcViewer.mvUrls.size(), c.mpBoxText ? 0 : 1);
    }
    // Boxes 0 and 1 belong to the first two cases, which showed one each. The third case showed
    // none, so box 2 is that of the fourth.
    EXPECT_TRUE(mcDriver.seen()[0].msText.contains(gsSettingsFile));
    EXPECT_TRUE(mcDriver.seen()[1].msText.contains("missing.pdf was not found"));
}

TEST_F(tcWindowMenusTest, AboutRowsFollowTheDevicesThatExist)
{
    tcXYCtrlInterface lcXY;
    tcTempMonitor lcMonitor;
    tcTempCtrlInterface lcWetCell(tnSystem::eWetCellTempCtrl);
    tcTempCtrlInterface lcCuvette(tnSystem::eCuvetteTempCtrl);
    tcTempCtrlInterface lcVial(tnSystem::eVialTempCtrl);
    // The pointers that are not set stay empty and stand for devices this station does not have.
    tcMainWindowParts lcKvt;
    lcKvt.mpXYCtrl = &lcXY;
    lcKvt.mpTempMonitor = &lcMonitor;
    lcKvt.mpTempCtrlWetCell = &lcWetCell;
    // The text can be had without opening the box, so a temporary menu object is enough.
    const QString lcKvtText = tcWindowMenus(&mcWindow, nullptr, nullptr, lcKvt).aboutText();
    EXPECT_TRUE(lcKvtText.startsWith("<table cellspacing=\"10\">"));
    EXPECT_TRUE(lcKvtText.contains("<b>QUOR Display</b>"));
    EXPECT_TRUE(lcKvtText.contains("<b>Wet Cell Temperature Controller</b><br>"));
    // The cuvette and vial objects exist in this test but are not in the parts given to the menus:
    // the rows follow the parts, not the objects alive.
    EXPECT_FALSE(lcKvtText.contains("Cuvette Temperature Controller"));
    EXPECT_FALSE(lcKvtText.contains("Vial Temperature Controller"));
    EXPECT_FALSE(lcKvtText.contains("Lighting Controller"));
    EXPECT_TRUE(lcKvtText.contains("<b>XY Controller</b><br>"));
    EXPECT_TRUE(lcKvtText.contains(" bit "));

    tcLightingIfaceGardasoft lcLighting;
    tcMainWindowParts lcRi;
    lcRi.mpTempCtrlCuvette = &lcCuvette;
    lcRi.mpTempCtrlVial = &lcVial;
    lcRi.mpLighting = &lcLighting;
    const QString lcRiText = tcWindowMenus(&mcWindow, nullptr, nullptr, lcRi).aboutText();
    EXPECT_FALSE(lcRiText.contains("Wet Cell"));
    // One string across the cell border checks three things together: the state of a controller
    // that was never connected, the order of the two, and that they are neighbours in one row.
    EXPECT_TRUE(lcRiText.contains("<b>Cuvette Temperature Controller</b><br>Not connected.</td><td><b>Vial Temperature Controller</b>"))
        << lcRiText.toStdString();
    EXPECT_TRUE(lcRiText.contains("<b>Lighting Controller</b><br>"));

    // The box itself: titled with the display name, one Close button.
    tcWindowMenus lcMenus(&mcWindow, nullptr, nullptr, lcRi);
    // Queued first, because ShowAbout() waits for the box to be closed.
    mcDriver.thenButton(QMessageBox::Close);
    lcMenus.ShowAbout();
    ASSERT_EQ(mcDriver.seen().size(), 1);
    EXPECT_EQ(mcDriver.seen()[0].msTitle, "About QUOR");
    EXPECT_EQ(mcDriver.seen()[0].mvButtons, QStringList({"Close"}));
}

TEST_F(tcWindowMenusTest, TestImageGoesToTheViewAndItsPathIsKept)
{
    const QString lcPng = mcDir.filePath("lens.png");
    // Width and height differ, so a view that swapped them would fail the size check below.
    QImage lcImage(64, 48, QImage::Format_RGB32);
    lcImage.fill(Qt::gray);
    ASSERT_TRUE(lcImage.save(lcPng));
    tcImageFrame lcFrame;
    tcWindowMenus lcMenus(&mcWindow, &lcFrame, nullptr, mcParts);
    // Answers the file dialog that the next call opens.
    mcDriver.thenFile(lcPng);
    lcMenus.on_pushButtonLoadImage_clicked();
    ASSERT_EQ(mcDriver.seen().size(), 1);
    EXPECT_EQ(mcDriver.seen()[0].msTitle, "Select PNG image file");
    // The path is kept in the settings, in a group of its own.
    EXPECT_EQ(getSettings()->value("FakeImageGroup/FakeImagePath").toString(), lcPng);
    EXPECT_EQ(lcFrame.image().size(), QSize(64, 48));

    // Cancelled: nothing changes.
    mcDriver.thenFile(QString());
    lcMenus.on_pushButtonLoadImage_clicked();
    EXPECT_EQ(getSettings()->value("FakeImageGroup/FakeImagePath").toString(), lcPng);
}

TEST_F(tcWindowMenusTest, DebugLevelsOpensAWindowThatGoesWhenClosed)
{
    tcWindowMenus lcMenus(&mcWindow, nullptr, nullptr, mcParts);
    lcMenus.on_actionDebug_Levels_triggered();
    // The dialog is found as a child of the main window, which shows that it was given that
    // parent.
    tcDebugLevelDlg* lpDialog = mcWindow.findChild<tcDebugLevelDlg*>();
    ASSERT_NE(lpDialog, nullptr);
    EXPECT_TRUE(lpDialog->isVisible());
    // A QPointer becomes null when its object is deleted, which the plain pointer cannot show.
    QPointer<tcDebugLevelDlg> lpGuard(lpDialog);
    lpDialog->close();
    // The deletion can come later than close(), through the event loop, so the test waits for it.
    EXPECT_TRUE(waitUntil([&] { return lpGuard.isNull(); }));
}

TEST_F(tcWindowMenusTest, StageCalibrationIsOneDialogAtATimeAndMilSettingsAWindowOfItsOwn)
{
    tcImageFrame lcFrame;
    tcAlignControls lcAlign;
    tcWindowMenus lcMenus(&mcWindow, &lcFrame, nullptr, mcParts);
    lcMenus.setAlignControls(&lcAlign);
    lcMenus.slot_calibrateXYStage();
    // Guarded pointers throughout this test, since the windows delete themselves while it still
    // holds on to them.
    QPointer<tcCameraCalDialog> lpFirst = qobject_cast<tcCameraCalDialog*>(lcMenus.xyCalibrationDialog());
    ASSERT_TRUE(lpFirst);
    EXPECT_TRUE(lpFirst->isVisible());
    // A second call does not bring the open dialog to the front: it makes a new one, and the first
    // is deleted.
    lcMenus.slot_calibrateXYStage();
    QPointer<tcCameraCalDialog> lpSecond = qobject_cast<tcCameraCalDialog*>(lcMenus.xyCalibrationDialog());
    ASSERT_TRUE(lpSecond);
    EXPECT_NE(lpSecond.data(), lpFirst.data());
    EXPECT_TRUE(waitUntil([&] { return lpFirst.isNull(); }));
    lpSecond->close();
    // Checked without waiting: the accessor must give null as soon as the dialog is closed, even
    // if the object is deleted later.
    EXPECT_EQ(lcMenus.xyCalibrationDialog(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return lpSecond.isNull(); }));

    lcMenus.slot_showMilSettings();
    QPointer<tcMilSettingsWidget> lpMil;
    // The menus give no access to this window, so it is looked for among the application's
    // top-level widgets.
    for (QWidget* lpTop : QApplication::topLevelWidgets())
        if (auto* lpPage = qobject_cast<tcMilSettingsWidget*>(lpTop))
            lpMil = lpPage;
    ASSERT_TRUE(lpMil);
    EXPECT_TRUE(lpMil->isWindow());
    EXPECT_TRUE(lpMil->isVisible());
    lpMil->close();
    EXPECT_TRUE(waitUntil([&] { return lpMil.isNull(); }));

    // Each camera calibration is a new wizard, fed the view's frames.
    lcMenus.slot_calibrateCamera();
    // Unlike the stage calibration, a second call leaves the first wizard open, so two are
    // expected.
    lcMenus.slot_calibrateCamera();
    QList<tcCameraCalWizard*> lvWizards = mcWindow.findChildren<tcCameraCalWizard*>();
    ASSERT_EQ(lvWizards.size(), 2);
    QPointer<tcCameraCalWizard> lpWizard = lvWizards.first();
    EXPECT_TRUE(lpWizard->isVisible());
    // Closing one wizard must delete it without help from the other, which is still open.
    lpWizard->close();
    EXPECT_TRUE(waitUntil([&] { return lpWizard.isNull(); }));
    // findChildren() returns a list of its own, so closing a wizard does not disturb the loop. The
    // remaining one is closed here, before the view it was fed from goes out of scope.
    for (tcCameraCalWizard* lpOther : mcWindow.findChildren<tcCameraCalWizard*>())
        lpOther->close();
    // None of these windows may come up as a modal box that waits for an answer.
    EXPECT_EQ(mcDriver.seen().size(), 0);
}

