// The cuvette-map page: the estimate texts, settings, the start checks and their boxes, the
// files of a map, the parameters handed to the engine, and cancel.
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "pagesTestSupport.h"
#include "tcCalcEngine.h"
#include "tcDataLogger.h"
#include "tcMapEstimate.h"
#include "tcWidgetCuvMap.h"

namespace
{
    // 64 GiB, enough that the ordinary cases are not reported as excessive.
    const quint64 cnPlentyOfMemory = 64ull << 30;

    // The pairs are wait and measure counts. The defaults are chosen to match what the page shows
    // for its initial inputs, so the 861-point estimate here and the page test below expect the
    // same total time.
    tcMapEstimate estimate(QPointF acStart, QPointF acStop, QPointF acStep, quint64 anMemory = cnPlentyOfMemory,
                           QPair<int, int> acAir = { 6000, 6000 }, QPair<int, int> acWater = { 12000, 6000 },
                           QPair<int, int> acMap = { 200, 900 })
    {
        return tcMapEstimate::compute(acStart, acStop, acStep, acAir, acWater, acMap, anMemory);
    }

    // Stays empty when no message box was answered, so a missing box shows up as a mismatch in
    // title or text.
    struct tsBox
    {
        QString msTitle;
        QString msText;
    };

    // Reads the next message box and presses its OK button.
    void answerBox(tsBox* apBox)
    {
        // The handler runs later, while the box is open, and writes through apBox; the caller's
        // tsBox must still exist then.
        answerNextModal([apBox](QWidget* apModal) {
            if (QMessageBox* lpBox = qobject_cast<QMessageBox*>(apModal))
            {
                apBox->msTitle = lpBox->windowTitle();
                apBox->msText = lpBox->text();
                // A box without an OK button is accepted directly, because a box left open would
                // keep the code that opened it waiting.
                lpBox->button(QMessageBox::Ok) ? lpBox->button(QMessageBox::Ok)->click() : lpBox->accept();
            }
        });
    }

    // Gives each test its own page, engine, logger and temporary folder. The helpers find controls
    // by object name, so renaming a control in the form breaks these tests at run time and not
    // when compiling.
    class CuvMapPage : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The settings are redirected before the page is built, so nothing the page does can
            // touch the user's own settings file.
            useSettingsFile(mcDir.filePath("quor.ini"));
            mpPage = new tcWidgetCuvMap(nullptr, &mcEngine, &mcLogger);
            // A fixed amount of memory keeps the estimate texts and colours independent of the
            // machine running the test.
            mpPage->setMemoryProbe([] { return cnPlentyOfMemory; });
        }
        void TearDown() override
        {
            // The page has no parent, so it is deleted here, while the engine and logger it points
            // to still exist. The step log is closed next, before its folder is removed.
            delete mpPage;
            mcLogger.closeStepLog();
            restoreSettingsFile();
        }
        // Gives null when no child has both this name and this type, and the helpers use the
        // result without checking it.
        template <class T> T* child(const char* apName) { return mpPage->findChild<T*>(apName); }
        QString info() { return child<QLabel>("label_MapSetupInfo")->text(); }
        QString remaining() { return child<QLabel>("label_MapRemaining")->text(); }
        void setGrid(double anStartX, double anStartY, double anStopX, double anStopY, double anStepX, double anStepY)
        {
            child<QDoubleSpinBox>("doubleSpinBoxMapStartX")->setValue(anStartX);
            child<QDoubleSpinBox>("doubleSpinBoxMapStartY")->setValue(anStartY);
            child<QDoubleSpinBox>("doubleSpinBoxMapStopX")->setValue(anStopX);
            child<QDoubleSpinBox>("doubleSpinBoxMapStopY")->setValue(anStopY);
            child<QDoubleSpinBox>("doubleSpinBoxMapStepX")->setValue(anStepX);
            child<QDoubleSpinBox>("doubleSpinBoxMapStepY")->setValue(anStepY);
        }
        void fillStart(const QString& acId)
        {
            child<QLineEdit>("lineEditMapSaveFile")->setText(mcDir.path());
            child<QLineEdit>("lineEditMapCuvetteId")->setText(acId);
        }
        // The answer is queued before the start because the slot does not return until its message
        // box is closed. The box record is a local that lives until then.
        tsBox start()
        {
            tsBox lcBox;
            answerBox(&lcBox);
            mpPage->slot_startCuvetteMap();
            return lcBox;
        }

        // Declared first and so destroyed last: the logger and the engine are gone before the
        // folder with their files is removed.
        QTemporaryDir mcDir;
        tcCalcEngine mcEngine;
        tcDataLogger mcLogger;
        tcWidgetCuvMap* mpPage = nullptr;
    };
}

