// Cuvette maps: grid order and sizes, progress figures, whole maps driven by generated scans
// through the stage rig, the map result file read back independently, and the map overlay.
#include <QAction>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTextStream>

#include <cmath>

#include "engineTestEnv.h"
#include "tcDataLogger.h"
#include "tcImageFrame.h"
#include "tcMapController.h"
#include "tcMapDecorator.h"
#include "tcPlatformData.h"
#include "tcStageRig.h"
#include "utilities.h"

namespace
{
// Where the air and water references are taken, at the start and at the end. It lies outside all
// the grids in these tests, so a visit cannot be mistaken for a map point.
const QPointF kOffLens(20, 5);

struct tcMapCounts
{
    // Scans to wait and to measure for the empty cuvette, the water-filled cuvette and each map
    // point. Tests fill this by position, so the order of the fields matters.
    int airWait, airMeasure, waterWait, waterMeasure, wait, measure;
};
} // namespace

// Runs whole maps without hardware. The rig answers the engine's moves with generated scans, the
// fixed clock advances with the announced states, and the operator's confirmation is given
// automatically. Tests set the map up with setMap, open the step log, start the engine and let
// runMap drive it to completion or abort.
class tcMapTest : public tcSettingsFixture
{
protected:
    void SetUp() override
    {
        tcSettingsFixture::SetUp();
        setThreshold(20.0, 200.0);
        // The model slopes differently along x and y, so neighbouring points have different XS
        // values and a result written to the wrong cell shows up. Half a millimetre along x shifts
        // the model by 1 um, well above the tolerance of 1e-5 mm.
        mcModel.cuvette[0] = 3000.0;
        mcModel.cuvette[1] = 10.0;
        mcModel.cuvette[2] = 10.0;
        mcModel.cuvette[3] = 2.0;  // 2 um per mm along x
        mcModel.cuvette[5] = -3.0; // -3 um per mm along y
        mpEngine.reset(new tcCalcEngine);
        mpClock = std::make_shared<tcFixedClock>();
        mpEngine->setClock(mpClock);
        mpEngine->setOperatorPrompt(std::make_shared<tcScriptedPrompt>());
        // Far from every map position: the rig sends saline scans everywhere.
        mpEngine->setPosition1(QPointF(-100, -100));
        mpRig.reset(new tcStageRig(mpEngine.get(), mcModel, 7));
        // Each announced state takes a minute, so the phases have distinct start times.
        QObject::connect(mpEngine.get(), &tcCalcEngine::newState, [this](QString) {
            mpClock->mcNow = mpClock->mcNow.addSecs(60);
        });
        // The operator confirms the water-filled cuvette once the box has been shown.
        QObject::connect(
            mpEngine.get(), &tcCalcEngine::requestingGuiNotification, mpEngine.get(),
            [this](QString acText) {
                mvNotes << acText;
                mpEngine->guiNotificationAnswer();
            },
            Qt::QueuedConnection);
        // The map depends on this connection and on an open log: a step that the logger does not
        // record stops the run.
        QObject::connect(mpEngine.get(), &tcCalcEngine::logMapStep, &mcLogger, &tcDataLogger::logMapStep);
        QObject::connect(mpEngine.get(), &tcCalcEngine::MapMeasurementComplete, [this]() { ++mnComplete; });
        QObject::connect(mpEngine.get(), &tcCalcEngine::mapBlockDone, [this](int i) { mvBlocks << i; });
    }
    void TearDown() override
    {
        // The rig keeps a raw pointer to the engine, so it is destroyed first.
        mpRig.reset();
        mpEngine.reset();
        mcLogger.closeStepLog();
        // The scale lives in the shared platform data and would otherwise carry over into later
        // tests.
        tcPlatformData::instance()->setPixelsPerMm(1.0);
        tcSettingsFixture::TearDown();
    }

