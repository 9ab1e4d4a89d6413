// The spot-measurement page: step information, the peak rows and the curves they feed, the
// charts' time windows, the file name, the spot file's steps, start and cancel.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qwt_plot.h>

#include "pagesTestSupport.h"
#include "tcCalcEngine.h"
#include "tcDataLogger.h"
#include "tcMeasurementStep.h"
#include "tcStripChart.h"
#include "tcStripCurve.h"
#include "tcWidgetSpotMeas.h"

namespace
{
    // The starting time of the page clock, in milliseconds since the epoch. It is a whole number
    // of seconds, so texts made from it that show no milliseconds lose nothing.
    const qint64 cnNow = 1533201304000LL;

    // Gives each peak an amplitude of 1000 plus its position, so a peak at 6.5 has amplitude
    // 1006.5 and a test can tell from the amplitude which peak a row came from. An empty list
    // makes a measurement without peaks.
    tpMeasurement scan(const QList<double>& arPositions, int anType = tcMeasurement::eMeasNormal)
    {
        tpMeasurement lpM(new tcMeasurement(anType));
        QVector<QPointF> lvPeaks;
        for (double lnPos : arPositions)
            lvPeaks.append(QPointF(lnPos, 1000.0 + lnPos));
        lpM->setPeaks(lvPeaks);
        return lpM;
    }

    QVector<double> yValues(const tcStripCurve* apCurve)
    {
        QVector<double> lvY;
        for (size_t i = 0; i < apCurve->dataSize(); ++i)
            lvY.append(apCurve->sample(int(i)).y());
        return lvY;
    }

    // Builds a fresh page for each test on its own settings file and a clock the test controls.
    // The page is given a pointer to mcEngine, so the engine has to outlive it. The page is
    // therefore a raw pointer deleted in TearDown, which runs before the fixture's members are
    // destroyed.
    class SpotPage : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Must come before the page is built, so that any setting the page touches from its
            // constructor on belongs to the temporary folder and not to the user's real settings.
            useSettingsFile(mcDir.filePath("quor.ini"));
            mpPage = new tcWidgetSpotMeas(nullptr, &mcEngine);
            // The lambda reads mnNow again at each call, so a test moves the page's time just by
            // assigning to mnNow.
            mpPage->setClock([this] { return mnNow; });
        }
        void TearDown() override
        {
            // The page goes first, while the temporary settings file is still in force and the
            // engine still exists.
            delete mpPage;
            restoreSettingsFile();
        }
        // Finds a widget by its object name and type and returns null when either does not match.
        // The tests use most results directly, so a widget renamed in the page has to be renamed
        // here as well.
        template <class T> T* child(const char* apName) { return mpPage->findChild<T*>(apName); }
        QString text(const char* apLabel) { return child<QLabel>(apLabel)->text(); }

        QTemporaryDir mcDir;
        tcCalcEngine mcEngine;
        tcDataLogger mcLogger;
        tcWidgetSpotMeas* mpPage = nullptr;
        qint64 mnNow = cnNow;
    };
}

// The figures follow from 50 ms per measurement. The starting counts of 1200 and 200 make 240000
// measurements, or 12000 s, which is 3h 20m. The duration of 360 minutes is 21600 s, or 1.8 such
// steps, and is shown as 2 steps.
TEST_F(SpotPage, StepInformationFollowsTheCounts)
{
    QSpinBox* lpMeas = child<QSpinBox>("spinBoxSpotMeas");
    QSpinBox* lpBlock = child<QSpinBox>("spinBoxSpotBlock");
    EXPECT_EQ(child<QSpinBox>("spinBoxSpotDuration")->value(), 360);
    EXPECT_EQ(child<QSpinBox>("spinBoxSpotMinPeaks")->value(), 3);
    mpPage->slot_updateSpotInfo();
    EXPECT_EQ(text("labelSpotStepDuration"), "Step duration = 3h 20m 0s");
    // The end time is the start plus the set duration of 360 minutes. It is not stretched to the
    // end of the second step, which would be 24000 s after the start.
    const QString lcEnd = QDateTime::fromMSecsSinceEpoch(cnNow).addSecs(360 * 60).toString(Qt::TextDate);
    EXPECT_EQ(text("labelSpotInfo"), QString("Spot Measurement will complete at %1  -- 2 steps...").arg(lcEnd));

    // Ten measurements of 50 ms take half a second, hence the "<1s" suffix. With one block the
    // whole step is just as short, so the page gives a warning and clears the completion text.
    lpMeas->setValue(10);
    lpBlock->setValue(1);
    EXPECT_EQ(text("labelSpotStepDuration"), "Step duration is too short!");
    EXPECT_TRUE(text("labelSpotInfo").isEmpty());
    EXPECT_EQ(lpMeas->suffix(), " (<1s)");

    // 1200 measurements of 50 ms are 60 s, which the suffix shows as 1m 0s.
    lpMeas->setValue(1200);
    EXPECT_EQ(lpBlock->maximum(), 8);
    EXPECT_EQ(lpMeas->suffix(), " (1m 0s)");
    // A spin box shows its special text in place of the number while it stands at its minimum.
    EXPECT_EQ(child<QSpinBox>("spinBoxSpotMinPeaks")->specialValueText(), "none");
}