TEST(MapEstimate, FormGridGivesPointsScansAndTime)
{
    // Both ends count as points: 4 / 0.1 is 40 steps and 41 points, 2 / 0.1 is 20 steps and 21
    // points, together 861. Their 200 + 900 scans alone make 947100 of the 983300. At 16 bytes a
    // scan that total is 15732800 bytes, or 15.004 MB.
    const tcMapEstimate lcE = estimate({ 5, 6 }, { 9, 8 }, { 0.1, 0.1 });
    EXPECT_EQ(lcE.mnNx, 41);
    EXPECT_EQ(lcE.mnNy, 21);
    EXPECT_EQ(lcE.mnPoints, 861);
    EXPECT_EQ(lcE.mnScans, 983300);
    EXPECT_EQ(lcE.msRemaining, "Total Time: 13h 47m 41s");
    EXPECT_EQ(lcE.msColor, "black");
    EXPECT_EQ(lcE.msInfo, "Mapping a 4mm x 2mm grid<br> [41 x 21 grid (861 points)]<br>with 983300 total measurements"
                          "<br>15.004 MB RAM Required");
    EXPECT_EQ(lcE.styleSheet(), "QLabel { color : black; }");
}

TEST(MapEstimate, StepThatDoesNotDivideTheRangeShowsTheRealStop)
{
    // 1 / 0.3 is 3.33, so three whole steps fit, giving 4 points and a real stop at 0.9. In y two
    // steps of 0.5 reach the requested stop exactly, which is why no line about y may appear.
    const tcMapEstimate lcE = estimate({ 0, 0 }, { 1, 1 }, { 0.3, 0.5 });
    EXPECT_EQ(lcE.mnNx, 4);
    EXPECT_EQ(lcE.mnNy, 3);
    EXPECT_EQ(lcE.msColor, "#FFD700");
    EXPECT_TRUE(lcE.msInfo.startsWith("Requested Stop (x): 1mm   Real Stop (x): 0.9mm<br>Mapping a 0.9mm x 1mm grid<br>"))
        << lcE.msInfo.toStdString();
    EXPECT_FALSE(lcE.msInfo.contains("(y)"));
}

TEST(MapEstimate, StartNotBelowStopIsRedAndSkipsTheGrid)
{
    // Equal start and stop already count as an error, on both axes here. The memory line is still
    // written, so the estimate carries on after the error and leaves out just the grid.
    const tcMapEstimate lcE = estimate({ 5, 6 }, { 5, 6 }, { 0.1, 0.1 });
    EXPECT_EQ(lcE.msColor, "red");
    EXPECT_TRUE(lcE.msInfo.startsWith("Start X  >= stop X<br>Start Y  >= stop Y<br><br>")) << lcE.msInfo.toStdString();
    EXPECT_FALSE(lcE.msInfo.contains("Mapping a"));
    EXPECT_TRUE(lcE.msInfo.endsWith("MB RAM Required"));
}

TEST(MapEstimate, MemoryUnitSwitchesToGigabytesAbove1024Megabytes)
{
    struct tsCase
    {
        int mnAirWait;
        quint64 mnMemory;
        const char* mpEnd;
        bool mbExcessive;
    };
    // At 16 bytes a scan, 67108864 scans are exactly 1024 MB and stay in megabytes; one more
    // switches to gigabytes, shown rounded as 1. In the third row those 16 extra bytes exceed the
    // 1 GiB available. In the last, 16000 bytes are excessive because no memory is available.
    const tsCase lvCases[] = {
        { 67108864, cnPlentyOfMemory, "<br>1024 MB RAM Required", false },
        { 67108865, cnPlentyOfMemory, "<br>1 GB RAM Required", false },
        { 67108865, 1ull << 30, "<br><br><b>Excessive RAM usage detected!!!</b><br><br>1 GB RAM Required", true },
        { 1000, 0, "<br><br><b>Excessive RAM usage detected!!!</b><br><br>0.0152588 MB RAM Required", true },
    };
    for (const tsCase& lcCase : lvCases)
    {
        // One grid point without counts: the scans are the air wait.
        const tcMapEstimate lcE = estimate({ 0, 0 }, { 0, 0 }, { 1, 1 }, lcCase.mnMemory, { lcCase.mnAirWait, 0 }, { 0, 0 }, { 0, 0 });
        EXPECT_EQ(lcE.mnScans, lcCase.mnAirWait);
        EXPECT_TRUE(lcE.msInfo.endsWith(lcCase.mpEnd)) << lcE.msInfo.toStdString();
        EXPECT_EQ(lcE.mbExcessive, lcCase.mbExcessive);
    }
}

