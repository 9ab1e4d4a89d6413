// Whole refractive-index runs driven by generated scans through a rig that plays the stage,
// checked against values computed independently from the generator's own peaks.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <cmath>
#include <limits>

#include "engineTestEnv.h"
#include "tcMapController.h"
#include "tcRIController.h"
#include "tcRiResultsWidget.h"
#include "tcSpotController.h"
#include "tcStageRig.h"
#include "tnSystem.h"
#include "utilities.h"

namespace
{
// Drives complete measurement runs. SetUp writes counts and thresholds, prepare gives the engine
// its lens, cuvette and positions and couples it to a rig, and the rig answers move requests and
// feeds scans until the run completes or aborts. The rig records states, moves, aborts, announced
// results and the peaks of the scans taken, filed under the state they were taken in, and the
// tests read those records. Results are checked against tcChecker, which repeats averaging and
// formulas from the recorded peaks, and in some tests against the model that produced the scans.
const QPointF kPos1(10, 10);
const QPointF kPos2(14, 10);
// These texts must match the engine's state texts exactly: they serve as expected states and as
// keys into the rig's mvTaken, where a misspelt key would just give an empty list.
const char* kWait = "Pre-measure wait";
const char* kCentre = "Measuring Center position";
const char* kWait2 = "Pre-measure wait for position 2";
const char* kOff = "Measuring position 2";

// ns and nl are the saline and lens index, ct the centre thickness and psag the sag, the last two
// in millimetres like the path differences they come from.
struct tcLensValues
{
    double ns, nl, ct, psag;
};

// The result formulas, applied to step means of block means of the generator's peaks.
struct tcChecker
{
    // Expects at least one value; an empty vector divides 0 by 0 and gives NaN, which then fails
    // the comparisons built on it.
    static double mean(const QVector<double>& v)
    {
        double s = 0;
        for (double x : v)
            s += x;
        return s / v.size();
    }
    // Mean of the block means of f over the scans, numAve scans per block.
    static double stepMean(const QList<QVector<double>>& arScans, int anAve, double (*f)(const QVector<double>&))
    {
        QVector<double> lvBlocks;
        // Averaging in two stages mirrors the engine's block averages followed by the step
        // average. 60 scans with 6 per block form 10 blocks; a short last block counts as much as
        // a full one, so 8 scans would become blocks of 6 and 2 with equal weight. anAve has to be
        // positive, or the block index never reaches the end.
        for (int b = 0; b * anAve < arScans.size(); ++b)
        {
            QVector<double> lv;
            for (int i = b * anAve; i < (b + 1) * anAve && i < arScans.size(); ++i)
                lv.append(f(arScans[i]));
            lvBlocks.append(mean(lv));
        }
        return mean(lvBlocks);
    }
    // The indices are those PeakMaps expects of the engine: five lens peaks, with XT from peak 1
    // to 4, XL from 2 to 3 and X2 from 3 to 4, and three saline peaks with XS from 1 to 2. Peak 0
    // is not used.
    static double xt(const QVector<double>& p) { return p[4] - p[1]; }
    static double xl(const QVector<double>& p) { return p[3] - p[2]; }
    static double x2(const QVector<double>& p) { return p[4] - p[3]; }
    static double xsOf(const QVector<double>& p) { return p[2] - p[1]; }

    static tcLensValues formula(double XT, double XL, double X2, double XS, double d01, double d02)
    {
        // XS was measured beside the lens, where the gap is d02, so it yields ns there. ns * d01
        // is then the path the saline alone would have in the gap at the lens, and XT minus that
        // is what the lens adds. With XT = 2.689, XL = 0.143, XS = 2.68 and both gaps 2 this gives
        // nl = 1.43.
        const double ns = XS / d02;
        const double nl = ns / (1 - (XT - ns * d01) / XL);
        return {ns, nl, XL / nl, X2 / ns};
    }
};
} // namespace

class tcRunTest : public tcSettingsFixture
{
protected:
    void SetUp() override
    {
        tcSettingsFixture::SetUp();
        setValue("numWait", 60);
        setValue("numWait2", 12);
        setValue("numBlock", 10);
        setValue("numAve", 6);
        // Written before the engine is created, since a new engine builds its threshold staircase
        // from the settings it finds.
        setThreshold(20.0, 200.0);
        mcModel.cuvette[0] = 3000.0; // micrometres at the centre
        mcModel.cuvette[1] = 10.0;
        mcModel.cuvette[2] = 10.0;
        // kPos1 is the centre, so its gap is 3.000 mm; kPos2 lies 4 mm further along x, where this
        // term adds 2 * 4 = 8 um. The different gaps make a mix-up of d01 and d02 visible in the
        // result.
        mcModel.cuvette[3] = 2.0; // 2 um per mm along x
        mpEngine.reset(new tcCalcEngine);
        mpPrompt = std::make_shared<tcScriptedPrompt>();
        mpClock = std::make_shared<tcFixedClock>();
        mpEngine->setOperatorPrompt(mpPrompt);
        mpEngine->setClock(mpClock);
    }
    void TearDown() override
    {
        // The rig was given a plain pointer to the engine, so it goes first; both go before the
        // fixture's own clean-up.
        mpRig.reset();
        mpEngine.reset();
        tcSettingsFixture::TearDown();
    }

    // Sets up everything a run needs apart from the counts. Changes to mcModel have to come before
    // it, because the cuvette file and the rig are both made from the model. A second call in one
    // test replaces the rig and so starts with empty records on the same engine.
    void prepare(uint32_t anSeed = 1)
    {
        const QString lcLenses = path("lenses.ini");
        {
            QSettings s(lcLenses, QSettings::IniFormat);
            s.beginGroup("L");
            s.beginWriteArray("coeff");
            // The lens correction is the identity here, so the index comes back unchanged whatever
            // the data type.
            const double a[4] = {0, 1, 0, 0};
            for (int i = 0; i < 4; ++i)
            {
                s.setArrayIndex(i);
                s.setValue("value", a[i]);
            }
            s.endArray();
            s.setValue("diameterMM", 14.0);
            s.endGroup();
        }
        const QString lcCuvettes = path("cuvettes.ini");
        {
            QSettings s(lcCuvettes, QSettings::IniFormat);
            s.beginGroup("C");
            s.beginWriteArray("coeff");
            for (int i = 0; i < 11; ++i)
            {
                s.setArrayIndex(i);
                // The rig gets the same model below, so the engine computes its gaps from the
                // polynomial the scans are made with.
                s.setValue("value", mcModel.cuvette[i]);
            }
            s.endArray();
            s.endGroup();
        }
        mpEngine->setLensType(tpLensType(new tcLensType("L", tcSettings::getSettings(lcLenses))));
        mpEngine->setCuvetteType(tpCuvetteType(new tcCuvetteType("C", tcSettings::getSettings(lcCuvettes))));
        mpEngine->setPosition1(kPos1);
        mpEngine->setPosition2(kPos2);
        mpEngine->setDataType(tnSystem::eGroupIndex);
        mpEngine->setWorkRequestName("WR17");
        mpEngine->setLensLot("A5");
        // With either flag false the run would ask the operator or abort instead of going on to
        // the measurement, unless it plays back.
        mpEngine->setTemperatureOk(true);
        mpEngine->setXyInRoi(true);
        mpRig.reset(new tcStageRig(mpEngine.get(), mcModel, anSeed));
    }

