// KVT: lens geometry from the finder's ellipses, the settling of the posterior sag, the state
// machine with scripted ellipses and scans, and a whole run from a camera image.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QSignalSpy>

#include <cmath>
#include <cstring>

#include "engineTestEnv.h"
#include "tcCircleFinder.h"
#include "tcImageFrame.h"
#include "tcKvtController.h"
#include "tcKvtImageDecorator.h"
#include "tcKvtMeasurementStep.h"
#include "tcKvtResultsWidget.h"
#include "tcPlatformData.h"
#include "tcStageRig.h"

namespace
{
// A record of channel 0 with the given peak positions (mm), every peak well above threshold.
tpDataOtg makeRecord(const QVector<double>& avPositions)
{
    tpDataOtg lpData(new CLOtgData);
    std::memset(lpData.data(), 0, sizeof(CLOtgData));
    lpData->scaling = 0.0025f;
    lpData->status = CL_OTG_STATUS_SLED;
    lpData->num_peaks = uint32_t(avPositions.size());
    for (int i = 0; i < avPositions.size(); ++i)
    {
        // Positions are stored as raw counts that the scaling turns back into millimetres: 0.5 mm
        // becomes 200. The values pass through single precision, so results of fed records are
        // compared to about 1e-5.
        lpData->peak_pos[i] = float(avPositions[i] / 0.0025);
        lpData->peak_amp[i] = 1000.0f;
    }
    return lpData;
}

// Lens peaks whose second gap is v (mm) and whose X2 (fourth gap) is x2.
QVector<double> lensPeaks(double v, double x2)
{
    // The gaps are 1.5, v, 0.2 and x2. For v = 0.5 and x2 = 0.6 the peaks lie at 0.5, 2.0, 2.5,
    // 2.7 and 3.3.
    return {0.5, 2.0, 2.0 + v, 2.2 + v, 2.2 + v + x2};
}

// Sets the peaks directly, without a raw record, so positions keep double precision and the step
// can be checked to 1e-12.
tpMeasurement scanOf(const QVector<double>& avPeaks)
{
    tpMeasurement m(new tcMeasurement(tcMeasurement::eMeasNone));
    QVector<QPointF> lv;
    for (double x : avPeaks)
        lv << QPointF(x, 1000);
    m->setPeaks(lv);
    return m;
}

QImage lensImage()
{
    QImage lcImage(400, 300, QImage::Format_RGB32);
    lcImage.fill(Qt::black);
    QPainter p(&lcImage);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The ellipse measures 200 by 160 pixels. At 10 pixels per millimetre that is a centre at (20,
    // 15) mm, a mean diameter of 18 mm and an out-of-roundness of 0.8.
    p.drawEllipse(QPointF(200, 150), 100, 80);
    return lcImage;
}

// A camera-to-stage mapping of k pixels per millimetre with the stage origin at pixel (0, 0).
void setScaleMapping(double k)
{
    // The platform data is one shared instance, so a mapping set here outlasts the test unless it
    // is put back. With k = 10, pixel (0, 100) corresponds to stage position (0, 10).
    tcPlatformData* p = tcPlatformData::instance();
    p->setCalibrationPoint(0, QPoint(0, 100), QPointF(0, 100 / k));
    p->setCalibrationPoint(1, QPoint(0, 0), QPointF(0, 0));
    p->setCalibrationPoint(2, QPoint(100, 0), QPointF(100 / k, 0));
    p->recalculate();
}
} // namespace

// Runs the engine in its KVT mode and plays the stage and the camera by hand. Tests feed scans,
// report ellipses and set positions, while the connected lambdas record what the engine announces.
// Only the whole-run test creates the rig.
class tcKvtTest : public tcSettingsFixture
{
protected:
    void SetUp() override
    {
        tcSettingsFixture::SetUp();
        setThreshold(20.0, 200.0);
        // The application mode is a global. The tests rely on the engine having a KVT controller
        // in this mode, and TearDown sets it back to 0.
        gnAppMode = 1;
        // At 10 pixels per millimetre an ellipse 100 pixels wide is a lens of 10 mm.
        setScaleMapping(10.0);
        mcModel.cuvette[0] = 4000.0;
        mpEngine.reset(new tcCalcEngine);
        mpClock = std::make_shared<tcFixedClock>();
        mpEngine->setClock(mpClock);
        mpEngine->setPosition1(QPointF(-100, -100));
        mpEngine->setWorkRequestName("WR9");
        const QString lcLenses = path("lenses.ini");
        {
            // The inner scope destroys the QSettings object, which writes the file out before it
            // is opened again for the lens type below.
            QSettings s(lcLenses, QSettings::IniFormat);
            s.beginGroup("L");
            s.setValue("refractiveIndex", 1.42);
            s.endGroup();
        }
        mpLens = tpLensType(new tcLensType("L", tcSettings::getSettings(lcLenses)));
        // These lambdas capture the fixture and have no context object, so they stay connected for
        // as long as the engine exists. TearDown destroys the engine while the fixture is still
        // whole.
        QObject::connect(mpEngine.get(), &tcCalcEngine::abort, [this](QString s) { mvAborts << s; });
        QObject::connect(mpEngine.get(), &tcCalcEngine::errString, [this](QString s) { mvErrors << s; });
        QObject::connect(mpEngine.get(), &tcCalcEngine::newState, [this](QString s) { mvStates << s; });
        QObject::connect(mpEngine.get(), &tcCalcEngine::KVTMeasurementComplete, [this]() { ++mnDone; });
        QObject::connect(mpEngine.get(), &tcCalcEngine::measurementComplete, [this](tpMeasurement m) { mvFinal << m; });
        QObject::connect(mpEngine.get(), &tcCalcEngine::moveToPosition, [this](QPointF p) {
            // The state is noted at the moment the move is requested, which lets a test check that
            // the controller changed state before asking for the move.
            mvMoveStates << kvt()->state();
            // The rig sends lens scans where the stage goes.
            mpEngine->setPosition1(p);
        });
    }
    void TearDown() override
    {
        // The rig holds a raw pointer to the engine, so it has to go first.
        mpRig.reset();
        mpEngine.reset();
        gnAppMode = 0;
        // Restores one pixel per millimetre in the shared platform data for the tests that follow.
        setScaleMapping(1.0);
        tcSettingsFixture::TearDown();
    }
    tcKvtController* kvt() const { return mpEngine->kvtController(); }
    // Hands one scan to the engine and then runs the event loop, so that queued reactions have
    // happened before the test looks at the state.
    void feed(const QVector<double>& avPeaks)
    {
        mpEngine->onNewOtgData(makeRecord(avPeaks));
        QCoreApplication::processEvents();
    }
    // The position is the upper left corner of the unrotated rectangle, not its centre: (20, 30,
    // 10, 8) is centred on (25, 34).
    static tcRotatedRect ellipse(double x, double y, double w, double h) { return tcRotatedRect(QRectF(x, y, w, h), 0); }

