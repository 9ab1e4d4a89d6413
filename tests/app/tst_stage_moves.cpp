// Stage moves through the window's move handling: arrival within 0.005 mm in either axis
// order, motors that are still on, the move time-out (also when the stage stops reporting),
// faked arrivals of a disabled stage, the cuvette region, and the lens centre with the
// peak optimiser against the simulated ESP301 on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QPointF>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>

#include "pagesTestSupport.h"
#include "testWait.h"
#include "tcSettings.h"
#include "tcSimEsp301.h"
#include "tcXyCtlrWorker.h"
#include "windowPartsRig.h"

namespace
{
const char* const cpTimeout = "Timed out waiting for XY controller to complete move!";

class StageMoves : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mcTemp.isValid());
        useSettingsFile(mcTemp.filePath("quor.ini"));
        mpRig.reset(new tsWindowPartsRig(0));
    }
    void TearDown() override
    {
        mpRig.reset();
        EXPECT_TRUE(waitUntil([] { return tcXyCtlrWorker::liveCount() == 0; }, 15000));
        tcXYCtrlInterface::workerPool()->waitForDone();
        restoreSettingsFile();
    }
    // The stage's settings as the window applies them.
    void applyStage(const QVariantMap& arKeys)
    {
        tpSettings lpSettings = getSettings();
        lpSettings->beginGroup("xyCtlr");
        for (auto it = arKeys.begin(); it != arKeys.end(); ++it)
            lpSettings->setValue(it.key(), it.value());
        mpRig->mcXY.loadSettings(lpSettings);
        lpSettings->endGroup();
    }
    void connectEsp301(int anSpeed)
    {
        ASSERT_TRUE(mcSim.start(mcTemp.filePath("ttyESP").toStdString()));
        applyStage({{"type", 0}, {"enabled", true}, {"speed", anSpeed}, {"port", QString::fromStdString(mcSim.portPath())}});
        mpRig->mcXY.Connect();
        ASSERT_TRUE(waitUntil([&] { return mpRig->mcXY.isConnected() && mcSim.countReceived("2BA0") == 1; }, 15000));
    }
    bool logHas(const QString& arText) const { return mpRig->log().contains(arText); }

    QTemporaryDir mcTemp;
    tcSimEsp301 mcSim;
    std::unique_ptr<tsWindowPartsRig> mpRig;
};
}

TEST(StageArrival, WithinFiveMicronsInEitherAxisOrder)
{
    struct tsCase { QPointF mcPos; QPointF mcTarget; bool mbArrived; };
    const tsCase cvCases[] = {
        {{10.004, 20.0}, {10.0, 20.0}, true},
        {{10.006, 20.0}, {10.0, 20.0}, false},
        {{20.0, 10.0}, {10.0, 20.0}, true},      // axes swapped
        {{20.0, 10.006}, {10.0, 20.0}, false},
        {{10.0, 19.996}, {10.0, 20.0}, true},
        {{10.005, 20.0}, {10.0, 20.0}, false},   // strict, at the single-precision limit
        {{10.0, 20.0}, {10.0, 20.0}, true},
    };
    for (const tsCase& lrCase : cvCases)
        EXPECT_EQ(tcStageMoves::hasArrived(lrCase.mcPos, lrCase.mcTarget), lrCase.mbArrived)
            << lrCase.mcPos.x() << "," << lrCase.mcPos.y();
}

