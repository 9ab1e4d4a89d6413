// The program as a whole, started as main starts it: the main window's form, tabs, status
// lights and menus in each application mode; a first start on a fresh settings file; a start
// on prepared settings with the simulated gauge, stage controller and lighting controller;
// and an exit that leaves no thread behind. The binary runs in a network namespace of its
// own (camera discovery of a fresh start stays inside it, and the lighting controller's fixed
// port on loopback is ours).
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSplashScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "appTestSupport.h"
#include "programStartRig.h"
#include "tcCalcEngine.h"
#include "tcIndicator.h"
#include "tcLightingIface.h"
#include "tcMainWindow.h"
#include "tcMainWindowForm.h"
#include "tcOTGInterface.h"
#include "tcPlaybackControls.h"
#include "tcProgram.h"
#include "tcPtyPair.h"
#include "tcSimEsp301.h"
#include "tcSimGardasoft.h"
#include "tcSimGauge.h"
#include "tcSplashScreen.h"
#include "tcStageMoves.h"
#include "tcTempCtlSim.h"
#include "tcTempCtrlInterface.h"
#include "tcToolTipLog.h"
#include "tcXYCtrlInterface.h"
#include "tnStartup.h"

namespace
{
// A start of the program inside the test's application object (the shared rig).
class ProgramStart : public tcProgramStartFixture
{
};

// Titles come back in tab index order, so one comparison with an expected list checks which pages
// exist, how many there are and their order.
QStringList tabTitles(tcMainWindow* apWindow)
{
    QStringList lvTitles;
    QTabWidget* lpTabs = apWindow->form().tabWidget;
    for (int i = 0; i < lpTabs->count(); ++i)
        lvTitles << lpTabs->tabText(i);
    return lvTitles;
}

// The status bar's lights, left to right, by their overlay text or picture.
QStringList lightsOf(tcMainWindow* apWindow)
{
    QStringList lvLights;
    const tcMainWindowParts& lrParts = apWindow->parts();
    // The names here are fixed labels of this helper, not read from the widgets. A wrong overlay
    // text therefore does not show in the result and has to be checked on the indicator itself.
    const QList<QPair<tcIndicator*, QString>> lvAll = {
        {lrParts.mpIndOTG, "OTG"}, {lrParts.mpIndTemp, "Temp"},     {lrParts.mpIndXY, "XY"},
        {lrParts.mpIndVW, "VW"},   {lrParts.mpIndTB, "TB"},         {lrParts.mpIndCamera, "Camera"},
        {lrParts.mpIndLighting, "Lighting"}};
    QList<QPair<int, QString>> lvPlaced;
    // A null pointer means the light was not made in this mode, and it is left out. A light that
    // exists but is hidden would still be listed. mapTo gives x in window coordinates, so lights
    // with different parents can be compared; it needs the window to be an ancestor of the light.
    for (const auto& lrLight : lvAll)
        if (lrLight.first)
            lvPlaced << qMakePair(lrLight.first->mapTo(apWindow, QPoint(0, 0)).x(), lrLight.second);
    // Pairs compare by x first and by name only on a tie, so lights at 40, 10 and 25 come out as
    // 10, 25, 40. Lights all at the same x, as before a layout has run, would come out in
    // alphabetical order instead.
    std::sort(lvPlaced.begin(), lvPlaced.end());
    for (const auto& lrPlaced : lvPlaced)
        lvLights << lrPlaced.second;
    return lvLights;
}

// Matches by prefix, so a message may carry further text after the part looked for. The result is
// an index into the whole list, not relative to anFrom: looking for "a" from 1 in {"a1", "b1",
// "a2"} gives 2. A start past the end gives -1, so callers can pass the last hit plus one without
// a range check.
int indexOf(const QStringList& arList, const QString& arStart, int anFrom = 0)
{
    for (int i = anFrom; i < arList.size(); ++i)
        if (arList.at(i).startsWith(arStart))
            return i;
    return -1;
}
} // namespace