    tcLensModel mcModel;
    std::unique_ptr<tcCalcEngine> mpEngine;
    std::shared_ptr<tcFixedClock> mpClock;
    std::unique_ptr<tcStageRig> mpRig;
    tpLensType mpLens;
    QStringList mvAborts, mvErrors, mvStates;
    // Controller states at the time of each requested move, in order.
    QList<int> mvMoveStates;
    // Results the engine published through measurementComplete; a result judged invalid does not
    // arrive here.
    QList<tpMeasurement> mvFinal;
    int mnDone = 0;
};

TEST_F(tcKvtTest, LensCentreAndOutOfRoundFromTheEllipse)
{
    ASSERT_NE(kvt(), nullptr) << "the KVT application has a KVT controller";
    EXPECT_EQ(mpEngine->controllers().last(), kvt());
    struct tcCase
    {
        double k;
        QPointF centre;
    };
    // The centre goes through the camera-to-stage mapping; the scale alone does not move it.
    for (const tcCase& c : {tcCase{2.0, QPointF(12.5, 17)}, tcCase{1.0, QPointF(25, 34)}})
    {
        setScaleMapping(c.k);
        // A scale of zero would spoil a centre computed from it, so the expected centre shows that
        // just the mapping is used.
        tcPlatformData::instance()->setPixelsPerMm(0.0);
        // A new spy in each round makes the count of one refer to this call alone.
        QSignalSpy lcMoves(mpEngine.get(), &tcCalcEngine::moveToPosition);
        kvt()->locateLensCenter(ellipse(20, 30, 10, 8));
        // Out-of-roundness is the short axis over the long one, here 8 / 10.
        EXPECT_NEAR(kvt()->outOfRound(), 0.8, 1e-12);
        EXPECT_EQ(kvt()->lensCenter(), c.centre);
        ASSERT_EQ(lcMoves.count(), 1);
        EXPECT_EQ(lcMoves[0][0].toPointF(), c.centre);
        EXPECT_EQ(mvMoveStates.last(), tcKvtController::eLocating) << "the state is set before the move is asked";
    }

    // Inputs are the ellipse size in pixels, the scale k, the X2 gap and the medium index n; D, S
    // and B are the expected diameter, sag and base-curve equivalent.
    struct tcGeometry
    {
        double w, h, k, x2, n;
        bool valid;
        double D, S, B;
    };
    // D is the mean axis over k, S is x2 / n and B is (S² + (D / 2)²) / (2S). The first row gives
    // (1 + 25) / 2 = 13. With k = 0 the pixel size is taken as it is, and a zero x2 or n makes the
    // result invalid because S would be zero or undefined.
    const QVector<tcGeometry> lvCases = {
        {10, 10, 1, 1.33465, 1.33465, true, 10, 1, 13},
        {20, 20, 2, 1.33465, 1.33465, true, 10, 1, 13},
        {10, 10, 0, 2.0, 1.0, true, 10, 2, (4 + 25) / 4.0},
        {10, 10, 1, 0, 1.33465, false, 10, 0, 0},
        {10, 10, 1, 1.0, 0, false, 10, 0, 0},
    };
    for (const tcGeometry& g : lvCases)
    {
        // Starting from -1 shows that D is written even for an invalid geometry; S and B are
        // compared just for valid ones.
        double D = -1, S = -1, B = -1;
        EXPECT_EQ(tcKvtController::lensGeometry(ellipse(0, 0, g.w, g.h), g.k, g.x2, g.n, &D, &S, &B), g.valid);
        EXPECT_NEAR(D, g.D, 1e-12);
        if (g.valid)
        {
            EXPECT_NEAR(S, g.S, 1e-12);
            EXPECT_NEAR(B, g.B, 1e-12);
        }
    }
}

TEST_F(tcKvtTest, SagSettlesOnThreeCloseValues)
{
    struct tcCase
    {
        QVector<double> values;
        QVector<bool> settled;
    };
    // The step settles when its last three sags lie close together. A range of 0.0008 is enough
    // and 0.0011 is not, so in the second row the fourth value settles it: 0.5004, 0.5011 and
    // 0.5006 span 0.0007.
    const QVector<tcCase> lvCases = {
        {{0.5000, 0.5004, 0.5008}, {false, false, true}},
        {{0.5000, 0.5004, 0.5011, 0.5006}, {false, false, false, true}},
        {{0.5000, 0.5100, 0.5200, 0.5300, 0.5301, 0.5302}, {false, false, false, false, false, true}},
    };
    for (const tcCase& c : lvCases)
    {
        tcKvtMeasurementStep lcStep("Measuring OPD", 1, 1, 5, tcMeasurement::eMeasNormal, -1);
        // With an index of 1.0 the sag equals the gap v.
        lcStep.setRefractiveIndex(1.0);
        for (int i = 0; i < c.values.size(); ++i)
        {
            bool lbBlock = false;
            // X2 moves by 0.01 per scan, which does not delay settling: the history judges the
            // second gap, not X2.
            lcStep.addMeasurement(scanOf(lensPeaks(c.values[i], 0.6 + 0.01 * i)), &lbBlock);
            EXPECT_EQ(lcStep.isComplete(), c.settled[i]) << "value " << i;
        }
        // The step is set up for one scan in one block, yet it goes on accepting scans until the
        // sag settles, and keeps one of them.
        EXPECT_EQ(lcStep.measurements().size(), 1) << "the step keeps one scan";
        EXPECT_LE(lcStep.pSags().size(), 3);
    }

    // A scan without the lens's peaks starts the history again.
    tcKvtMeasurementStep lcStep("Measuring OPD", 1, 1, 5, tcMeasurement::eMeasNormal, -1);
    lcStep.setRefractiveIndex(2.0);
    bool lbBlock = false;
    for (double v : {1.0, 1.0})
        lcStep.addMeasurement(scanOf(lensPeaks(v, 0.6)), &lbBlock);
    // Four peaks are one short of the five required. The two good values before it are dropped, so
    // three new ones are needed.
    lcStep.addMeasurement(scanOf({0.5, 1.0, 2.0, 3.0}), &lbBlock);
    EXPECT_TRUE(lcStep.pSags().isEmpty());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(lcStep.isComplete()) << i;
        // The X2 values are 0.600, 0.603 and 0.606, with a mean of 0.603.
        lcStep.addMeasurement(scanOf(lensPeaks(1.0, 0.6 + 0.003 * i)), &lbBlock);
    }
    EXPECT_TRUE(lcStep.isComplete());
    EXPECT_NEAR(lcStep.pSags().first(), 0.5, 1e-12) << "divided by the medium index";
    double lnX2 = 0;
    ASSERT_TRUE(lcStep.settledX2(&lnX2));
    EXPECT_NEAR(lnX2, 0.603, 1e-9) << "mean X2 of the settled scans";
    lcStep.clearMeasurements();
    EXPECT_FALSE(lcStep.isComplete());
    // Clearing also forgets the settled X2, so an old value cannot leak into the next run.
    EXPECT_FALSE(lcStep.settledX2(&lnX2));
}