    // Also returns true when the run aborts, so callers that need a result check mvComplete or
    // mvAborts as well.
    bool runToEnd(int anMax = 2000)
    {
        return mpRig->runUntil([this] { return mpRig->mnDone > 0 || !mpRig->mvAborts.isEmpty(); }, anMax);
    }

    // Only the scans from the centre and from position 2 enter; those of the two waits do not. The
    // model gives gaps in micrometres, which are divided by 1000 to match the peaks in
    // millimetres.
    tcLensValues checked() const
    {
        const QList<QVector<double>> centre = mpRig->mvTaken.value(kCentre);
        const QList<QVector<double>> off = mpRig->mvTaken.value(kOff);
        const int n = mpEngine->numAve();
        return tcChecker::formula(tcChecker::stepMean(centre, n, tcChecker::xt), tcChecker::stepMean(centre, n, tcChecker::xl),
                                  tcChecker::stepMean(centre, n, tcChecker::x2), tcChecker::stepMean(off, n, tcChecker::xsOf),
                                  mcModel.gapUm(kPos1) / 1000.0, mcModel.gapUm(kPos2, true) / 1000.0);
    }

    // Relies on the refractive-index controller being the last one created; any other type there
    // would make the cast return null.
    tcRIController* ri() const { return qobject_cast<tcRIController*>(mpEngine->controllers().last()); }

    tcLensModel mcModel;
    std::unique_ptr<tcCalcEngine> mpEngine;
    std::shared_ptr<tcScriptedPrompt> mpPrompt;
    std::shared_ptr<tcFixedClock> mpClock;
    std::unique_ptr<tcStageRig> mpRig;
};

TEST_F(tcRunTest, RunContextCarriesWhatTheRunWasStartedWithAndWhatItProduced)
{
    setValue("instrument/instrumentId", "QR-0042");
    setValue("instrument/calibDate", "2026-01-15");
    prepare();
    mpEngine->setLensName("Toric 3");
    mpEngine->setLensNumber("0007");
    mpEngine->setOperatorName("jdoe");
    mpEngine->setWorkRequestName("WR/17");
    mpEngine->setTemperatures({{8, 24.5}});
    tcRunContext lcAtEnd;
    QList<tpMeasurementStep> lvSteps;
    tpMeasurement lpScan1, lpScan2;
    // The context is copied inside the signal, so the test sees just what a receiver of the result
    // can read from the engine at that moment, not what is left after the sequence has ended.
    QObject::connect(mpEngine.get(), &tcCalcEngine::measurementComplete, [&](tpMeasurement) {
        lcAtEnd = mpEngine->runContext();
        lvSteps = mpEngine->stepList();
        lpScan1 = mpEngine->lastWaveform(true);
        lpScan2 = mpEngine->lastWaveform(false);
    });
    mpEngine->start(tcCalcEngine::eCalcRI);
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(mpRig->mvComplete.size(), 1);

    EXPECT_EQ(lcAtEnd.position1(), kPos1);
    EXPECT_EQ(lcAtEnd.position2(), kPos2);
    EXPECT_EQ(lcAtEnd.lensLot(), "A5");
    EXPECT_EQ(lcAtEnd.lensName(), "Toric 3");
    EXPECT_EQ(lcAtEnd.lensNumber(), "0007");
    EXPECT_EQ(lcAtEnd.operatorName(), "jdoe");
    EXPECT_EQ(lcAtEnd.workRequestName(), "WR/17");
    EXPECT_EQ(lcAtEnd.workRequestDirName(), mpEngine->workRequestDirName());
    EXPECT_FALSE(lcAtEnd.workRequestDirName().contains('/')) << "one folder, never a path";
    ASSERT_TRUE(lcAtEnd.lensType());
    EXPECT_EQ(lcAtEnd.lensType()->name(), "L");
    ASSERT_TRUE(lcAtEnd.cuvetteType());
    EXPECT_EQ(lcAtEnd.cuvetteType()->name(), "C");
    EXPECT_EQ(lcAtEnd.dataType(), int(tnSystem::eGroupIndex));
    EXPECT_EQ(lcAtEnd.channel(), 0);
    EXPECT_FALSE(lcAtEnd.playbackMode());
    EXPECT_EQ(QList<int>({lcAtEnd.numWait(), lcAtEnd.numWait2(), lcAtEnd.numBlock(), lcAtEnd.numAve()}),
              QList<int>({60, 12, 10, 6})) << "the counts as loaded for the run";
    EXPECT_EQ(lcAtEnd.instrumentId(), "QR-0042");
    EXPECT_EQ(lcAtEnd.instrumentCalibDate(), "2026-01-15");
    EXPECT_EQ(lcAtEnd.version(), versionString(false));
    EXPECT_EQ(lcAtEnd.startTime(), mpClock->mcNow);
    EXPECT_EQ(lcAtEnd.startTimeText(), "03-04-2026 05:06:07");
    EXPECT_EQ(lcAtEnd.finalResult(), mpRig->mvComplete.first());
    ASSERT_FALSE(lvSteps.isEmpty());
    EXPECT_EQ(lcAtEnd.stepList(), lvSteps);
    EXPECT_EQ(lcAtEnd.stepList().first()->name(), kWait);
    EXPECT_EQ(lcAtEnd.temperatures(), (QMap<int, double>{{8, 24.5}}));
    ASSERT_TRUE(lpScan1 && lpScan2);
    EXPECT_EQ(lcAtEnd.lastScan(true), lpScan1) << "the last raw scan on the lens";
    EXPECT_EQ(lcAtEnd.lastScan(false), lpScan2) << "the last raw scan beside it";
    EXPECT_NE(lpScan1, lpScan2);
}

TEST_F(tcRunTest, RunContextHandsTheOperatorsChoicesToTheEngine)
{
    tcRunContext lcChosen;
    lcChosen.setPosition1(QPointF(1.5, 2.5));
    lcChosen.setPosition2(QPointF(3.5, 2.5));
    lcChosen.setCurrentPosition(QPointF(1.5, 2.0));
    lcChosen.setLensLot("B9");
    lcChosen.setLensName("Sphere");
    lcChosen.setLensNumber("12");
    lcChosen.setOperatorName("op");
    lcChosen.setWorkRequestName("W1");
    lcChosen.setDataType(tnSystem::eRefractiveIndex);
    lcChosen.setChannel(2);
    lcChosen.setPlaybackMode(true);
    lcChosen.setPlaybackXS(0.75);
    // There is no prepare in this test: the engine gets its values only through the context, and
    // no lens or cuvette type is set, which is why both read back empty.
    mpEngine->setRunContext(lcChosen);

    const tcRunContext c = mpEngine->runContext();
    EXPECT_EQ(c.position1(), QPointF(1.5, 2.5));
    EXPECT_EQ(c.position2(), QPointF(3.5, 2.5));
    EXPECT_EQ(c.currentPosition(), QPointF(1.5, 2.0));
    EXPECT_EQ(QStringList({c.lensLot(), c.lensName(), c.lensNumber(), c.operatorName(), c.workRequestName()}),
              QStringList({"B9", "Sphere", "12", "op", "W1"}));
    EXPECT_EQ(c.workRequestDirName(), "WR_W1");
    EXPECT_FALSE(c.lensType());
    EXPECT_FALSE(c.cuvetteType());
    EXPECT_EQ(c.dataType(), int(tnSystem::eRefractiveIndex));
    EXPECT_EQ(mpEngine->channel(), 2);
    EXPECT_TRUE(mpEngine->playbackMode());
    EXPECT_DOUBLE_EQ(c.playbackXS(), 0.75);
    EXPECT_FALSE(c.finalResult()) << "no run yet";
    EXPECT_TRUE(c.stepList().isEmpty());
}

