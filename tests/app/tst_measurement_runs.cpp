// Measurement runs as the main window drives them: the real engine fed by a rig that plays
// the stage and the gauge, the real work-request, measurement, map, spot and data pages, the
// data logger writing real files. Starts, locks, progress, results, cancel, abort and the
// "Measurement Complete" box; files read back as text.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include <memory>

#include "panelsTestSupport.h"
#include "tcCalcEngine.h"
#include "tcControllerWidgets.h"
#include "tcDataLogger.h"
#include "tcDemoWorkspace.h"
#include "tcInputDialog.h"
#include "tcLogWidget.h"
#include "tcLotData.h"
#include "tcMeasurementRuns.h"
#include "tcMeasurementsDisplay.h"
#include "tcSelectCuvetteDlg.h"
#include "tcStageRig.h"
#include "tcWidgetCuvMap.h"
#include "tcWidgetData.h"
#include "tcWidgetSpotMeas.h"
#include "tcWidgetWR.h"
#include "tcWorkRequest.h"

namespace
{
// Builds a one-shot answer for the modal driver: when the name dialog comes up, put arName in its
// line edit and accept it. The cast yields null for any other widget, which is then left alone.
// The name is captured by value because the handler runs after this function has returned.
tcModalDriver::tfHandler typeName(const QString& arName)
{
    return [arName](QWidget* apWidget) {
        if (auto* lpDialog = qobject_cast<tcInputDialog*>(apWidget))
        {
            lpDialog->lineEdit()->setText(arName);
            lpDialog->accept();
        }
    };
}

// Answers the cuvette dialog: first the check box, then the continue button. As with typeName(), a
// widget of another class is ignored, so the handler never closes a message box by mistake.
tcModalDriver::tfHandler confirmCuvette()
{
    return [](QWidget* apWidget) {
        if (auto* lpDialog = qobject_cast<tcSelectCuvetteDlg*>(apWidget))
        {
            lpDialog->checkBox()->click();
            lpDialog->continueButton()->click();
        }
    };
}

// A file that cannot be opened gives an empty list, so a missing file shows up as a failed size
// check in the test. Empty parts are dropped, so the line break at the end of a file adds no
// entry: a header and one record count as 2.
QStringList readLines(const QString& arPath)
{
    QFile lcFile(arPath);
    if (!lcFile.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(lcFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Owns the whole set-up for one test: engine, logger, pages, panel, runs and rig, joined in
// build() and wire(). The parts hold plain pointers to one another, so TearDown() takes them apart
// in a fixed order instead of leaving it to the member destructors.
class tcRunsTest : public ::testing::Test
{
protected:
    // The order matters: the workspace must exist before the settings scope can point at its file,
    // and the scope must be in place before getSettings() is used. The application mode goes into
    // both the global and the settings before build() makes the pages.
    void SetUp() override
    {
        ASSERT_TRUE(mcDir.isValid());
        mpDemo.reset(new tcDemoWorkspace(mcDir.filePath("demo")));
        ASSERT_TRUE(mpDemo->create()) << mpDemo->errorString().toStdString();
        mpScope.reset(new tcSettingsScope(mpDemo->settingsFile()));
        QApplication::setApplicationDisplayName("QUOR");
        // The cast names the wanted signature, a function without parameters returning tpSettings,
        // so the right getSettings is chosen if the name is overloaded.
        tcDebugSource::setSettingsProvider(static_cast<tpSettings (*)()>(&getSettings));
        tcControllerWidgets::install();
        gnAppMode = mnAppMode;
        getSettings()->setValue("appMode", mnAppMode);
        build();
    }

    // Takes things apart from the users to the used: rig and runs first, since they were given
    // plain pointers to the engine and pages, then the pages, and engine and logger last. The
    // process-wide hooks and gnAppMode are put back too, or the next test in the same process
    // would start with this one's.
    void TearDown() override
    {
        mpRig.reset();
        mpRuns.reset();
        // The tab widget does not own the pages here.
        mpWR->setParent(nullptr);
        mpCuvMap->setParent(nullptr);
        mpTabs.reset();
        mpWR.reset();
        mpCuvMap.reset();
        mpSpot.reset();
        mpData.reset();
        mpDisplay.reset();
        mpLog.reset();
        mpEngine.reset();
        mpLogger.reset();
        flushEvents();
        tcControllerViews::install(nullptr);
        tcDebugSource::setSettingsProvider(nullptr);
        mpScope.reset();
        gnAppMode = 0;
    }

    // Makes the engine first because the work-request, map and spot pages and the rig are all
    // given a pointer to it. The runs come after every part they are handed in tsParts, and the
    // rig comes last, when the connections already exist.
    void build()
    {
        mpEngine.reset(new tcCalcEngine);
        mpPrompt = std::make_shared<tcScriptedPrompt>();
        mpEngine->setOperatorPrompt(mpPrompt);
        mpEngine->setChannel(0);
        // Temperature and XY position are reported as good, so a normal run is not aborted for
        // them. AbortShowsTheReasonAndLeavesTheLensOpen turns the XY flag off to provoke an abort.
        mpEngine->setTemperatureInRange(true);
        mpEngine->setXYInRoi(true);
        mpLogger.reset(new tcDataLogger);
        mpWR.reset(new tcWidgetWR(nullptr, mpEngine.get()));
        mpWR->applySettings(getSettings());
        mpWR->clearWorkRequest();
        mpDisplay.reset(new tcMeasurementsDisplay);
        mpDisplay->setStartEnabled(false);
        // A new QProgressBar has a value below its minimum, -1 for the range 0 to 100. Setting 0
        // here lets tests compare with 0 even where a run never got as far as showing progress.
        mcProgress.setValue(0);
        mpCuvMap.reset(new tcWidgetCuvMap(nullptr, mpEngine.get(), mpLogger.get()));
        mpSpot.reset(new tcWidgetSpotMeas(nullptr, mpEngine.get()));
        mpData.reset(new tcWidgetData);
        mpLog.reset(new tcLogWidget(nullptr, false));
        mpTabs.reset(new QTabWidget);
        mpTabs->addTab(mpWR.get(), "WR");
        mpTabs->addTab(mpCuvMap.get(), "Map");
        // The actions are children of the tab widget and are deleted with it, so these five
        // pointers are valid only until mpTabs is reset in TearDown().
        for (QAction** lpAction : {&mpSaveTrend, &mpSaveWaveform, &mpSettings, &mpAutoTrend, &mpAutoWaveform})
            *lpAction = new QAction(mpTabs.get());
        // isChecked() stays false on an action that is not checkable, so without this a test could
        // not switch auto save on.
        mpAutoTrend->setCheckable(true);
        mpAutoWaveform->setCheckable(true);

        tcMeasurementRuns::tsParts lcParts;
        lcParts.mpEngine = mpEngine.get();
        lcParts.mpLogger = mpLogger.get();
        lcParts.mpWidgetWR = mpWR.get();
        lcParts.mpDisplay = mpDisplay.get();
        lcParts.mpCuvMap = mpCuvMap.get();
        lcParts.mpSpot = mpSpot.get();
        lcParts.mpData = mpData.get();
        lcParts.mpLog = mpLog.get();
        lcParts.mpProgress = &mcProgress;
        lcParts.mpState = &mcState;
        lcParts.mpSaveTrend = mpSaveTrend;
        lcParts.mpSaveWaveform = mpSaveWaveform;
        lcParts.mpSettings = mpSettings;
        lcParts.mpAutoSaveTrend = mpAutoTrend;
        lcParts.mpAutoSaveWaveform = mpAutoWaveform;
        lcParts.mpTabs = mpTabs.get();
        mpRuns.reset(new tcMeasurementRuns(lcParts));
        // The runs are given functions, not values. The playback one reads mbPlayback at the
        // moment it is called, so a test can change the flag after build().
        mpRuns->setBeamPositionSource([] { return tcDemoWorkspace::position1(); });
        mpRuns->setPosition2Source([] { return tcDemoWorkspace::position2(); });
        mpRuns->setPlaybackSource([this] { return mbPlayback; });
        wire();
        mpRig.reset(new tcStageRig(mpEngine.get(), tcDemoWorkspace::lensModel(), 7));
        mpRig->mbCancelOnAbort = false;
        mpRig->mnOtherEvery = 0;
        mpRig->mnEmptyEvery = 0;
    }

    // The connections the main window makes for the runs.
    void wire()
    {
        tcMeasurementRuns* r = mpRuns.get();
        r->connectParts();
        // What the window adds around the runs: the panel's Start and Stop act on the page.
        QObject::connect(mpWR.get(), &tcWidgetWR::sig_workRequestOpened, mpDisplay.get(),
                         [this] { mpDisplay->enableStartButton(mpWR.get(), true); });
        // The panel's Start and Stop do not reach the runs directly. They go to the work-request
        // page, whose own checks and dialogs come before a run begins.
        QObject::connect(mpDisplay.get(), &tcMeasurementsDisplay::sig_start, mpWR.get(), &tcWidgetWR::slot_start);
        QObject::connect(mpDisplay.get(), &tcMeasurementsDisplay::sig_stop, mpWR.get(), &tcWidgetWR::slot_stop);
        // These three connections have no receiver object, so they last as long as the sender.
        // TearDown() destroys the runs while the lists and the counter they write to still exist.
        QObject::connect(r, &tcMeasurementRuns::sig_flashMessage, [this](QString s) { mvFlashes << s; });
        QObject::connect(r, &tcMeasurementRuns::sig_flashError, [this](QString s) { mvErrors << s; });
        QObject::connect(r, &tcMeasurementRuns::sig_startOtg, [this] { ++mnOtgStarts; });
    }

    // Finds a child of the work-request page by its object name. The result is null if the name or
    // the type does not match, and the callers use it unchecked, so a widget renamed on the page
    // must be renamed here as well.
    template <class T> T* wrChild(const char* apName) { return mpWR->findChild<T*>(apName); }

    // The answer is queued before the click because the dialog is modal: click() returns only once
    // it is closed. A failed ASSERT_NE ends this helper but not the test that called it.
    void newWorkRequest(const QString& arName)
    {
        mcDriver.then(typeName(arName));
        wrChild<QPushButton>("pushButtonNewWR")->click();
        ASSERT_NE(mpWR->workRequest(), nullptr);
    }
    // The three values come back in the names of the saved files: lot A, name lens and number 3
    // give LotA_lens_3_trend.csv.
    void fillLens(const QString& arLot, const QString& arName, const QString& arNumber)
    {
        wrChild<QLineEdit>("lineEditLensLot")->setText(arLot);
        wrChild<QLineEdit>("lineEditlensName")->setText(arName);
        wrChild<QLineEdit>("lineEditLensNo")->setText(arNumber);
    }
    // Start pressed on the measurement panel, the cuvette confirmed.
    void pressStart(const QList<QMessageBox::StandardButton>& avThen = {})
    {
        // All answers have to be in the queue before the click, since the dialogs open inside it.
        // Those in avThen follow the cuvette's, in the order given, for boxes that appear before
        // click() returns.
        mcDriver.then(confirmCuvette());
        for (QMessageBox::StandardButton leButton : avThen)
            mcDriver.thenButton(leButton);
        mpDisplay->startButton()->click();
    }
    // Cancel pressed on the measurement panel, its question answered with Yes.
    void cancelFromPanel()
    {
        // The panel has one button for both jobs: it starts while no run is on and cancels during
        // one. Call this only while a run is going on, or the click would be a Start.
        mcDriver.thenButton(QMessageBox::Yes);
        mpDisplay->startButton()->click();
        EXPECT_EQ(mcDriver.seen().last().msText, "Are you sure you want to cancel the current measurement?");
    }
    // Lets the rig play until no run is left, for at most anMax steps. A run that was aborted has
    // ended as well, so a true result says nothing about success; the tests check state text and
    // records for that.
    bool runToEnd(int anMax = 3000)
    {
        return mpRig->runUntil([this] { return !mpRuns->isRunning(); }, anMax);
    }
    // Adds up the records of all lots in the open work request, and gives 0 when none is open. A
    // completed run of a lens adds one; cancelled, aborted and spot runs add none.
    int records() const
    {
        int lnCount = 0;
        if (mpWR->workRequest())
            for (tcLotData* lpLot : mpWR->workRequest()->lots())
                lnCount += lpLot->recordCount();
        return lnCount;
    }
    QString summaryFile(const QString& arWR) const
    {
        return mpDemo->dataFolder() + "/working/WR_" + arWR + "/WR_" + arWR + "_measurements.csv";
    }
    // True only if all five are disabled, just as unlocked() is true only if all five are enabled.
    // The two are not opposites: a half-locked window fails both, so a single control that was
    // forgotten is noticed.
    bool locked() const
    {
        return !wrChild_const("groupBoxWR")->isEnabled() && !mpCuvMap->isEnabled() && !mpSaveTrend->isEnabled()
            && !mpSaveWaveform->isEnabled() && !mpSettings->isEnabled();
    }
    bool unlocked() const
    {
        return wrChild_const("groupBoxWR")->isEnabled() && mpCuvMap->isEnabled() && mpSaveTrend->isEnabled()
            && mpSaveWaveform->isEnabled() && mpSettings->isEnabled();
    }
    // The const counterpart of wrChild(), needed because locked() and unlocked() are const.
    QWidget* wrChild_const(const char* apName) const { return mpWR->findChild<QWidget*>(apName); }

    // The map page filled for a 2 x 2 grid at position 1, its files going to the test's folder.
    void fillMap(const QString& arCuvetteId)
    {
        auto lfChild = [this](const char* apName) { return mpCuvMap->findChild<QWidget*>(apName); };
        // Sets a spin box of either kind by name, cutting the value to an int for a QSpinBox. A
        // name that matches neither is passed over silently, so a misspelt one leaves the page's
        // earlier value in place.
        auto lfSet = [&](const char* apName, double anValue) {
            if (auto* lpDouble = qobject_cast<QDoubleSpinBox*>(lfChild(apName)))
                lpDouble->setValue(anValue);
            else if (auto* lpSpin = qobject_cast<QSpinBox*>(lfChild(apName)))
                lpSpin->setValue(int(anValue));
        };
        const QPointF p = tcDemoWorkspace::position1();
        lfSet("doubleSpinBoxMapStartX", p.x());
        lfSet("doubleSpinBoxMapStartY", p.y());
        // With a step of 1 and a stop 1 beyond the start, each axis has two positions, x and x +
        // 1, y and y + 1, which makes four points.
        lfSet("doubleSpinBoxMapStopX", p.x() + 1);
        lfSet("doubleSpinBoxMapStopY", p.y() + 1);
        lfSet("doubleSpinBoxMapStepX", 1);
        lfSet("doubleSpinBoxMapStepY", 1);
        for (const char* lpName : {"spinBoxMapWaitAir", "spinBoxMapMeasAir", "spinBoxMapWaitWater", "spinBoxMapMeasWater",
                                   "spinBoxMapWaitMap", "spinBoxMapMeasMap"})
            lfSet(lpName, 2);
        // The field is given a folder here. The page's files then appear in it under the cuvette
        // id: M1 gives CuvetteMap_M1.csv, CuvetteMap_M1_trend.csv and CuvetteMap_M1.txt.
        qobject_cast<QLineEdit*>(lfChild("lineEditMapSaveFile"))->setText(mcDir.path());
        qobject_cast<QLineEdit*>(lfChild("lineEditMapCuvetteId"))->setText(arCuvetteId);
    }

    // The page's Start refused or allowed as the main window does it: asked of the runs.
    void checkStartsWith(const QString& arProblem)
    {
        // The problem text is captured by value because the check is called long after this
        // function has returned. An empty text lets the start go ahead; any other is shown and
        // refuses it. All three pages ask the same check.
        mpRuns->setDataSourceCheck([arProblem] { return arProblem; });
        const auto lfCheck = [this] { return mpRuns->checkDataSource(); };
        mpWR->setStartCheck(lfCheck);
        mpCuvMap->setStartCheck(lfCheck);
        mpSpot->setStartCheck(lfCheck);
    }

    // Has to be set before SetUp() runs, because that is where it is copied to the global and the
    // settings. A derived fixture does so in its constructor.
    int mnAppMode = 0;
    bool mbPlayback = false;
    QTemporaryDir mcDir;
    std::unique_ptr<tcDemoWorkspace> mpDemo;
    std::unique_ptr<tcSettingsScope> mpScope;
    std::unique_ptr<tcCalcEngine> mpEngine;
    std::shared_ptr<tcScriptedPrompt> mpPrompt;
    std::unique_ptr<tcDataLogger> mpLogger;
    std::unique_ptr<tcWidgetWR> mpWR;
    std::unique_ptr<tcMeasurementsDisplay> mpDisplay;
    std::unique_ptr<tcWidgetCuvMap> mpCuvMap;
    std::unique_ptr<tcWidgetSpotMeas> mpSpot;
    std::unique_ptr<tcWidgetData> mpData;
    std::unique_ptr<tcLogWidget> mpLog;
    std::unique_ptr<QTabWidget> mpTabs;
    // The progress bar and the state label belong to the fixture and the runs only get their
    // addresses. They outlive the runs, which TearDown() resets before the members are destroyed.
    QProgressBar mcProgress;
    QLabel mcState;
    QAction* mpSaveTrend = nullptr;
    QAction* mpSaveWaveform = nullptr;
    QAction* mpSettings = nullptr;
    QAction* mpAutoTrend = nullptr;
    QAction* mpAutoWaveform = nullptr;
    std::unique_ptr<tcMeasurementRuns> mpRuns;
    std::unique_ptr<tcStageRig> mpRig;
    // Answers are used up in the order they were queued, while seen() keeps every dialog of the
    // test, the name dialog included. Counts taken from it are therefore totals since the test
    // began.
    tcModalDriver mcDriver;
    // Collects the messages of the whole test. A test with several runs must clear it before
    // asking what one of them flashed.
    QStringList mvFlashes;
    QStringList mvErrors;
    int mnOtgStarts = 0;
};
// The same, in the geometry (KVT) application mode.
class tcKvtRunsTest : public tcRunsTest
{
protected:
    // googletest constructs the fixture before it calls SetUp(), so the mode set here is the one
    // the pages are built with.
    tcKvtRunsTest() { mnAppMode = 1; }
};
} // namespace

TEST_F(tcRunsTest, RefractiveIndexRunLocksFilesItsResultAndBooksTheLensOnce)
{
    // Only the trend is switched to auto save. The waveform action stays off, which is why its
    // file must be missing at the end.
    mpAutoTrend->setChecked(true);
    newWorkRequest("T1");
    fillLens("A", "lens", "3");
    pressStart();
    ASSERT_TRUE(mpRuns->isMeasuring());
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcRI);
    EXPECT_TRUE(locked());
    EXPECT_EQ(mpDisplay->mode(), 1);
    EXPECT_EQ(mnOtgStarts, 1);
    EXPECT_TRUE(mvFlashes.contains("Starting measurement..."));
    EXPECT_EQ(mpLogger->opdNames(), QStringList({"XL", "XT", "X2", "XS"}));
    EXPECT_EQ(mpEngine->position1(), tcDemoWorkspace::position1());
    EXPECT_EQ(mpEngine->position2(), tcDemoWorkspace::position2());
    EXPECT_EQ(mpEngine->lensLot(), "A");
    EXPECT_EQ(mpEngine->workRequestName(), "T1");
    EXPECT_EQ(mpRuns->cuvetteRoi(), mpWR->cuvetteType()->roi());

    // Progress shows while the run goes on.
    ASSERT_TRUE(mpRig->runUntil([this] { return mcProgress.value() > 0; }, 2000));
    // QProgressBar replaces %p with the percentage, so the text reads like \"12% (\" followed by
    // what the run adds.
    EXPECT_TRUE(mcProgress.format().startsWith("%p% (")) << mcProgress.format().toStdString();
    ASSERT_TRUE(runToEnd());

    EXPECT_TRUE(mpRig->mvAborts.isEmpty()) << mpRig->mvAborts.join("; ").toStdString();
    ASSERT_EQ(mpRig->mvComplete.size(), 1);
    const tpMeasurement r = mpRig->mvComplete.first();
    EXPECT_EQ(mcState.text(), "Measurement Complete");
    EXPECT_EQ(mcProgress.value(), 100);
    EXPECT_EQ(mvFlashes.count("Measurement Complete"), 1);
    EXPECT_TRUE(unlocked());
    EXPECT_EQ(mpDisplay->mode(), 0);
    EXPECT_EQ(records(), 1);

    // One summary line, its numbers those of the engine's result.
    const QStringList lvLines = readLines(summaryFile("T1"));
    ASSERT_EQ(lvLines.size(), 2);
    const QStringList lvHead = lvLines[0].split(',');
    const QStringList lvRow = lvLines[1].split(',');
    // The row must reach at least as far as the Lens Diameter column, so that the look-ups by
    // column below do not run off a short row.
    ASSERT_GE(lvRow.size(), lvHead.indexOf("Lens Diameter") + 1);
    EXPECT_EQ(lvRow[lvHead.indexOf("Lens Lot")], "\"A\"");
    EXPECT_EQ(lvRow[lvHead.indexOf("Lens No.")], "\"3\"");
    // The file holds text with six decimals. Formatting the engine's number the same way allows an
    // exact comparison without a tolerance.
    EXPECT_EQ(lvRow[lvHead.indexOf("Saline RI")], QString::number(r->salineRI(), 'f', 6));
    EXPECT_EQ(lvRow[lvHead.indexOf("Lens RI")], QString::number(r->lensRI(), 'f', 6));
    EXPECT_EQ(lvRow[lvHead.indexOf("Lens CT")], QString::number(r->lensCT(), 'f', 6));
    EXPECT_EQ(lvRow[lvHead.indexOf("Lens PSag")], QString::number(r->pSag(), 'f', 6));
    // The rig plays a lens of known index, so the engine must arrive at that index again, here to
    // within 0.001.
    EXPECT_NEAR(r->lensRI(), tcDemoWorkspace::lensModel().nl, 1e-3);

    // Auto save: the trend file, no waveform file.
    const QString lcWorking = mpDemo->dataFolder() + "/working/WR_T1";
    EXPECT_TRUE(QFileInfo::exists(lcWorking + "/trend/LotA_lens_3_trend.csv"));
    EXPECT_FALSE(QFileInfo::exists(lcWorking + "/waveform/LotA_lens_3_waveform.csv"));

    // One box on the next tick, none on the ticks after.
    mcDriver.thenButton(QMessageBox::Ok);
    mpRuns->tick();
    mpRuns->tick();
    // Three dialogs in all: the name of the work request, the cuvette and the completion box. A
    // fourth would mean that the second tick had shown the box again.
    ASSERT_EQ(mcDriver.seen().size(), 3);
    EXPECT_EQ(mcDriver.seen()[2].msTitle, "QUOR");
    EXPECT_EQ(mcDriver.seen()[2].msText, "Measurement Complete");

    // The lens is booked: the same lot and number is refused.
    mcDriver.thenButton(QMessageBox::Ok);
    // The Ok queued just before answers the refusal. That box comes ahead of the cuvette dialog,
    // so the cuvette answer queued by pressStart() is still waiting, which the pending count of 1
    // shows.
    pressStart();
    EXPECT_EQ(mcDriver.seen().last().msTitle, "Invalid Lens Number");
    EXPECT_FALSE(mpRuns->isRunning());
    EXPECT_EQ(mcDriver.pending(), 1) << "the cuvette answer was not needed";
}

// Saving by hand works from what the finished run left behind, although the engine is idle by
// then. Auto save is off here, so the trend file must not exist until the slot is called.
TEST_F(tcRunsTest, SaveTrendFromTheMenuAfterTheRunWritesItsSteps)
{
    newWorkRequest("T2");
    fillLens("B", "n", "1");
    pressStart();
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone) << "the engine is idle again";
    const QString lcTrend = mpDemo->dataFolder() + "/working/WR_T2/trend/LotB_n_1_trend.csv";
    EXPECT_FALSE(QFileInfo::exists(lcTrend));
    mpRuns->slot_saveTrend();
    const QStringList lvLines = readLines(lcTrend);
    // One header line plus two full blocks is the bound, and the file must have more lines than
    // that.
    ASSERT_GT(lvLines.size(), 1 + 2 * tcDemoWorkspace::cnNumBlock) << "header and the run's blocks";
    mpRuns->slot_saveWaveform();
    EXPECT_GT(readLines(mpDemo->dataFolder() + "/working/WR_T2/waveform/LotB_n_1_waveform.csv").size(), 100);
}

TEST_F(tcRunsTest, CancelEndsTheRunWithoutBookingTheLens)
{
    newWorkRequest("T3");
    fillLens("A", "lens", "4");
    pressStart();
    // Waiting for more than 10 percent puts the cancel well inside the run, with progress on show
    // that has to return to 0.
    ASSERT_TRUE(mpRig->runUntil([this] { return mcProgress.value() > 10; }, 2000));
    cancelFromPanel();
    EXPECT_FALSE(mpRuns->isRunning());
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone);
    EXPECT_EQ(mcState.text(), "Measurement Cancelled!");
    EXPECT_EQ(mcProgress.value(), 0);
    EXPECT_TRUE(unlocked());
    EXPECT_EQ(mpDisplay->mode(), 0);
    EXPECT_EQ(records(), 0);
    EXPECT_FALSE(QFileInfo::exists(summaryFile("T3")));
    // The condition is never met, so the rig simply plays 50 more steps. Scans that arrive after
    // the cancel must not complete the run.
    mpRig->runUntil([] { return false; }, 50);
    EXPECT_EQ(mvFlashes.count("Measurement Complete"), 0);