TEST_F(tcKvtTest, EllipseReportsAndStates)
{
    QSignalSpy lcForwarded(mpEngine.get(), &tcCalcEngine::ellipsesFound);
    mpEngine->setLensType(mpLens);
    mpEngine->start(tcCalcEngine::eCalcKvt);
    tcKvtResultsWidget* lpPanel = qobject_cast<tcKvtResultsWidget*>(kvt()->resultsWidget());
    ASSERT_NE(lpPanel, nullptr);
    EXPECT_EQ(lpPanel->statusText(), "NO LENS");
    EXPECT_EQ(lpPanel->statusColour(), QColor(Qt::red));

    // Idle until a scan ticks it with a lens type.
    kvt()->slot_ellipesFound({ellipse(0, 0, 100, 100)});
    EXPECT_EQ(kvt()->state(), tcKvtController::eIdle);
    EXPECT_EQ(lpPanel->statusText(), "LENS FOUND");
    EXPECT_EQ(lpPanel->statusColour(), QColor(Qt::yellow));
    feed(lensPeaks(0.5, 0.6));
    EXPECT_EQ(kvt()->state(), tcKvtController::eMeasuringOOR);

    // An empty report takes the panel back to no lens, while the state stays as it was.
    kvt()->slot_ellipesFound({});
    EXPECT_EQ(lpPanel->statusText(), "NO LENS");
    kvt()->slot_ellipesFound({ellipse(0, 0, 100, 100), ellipse(5, 5, 90, 90)});
    EXPECT_EQ(lpPanel->statusText(), "NO LENS") << "two ellipses are ignored";
    EXPECT_EQ(kvt()->state(), tcKvtController::eMeasuringOOR);
    EXPECT_EQ(lcForwarded.count(), 2);

    // The centre (120, 125) in pixels is (12, 12.5) in millimetres, and 40 / 50 gives the
    // out-of-roundness of 0.800 that the overlay shows further down.
    kvt()->slot_ellipesFound({ellipse(100, 100, 40, 50)});
    EXPECT_EQ(kvt()->state(), tcKvtController::eLocating);
    EXPECT_EQ(kvt()->lensCenter(), QPointF(12, 12.5));
    // Arrival: measuring the sag.
    mpEngine->setXYPosition(QPointF(12, 12.5));
    EXPECT_EQ(kvt()->state(), tcKvtController::eMeasuringOPD);
    EXPECT_EQ(mvStates, QStringList({"Measuring OPD"}));
    // This round ellipse must not disturb the running measurement: it would make the
    // out-of-roundness 1.0, but the overlay still reads 0.800 afterwards.
    kvt()->slot_ellipesFound({ellipse(0, 0, 10, 10)});
    EXPECT_EQ(kvt()->state(), tcKvtController::eMeasuringOPD);
    EXPECT_EQ(lpPanel->statusText(), "LENS FOUND") << "unchanged while measuring";
    EXPECT_EQ(lcForwarded.count(), 4);
    // Three of the five reports carried exactly one ellipse.
    EXPECT_EQ(kvt()->ellipses().size(), 3);

    // Progress has no duration of its own: one second.
    mpClock->mcNow = mpClock->mcNow.addSecs(5);
    // Five seconds against an assumed duration of one second give 500 percent; the value is not
    // capped.
    EXPECT_EQ(mpEngine->progressPercent(), 500);
    EXPECT_EQ(kvt()->stateName(7), "Unknown state 7");
    EXPECT_EQ(kvt()->logFileName(mpEngine.get()), "WR_WR9_measurements.txt");

    // The overlay reads the state and the out-of-roundness.
    tcImageFrame lcFrame;
    mpEngine->addDecorators(&lcFrame);
    auto* lpOverlay = qobject_cast<tcKvtImageDecorator*>(kvt()->imageDecorator());
    ASSERT_NE(lpOverlay, nullptr);
    EXPECT_EQ(lpOverlay->action(), nullptr) << "always drawn";
    EXPECT_EQ(lpOverlay->leftTexts().value(2), "Measuring OPD");
    EXPECT_EQ(lpOverlay->rightTexts().value(1), "Out Of Round = 0.800");
    QImage lcImage(200, 60, QImage::Format_ARGB32);
    lcImage.fill(Qt::black);
    {
        QPainter p(&lcImage);
        lpOverlay->paint(&p);
    }
    // Compares with an untouched black image, so it shows that something was drawn but not what.
    EXPECT_NE(lcImage, [] { QImage i(200, 60, QImage::Format_ARGB32); i.fill(Qt::black); return i; }());
    // A search rectangle chosen on the view reaches the finder.
    emit lcFrame.roiSelected(QRect(10, 20, 30, 40));
    EXPECT_EQ(kvt()->finder()->roi(), QRectF(10, 20, 30, 40));
}