TEST_F(StageMoves, ReportsArriveOrTimeOutAndTheEngineHearsOfArrivalsOnly)
{
    applyStage({{"type", 0}, {"enabled", true}, {"speed", 5}, {"port", ""}});   // time-out 10 s, no worker
    tcStageMoves& lrMoves = *mpRig->mpMoves;
    lrMoves.OnMoveRequested(QPointF(10.0, 20.0));
    ASSERT_TRUE(lrMoves.isMovePending());

    lrMoves.onXYPosition(QPointF(10.006, 20.0));
    EXPECT_TRUE(lrMoves.isMovePending());
    EXPECT_EQ(mpRig->mcEngine.currentPosition(), QPointF(10.006, 20.0));   // the engine follows every report
    lrMoves.onXYPosition(QPointF(20.0, 10.004));
    EXPECT_FALSE(lrMoves.isMovePending());
    EXPECT_TRUE(logHas("At position 2 (20,10.004)"));
    EXPECT_EQ(mpRig->mcEngine.currentPosition(), QPointF(20.0, 10.004));

    // A report after the time-out reports the time-out instead of arriving.
    lrMoves.OnMoveRequested(QPointF(1.0, 2.0));
    mpRig->mpClock->advanceSecs(11);
    lrMoves.onXYPosition(QPointF(1.0, 2.0));
    EXPECT_FALSE(lrMoves.isMovePending());
    EXPECT_EQ(mpRig->mcStateLabel.text(), cpTimeout);
    EXPECT_TRUE(mpRig->mpIndXY->isFailed());
    EXPECT_EQ(mpRig->mpIndXY->toolTip(), cpTimeout);
    EXPECT_FALSE(logHas("At position 2 (1,2)"));
    EXPECT_EQ(mpRig->mcStatusBar.currentMessage(), cpTimeout);

    // Exactly the time-out is not yet too late (whole seconds must exceed it).
    lrMoves.OnMoveRequested(QPointF(3.0, 4.0));
    mpRig->mpClock->advanceSecs(10);
    lrMoves.checkMoveTimeout();
    EXPECT_TRUE(lrMoves.isMovePending());
}

TEST_F(StageMoves, AStageThatStopsReportingMidMoveEndsTheWaitOnTheTickAndCancelStillWorks)
{
    connectEsp301(10);   // 10 mm/s: a 20 mm move takes 2 s; time-out 5 s
    tcStageMoves& lrMoves = *mpRig->mpMoves;
    tcMeasurementsDisplay& lrPanel = mpRig->mcMeasurements;
    QObject lcVoter;
    lrPanel.enableStartButton(&lcVoter, true);
    lrPanel.setMode(1);   // a run is under way: the button is Cancel
    int lnCancels = 0;
    QObject::connect(&lrPanel, &tcMeasurementsDisplay::sig_stop, [&] { ++lnCancels; });

    lrMoves.OnMoveRequested(QPointF(20.0, 20.0));
    ASSERT_TRUE(waitUntil([&] { return mcSim.isMoving(1); }, 15000));
    mcSim.setSilent(true);   // the controller stops answering in the middle of the move
    lrMoves.checkMoveTimeout();
    EXPECT_TRUE(lrMoves.isMovePending());
    mpRig->mpClock->advanceSecs(6);
    lrMoves.checkMoveTimeout();   // the window's one-second tick
    EXPECT_FALSE(lrMoves.isMovePending());
    EXPECT_EQ(mpRig->mcStateLabel.text(), cpTimeout);
    EXPECT_TRUE(mpRig->mpIndXY->isFailed());

    ASSERT_TRUE(lrPanel.startButton()->isEnabled());
    QString lcQuestion;
    answerNextModal([&](QWidget* apBox) {
        auto* lpBox = qobject_cast<QMessageBox*>(apBox);
        ASSERT_TRUE(lpBox);
        lcQuestion = lpBox->text();
        lpBox->button(QMessageBox::Yes)->click();
    });
    lrPanel.startButton()->click();
    EXPECT_EQ(lcQuestion, "Are you sure you want to cancel the current measurement?");
    EXPECT_EQ(lnCancels, 1);
    mcSim.setSilent(false);
}