    // Passes the settings on without laying out the grid; that happens in setupGrid or when the
    // map starts.
    void setMap(const QPointF& acStart, const QPointF& acStop, const QPointF& acStep, const tcMapCounts& c,
                const QString& acId = "CUV-7")
    {
        mpEngine->setMapStart(acStart);
        mpEngine->setMapStop(acStop);
        mpEngine->setMapStep(acStep);
        mpEngine->setMapOffLensPosition(kOffLens);
        mpEngine->setMapAirWait(c.airWait);
        mpEngine->setMapAirMeasure(c.airMeasure);
        mpEngine->setMapWaterWait(c.waterWait);
        mpEngine->setMapWaterMeasure(c.waterMeasure);
        mpEngine->setMapWait(c.wait);
        mpEngine->setMapMeasure(c.measure);
        mpEngine->setMapCuvetteId(acId);
        // The id goes into the name as given, separators included, which the test with operator
        // text relies on.
        mpEngine->setMapFileName(mpDir->path() + "/CuvetteMap_" + acId + ".csv");
    }
    tcMapController* map() const { return mpEngine->mapController(); }
    bool runMap(int anMaxRecords = 3000)
    {
        // Also returns true when the map aborts, so a caller has to check mnComplete or the aborts
        // to know how it ended.
        return mpRig->runUntil([this]() { return mnComplete > 0 || !mpRig->mvAborts.isEmpty(); }, anMaxRecords);
    }
    // XS the generator's saline scans give at a stage position.
    double idealXS(const QPointF& acPos) const
    {
        const QVector<double> p = mpRig->mcGen.idealSalinePeaks(acPos);
        // The same gap that the three-peak measurement reports as XS.
        return p[2] - p[1];
    }
    // Reads the bytes without text translation, so carriage returns would remain visible. A final
    // line feed leaves an empty last entry, and a file that cannot be opened gives an empty list,
    // so callers check the size before indexing.
    static QStringList readLines(const QString& acPath)
    {
        QFile f(acPath);
        if (!f.open(QIODevice::ReadOnly))
            return QStringList();
        const QByteArray b = f.readAll();
        QStringList lv = QString::fromUtf8(b).split('\n');
        return lv;
    }

    tcLensModel mcModel;
    std::unique_ptr<tcCalcEngine> mpEngine;
    std::shared_ptr<tcFixedClock> mpClock;
    std::unique_ptr<tcStageRig> mpRig;
    tcDataLogger mcLogger;
    QStringList mvNotes;
    QList<int> mvBlocks;
    int mnComplete = 0;
};

TEST_F(tcMapTest, GridSizesAndSerpentineOrder)
{
    struct tcCase
    {
        QPointF start, stop, step;
        int columns, rows;
        QVector<QPointF> points;
    };
    // An axis has the whole number of steps that fit, plus one: from 0 to 2.5 in steps of 1 there
    // are three columns, at 0, 1 and 2, and none past the stop. Rows alternate in direction, which
    // saves the stage a long way back, and equal start and stop give a single point.
    const QVector<tcCase> lvCases = {
        {{0, 0}, {2, 1}, {1, 1}, 3, 2, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}},
        {{0, 0}, {2.5, 0}, {1, 1}, 3, 1, {{0, 0}, {1, 0}, {2, 0}}},
        {{1, 2}, {2, 2.25}, {0.5, 0.25}, 3, 2, {{1, 2}, {1.5, 2}, {2, 2}, {2, 2.25}, {1.5, 2.25}, {1, 2.25}}},
        {{5, 5}, {5, 5}, {1, 1}, 1, 1, {{5, 5}}},
        {{0, 0}, {1, 2}, {1, 1}, 2, 3, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 2}, {1, 2}}},
    };
    for (const tcCase& c : lvCases)
    {
        setMap(c.start, c.stop, c.step, {1, 1, 1, 1, 1, 1});
        // Lays out the grid without starting a run, so no scans are needed.
        map()->setupGrid();
        EXPECT_EQ(map()->columns(), c.columns);
        EXPECT_EQ(map()->rows(), c.rows);
        EXPECT_EQ(map()->pointCount(), c.points.size());
        EXPECT_EQ(map()->getMeasurementPoints(), c.points);
    }
}