TEST(MapEstimate, AbsurdGridsCountIn64BitsAndShowAsExcessive)
{
    // About 10 million points a side: the point count and the scans are beyond 32 bits.
    const tcMapEstimate lcE = estimate({ 0, 0 }, { 99.99, 99.99 }, { 0.00001, 0.00001 }, cnPlentyOfMemory,
                                       { 100000, 100000 }, { 100000, 100000 }, { 100000, 100000 });
    // The quotient is cut to 9998999 whole steps, and the first point makes it 9999000. The same
    // count on both sides gives 99980001000000 points.
    EXPECT_EQ(lcE.mnNx, 9999000);   // 99.99 / 0.00001 lands just below 9999000 in double
    EXPECT_EQ(lcE.mnPoints, 99980001000000LL);
    EXPECT_GT(lcE.mnScans, 0);
    EXPECT_TRUE(lcE.mbExcessive);
    EXPECT_EQ(lcE.msColor, "red");
    EXPECT_TRUE(lcE.msInfo.contains("(99980001000000 points)"));
    EXPECT_TRUE(lcE.msInfo.contains("Excessive RAM usage detected!!!"));
    // A duration below a second would mean that the huge count had collapsed to a small or
    // negative one on its way to the text.
    EXPECT_FALSE(lcE.msRemaining.contains("<1s"));
}

TEST_F(CuvMapPage, EstimateFollowsTheInputsAndCountsShowTheirDuration)
{
    // The placeholder from the form stays until an input changes, so building the page alone does
    // not compute an estimate for this label.
    EXPECT_EQ(remaining(), "Estimated mapping duration: hh hrs, mm min [ nnnnn points mapped ]");
    // A spin box signals only a changed value. Going through 201 makes sure that setting 200
    // triggers an update even if the control already stood at 200.
    child<QSpinBox>("spinBoxMapWaitMap")->setValue(201);
    child<QSpinBox>("spinBoxMapWaitMap")->setValue(200);
    EXPECT_EQ(remaining(), "Total Time: 13h 47m 41s");
    EXPECT_TRUE(info().contains("[41 x 21 grid (861 points)]"));
    EXPECT_EQ(child<QLabel>("label_MapSetupInfo")->styleSheet(), "QLabel { color : black; }");
    // 983300 scans in 13h 47m 41s are about 19.8 a second, so 200 scans come to about 10 seconds.
    EXPECT_EQ(child<QSpinBox>("spinBoxMapWaitMap")->suffix(), " (10s)");

    mpPage->setMemoryProbe([] { return quint64(0); });
    // Stop X now equals start X while y is still in order, so the text has the x line followed
    // directly by the blank line.
    child<QDoubleSpinBox>("doubleSpinBoxMapStopX")->setValue(5);
    EXPECT_TRUE(info().startsWith("Start X  >= stop X<br><br>"));
    EXPECT_EQ(child<QLabel>("label_MapSetupInfo")->styleSheet(), "QLabel { color : red; }");
    // The off-lens position does not change the estimate.
    const QString lcInfo = info();
    child<QDoubleSpinBox>("doubleSpinBoxMapOffLensX")->setValue(3);
    EXPECT_EQ(info(), lcInfo);
}

