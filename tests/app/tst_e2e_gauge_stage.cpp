// A refractive-index run end to end through the real window with its devices simulated: the
// gauge on loopback serving what it would see at the simulated ESP301's current position (the
// lens at position 1, saline beside it at position 2, scattered peaks while the stage moves),
// the stage on a pseudo-terminal, the thermocouples through the stand-in DAQ library. The
// moves are checked byte for byte, the result against the engine's own offline run on the same
// records, the files by independent readers. Then faults on the way: the gauge gone in the
// middle of a run, the stage's port gone in the middle of a move.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <memory>

#include "appTestSupport.h"
#include "demoStartRig.h"
#include "programStartRig.h"
#include "readBackTools.h"
#include "tcCalcEngine.h"
#include "tcClock.h"
#include "tcDemoRun.h"
#include "tcDemoWorkspace.h"
#include "tcIndicator.h"
#include "tcLogWidget.h"
#include "tcLotData.h"
#include "tcMainWindow.h"
#include "tcMainWindowForm.h"
#include "tcMeasurementRuns.h"
#include "tcMeasurementsDisplay.h"
#include "tcOTGInterface.h"
#include "tcProgram.h"
#include "tcPtyPair.h"
#include "tcRecordData.h"
#include "tcRecordingPrompt.h"
#include "tcScanGenerator.h"
#include "tcSimEsp301.h"
#include "tcSimGauge.h"
#include "tcStageMoves.h"
#include "tcToolTipLog.h"
#include "tcWidgetWR.h"
#include "tcWorkRequest.h"
#include "tcXYCtrlInterface.h"
#include "tcXyCtlrWorker.h"
#include "testEnv.h"
#include "testWait.h"
#include "tnStartup.h"

namespace
{
const char* const cpTimeout = "Timed out waiting for XY controller to complete move!";

// A clock that stands still unless the test moves it: the window's move time-out fires only
// when the test says so, however slow the machine.
class tcHeldClock : public tcClock
{
public:
    QDateTime now() const override { return mcNow; }
    void advanceSecs(int anSecs) { mcNow = mcNow.addSecs(anSecs); }
    QDateTime mcNow = QDateTime(QDate(2026, 2, 3), QTime(9, 0, 0));
};

// What the gauge sees along its beam, noise-free, so that every record at a position is the
// same and the window's run and the offline run take equal records whichever ones they take.
struct tsScene
{
    tsScene()
    {
        tcLensModel lcModel = tcDemoWorkspace::lensModel();
        lcModel.sigma = 0.0;
        tcScanGenerator lcGen(lcModel, 7);
        mpOnLens = lcGen.lensScan(tcDemoWorkspace::position1(), 0);
        mpOffLens = lcGen.salineScan(tcDemoWorkspace::position2(), 0);
        mpMoving = lcGen.movingScan();
    }
    tpDataOtg mpOnLens;
    tpDataOtg mpOffLens;
    tpDataOtg mpMoving;
};

bool near(double anA, double anB)
{
    return std::fabs(anA - anB) < 0.0005;
}

// The engine's own result on the scene's records, without window or devices: every move
// asked for arrives after one record of the moving stage, and every record at a position
// is the one the gauge serves there.
tpMeasurement offlineResult(const tcRunContext& arRun, const tsScene& arScene, QStringList* apQuestions)
{
    tcCalcEngine lcEngine;
    auto lpPrompt = std::make_shared<tcRecordingPrompt>();
    lcEngine.setOperatorPrompt(lpPrompt);
    lcEngine.setChannel(0);
    lcEngine.setLensType(arRun.lensType());
    lcEngine.setCuvetteType(arRun.cuvetteType());
    lcEngine.setPosition1(arRun.position1());
    lcEngine.setPosition2(arRun.position2());
    lcEngine.setMeasDataType(tnSystem::teMeasDataType(arRun.dataType()));
    lcEngine.setTemperatureInRange(true);
    lcEngine.setXYInRoi(true);
    lcEngine.setCurrentPosition(arRun.position1());
    QPointF lcAt = arRun.position1();
    bool lbMoving = false;
    tpMeasurement lpResult;
    QObject::connect(&lcEngine, &tcCalcEngine::moveToPosition, [&](QPointF acTarget) {
        lcAt = acTarget;
        lbMoving = true;
    });
    QObject::connect(&lcEngine, &tcCalcEngine::measurementComplete, [&](tpMeasurement apResult) { lpResult = apResult; });
    lcEngine.start(tcCalcEngine::eCalcRI);
    for (int i = 0; i < 5000 && !lpResult && lcEngine.mode() != tcCalcEngine::eCalcNone; ++i)
    {
        tpDataOtg lpRecord(new CLOtgData);
        const bool lbOnLens = lcAt == arRun.position1();
        std::memcpy(lpRecord.data(),
                    (lbMoving ? arScene.mpMoving : lbOnLens ? arScene.mpOnLens : arScene.mpOffLens).data(),
                    sizeof(CLOtgData));
        lpRecord->scan_index = uint16_t(i);
        lcEngine.onNewOtgData(lpRecord);
        QCoreApplication::processEvents();
        if (lbMoving)
        {
            lbMoving = false;
            lcEngine.setCurrentPosition(lcAt);
            lcEngine.setXYPosition(lcAt);
            QCoreApplication::processEvents();
        }
    }
    *apQuestions = lpPrompt->mvAsked;
    return lpResult;
}

class GaugeStageRun : public tcDemoStartFixture
{
protected:
    void SetUp() override
    {
        tcDemoStartFixture::SetUp();
        if (HasFatalFailure())
            return;
        qputenv("FAKEDAQ_SCRIPT", path("daq.script").toUtf8());   // none: 20 degrees on channel 0
        ASSERT_TRUE(mcStage.start(tcPtyPair::makeTempDir() + "/ttyESP"));
        mcGauge.setRecordRate(100.0);
        mcGauge.setRecordSource([this](int, CLOtgData& arRecord) { arRecord = *sceneRecord(); });
        ASSERT_TRUE(mcGauge.start(0, "127.0.0.1"));
        prepareSettings();
    }