    // The same lens starts again.
    pressStart();
    EXPECT_TRUE(mpRuns->isMeasuring());
}

TEST_F(tcRunsTest, AbortShowsTheReasonAndLeavesTheLensOpen)
{
    newWorkRequest("T4");
    fillLens("A", "lens", "5");
    // The position is already out of range when Start is pressed, yet the run does start; the
    // abort comes once the rig plays. The Ok for its box can therefore be queued after
    // pressStart() and before runToEnd().
    mpEngine->setXYInRoi(false);
    pressStart();
    mcDriver.thenButton(QMessageBox::Ok);
    ASSERT_TRUE(runToEnd());
    const tcModalSeen lcBox = mcDriver.seen().last();
    EXPECT_EQ(lcBox.msTitle, "QUOR");
    EXPECT_EQ(lcBox.msText, "The refractive index measurement was aborted:\n"
                            "XY Position is not within the ROI specified for this cuvette.");
    EXPECT_EQ(mcState.text(), "Measurement aborted!");
    EXPECT_TRUE(mvFlashes.contains("Measurement aborted!"));
    EXPECT_FALSE(mvFlashes.contains("Measurement Complete"));
    EXPECT_TRUE(mvFlashes.filter("Map").isEmpty()) << mvFlashes.join(" | ").toStdString();
    EXPECT_TRUE(unlocked());
    EXPECT_EQ(mpDisplay->mode(), 0);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone);
    // A completed run shows its box on the next tick. The count must not change here, since an
    // aborted run has nothing to announce.
    const int lnSeen = mcDriver.seen().size();
    mpRuns->tick();
    EXPECT_EQ(mcDriver.seen().size(), lnSeen) << "no Measurement Complete box";

    // The lens can be measured again.
    mpEngine->setXYInRoi(true);
    pressStart();
    EXPECT_TRUE(mpRuns->isMeasuring());
}