TEST_F(tcMapTest, GridsWithoutPointsAndEmptyMeasurementsAreRefused)
{
    QSignalSpy lcMoves(mpEngine.get(), &tcCalcEngine::moveToPosition);
    struct tcCase
    {
        QPointF step;
        tcMapCounts counts;
        QString text;
    };
    // A step of zero would divide by zero and a negative one leads away from the stop. Measure
    // counts must be at least 1, while a wait of 0 is allowed and has its own test.
    const QVector<tcCase> lvCases = {
        {{0, 1}, {1, 1, 1, 1, 1, 1}, "Invalid map grid: no points from (0,0) to (2,1) with step (0,1)."},
        {{1, 0}, {1, 1, 1, 1, 1, 1}, "Invalid map grid: no points from (0,0) to (2,1) with step (1,0)."},
        {{-1, 1}, {1, 1, 1, 1, 1, 1}, "Invalid map grid: no points from (0,0) to (2,1) with step (-1,1)."},
        {{1, 1},
         {1, 1, 1, 1, 1, 0},
         "Invalid map settings: wait counts must not be negative and measure counts must be at least 1 "
         "(air 1/1, water 1/1, map 1/0)."},
        {{1, 1},
         {1, 1, -1, 1, 1, 1},
         "Invalid map settings: wait counts must not be negative and measure counts must be at least 1 "
         "(air 1/1, water -1/1, map 1/1)."},
    };
    for (const tcCase& c : lvCases)
    {
        // The engine is reused for all cases, so earlier messages are cleared first. This also
        // shows that a refusal leaves it ready for another start.
        mpRig->mvAborts.clear();
        setMap({0, 0}, {2, 1}, c.step, c.counts);
        mpEngine->start(tcCalcEngine::eCalcMap);
        EXPECT_EQ(mpRig->mvAborts, QStringList({c.text}));
        EXPECT_EQ(map()->state(), 0);
        EXPECT_EQ(map()->progressPercent(), 0);
    }
    EXPECT_EQ(lcMoves.count(), 0) << "a refused map orders no move";
}

TEST_F(tcMapTest, ProgressAndRemainingTimeFollowTheScansTaken)
{
    setMap({0, 0}, {1, 1}, {1, 1}, {10, 20, 10, 20, 5, 10});
    int lnPercent = -1;
    qint64 lnDone = -1;
    QString lcRemaining;
    QObject::connect(mpEngine.get(), &tcCalcEngine::mapBlockDone, [&](int i) {
        // The second point has just been finished, which is a fixed place in the run to read the
        // figures.
        if (i == 1)
        {
            lnDone = map()->scansDone();
            lnPercent = mpEngine->progressPercent();
            lcRemaining = mpEngine->remainingTimeText();
        }
    });
    // The log has to be open before the start, otherwise the map stops with an abort.
    ASSERT_TRUE(mcLogger.openStepLog(path("steps.txt")));
    mpEngine->start(tcCalcEngine::eCalcMap);
    // Air 10 + 20, water 10 + 20 and four points of 5 + 10 make 120. The closing water phase adds
    // 5 + 20, because its wait uses the map's wait count.
    EXPECT_EQ(map()->totalScans(), 145);
    EXPECT_EQ(mpEngine->progressPercent(), 0);
    QList<int> lvWaterPhase;
    QObject::connect(mpEngine.get(), &tcCalcEngine::calcComplete, [&](tpMeasurement) {
        // From this state on the closing water phase runs; the percentage is collected once per
        // completed scan.
        if (map()->state() >= tcMapController::eWater2Wait)
            lvWaterPhase << mpEngine->progressPercent();
    });
    ASSERT_TRUE(runMap());
    // Air and water with 30 scans each, plus two points of 15.
    EXPECT_EQ(lnDone, 90);
    // 90 * 100 / 145 is 62.07, cut to 62.
    EXPECT_EQ(lnPercent, 62);
    EXPECT_EQ(lcRemaining, QString("%1 remaining").arg(formatDuration(countToSeconds(55))));
    EXPECT_EQ(lcRemaining, "2s remaining");
    // Five scans of waiting and twenty of measuring.
    ASSERT_EQ(lvWaterPhase.size(), 25);
    for (int p : lvWaterPhase)
        EXPECT_EQ(p, (145 - 25) * 100 / 145) << "the closing water phase is not counted";
    EXPECT_EQ(mvBlocks, QList<int>({0, 1, 2, 3}));
}