TEST_F(tcRunTest, NoiseFreeRunMatchesCheckerExactly)
{
    prepare();
    mpEngine->start(tcCalcEngine::eCalcRI);
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(mpRig->mvAborts.isEmpty()) << mpRig->mvAborts.join("; ").toStdString();
    EXPECT_EQ(mpRig->mvStates, QStringList({kWait, kCentre, "Moving to position 2", kWait2, kOff, "Computing result",
                                            "Resetting to start...", "Complete"}));
    EXPECT_EQ(mpRig->mvMoves, QList<QPointF>({kPos1, kPos2, kPos1}));
    // A wait takes its scan count from numWait or numWait2, a measuring step takes numBlock *
    // numAve = 10 * 6.
    EXPECT_EQ(mpRig->mvTaken.value(kWait).size(), 60);
    EXPECT_EQ(mpRig->mvTaken.value(kCentre).size(), 60);
    EXPECT_EQ(mpRig->mvTaken.value(kWait2).size(), 12);
    EXPECT_EQ(mpRig->mvTaken.value(kOff).size(), 60);
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone);

    ASSERT_EQ(mpRig->mvComplete.size(), 1);
    const tpMeasurement r = mpRig->mvComplete.first();
    EXPECT_EQ(r, ri()->finalResult());
    EXPECT_EQ(r->type(), tcMeasurement::eMeasFinal);
    EXPECT_EQ(r->status(), 1);
    EXPECT_EQ(r->activePeaksMM().size(), 32);
    // 10 + 10 + 2 + 10 block averages, then the final result, each announced once.
    EXPECT_EQ(mpRig->mvAnnounced.size(), 33);
    EXPECT_EQ(mpRig->mvAnnounced.last(), r);

    const tcLensValues c = checked();
    // Compared as float because the record stores single precision; EXPECT_FLOAT_EQ allows 4 units
    // in the last place.
    EXPECT_FLOAT_EQ(float(r->salineRI()), float(c.ns));
    EXPECT_FLOAT_EQ(float(r->lensRI()), float(c.nl));
    EXPECT_FLOAT_EQ(float(r->lensCT()), float(c.ct));
    EXPECT_FLOAT_EQ(float(r->pSag()), float(c.psag));
    // And the model itself comes back.
    EXPECT_NEAR(r->salineRI(), mcModel.ns, 2e-7);
    // Near 1.4 neighbouring floats are about 1.2e-7 apart, so 2e-7 leaves room for hardly more
    // than one rounding step.
    EXPECT_NEAR(r->lensRI(), mcModel.nl, 2e-7);
    EXPECT_NEAR(r->lensCT(), mcModel.ct, 1e-7);
    EXPECT_NEAR(r->pSag(), mcModel.h, 2e-7);
    EXPECT_EQ(r->lensDiameter(), 14.0);
    EXPECT_EQ(qobject_cast<tcRiResultsWidget*>(ri()->resultsWidget())->ri(), QString::number(r->lensRI(), 'f', 5));
    EXPECT_EQ(ri()->progressPercent(), 100);
    EXPECT_EQ(ri()->state(), tcRIController::eIdle);
}

TEST_F(tcRunTest, NoisyRunWithinSensitivityTolerances)
{
    mcModel.sigma = 0.0003;   // 0.3 um per peak
    mcModel.driftA = 0.020;   // 20 um settling of the gap after each arrival
    mcModel.driftTau = 0.1;   // seconds
    prepare(12345);
    mpEngine->start(tcCalcEngine::eCalcRI);
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(mpRig->mvComplete.size(), 1) << mpRig->mvAborts.join("; ").toStdString();
    const tpMeasurement r = mpRig->mvComplete.first();
    const tcLensValues c = checked();
    // The checker works on the same noisy peaks, so agreement stays within float precision; the
    // noise only matters in the comparison with the model below.
    EXPECT_FLOAT_EQ(float(r->lensRI()), float(c.nl));
    EXPECT_FLOAT_EQ(float(r->salineRI()), float(c.ns));
    EXPECT_FLOAT_EQ(float(r->lensCT()), float(c.ct));
    EXPECT_FLOAT_EQ(float(r->pSag()), float(c.psag));

    // Tolerances against the model from the formulas' sensitivities: each OPD is a difference
    // of two peaks averaged over N scans, so its error is sigma*sqrt(2/N); the drift left
    // after the shortest wait adds ns*A*exp(-t/tau) to XT and XS.
    const double d01 = mcModel.gapUm(kPos1) / 1000.0, d02 = mcModel.gapUm(kPos2, true) / 1000.0;
    const QVector<double> p = mpRig->mcGen.idealLensPeaks(kPos1);
    const QVector<double> q = mpRig->mcGen.idealSalinePeaks(kPos2);
    const double X[4] = {p[4] - p[1], p[3] - p[2], p[4] - p[3], q[2] - q[1]};
    // numWait2 is 12, the shorter of the two waits, so the less settled arrival bounds the drift
    // for both positions.
    const double tWait = double(float(12) * cnScanSeconds);
    const double drift = mcModel.ns * mcModel.driftA * std::exp(-tWait / mcModel.driftTau);
    const double sd = mcModel.sigma * std::sqrt(2.0 / 60.0);
    // Same order as X: XT, XL, X2, XS. sd is 0.0003 * sqrt(2 / 60), about 0.000055 mm, and five of
    // them are allowed. The drift changes the gap, so only XT and XS, which span it, get the extra
    // term.
    const double err[4] = {5 * sd + drift, 5 * sd, 5 * sd, 5 * sd + drift};
    double tol[4] = {0, 0, 0, 0};
    const tcLensValues truth = tcChecker::formula(X[0], X[1], X[2], X[3], d01, d02);
    for (int i = 0; i < 4; ++i)
    {
        // Each input is shifted alone by h, and the change of a result divided by h estimates its
        // sensitivity. The magnitudes are added, so the tolerance covers the case where all four
        // errors push the same way.
        double Y[4] = {X[0], X[1], X[2], X[3]};
        const double h = 1e-7;
        Y[i] += h;
        const tcLensValues v = tcChecker::formula(Y[0], Y[1], Y[2], Y[3], d01, d02);
        tol[0] += std::fabs((v.ns - truth.ns) / h) * err[i];
        tol[1] += std::fabs((v.nl - truth.nl) / h) * err[i];
        tol[2] += std::fabs((v.ct - truth.ct) / h) * err[i];
        tol[3] += std::fabs((v.psag - truth.psag) / h) * err[i];
    }
    EXPECT_NEAR(r->salineRI(), mcModel.ns, tol[0] + 1e-6);
    EXPECT_NEAR(r->lensRI(), mcModel.nl, tol[1] + 1e-6);
    EXPECT_NEAR(r->lensCT(), mcModel.ct, tol[2] + 1e-6);
    EXPECT_NEAR(r->pSag(), mcModel.h, tol[3] + 1e-6);
    EXPECT_LT(tol[1], 0.01) << "the tolerance must still mean something";
}

