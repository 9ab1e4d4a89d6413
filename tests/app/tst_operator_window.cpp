// The operator's window as it looks and answers, started as main starts it: every text shown
// whole in both application modes, at the window's default size and at the smallest it allows
// (after a measurement from the demo recording, with the lens data typed in and the result
// shown), in the settings dialog and the small dialogs; the window and its dialogs fit a
// 1366 x 768 screen and open on the screen; controls that cannot act say why.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>

#include <functional>

#include "appTestSupport.h"
#include "demoStartRig.h"
#include "panelsTestSupport.h"
#include "tcAlignControls.h"
#include "tcDemoRun.h"
#include "tcDemoWorkspace.h"
#include "tcIndicator.h"
#include "tcInputDialog.h"
#include "tcLogWidget.h"
#include "tcMainWindow.h"
#include "tcMainWindowForm.h"
#include "tcNewPasswordDialog.h"
#include "tcOnScreenKeeper.h"
#include "tcPlaybackControls.h"
#include "tcSelectCuvetteDlg.h"
#include "tcSettingsDlg.h"
#include "tcTextRoomWalker.h"

namespace
{
// The smallest screen the window is made for, less a task bar.
const QSize ccSmallScreen(1366, 768 - 48);
// A window manager's frame: borders and a title bar (generous, so that real ones fit in).
const QMargins ccFrame(4, 32, 4, 4);

void settle()
{
    for (int i = 0; i < 3; ++i)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

QSize smallestSize(const QWidget* apWindow)
{
    return apWindow->minimumSize().expandedTo(apWindow->minimumSizeHint());
}

// The texts shown cut at a size, each line marked with the size.
QStringList cutAt(QWidget* apWindow, const QSize& arSize, const QString& arWhere)
{
    apWindow->resize(arSize);
    settle();
    QStringList lvFound;
    for (const QString& lcCut : tcTextRoomWalker().cutTexts(apWindow))
        lvFound << arWhere + QStringLiteral(" (%1 x %2): ").arg(arSize.width()).arg(arSize.height()) + lcCut;
    return lvFound;
}

// At the size the window opens with on a large screen and at the smallest it allows.
QStringList cutAtDefaultAndSmallest(QWidget* apWindow, const QSize& arDefault, const QString& arWhat)
{
    const QSize lcSaved = apWindow->size();
    QStringList lvFound = cutAt(apWindow, arDefault.expandedTo(smallestSize(apWindow)), arWhat + " at its default size");
    lvFound << cutAt(apWindow, smallestSize(apWindow), arWhat + " at its smallest size");
    apWindow->resize(lcSaved);
    settle();
    return lvFound;
}

// Whether a window with a frame fits the small screen at its smallest size.
QString tooLargeForTheSmallScreen(const QWidget* apWindow, const QString& arWhat)
{
    const QSize lcFramed = smallestSize(apWindow).grownBy(ccFrame);
    if (lcFramed.width() <= ccSmallScreen.width() && lcFramed.height() <= ccSmallScreen.height())
        return QString();
    return QStringLiteral("%1 needs %2 x %3 with its frame").arg(arWhat).arg(lcFramed.width()).arg(lcFramed.height());
}

class OperatorWindow : public tcDemoStartFixture
{
protected:
    // The demo path of scripts/run.sh: the workspace's settings and recording, fast playback.
    tcMainWindow* startDemo()
    {
        tcMainWindow* lpWindow = startOnDemo({"-internal", "-pbfile", mpDemo->playbackFile()});
        if (lpWindow)
            tickFastPlayback(lpWindow);
        return lpWindow;
    }

    // The settings dialog opened from the menu, handed to afLook while it is shown, closed.
    void lookAtSettings(tcMainWindow* apWindow, const std::function<void(tcSettingsDlg*)>& afLook)
    {
        tcModalDriver lcDriver;
        bool lbSeen = false;
        lcDriver.then([&](QWidget* apModal) {
            auto* lpDialog = qobject_cast<tcSettingsDlg*>(apModal);
            ASSERT_NE(lpDialog, nullptr);
            lbSeen = true;
            afLook(lpDialog);
            lpDialog->reject();
        });
        apWindow->form().actionSettings->trigger();
        EXPECT_TRUE(lbSeen);
    }
};

QSize defaultSizeOf(const tcMainWindow*)
{
    // The form's size, which the window opens with on a screen large enough.
    return QSize(927, 850);
}
} // namespace

// After a refractive-index run from the recording, with the lens typed in, the work request
// open and the result shown: nothing the operator reads is cut, on any page, at the default
// size or the smallest; nor in the settings dialog and the small dialogs.
TEST_F(OperatorWindow, EveryTextIsWholeInTheRefractiveIndexMode)
{
    tcMainWindow* lpWindow = startDemo();
    ASSERT_TRUE(lpWindow);
    tcDemoRun::tsLens lcLens;
    lcLens.msWorkRequest = "WHOLE";
    lcLens.msName = "demo lens A";
    ASSERT_TRUE(mpRun->openWorkRequest(lcLens));
    ASSERT_TRUE(mpRun->start(lcLens)) << mpRun->boxes().join(" | ").toStdString();
    ASSERT_TRUE(mpRun->waitForEnd(90000)) << mpRun->stateText().toStdString();
    ASSERT_TRUE(mpRun->acknowledgeComplete(5000));
    mpRun.reset();   // the dialogs below are answered here
    QLineEdit* lpResult = lpWindow->findChild<QLineEdit*>("lineEditLensRI");
    ASSERT_TRUE(lpResult && lpResult->isVisible());
    // The demo lens's index with all its digits (the recording's noise moves the last ones).
    ASSERT_NEAR(lpResult->text().toDouble(), 1.42, 0.001) << lpResult->text().toStdString();
    ASSERT_GE(lpResult->text().size(), 7) << lpResult->text().toStdString();
    // The lens fields hold what the operator typed; the next lens number is typed in.
    lpWindow->findChild<QLineEdit*>("lineEditLensNo")->setText("2");

    QStringList lvCut = cutAtDefaultAndSmallest(lpWindow, defaultSizeOf(lpWindow), "main window");
    // Empty, the inputs show their placeholders.
    for (const char* lpName : {"lineEditLensLot", "lineEditlensName", "lineEditLensNo"})
        lpWindow->findChild<QLineEdit*>(lpName)->clear();
    lvCut << cutAtDefaultAndSmallest(lpWindow, defaultSizeOf(lpWindow), "main window, inputs empty");

    lookAtSettings(lpWindow, [&lvCut](tcSettingsDlg* apDialog) {
        lvCut << cutAtDefaultAndSmallest(apDialog, apDialog->sizeHint(), "settings dialog");
    });

    tcNewPasswordDialog lcPassword([](const QString&) { return true; });
    lcPassword.show();
    lvCut << cutAtDefaultAndSmallest(&lcPassword, lcPassword.sizeHint(), "password dialog");
    tcSelectCuvetteDlg lcCuvette(mpDemo->cuvetteFile(), tcDemoWorkspace::cpCuvetteType);
    lcCuvette.show();
    lvCut << cutAtDefaultAndSmallest(&lcCuvette, lcCuvette.sizeHint(), "cuvette dialog");
    tcPlaybackControls* lpPlayback = lpWindow->parts().mpPlaybackControls;
    lpPlayback->show();
    lvCut << cutAtDefaultAndSmallest(lpPlayback, lpPlayback->sizeHint(), "playback controls");
    lpPlayback->hide();
    EXPECT_TRUE(lvCut.isEmpty()) << lvCut.join("\n").toStdString();
}

TEST_F(OperatorWindow, EveryTextIsWholeInTheGeometryMode)
{
    prepareQuietSettings(path("quor.ini"), 1);
    tcMainWindow* lpWindow = start({"-inifile", path("quor.ini"), "-internal"});
    ASSERT_TRUE(lpWindow);
    ASSERT_EQ(gnAppMode, 1);
    QStringList lvCut = cutAtDefaultAndSmallest(lpWindow, defaultSizeOf(lpWindow), "main window");
    lookAtSettings(lpWindow, [&lvCut](tcSettingsDlg* apDialog) {
        lvCut << cutAtDefaultAndSmallest(apDialog, apDialog->sizeHint(), "settings dialog");
    });
    EXPECT_TRUE(lvCut.isEmpty()) << lvCut.join("\n").toStdString();
}

// The windows the Setup and Help menus open (the stage and camera calibrations, the imaging
// settings, the debug levels, the log window) show their texts whole at the size they open
// with, which is also their smallest, and fit the small screen.
TEST_F(OperatorWindow, EveryTextIsWholeInTheWindowsTheMenusOpen)
{
    prepareQuietSettings(path("quor.ini"));
    tcMainWindow* lpWindow = start({"-inifile", path("quor.ini"), "-internal"});
    ASSERT_TRUE(lpWindow);
    const tcMainWindowForm& lrUi = lpWindow->form();
    QStringList lvCut;
    for (QAction* lpAction : {lrUi.actionCalibrate_XY_Stage, lrUi.actionCalibrate_Camera_Grid, lrUi.actionMIL_Settings,
                              lrUi.actionDebug_Levels, lrUi.actionShow_Log_Window})
    {
        const QWidgetList lvBefore = QApplication::topLevelWidgets();
        lpAction->trigger();
        settle();
        QWidget* lpOpened = nullptr;
        for (QWidget* lpTop : QApplication::topLevelWidgets())
            if (lpTop->isVisible() && (!lvBefore.contains(lpTop) || lpTop == lpWindow->parts().mpLogWidget))
                lpOpened = lpTop;
        ASSERT_TRUE(lpOpened) << lpAction->text().toStdString();
        const QString lcWhat = lpAction->text();
        lvCut << cutAtDefaultAndSmallest(lpOpened, lpOpened->size(), lcWhat);
        lvCut << tooLargeForTheSmallScreen(lpOpened, lcWhat);
        lpOpened->close();
        settle();
    }
    lvCut.removeAll(QString());
    EXPECT_TRUE(lvCut.isEmpty()) << lvCut.join("\n").toStdString();
}

// At its smallest, with a desktop's usual font size and a window manager's frame, the window fits a
// 1366 x 768 screen with a
// task bar in both modes and with every page shown; so do the settings dialog and the others.
TEST_F(OperatorWindow, WindowAndDialogsFitASmallScreen)
{
    // A desktop's usual font size (the platform of the tests has a larger one of its own).
    const QFont lcSaved = QApplication::font();
    QFont lcDesktop = lcSaved;
    lcDesktop.setPointSize(10);
    QApplication::setFont(lcDesktop);
    QStringList lvTooLarge;
    for (int lnMode : {0, 1})
    {
        prepareQuietSettings(path("quor.ini"), lnMode);
        tcMainWindow* lpWindow = start({"-inifile", path("quor.ini"), "-internal"});
        ASSERT_TRUE(lpWindow);
        const QString lcMode = lnMode == 0 ? "QUOR" : "KVT";
        lvTooLarge << tooLargeForTheSmallScreen(lpWindow, lcMode + " main window");
        lookAtSettings(lpWindow, [&](tcSettingsDlg* apDialog) {
            lvTooLarge << tooLargeForTheSmallScreen(apDialog, lcMode + " settings dialog");
        });
        lvTooLarge << tooLargeForTheSmallScreen(lpWindow->parts().mpPlaybackControls, "playback controls");
        lvTooLarge << tooLargeForTheSmallScreen(lpWindow->parts().mpLogWidget, "log window");
        mpProgram->end();
        mpProgram.reset();
        spinFor(100);   // deferred deletes of the ended program
        takeBackQuit();
    }
    QApplication::setFont(lcSaved);
    lvTooLarge.removeAll(QString());
    EXPECT_TRUE(lvTooLarge.isEmpty()) << lvTooLarge.join("\n").toStdString();
}

// A window is moved, and shrunk down to its minimum, into the screen's free area; one larger
// than that opens at its top left corner.
TEST(OnScreenKeeper, FramesAreMovedAndShrunkIntoTheAvailableArea)
{
    const QRect lcArea(0, 27, 1366, 741);   // a task bar along the top
    struct tsCase
    {
        const char* mpName;
        QRect mcFrame;
        QSize mcMinimum;
        QRect mcExpected;
    };
    const tsCase lvCases[] = {
        {"inside stays", QRect(100, 100, 800, 600), QSize(400, 300), QRect(100, 100, 800, 600)},
        {"below the screen moves up", QRect(100, 500, 800, 600), QSize(400, 300), QRect(100, 168, 800, 600)},
        {"right of the screen moves left", QRect(1000, 100, 800, 600), QSize(400, 300), QRect(566, 100, 800, 600)},
        {"above and left move in", QRect(-50, 0, 800, 600), QSize(400, 300), QRect(0, 27, 800, 600)},
        {"too tall shrinks", QRect(100, 50, 1291, 1000), QSize(1000, 600), QRect(75, 27, 1291, 741)},
        {"too large shrinks to the area", QRect(0, 0, 2000, 1500), QSize(1000, 600), lcArea},
        {"minimum too large: its minimum at the top left", QRect(300, 300, 1500, 900), QSize(1469, 870), QRect(0, 27, 1469, 870)},
        {"minimum wider only", QRect(300, 300, 1500, 600), QSize(1469, 300), QRect(0, 168, 1469, 600)},
    };
    for (const tsCase& c : lvCases)
        EXPECT_EQ(tcOnScreenKeeper::fitted(c.mcFrame, c.mcMinimum, lcArea), c.mcExpected) << c.mpName;
}

// Windows of the program open on the screen: one left far off it is brought back when shown,
// one nobody placed opens in the middle, and the main window larger than the screen opens at
// its top left corner.
TEST_F(OperatorWindow, WindowsOpenOnTheScreen)
{
    prepareQuietSettings(path("quor.ini"));
    tcBoxRecorder lcBoxes;
    tcMainWindow* lpWindow = start({"-inifile", path("quor.ini"), "-internal"});
    ASSERT_TRUE(lpWindow);
    const QRect lcArea = lpWindow->screen()->availableGeometry();
    auto lfOnScreen = [&lcArea](const QWidget* apWindow) {
        return lcArea.contains(apWindow->frameGeometry()) ||
               (smallestSize(apWindow).grownBy(tcOnScreenKeeper::frameMargins(apWindow)).width() > lcArea.width() &&
                apWindow->frameGeometry().left() == lcArea.left()) ||
               (smallestSize(apWindow).grownBy(tcOnScreenKeeper::frameMargins(apWindow)).height() > lcArea.height() &&
                apWindow->frameGeometry().top() == lcArea.top());
    };
    EXPECT_TRUE(lfOnScreen(lpWindow)) << lpWindow->frameGeometry().x() << "," << lpWindow->frameGeometry().y();

    tcPlaybackControls* lpPlayback = lpWindow->parts().mpPlaybackControls;
    lpWindow->form().actionOTG_Record_Playback->trigger();
    ASSERT_TRUE(lpPlayback->isVisible());
    EXPECT_TRUE(lfOnScreen(lpPlayback));
    lpPlayback->hide();
    lpPlayback->move(lcArea.right() + 500, lcArea.bottom() + 500);
    lpWindow->form().actionOTG_Record_Playback->trigger();
    EXPECT_TRUE(lfOnScreen(lpPlayback)) << lpPlayback->frameGeometry().x() << "," << lpPlayback->frameGeometry().y();
    lpPlayback->hide();

    tcNewPasswordDialog lcPassword([](const QString&) { return true; }, lpWindow);
    lcPassword.move(-3000, lcArea.bottom() - 10);
    lcPassword.show();
    EXPECT_TRUE(lfOnScreen(&lcPassword)) << lcPassword.frameGeometry().x() << "," << lcPassword.frameGeometry().y();
}

// With the camera disabled, its controls and its reconnection say why nothing happens, on the
// status bar; so does the User Guide entry without a guide, in a box.
TEST_F(OperatorWindow, ControlsThatCannotActSayWhy)
{
    tcMainWindow* lpWindow = startDemo();
    ASSERT_TRUE(lpWindow);
    mpRun.reset();   // the box below is answered here
    QStatusBar* lpBar = lpWindow->statusBar();
    const tcMainWindowParts& lrParts = lpWindow->parts();
    const QString lcDisabled = "The camera is disabled in the settings (Setup > Settings... > Camera).";
    struct tsCase
    {
        const char* mpName;
        std::function<void()> mfPress;
        QString msSaid;
    };
    auto lfAction = [&lrParts](const QString& arText) {
        for (QAction* lpAction : lrParts.mpIndCamera->actions())
            if (lpAction->text() == arText)
                return lpAction;
        return static_cast<QAction*>(nullptr);
    };
    ASSERT_TRUE(lfAction("Camera Controls") && lfAction("[Re]Connect Camera"));
    const tsCase lvCases[] = {
        {"camera light's Camera Controls", [&] { lfAction("Camera Controls")->trigger(); }, "Camera controls: " + lcDisabled},
        {"camera light's [Re]Connect Camera", [&] { lfAction("[Re]Connect Camera")->trigger(); },
         "Camera not connected: " + lcDisabled},
        {"alignment panel's Controls...",
         [&] { lpWindow->form().alignControls->findChild<QPushButton*>("pushButtonCamControls")->click(); },
         "Camera controls: " + lcDisabled},
    };
    for (const tsCase& c : lvCases)
    {
        lpBar->clearMessage();
        c.mfPress();
        EXPECT_EQ(lpBar->currentMessage(), c.msSaid) << c.mpName;
    }

    tcModalDriver lcDriver;
    lcDriver.thenButton(QMessageBox::Ok);
    lpWindow->form().actionUser_Guide->trigger();
    ASSERT_EQ(lcDriver.seen().size(), 1);
    EXPECT_TRUE(lcDriver.seen()[0].msText.startsWith("No user guide is set up on this instrument"))
        << lcDriver.seen()[0].msText.toStdString();
}