TEST_F(tcRunsTest, AbortDuringTheStartLeavesNoCancelButtonOrProgress)
{
    newWorkRequest("T5");
    fillLens("A", "lens", "6");
    // Written through a QSettings of its own to the file the program reads. The abort then happens
    // inside the Start click, so its Ok has to be queued by pressStart(); queued afterwards it
    // would come too late, as the click does not return while the box is open.
    QSettings(gsSettingsFile, QSettings::IniFormat).setValue("numAve", 0);
    pressStart({QMessageBox::Ok});
    EXPECT_TRUE(mcDriver.seen().last().msText.startsWith("The refractive index measurement was aborted:\n"
                                                         "Invalid measurement settings"))
        << mcDriver.seen().last().msText.toStdString();
    EXPECT_FALSE(mpRuns->isRunning());
    EXPECT_EQ(mpDisplay->mode(), 0);
    EXPECT_EQ(mcProgress.value(), 0);
    EXPECT_TRUE(unlocked());
}

// The page lists no cuvette without a region of interest, so such a cuvette never reaches
// the run's own check: the start is refused and nothing is locked or started.
TEST_F(tcRunsTest, CuvetteWithoutRegionNeverStartsARun)
{
    QSettings lcCuvettes(mpDemo->cuvetteFile(), QSettings::IniFormat);
    // All four edges at 0 give a region without area. The values must be synced to the file before
    // the page reads its list again, as it had already loaded the cuvettes when it was built.
    for (const char* lpKey : {"xstart", "ystart", "xstop", "ystop"})
        lcCuvettes.setValue(QString(tcDemoWorkspace::cpCuvetteType) + "/" + lpKey, 0);
    lcCuvettes.sync();
    mpWR->slot_loadCuvetteList();
    newWorkRequest("T6");
    fillLens("A", "lens", "7");
    pressStart({QMessageBox::Ok});
    ASSERT_GE(mcDriver.seen().size(), 3);
    EXPECT_EQ(mcDriver.seen().last().msText, "Please enter Cuvette type.");
    EXPECT_FALSE(mpRuns->isRunning());
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone);
    EXPECT_EQ(mnOtgStarts, 0);
    EXPECT_TRUE(unlocked());
    EXPECT_EQ(mpDisplay->mode(), 0);
}