    void TearDown() override
    {
        tcDemoStartFixture::TearDown();
        mcGauge.stop();
        mcStage.stop();
        EXPECT_TRUE(waitUntil([] { return tcXyCtlrWorker::liveCount() == 0; }, 15000));
    }

    // The record the gauge sees now: on the lens at position 1, beside it at position 2,
    // scattered peaks anywhere else or while the stage moves (gauge thread).
    tpDataOtg sceneRecord() const
    {
        if (mcStage.isMoving(1) || mcStage.isMoving(2))
            return mcScene.mpMoving;
        const QPointF lcAt(mcStage.position(1), mcStage.position(2));
        const QPointF lcPos1 = tcDemoWorkspace::position1();
        const QPointF lcPos2 = tcDemoWorkspace::position2();
        if (near(lcAt.x(), lcPos1.x()) && near(lcAt.y(), lcPos1.y()))
            return mcScene.mpOnLens;
        if (near(lcAt.x(), lcPos2.x()) && near(lcAt.y(), lcPos2.y()))
            return mcScene.mpOffLens;
        return mcScene.mpMoving;
    }

    // The demo workspace with its devices on: the gauge, the ESP301 (10 mm/s), the
    // thermocouple monitor showing channel 0 (15 to 30 degrees) on the measurement panel.
    void prepareSettings()
    {
        QSettings s(mpDemo->settingsFile(), QSettings::IniFormat);
        s.setValue("otg/enabled", true);
        s.setValue("otg/address", "127.0.0.1");
        s.setValue("otg/port", mcGauge.port());
        s.setValue("otg/channel", 1);
        s.setValue("otg/gain", 11.0);
        s.setValue("xyCtlr/enabled", true);
        s.setValue("xyCtlr/type", 0);
        s.setValue("xyCtlr/speed", 10);
        s.setValue("xyCtlr/port", QString::fromStdString(mcStage.portPath()));
        s.setValue("csTempRec/enabled", true);
        s.setValue("csTempRec/monitorId", 0);
        s.setValue("csTempRec/unitNum", 0);
        s.setValue("csTempRec/ShowOnMain", 1);
        s.beginWriteArray("csTempRec/sensor");
        s.setArrayIndex(0);
        s.setValue("enabled", true);
        s.setValue("label", "Saline");
        s.setValue("channel", 0);
        s.setValue("minThresh", 15.0);
        s.setValue("maxThresh", 30.0);
        s.endArray();
        s.sync();
        ASSERT_EQ(s.status(), QSettings::NoError);
    }