// ---- form, tabs, lights and menus in each mode ------------------------------------------------

TEST_F(ProgramStart, ExpertStartInRefractiveIndexModeShowsEveryPageAndBothTemperatureLights)
{
    prepareQuietSettings(path("quor.ini"));
    // The recorder has to exist before the start, so that a box raised while the program comes up
    // is in its list. A quiet start must leave that list empty.
    tcBoxRecorder lcBoxes;
    tcMainWindow* lpWindow = start({"-inifile", path("quor.ini"), "-internal"});
    // The start can fail with a null window. ASSERT leaves the test here, as the checks below go
    // through the pointer.
    ASSERT_TRUE(lpWindow);
    EXPECT_TRUE(lcBoxes.texts().isEmpty()) << lcBoxes.texts().join(" | ").toStdString();
    EXPECT_EQ(tabTitles(lpWindow),
              QStringList({"Work Request", "Graph", "Data", "Spot Measure", "Cuvette Mapping"}));
    EXPECT_EQ(lpWindow->form().tabWidget->currentIndex(), 0);
    // The order is taken from the lights' positions on screen, so this checks the layout of the
    // status bar as well as which lights exist.
    EXPECT_EQ(lightsOf(lpWindow), QStringList({"OTG", "Temp", "XY", "VW", "TB", "Camera", "Lighting"}));
    // lightsOf reports its own labels, so the overlay texts of these two lights are read from the
    // indicators here.
    EXPECT_EQ(lpWindow->parts().mpIndVW->text(), "VW");
    EXPECT_EQ(lpWindow->parts().mpIndTB->text(), "TB");
    EXPECT_EQ(lpWindow->parts().mpExpertLabel->text(), "EXPERT MODE");
    EXPECT_TRUE(lpWindow->form().actionExpert_Mode->isChecked());
    EXPECT_TRUE(lpWindow->form().actionOTG_Record_Playback->isEnabled());
    // The cuvette and vial controllers go together in this mode and exclude the wet cell; mode 1
    // expects exactly the reverse.
    EXPECT_TRUE(lpWindow->parts().mpTempCtrlCuvette && lpWindow->parts().mpTempCtrlVial);
    EXPECT_FALSE(lpWindow->parts().mpTempCtrlWetCell);
    // The title carries versionString(true), while the configVersion entry in the settings file is
    // compared with versionString(false). The two forms are not interchangeable in these checks.
    EXPECT_EQ(lpWindow->windowTitle(),
              QString("QUOR %1 - %2").arg(versionString(true), path("quor.ini")));
    EXPECT_TRUE(lpWindow->isVisible());
    EXPECT_FALSE(lpWindow->isStarting());
    // Compares pointers: the accessor has to hand out the very object held in the parts, not a
    // second interface to the stage.
    EXPECT_EQ(lpWindow->xyInterface(), lpWindow->parts().mpXYCtrl);
}

TEST_F(ProgramStart, KvtModeHasTheWetCellOnTheThermalBlockLightAndNoMapPage)
{
    // The second argument selects the application mode; the start has to carry it from the
    // settings file into gnAppMode, checked below.
    prepareQuietSettings(path("quor.ini"), 1);
    tcBoxRecorder lcBoxes;
    tcMainWindow* lpWindow = start({"-inifile", path("quor.ini"), "-internalX"});
    ASSERT_TRUE(lpWindow);
    EXPECT_EQ(gnAppMode, 1);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "KVT");
    EXPECT_EQ(tabTitles(lpWindow), QStringList({"Work Request", "Graph", "Data", "Spot Measure"}));
    // VW is missing from the list, so its pointer must be null in this mode; lightsOf would still
    // list a light that was merely hidden. TB stays, as the wet cell's light.
    EXPECT_EQ(lightsOf(lpWindow), QStringList({"OTG", "Temp", "XY", "TB", "Camera", "Lighting"}));
    EXPECT_TRUE(lpWindow->parts().mpTempCtrlWetCell);
    EXPECT_FALSE(lpWindow->parts().mpTempCtrlCuvette || lpWindow->parts().mpTempCtrlVial);
}