// A spot run passes through the same lock, progress and completion box as a measurement, but makes
// no record. Starting lens 8 afterwards proves that its number was not used up.
TEST_F(tcRunsTest, SpotRunCompletesWithoutBookingTheLens)
{
    newWorkRequest("T7");
    fillLens("A", "lens", "8");
    mpEngine->setSpotParameters(0, 4, 2, 3);
    mpRuns->slot_startSpotMeasure();
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcSpot);
    EXPECT_TRUE(locked());
    EXPECT_TRUE(mvFlashes.contains("Starting spot measurement..."));
    EXPECT_TRUE(mpLogger->opdNames().isEmpty());
    ASSERT_TRUE(runToEnd(500));
    EXPECT_EQ(mcState.text(), "Measurement Complete");
    EXPECT_TRUE(unlocked());
    EXPECT_EQ(records(), 0);
    mcDriver.thenButton(QMessageBox::Ok);
    mpRuns->tick();
    // The lens of the work-request page was not measured by the spot run.
    pressStart();
    EXPECT_TRUE(mpRuns->isMeasuring());
}

TEST_F(tcRunsTest, CuvetteMapRunsFromItsPageAndWritesItsFiles)
{
    fillMap("M1");
    mpTabs->setCurrentWidget(mpCuvMap.get());
    EXPECT_FALSE(mpDisplay->startButton()->isEnabled()) << "the map page votes against Start while shown";

    // Answers the box that starting a map brings up; the slot does not return until it is closed.
    mcDriver.thenButton(QMessageBox::Ok);
    mpCuvMap->slot_startCuvetteMap();
    ASSERT_EQ(mpRuns->run(), tcMeasurementRuns::eRunMap);
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcMap);
    EXPECT_TRUE(mvFlashes.contains("Starting Map measurement..."));
    EXPECT_FALSE(mpSettings->isEnabled());
    // locked() cannot be used for a map: it wants the map page disabled, but that page must stay
    // usable because its Start button is also the Cancel. Settings and the work request's input
    // are checked one by one instead.
    EXPECT_FALSE(wrChild<QGroupBox>("groupBoxInput")->isEnabled());
    ASSERT_TRUE(runToEnd(2000));
    EXPECT_EQ(mcState.text(), "Map Complete.");
    EXPECT_EQ(mcProgress.value(), 100);
    EXPECT_TRUE(mpSettings->isEnabled());
    EXPECT_FALSE(mpLogger->isStepLogOpen());
    EXPECT_GT(readLines(mcDir.filePath("CuvetteMap_M1.csv")).size(), 1);
    EXPECT_GT(readLines(mcDir.filePath("CuvetteMap_M1_trend.csv")).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(mcDir.filePath("CuvetteMap_M1.txt")));

    EXPECT_EQ(mpDisplay->mode(), 0);
    EXPECT_FALSE(mpDisplay->startButton()->isEnabled()) << "the map page, still shown, votes against Start";

    // A second map, cancelled from its page.
    mcDriver.thenButton(QMessageBox::Ok);
    mpCuvMap->slot_startCuvetteMap();
    ASSERT_EQ(mpRuns->run(), tcMeasurementRuns::eRunMap);
    mpRig->runUntil([] { return false; }, 5);
    // The same slot called during a map cancels it. The five steps played before it make sure that
    // the map was under way.
    mpCuvMap->slot_startCuvetteMap();
    EXPECT_FALSE(mpRuns->isRunning());
    EXPECT_EQ(mcState.text(), "Cuvette Map Cancelled!");
    EXPECT_FALSE(mpLogger->isStepLogOpen());
    EXPECT_TRUE(mpSettings->isEnabled());
    EXPECT_EQ(mpDisplay->mode(), 0);

    // A third, cancelled with the measurement panel's button, which is the map's Cancel too
    // (the pages are locked while the gauge is gone).
    const QStringList lvFirstMap = readLines(mcDir.filePath("CuvetteMap_M1.csv"));
    // A new id gives the third map files of its own, so the lines read from M1 just before can
    // show that the cancel left the earlier file alone.
    fillMap("M3");
    mcDriver.thenButton(QMessageBox::Ok);
    mpCuvMap->slot_startCuvetteMap();
    ASSERT_EQ(mpRuns->run(), tcMeasurementRuns::eRunMap);
    EXPECT_EQ(mpDisplay->mode(), 1);
    EXPECT_TRUE(mpDisplay->startButton()->isEnabled());
    // Disabling the tab widget disables both pages in it. The measurement panel is not inside it,
    // so its button is the one way left to cancel.
    mpTabs->setEnabled(false);
    cancelFromPanel();
    EXPECT_FALSE(mpRuns->isRunning());
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone);
    EXPECT_EQ(mcState.text(), "Cuvette Map Cancelled!");
    EXPECT_FALSE(mpLogger->isStepLogOpen());
    EXPECT_TRUE(mpSettings->isEnabled());
    EXPECT_EQ(mpCuvMap->findChild<QPushButton*>("pushButtonMapStart")->text(), "Start Map");
    EXPECT_EQ(readLines(mcDir.filePath("CuvetteMap_M1.csv")), lvFirstMap) << "the first map's file is kept";
    mpTabs->setEnabled(true);
    mpTabs->setCurrentWidget(mpWR.get());
    EXPECT_TRUE(mpDisplay->startButton()->isEnabled());
}