    // main's steps on the workspace's settings; returns once the gauge and the stage are
    // connected, the stage stands at home and the shown temperature has come.
    tcMainWindow* startWindow()
    {
        tcMainWindow* lpWindow = startOnDemo();
        if (!lpWindow)
            return nullptr;
        mpClock = std::make_shared<tcHeldClock>();
        lpWindow->stageMoves()->setClock(mpClock);
        const tcMainWindowParts& lrParts = lpWindow->parts();
        const bool lbReady = waitUntil(
            [&] {
                return lrParts.mpOTG->isConnected() && lrParts.mpXYCtrl->isConnected()
                       && !mcStage.isMoving(1) && !mcStage.isMoving(2) && atHome(lpWindow)
                       && lrParts.mpIndTemp->toolTip().startsWith("Saline:");
            },
            60000);
        EXPECT_TRUE(lbReady) << "gauge " << lrParts.mpOTG->isConnected() << " stage " << lrParts.mpXYCtrl->isConnected()
                             << " at " << lpWindow->xyPosition().x() << "," << lpWindow->xyPosition().y()
                             << " temperature tip " << lrParts.mpIndTemp->toolTip().toStdString();
        return lbReady ? lpWindow : nullptr;
    }

    // Whether the window has the stage at home, within the arrival tolerance: the last
    // position reported may be one read just before the motion ended.
    static bool atHome(tcMainWindow* apWindow)
    {
        const QPointF lcAt = apWindow->xyPosition();
        const QPointF lcHome = tcDemoWorkspace::position1();
        return std::fabs(lcAt.x() - lcHome.x()) < 0.005 && std::fabs(lcAt.y() - lcHome.y()) < 0.005;
    }

    // The stage's commands that move it, in order, from the one at anFrom on.
    QStringList movesFrom(size_t anFrom) const
    {
        QStringList lvMoves;
        const std::vector<std::string> lvLines = mcStage.received();
        for (size_t i = anFrom; i < lvLines.size(); ++i)
            if (lvLines[i].find("PA") != std::string::npos)
                lvMoves << QString::fromStdString(lvLines[i]);
        return lvMoves;
    }

    static QStringList logLines(tcMainWindow* apWindow)
    {
        return apWindow->parts().mpLogWidget->text().split('\n', Qt::SkipEmptyParts);
    }

    // A line of the log window: ends with the text, or (arrival lines) names a position near
    // the target.
    struct tsLogLine
    {
        tsLogLine(const char* apText) : msText(QString::fromUtf8(apText)) {}
        tsLogLine(const QString& arText, const QPointF& arTarget) : msText(arText), mbArrival(true), mcTarget(arTarget) {}
        bool matches(const QString& arLine) const
        {
            if (!mbArrival)
                return arLine.endsWith(msText);
            static const QRegularExpression cvArrival(QStringLiteral("At position 2 \\(([-0-9.e]+),([-0-9.e]+)\\)$"));
            const QRegularExpressionMatch lcMatch = cvArrival.match(arLine);
            return lcMatch.hasMatch() && std::fabs(lcMatch.captured(1).toDouble() - mcTarget.x()) < 0.005
                   && std::fabs(lcMatch.captured(2).toDouble() - mcTarget.y()) < 0.005;
        }
        QString msText;
        bool mbArrival = false;
        QPointF mcTarget;
    };
    static tsLogLine arrivalAt(const QPointF& arTarget)
    {
        return tsLogLine(QString("At position 2 (%1,%2)").arg(arTarget.x()).arg(arTarget.y()), arTarget);
    }

    tcEnvGuard mcScript{"FAKEDAQ_SCRIPT"};
    tsScene mcScene;
    tcSimEsp301 mcStage;
    tcSimGauge mcGauge;
    std::shared_ptr<tcHeldClock> mpClock;
};
} // namespace

