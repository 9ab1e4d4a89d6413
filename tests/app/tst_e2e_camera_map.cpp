// Measurements end to end through the real window, started as main starts it, with the
// simulated gauge on loopback and the stage disabled (its arrivals are faked where a move
// goes): a KVT run whose lens the camera library's fake GigE camera shows as a drawn
// ellipse, ending with the lens geometry in the work request and its report; and a small
// cuvette map from its page, whose three files are read back by Python's own readers.
// The binary runs in a network namespace of its own: camera discovery broadcasts stay there.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>

#include <cmath>
#include <cstring>
#include <vector>

#include "demoStartRig.h"
#include "programStartRig.h"
#include "readBackTools.h"
#include "tcCalcEngine.h"
#include "tcCamInterface.h"
#include "tcDemoRun.h"
#include "tcDemoWorkspace.h"
#include "tcGvFakeCamera.h"
#include "tcImageFrame.h"
#include "tcIndicator.h"
#include "tcKvtController.h"
#include "tcLogWidget.h"
#include "tcLotData.h"
#include "tcMainWindow.h"
#include "tcMainWindowForm.h"
#include "tcMeasurementRuns.h"
#include "tcMeasurementsDisplay.h"
#include "tcOTGInterface.h"
#include "tcRecordData.h"
#include "tcSimGauge.h"
#include "tcWidgetCuvMap.h"
#include "tcWidgetWR.h"
#include "tcWorkRequest.h"

namespace
{
// One gauge record of the given peaks (millimetres), every peak far above the threshold.
CLOtgData gaugeRecord(const std::vector<double>& avPeaksMm)
{
    CLOtgData lcRecord;
    std::memset(&lcRecord, 0, sizeof(lcRecord));
    lcRecord.scaling = 0.0025;
    lcRecord.num_peaks = uint32_t(avPeaksMm.size());
    for (size_t i = 0; i < avPeaksMm.size(); ++i)
    {
        lcRecord.peak_pos[i] = avPeaksMm[i] / lcRecord.scaling;
        lcRecord.peak_amp[i] = 1000.0f;
    }
    return lcRecord;
}

// The value after the label in the rows "label|value|..." of a file read by csvRows.
QString valueOf(const QStringList& avRows, const QString& arLabel, int anOccurrence = 0)
{
    for (const QString& lcRow : avRows)
    {
        const QStringList lvFields = lcRow.split('|');
        if (lvFields.value(0) == arLabel && anOccurrence-- == 0)
            return lvFields.value(1);
    }
    return QString();
}

class EndToEndCameraMap : public tcDemoStartFixture
{
protected:
    void SetUp() override
    {
        tcDemoStartFixture::SetUp();
        if (HasFatalFailure())
            return;
        mcGauge.setRecordRate(100.0);
        ASSERT_TRUE(mcGauge.start(0, "127.0.0.1"));
        // The workspace's settings with the simulated gauge in the instrument's place.
        QSettings lcIni(mpDemo->settingsFile(), QSettings::IniFormat);
        lcIni.setValue("otg/enabled", true);
        lcIni.setValue("otg/address", "127.0.0.1");
        lcIni.setValue("otg/port", mcGauge.port());
        lcIni.setValue("refractiveIndex", cnMediumIndex);
    }

    void setIni(const QString& arKey, const QVariant& arValue)
    {
        QSettings(mpDemo->settingsFile(), QSettings::IniFormat).setValue(arKey, arValue);
    }

    // The lens typed in and Start pressed, live (the demo driver's start plays its recording).
    bool pressStart(tcMainWindow* apWindow, const tcDemoRun::tsLens& arLens)
    {
        tcWidgetWR* lpWR = apWindow->parts().mpWidgetWR;
        lpWR->findChild<QLineEdit*>("lineEditLensLot")->setText(arLens.msLot);
        lpWR->findChild<QLineEdit*>("lineEditlensName")->setText(arLens.msName);
        lpWR->findChild<QLineEdit*>("lineEditLensNo")->setText(arLens.msNumber);
        QPushButton* lpStart = apWindow->parts().mpMeasurementsDisplay->startButton();
        if (!lpStart->isEnabled())
            return false;
        lpStart->click();
        return apWindow->measurementRuns()->isRunning();
    }

