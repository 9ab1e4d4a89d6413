// Spot measurements: a measuring step repeated at the current position for a set time, with
// an injected clock and generated scans.
#include <QCoreApplication>
#include <QSignalSpy>

#include "engineTestEnv.h"
#include "tcSpotController.h"
#include "tcStageRig.h"
#include "utilities.h"

// Runs an engine in spot mode on generated scans, with a clock that moves only when a test moves
// it, so durations and percentages come out exact. SetUp wires the engine's signals into the lists
// and counter below. The tests then set the spot parameters, start the engine and push scans
// through feed or runUntilDone, or call the controller directly to check a single transition.
// Parameters have to be set before start, and the results are read from the recorded signals and
// from the controller.
class tcSpotTest : public tcSettingsFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the threshold and model values, because the generator
        // is built from the model at the end.
        tcSettingsFixture::SetUp();
        setThreshold(20.0, 200.0);
        mcModel.cuvette[0] = 3000.0;
        mcModel.sigma = 0.0004;
        mpEngine.reset(new tcCalcEngine);
        mpClock = std::make_shared<tcFixedClock>();
        // The engine shares this clock with the fixture, so changing mcNow moves the engine's time
        // without any real waiting.
        mpEngine->setClock(mpClock);
        mpGen.reset(new tcScanGenerator(mcModel, 11));
        QObject::connect(mpEngine.get(), &tcCalcEngine::logSpotStep, [this](tpMeasurementStep s) { mvLogged << s; });
        QObject::connect(mpEngine.get(), &tcCalcEngine::RIMeasurementComplete, [this]() { ++mnDone; });
        QObject::connect(mpEngine.get(), &tcCalcEngine::abort, [this](QString s) { mvAborts << s; });
        QObject::connect(mpEngine.get(), &tcCalcEngine::newState, [this](QString s) { mvStates << s; });
    }
    void TearDown() override
    {
        // The engine goes before the base fixture is torn down, so it never outlives the settings
        // set up for it.
        mpEngine.reset();
        tcSettingsFixture::TearDown();
    }
    tcSpotController* spot() const { return mpEngine->spotController(); }
    // One saline scan (3 active peaks) after the clock moved on by the given seconds.
    void feed(int anSeconds, bool abLens = false)
    {
        // Time moves before the scan is delivered, so the engine handles the scan at the new time.
        // Zero seconds delivers a scan with the time held still.
        mpClock->mcNow = mpClock->mcNow.addSecs(anSeconds);
        mpEngine->onNewOtgData(abLens ? mpGen->lensScan(QPointF(10, 10), 100) : mpGen->salineScan(QPointF(10, 10), 0));
        // Runs whatever the scan left in the event queue, so a test sees its effects as soon as
        // feed returns.
        QCoreApplication::processEvents();
    }
    bool runUntilDone(int anSecondsPerScan, int anMax = 1000)
    {
        // The limit turns a run that never completes into a failed assertion instead of an endless
        // loop.
        for (int i = 0; i < anMax && mnDone == 0; ++i)
            feed(anSecondsPerScan);
        return mnDone > 0;
    }

    tcLensModel mcModel;
    std::unique_ptr<tcCalcEngine> mpEngine;
    std::shared_ptr<tcFixedClock> mpClock;
    std::unique_ptr<tcScanGenerator> mpGen;
    QList<tpMeasurementStep> mvLogged;
    QStringList mvAborts;
    QStringList mvStates;
    // Counts completions and is not reset by start, so a second run in the same test would make
    // runUntilDone return at once.
    int mnDone = 0;
};