TEST_F(GaugeStageRun, RefractiveIndexRunMovesTheStageAndFilesTheEnginesResult)
{
    tcMainWindow* lpWindow = startWindow();
    ASSERT_TRUE(lpWindow);
    const tcMainWindowForm& lrUi = lpWindow->form();
    // The first connection moved the stage home, axis by axis: each target goes on the line
    // alone and the axis is polled until its motion is done.
    EXPECT_EQ(movesFrom(0), QStringList({"1PA12", "2PA12"}));
    for (const QString& lcText : {QString("Connecting to OTG... 127.0.0.1:%1 [ch 1]").arg(mcGauge.port()),
                                  "Connecting to XY axis controller on " + QString::fromStdString(mcStage.portPath()),
                                  QString("Connecting to temperature sensors [Unit Number 0]")})
        EXPECT_TRUE(mvSplash.contains(lcText)) << lcText.toStdString() << "\nin:\n" << mvSplash.join("\n").toStdString();
    EXPECT_GE(mcStage.countReceived("1MD?"), 1);
    EXPECT_GE(mcStage.countReceived("2MD?"), 1);

    tcDemoRun::tsLens lcLens;
    lcLens.msWorkRequest = "GS";
    ASSERT_TRUE(mpRun->openWorkRequest(lcLens));
    EXPECT_TRUE(QFileInfo(mpDemo->workRequestFolder() + "/WR_GS").isDir());
    const size_t lnLinesBefore = mcStage.received().size();
    const int lnLogBefore = logLines(lpWindow).size();
    ASSERT_TRUE(mpRun->start(lcLens)) << mpRun->boxes().join(" | ").toStdString();
    EXPECT_FALSE(lrUi.actionSettings->isEnabled());
    EXPECT_EQ(lpWindow->parts().mpMeasurementsDisplay->mode(), 1);
    // The gauge streams channel 1 with the laser on and gain 11 / 11; the panel shows the
    // thermocouple in range, so the run does not stop to ask about the temperature.
    EXPECT_TRUE(waitUntil([&] { return mcGauge.channelMask() == 1 && mcGauge.sledOn(); }));
    EXPECT_TRUE(waitUntil([&] { return mcGauge.channelGain(0) == 1.0f; }));
    QLineEdit* lpTemp = lpWindow->parts().mpMeasurementsDisplay->findChild<QLineEdit*>("lineEditTemp");
    ASSERT_TRUE(lpTemp);
    EXPECT_EQ(lpTemp->text(), QString(" 20.000%1C  ").arg(QChar(0x00B0)));

    ASSERT_TRUE(mpRun->waitForEnd(180000)) << mpRun->stateText().toStdString() << " | "
                                           << mpRun->boxes().join(" | ").toStdString();
    EXPECT_TRUE(mpRun->unexpected().isEmpty()) << mpRun->unexpected().join(" | ").toStdString();
    EXPECT_TRUE(mpRun->boxes().filter("temperature").isEmpty()) << mpRun->boxes().join(" | ").toStdString();
    EXPECT_EQ(lrUi.progressBar->value(), 100);
    EXPECT_TRUE(lrUi.actionSettings->isEnabled());

    // To position 1 (where the stage stands), to position 2 beside the lens and back; the
    // last axis's command may follow the end of the run, which needs only the position.
    const QStringList lvMoves = {"1PA12", "2PA12", "1PA16", "2PA12", "1PA12", "2PA12"};
    EXPECT_TRUE(waitUntil([&] { return movesFrom(lnLinesBefore).size() >= lvMoves.size(); }))
        << movesFrom(lnLinesBefore).join(" ").toStdString();
    EXPECT_EQ(movesFrom(lnLinesBefore), lvMoves) << movesFrom(lnLinesBefore).join(" ").toStdString();

    // The run's lines in the log window, in order. An arrival is logged at the position the
    // stage last reported, within the arrival tolerance of the target.
    const QStringList lvLog = logLines(lpWindow).mid(lnLogBefore);
    const QList<tsLogLine> lvExpected = {
        {"Starting measurement..."}, {"Lens type = DemoLens"}, {"Cuvette   = DemoCuvette"}, {"Lens lot  = L1"},
        {"Lens name = demo lens"}, {"Lens #:   = 1"}, {"Operator  = operator"}, {"WR        = GS"},
        {"Starting OTG"}, {"Pre-measure wait"}, {"Measuring Center position"}, {"Moving to position 2"},
        arrivalAt(tcDemoWorkspace::position2()), {"Pre-measure wait for position 2"}, {"Measuring position 2"},
        {"Computing result"}, {"Resetting to start..."}, arrivalAt(tcDemoWorkspace::position1()),
        {"Measurement Complete"}};
    int lnAt = 0;
    for (const tsLogLine& lrLine : lvExpected)
    {
        int lnFound = lnAt;
        while (lnFound < lvLog.size() && !lrLine.matches(lvLog[lnFound]))
            ++lnFound;
        EXPECT_LT(lnFound, lvLog.size()) << "missing or out of order: " << lrLine.msText.toStdString() << "\nin:\n"
                                         << lvLog.join("\n").toStdString();
        if (lnFound < lvLog.size())
            lnAt = lnFound + 1;
    }

    // The result equals the engine's own on the same records.
    const tcRunContext lcRun = lpWindow->measurementRuns()->lastRun();
    EXPECT_FALSE(lcRun.playbackMode()) << "live records from the gauge, not a recording";
    EXPECT_EQ(lpWindow->parts().meOTGMode, tnSystem::eOTGLive);
    const tpMeasurement lpResult = mpRun->result();
    ASSERT_TRUE(lpResult);
    EXPECT_NEAR(lcRun.position1().x(), tcDemoWorkspace::position1().x(), 0.005);
    EXPECT_NEAR(lcRun.position1().y(), tcDemoWorkspace::position1().y(), 0.005);
    EXPECT_EQ(lcRun.position2(), tcDemoWorkspace::position2());
    QStringList lvQuestions;
    const tpMeasurement lpOffline = offlineResult(lcRun, mcScene, &lvQuestions);
    ASSERT_TRUE(lpOffline) << lvQuestions.join(" | ").toStdString();
    const tcLensModel lcModel = tcDemoWorkspace::lensModel();
    EXPECT_NEAR(lpOffline->lensRI(), lcModel.nl, 5e-4) << "the offline run measures the scene's lens";

    // Exactly one summary line, with the offline run's numbers.
    const QStringList lvLines = csvLines(summaryFile("GS"));
    ASSERT_EQ(lvLines.size(), 2) << lvLines.join("\n").toStdString();
    const QStringList lvHead = lvLines[0].split(',');
    const QStringList lvRow = lvLines[1].split(',');
    const QList<QPair<QString, double>> lvColumns = {{"Saline RI", lpOffline->salineRI()},
                                                     {"Lens RI", lpOffline->lensRI()},
                                                     {"Lens CT", lpOffline->lensCT()},
                                                     {"Lens PSag", lpOffline->pSag()}};
    for (const auto& lrColumn : lvColumns)
    {
        ASSERT_GE(lvHead.indexOf(lrColumn.first), 0) << lrColumn.first.toStdString();
        EXPECT_EQ(lvRow.value(lvHead.indexOf(lrColumn.first)), QString::number(lrColumn.second, 'f', 6))
            << lrColumn.first.toStdString();
    }
    EXPECT_EQ(lvRow.value(lvHead.indexOf("Lens Lot")), "\"L1\"");

    // The record in the work request.
    tcWorkRequest* lpWR = lpWindow->parts().mpWidgetWR->workRequest();
    ASSERT_TRUE(lpWR);
    QList<tcRecordData*> lvRecords;
    for (tcLotData* lpLot : lpWR->lots())
        lvRecords += lpLot->records();
    ASSERT_EQ(lvRecords.size(), 1);
    EXPECT_EQ(lvRecords[0]->text("Lens Lot"), "L1");
    EXPECT_EQ(lvRecords[0]->text("Lens No."), "1");
    EXPECT_EQ(lvRecords[0]->number("Lens RI"), float(lpOffline->lensRI()));
    EXPECT_EQ(lvRecords[0]->number("Saline RI"), float(lpOffline->salineRI()));
    const QString lcRIText = lvRecords[0]->numberText("Lens RI");
    lvRecords.clear();   // the work request owns them; it goes with the report below

    // "Measurement Complete" once, on a tick; no second box on later ticks.
    ASSERT_TRUE(mpRun->acknowledgeComplete(15000));
    int lnTicks = 0;
    QObject::connect(lpWindow, &tcMainWindow::sig_tick, [&lnTicks] { ++lnTicks; });
    ASSERT_TRUE(waitUntil([&lnTicks] { return lnTicks >= 2; }));
    EXPECT_EQ(mpRun->boxes().count("Measurement Complete"), 1) << mpRun->boxes().join(" | ").toStdString();

    // The same lens is refused the next time.
    EXPECT_FALSE(mpRun->start(lcLens));
    EXPECT_TRUE(mpRun->boxes().contains(
        "This lens number has already been successfully measured.\nPlease enter a new lens number."))
        << mpRun->boxes().join(" | ").toStdString();

    // Report: the workbook and the PDF, read back by their own readers.
    mpRun->closeWorkRequest(true);
    const QString lcXlsx = mpDemo->workRequestFolder() + "/WR_GS/WR_GS_1.xlsx";
    const QString lcPdf = mpDemo->workRequestFolder() + "/WR_GS/WR_GS_1.pdf";
    ASSERT_TRUE(QFileInfo::exists(lcXlsx));
    ASSERT_TRUE(QFileInfo::exists(lcPdf));
    const QStringList lvRows = workbookRows(lcXlsx);
    ASSERT_FALSE(lvRows.isEmpty());
    ASSERT_FALSE(lvRows.first().startsWith("FAILED")) << lvRows.join("\n").toStdString();
    const QStringList lvLensRows = lvRows.filter("Details|DemoCuvette|");
    ASSERT_EQ(lvLensRows.size(), 1) << lvRows.join("\n").toStdString();
    const QStringList lvCells = lvLensRows.first().split('|');
    bool lbFoundRI = false;
    for (const QString& lcCell : lvCells)
    {
        bool lbNumber = false;
        const double lnValue = lcCell.toDouble(&lbNumber);
        lbFoundRI = lbFoundRI || (lbNumber && std::fabs(lnValue - lpOffline->lensRI()) < 1e-5);
    }
    EXPECT_TRUE(lbFoundRI) << lvLensRows.first().toStdString();
    const QString lcPdfText = runTool("pdftotext", {"-layout", lcPdf, "-"});
    EXPECT_TRUE(lcPdfText.contains("WR# GS")) << lcPdfText.toStdString();
    EXPECT_TRUE(lcPdfText.contains("LOT L1")) << lcPdfText.toStdString();
    EXPECT_TRUE(lcPdfText.contains("DemoLens")) << lcPdfText.toStdString();
    EXPECT_TRUE(lcPdfText.contains(QRegularExpression(
        QStringLiteral("\\n\\s*1\\s+%1\\s").arg(QRegularExpression::escape(lcRIText)))))
        << "lens 1 with its index: " << lcPdfText.toStdString();
}