    // The map page filled for a 2 x 2 grid of 1 mm steps: the scans to wait for and measure in
    // air, in water and at every point of the map; its files go to the folder.
    void fillMap(tcWidgetCuvMap* apMap, const QString& arFolder, const QString& arCuvetteId, int anAir, int anWater,
                 int anMapWait)
    {
        auto lfSet = [apMap](const char* apName, double anValue) {
            if (auto* lpDouble = apMap->findChild<QDoubleSpinBox*>(apName))
                lpDouble->setValue(anValue);
            else if (auto* lpCount = apMap->findChild<QSpinBox*>(apName))
                lpCount->setValue(int(anValue));
            else
                ADD_FAILURE() << "no input " << apName;
        };
        for (const auto& lcInput : std::vector<std::pair<const char*, double>>{
                 {"doubleSpinBoxMapOffLensX", 3}, {"doubleSpinBoxMapOffLensY", 4}, {"doubleSpinBoxMapStartX", 5},
                 {"doubleSpinBoxMapStartY", 6},   {"doubleSpinBoxMapStopX", 6},    {"doubleSpinBoxMapStopY", 7},
                 {"doubleSpinBoxMapStepX", 1},    {"doubleSpinBoxMapStepY", 1},    {"spinBoxMapWaitAir", anAir},
                 {"spinBoxMapMeasAir", anAir},    {"spinBoxMapWaitWater", anWater}, {"spinBoxMapMeasWater", anWater},
                 {"spinBoxMapWaitMap", anMapWait}, {"spinBoxMapMeasMap", 2}})
            lfSet(lcInput.first, lcInput.second);
        ASSERT_TRUE(QDir().mkpath(arFolder));
        apMap->findChild<QLineEdit*>("lineEditMapSaveFile")->setText(arFolder);
        apMap->findChild<QLineEdit*>("lineEditMapCuvetteId")->setText(arCuvetteId);
    }

    static constexpr double cnMediumIndex = 1.336;
    tcSimGauge mcGauge;
};

// The demo workspace's camera-to-stage calibration: camera pixels (100, 100), (100, 1100)
// and (1100, 100) lie under the stage positions below, 1000 pixels to 10.921915 mm.
const double cnStageAtPixel100 = 1.202435;
const double cnMmPerPixel = (12.12435 - 1.202435) / 1000.0;
} // namespace