TEST_F(ProgramStart, WithoutInternalOnlyTheOperatorsPagesAndMenusShow)
{
    prepareQuietSettings(path("quor.ini"));
    tcBoxRecorder lcBoxes;
    tcMainWindow* lpWindow = start({"-inifile", path("quor.ini"), "-adddbgtid2"});
    ASSERT_TRUE(lpWindow);
    // The command line carries -adddbgtid2 but no -internal, and both flags have to stay false.
    EXPECT_FALSE(gbInternal);
    EXPECT_FALSE(gbAddDebugTaskId);
    EXPECT_EQ(tabTitles(lpWindow), QStringList({"Work Request", "Graph", "Data"}));
    const tcMainWindowForm& lrUi = lpWindow->form();
    EXPECT_FALSE(lrUi.actionExpert_Mode->isChecked());
    EXPECT_EQ(lpWindow->parts().mpExpertLabel->text(), QString());
    // These actions are hidden, not removed from their menus, so they still turn up in the menu
    // lists compared further down.
    for (QAction* lpHidden : {lrUi.actionDebug_Levels, lrUi.actionOpen_INI_file, lrUi.actionOpen_Data_Files_Folder,
                              lrUi.actionCalibrate_XY_Stage, lrUi.actionCalibrate_Camera_Grid, lrUi.actionMIL_Settings})
        EXPECT_FALSE(lpHidden->isVisible()) << lpHidden->objectName().toStdString();
    // This entry is checked for being disabled rather than hidden; the start with -internal
    // expects it enabled.
    EXPECT_FALSE(lrUi.actionOTG_Record_Playback->isEnabled());

    // The menus and their entries, in order (separators as "-").
    auto lfEntries = [](QMenu* apMenu) {
        // QMenu::actions() also returns invisible actions. "Open INI file" is thus part of the
        // expected File menu although the loop above requires it to be hidden, so these lists
        // check the order and wording of entries, not what the operator sees.
        QStringList lvTexts;
        for (QAction* lpAction : apMenu->actions())
            lvTexts << (lpAction->isSeparator() ? QStringLiteral("-") : lpAction->text());
        return lvTexts;
    };
    EXPECT_EQ(lfEntries(lrUi.menuFile),
              QStringList({"Save Waveform", "Save Trend", "Open Work Request Folder", "Open Data Files Folder",
                           "Open INI file", "-", "Exit"}));
    // Texts are compared character by character, including the two spaces in "MIL  Settings...".
    EXPECT_EQ(lfEntries(lrUi.menuSetup),
              QStringList({"Auto Save Waveform", "Auto Save Trend", "-", "Expert Mode", "Settings...", "-",
                           "Calibrate XY Stage to Camera...", "Calibrate Camera (Grid)", "MIL  Settings...",
                           "OTG Record/Playback..."}));
    EXPECT_EQ(lfEntries(lrUi.menuHelp),
              QStringList({"User Guide", "-", "Show Log Window", "Open Current Log File", "Open Debug Log Folder",
                           "Debug Levels...", "-", "About", "About QT"}));
    EXPECT_TRUE(lrUi.actionAuto_Save_Trend->isCheckable());
    EXPECT_TRUE(lrUi.actionExpert_Mode->isCheckable());
}

// ---- a first start ----------------------------------------------------------------------------