// One row comes back per peak, in the order of the peaks. The opd of a row is its position minus
// that of the row before, so row 4 has 4.2 - 3.0 = 1.2, and the first row, with nothing before it,
// has 0.
TEST_F(SpotPage, PeakRowsCarryPositionAmplitudeAndDistanceToThePreviousPeak)
{
    const QList<PeakRow> lvRows = mpPage->newMeasurement(scan({ 1.0, 1.5, 2.5, 3.0, 4.2, 5.0, 6.5 }));
    ASSERT_EQ(lvRows.size(), 7);
    EXPECT_FLOAT_EQ(lvRows[0].opd, 0.0f);
    EXPECT_FLOAT_EQ(lvRows[4].opd, 1.2f);
    EXPECT_FLOAT_EQ(lvRows[6].position, 6.5f);
    EXPECT_FLOAT_EQ(lvRows[6].amplitude, 1006.5f);
    // Peaks mode plots the first five positions only.
    const QMap<int, tcStripCurve*> lvCurves = mpPage->otgCurves();
    ASSERT_EQ(lvCurves.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(lvCurves[i]->title().text(), QString("Peak %1").arg(i + 1));
        ASSERT_EQ(lvCurves[i]->dataSize(), 1u);
        // The time of a plotted point is taken from the page clock, not from the measurement.
        EXPECT_EQ(lvCurves[i]->sample(0).x(), double(cnNow));
        EXPECT_FLOAT_EQ(float(lvCurves[i]->sample(0).y()), lvRows[i].position);
    }
    // A measurement without peaks gives no rows and adds no point, so the first curve still holds
    // the single point from before.
    EXPECT_TRUE(mpPage->newMeasurement(scan({})).isEmpty());
    EXPECT_EQ(lvCurves[0]->dataSize(), 1u);
}