TEST_F(EndToEndCameraMap, KvtRunFindsTheDrawnLensAndFilesItsGeometry)
{
    // A lens of 330 x 280 pixels, centred at (300, 250) of a 640 x 480 frame.
    const QPointF lcCentre(300, 250);
    const double lnMajor = 330, lnMinor = 280;
    QImage lcLens(640, 480, QImage::Format_Grayscale8);
    lcLens.fill(0);
    {
        QPainter lcPainter(&lcLens);
        lcPainter.setRenderHint(QPainter::Antialiasing);
        lcPainter.setPen(Qt::NoPen);
        lcPainter.setBrush(Qt::white);
        lcPainter.drawEllipse(lcCentre, lnMajor / 2, lnMinor / 2);
    }
    std::vector<uint8_t> lvLens;
    for (int y = 0; y < lcLens.height(); ++y)
        lvLens.insert(lvLens.end(), lcLens.constScanLine(y), lcLens.constScanLine(y) + lcLens.width());

    tcGvFakeCamera lcCamera;
    lcCamera.setPicture({}, 0, 0);   // no lens under the camera yet
    ASSERT_TRUE(lcCamera.start("C0FFEE"));
    // Scans at the lens centre: posterior sag gap 0.15 mm, X2 0.6 mm.
    const double lnX2 = 0.6;
    mcGauge.setOtgTemplate(gaugeRecord({0.5, 2.0, 2.15, 2.35, 2.35 + lnX2}));

    setIni("appMode", 1);
    setIni("camera/enabled", true);
    setIni("camera/autoConnect", true);
    setIni("camera/SerialNo", "0C0FFEE");
    setIni("camera/x", 0);
    setIni("camera/y", 0);
    setIni("camera/width", 640);
    setIni("camera/height", 480);
    setIni("camera/PacketSize", 1400);
    // The finder looks for lenses of about 3 to 6 mm across.
    setIni("CircleFinder/MIN_RAD", 3.0);
    setIni("CircleFinder/MAX_RAD", 6.0);

    tcMainWindow* lpWindow = startOnDemo();
    ASSERT_TRUE(lpWindow);
    ASSERT_EQ(gnAppMode, 1);
    const tcMainWindowParts& lrParts = lpWindow->parts();
    ASSERT_TRUE(waitUntil([&] { return lrParts.mpOTG->isConnected(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return lrParts.mpCamera->isAcquiring(); }, 20000));

    tcDemoRun::tsLens lcLensData;
    lcLensData.msWorkRequest = "KVT1";
    ASSERT_TRUE(mpRun->openWorkRequest(lcLensData));
    // The lens goes under the camera, then the operator presses Start.
    lcCamera.setPicture(lvLens, lcLens.width(), lcLens.height());
    ASSERT_TRUE(pressStart(lpWindow, lcLensData)) << mpRun->boxes().join(" | ").toStdString();
    EXPECT_EQ(lrParts.mpCalcEngine->mode(), tcCalcEngine::eCalcKvt);
    EXPECT_EQ(lrParts.meOTGMode, tnSystem::eOTGLive);
    ASSERT_TRUE(mpRun->waitForEnd(120000)) << mpRun->stateText().toStdString() << " | "
                                           << mpRun->boxes().join(" | ").toStdString();
    EXPECT_GT(lcCamera.framesWithPicture(), 0u);
    EXPECT_TRUE(mpRun->unexpected().isEmpty()) << mpRun->unexpected().join(" | ").toStdString();

    // The stage went to the lens centre, as the calibration maps the drawn centre (within a
    // pixel).
    const QPointF lcExpectedCentre(cnStageAtPixel100 + (lcCentre.x() - 100) * cnMmPerPixel,
                                   cnStageAtPixel100 + (lcCentre.y() - 100) * cnMmPerPixel);
    // The last move the window made (a disabled stage is sent home at start-up first).
    const QString lcLog = lrParts.mpLogWidget->text();
    QRegularExpressionMatch lcMove;
    QRegularExpressionMatchIterator lcMoves =
        QRegularExpression("XY Controller disabled\\.\\.\\. assigning position ([-0-9.e]+),([-0-9.e]+)").globalMatch(lcLog);
    while (lcMoves.hasNext())
        lcMove = lcMoves.next();
    ASSERT_TRUE(lcMove.hasMatch()) << lcLog.right(3000).toStdString();
    EXPECT_NEAR(lcMove.captured(1).toDouble(), lcExpectedCentre.x(), cnMmPerPixel);
    EXPECT_NEAR(lcMove.captured(2).toDouble(), lcExpectedCentre.y(), cnMmPerPixel);

    // The record in the work request carries the drawn lens's geometry.
    tcWorkRequest* lpWR = lrParts.mpWidgetWR->workRequest();
    ASSERT_TRUE(lpWR);
    // The final result may be filed just after the run's completion.
    QList<tcRecordData*> lvRecords;
    ASSERT_TRUE(waitUntil([&] {
        lvRecords.clear();
        for (tcLotData* lpLot : lpWR->lots())
            lvRecords += lpLot->records();
        return !lvRecords.isEmpty();
    }, 20000));
    ASSERT_EQ(lvRecords.size(), 1);
    const tcRecordData& r = *lvRecords.first();
    const double lnDiameter = (lnMajor + lnMinor) / 2 * cnMmPerPixel;
    const double lnSag = lnX2 / cnMediumIndex;
    EXPECT_EQ(r.text("Lens No."), "1");
    EXPECT_NEAR(r.number("Lens Diameter"), lnDiameter, 0.03);
    EXPECT_NEAR(r.number("Lens OOR"), lnMinor / lnMajor, 0.01);
    EXPECT_NEAR(r.number("Lens PSag"), lnSag, 1e-5);
    const double lnBce = (lnSag * lnSag + lnDiameter * lnDiameter / 4) / (2 * lnSag);
    EXPECT_NEAR(r.number("Lens BCE"), lnBce, 0.1);
    ASSERT_TRUE(mpRun->acknowledgeComplete(5000));

    // The report holds the same geometry, read back by openpyxl.
    const QString lcDiameter = QString::number(r.number("Lens Diameter"));
    mpRun->closeWorkRequest(true);
    const QString lcXlsx = mpDemo->workRequestFolder() + "/WR_KVT1/WR_KVT1_1.xlsx";
    ASSERT_TRUE(QFileInfo::exists(lcXlsx)) << mpRun->boxes().join(" | ").toStdString();
    const QStringList lvRows = workbookRows(lcXlsx);
    ASSERT_FALSE(lvRows.isEmpty());
    ASSERT_FALSE(lvRows.first().startsWith("FAILED")) << lvRows.join("\n").toStdString();
    // The lens's row below the lot's header row.
    int lnDiameterColumn = -1;
    int lnNumberColumn = -1;
    double lnReported = 0;
    for (const QString& lcRow : lvRows)
    {
        const QStringList lvCells = lcRow.split('|');
        if (lnDiameterColumn < 0)
        {
            lnDiameterColumn = lvCells.indexOf("Lens Diameter");
            lnNumberColumn = lvCells.indexOf("Lens No.");
        }
        else if (lvCells.value(lnNumberColumn) == "1")
        {
            lnReported = lvCells.value(lnDiameterColumn).toDouble();
            break;
        }
    }
    ASSERT_GE(lnDiameterColumn, 0) << lvRows.join("\n").toStdString();
    EXPECT_NEAR(lnReported, lnDiameter, 0.03) << lvRows.join("\n").toStdString();
}

TEST_F(EndToEndCameraMap, SmallCuvetteMapFromItsPageWritesItsThreeFiles)
{
    // Saline gap XS of 1.25 mm wherever the beam stands.
    const double lnXS = 1.25;
    mcGauge.setOtgTemplate(gaugeRecord({0.5, 2.0, 2.0 + lnXS}));
    setIni("logAll", true);
    tcMainWindow* lpWindow = startOnDemo({"-internal"});
    ASSERT_TRUE(lpWindow);
    const tcMainWindowParts& lrParts = lpWindow->parts();
    ASSERT_TRUE(waitUntil([&] { return lrParts.mpOTG->isConnected(); }, 20000));

    // A 2 x 2 grid of 1 mm steps, two scans for every wait and measure.
    tcWidgetCuvMap* lpMap = lrParts.mpWidgetCuvMap;
    const QString lcFolder = path("maps");
    fillMap(lpMap, lcFolder, "M1", 2, 2, 2);

    lpWindow->form().tabWidget->setCurrentWidget(lpMap);
    lpMap->findChild<QPushButton*>("pushButtonMapStart")->click();
    ASSERT_EQ(lpWindow->measurementRuns()->run(), tcMeasurementRuns::eRunMap)
        << mpRun->boxes().join(" | ").toStdString();
    EXPECT_FALSE(lpWindow->form().actionSettings->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return mpRun->stateText() == "Map Complete."; }, 120000))
        << mpRun->stateText().toStdString() << " | " << mpRun->boxes().join(" | ").toStdString();
    EXPECT_EQ(mpRun->boxes(), QStringList({"Load cleaned and empty cuvette", "Load Cuvette filled with DI water."}));
    EXPECT_TRUE(mpRun->unexpected().isEmpty()) << mpRun->unexpected().join(" | ").toStdString();
    EXPECT_TRUE(lpWindow->form().actionSettings->isEnabled());
    EXPECT_TRUE(lpMap->isEnabled());

    // The map file: the sections, the grid's positions and the saline gap at every point.
    const QString lcXS = QString::number(lnXS, 'f', 6);
    const QStringList lvMap = csvRows(lcFolder + "/CuvetteMap_M1.csv");
    ASSERT_FALSE(lvMap.isEmpty());
    ASSERT_FALSE(lvMap.first().startsWith("FAILED")) << lvMap.join("\n").toStdString();
    EXPECT_EQ(valueOf(lvMap, "Map CuvetteID"), "M1");
    EXPECT_EQ(valueOf(lvMap, "x"), "3.000000");
    EXPECT_EQ(valueOf(lvMap, "y"), "4.000000");
    EXPECT_EQ(valueOf(lvMap, "AIR_OPD"), lcXS);
    EXPECT_EQ(valueOf(lvMap, "WATER_OPD_START"), lcXS);
    EXPECT_EQ(valueOf(lvMap, "WATER_OPD_END"), lcXS);
    EXPECT_EQ(valueOf(lvMap, "x start"), "5.000000");
    EXPECT_EQ(valueOf(lvMap, "y stop"), "7.000000");
    EXPECT_EQ(lvMap.filter(QRegularExpression("^Section\\|")).size(), 4) << lvMap.join("\n").toStdString();
    EXPECT_TRUE(lvMap.contains("|5.000000|6.000000|")) << lvMap.join("\n").toStdString();
    EXPECT_TRUE(lvMap.contains("6.000000|" + lcXS + "|" + lcXS + "|")) << lvMap.join("\n").toStdString();
    EXPECT_TRUE(lvMap.contains("7.000000|" + lcXS + "|" + lcXS + "|")) << lvMap.join("\n").toStdString();

    // The step log: a header, then the averages of every step, the grid's four points each
    // with their wait and measure steps.
    const QStringList lvTrend = csvRows(lcFolder + "/CuvetteMap_M1_trend.csv");
    ASSERT_GT(lvTrend.size(), 1);
    ASSERT_FALSE(lvTrend.first().startsWith("FAILED")) << lvTrend.join("\n").toStdString();
    const QStringList lvHead = lvTrend.first().split('|');
    const int lnStep = 0;
    const int lnType = lvHead.indexOf("meas type");
    // Without OPD names the columns hold the OPDs in key order: X2, XL, XS, XT.
    const int lnXSColumn = lvHead.indexOf("OPD3");
    ASSERT_GE(lnType, 0) << lvTrend.first().toStdString();
    ASSERT_GE(lnXSColumn, 0) << lvTrend.first().toStdString();
    QStringList lvMeasured;
    for (const QString& lcRow : lvTrend.mid(1))
    {
        const QStringList lvFields = lcRow.split('|');
        if (lvFields.value(lnType) != "MBLOCK")
            continue;
        lvMeasured << lvFields.value(lnStep);
        EXPECT_EQ(lvFields.value(lnXSColumn), lcXS) << lcRow.toStdString();
    }
    EXPECT_EQ(lvMeasured.count("Measuring Map"), 4) << lvTrend.join("\n").toStdString();

    // The run's log, written because every scan is logged.
    QFile lcLog(lcFolder + "/CuvetteMap_M1.txt");
    ASSERT_TRUE(lcLog.open(QIODevice::ReadOnly));
    EXPECT_GT(lcLog.size(), 0);
}