TEST_F(tcKvtTest, PeaksRequiredFollowTheLensLayers)
{
    const QString lcLenses = path("layered.ini");
    {
        QSettings s(lcLenses, QSettings::IniFormat);
        s.beginGroup("Two");
        s.beginWriteArray("layers");
        for (int i = 0; i < 2; ++i)
        {
            s.setArrayIndex(i);
            s.setValue("groupIndex", 1.4 + 0.1 * i);
        }
        s.endArray();
        s.endGroup();
    }
    struct tcCase
    {
        tpLensType lens;
        int peaks;
    };
    // A lens without a layer list needs five peaks and one with two layers needs six. Without a
    // lens type the count falls back to five.
    const QVector<tcCase> lvCases = {{mpLens, 5},
                                     {tpLensType(new tcLensType("Two", tcSettings::getSettings(lcLenses))), 6},
                                     {tpLensType(), 5}};
    for (const tcCase& c : lvCases)
    {
        mpEngine->setLensType(c.lens);
        EXPECT_EQ(kvt()->peaksRequired(), c.peaks);
        mpEngine->start(tcCalcEngine::eCalcKvt);
        // Step 3 is the measuring step. It receives the peak count when the run starts, so the
        // lens type has to be set before start.
        ASSERT_TRUE(kvt()->step(3));
        EXPECT_EQ(kvt()->step(3)->peaksRequired(), c.peaks) << "taken at the start";
        // Ends the run so that the next lens type begins from idle.
        mpEngine->cancel();
    }
}