TEST_F(tcRunTest, ScanSignalsComeBeforeTheQueuedBlockAverage)
{
    prepare();
    // No records of another channel and no empty ones in between, so that five steps mean five
    // scans taken.
    mpRig->mnOtherEvery = 0;
    mpRig->mnEmptyEvery = 0;
    QStringList events;
    QObject::connect(mpEngine.get(), &tcCalcEngine::calcComplete, [&](tpMeasurement) { events << "calc"; });
    // Only a scan carries raw data; a block average has none, which is how the two are told apart.
    QObject::connect(mpEngine.get(), &tcCalcEngine::newMeasurement,
            [&](tpMeasurement m) { events << (m->data() ? "scan" : QString("block %1").arg(m->blockId())); });
    mpEngine->start(tcCalcEngine::eCalcRI);
    ASSERT_TRUE(mpRig->runUntil([&] { return mpRig->mvStates.contains(kWait); }, 20));
    for (int i = 0; i < 5; ++i)
        mpRig->step();
    events.clear();
    // The sixth scan completes block 0.
    tpDataOtg lpData = mpRig->mcGen.lensScan(kPos1, 100);
    // Called directly, without the event loop: what is emitted during the call shows up at once,
    // while the block average is already stored in the step but announced only when processEvents
    // delivers the queued signal.
    mpEngine->onNewOtgData(lpData);
    EXPECT_EQ(events, QStringList({"calc", "scan"}));
    EXPECT_EQ(ri()->step(tcRIController::ePreMeasureWait)->blockAverages().size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(events, QStringList({"calc", "scan", "block 0"}));
}

TEST_F(tcRunTest, WrongPeakCountIsReportedUnlessPlayingBack)
{
    prepare();
    mpRig->mnOtherEvery = 0;
    mpRig->mnEmptyEvery = 0;
    mpEngine->start(tcCalcEngine::eCalcRI);
    ASSERT_TRUE(mpRig->runUntil([&] { return mpRig->mvStates.contains(kWait); }, 20));
    // The spies start only now, so signals from the way to position 1 are not counted.
    QSignalSpy lcPeak(mpEngine.get(), &tcCalcEngine::peakError);
    QSignalSpy lcInfo(mpEngine.get(), &tcCalcEngine::measurementInfo);
    QSignalSpy lcCalc(mpEngine.get(), &tcCalcEngine::calcComplete);
    tpDataOtg lpFour = mpRig->mcGen.salineScan(kPos2, 0); // 3 walls above threshold
    mpEngine->onNewOtgData(lpFour);
    ASSERT_EQ(lcPeak.count(), 1);
    EXPECT_EQ(lcPeak[0][0].toInt(), 5);
    EXPECT_EQ(mpRig->mvErrors.last(), "Wrong # peaks... wanted 5 got 3");
    EXPECT_EQ(lcInfo.count(), 1);
    // The scan showed 3 peaks where a wait on the lens needs 5. It was rejected, so the progress
    // text still says measurement 0 of 60.
    EXPECT_TRUE(lcInfo[0][0].toString().startsWith("Pre-measure wait block 1 of 10 [measurement 0 of 60] : "));
    EXPECT_EQ(lcCalc.count(), 0);
    mpEngine->setPlaybackMode(true);
    mpEngine->onNewOtgData(mpRig->mcGen.salineScan(kPos2, 0));
    EXPECT_EQ(lcCalc.count(), 1) << "in playback every scan is taken";
    EXPECT_EQ(lcPeak.count(), 1);
}

TEST_F(tcRunTest, ScansDuringMovesAndTheComputationAreNotTakenEvenInPlayback)
{
    prepare();
    mpRig->mbCancelOnAbort = false;
    mpRig->mnOtherEvery = 0;
    mpRig->mnEmptyEvery = 0;
    // Playback takes scans of any peak count: only the state decides here.
    mpEngine->setPlaybackMode(true);
    // In millimetres: the model's saline index times the gap at position 2, which is the XS that
    // scans beside the lens would show.
    mpEngine->setPlaybackXS(mcModel.ns * mcModel.gapUm(kPos2, true) / 1000.0);
    int lnScans = 0;
    QObject::connect(mpEngine.get(), &tcCalcEngine::newMeasurement, [&](tpMeasurement m) {
        if (m->data())
            ++lnScans;
    });
    mpEngine->start(tcCalcEngine::eCalcRI);
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(mpRig->mvAborts.isEmpty()) << mpRig->mvAborts.join("; ").toStdString();
    QStringList lvStates = mpRig->mvTaken.keys();
    lvStates.sort();
    // Sorted, the capital C of Center comes before the small p of position, and the shorter wait
    // text before the longer one.
    EXPECT_EQ(lvStates, QStringList({kCentre, kOff, kWait, kWait2}));
    int lnTaken = 0;
    for (const QList<QVector<double>>& lv : mpRig->mvTaken)
        lnTaken += lv.size();
    EXPECT_EQ(lnTaken, 60 + 60 + 12 + 60);
    // Every wrapped scan is announced, also the 9 not taken: 3 on the way to position 1, 2 more on
    // the way to position 2 (the rig counts the scan that asked for the move), 1 in "Computing
    // result" (it starts the move back), 2 more on the way back and 1 in "Complete".
    EXPECT_EQ(lnScans, mpEngine->scanCounter());
    EXPECT_EQ(lnScans - lnTaken, 3 + 2 + 1 + 2 + 1);
    EXPECT_EQ(mpRig->mvComplete.size(), 1);
}

TEST_F(tcRunTest, OtherChannelsEmptyRecordsAndIdleMode)
{
    prepare();
    QSignalSpy lcNew(mpEngine.get(), &tcCalcEngine::newMeasurement);
    QSignalSpy lcCalc(mpEngine.get(), &tcCalcEngine::calcComplete);
    QSignalSpy lcErr(mpEngine.get(), &tcCalcEngine::errString);
    // A record of another channel is dropped without a newMeasurement signal and without being
    // counted.
    mpEngine->onNewOtgData(mpRig->mcGen.otherChannelScan());
    EXPECT_EQ(lcNew.count(), 0);
    tpDataOtg lpEmpty = mpRig->mcGen.emptyScan();
    // An empty record is reported with its scan_index and not counted, so the first real scan
    // below still gets sequence 0.
    mpEngine->onNewOtgData(lpEmpty);
    ASSERT_EQ(lcErr.count(), 1);
    EXPECT_EQ(lcErr[0][0].toString(), QString("Scan %1 - data has no peaks").arg(lpEmpty->scan_index));
    EXPECT_EQ(mpEngine->scanCounter(), 0);
    mpEngine->onNewOtgData(mpRig->mcGen.lensScan(kPos1, 0));
    EXPECT_EQ(lcNew.count(), 1);
    EXPECT_EQ(lcCalc.count(), 0) << "idle mode takes nothing";
    EXPECT_EQ(mpEngine->scanCounter(), 1);
    EXPECT_EQ(lcNew[0][0].value<tpMeasurement>()->sequence(), 0);
    // A null record has to be tolerated; the check is simply that the call returns.
    mpEngine->onNewOtgData(tpDataOtg());

    // Controllers in creation order: map, spot, generic, then the refractive-index one.
    const QVector<tcMeasurementController*> lvControllers = mpEngine->controllers();
    ASSERT_EQ(lvControllers.size(), 4);
    EXPECT_EQ(lvControllers[0], static_cast<tcMeasurementController*>(mpEngine->mapController()));
    EXPECT_EQ(lvControllers[1], static_cast<tcMeasurementController*>(mpEngine->spotController()));
    // The class name is compared because the other controllers derive from this class, so a cast
    // would accept them too.
    EXPECT_STREQ(lvControllers[2]->metaObject()->className(), "tcMeasurementController");
    EXPECT_EQ(lvControllers[3], static_cast<tcMeasurementController*>(ri()));
    EXPECT_EQ(mpEngine->activeController(), lvControllers[2]);

    // KVT mode in the refractive-index application runs the idle controller.
    mpEngine->start(tcCalcEngine::eCalcKvt);
    EXPECT_EQ(mpEngine->activeController(), lvControllers[2]);
    mpEngine->onNewOtgData(mpRig->mcGen.lensScan(kPos1, 0));
    EXPECT_EQ(lcCalc.count(), 0);
}

TEST_F(tcRunTest, TemperatureQuestionNoAbortsYesRestarts)
{
    prepare();
    mpEngine->setTemperatureOk(false);
    // One answer for each question: the first goes on waiting, the second gives up.
    mpPrompt->mvAnswers = {true, false};
    mpEngine->start(tcCalcEngine::eCalcRI);
    ASSERT_TRUE(runToEnd(1000));
    ASSERT_EQ(mpPrompt->mvAsked.size(), 2);
    EXPECT_EQ(mpPrompt->mvAsked[0],
              "Invalid Temperature|The Lens RI temperature is not within the specified range.\n Would you like to continue waiting?");
    EXPECT_EQ(mpRig->mvAborts, QStringList({"Measurement Cancelled."}));
    // Yes started the sequence again from position 1.
    EXPECT_EQ(mpRig->mvMoves, QList<QPointF>({kPos1, kPos1}));
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone);
    EXPECT_EQ(mpRig->mvStates.count(kCentre), 0);
}