TEST_F(tcMapTest, WholeMapWritesItsResultFile)
{
    // Three columns and two rows, with wait and measure counts that differ between the phases so
    // that swapped values show up in the file.
    setMap({1, 2}, {2, 2.25}, {0.5, 0.25}, {2, 3, 2, 3, 1, 2});
    ASSERT_TRUE(mcLogger.openStepLog(path("steps.txt")));
    tcImageFrame lcFrame;
    // The overlay is created before the start, so that it receives the points and sees them being
    // measured.
    mpEngine->addDecorators(&lcFrame);
    QSignalSpy lcDone(mpEngine.get(), &tcCalcEngine::MapMeasurementComplete);
    mpEngine->start(tcCalcEngine::eCalcMap);
    ASSERT_TRUE(runMap());
    EXPECT_TRUE(mpRig->mvAborts.isEmpty()) << mpRig->mvAborts.join("; ").toStdString();
    EXPECT_EQ(lcDone.count(), 1);
    EXPECT_EQ(mvNotes, QStringList({"Load Cuvette filled with DI water."}));
    EXPECT_EQ(mvBlocks, QList<int>({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(mpEngine->mode(), tcCalcEngine::eCalcNone) << "the engine ends the run";

    // The stage visits the off-lens position, the serpentine, and the off-lens position again.
    const QList<QPointF> lvExpectedMoves = {kOffLens,   {1, 2},    {1.5, 2}, {2, 2},
                                            {2, 2.25},  {1.5, 2.25}, {1, 2.25}, kOffLens};
    EXPECT_EQ(mpRig->mvMoves, lvExpectedMoves);
    const QStringList lvStates = {"Pre-measure wait for Air",   "Measuring Air",
                                  "Waiting for Water Filled Cuvette", "Pre-measure wait for Water",
                                  "Measuring Water",            "Move to Next Map Position"};
    // Just the first six states are compared in order; what follows repeats for each point.
    EXPECT_EQ(mpRig->mvStates.mid(0, lvStates.size()), lvStates);
    EXPECT_TRUE(mpRig->mvStates.contains("Unknown state 11"));
    EXPECT_EQ(mpRig->mvStates.last(), "Complete");

    // Byte for byte against the golden file.
    const QString lcFile = mpDir->path() + "/CuvetteMap_CUV-7.csv";
    QFile lcProduced(lcFile);
    ASSERT_TRUE(lcProduced.open(QIODevice::ReadOnly));
    const QByteArray lcBytes = lcProduced.readAll();
    QFile lcGolden(QUOR_MODES_GOLDEN);
    // With this variable set the golden file is rewritten instead of compared, so such a run says
    // nothing about the bytes and the new file has to be checked by hand.
    if (qEnvironmentVariableIsSet("QUOR_WRITE_GOLDEN"))
    {
        ASSERT_TRUE(lcGolden.open(QIODevice::WriteOnly));
        lcGolden.write(lcBytes);
    }
    else
    {
        ASSERT_TRUE(lcGolden.open(QIODevice::ReadOnly));
        EXPECT_EQ(lcBytes, lcGolden.readAll());
    }

    // Read back on its own: layout, grid in geometric order, XS from the generator's model.
    const QStringList lv = readLines(lcFile);
    ASSERT_EQ(lv.size(), 36) << "35 lines, each ending in a line feed";
    EXPECT_EQ(lv.last(), "");
    EXPECT_FALSE(lcBytes.contains('\r'));
    EXPECT_EQ(lv[0], "Map CuvetteID,CUV-7");
    EXPECT_EQ(lv[1], "Section,1,Off Lens Position - Empty Cuvette,");
    EXPECT_EQ(lv[2], "x,20.000000");
    EXPECT_EQ(lv[4], "wait block,2");
    EXPECT_EQ(lv[5], "measure block,3");
    EXPECT_EQ(lv[6], "timestart,2026-03-04,05:06:07") << "taken on arrival at the off-lens position";
    EXPECT_EQ(lv[8], "Section,2,Off Lens Position - Cuvette with DI water,");
    EXPECT_EQ(lv[15], "Section,3,Cuvette map - Cuvette with DI water,");
    EXPECT_EQ(lv[18], "x step,0.500000");
    EXPECT_EQ(lv[22], "wait block,1");
    EXPECT_EQ(lv[23], "measure block,2");
    EXPECT_EQ(lv[25], ",1.000000,1.500000,2.000000,");
    EXPECT_EQ(lv[28], "Section,4,Off Lens Position - Cuvette with DI water - End,");
    EXPECT_EQ(lv[31], "wait block,1") << "the closing water wait uses the grid wait count";
    EXPECT_EQ(lv[32], "measure block,3");
    // Takes the second field of a line, for example 20.0 from a line that starts with x.
    auto value = [](const QString& acLine) { return acLine.section(',', 1, 1).toDouble(); };
    // The file holds six decimals, so the comparison with the model allows 1e-5.
    EXPECT_NEAR(value(lv[7]), idealXS(kOffLens), 1e-5);
    EXPECT_NEAR(value(lv[14]), idealXS(kOffLens), 1e-5);
    EXPECT_NEAR(value(lv[34]), idealXS(kOffLens), 1e-5);
    for (int r = 0; r < 2; ++r)
    {
        const QStringList lvCells = lv[26 + r].split(',');
        ASSERT_EQ(lvCells.size(), 5) << "y, three cells and the trailing comma";
        EXPECT_EQ(lvCells[0], r == 0 ? "2.000000" : "2.250000");
        EXPECT_EQ(lvCells[4], "");
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(lvCells[1 + j].toDouble(), idealXS(QPointF(1 + 0.5 * j, 2 + 0.25 * r)), 1e-5)
                << "row " << r << " column " << j;
    }
    // The first cell of row 1 is the point measured last.
    EXPECT_NEAR(lv[27].section(',', 1, 1).toDouble(), map()->pointResults().last()->opdValues().value("XS"), 1e-6);

    // Every step reached the step log, and the overlay shows every point measured.
    QFile lcSteps(path("steps.txt"));
    ASSERT_TRUE(lcSteps.open(QIODevice::ReadOnly));
    const QString lcLog = QString::fromUtf8(lcSteps.readAll());
    // The leading line feed requires the step name to begin a line of the log, not just to occur
    // somewhere in it.
    for (const char* s : {"\nMeasuring Air,", "\nMeasuring Water,", "\nMeasuring Map,", "\nMeasuring Water 2,"})
        EXPECT_TRUE(lcLog.contains(s)) << s;
    tcMapDecorator* lpOverlay = qobject_cast<tcMapDecorator*>(map()->imageDecorator());
    ASSERT_NE(lpOverlay, nullptr);
    ASSERT_EQ(lpOverlay->points().size(), 6);
    for (const tcMapDecorator::tcPoint& p : lpOverlay->points())
        EXPECT_TRUE(p.done);
}

TEST_F(tcMapTest, SinglePointMapAndOperatorTextInTheFileName)
{
    // The id is the operator's: it cannot lead the file out of the chosen folder.
    setMap({3, 4}, {3, 4}, {1, 1}, {1, 1, 1, 1, 1, 1}, "../evil\nid");
    ASSERT_TRUE(mcLogger.openStepLog(path("steps.txt")));
    mpEngine->start(tcCalcEngine::eCalcMap);
    ASSERT_TRUE(runMap());
    EXPECT_TRUE(mpRig->mvAborts.isEmpty());
    EXPECT_EQ(mnComplete, 1);
    // With several points a move to the next one would come in between; here the state after
    // logging is already the return.
    const int lnLogMap = mpRig->mvStates.indexOf("Log Map");
    ASSERT_GE(lnLogMap, 0);
    EXPECT_EQ(mpRig->mvStates.value(lnLogMap + 1), "Unknown state 11") << "the one point goes straight back";
    EXPECT_FALSE(QFile::exists(mpDir->path() + "/evil"));
    const QString lcFile = mpDir->path() + "/CuvetteMap_" + sanitizeFileNamePart("../evil\nid") + ".csv";
    ASSERT_TRUE(QFile::exists(lcFile)) << lcFile.toStdString();
    const QStringList lv = readLines(lcFile);
    // One grid row fewer than in the two-row map, so 34 lines and the empty entry after the last
    // line feed.
    ASSERT_EQ(lv.size(), 35);
    EXPECT_EQ(lv[0], "Map CuvetteID,../evil id") << "a line break would split the file's first line";
    EXPECT_EQ(lv[25], ",3.000000,");
    EXPECT_TRUE(lv[26].startsWith("4.000000,"));
    EXPECT_TRUE(lv[26].endsWith(","));
    // One comma after y and one after the single cell.
    EXPECT_EQ(lv[26].count(','), 2);
    EXPECT_NEAR(lv[26].section(',', 1, 1).toDouble(), idealXS(QPointF(3, 4)), 1e-5);
}

TEST_F(tcMapTest, ClosedStepLogStopsTheMapWithItsReason)
{
    setMap({0, 0}, {1, 0}, {1, 1}, {1, 2, 1, 2, 1, 2});
    // No step log open: the logger takes nothing.
    mpEngine->start(tcCalcEngine::eCalcMap);
    // The abort ends the loop, so a true result here does not mean that the map was finished.
    ASSERT_TRUE(runMap());
    EXPECT_EQ(mpRig->mvAborts,
              QStringList({"The step log did not record the step \"Pre-measure wait for Air\"; the map is stopped."}));
    EXPECT_EQ(mnComplete, 0);
    EXPECT_EQ(map()->state(), 0);
    EXPECT_EQ(mpRig->mvMoves.last(), QPointF(0, 0)) << "the stage was already sent to the first point";
    EXPECT_FALSE(QFile::exists(mpDir->path() + "/CuvetteMap_CUV-7.csv"));
}

TEST_F(tcMapTest, UnwritableMapFileIsReportedAndTheMapIsNotComplete)
{
    setMap({0, 0}, {1, 0}, {1, 1}, {1, 2, 1, 2, 1, 2});
    const QString lcMissing = mpDir->path() + "/no-such-folder/CuvetteMap_CUV-7.csv";
    mpEngine->setMapFileName(lcMissing);
    ASSERT_TRUE(mcLogger.openStepLog(path("steps.txt")));
    mpEngine->start(tcCalcEngine::eCalcMap);
    ASSERT_TRUE(runMap());
    ASSERT_EQ(mpRig->mvAborts.size(), 1);
    // Compares just the start of the message, because the reason after the colon comes from the
    // system and may differ between platforms.
    EXPECT_TRUE(mpRig->mvAborts[0].startsWith("Unable to write the map file " + lcMissing + ": "))
        << mpRig->mvAborts[0].toStdString();
    EXPECT_EQ(mnComplete, 0);
    // The closing water steps still reached the step log.
    QFile lcSteps(path("steps.txt"));
    ASSERT_TRUE(lcSteps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(lcSteps.readAll()).contains("\nMeasuring Water 2,"));
}

TEST_F(tcMapTest, OverlayDrawsPointsFilledWhenMeasured)
{
    // A camera-to-stage mapping of 10 px/mm with the stage origin at pixel (0, 0).
    tcPlatformData* lpPlatform = tcPlatformData::instance();
    // Pixel 100 corresponds to 10 mm on both axes, from which recalculate derives the scale
    // checked below.
    lpPlatform->setCalibrationPoint(0, QPoint(0, 100), QPointF(0, 10));
    lpPlatform->setCalibrationPoint(1, QPoint(0, 0), QPointF(0, 0));
    lpPlatform->setCalibrationPoint(2, QPoint(100, 0), QPointF(10, 0));
    lpPlatform->recalculate();
    ASSERT_DOUBLE_EQ(lpPlatform->pixelsPerMm(), 10.0);
    tcImageFrame lcFrame;
    lcFrame.setZoomFactor(1.0);
    // The overlay is built by hand here, so the points and their marks come from the test and not
    // from a running map.
    tcMapDecorator lcOverlay(map(), &lcFrame);
    ASSERT_NE(lcOverlay.action(), nullptr);
    EXPECT_EQ(lcOverlay.action()->text(), "Show Mapping");
    EXPECT_TRUE(lcOverlay.action()->isCheckable());
    EXPECT_FALSE(lcOverlay.action()->isChecked());

    // In pixels the points lie at (20, 20), (40, 20) and (40, 40).
    lcOverlay.setPoints({{2, 2}, {4, 2}, {4, 4}});
    lcOverlay.markDone(0);
    // Indices outside the list are ignored: -1 and 3 leave the three points as they are.
    lcOverlay.markDone(-1);
    lcOverlay.markDone(3);
    ASSERT_EQ(lcOverlay.points().size(), 3);
    EXPECT_TRUE(lcOverlay.points()[0].done);
    EXPECT_FALSE(lcOverlay.points()[1].done);
    EXPECT_FALSE(lcOverlay.points()[2].done);
    EXPECT_EQ(lcOverlay.circleRadius(), 7) << "2 mm at 10 px/mm is 20 px, at most 7";

    QImage lcImage(60, 60, QImage::Format_ARGB32);
    lcImage.fill(Qt::white);
    {
        QPainter lcPainter(&lcImage);
        lcOverlay.paint(&lcPainter);
    }
    const QRgb lnMagenta = QColor(Qt::magenta).rgb();
    EXPECT_EQ(lcImage.pixel(20, 20), lnMagenta) << "a measured point is filled";
    // The pixel is about 4 pixels from the centre at (40, 40), inside the ring of radius 7, and
    // must keep the background colour.
    EXPECT_EQ(lcImage.pixel(43, 43), QColor(Qt::white).rgb()) << "an open point is only a ring";
    // Exactly 7 pixels to the right of the centre, so on the ring itself.
    EXPECT_EQ(lcImage.pixel(47, 40), lnMagenta) << "its ring";
    // Halfway between the centres and outside both circles, which reach to 27 and from 33.
    EXPECT_EQ(lcImage.pixel(30, 20), lnMagenta) << "the line between the first two points";
    EXPECT_EQ(lcImage.pixel(10, 50), QColor(Qt::white).rgb());

    // Zoomed view: the points move with the zoom.
    lcFrame.setZoomFactor(0.5);
    // The image is cleared first, or the drawing at the earlier zoom would still be there.
    lcImage.fill(Qt::white);
    {
        QPainter lcPainter(&lcImage);
        lcOverlay.paint(&lcPainter);
    }
    // At half zoom the first point moves from (20, 20) to (10, 10).
    EXPECT_EQ(lcImage.pixel(10, 10), lnMagenta);
    // Close to the centre of the third point, now at (20, 20), which is still open.
    EXPECT_EQ(lcImage.pixel(22, 22), QColor(Qt::white).rgb());
}

TEST_F(tcMapTest, OverlayRadiusAndSettings)
{
    // stage millimetres on camera pixels one to one, whatever an earlier test calibrated
    tcPlatformData* lpPlatform = tcPlatformData::instance();
    lpPlatform->setCalibrationPoint(0, QPoint(0, 100), QPointF(0, 100));
    lpPlatform->setCalibrationPoint(1, QPoint(0, 0), QPointF(0, 0));
    lpPlatform->setCalibrationPoint(2, QPoint(100, 0), QPointF(100, 0));
    lpPlatform->recalculate();
    ASSERT_EQ(lpPlatform->mapToCamera(QPointF(10, 10)), QPointF(10, 10));
    tcImageFrame lcFrame;
    lcFrame.setZoomFactor(1.0);
    tcMapDecorator lcOverlay(map(), &lcFrame);
    struct tcCase
    {
        QVector<QPointF> points;
        double k;
        int radius;
    };
    // The radius is 5 for fewer than two points. Otherwise it follows the distance along x between
    // the first two points in pixels, held between 3 and 7: 1 mm at scale 5 gives 5, at scale 2 it
    // rises to 3 and at 154 it is cut to 7. Two points above each other have no distance along x
    // and get 3.
    const QVector<tcCase> lvCases = {
        {{}, 10, 5},
        {{{1, 1}}, 10, 5},
        {{{1, 1}, {1.5, 1}}, 154, 3},
        {{{1, 1}, {2, 1}}, 154, 7},
        {{{1, 1}, {2, 1}}, 5, 5},
        {{{1, 1}, {2, 1}}, 2, 3},
        {{{1, 1}, {1, 2}}, 154, 3},
    };
    for (const tcCase& c : lvCases)
    {
        // Changes just the scale; the mapping of the points stays one to one.
        tcPlatformData::instance()->setPixelsPerMm(c.k);
        lcOverlay.setPoints(c.points);
        EXPECT_EQ(lcOverlay.circleRadius(), c.radius) << c.points.size() << " points, k " << c.k;
    }

    lcOverlay.loadSettings(getSettings());
    EXPECT_FALSE(lcOverlay.action()->isChecked()) << "hidden until asked for";
    // The stored key has to win over the default, and further down the unchecked action has to be
    // written back under the same key.
    setValue("showMapInfo", true);
    lcOverlay.loadSettings(getSettings());
    EXPECT_TRUE(lcOverlay.action()->isChecked());
    lcOverlay.action()->setChecked(false);
    lcOverlay.saveSettings(getSettings());
    EXPECT_FALSE(getSettings()->value("showMapInfo").toBool());

    // Drawn by the view only while shown.
    lcFrame.addDecorator(&lcOverlay);
    // A single point gets radius 5, so pixel (15, 10) lies on its ring.
    lcOverlay.setPoints({{10, 10}});
    tcPlatformData::instance()->setPixelsPerMm(1.0);
    // The view gets the size of the image, so that widget and image pixels coincide.
    lcFrame.resize(40, 40);
    QImage lcImage(40, 40, QImage::Format_ARGB32);
    lcImage.fill(Qt::white);
    lcFrame.render(&lcImage);
    EXPECT_NE(lcImage.pixel(15, 10), QColor(Qt::magenta).rgb());
    // The view asks the action whether to draw, so checking it is enough to make the ring appear
    // in the next rendering.
    lcOverlay.action()->setChecked(true);
    lcImage.fill(Qt::white);
    lcFrame.render(&lcImage);
    EXPECT_EQ(lcImage.pixel(15, 10), QColor(Qt::magenta).rgb());
}

TEST_F(tcMapTest, ZeroWaitCountsDoNotStall)
{
    setMap({0, 0}, {1, 0}, {1, 1}, {0, 1, 0, 1, 0, 1});
    ASSERT_TRUE(mcLogger.openStepLog(path("steps.txt")));
    mpEngine->start(tcCalcEngine::eCalcMap);
    // Two points, air, water and the closing water measurement, with one scan each and no waits.
    EXPECT_EQ(map()->totalScans(), 2 * 1 + 1 + 1 + 1);
    // The lower record limit makes a map that hangs on an empty wait fail soon.
    ASSERT_TRUE(runMap(500));
    EXPECT_TRUE(mpRig->mvAborts.isEmpty());
    EXPECT_EQ(mnComplete, 1);
    const QStringList lv = readLines(mpDir->path() + "/CuvetteMap_CUV-7.csv");
    ASSERT_EQ(lv.size(), 35);
    EXPECT_EQ(lv[4], "wait block,0");
    // The third field is the second cell, measured at x = 1.
    EXPECT_NEAR(lv[26].section(',', 2, 2).toDouble(), idealXS(QPointF(1, 0)), 1e-5);
}