TEST_F(GaugeStageRun, GaugeGoneMidRunLeavesCancelWorkingAndTheLightsSaySo)
{
    tcMainWindow* lpWindow = startWindow();
    ASSERT_TRUE(lpWindow);
    const tcMainWindowParts& lrParts = lpWindow->parts();
    tcDemoRun::tsLens lcLens;
    lcLens.msWorkRequest = "GONE";
    ASSERT_TRUE(mpRun->openWorkRequest(lcLens));
    ASSERT_TRUE(mpRun->start(lcLens));
    tcMeasurementRuns* lpRuns = lpWindow->measurementRuns();
    ASSERT_TRUE(waitUntil([&] { return lpWindow->form().labelCurrentState->text().startsWith("Measuring Center"); }, 60000))
        << lpWindow->form().labelCurrentState->text().toStdString();

    // The retry line can be logged before the light goes out: count from before the gauge goes.
    const int lnLogBefore = logLines(lpWindow).size();
    mcGauge.stop();
    ASSERT_TRUE(waitUntil([&] { return !lrParts.mpIndOTG->isEnabled(); }, 30000));
    QPushButton* lpButton = lrParts.mpMeasurementsDisplay->startButton();
    EXPECT_FALSE(lrParts.mpOTG->isConnected());
    EXPECT_FALSE(lpWindow->form().tabWidget->isEnabled());
    EXPECT_TRUE(lpRuns->isRunning());
    EXPECT_EQ(lrParts.mpMeasurementsDisplay->mode(), 1);
    EXPECT_TRUE(lpButton->isEnabled()) << "Cancel must stay usable";
    // The window's tick tries again; the light (its tool tip counts the attempts) and the log
    // say so, the status bar is left to the operator's messages.
    const QString lcRetry = QString("Connecting to OTG... 127.0.0.1:%1 [ch 1], attempt ").arg(mcGauge.port());
    EXPECT_TRUE(waitUntil([&] { return logLines(lpWindow).mid(lnLogBefore).filter(lcRetry).size() >= 1; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return lrParts.mpIndOTG->toolTip().startsWith(lcRetry + "2"); }, 30000))
        << lrParts.mpIndOTG->toolTip().toStdString();
    EXPECT_TRUE(lrParts.mpIndOTG->isFailed());
    EXPECT_EQ(logLines(lpWindow).mid(lnLogBefore).filter(lcRetry).size(), 1) << "one line, not one a second";
    EXPECT_FALSE(lpWindow->statusBar()->currentMessage().contains("Connecting to OTG"));

    pressCancel(lpWindow);
    EXPECT_FALSE(lpRuns->isRunning());
    EXPECT_EQ(lrParts.mpCalcEngine->mode(), tcCalcEngine::eCalcNone);
    EXPECT_EQ(lpWindow->form().labelCurrentState->text(), "Measurement Cancelled!");
    EXPECT_EQ(lrParts.mpMeasurementsDisplay->mode(), 0);
    // Back in Start mode, the gauge's vote counts again.
    EXPECT_FALSE(lpButton->isEnabled());
    EXPECT_TRUE(lpWindow->form().actionSettings->isEnabled());
    EXPECT_TRUE(csvLines(summaryFile("GONE")).size() <= 1) << "nothing filed";
}