TEST_F(tcRunTest, StageOutsideTheRegionAborts)
{
    prepare();
    mpEngine->setXyInRoi(false);
    mpEngine->start(tcCalcEngine::eCalcRI);
    ASSERT_TRUE(runToEnd(1000));
    EXPECT_EQ(mpRig->mvAborts, QStringList({"XY Position is not within the ROI specified for this cuvette."}));
    EXPECT_TRUE(mpPrompt->mvAsked.isEmpty());
}

TEST_F(tcRunTest, UnsettledWaitAsksOnceWhileScansKeepComing)
{
    mcModel.driftA = 0.5;   // far from settled after the short wait
    mcModel.driftTau = 3;
    // 12 scans make only 2 blocks of 6 for the wait to judge.
    setValue("numWait", 12);
    prepare();
    mpRig->mbCancelOnAbort = false;
    int lnFedWhileOpen = 0;
    mpPrompt->mfWhileOpen = [&] {
        // A modal box runs a nested event loop: records keep arriving meanwhile.
        for (int i = 0; i < 25; ++i, ++lnFedWhileOpen)
            mpRig->step();
    };
    // Only one answer is scripted; once the list is used up the prompt answers with abort.
    mpPrompt->mvAnswers = {true}; // Restart, then Abort
    mpEngine->start(tcCalcEngine::eCalcRI);
    ASSERT_TRUE(mpRig->runUntil([&] { return mpPrompt->mvAsked.size() >= 2; }, 1000));
    EXPECT_EQ(mpPrompt->mnMaxOpen, 1) << "no question on top of an open question";
    EXPECT_EQ(mpPrompt->mvAsked[0],
              "Measurement|Max blocks of OPDT data is reached before the initialization threshold is achieved.");
    // Without scans fed during the question the check of mnMaxOpen would prove nothing.
    EXPECT_GT(lnFedWhileOpen, 0);
    EXPECT_EQ(mpRig->mvMoves.count(kPos1), 2) << "Restart moves to position 1 again";
    EXPECT_EQ(mpRig->mvAborts, QStringList({"Initialization threshold is NOT achieved"}));
    EXPECT_EQ(mpRig->mvStates.count(kCentre), 0);
}

TEST_F(tcRunTest, ShortWaitsOpenTheQuestionAtOnceAndSkipThroughPosition2)
{
    // 5 scans are less than one block of 6, so integer division gives the wait 5 / 6 = 0 blocks.
    setValue("numWait", 5);
    prepare();
    mpEngine->start(tcCalcEngine::eCalcRI);
    // Arrival at position 1: the 0-block wait is complete and has no XT history.
    ASSERT_TRUE(mpRig->runUntil([&] { return !mpPrompt->mvAsked.isEmpty(); }, 10));
    EXPECT_TRUE(mpRig->mvTaken.value(kWait).isEmpty());
    EXPECT_EQ(mpRig->mvAborts, QStringList({"Initialization threshold is NOT achieved"}));

    setValue("numWait", 60);
    // Now the second wait is the one with 0 blocks. Unlike the first it does not stop the run: its
    // state is passed through without a scan, and the measurement beside the lens follows. The
    // changed counts take effect with the next start.
    setValue("numWait2", 5);
    prepare();
    mpEngine->start(tcCalcEngine::eCalcRI);
    ASSERT_TRUE(runToEnd());
    const int i = mpRig->mvStates.indexOf("Moving to position 2");
    ASSERT_GE(i, 0);
    EXPECT_EQ(mpRig->mvStates.mid(i, 3), QStringList({"Moving to position 2", kWait2, kOff}));
    EXPECT_TRUE(mpRig->mvTaken.value(kWait2).isEmpty());
    EXPECT_EQ(mpRig->mvComplete.size(), 1);
}

TEST_F(tcRunTest, ZeroCountsRefuseTheStart)
{
    for (const char* key : {"numAve", "numBlock"})
    {
        // Both counts are restored first, so each round has exactly one zero.
        setValue("numAve", 6);
        setValue("numBlock", 10);
        setValue(key, 0);
        prepare();
        mpEngine->start(tcCalcEngine::eCalcRI);
        ASSERT_TRUE(runToEnd(100));
        ASSERT_EQ(mpRig->mvAborts.size(), 1) << key;
        EXPECT_TRUE(mpRig->mvAborts[0].startsWith("Invalid measurement settings: numAve = ")) << key;
        EXPECT_TRUE(mpRig->mvMoves.isEmpty());
        EXPECT_TRUE(mpRig->mvTaken.isEmpty());
    }
}