// In this mode the keys 0 to 3 hold the distances between neighbouring peaks and key 4 holds the
// overall distance. A distance whose peaks are missing gets no point, so the curves can differ in
// length.
TEST_F(SpotPage, OpdModeFeedsFourOpdCurvesAndTheOverallDistance)
{
    child<QComboBox>("comboBoxOTGDataType")->setCurrentIndex(1);
    const QMap<int, tcStripCurve*> lvCurves = mpPage->otgCurves();
    ASSERT_EQ(lvCurves.size(), 5);
    EXPECT_EQ(lvCurves[3]->title().text(), "OPD 4");
    EXPECT_EQ(lvCurves[4]->title().text(), "OPDT");
    // Both colours fit hues spaced 72 degrees apart, a fifth of the circle, starting at 80. Key 1
    // gets 80 + 72 = 152, and key 4 gets 80 + 288 = 368, which wraps round to 8.
    EXPECT_EQ(lvCurves[4]->pen().color(), QColor::fromHsv(8, 200, 200, 255));
    EXPECT_EQ(lvCurves[1]->pen().color(), QColor::fromHsv(152, 200, 200, 255));

    mpPage->newMeasurement(scan({ 1.0, 1.5, 2.5, 3.0, 4.2 }));
    const double lvExpected[] = { 0.5, 1.0, 0.5, 1.2 };
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(lvCurves[i]->dataSize(), 1u) << i;
        EXPECT_NEAR(lvCurves[i]->sample(0).y(), lvExpected[i], 1e-6) << i;
    }
    ASSERT_EQ(lvCurves[4]->dataSize(), 1u);
    // The overall distance runs from the second peak to the fifth, 4.2 - 1.5 = 2.7, and leaves out
    // the first gap; from the first peak it would be 3.2. The tolerance of 1e-12 demands double
    // precision here, while the single distances above are compared to 1e-6 only.
    EXPECT_NEAR(lvCurves[4]->sample(0).y(), 2.7, 1e-12);

    mpPage->newMeasurement(scan({ 1.0, 1.5, 2.5, 3.0 }));   // four peaks: three OPDs, no overall distance
    EXPECT_EQ(lvCurves[2]->dataSize(), 2u);
    EXPECT_EQ(lvCurves[3]->dataSize(), 1u);
    EXPECT_EQ(lvCurves[4]->dataSize(), 1u);

    // Switching back discards the curves and their points.
    child<QComboBox>("comboBoxOTGDataType")->setCurrentIndex(0);
    // The curves are fetched again because the pointers in lvCurves belong to the discarded set
    // and must not be used any more.
    EXPECT_EQ(mpPage->otgCurves()[0]->dataSize(), 0u);
    // Five items, not ten: the old curves have also left the plot.
    EXPECT_EQ(mpPage->peakPlot()->plot()->itemList(tcStripCurve::eRtti).size(), 5);
}

// The filter decides only whether the neighbour distances are plotted. The rows are returned for
// any type, and the overall distance gets its point even when the filter rejects the measurement.
TEST_F(SpotPage, TypeFilterLetsOnlyItsTypeThroughButTheOverallDistanceAlways)
{
    QComboBox* lpFilter = child<QComboBox>("comboBoxOTGMeasureType");
    QStringList lvItems;
    for (int i = 0; i < lpFilter->count(); ++i)
        lvItems << QString("%1=%2").arg(lpFilter->itemText(i)).arg(lpFilter->itemData(i).toInt());
    // The number stored with each entry is the measurement type, and 0 lets all types through.
    // AVE=5 stands before MBLOCK=4, so the position in the list cannot be used as the type.
    EXPECT_EQ(lvItems, QStringList({ "All=0", "WAIT=1", "WBLOCK=2", "NORMAL=3", "AVE=5", "MBLOCK=4", "FINAL=6" }));

    struct tsCase
    {
        const char* mpFilter;
        int mnType;
        // Expected for the first distance curve only; the overall distance is checked separately
        // for each case.
        bool mbPlotted;
    };
    const tsCase lvCases[] = {
        { "AVE", tcMeasurement::eMeasAve, true },     { "AVE", tcMeasurement::eMeasMBlock, false },
        { "MBLOCK", tcMeasurement::eMeasMBlock, true }, { "MBLOCK", tcMeasurement::eMeasNormal, false },
        { "All", tcMeasurement::eMeasWait, true },    { "All", tcMeasurement::eMeasFinal, true },
    };
    child<QComboBox>("comboBoxOTGDataType")->setCurrentIndex(1);
    for (const tsCase& lcCase : lvCases)
    {
        lpFilter->setCurrentText(lcCase.mpFilter);
        // The counts are read after the filter has been set and compared as differences, so points
        // left by earlier cases do not matter.
        const size_t lnBefore = mpPage->otgCurves()[0]->dataSize();
        const size_t lnOpdtBefore = mpPage->otgCurves()[4]->dataSize();
        EXPECT_EQ(mpPage->newMeasurement(scan({ 1, 2, 3, 4, 5 }, lcCase.mnType)).size(), 5);
        EXPECT_EQ(mpPage->otgCurves()[0]->dataSize() - lnBefore, lcCase.mbPlotted ? 1u : 0u) << lcCase.mpFilter << lcCase.mnType;
        EXPECT_EQ(mpPage->otgCurves()[4]->dataSize() - lnOpdtBefore, 1u);
    }
}