TEST_F(ProgramStart, FirstStartUsesTheSettingsUnderPublicAndAsksForTheConfigurationOnce)
{
    // This one recorder lives through both starts of the test, so the number of boxes can be
    // compared across them.
    tcBoxRecorder lcBoxes;
    tcMainWindow* lpWindow = start({});
    ASSERT_TRUE(lpWindow);
    const QString lcIni = path("public/Documents/Varno/quor/quor.ini");
    // No -inifile is given, so the program has to choose this path itself. Its own accessor and
    // the global must agree on it.
    EXPECT_EQ(mpProgram->settingsFile(), lcIni);
    EXPECT_EQ(gsSettingsFile, lcIni);
    EXPECT_EQ(mpProgram->logFolder(), path("data/Varno/QUOR/data/logs"));
    EXPECT_TRUE(QDir(path("data/Varno/QUOR/data/logs")).exists());

    // The messages of the start, on the splash screen, in this order.
    const QStringList lvExpected = {"Application Log in:" + path("data/Varno/QUOR/data/logs"),
                                    "Error loading Position 2 settings 0[0] 0[0]",
                                    "OTG not configured...",
                                    "XY axis controller not configured",
                                    "Connecting to Gardasoft Lighting Controller",
                                    "Connecting to Camera...S/N 0",
                                    "Cuvette Temp Controller disabled",
                                    "Vial Temp Controller disabled",
                                    "Connecting to temperature sensors [Unit Number 0]"};
    // Where the next search begins. If one message is found at index 4, the next is looked for
    // from 5, so an earlier entry cannot satisfy it. Other messages may stand in between.
    int lnAt = 0;
    for (const QString& lcText : lvExpected)
    {
        const int lnFound = indexOf(mvSplash, lcText, lnAt);
        EXPECT_GE(lnFound, 0) << "missing or out of order: " << lcText.toStdString() << "\n in: "
                              << mvSplash.join("\n").toStdString();
        // After a miss the position stays where it was, so one missing message is reported alone
        // and does not make the later ones fail too.
        if (lnFound >= 0)
            lnAt = lnFound + 1;
    }
    // The folder checks speak in the status bar, not on the splash screen.
    EXPECT_EQ(indexOf(mvSplash, "Work Request directory not set!"), -1);
    EXPECT_EQ(indexOf(mvSplash, "Data directory not set!"), -1);
    EXPECT_EQ(lcBoxes.texts().count(
                  "This looks like a new installation.\nPlease go to the settings and confgure the system."),
              1)
        << lcBoxes.texts().join(" | ").toStdString();
    // Written at once, so the next start does not ask again.
    EXPECT_EQ(iniValue(lcIni, "configVersion").toString(), versionString(false));
    // The first start may raise other boxes besides the installation one, so the second start is
    // compared with this count rather than with zero.
    const int lnBoxes = lcBoxes.texts().size();

    // The first program is ended and destroyed before another is started. The settings file it
    // wrote stays on disk, and the second start has to find its configVersion there.
    mpProgram->end();
    mpProgram.reset();
    mvSplash.clear();
    ASSERT_TRUE(start({}));
    EXPECT_EQ(lcBoxes.texts().size(), lnBoxes) << lcBoxes.texts().join(" | ").toStdString();
}

// ---- devices on loopback and pseudo-terminals ---------------------------------------------------