// Lens 9 is finished and filed, lens 10 is still being measured when the window closes. The cancel
// must drop the second without harming the first, whose record goes into the report.
TEST_F(tcRunsTest, ClosingDuringARunCancelsItSoTheWorkRequestClosesWithItsRecords)
{
    newWorkRequest("T8");
    fillLens("A", "lens", "9");
    pressStart();
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(records(), 1);
    mcDriver.thenButton(QMessageBox::Ok);
    mpRuns->tick();
    fillLens("A", "lens", "10");
    pressStart();
    ASSERT_TRUE(mpRig->runUntil([this] { return mcProgress.value() > 10; }, 2000));

    // No answer is queued for this call: unlike the panel's Cancel it must not ask. The run has to
    // be over before the work request is closed.
    mpRuns->cancelForClose();
    EXPECT_FALSE(mpRuns->isRunning());
    EXPECT_EQ(mpDisplay->mode(), 0);
    mcDriver.thenButton(QMessageBox::Yes);
    mpWR->closeWorkRequestIfOpen();
    EXPECT_EQ(mcDriver.seen().last().msText, "Would you like to run a report?");
    EXPECT_TRUE(QFileInfo::exists(mpDemo->workRequestFolder() + "/WR_T8/WR_T8_1.xlsx"));
    EXPECT_TRUE(QFileInfo::exists(mpDemo->workRequestFolder() + "/WR_T8/WR_T8_1.pdf"));
}