// Each window ends one second after the page clock. Without an interval to go by, it is 5 s long
// for the peaks and 100 s for the temperatures. Once the first curve has points, the length
// becomes 100 times its mean interval.
TEST_F(SpotPage, TimeWindowsFollowTheFirstCurvesMeanInterval)
{
    mpPage->addTempCurve(3, "Cuvette");
    mpPage->updateTimeAxes();
    const auto lfRange = [](tcStripChart* apChart) {
        // Qwt only notes a new axis scale when it is set and builds it in updateAxes. Without this
        // call axisInterval could still return the old range.
        apChart->plot()->updateAxes();
        const QwtInterval lcX = apChart->plot()->axisInterval(QwtPlot::xBottom);
        return qMakePair(qint64(lcX.minValue()), qint64(lcX.maxValue()));
    };
    const qint64 lnEnd = cnNow + 1000;
    EXPECT_EQ(lfRange(mpPage->peakPlot()), qMakePair(lnEnd - 5000, lnEnd));
    EXPECT_EQ(lfRange(mpPage->tempPlot()), qMakePair(lnEnd - 100000, lnEnd));

    for (int i = 0; i < 11; ++i)
    {
        // The page clock moves on 200 ms per scan, while the temperatures carry their own times
        // 2000 ms apart. The last temperature therefore lies at cnNow + 20000, well past the
        // clock, which shows that the window follows the clock and not the newest sample.
        mnNow = cnNow + i * 200;
        mpPage->newMeasurement(scan({ 1, 2 }));
        mpPage->addTemperature(3, cnNow + i * 2000, 25.0);
    }
    mpPage->updateTimeAxes();
    const qint64 lnLater = mnNow + 1000;
    // Eleven points span 2000 ms, and the mean interval divides by the number of points: 2000 / 11
    // = 181 in integers. For the temperatures it is 20000 / 11 = 1818.
    EXPECT_EQ(lfRange(mpPage->peakPlot()), qMakePair(lnLater - 181 * 100, lnLater));
    EXPECT_EQ(lfRange(mpPage->tempPlot()), qMakePair(lnLater - 1818 * 100, lnLater));

    // A paused chart keeps its window.
    mpPage->findChild<QAction*>("actionPause_OTG_Chart")->setChecked(true);
    mnNow += 60000;
    mpPage->updateTimeAxes();
    EXPECT_EQ(lfRange(mpPage->peakPlot()), qMakePair(lnLater - 181 * 100, lnLater));
    // The pause belongs to the peak chart alone, so the temperature window has moved on with the
    // clock.
    EXPECT_EQ(lfRange(mpPage->tempPlot()).second, mnNow + 1000);
}

// There is one curve per channel number. Adding a channel a second time replaces its curve in both
// the map and the plot, so two curves remain after three calls.
TEST_F(SpotPage, TemperatureCurvesPerChannel)
{
    mpPage->addTempCurve(2, "Monitor 2");
    mpPage->addTempCurve(8, "Cuvette");
    mpPage->addTempCurve(8, "Cuvette again");
    ASSERT_EQ(mpPage->tempCurves().size(), 2);
    EXPECT_EQ(mpPage->tempPlot()->plot()->itemList(tcStripCurve::eRtti).size(), 2);
    EXPECT_EQ(mpPage->tempCurves()[8]->title().text(), "Cuvette again");
    EXPECT_EQ(mpPage->tempCurves()[2]->pen().color(), QColor::fromHsv(112, 200, 200, 255));
    mpPage->addTemperature(8, 1000, 25.5);
    // Here the time comes before the channel, the reverse of addTemperature. Both are plain
    // numbers, so swapped arguments would compile without an error.
    mpPage->addSensorTemperature(2000, 2, 24.0);
    mpPage->addTemperature(5, 1000, 30.0);   // no curve: ignored
    EXPECT_EQ(yValues(mpPage->tempCurves()[8]), QVector<double>({ 25.5 }));
    EXPECT_EQ(yValues(mpPage->tempCurves()[2]), QVector<double>({ 24.0 }));
    // Clearing has to empty the map and the plot together, or one would go on holding curves that
    // the other no longer knows.
    mpPage->clearTempCurves();
    EXPECT_TRUE(mpPage->tempCurves().isEmpty());
    EXPECT_TRUE(mpPage->tempPlot()->plot()->itemList(tcStripCurve::eRtti).isEmpty());
}