TEST_F(tcRunTest, CancelMidRunThenStartAgain)
{
    prepare();
    mpEngine->start(tcCalcEngine::eCalcRI);
    // 7 scans are one full block and one scan of the next, so the cancel hits a step with both
    // finished and open data.
    ASSERT_TRUE(mpRig->runUntil([&] { return mpRig->mvTaken.value(kCentre).size() >= 7; }, 500));
    const tpMeasurementStep lpOld = ri()->step(tcRIController::eMeasureCenter);
    mpEngine->cancel();
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone);
    const int lnTaken = mpRig->mvTaken.value(kCentre).size();
    const int lnStates = mpRig->mvStates.size();
    // Scans go on arriving after the cancel; neither the taken scans nor the states may grow.
    for (int i = 0; i < 100; ++i)
        mpRig->step();
    EXPECT_EQ(mpRig->mvTaken.value(kCentre).size(), lnTaken);
    EXPECT_EQ(mpRig->mvStates.size(), lnStates);
    EXPECT_EQ(mpRig->mnDone, 0);

    // Cleared so that the final count of 60 belongs to the second run alone.
    mpRig->mvTaken.clear();
    mpEngine->start(tcCalcEngine::eCalcRI);
    EXPECT_NE(ri()->step(tcRIController::eMeasureCenter), lpOld);
    EXPECT_EQ(ri()->step(tcRIController::eMeasureCenter)->measurements().size(), 0);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(mpRig->mvComplete.size(), 1);
    EXPECT_EQ(mpRig->mvTaken.value(kCentre).size(), 60);
}

TEST_F(tcRunTest, ProgressOfADefaultRun)
{
    setValue("numWait", 6000);
    setValue("numWait2", 1200);
    setValue("numBlock", 200);
    prepare();
    mpEngine->start(tcCalcEngine::eCalcRI);
    EXPECT_EQ(mpEngine->progressPercent(), 0);
    // The run plans 6000 + 200 * 6 + 1200 + 200 * 6 = 9600 scans, and the estimate is there before
    // the first of them has come.
    EXPECT_EQ(mpEngine->remainingTimeText(), "8m 3s remaining");
    EXPECT_EQ(mpEngine->stepList().size(), 5);
}