TEST_F(CuvMapPage, EmptySettingsGiveTheControlsTheirMinimaAndTheDataFolder)
{
    tpSettings lpSettings = getSettings();
    mpPage->readSettings(lpSettings);
    EXPECT_EQ(child<QDoubleSpinBox>("doubleSpinBoxMapStartX")->value(), 0.0);
    EXPECT_EQ(child<QDoubleSpinBox>("doubleSpinBoxMapOffLensY")->value(), 0.0);
    // The smallest step is above zero, which matters because the estimate divides the range by the
    // step.
    EXPECT_EQ(child<QDoubleSpinBox>("doubleSpinBoxMapStepY")->value(), 0.00001);
    EXPECT_EQ(child<QSpinBox>("spinBoxMapMeasWater")->value(), 1);
    EXPECT_EQ(child<QLineEdit>("lineEditMapSaveFile")->text(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));

    // With no map folder stored, the general log folder is preferred; the application data folder
    // above is the fallback when that is missing too.
    lpSettings->setValue("LogDir", "/data/logs");
    mpPage->readSettings(lpSettings);
    EXPECT_EQ(child<QLineEdit>("lineEditMapSaveFile")->text(), "/data/logs");

    // All values differ, so two settings stored under each other's key would be noticed.
    setGrid(1, 2, 3, 4, 0.5, 0.25);
    child<QSpinBox>("spinBoxMapWaitAir")->setValue(77);
    child<QLineEdit>("lineEditMapSaveFile")->setText("/maps");
    child<QLineEdit>("lineEditMapCuvetteId")->setText("C1");
    mpPage->writeSettings(lpSettings);
    // The checks below read the file itself, so pending values have to be on disk first.
    lpSettings->sync();
    const QString lcFile = lpSettings->fileName();
    EXPECT_EQ(iniValue(lcFile, "mapcuvette/MapStopY").toDouble(), 4.0);
    EXPECT_EQ(iniValue(lcFile, "mapcuvette/MapStepY").toDouble(), 0.25);
    EXPECT_EQ(iniValue(lcFile, "mapcuvette/MapWaitAir").toInt(), 77);
    EXPECT_EQ(iniValue(lcFile, "mapcuvette/MapSaveFile").toString(), "/maps");
    // Eight positions and steps, six counts and the folder add up to 15. A new setting on the page
    // has to raise this number.
    EXPECT_EQ(iniKeys(lcFile).filter("mapcuvette/").size(), 15);

    // A second page shows that the values travel through the settings alone. It has no engine or
    // logger, so reading settings must not need them.
    tcWidgetCuvMap lcOther(nullptr, nullptr, nullptr);
    lcOther.readSettings(lpSettings);
    EXPECT_EQ(lcOther.findChild<QDoubleSpinBox*>("doubleSpinBoxMapStartY")->value(), 2.0);
    EXPECT_EQ(lcOther.findChild<QLineEdit*>("lineEditMapSaveFile")->text(), "/maps");
}

TEST_F(CuvMapPage, RefusedStartsShowTheirBoxAndCreateNoFile)
{
    // An earlier map of the same cuvette must survive every refused start.
    QFile lcOld(mcDir.filePath("CuvetteMap_C 7.csv"));
    ASSERT_TRUE(lcOld.open(QIODevice::WriteOnly));
    lcOld.write("earlier map\n");
    lcOld.close();
    QSignalSpy lcStarted(mpPage, &tcWidgetCuvMap::sig_startCuvetteMap);

    struct tsCase
    {
        const char* mpName;
        QString msDir;
        QString msId;
        double mnStopX;
        double mnStopY;
        const char* mpTitle;
        const char* mpText;
    };
    const QString lcDir = mcDir.path();
    // Each row breaks one condition and leaves the others valid, so the box can be traced to a
    // single check. Stop X equals its start of 5, while stop Y lies below its start of 6, which
    // covers both ways of failing.
    const tsCase lvCases[] = {
        { "no folder", "", "C 7", 9, 8, "No File selected.", "No File selected" },
        { "no id", lcDir, "", 9, 8, "No Map Cuvette ID", "The Map Cuvette ID field was left blank." },
        { "stop x", lcDir, "C 7", 5, 8, "Start must be smaller than Stop", "Start X must be smaller than Stop X" },
        { "stop y", lcDir, "C 7", 9, 5, "Start must be smaller than Stop", "Start Y must be smaller than Stop Y" },
    };
    mpPage->show();
    for (const tsCase& lcCase : lvCases)
    {
        setGrid(5, 6, lcCase.mnStopX, lcCase.mnStopY, 0.1, 0.1);
        child<QLineEdit>("lineEditMapSaveFile")->setText(lcCase.msDir);
        child<QLineEdit>("lineEditMapCuvetteId")->setText(lcCase.msId);
        const tsBox lcBox = start();
        EXPECT_EQ(lcBox.msTitle, lcCase.mpTitle) << lcCase.mpName;
        EXPECT_EQ(lcBox.msText, lcCase.mpText) << lcCase.mpName;
        // A refused start must leave the page ready for another try, with its button text
        // unchanged and its inputs enabled.
        EXPECT_EQ(child<QPushButton>("pushButtonMapStart")->text(), "Start Mapping") << lcCase.mpName;
        EXPECT_TRUE(child<QWidget>("widgetMappingInputArea")->isEnabled()) << lcCase.mpName;
    }
    EXPECT_EQ(lcStarted.count(), 0);
    // The .csv cannot be checked for absence because the test made it itself; its content is
    // compared instead. Together with the closed log and the empty engine name this requires all
    // checks to come before the first file is opened.
    EXPECT_FALSE(QFile::exists(mcDir.filePath("CuvetteMap_C 7.txt")));
    EXPECT_FALSE(QFile::exists(mcDir.filePath("CuvetteMap_C 7_trend.csv")));
    ASSERT_TRUE(lcOld.open(QIODevice::ReadOnly));
    EXPECT_EQ(lcOld.readAll(), QByteArray("earlier map\n"));
    EXPECT_FALSE(mcLogger.isStepLogOpen());
    EXPECT_TRUE(mcEngine.mapFileName().isEmpty());
}