// An extension of up to three characters, even an empty one after a final dot, is replaced by
// "csv" in lower case. Longer ones such as "data" stay, and so do names without an extension. A
// dot in a folder name, as in "v1.2", does not count as the start of an extension.
TEST(SpotFileName, ShortExtensionsBecomeCsv)
{
    const char* lvCases[][2] = {
        { "/data/run.txt", "/data/run.csv" },
        { "/data/run.csv", "/data/run.csv" },
        { "/data/run.CSV", "/data/run.csv" },
        { "/data/run", "/data/run" },
        { "/data/run.data", "/data/run.data" },
        { "/data/run.", "/data/run.csv" },
        { "/data/v1.2/run", "/data/v1.2/run" },
        { "", "" },
    };
    for (const auto& lcCase : lvCases)
        EXPECT_EQ(tcWidgetSpotMeas::csvFileName(lcCase[0]), lcCase[1]) << lcCase[0];
}

// The folder comes from the LogDir setting, which is read at the time of the call since it is set
// here after the page was built. The stamp is the page clock in local time, followed by the two
// counts.
TEST_F(SpotPage, ProposalNamesTheFolderTimeAndCounts)
{
    getSettings()->setValue("LogDir", "/data/logs");
    const QString lcStamp = QDateTime::fromMSecsSinceEpoch(cnNow).toString("yyyyMMdd_hhmmss");
    EXPECT_EQ(mpPage->proposedFileName(), "/data/logs/spot_" + lcStamp + "_1200_200.csv");
}

// The first step opens the file, replacing what was in it, and later steps append to it until
// spotComplete closes it.
TEST_F(SpotPage, StepsGoIntoTheSpotFileFromTheFirstStepOnUntilTheRunCompletes)
{
    const QString lcPath = mcDir.filePath("spot.csv");
    {
        // The inner scope closes this file before the page opens the same path.
        QFile lcOld(lcPath);
        ASSERT_TRUE(lcOld.open(QIODevice::WriteOnly));
        lcOld.write("old content\n");
    }
    child<QLineEdit>("lineEditSpotSaveFile")->setText(lcPath);
    tpMeasurementStep lpStep(new tcMeasurementStep("Spot", 2, 1, 0, tcMeasurement::eMeasNormal, 0));
    tpMeasurement lpAve = scan({ 1, 2 }, tcMeasurement::eMeasAve);
    lpStep->appendStepAverage(lpAve);
    tpMeasurement lpBlock = scan({ 1, 2 }, tcMeasurement::eMeasMBlock);
    lpStep->appendBlockAverage(lpBlock);
    const QDateTime lcStart = QDateTime::fromMSecsSinceEpoch(cnNow);

    mpPage->logSpotStep(lpStep, &mcLogger, QPointF(1, 2), lcStart);
    EXPECT_TRUE(mpPage->isLogFileOpen());
    EXPECT_EQ(text("labelSpotInfo"), "Spot Measurement complete at " + lcStart.addSecs(360 * 60).toString(Qt::TextDate));
    // Later edits of the field do not move an open file.
    child<QLineEdit>("lineEditSpotSaveFile")->setText(mcDir.filePath("other.csv"));
    mpPage->logSpotStep(lpStep, &mcLogger, QPointF(1, 2), lcStart);
    mpPage->spotComplete();
    EXPECT_FALSE(mpPage->isLogFileOpen());
    EXPECT_TRUE(text("labelSpotInfo").startsWith("Spot Measurement completed at "));
    EXPECT_FALSE(QFile::exists(mcDir.filePath("other.csv")));

    // Read only after spotComplete, since rows may sit in a write buffer until the file is closed.
    QFile lcFile(lcPath);
    ASSERT_TRUE(lcFile.open(QIODevice::ReadOnly));
    const QStringList lvLines = QString::fromUtf8(lcFile.readAll()).split('\n', Qt::SkipEmptyParts);
    // One header, then the block and step averages of both steps (Log All off).
    ASSERT_EQ(lvLines.size(), 5) << lvLines.join("\n").toStdString();
    EXPECT_TRUE(lvLines[0].startsWith("Step,Block,Index,meas type,Cuvette Id,Lens Type,X1,Y1,X2,Y2,P0,A0,"));
    EXPECT_TRUE(lvLines[0].contains(",OPD1,OPD2,OPD3,OPD4,"));
    for (int i = 1; i < 5; ++i)
    {
        EXPECT_TRUE(lvLines[i].startsWith("Spot,")) << lvLines[i].toStdString();
        // The point (1, 2) passed with the step fills X1 and Y1. X2 and Y2 are written as zeros.
        EXPECT_TRUE(lvLines[i].contains(",1.000000,2.000000,0.000000,0.000000,")) << lvLines[i].toStdString();
    }
    // The block average is written before the step average, although the step received them in the
    // other order.
    EXPECT_TRUE(lvLines[1].contains(",MBLOCK,"));
    EXPECT_TRUE(lvLines[2].contains(",AVE,"));
}