TEST_F(StageMoves, ADisabledStageFakesTheArrivalAtTheTarget)
{
    applyStage({{"type", 0}, {"enabled", false}, {"port", ""}});
    tcStageMoves& lrMoves = *mpRig->mpMoves;
    lrMoves.OnMoveRequested(QPointF(3.5, 4.0));
    const QString lcText = "XY Controller disabled... assigning position 3.5,4";
    EXPECT_EQ(mpRig->mcStateLabel.text(), lcText);
    EXPECT_TRUE(logHas(lcText));
    EXPECT_TRUE(logHas("XY Ctlr disabled - Faking position (3.5,4)"));
    EXPECT_FALSE(lrMoves.isMovePending());

    // Any report of a disabled stage makes the engine see the target a moment later.
    lrMoves.onXYPosition(QPointF(1.0, 1.0));
    EXPECT_EQ(mpRig->mcEngine.currentPosition(), QPointF(1.0, 1.0));
    ASSERT_TRUE(waitUntil([&] { return mpRig->mcEngine.currentPosition() == QPointF(3.5, 4.0); }));
}

TEST_F(StageMoves, TheCuvetteRegionCheckFollowsTheBeamInModeZeroOnly)
{
    applyStage({{"type", 0}, {"enabled", true}, {"port", ""}});
    tcCalcEngine& lrEngine = mpRig->mcEngine;
    mpRig->mcParts.mcCuvetteROI = QRectF(5, 5, 10, 10);
    mpRig->mpMoves->onXYPosition(QPointF(7, 7));
    EXPECT_TRUE(lrEngine.checkXYInRoi());
    mpRig->mpMoves->onXYPosition(QPointF(1, 1));
    EXPECT_FALSE(lrEngine.checkXYInRoi());

    // Mode 1 gives the engine no region result.
    mpRig.reset(new tsWindowPartsRig(1));
    mpRig->mcParts.mcCuvetteROI = QRectF(5, 5, 10, 10);
    mpRig->mcEngine.setXYInRoi(false);
    mpRig->mpMoves->onXYPosition(QPointF(7, 7));
    EXPECT_FALSE(mpRig->mcEngine.checkXYInRoi());
}

TEST_F(StageMoves, TheHomeMoveGoesToTheStageOnItsFirstConnectionOnly)
{
    mpRig->mcParts.mcHomePos = QPointF(12.0, 12.0);
    connectEsp301(10);
    ASSERT_TRUE(waitUntil([&] { return mcSim.countReceived("1PA12") == 1 && mcSim.countReceived("2PA12") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !mpRig->mcXY.motorStates(nullptr, nullptr) && mcSim.position(1) == 12.0 && mcSim.position(2) == 12.0; }, 15000));
    EXPECT_TRUE(mpRig->mpIndXY->isEnabled());
    EXPECT_FALSE(mpRig->mpIndXY->isFailed());
    EXPECT_EQ(mpRig->mpIndXY->toolTip(), "XY axis controller connected");
    EXPECT_FALSE(mpRig->mpMoves->isMovePending());   // no pending move is recorded for it

    // Connected again: no second home move.
    mcSim.clearReceived();
    mpRig->mcXY.reconnect(true);
    ASSERT_TRUE(waitUntil([&] { return !mpRig->mpIndXY->isEnabled(); }));
    ASSERT_TRUE(waitUntil([&] { return mpRig->mcXY.isConnected() && mpRig->mpIndXY->isEnabled(); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return mcSim.countReceived("2BA0") == 1; }, 15000));
    EXPECT_EQ(mcSim.countReceived("1PA12"), 0);
    EXPECT_EQ(mcSim.countReceived("2PA12"), 0);
}