TEST_F(tcSpotTest, ZeroDurationEndsAfterOneStep)
{
    mpEngine->setSpotParameters(0, 4, 2, 3);
    mpEngine->start(tcCalcEngine::eCalcSpot);
    EXPECT_EQ(spot()->state(), tcSpotController::eMeasuring);
    EXPECT_EQ(mpEngine->progressPercent(), 0) << "no duration: no progress figure";
    ASSERT_TRUE(runUntilDone(1));
    EXPECT_EQ(mvLogged.size(), 1);
    EXPECT_EQ(spot()->stepCount(), 1);
    EXPECT_EQ(mnDone, 1);
    EXPECT_EQ(mvStates, QStringList({"Computing result", "Resetting to start..."}));
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone);
    ASSERT_EQ(mvLogged[0]->measurements().size(), 8) << "the spot page's 4 scans x 2 blocks hold for the run";
    EXPECT_EQ(mvLogged[0]->name(), "Measuring Spot position");

    const tpMeasurement lpFinal = spot()->finalResult();
    ASSERT_TRUE(lpFinal);
    EXPECT_EQ(lpFinal->type(), tcMeasurement::eMeasFinal);
    EXPECT_EQ(lpFinal->status(), 0) << "kept in the controller, not announced";
    EXPECT_EQ(lpFinal->index(), 0);
    EXPECT_EQ(lpFinal->blockId(), 0);
    // The step average is the mean of the block means of XS, computed here from the scans.
    double lnSum = 0;
    // Block b holds scans b * 4 to b * 4 + 3, so the second block is scans 4 to 7. XS is the
    // distance from active peak 1 to active peak 2.
    for (int b = 0; b < 2; ++b)
    {
        double lnBlock = 0;
        for (int i = 0; i < 4; ++i)
        {
            const QVector<QPointF>& p = mvLogged[0]->measurements()[b * 4 + i]->activePeaksMM();
            lnBlock += p[2].x() - p[1].x();
        }
        lnSum += lnBlock / 4;
    }
    EXPECT_NEAR(lpFinal->opdValues().value("XS"), lnSum / 2, 1e-12);
}

TEST_F(tcSpotTest, RepeatsStepsUntilTheDurationIsOverAndAveragesTheLastOnly)
{
    mpEngine->setSpotParameters(60, 2, 1, 3);
    mpEngine->start(tcCalcEngine::eCalcSpot);
    // 5 s per scan, 2 scans per step: a step every 10 s.
    int lnPercentAt30 = -1;
    // Six scans of 5 s make 30 s of the 60 s, hence the 50 percent expected below. It is read
    // before the run goes on, while the clock still stands at 30 s.
    for (int i = 0; i < 6; ++i)
        feed(5);
    lnPercentAt30 = mpEngine->progressPercent();
    ASSERT_TRUE(runUntilDone(5));
    EXPECT_EQ(lnPercentAt30, 50);
    // 60 s at 10 s per step gives six steps; a seventh is accepted for a step begun right at the
    // limit.
    EXPECT_GE(mvLogged.size(), 6);
    EXPECT_LE(mvLogged.size(), 7);
    EXPECT_EQ(spot()->stepCount(), mvLogged.size());
    // Every logged step is full, the last one included: running out of time does not cut a step
    // short.
    for (const tpMeasurementStep& s : mvLogged)
        EXPECT_EQ(s->measurements().size(), 2);
    const QVector<QPointF> a = mvLogged.last()->measurements()[0]->activePeaksMM();
    const QVector<QPointF> b = mvLogged.last()->measurements()[1]->activePeaksMM();
    const double lnLast = ((a[2].x() - a[1].x()) + (b[2].x() - b[1].x())) / 2;
    ASSERT_TRUE(spot()->finalResult());
    EXPECT_NEAR(spot()->finalResult()->opdValues().value("XS"), lnLast, 1e-12) << "only the last step counts";
    EXPECT_EQ(mnDone, 1);
}