// A regular file stands where the path needs a folder, so opening fails whatever the user's rights
// are, even for root.
TEST_F(SpotPage, ASpotFileThatCannotBeOpenedIsReportedAtEachStep)
{
    QFile lcPlain(mcDir.filePath("plain"));
    ASSERT_TRUE(lcPlain.open(QIODevice::WriteOnly));
    lcPlain.close();
    const QString lcPath = mcDir.filePath("plain/spot.csv");
    child<QLineEdit>("lineEditSpotSaveFile")->setText(lcPath);
    tpMeasurementStep lpStep(new tcMeasurementStep("Spot", 2, 1, 0, tcMeasurement::eMeasNormal, 0));

    // Two passes show that a failed open is not remembered: the next step tries again and reports
    // again. The box does not block, as logSpotStep returns while it is still visible.
    for (int i = 0; i < 2; ++i)
    {
        mpPage->logSpotStep(lpStep, &mcLogger, QPointF(), QDateTime::currentDateTime());
        EXPECT_FALSE(mpPage->isLogFileOpen());
        QMessageBox* lpBox = mpPage->findChild<QMessageBox*>();
        ASSERT_NE(lpBox, nullptr);
        EXPECT_TRUE(lpBox->isVisible());
        EXPECT_TRUE(lpBox->text().contains(lcPath)) << lpBox->text().toStdString();
        EXPECT_TRUE(lpBox->text().contains("not saved"));
        lpBox->close();
        // The closed box is deleted only once events are processed. Without this wait the next
        // pass could find the old box instead of a new one.
        waitUntil([&] { return mpPage->findChild<QMessageBox*>() == nullptr; });
    }
}

// A spot file on a full disk: the operator sees the file and the reason in a box and on the
// page, where it stays after the run instead of "complete".
TEST_F(SpotPage, AFullDiskIsShownAndStaysOnThePageUntilTheRunEnds)
{
    // This Linux device can be opened normally but answers writes with "no space left". The
    // failure therefore shows up when data is written, unlike the failed open in the test above.
    child<QLineEdit>("lineEditSpotSaveFile")->setText("/dev/full");
    tpMeasurementStep lpStep(new tcMeasurementStep("Spot", 2, 1, 0, tcMeasurement::eMeasNormal, 0));
    lpStep->appendStepAverage(scan({ 1, 2 }, tcMeasurement::eMeasAve));
    const QDateTime lcStart = QDateTime::fromMSecsSinceEpoch(cnNow);
    for (int i = 0; i < 2; ++i)
    {
        mpPage->logSpotStep(lpStep, &mcLogger, QPointF(1, 2), lcStart);
        QMessageBox* lpBox = mpPage->findChild<QMessageBox*>();
        ASSERT_NE(lpBox, nullptr);
        EXPECT_TRUE(lpBox->isVisible());
        EXPECT_TRUE(lpBox->text().startsWith("Unable to write the spot file /dev/full: No space left on device"))
            << lpBox->text().toStdString();
        EXPECT_FALSE(text("labelSpotInfo").contains("complete")) << text("labelSpotInfo").toStdString();
        EXPECT_TRUE(text("labelSpotInfo").contains("/dev/full could not be written (No space left on device)"))
            << text("labelSpotInfo").toStdString();
    }
    // The end of the run replaces the text on the page but must keep the write error in it, so
    // that a run with a lost file does not read as a plain success.
    mpPage->spotComplete();
    EXPECT_TRUE(text("labelSpotInfo").startsWith("Spot Measurement completed at ")) << text("labelSpotInfo").toStdString();
    EXPECT_TRUE(text("labelSpotInfo").contains(", but the spot file /dev/full could not be written"))
        << text("labelSpotInfo").toStdString();
}