TEST_F(tcRunTest, PerRunLogFileNameAndContent)
{
    setValue("logAll", true);
    setValue("LogDir", path("logroot"));
    prepare();
    // Used as they are, the slashes and dots would lead out of the log folder; the canonical path
    // below shows that the file stays under logs.
    mpEngine->setWorkRequestName("17/../../x");
    mpEngine->start(tcCalcEngine::eCalcRI);
    const QString lcWr = sanitizeFileNamePart("17/../../x");
    const QString lcExpected = path("logroot") + "/logs/WR_" + lcWr + "/WR_" + lcWr + "_LotA5_measurements.txt";
    EXPECT_EQ(mpEngine->logFileName(), lcExpected);
    EXPECT_TRUE(QFileInfo(lcExpected).canonicalFilePath().startsWith(QFileInfo(path("logroot")).canonicalFilePath() + "/logs/"));
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(mpRig->mvComplete.size(), 1);
    EXPECT_EQ(mpEngine->logDevice(), nullptr) << "the result closes the log";

    // A second run of the same work request and lot appends to the same file.
    mpEngine->start(tcCalcEngine::eCalcRI);
    ASSERT_TRUE(mpRig->runUntil([&] { return mpRig->mvComplete.size() == 2; }, 2000));

    QFile lcFile(lcExpected);
    ASSERT_TRUE(lcFile.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString lcText = QString::fromUtf8(lcFile.readAll());
    // The banner is framed by rows of 54 number signs and carries the time of the test clock, so
    // it can be predicted exactly and counted once for each run.
    const QString lcBanner = QString(54, '#') + "\n#\n# " + mpClock->mcNow.toString(Qt::TextDate) + "\n#\n" + QString(54, '#') + "\n";
    EXPECT_TRUE(lcText.startsWith(lcBanner));
    EXPECT_EQ(lcText.count(lcBanner), 2);

    // Searching from index 1 skips the banner at the start and finds that of the second run, so
    // lcRun holds the first run only.
    const QString lcRun = lcText.mid(0, lcText.indexOf(lcBanner, 1));
    QStringList lvHeaders;
    QRegularExpressionMatchIterator it = QRegularExpression("^\\[(.*)\\]$", QRegularExpression::MultilineOption).globalMatch(lcRun);
    while (it.hasNext())
        lvHeaders << it.next().captured(1);
    // 60 + 60 + 12 + 60 scans, 32 block averages, 4 step averages, the result.
    ASSERT_EQ(lvHeaders.size(), 192 + 32 + 4 + 1);
    EXPECT_EQ(lvHeaders[0], "Pre-measure wait WAIT 0 0");
    // A header ends with block and index: scans 0 to 5 of block 0, then its average, then block 1
    // starts over at index 0.
    EXPECT_EQ(lvHeaders[5], "Pre-measure wait WAIT 0 5");
    EXPECT_EQ(lvHeaders[6], "Pre-measure wait MBLOCK 0 0");
    EXPECT_EQ(lvHeaders[7], "Pre-measure wait WAIT 1 0");
    EXPECT_EQ(lvHeaders.count("Measuring Center position MBLOCK 9 0"), 1);
    // The step averages are not written as each step ends but together at the end, just before the
    // result.
    EXPECT_EQ(lvHeaders.mid(lvHeaders.size() - 5),
              QStringList({"Pre-measure wait AVE 0 0", "Measuring Center position AVE 0 0",
                           "Pre-measure wait for position 2 AVE 0 0", "Measuring position 2 AVE 0 0",
                           "Computing result FINAL 0 0"}));
    EXPECT_TRUE(lcRun.contains(QString("mnLensRI=%1\n").arg(mpRig->mvComplete[0]->lensRI(), 0, 'f', 6)));
}

// The per-run log of a whole run is byte for byte the file an earlier build wrote for the
// same scans (data/run_log_golden.txt; QUOR_WRITE_GOLDEN=1 writes it anew). Only the times
// the scans were taken are real ones, not the test clock's: each must read back as a time of
// this run, and is set aside before the comparison.
TEST_F(tcRunTest, PerRunLogIsByteForByteTheRecordedOne)
{
    setValue("logAll", true);
    setValue("LogDir", path("logroot"));
    prepare();
    // The text form of a time has whole seconds, so a stamp may read back up to a second before
    // its true time; the extra second on each side allows for that.
    const QDateTime lcStart = QDateTime::currentDateTime().addSecs(-1);
    mpEngine->start(tcCalcEngine::eCalcRI);
    const QString lcName = mpEngine->logFileName();
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(mpRig->mvComplete.size(), 1);
    const QDateTime lcEnd = QDateTime::currentDateTime().addSecs(1);

    QFile lcFile(lcName);
    ASSERT_TRUE(lcFile.open(QIODevice::ReadOnly));
    const QByteArray lcStampKey("mcTimestamp=");
    const QByteArray lcEngineTime = lcStampKey + mpClock->mcNow.toString(Qt::TextDate).toLatin1();
    QList<QByteArray> lvLines = lcFile.readAll().split('\n');
    int lnStamps = 0, lnTaken = 0;
    for (QByteArray& lcLine : lvLines)
    {
        if (!lcLine.startsWith(lcStampKey))
            continue;
        ++lnStamps;
        if (lcLine == lcEngineTime)
            continue;   // stamped by the engine's clock, which the test drives
        const QDateTime lcTaken = QDateTime::fromString(QString::fromLatin1(lcLine.mid(lcStampKey.size())), Qt::TextDate);
        ASSERT_TRUE(lcTaken.isValid()) << lcLine.toStdString();
        ASSERT_TRUE(lcTaken >= lcStart && lcTaken <= lcEnd) << lcLine.toStdString();
        // The recorded file holds the same placeholder, so the line still takes part in the
        // comparison and a missing or extra stamp shows up.
        lcLine = lcStampKey + "(time taken)";
        ++lnTaken;
    }
    EXPECT_EQ(lnStamps, 192 + 32 + 4 + 1);
    EXPECT_GE(lnTaken, 192) << "the scans are stamped as they come";
    const QByteArray lcBytes = lvLines.join('\n');

    QFile lcGolden(QUOR_RUN_LOG_GOLDEN);
    // Writing the file anew ends the test here without a comparison, so only a run without the
    // variable checks anything.
    if (qEnvironmentVariableIsSet("QUOR_WRITE_GOLDEN"))
    {
        ASSERT_TRUE(lcGolden.open(QIODevice::WriteOnly));
        lcGolden.write(lcBytes);
        return;
    }
    ASSERT_TRUE(lcGolden.open(QIODevice::ReadOnly));
    const QList<QByteArray> lvGolden = lcGolden.readAll().split('\n');
    int lnLine = 0;
    // Stops at the first line that differs or at the end of the shorter file. lnLine reaches the
    // recorded size only if all recorded lines match, and the size check at the end catches lines
    // the log has in addition. value() gives an empty text past the end, so the message can be
    // built even when one file has run out.
    while (lnLine < lvLines.size() && lnLine < lvGolden.size() && lvLines[lnLine] == lvGolden[lnLine])
        ++lnLine;
    EXPECT_EQ(lnLine, lvGolden.size()) << "first difference in line " << lnLine + 1 << ": \""
                                       << lvLines.value(lnLine).toStdString() << "\", recorded \""
                                       << lvGolden.value(lnLine).toStdString() << "\"";
    EXPECT_EQ(lvLines.size(), lvGolden.size());
}

TEST_F(tcRunTest, LogFileNameGivenEarlierIsKeptUntilCancelAndLogAllOffLeavesTheLogAlone)
{
    setValue("logAll", true);
    setValue("LogDir", path("logroot"));
    prepare();
    const QString lcOwn = path("own.txt");
    // A name set before the start takes the place of the composed one, so nothing is created under
    // LogDir.
    mpEngine->setLogFileName(lcOwn);
    mpEngine->start(tcCalcEngine::eCalcRI);
    EXPECT_EQ(mpEngine->logFileName(), lcOwn);
    ASSERT_NE(mpEngine->logDevice(), nullptr);
    // The cast relies on the log device being a QFile.
    EXPECT_EQ(static_cast<QFile*>(mpEngine->logDevice())->fileName(), lcOwn);
    // A second start without a cancel reuses the name and opens the same file again.
    mpEngine->start(tcCalcEngine::eCalcRI);
    EXPECT_EQ(mpEngine->logFileName(), lcOwn);
    EXPECT_FALSE(QDir(path("logroot")).exists()) << "no name was composed";
    // cancel clears only the name; the file stays open.
    mpEngine->cancel();
    EXPECT_TRUE(mpEngine->logFileName().isEmpty());
    ASSERT_NE(mpEngine->logDevice(), nullptr);
    {
        QFile lcFile(lcOwn);
        ASSERT_TRUE(lcFile.open(QIODevice::ReadOnly | QIODevice::Text));
        // The engine still has the file open at this point, so both banners must already have
        // reached the disk.
        EXPECT_EQ(QString::fromUtf8(lcFile.readAll()).count(QString(54, '#') + "\n#\n# "), 2);
    }

    // With logAll off a start neither opens nor closes a log (the window's own log stays).
    setValue("logAll", false);
    mpEngine->setLogFile(path("window.csv"));
    QIODevice* lpWindowLog = mpEngine->logDevice();
    ASSERT_NE(lpWindowLog, nullptr);
    mpEngine->start(tcCalcEngine::eCalcRI);
    // The same device pointer after the start shows that the window's log was not opened anew
    // either.
    EXPECT_EQ(mpEngine->logDevice(), lpWindowLog);
    EXPECT_TRUE(mpEngine->logFileName().isEmpty());
}

TEST_F(tcRunTest, FailedResultIsKeptWithStatusZeroAndTheSequenceStillCompletes)
{
    prepare();
    mpEngine->setLensType(tpLensType());
    mpRig->mbCancelOnAbort = false;
    mpEngine->start(tcCalcEngine::eCalcRI);
    // Waits for mnDone alone; runToEnd would stop at the abort, while the sequence has yet to go
    // on to its end.
    ASSERT_TRUE(mpRig->runUntil([&] { return mpRig->mnDone > 0; }, 2000));
    EXPECT_EQ(mpRig->mvAborts, QStringList({"No Lens information, cannot compute corrected Nl!"}));
    EXPECT_TRUE(mpRig->mvComplete.isEmpty()) << "no measurementComplete for a failed result";
    const tpMeasurement r = ri()->finalResult();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status(), 0);
    EXPECT_EQ(r->type(), tcMeasurement::eMeasFinal);
    EXPECT_EQ(r->lensRI(), 0.0);
    EXPECT_EQ(r->activePeaksMM().size(), 32);
    EXPECT_FALSE(mpRig->mvAnnounced.contains(r));
    EXPECT_EQ(mpRig->mvAnnounced.size(), 32) << "only the block averages are announced";
    EXPECT_EQ(mpRig->mvStates.mid(mpRig->mvStates.size() - 3),
              QStringList({"Computing result", "Resetting to start...", "Complete"}));
    EXPECT_EQ(mpRig->mvMoves, QList<QPointF>({kPos1, kPos2, kPos1}));
    EXPECT_TRUE(qobject_cast<tcRiResultsWidget*>(ri()->resultsWidget())->ri().isEmpty());
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone);
}

TEST_F(tcRunTest, NoLogWithoutLogAll)
{
    setValue("LogDir", path("logroot"));
    prepare();
    mpEngine->start(tcCalcEngine::eCalcRI);
    ASSERT_TRUE(runToEnd());
    // logAll was not set, so LogDir alone must not even create the folder.
    EXPECT_FALSE(QDir(path("logroot")).exists());
    EXPECT_EQ(mpEngine->logDevice(), nullptr);
    mpEngine->setLogFile(QString()); // nothing open: nothing happens
    EXPECT_EQ(mpEngine->logDevice(), nullptr);
}