// The gauge gone in the middle of a map locks the pages, the map page's Cancel with them:
// the measurement panel's button cancels the map, and what the map wrote is kept.
TEST_F(EndToEndCameraMap, AMapCancelledFromThePanelAfterTheGaugeDropsKeepsItsFiles)
{
    mcGauge.setOtgTemplate(gaugeRecord({0.5, 2.0, 3.25}));
    tcMainWindow* lpWindow = startOnDemo({"-internal"});
    ASSERT_TRUE(lpWindow);
    const tcMainWindowParts& lrParts = lpWindow->parts();
    ASSERT_TRUE(waitUntil([&] { return lrParts.mpOTG->isConnected(); }, 20000));
    int lnStepsLogged = 0;
    QObject::connect(lrParts.mpCalcEngine, &tcCalcEngine::logMapStep, [&lnStepsLogged] { ++lnStepsLogged; });

    // Air and water measured quickly; the map's first point waits long enough for the drop.
    tcWidgetCuvMap* lpMap = lrParts.mpWidgetCuvMap;
    const QString lcFolder = path("maps");
    fillMap(lpMap, lcFolder, "M2", 2, 2, 9999);
    lpWindow->form().tabWidget->setCurrentWidget(lpMap);
    lpMap->findChild<QPushButton*>("pushButtonMapStart")->click();
    ASSERT_EQ(lpWindow->measurementRuns()->run(), tcMeasurementRuns::eRunMap) << mpRun->boxes().join(" | ").toStdString();
    ASSERT_TRUE(waitUntil([&] { return lnStepsLogged >= 2; }, 60000))
        << lnStepsLogged << " " << mpRun->stateText().toStdString();

    mcGauge.stop();
    ASSERT_TRUE(waitUntil([&] { return !lrParts.mpIndOTG->isEnabled(); }, 30000));
    EXPECT_FALSE(lpWindow->form().tabWidget->isEnabled());
    EXPECT_FALSE(lpWindow->form().actionSettings->isEnabled());
    ASSERT_TRUE(lpWindow->measurementRuns()->isRunning());
    QPushButton* lpButton = lrParts.mpMeasurementsDisplay->startButton();
    EXPECT_TRUE(lpButton->isEnabled()) << "the map must stay cancellable";
    EXPECT_EQ(lpButton->text(), "Cancel");

    pressCancel(lpWindow);
    EXPECT_FALSE(lpWindow->measurementRuns()->isRunning());
    EXPECT_EQ(lrParts.mpCalcEngine->mode(), tcCalcEngine::eCalcNone);
    EXPECT_EQ(lpWindow->form().labelCurrentState->text(), "Cuvette Map Cancelled!");
    EXPECT_TRUE(lpWindow->form().actionSettings->isEnabled());
    EXPECT_EQ(lpMap->findChild<QPushButton*>("pushButtonMapStart")->text(), "Start Map");
    EXPECT_EQ(lrParts.mpMeasurementsDisplay->mode(), 0);

    // The steps measured before the gauge went are in the step log, read back by Python.
    const QStringList lvTrend = csvRows(lcFolder + "/CuvetteMap_M2_trend.csv");
    ASSERT_FALSE(lvTrend.isEmpty());
    ASSERT_FALSE(lvTrend.first().startsWith("FAILED")) << lvTrend.join("\n").toStdString();
    EXPECT_GE(lvTrend.size(), 1 + 2) << lvTrend.join("\n").toStdString();
    EXPECT_TRUE(QFileInfo::exists(lcFolder + "/CuvetteMap_M2.csv"));
}