TEST_F(tcKvtTest, SagIsTakenFromTheSettledScans)
{
    mpEngine->setLensType(mpLens);
    mpEngine->start(tcCalcEngine::eCalcKvt);
    feed(lensPeaks(0.5, 0.6));
    kvt()->slot_ellipesFound({ellipse(0, 0, 100, 100)});
    // Reports the stage at the position the controller asked for, which starts the sag
    // measurement.
    mpEngine->setXYPosition(kvt()->lensCenter());
    ASSERT_EQ(kvt()->state(), tcKvtController::eMeasuringOPD);
    // The gap is still moving: X2 drifts from 0.70 to 0.60 while the sag settles.
    const double n = mpEngine->refractiveIndex();
    // The last three values span 0.0003. The window before them, 0.52 to 0.5001, is still too
    // wide, so the step settles on the sixth scan and not earlier.
    const QVector<double> lvV = {0.60, 0.55, 0.52, 0.5003, 0.5001, 0.5000};
    const QVector<double> lvX2 = {0.70, 0.66, 0.63, 0.6010, 0.6000, 0.5990};
    for (int i = 0; i < lvV.size(); ++i)
        feed(lensPeaks(lvV[i] * n, lvX2[i]));
    EXPECT_EQ(kvt()->state(), tcKvtController::eComputing);
    // The 0.5 for X2 in this extra scan differs from the settled values on purpose: the run is
    // already computing, so it must not enter the result.
    feed(lensPeaks(0.5 * n, 0.5)); // the run ends on the next tick
    ASSERT_EQ(mnDone, 1);
    ASSERT_EQ(mvFinal.size(), 1);
    const tpMeasurement r = mvFinal[0];
    EXPECT_EQ(r->status(), 1);
    // The mean of 0.6010, 0.6000 and 0.5990 is 0.6; a mean over all six scans would be about
    // 0.632.
    EXPECT_NEAR(r->opdValues().value("X2"), 0.6, 1e-5);
    EXPECT_NEAR(r->pSag(), 0.6 / n, 1e-5) << "not the first scan's " << 0.7 / n;
    EXPECT_EQ(r->pSag(), r->opdValues().value("X2") / n) << "the sag is not rounded to single precision";
    EXPECT_EQ(r->index(), 0);
    EXPECT_EQ(r->blockId(), 0);
    EXPECT_NEAR(r->lensDiameter(), 10.0, 1e-5);
    EXPECT_NEAR(r->lensOOR(), 1.0, 1e-12);
    const double S = 0.6 / n;
    // The 25 is the squared radius of the 10 mm lens.
    EXPECT_NEAR(r->lensBCE(), (S * S + 25) / (2 * S), 1e-3);
    EXPECT_EQ(mvStates, QStringList({"Measuring OPD", "Computing result", "Resetting to start..."}));
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone);
    EXPECT_EQ(kvt()->state(), tcKvtController::eIdle);
}