TEST_F(StageMoves, ALensCentreWithTooFewPeaksMovesThereWithoutOptimising)
{
    applyStage({{"type", 0}, {"enabled", false}, {"port", ""}});
    mpRig->mpMoves->onNewPeaks({{1.0, 900}, {2.0, 800}, {3.0, 700}});
    mpRig->mpMoves->onLensCenterFound(QPointF(6.0, 7.5));
    EXPECT_EQ(mpRig->mpMoves->moveTarget(), QPointF(6.0, 7.5));
    EXPECT_FALSE(mpRig->mpMoves->isOptimizing());
    EXPECT_TRUE(logHas("Lens Center found at 6,7.5"));
    EXPECT_TRUE(logHas("Warning: lens center cannot be optimized due to insufficient peaks. Please check sample."));
    // The cuvette region is moved onto a centre outside it.
    EXPECT_EQ(mpRig->mpMoves->cuvetteROI().center(), QPointF(6.0, 7.5));
}

TEST_F(StageMoves, ALensCentreFoundLeadsTheOptimiserAndEndsWithTheOptimisedMove)
{
    connectEsp301(10);
    tcStageMoves& lrMoves = *mpRig->mpMoves;
    // The stage stands at the lens centre already. Any position report while no motor runs
    // settles the optimiser, also one from a poll made before its first move: that position
    // must lie within the optimiser's search distance too.
    lrMoves.OnMoveRequested(QPointF(2.0, 3.0));
    ASSERT_TRUE(waitUntil([&] { return !lrMoves.isMovePending(); }, 15000));
    const QVector<QPointF> cvPeaks = {{0.5, 20000}, {1.5, 18000}, {2.5, 15000}, {3.5, 12000}};
    lrMoves.onNewPeaks(cvPeaks);
    mcSim.clearReceived();
    lrMoves.onLensCenterFound(QPointF(2.0, 3.0));
    EXPECT_TRUE(lrMoves.isOptimizing());
    EXPECT_FALSE(lrMoves.isOptimizerSettled());
    ASSERT_TRUE(waitUntil([&] { return mcSim.countReceived("1PA2") == 1 && mcSim.countReceived("2PA3") == 1; }));

    // The optimiser's relative moves reach the stage; once it has settled the next peaks feed it.
    auto lfRelativeMoves = [&] {
        int lnCount = 0;
        for (const std::string& lrCmd : mcSim.received())
            lnCount += lrCmd.find("PR") != std::string::npos ? 1 : 0;
        return lnCount;
    };
    ASSERT_TRUE(waitUntil([&] { return lfRelativeMoves() >= 1; }, 15000));
    ASSERT_TRUE(waitUntil([&] { return lrMoves.isOptimizerSettled(); }, 15000));
    const int lnBefore = lfRelativeMoves();
    lrMoves.onNewPeaks(cvPeaks);
    EXPECT_FALSE(lrMoves.isOptimizerSettled());   // the measurement consumed it
    ASSERT_TRUE(waitUntil([&] { return lfRelativeMoves() > lnBefore; }, 15000));

    // The optimiser done: the stage goes to the optimised centre.
    mcSim.clearReceived();
    emit mpRig->mcOptimizer.done(QPointF(2.25, 3.5));
    EXPECT_FALSE(lrMoves.isOptimizing());
    EXPECT_EQ(lrMoves.moveTarget(), QPointF(2.25, 3.5));
    EXPECT_TRUE(logHas("Lens center has been optimized."));
    ASSERT_TRUE(waitUntil([&] { return mcSim.countReceived("1PA2.25") == 1 && mcSim.countReceived("2PA3.5") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !lrMoves.isMovePending(); }, 15000));
    EXPECT_TRUE(logHas("At position 2 (2.25,3.5)"));

    // Relative moves after the end are not passed on.
    mcSim.clearReceived();
    emit mpRig->mcOptimizer.moveXY(tcXYDirection::eXPlus, 0.1);
    mpRig->mcXY.sendCommand("VE?", 0);   // a barrier: the worker sends its commands in order
    ASSERT_TRUE(waitUntil([&] { return mcSim.countReceived("VE?") == 1; }));
    for (const std::string& lrCmd : mcSim.received())
        EXPECT_EQ(lrCmd.find("PR"), std::string::npos) << lrCmd;
}