TEST_F(GaugeStageRun, StagePortGoneMidMoveTimesOutAndCancelWorks)
{
    tcMainWindow* lpWindow = startWindow();
    ASSERT_TRUE(lpWindow);
    const tcMainWindowParts& lrParts = lpWindow->parts();
    tcDemoRun::tsLens lcLens;
    lcLens.msWorkRequest = "PORT";
    ASSERT_TRUE(mpRun->openWorkRequest(lcLens));
    tcToolTipLog lcTips;
    const size_t lnLinesBefore = mcStage.received().size();
    // The stage's time stands still: it stays on its way to position 2 as long as the test needs.
    mcStage.clock().hold();
    ASSERT_TRUE(mpRun->start(lcLens));

    // The move to position 2 begins; the port goes while the stage travels.
    ASSERT_TRUE(waitUntil([&] { return mcStage.isMoving(1); }, 90000)) << lpWindow->form().labelCurrentState->text().toStdString();
    mcStage.unplug();
    EXPECT_TRUE(movesFrom(lnLinesBefore).contains("1PA16")) << movesFrom(lnLinesBefore).join(" ").toStdString();
    ASSERT_TRUE(lpWindow->stageMoves()->isMovePending());

    // Past the time-out (50 / 10 mm/s = 5 s) the window's tick reports it.
    mpClock->advanceSecs(6);
    ASSERT_TRUE(waitUntil([&] { return lpWindow->form().labelCurrentState->text() == cpTimeout; }, 30000))
        << lpWindow->form().labelCurrentState->text().toStdString();
    EXPECT_FALSE(lpWindow->stageMoves()->isMovePending());
    // The light is given the time-out; the port's next failed reopening may already have
    // replaced it.
    EXPECT_TRUE(lcTips.of(lrParts.mpIndXY).contains(cpTimeout)) << lcTips.of(lrParts.mpIndXY).join(" | ").toStdString();
    EXPECT_TRUE(lpWindow->parts().mpLogWidget->text().contains(cpTimeout));
    // The run waits, as the operator decides what to do.
    EXPECT_TRUE(lpWindow->measurementRuns()->isRunning());

    pressCancel(lpWindow);
    EXPECT_FALSE(lpWindow->measurementRuns()->isRunning());
    EXPECT_EQ(lpWindow->form().labelCurrentState->text(), "Measurement Cancelled!");
    EXPECT_EQ(lrParts.mpMeasurementsDisplay->mode(), 0);
    EXPECT_TRUE(lpWindow->form().actionSettings->isEnabled());
}