TEST_F(tcKvtTest, ResultTextsWithoutMeasuringStep)
{
    // Before any run there is no measuring step.
    const tpMeasurement lpEmpty = kvt()->buildResult(tpMeasurementStep(), tcMeasurement::eMeasFinal);
    ASSERT_TRUE(lpEmpty);
    EXPECT_EQ(lpEmpty->type(), tcMeasurement::eMeasNone);
    EXPECT_EQ(mvAborts, QStringList({"Measurement error! Kvt Measure invalid."}));
    mpEngine->setLensType(mpLens);
    mpEngine->start(tcCalcEngine::eCalcKvt);
    // A step that exists but holds no averages is reported as an error, not as an abort.
    kvt()->buildResult(kvt()->step(4), tcMeasurement::eMeasFinal);
    EXPECT_EQ(mvErrors, QStringList({"Kvt measurement... no averages!"}));
}

TEST_F(tcKvtTest, ZeroSagOrMediumIndexIsNeverAValidResult)
{
    mpEngine->setLensType(mpLens);
    mpEngine->start(tcCalcEngine::eCalcKvt);
    QSignalSpy lcComplete(mpEngine.get(), &tcCalcEngine::measurementComplete);
    // No scans at all: X2 is 0, so is the sag.
    kvt()->computeResult();
    QCoreApplication::processEvents();
    EXPECT_EQ(lcComplete.count(), 0);
    ASSERT_TRUE(kvt()->finalResult());
    EXPECT_EQ(kvt()->finalResult()->status(), 0);
    EXPECT_EQ(kvt()->finalResult()->lensBCE(), 0) << "no undefined base-curve equivalent in the record";
    EXPECT_EQ(kvt()->finalResult()->lensDiameter(), 0);
    EXPECT_TRUE(mvErrors.contains("KVT result invalid: sag = 0 mm, medium index = 1.33465"))
        << mvErrors.join("; ").toStdString();
    // The panel shows the undefined value although the record holds 0. Either sign is accepted,
    // because the printed sign of NaN depends on the platform.
    EXPECT_TRUE(qobject_cast<tcKvtResultsWidget*>(kvt()->resultsWidget())->text().contains("BCE      = nan")
                || qobject_cast<tcKvtResultsWidget*>(kvt()->resultsWidget())->text().contains("BCE      = -nan"));

    // The index is changed in the settings before the second start, which then refuses to run. The
    // scan and the ellipse that follow must leave the controller idle.
    setValue("refractiveIndex", 0.0);
    QSignalSpy lcMoves(mpEngine.get(), &tcCalcEngine::moveToPosition);
    mpEngine->start(tcCalcEngine::eCalcKvt);
    EXPECT_EQ(mvAborts, QStringList({"Invalid medium refractive index 0: the lens sag cannot be measured."}));
    feed(lensPeaks(0.5, 0.6));
    kvt()->slot_ellipesFound({ellipse(0, 0, 100, 100)});
    EXPECT_EQ(kvt()->state(), tcKvtController::eIdle);
    EXPECT_EQ(lcMoves.count(), 0);
}