TEST_F(CuvMapPage, EmptyIdTakesTheFocus)
{
    mpPage->show();
    QApplication::setActiveWindow(mpPage);
    // The folder is filled in, so the start gets past that check and stops at the empty ID.
    fillStart("");
    start();
    EXPECT_EQ(mpPage->focusWidget(), child<QLineEdit>("lineEditMapCuvetteId"));
}

TEST_F(CuvMapPage, UnwritableFilesAreReportedWithTheirReason)
{
    // A folder below a regular file cannot be created, even as root.
    QFile lcFile(mcDir.filePath("plain"));
    ASSERT_TRUE(lcFile.open(QIODevice::WriteOnly));
    lcFile.close();
    fillStart("C1");
    // Replaces the folder that fillStart has just set, so this must come after it.
    child<QLineEdit>("lineEditMapSaveFile")->setText(mcDir.filePath("plain/sub"));
    const tsBox lcBox = start();
    EXPECT_EQ(lcBox.msTitle, "Unable to open file");
    // The reason differs between systems, so the test asks just for some text.
    EXPECT_FALSE(lcBox.msText.isEmpty());
    EXPECT_EQ(child<QPushButton>("pushButtonMapStart")->text(), "Start Mapping");
}

TEST_F(CuvMapPage, StartCreatesTheFilesHandsTheMapToTheEngineAndCancelOnlySignals)
{
    mcLogger.setOpdNames({ "XL", "XT", "X2", "XS" });
    QSignalSpy lcStarted(mpPage, &tcWidgetCuvMap::sig_startCuvetteMap);
    QSignalSpy lcCancelled(mpPage, &tcWidgetCuvMap::sig_cancelCuvetteMap);
    // The same earlier map as in the refused starts, but an accepted start must replace it: its 12
    // bytes have to be gone afterwards.
    QFile lcOld(mcDir.filePath("CuvetteMap_C 7.csv"));
    ASSERT_TRUE(lcOld.open(QIODevice::WriteOnly));
    lcOld.write("earlier map\n");
    lcOld.close();
    setGrid(1, 2, 3, 4, 0.5, 0.25);
    child<QDoubleSpinBox>("doubleSpinBoxMapOffLensX")->setValue(0.5);
    // The names follow the order of the engine checks below, and the values run 11, 22 up to 66,
    // so counts handed over in the wrong order would show.
    const char* lvCounts[] = { "spinBoxMapWaitAir", "spinBoxMapMeasAir", "spinBoxMapWaitWater",
                               "spinBoxMapMeasWater", "spinBoxMapWaitMap", "spinBoxMapMeasMap" };
    for (int i = 0; i < 6; ++i)
        child<QSpinBox>(lvCounts[i])->setValue(11 * (i + 1));
    fillStart("C 7");

    const tsBox lcBox = start();
    // An accepted start also shows a box, here the instruction to the operator, and start() has to
    // answer it like the refusals.
    EXPECT_EQ(lcBox.msText, "Load cleaned and empty cuvette");
    ASSERT_EQ(lcStarted.count(), 1);
    EXPECT_EQ(QFileInfo(mcDir.filePath("CuvetteMap_C 7.txt")).size(), 0);
    EXPECT_EQ(QFileInfo(mcDir.filePath("CuvetteMap_C 7.csv")).size(), 0);
    EXPECT_EQ(mcLogger.stepLogPath(), mcDir.filePath("CuvetteMap_C 7_trend.csv"));
    QFile lcTrend(mcDir.filePath("CuvetteMap_C 7_trend.csv"));
    ASSERT_TRUE(lcTrend.open(QIODevice::ReadOnly));
    const QByteArray lcHeader = lcTrend.readLine();
    EXPECT_TRUE(lcHeader.startsWith("Step,Block,Index,meas type,")) << lcHeader.toStdString();
    EXPECT_TRUE(lcHeader.contains(",OPD1,OPD2,OPD3,OPD4,")) << lcHeader.toStdString();
    EXPECT_EQ(mcEngine.logFileName(), mcDir.filePath("CuvetteMap_C 7.txt"));
    EXPECT_EQ(mcEngine.mapFileName(), mcDir.filePath("CuvetteMap_C 7.csv"));
    EXPECT_EQ(mcEngine.mapAirWait(), 11);
    EXPECT_EQ(mcEngine.mapAirMeasure(), 22);
    EXPECT_EQ(mcEngine.mapWaterWait(), 33);
    EXPECT_EQ(mcEngine.mapWaterMeasure(), 44);
    EXPECT_EQ(mcEngine.mapWait(), 55);
    EXPECT_EQ(mcEngine.mapMeasure(), 66);
    // Only x was set by the test; the 1 in y is the value the page starts with.
    EXPECT_EQ(mcEngine.mapOffLensPosition(), QPointF(0.5, 1));
    EXPECT_EQ(mcEngine.mapStart(), QPointF(1, 2));
    EXPECT_EQ(mcEngine.mapStop(), QPointF(3, 4));
    EXPECT_EQ(mcEngine.mapStep(), QPointF(0.5, 0.25));
    EXPECT_EQ(mcEngine.mapCuvetteId(), "C 7");
    EXPECT_EQ(child<QPushButton>("pushButtonMapStart")->text(), "Cancel");
    EXPECT_FALSE(child<QWidget>("widgetMappingInputArea")->isEnabled());

    // Clearing the name makes a second start visible: had the click started a map again, the
    // engine would have been given a file name.
    mcEngine.setMapFileName(QString());
    QTest::mouseClick(child<QPushButton>("pushButtonMapStart"), Qt::LeftButton);
    EXPECT_EQ(lcCancelled.count(), 1);
    EXPECT_EQ(lcStarted.count(), 1);
    EXPECT_TRUE(mcEngine.mapFileName().isEmpty());

    // After a run the button reads "Start Map", while before the first start it reads "Start
    // Mapping"; tests here depend on both texts.
    mpPage->setMapRunning(false);
    EXPECT_EQ(child<QPushButton>("pushButtonMapStart")->text(), "Start Map");
    EXPECT_TRUE(child<QWidget>("widgetMappingInputArea")->isEnabled());
    mpPage->setMapRunning(true);
    EXPECT_FALSE(child<QWidget>("widgetMappingInputArea")->isEnabled());
    // The reset comes while the page is marked as running, so it has to enable the inputs by
    // itself.
    mpPage->resetStartButton();
    EXPECT_TRUE(child<QWidget>("widgetMappingInputArea")->isEnabled());
}

TEST_F(CuvMapPage, SeparatorsInTheIdStayInsideTheChosenFolder)
{
    fillStart("../escape");
    start();
    // absolutePath gives the folder that holds the map file, while absoluteFilePath of the
    // temporary folder gives that folder itself, so equal texts mean the file lies directly in it.
    EXPECT_EQ(QFileInfo(mcEngine.mapFileName()).absolutePath(), QFileInfo(mcDir.path()).absoluteFilePath());
    // Here absolutePath gives the parent of the temporary folder, which is where "../escape" would
    // lead if the separator were kept.
    EXPECT_FALSE(QFile::exists(QFileInfo(mcDir.path()).absolutePath() + "/escape.csv"));
}