TEST_F(tcRunTest, PlaybackFillsLensBlocksAndNeverAnnouncesAFailedOne)
{
    prepare();
    mpRig->mnOtherEvery = 0;
    mpRig->mnEmptyEvery = 0;
    mpRig->mbCancelOnAbort = false;
    mpEngine->setPlaybackMode(true);
    mpEngine->setTemperatureOk(false); // playback skips the temperature and region checks
    mpEngine->setXyInRoi(false);
    const double lnXS = mcModel.ns * mcModel.gapUm(kPos2, true) / 1000.0;
    mpEngine->setPlaybackXS(lnXS);
    mpEngine->start(tcCalcEngine::eCalcRI);
    ASSERT_TRUE(mpRig->runUntil([&] { return mpRig->mvAnnounced.size() >= 1; }, 50));
    const tpMeasurement b = mpRig->mvAnnounced.first();
    EXPECT_EQ(b->type(), tcMeasurement::eMeasMBlock);
    EXPECT_EQ(b->status(), 1);
    // In playback a block average on the lens already carries results, since the given XS supplies
    // the one path difference that a lens scan cannot.
    EXPECT_NEAR(b->lensRI(), mcModel.nl, 2e-7);
    EXPECT_NEAR(b->salineRI(), mcModel.ns, 2e-7);
    EXPECT_NEAR(b->lensCT(), mcModel.ct, 1e-7);
    EXPECT_EQ(b->opdValues().value("XS"), lnXS) << "the playback XS stands in for the measured one";

    // A lens block made of 3-peak scans has no lens OPDs: a computation error, status 0, not announced.
    const int lnAnnounced = mpRig->mvAnnounced.size();
    const int lnBlocks = ri()->step(tcRIController::ePreMeasureWait)->blockAverages().size();
    const int lnTaken = ri()->step(tcRIController::ePreMeasureWait)->measurements().size();
    // Fills up the block in progress, or a whole new one if none is open: with 8 scans taken, 8 %
    // 6 = 2, so 4 more are fed. The saline scans then start exactly at a block boundary and form a
    // block of their own.
    for (int i = lnTaken % 6; i < 6; ++i)
        mpEngine->onNewOtgData(mpRig->mcGen.lensScan(kPos1, 500));
    mpRig->mvAborts.clear();
    // Scans with 3 peaks are taken in a lens step only because playback skips the check of the
    // peak count.
    for (int i = 0; i < 6; ++i)
        mpEngine->onNewOtgData(mpRig->mcGen.salineScan(kPos2, 500));
    QCoreApplication::processEvents();
    const QList<tpMeasurement> lvBlocks = ri()->step(tcRIController::ePreMeasureWait)->blockAverages();
    ASSERT_GE(lvBlocks.size(), lnBlocks + 2);
    EXPECT_EQ(lvBlocks.last()->status(), 0);
    EXPECT_EQ(lvBlocks.last()->lensRI(), 0.0);
    ASSERT_FALSE(mpRig->mvAborts.isEmpty());
    EXPECT_TRUE(mpRig->mvAborts.last().startsWith("Computation error: result is not finite")) << mpRig->mvAborts.last().toStdString();
    EXPECT_FALSE(mpRig->mvAnnounced.contains(lvBlocks.last()));
    // The - 1 stands for the failed block, the only new one that is not announced.
    EXPECT_EQ(mpRig->mvAnnounced.size(), lnAnnounced + (lvBlocks.size() - lnBlocks - 1));
}

TEST_F(tcRunTest, UnwritableLogLeavesTheRunWithoutLog)
{
    // A plain file stands where the log folder should be, so creating folders below it fails
    // whatever rights the user has.
    QFile lcBlocker(path("notadir"));
    ASSERT_TRUE(lcBlocker.open(QIODevice::WriteOnly));
    lcBlocker.close();
    setValue("logAll", true);
    setValue("LogDir", path("notadir"));
    prepare();
    mpEngine->start(tcCalcEngine::eCalcRI);
    EXPECT_EQ(mpEngine->logDevice(), nullptr);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(mpRig->mvComplete.size(), 1);
}

TEST_F(tcRunTest, RunCancelledWhileAQuestionIsOpenIgnoresTheAnswer)
{
    // A wait of 0 blocks opens the question right on arrival at position 1.
    setValue("numWait", 5);
    prepare();
    // The operator's answer arrives after the run it belongs to has been cancelled. Both scripted
    // answers say go on, so a further move without a new start could only come from using them.
    mpPrompt->mfWhileOpen = [&] { mpEngine->cancel(); };
    mpPrompt->mvAnswers = {true, true};
    mpEngine->start(tcCalcEngine::eCalcRI);
    ASSERT_TRUE(mpRig->runUntil([&] { return !mpPrompt->mvAsked.isEmpty(); }, 20));
    EXPECT_EQ(mpRig->mvMoves.size(), 1) << "Restart after a cancel does not start the stage again";
    EXPECT_TRUE(mpRig->mvAborts.isEmpty());

    // The same for the temperature question.
    mpPrompt->mvAsked.clear();
    mpEngine->setTemperatureOk(false);
    mpEngine->start(tcCalcEngine::eCalcRI);
    ASSERT_TRUE(mpRig->runUntil([&] { return !mpPrompt->mvAsked.isEmpty(); }, 20));
    EXPECT_TRUE(mpPrompt->mvAsked.first().startsWith("Invalid Temperature|"));
    for (int i = 0; i < 10; ++i)
        mpRig->step();
    // One move for each of the two starts and none from the answers.
    EXPECT_EQ(mpRig->mvMoves.size(), 2);
    EXPECT_TRUE(mpRig->mvAborts.isEmpty());
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone);
}

namespace
{
// A message handler is a plain function and cannot capture, so the list is reached through this
// pointer; while it is null, messages are dropped.
QStringList* gpMessages = nullptr;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& acText)
{
    if (gpMessages)
        gpMessages->append(acText);
}
} // namespace

TEST_F(tcRunTest, DiagnosticsAtHighDebugLevels)
{
    setValue("CalcEngine/debugLevel", 2);
    setValue("tcMeasurementStep/debugLevel", 2);
    setValue("tcDebugSource/debugLevel", 2);
    // SetUp made its engine before the levels were set, so a new one is built, which needs the
    // prompt and the clock again. No rig exists yet, so none is left pointing to the old engine.
    mpEngine.reset(new tcCalcEngine);
    mpEngine->setOperatorPrompt(mpPrompt);
    mpEngine->setClock(mpClock);
    prepare();
    QStringList lvMessages;
    gpMessages = &lvMessages;
    QtMessageHandler lpOld = qInstallMessageHandler(captureMessage);
    mpEngine->start(tcCalcEngine::eCalcRI);
    const bool lbDone = runToEnd();
    // Restored before the first assertion: a failing ASSERT leaves the function, and the handler
    // would go on appending to a list that no longer exists.
    qInstallMessageHandler(lpOld);
    gpMessages = nullptr;
    ASSERT_TRUE(lbDone);
    EXPECT_EQ(mpRig->mvComplete.size(), 1);
    EXPECT_TRUE(lvMessages.contains("[CalcEngine 1] tcCalcEngine::start"));
    EXPECT_FALSE(lvMessages.filter(QRegularExpression("^\\[tcMeasurementStep 1\\] Adding new block 1 of 10")).isEmpty());
    const QStringList lvInfo = lvMessages.filter("\nlot=A5\nlens=L\nd01=3.000000\n");
    ASSERT_EQ(lvInfo.size(), 1);
    // The text shows type 0 although the finished record is a FINAL one, so it is written before
    // the type is set.
    EXPECT_TRUE(lvInfo.first().contains("meType=0 meStatus=1"));
}