TEST_F(tcRunsTest, DataFolderThatCannotBeMadeIsShown)
{
    newWorkRequest("T9");
    // A plain file where the work request's data folder goes.
    QDir(mpDemo->dataFolder() + "/working/WR_T9").removeRecursively();
    // No folder can be made where a plain file has the same name, so the save fails on every
    // platform. The failure must come out through sig_flashError and name the work request.
    QFile lcBlock(mpDemo->dataFolder() + "/working/WR_T9");
    ASSERT_TRUE(lcBlock.open(QIODevice::WriteOnly));
    lcBlock.close();
    mpRuns->slot_saveMeasurement();
    ASSERT_EQ(mvErrors.size(), 1);
    EXPECT_TRUE(mvErrors[0].contains("WR_T9")) << mvErrors[0].toStdString();
}

TEST_F(tcRunsTest, GroupIndexRunIsFiledUnderItsDataType)
{
    newWorkRequest("G1");
    fillLens("A", "lens", "11");
    QComboBox* lpType = wrChild<QComboBox>("comboBoxDataType");
    // findText() gives -1 for an unknown text, which would leave the box without a selection; the
    // data type check after the start would then fail.
    lpType->setCurrentIndex(lpType->findText("Group Index"));
    pressStart();
    EXPECT_EQ(mpEngine->dataType(), int(tnSystem::eGroupIndex));
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(mcState.text(), "Measurement Complete");
    EXPECT_EQ(records(), 1);
    ASSERT_EQ(readLines(summaryFile("G1")).size(), 2);
    // The same lens number is refused in the same lot.
    mcDriver.thenButton(QMessageBox::Ok);
    // This tick shows the completion box, which takes the queued Ok. Without it the box would
    // still be pending and the answers for the next start would be out of step.
    mpRuns->tick();
    pressStart({QMessageBox::Ok});
    EXPECT_EQ(mcDriver.seen().last().msTitle, "Invalid Lens Number");
}