TEST_F(tcSpotTest, ProgressTimeAndRefusedScans)
{
    mpEngine->setSpotParameters(60, 3, 1, 3);
    mpEngine->start(tcCalcEngine::eCalcSpot);
    EXPECT_EQ(mpEngine->remainingTimeText(), "1m 0s remaining");
    // Moves the clock without a scan, so the step stays open past its time: 70 of 60 s is 116.67
    // percent, cut to 116, and the remaining time does not go negative.
    mpClock->mcNow = mpClock->mcNow.addSecs(70);
    EXPECT_EQ(mpEngine->progressPercent(), 116) << "past the time while the last step still runs";
    EXPECT_EQ(mpEngine->remainingTimeText(), "<1s remaining");

    // A scan with a peak count other than the minimum is refused.
    QSignalSpy lcPeakErrors(mpEngine.get(), &tcCalcEngine::peakError);
    // The lens scan raises one peak error and is not stored, so step 1 stays empty and there is no
    // last lens scan. The saline scan after it is stored in the same step.
    feed(0, true);
    EXPECT_EQ(lcPeakErrors.count(), 1);
    EXPECT_TRUE(spot()->step(1)->measurements().isEmpty());
    EXPECT_FALSE(spot()->lastScanAt(true));
    feed(0);
    EXPECT_EQ(spot()->step(1)->measurements().size(), 1);
    EXPECT_EQ(spot()->lastScanAt(false), spot()->step(1)->lastMeasurement());
    EXPECT_EQ(spot()->stateName(5), "Unknown state 5");
    EXPECT_EQ(spot()->logFileName(mpEngine.get()), "WR__Spot_measurements.txt");
}

TEST_F(tcSpotTest, NoScanIsTakenBetweenTheResultAndTheEnd)
{
    mpEngine->setSpotParameters(0, 1, 1, 0);
    mpEngine->start(tcCalcEngine::eCalcSpot);
    // Ticks the state machine by hand: the scan completes step 1, the tick computes the result.
    bool lbDone = false;
    // With one scan in one block, this scan already fills the step. Events are not processed in
    // this test, so the state changes come from the direct calls.
    spot()->acceptMeasurement(tpMeasurement(new tcMeasurement(mpGen->salineScan(QPointF(), 0), 0)), &lbDone);
    ASSERT_TRUE(lbDone);
    spot()->computeBlockResult(tpMeasurementStep());
    spot()->computeState();
    EXPECT_EQ(spot()->state(), tcSpotController::eComputing);
    // While the result is being computed there is no current step, so a late scan has nowhere to
    // go and is turned down.
    EXPECT_FALSE(spot()->currentStep());
    EXPECT_FALSE(spot()->acceptMeasurement(tpMeasurement(new tcMeasurement(mpGen->salineScan(QPointF(), 0), 0)),
                                           &lbDone));
}

TEST_F(tcSpotTest, EmptyCountsAreRefused)
{
    mpEngine->setSpotParameters(10, 0, 1, 3);
    // The count is zero both in the spot parameters and in the stored setting, so start has no
    // valid value to fall back on.
    setValue("numAve", 0);
    mpEngine->start(tcCalcEngine::eCalcSpot);
    EXPECT_EQ(mvAborts, QStringList({"Invalid measurement settings: numAve = 0, numBlock = 1"}));
    EXPECT_EQ(spot()->state(), tcSpotController::eIdle);
    // Scans arriving after the refused start must neither log a step nor complete a run.
    for (int i = 0; i < 5; ++i)
        feed(1);
    EXPECT_TRUE(mvLogged.isEmpty());
    EXPECT_EQ(mnDone, 0);
}

TEST_F(tcSpotTest, MissingMeasuringStepGivesTheAbortText)
{
    // Built before any run: there is no measuring step yet.
    const tpMeasurement lpEmpty = spot()->buildResult(tpMeasurementStep(), tcMeasurement::eMeasFinal);
    ASSERT_TRUE(lpEmpty);
    EXPECT_EQ(lpEmpty->type(), tcMeasurement::eMeasNone);
    EXPECT_EQ(mvAborts, QStringList({"Measurement error! Spot Measure invalid."}));
    QSignalSpy lcErrors(mpEngine.get(), &tcCalcEngine::errString);
    mpEngine->setSpotParameters(0, 1, 1, 0);
    mpEngine->start(tcCalcEngine::eCalcSpot);
    // No scan has been fed since start, so there is nothing to average. This is reported through
    // errString, unlike the abort signal above.
    spot()->buildResult(spot()->step(2), tcMeasurement::eMeasFinal);
    ASSERT_EQ(lcErrors.count(), 1);
    EXPECT_EQ(lcErrors[0][0].toString(), "Spot measurement... no averages!");
}