// One slot serves both directions: it starts a run when none is active and cancels the one that
// is. The button text shows which of the two comes next.
TEST_F(SpotPage, StartNeedsAFileThenHandsTheParametersToTheEngine)
{
    QSignalSpy lcStarted(mpPage, &tcWidgetSpotMeas::sig_startSpotMeasure);
    QSignalSpy lcCancelled(mpPage, &tcWidgetSpotMeas::sig_cancelMeasurement);
    // The two names differ in case only, which lets the title check below tell the display name
    // from the plain application name.
    QCoreApplication::setApplicationName("quor");
    QGuiApplication::setApplicationDisplayName("QUOR");
    QString lcTitle, lcText;
    const auto lfRead = [&](QWidget* apModal) {
        if (QMessageBox* lpBox = qobject_cast<QMessageBox*>(apModal))
        {
            lcTitle = lpBox->windowTitle();
            lcText = lpBox->text();
        }
    };
    // Has to be arranged before the slot is called, because the slot does not return until its
    // modal box has been answered.
    answerNextModal(lfRead);
    mpPage->slot_startSpotMeasure();
    EXPECT_EQ(lcTitle, "QUOR");
    EXPECT_EQ(lcText, "Please select an output file");
    EXPECT_EQ(mpPage->focusWidget(), child<QLineEdit>("lineEditSpotSaveFile"));
    EXPECT_EQ(lcStarted.count(), 0);

    child<QLineEdit>("lineEditSpotSaveFile")->setText(mcDir.filePath("spot.csv"));
    child<QSpinBox>("spinBoxSpotDuration")->setValue(2);
    child<QSpinBox>("spinBoxSpotMeas")->setValue(20);
    child<QSpinBox>("spinBoxSpotBlock")->setValue(4);
    answerNextModal(lfRead);
    mpPage->slot_startSpotMeasure();
    EXPECT_EQ(lcText, "Load cuvette for measurement");
    ASSERT_EQ(lcStarted.count(), 1);
    EXPECT_EQ(mcEngine.numAve(), 20);
    EXPECT_EQ(mcEngine.numBlock(), 4);
    EXPECT_EQ(child<QPushButton>("pushButtonSpotStart")->text(), "Cancel");

    // No answer is arranged this time, as cancelling asks nothing. The count of starts stays at 1.
    mpPage->slot_startSpotMeasure();
    EXPECT_EQ(lcCancelled.count(), 1);
    EXPECT_EQ(lcStarted.count(), 1);
    EXPECT_EQ(child<QPushButton>("pushButtonSpotStart")->text(), "Start");
}

// The key list must match exactly, so a further value saved by the page has to be added here. A
// minimum of 0 peaks is stored as the number, not as the text "none" shown in the spin box.
TEST_F(SpotPage, SettingsHoldTheFourCounts)
{
    tpSettings lpSettings = getSettings();
    child<QSpinBox>("spinBoxSpotMinPeaks")->setValue(0);
    mpPage->writeSettings(lpSettings);
    // Writes the values to disk, since the checks below read the file itself and not the settings
    // object.
    lpSettings->sync();
    const QString lcFile = lpSettings->fileName();
    EXPECT_EQ(iniKeys(lcFile), QStringList({ "spotmeasure/SpotDuration", "spotmeasure/SpotMeas", "spotmeasure/SpotPeaks",
                                             "spotmeasure/numBlock" }));
    EXPECT_EQ(iniValue(lcFile, "spotmeasure/SpotMeas").toInt(), 1200);
    EXPECT_EQ(iniValue(lcFile, "spotmeasure/SpotPeaks").toInt(), 0);
}