TEST_F(tcKvtRunsTest, GeometryRunStartsTheKvtControllerWithoutACuvette)
{
    newWorkRequest("K1");
    fillLens("A", "lens", "1");
    const int lnBoxes = mcDriver.seen().size();
    // pressStart() is not used, because it would queue an answer for a cuvette dialog that never
    // comes. That answer would sit in the queue ahead of the Yes for the cancel question.
    mpDisplay->startButton()->click();
    EXPECT_EQ(mcDriver.seen().size(), lnBoxes) << "no cuvette is asked for";
    ASSERT_TRUE(mpRuns->isMeasuring());
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcKvt);
    EXPECT_TRUE(mpEngine->cuvetteType().isNull());
    EXPECT_TRUE(locked());
    EXPECT_EQ(mnOtgStarts, 1);
    cancelFromPanel();
    EXPECT_FALSE(mpRuns->isRunning());
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone);
    EXPECT_EQ(mcState.text(), "Measurement Cancelled!");
    EXPECT_TRUE(unlocked());
}

// The operator asks to cancel, and the run completes while the question is open: its result
// stays filed and the run complete, whatever the answer.
TEST_F(tcRunsTest, ACancelAnsweredAfterTheRunCompletedLeavesItComplete)
{
    newWorkRequest("LATE");
    fillLens("A", "lens", "12");
    pressStart();
    ASSERT_TRUE(mpRig->runUntil([this] { return mcProgress.value() > 10; }, 2000));
    bool lbCompletedMeanwhile = false;
    // The handler runs while the question is open, inside the click below. It plays the run to its
    // end first and only then presses Yes, so the answer reaches a run that is already complete.
    // Capturing by reference works because the click returns before the locals go.
    mcDriver.then([&](QWidget* apBox) {
        lbCompletedMeanwhile = runToEnd();
        qobject_cast<QMessageBox*>(apBox)->button(QMessageBox::Yes)->click();
    });
    mpDisplay->startButton()->click();
    // If the run had not ended behind the question, the rest would be testing an ordinary cancel.
    ASSERT_TRUE(lbCompletedMeanwhile);
    EXPECT_EQ(mcDriver.seen().last().msText, "Are you sure you want to cancel the current measurement?");
    EXPECT_EQ(mcState.text(), "Measurement Complete");
    EXPECT_FALSE(mvFlashes.contains("Measurement Cancelled!")) << mvFlashes.join(" | ").toStdString();
    EXPECT_EQ(mcProgress.value(), 100);
    EXPECT_EQ(mpDisplay->mode(), 0);
    EXPECT_TRUE(unlocked());
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(readLines(summaryFile("LATE")).size(), 2);
    // No tick has come since the run completed, so its box is still waiting; the next tick shows
    // it.
    EXPECT_TRUE(mpRuns->completeBoxPending());

    // The lens is booked as measured: the same number is refused.
    mcDriver.thenButton(QMessageBox::Ok);
    mpRuns->tick();
    mcDriver.thenButton(QMessageBox::Ok);
    pressStart();
    EXPECT_EQ(mcDriver.seen().last().msTitle, "Invalid Lens Number");
}