TEST_F(ProgramStart, PreparedSettingsBringTheGaugeStageAndLightingUp)
{
    tcSimGauge lcGauge;
    // Port 0 lets the system pick a free port, so the settings below can only be filled in from
    // port() once the gauge has started.
    ASSERT_TRUE(lcGauge.start(0, "127.0.0.1"));
    tcSimEsp301 lcStage;
    ASSERT_TRUE(lcStage.start(tcPtyPair::makeTempDir() + "/ttyESP"));
    tcSimGardasoft lcLighting;
    ASSERT_TRUE(lcLighting.listen(30313));

    const QString lcIni = path("quor.ini");
    prepareQuietSettings(lcIni);
    setIniValue(lcIni, "otg/enabled", true);
    setIniValue(lcIni, "otg/address", "127.0.0.1");
    setIniValue(lcIni, "otg/port", lcGauge.port());
    setIniValue(lcIni, "xyCtlr/enabled", true);
    setIniValue(lcIni, "xyCtlr/type", 0);
    setIniValue(lcIni, "xyCtlr/port", QString::fromStdString(lcStage.portPath()));
    setIniValue(lcIni, "Lighting/enabled", true);
    setIniValue(lcIni, "Lighting/Controller", "Gardasoft");
    // Only the address is set here, no port, so the simulator has to listen on the number the
    // program uses by itself, 30313.
    setIniValue(lcIni, "LightingGardasoft/IP", "127.0.0.1");

    tcBoxRecorder lcBoxes;
    tcMainWindow* lpWindow = start({"-inifile", lcIni});
    ASSERT_TRUE(lpWindow);
    EXPECT_TRUE(lcBoxes.texts().isEmpty()) << lcBoxes.texts().join(" | ").toStdString();
    EXPECT_GE(indexOf(mvSplash, QString("Connecting to OTG... 127.0.0.1:%1 [ch 1]").arg(lcGauge.port())), 0);
    EXPECT_GE(indexOf(mvSplash, "Connecting to XY axis controller on " +
                                    QString::fromStdString(lcStage.portPath())), 0);
    EXPECT_GE(indexOf(mvSplash, "Connecting to Gardasoft Lighting Controller"), 0);

    const tcMainWindowParts& lrParts = lpWindow->parts();
    // The connection may come up only after start() has returned, so the state is polled with a
    // time limit instead of being checked once.
    EXPECT_TRUE(waitUntil([&] { return lrParts.mpOTG->isConnected(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return lrParts.mpXYCtrl->isConnected(); }, 10000));
    // The pointer is tested again on each poll, so a lighting interface that does not exist yet
    // counts as not connected instead of being dereferenced.
    EXPECT_TRUE(waitUntil([&] { return lrParts.mpLighting && lrParts.mpLighting->isConnected(); }, 10000));
    // The light is waited for separately, since it may change later than the connection it
    // reports.
    EXPECT_TRUE(waitUntil([&] { return lrParts.mpIndLighting->status() == tcDeviceStatus::eConnected; }, 10000));
    // Disabled devices show their disabled look.
    EXPECT_FALSE(lrParts.mpIndCamera->isActive());
    EXPECT_FALSE(lrParts.mpIndTemp->isActive());
    EXPECT_FALSE(lrParts.mpIndTB->isActive());
}

// A stage that never connects never gets the first connection's move home: a disabled one is
// placed at home (the mapping file's) at start-up, so the beam, and a run's first position,
// stand there; an enabled stage without ports is left alone.
TEST_F(ProgramStart, ADisabledStageStandsAtItsHomeAfterStartUp)
{
    // mcBeam is the beam position expected after the start. QPointF() is (0, 0), which differs
    // from the home (7.5, 9), so a stage wrongly placed at home cannot pass for one left alone.
    struct tsCase
    {
        bool mbEnabled;
        QPointF mcBeam;
    };
    const QPointF lcHome(7.5, 9.0);
    for (const tsCase& lrCase : {tsCase{false, lcHome}, tsCase{true, QPointF()}})
    {
        SCOPED_TRACE(lrCase.mbEnabled ? "enabled" : "disabled");
        // Each case has its own settings file, so nothing stored during the first round can reach
        // the second.
        const QString lcIni = path(lrCase.mbEnabled ? "enabled.ini" : "disabled.ini");
        prepareQuietSettings(lcIni);
        {
            // The block ends the life of this QSettings, and its destructor writes the values out,
            // so the mapping file is complete before the program reads it.
            QSettings lcMapping(path("mapping.ini"), QSettings::IniFormat);
            // With hAxis 1 and vAxis 2, x1 = 7.5 is expected back as the home's x and x2 = 9 as
            // its y.
            lcMapping.setValue("hAxis", 1);
            lcMapping.setValue("vAxis", 2);
            lcMapping.setValue("x1", lcHome.x());
            lcMapping.setValue("x2", lcHome.y());
        }
        QSettings lcSettings(lcIni, QSettings::IniFormat);
        lcSettings.setValue("xyMappingFile", path("mapping.ini"));
        lcSettings.setValue("xyCtlr/enabled", lrCase.mbEnabled);
        lcSettings.setValue("xyCtlr/type", 0);
        lcSettings.setValue("xyCtlr/port", "");
        // This object stays alive during the start, so its values have to be written to disk
        // explicitly; without that the program could read the file before they are in it.
        lcSettings.sync();

        // The enabled case requires the "disabled" message to be absent, so messages of the round
        // before must not remain.
        mvSplash.clear();
        tcMainWindow* lpWindow = start({"-inifile", lcIni, "-internal"});
        ASSERT_TRUE(lpWindow);
        // The home is read from the mapping file in both cases; only placing the beam there
        // depends on the stage being disabled.
        EXPECT_EQ(lpWindow->parts().mcHomePos, lcHome);
        EXPECT_EQ(lpWindow->stageMoves()->currentBeamPos(), lrCase.mcBeam);
        EXPECT_FALSE(lpWindow->stageMoves()->isMovePending());
        // Compares two truth values, so one line demands the message when the stage is disabled
        // and forbids it when enabled. The home (7.5, 9.0) appears in the text as "7.5,9".
        EXPECT_EQ(indexOf(mvSplash, "XY Controller disabled... assigning position 7.5,9") >= 0, !lrCase.mbEnabled)
            << mvSplash.join("\n").toStdString();
        if (!lrCase.mbEnabled) {
            // The position may reach the calculation engine after start() returns, so it is
            // polled. The enabled case makes no such check, as its beam was not placed at home.
            EXPECT_TRUE(waitUntil([&] { return lpWindow->parts().mpCalcEngine->currentPosition() == lcHome; }));
        }
        mpProgram->end();
        mpProgram.reset();
        spinFor(100);
    }
}

// The temperature controllers connect on their own threads: the window is up and its event
// loop runs while a silent controller's probe waits for its reply; each light reports the
// outcome when it comes.
TEST_F(ProgramStart, TemperatureControllersConnectWithoutHoldingUpTheWindow)
{
    tcTempCtlSim lcCuvette;
    tcTempCtlSim lcVial;
    ASSERT_TRUE(lcCuvette.start(path("ttyCuvette").toStdString()));
    ASSERT_TRUE(lcVial.start(path("ttyVial").toStdString()));
    // The fault is set before the program starts, so even the first probe gets no reply. The
    // cuvette controller answers normally, which gives one success and one failure in the same
    // start.
    lcVial.setFault(tcTempCtlSim::eSilent);
    const QString lcIni = path("quor.ini");
    prepareQuietSettings(lcIni);
    setIniValue(lcIni, "TempCtrlCuvette/enabled", true);
    setIniValue(lcIni, "TempCtrlCuvette/port", QString::fromStdString(lcCuvette.portPath()));
    setIniValue(lcIni, "TempCtrlVial/enabled", true);
    setIniValue(lcIni, "TempCtrlVial/port", QString::fromStdString(lcVial.portPath()));

    // A tool tip is overwritten by the next state, so toolTip() shows only the latest. The log
    // keeps the earlier ones and has to exist before the start to collect them.
    tcToolTipLog lcTips;
    tcMainWindow* lpWindow = start({"-inifile", lcIni, "-internal"});
    ASSERT_TRUE(lpWindow);
    const tcMainWindowParts& lrParts = lpWindow->parts();
    const QString lcVialConnecting = "Connecting to Vial Temp Controller on port: " + QString::fromStdString(lcVial.portPath());
    EXPECT_GE(indexOf(mvSplash, lcVialConnecting), 0);
    // Once the simulator has received a request, the probe is known to be out. Without this wait
    // the timer below could fire before the probe and prove nothing.
    ASSERT_TRUE(waitUntil([&] { return !lcVial.requests().empty(); }));
    // An event of the window's thread runs while the vial controller's probe is unanswered.
    QString lcTipMeanwhile;
    // A zero timer fires only when this thread's event loop turns. Had the probe blocked the
    // thread until it gave up, the tip read here would already be the failure text instead of the
    // connecting one.
    QTimer::singleShot(0, [&] { lcTipMeanwhile = lrParts.mpIndVW->toolTip(); });
    ASSERT_TRUE(waitUntil([&] { return !lcTipMeanwhile.isEmpty(); }));
    EXPECT_EQ(lcTipMeanwhile, lcVialConnecting);

    EXPECT_TRUE(waitUntil([&] { return lcTips.of(lrParts.mpIndTB).contains("Connect to Cuvette Temp Controller Success"); }))
        << lcTips.of(lrParts.mpIndTB).join(" | ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return lcTips.of(lrParts.mpIndVW).contains("Connect to Vial Temp Controller Failed: Invalid device"); }))
        << lcTips.of(lrParts.mpIndVW).join(" | ").toStdString();
    // The port result is 1 for the controller that answered and 0 for the silent one, and the
    // failed look of each light has to agree with it.
    EXPECT_EQ(lrParts.mpTempCtrlCuvette->portResult(), 1);
    EXPECT_EQ(lrParts.mpTempCtrlVial->portResult(), 0);
    EXPECT_TRUE(lrParts.mpIndVW->isFailed());
    EXPECT_FALSE(lrParts.mpIndTB->isFailed());
}

// ---- exit -------------------------------------------------------------------------------------

TEST_F(ProgramStart, ExitDuringPlaybackWithTheGaugeConnectedLeavesNoThreadRunning)
{
    tcSimGauge lcGauge;
    ASSERT_TRUE(lcGauge.start(0, "127.0.0.1"));
    const QString lcIni = path("quor.ini");
    prepareQuietSettings(lcIni);
    setIniValue(lcIni, "otg/enabled", true);
    setIniValue(lcIni, "otg/address", "127.0.0.1");
    setIniValue(lcIni, "otg/port", lcGauge.port());
    setIniValue(lcIni, "otg/laserOn", true);
    // A recording of a few empty records to play.
    QFile lcRecording(path("rec.otg"));
    ASSERT_TRUE(lcRecording.open(QIODevice::WriteOnly));
    const QByteArray lcRecord(8432, '\0');
    for (int i = 0; i < 5; ++i)
    {
        // Each record is two 32-bit words in the machine's byte order, the second giving the
        // length of the data that follows. That makes 8 + 8432 = 8440 bytes per record and 42200
        // for the five. The cast keeps the bits of the first word, though the value does not fit a
        // positive qint32.
        const qint32 lvHead[2] = {qint32(0xFEED0DAB), 8432};
        lcRecording.write(reinterpret_cast<const char*>(lvHead), sizeof(lvHead));
        lcRecording.write(lcRecord);
    }
    // Closing flushes the buffered data, so the program finds whole records when it opens the
    // file.
    lcRecording.close();

    // Threads of the application object and of earlier tests' process-wide objects are not
    // ours to count: the baseline is taken with the gauge interface gone.
    tcOTGInterface::release();
    // waitForDone also removes the pool's threads, so idle workers do not raise the baseline and
    // hide threads left behind later.
    QThreadPool::globalInstance()->waitForDone();
    const int lnBefore = threadCount();

    tcBoxRecorder lcBoxes;
    tcMainWindow* lpWindow = start({"-inifile", lcIni, "-internal", "-pbfile", path("rec.otg")});
    ASSERT_TRUE(lpWindow);
    // The gauge has to be connected while the recording is open, so that the exit below has both
    // to take down.
    EXPECT_TRUE(waitUntil([&] { return lpWindow->parts().mpOTG->isConnected(); }, 10000));
    EXPECT_TRUE(lpWindow->parts().mpOTG->isPlaybackOpen());
    EXPECT_EQ(lpWindow->parts().meOTGMode, tnSystem::eOTGPlayback);
    lpWindow->startOTG(true);
    EXPECT_TRUE(lpWindow->parts().mbSledOn);
    // Shows that the start really added threads; otherwise the comparison after the exit would
    // pass without proving anything.
    EXPECT_GT(threadCount(), lnBefore);

    mpProgram->end();
    mpProgram.reset();
    EXPECT_FALSE(tcOTGInterface::existingInstance());
    // The count may fall a little after the objects are gone, hence the polling. It may also end
    // below the baseline if a thread counted there has finished, so the test is for at most, not
    // equal.
    EXPECT_TRUE(waitUntil([&] { return threadCount() <= lnBefore; }, 10000))
        << threadCount() << " threads, " << lnBefore << " before the start";
}

// ---- playback from the command line, and the window's first look ------------------------------

TEST_F(ProgramStart, PlaybackFileNeedsInternalAndAFileThatCannotBeOpenedLeavesLiveData)
{
    const QString lcIni = path("quor.ini");
    prepareQuietSettings(lcIni);
    setIniValue(lcIni, "startMaximized", true);
    // A recording of one empty record.
    QFile lcRecording(path("rec.otg"));
    ASSERT_TRUE(lcRecording.open(QIODevice::WriteOnly));
    const qint32 lvHead[2] = {qint32(0xFEED0DAB), 8432};
    lcRecording.write(reinterpret_cast<const char*>(lvHead), sizeof(lvHead));
    lcRecording.write(QByteArray(8432, '\0'));
    lcRecording.close();
    // One recorder covers all three starts. The single box expected after the second start thus
    // also proves that the first raised none.
    tcBoxRecorder lcBoxes;

    // Without -internal the file is not played; the splash screen says so.
    tcMainWindow* lpWindow = start({"-inifile", lcIni, "-pbfile", path("rec.otg")});
    ASSERT_TRUE(lpWindow);
    EXPECT_GE(indexOf(mvSplash, "Cannot start playback from command line."), 0);
    EXPECT_FALSE(lpWindow->parts().mpOTG->isPlaybackOpen());
    EXPECT_EQ(lpWindow->parts().meOTGMode, tnSystem::eOTGLive);
    EXPECT_TRUE(lpWindow->isMaximized());
    // The splash object still exists after the start, as its messages were needed until then, but
    // it must no longer be on screen.
    EXPECT_FALSE(mpProgram->splash()->isVisible());
    // Each start needs the program before it ended and destroyed. The old window pointer is not
    // used again; the next start assigns a new one.
    mpProgram->end();
    mpProgram.reset();

    // A file that is not there: live data, the playback controls say Normal, and a box why.
    lpWindow = start({"-inifile", lcIni, "-internal", "-pbfile", path("missing.otg")});
    ASSERT_TRUE(lpWindow);
    EXPECT_FALSE(lpWindow->parts().mpOTG->isPlaybackOpen());
    EXPECT_EQ(lpWindow->parts().meOTGMode, tnSystem::eOTGLive);
    EXPECT_FALSE(lpWindow->parts().mpPlaybackControls->isPlaybackActive());
    // The size is asserted, not just expected, because the next check reads element 0.
    ASSERT_EQ(lcBoxes.texts().size(), 1);
    EXPECT_TRUE(lcBoxes.texts()[0].startsWith("The recording " + path("missing.otg") + " cannot be played: it cannot be opened"))
        << lcBoxes.texts()[0].toStdString();
    mpProgram->end();
    mpProgram.reset();

    // The file that is there plays with -internal.
    lpWindow = start({"-inifile", lcIni, "-internal", "-pbfile", path("rec.otg")});
    ASSERT_TRUE(lpWindow);
    EXPECT_TRUE(lpWindow->parts().mpOTG->isPlaybackOpen());
    EXPECT_EQ(lpWindow->parts().meOTGMode, tnSystem::eOTGPlayback);
    EXPECT_TRUE(lpWindow->parts().mpPlaybackControls->isPlaybackActive());
    // Still the one box from the missing file: playing a recording that opens adds none.
    EXPECT_EQ(lcBoxes.texts().size(), 1) << lcBoxes.texts().join(" | ").toStdString();
}