TEST_F(tcKvtTest, WholeRunFromACameraImage)
{
    mcModel.driftA = 0.02;
    mcModel.driftTau = 0.3;
    mcModel.h = 1.2;
    mpRig.reset(new tcStageRig(mpEngine.get(), mcModel, 5));
    mpEngine->setLensType(mpLens);
    mpEngine->start(tcCalcEngine::eCalcKvt);
    // One scan takes the controller from idle to waiting for an ellipse.
    mpRig->step();
    ASSERT_EQ(kvt()->state(), tcKvtController::eMeasuringOOR);

    // The finder looks at camera images on the thread pool; images that come while it is
    // busy are dropped.
    const QImage lcImage = lensImage();
    QElapsedTimer lcTimer;
    lcTimer.start();
    // The finder works in the background, so the same image is offered again until a move is
    // requested. The time limit of 20 s keeps a failed search from hanging the test.
    while (mpRig->mvMoves.isEmpty() && lcTimer.elapsed() < 20000)
    {
        mpEngine->setImage(lcImage);
        // The finder's answer reaches the controller through this event loop, so without it no
        // move would come.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ASSERT_EQ(mpRig->mvMoves.size(), 1) << "one ellipse leads the stage to the lens centre";
    // The drawn centre (200, 150) over 10 pixels per millimetre; the tolerance of 0.1 mm is one
    // pixel.
    EXPECT_NEAR(kvt()->lensCenter().x(), 20.0, 0.1);
    EXPECT_NEAR(kvt()->lensCenter().y(), 15.0, 0.1);
    EXPECT_NEAR(kvt()->outOfRound(), 0.8, 0.01);

    ASSERT_TRUE(mpRig->runUntil([this]() { return mnDone > 0; }, 500));
    ASSERT_EQ(mvFinal.size(), 1);
    const tpMeasurement r = mvFinal[0];
    const double n = mpEngine->refractiveIndex();
    // The expected X2 comes from the model that generates the scans, not from a measured value.
    const double lnX2 = mcModel.ns * mcModel.h;
    EXPECT_EQ(r->status(), 1);
    EXPECT_NEAR(r->pSag(), lnX2 / n, 1e-5);
    // The mean of the 20 mm and 16 mm axes.
    EXPECT_NEAR(r->lensDiameter(), 18.0, 0.2);
    const double D = r->lensDiameter(), S = lnX2 / n;
    EXPECT_NEAR(r->lensBCE(), (S * S + D * D / 4) / (2 * S), 1e-3);
    EXPECT_GT(mpRig->mvTaken.value("Measuring OPD").size(), 0);

    const QStringList lvReport = qobject_cast<tcKvtResultsWidget*>(kvt()->resultsWidget())->text().split('\n');
    ASSERT_GE(lvReport.size(), 8);
    EXPECT_EQ(lvReport[1], "LENS     = L");
    EXPECT_TRUE(lvReport[2].startsWith("DIAMETER = "));
    ASSERT_TRUE(lvReport[3].startsWith("OOR      = "));
    // The label with its equals sign and blank is 11 characters long, so the number starts at
    // index 11.
    EXPECT_NEAR(lvReport[3].mid(11).toDouble(), 0.8, 0.01);
    EXPECT_TRUE(std::any_of(lvReport.begin(), lvReport.end(), [](const QString& l) { return l.startsWith("OPD   X2 = "); }));
    EXPECT_TRUE(std::any_of(lvReport.begin(), lvReport.end(), [](const QString& l) { return l.startsWith("PSAG     = "); }));
    EXPECT_TRUE(std::any_of(lvReport.begin(), lvReport.end(), [](const QString& l) { return l.startsWith("BCE      = "); }));
    EXPECT_EQ(qobject_cast<tcKvtResultsWidget*>(kvt()->resultsWidget())->statusText(), "NO LENS") << "ready for the next lens";
}