// A run that fails says which run failed, and why; the state names it too, never another.
TEST_F(tcRunsTest, AFailedRunNamesWhatFailed)
{
    const QString lcReason = "The recording demo.otg ended before the run was complete.";
    newWorkRequest("F1");
    QComboBox* lpType = wrChild<QComboBox>("comboBoxDataType");
    // One kind of run: how to start it, how its box begins, the state it must leave, and a word
    // that no message flashed during it may contain, because that word belongs to another kind.
    struct tsCase
    {
        const char* mpName;
        std::function<void()> mfStart;
        const char* mpBox;
        const char* mpState;
        const char* mpNotFlashed;
    };
    int lnLens = 20;
    // Makes the start function for one data type. The counter is raised before use, so the two
    // measurements get lenses 21 and 22. apType is captured by value, as the parameter is gone
    // when the returned function is called; the other captures are locals of the test and outlive
    // it.
    const auto lfMeasure = [&](const char* apType) {
        return [&, apType] {
            lpType->setCurrentIndex(lpType->findText(apType));
            fillLens("A", "lens", QString::number(++lnLens));
            pressStart();
        };
    };
    const std::vector<tsCase> lvCases = {
        {"refractive index", lfMeasure("Refractive Index"), "The refractive index measurement was aborted:\n",
         "Measurement aborted!", "Map"},
        {"group index", lfMeasure("Group Index"), "The group index measurement was aborted:\n", "Measurement aborted!",
         "Map"},
        {"spot",
         [&] {
             mpEngine->setSpotParameters(0, 4, 2, 3);
             mpRuns->slot_startSpotMeasure();
         },
         "The spot measurement was aborted:\n", "Measurement aborted!", "Map"},
        {"cuvette map",
         [&] {
             fillMap("F1");
             mcDriver.thenButton(QMessageBox::Ok);
             mpCuvMap->slot_startCuvetteMap();
         },
         "The cuvette map was aborted:\n", "Cuvette Map aborted!", "Measurement"},
    };
    for (const tsCase& lrCase : lvCases)
    {
        SCOPED_TRACE(lrCase.mpName);
        // Messages from the case before would otherwise trip the check for the forbidden word: the
        // map must not flash \"Measurement\", which the three earlier cases do.
        mvFlashes.clear();
        lrCase.mfStart();
        ASSERT_TRUE(mpRuns->isRunning());
        mcDriver.thenButton(QMessageBox::Ok);
        mpRuns->slot_dataStopped(lcReason);
        EXPECT_EQ(mcDriver.seen().last().msTitle, "QUOR");
        // The whole text is compared: the opening that names the kind of run, then the reason
        // exactly as it was passed in.
        EXPECT_EQ(mcDriver.seen().last().msText, QString(lrCase.mpBox) + lcReason);
        EXPECT_EQ(mcState.text(), lrCase.mpState);
        EXPECT_TRUE(mvFlashes.contains(lrCase.mpState)) << mvFlashes.join(" | ").toStdString();
        EXPECT_TRUE(mvFlashes.filter(lrCase.mpNotFlashed).isEmpty()) << mvFlashes.join(" | ").toStdString();
        EXPECT_FALSE(mpRuns->isRunning());
        EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone);
        EXPECT_EQ(mpDisplay->mode(), 0);
        EXPECT_TRUE(mpSettings->isEnabled());
        EXPECT_FALSE(mpLogger->isStepLogOpen());
        EXPECT_EQ(records(), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(mcDir.filePath("CuvetteMap_F1.csv"))) << "the map's file is kept";
    // Nothing is left to abort afterwards.
    const int lnSeen = mcDriver.seen().size();
    // With no run on, the same call must do nothing. No answer is queued for it, and the number of
    // dialogs has to stay the same.
    mpRuns->slot_dataStopped(lcReason);
    EXPECT_EQ(mcDriver.seen().size(), lnSeen);
}

// Without a source of scans every page's Start is refused with the reason, before anything
// is locked, asked or made.
TEST_F(tcRunsTest, AStartWithoutScansIsRefusedOnEveryPage)
{
    const QString lcProblem = "There are no scans to measure: the gauge is not connected.";
    checkStartsWith(lcProblem);
    newWorkRequest("N1");
    fillLens("A", "lens", "1");
    fillMap("N1");
    // Like the lens fields and the map page, the spot page is filled in, so that an empty field is
    // not what stops its start.
    mpSpot->findChild<QLineEdit*>("lineEditSpotSaveFile")->setText(mcDir.filePath("spot.csv"));
    struct tsCase
    {
        const char* mpName;
        std::function<void()> mfPress;
    };
    const tsCase cvCases[] = {
        {"work request page", [this] { mpDisplay->startButton()->click(); }},
        {"map page", [this] { mpCuvMap->findChild<QPushButton*>("pushButtonMapStart")->click(); }},
        {"spot page", [this] { mpSpot->findChild<QPushButton*>("pushButtonSpotStart")->click(); }},
    };
    for (const tsCase& lrCase : cvCases)
    {
        SCOPED_TRACE(lrCase.mpName);
        const int lnSeen = mcDriver.seen().size();
        mcDriver.thenButton(QMessageBox::Ok);
        lrCase.mfPress();
        // Exactly one more dialog than before the press: the refusal itself. A cuvette or
        // overwrite question would raise the count further and show that the check came too late.
        ASSERT_EQ(mcDriver.seen().size(), lnSeen + 1) << "one box, nothing else asked";
        EXPECT_EQ(mcDriver.seen().last().msText, lcProblem);
        EXPECT_FALSE(mpRuns->isRunning());
        EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone);
        EXPECT_EQ(mnOtgStarts, 0);
        EXPECT_TRUE(unlocked());
        EXPECT_EQ(mpDisplay->mode(), 0);
    }
    // During a run the page buttons turn into Cancel. A refused start must not leave them like
    // that, nor leave a map file behind.
    EXPECT_NE(mpCuvMap->findChild<QPushButton*>("pushButtonMapStart")->text(), "Cancel");
    EXPECT_NE(mpSpot->findChild<QPushButton*>("pushButtonSpotStart")->text(), "Cancel");
    EXPECT_FALSE(QFileInfo::exists(mcDir.filePath("CuvetteMap_N1.csv")));

    // With scans to come the same Start goes ahead.
    checkStartsWith(QString());
    // The pages kept the check set by the second call, whose empty text means no problem, so lens
    // 1, refused before, is now measured.
    pressStart();
    EXPECT_TRUE(mpRuns->isMeasuring());
}
