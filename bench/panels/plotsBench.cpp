// Figures for the plots: OTG plot redraw of 4096 points, redraws per second under a flood of
// records, taking one record into the graph and data pages, and a strip chart replot.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cmath>
#include <qwt_plot.h>

#include "tcOtgPlot.h"
#include "tcPlotWidget.h"
#include "tcStripChart.h"
#include "tcStripCurve.h"
#include "tcWidgetData.h"
#include "tcWidgetGraph.h"
#include "tcWidgetSpotMeas.h"

namespace
{
    // The shift moves every peak by that many samples, so two records with different shifts have
    // visibly different curves.
    tpDataOtg makeRecord(int anShift)
    {
        tpDataOtg lpData(new CLOtgData());
        memset(lpData.data(), 0, sizeof(CLOtgData));
        lpData->scaling = 0.0015;
        lpData->num_samples = CL_OTG_MAX_SAMPLES;
        for (int i = 0; i < CL_OTG_MAX_SAMPLES; ++i)
        {
            // One Gaussian peak per 800 samples, centred at 400 plus the shift. With a shift of 7
            // the centres are at 407, 1207, 2007 and so on.
            const double lnPeak = 4000.0 * std::exp(-std::pow((i % 800 - 400 - anShift) / 6.0, 2.0));
            // The ripple i * 37 % 61 stays within 0 to 60 and is the same in every run, unlike
            // random noise. The highest possible value is 200 + 60 + 4000 = 4260, well within 16
            // bits.
            lpData->samples[i] = qint16(200 + (i * 37 % 61) + lnPeak);
        }
        return lpData;
    }

    tpMeasurement makeMeasurement()
    {
        // The measurement gets an empty record pointer, and its peaks are set directly instead of
        // being derived from samples.
        tpMeasurement lpM(new tcMeasurement(tpDataOtg(), tcMeasurement::eMeasNormal));
        lpM->setPeaks({ { 1.02, 3000 }, { 1.98, 2800 }, { 3.41, 2500 }, { 4.9, 2400 }, { 6.02, 2000 } });
        return lpM;
    }
}

static void BM_OtgPlotRedraw4096(benchmark::State& arState)
{
    tcOtgPlot lcPlot;
    lcPlot.resize(1000, 600);
    lcPlot.show();
    // Painting happens only once the window is exposed.
    if (!QTest::qWaitForWindowExposed(&lcPlot))
        arState.SkipWithError("plot window not exposed");
    // The two records are built before timing and used in turn, so each redraw gets data that
    // differs from the last.
    const tpDataOtg lvRecords[] = { makeRecord(0), makeRecord(7) };
    int i = 0;
    for (auto _ : arState)
    {
        lcPlot.setData(lvRecords[i++ & 1]);
        // repaint() paints at once, whereas update() would leave the painting to the event loop
        // and so outside the measured work.
        lcPlot.canvas()->repaint();
    }
    arState.counters["points"] = double(lcPlot.waveformCurve()->dataSize());
}
BENCHMARK(BM_OtgPlotRedraw4096)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void BM_GraphRedrawRateUnderFlood(benchmark::State& arState)
{
    for (auto _ : arState)
    {
        // The page is built anew inside the loop but before the timer starts, so its construction
        // isn't part of the manual time.
        tcWidgetGraph lcPage;
        lcPage.resize(1000, 600);
        lcPage.show();
        const tpDataOtg lvRecords[] = { makeRecord(0), makeRecord(7) };
        QElapsedTimer lcTimer;
        lcTimer.start();
        qint64 lnRecords = 0;
        // Showing the page may already have caused redraws, so only the increase from here counts.
        // A rise from 2 to 182 in 3 s would be 60 per second.
        const qint64 lnStart = lcPage.plotWidget()->redrawCount();
        // Records arrive as fast as the loop can hand them over, far above the gauge's 20 per second.
        while (lcTimer.elapsed() < 3000)
        {
            lcPage.slot_onChannelUpdate(lvRecords[lnRecords++ & 1]);
            // Timers and paint events of the page get their turn here. Without it the loop would
            // feed records for 3 s and delayed redraws would never run.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        const double lnSeconds = lcTimer.nsecsElapsed() / 1e9;
        arState.SetIterationTime(lnSeconds);
        arState.counters["records_per_s"] = lnRecords / lnSeconds;
        arState.counters["redraws_per_s"] = (lcPage.plotWidget()->redrawCount() - lnStart) / lnSeconds;
    }
}
BENCHMARK(BM_GraphRedrawRateUnderFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// No events are processed inside the loop, so the figure is the direct cost of the calls. Work
// that a page puts off to the event loop isn't included.
static void BM_RecordIntoGraphAndDataPages(benchmark::State& arState)
{
    tcWidgetGraph lcGraph;
    tcWidgetData lcData;
    tcWidgetSpotMeas lcSpot(nullptr, nullptr);
    lcGraph.show();
    lcData.show();
    const tpDataOtg lpRecord = makeRecord(0);
    const tpMeasurement lpMeasurement = makeMeasurement();
    for (auto _ : arState)
    {
        lcGraph.slot_onChannelUpdate(lpRecord);
        // The measurement goes through the spot page first, and what newMeasurement returns is
        // handed to the data page.
        lcData.setPeaks(lcSpot.newMeasurement(lpMeasurement));
    }
}
BENCHMARK(BM_RecordIntoGraphAndDataPages)->Unit(benchmark::kMicrosecond);

static void BM_StripChartReplot(benchmark::State& arState)
{
    tcStripChart lcChart;
    lcChart.resize(1000, 400);
    lcChart.show();
    if (!QTest::qWaitForWindowExposed(&lcChart))
        arState.SkipWithError("chart window not exposed");
    QList<tcStripCurve*> lvCurves;
    // A fixed start instead of the current time gives every run the same x values.
    const qint64 lnNow = 1533201304000LL;
    for (int c = 0; c < 5; ++c)
    {
        tcStripCurve* lpCurve = new tcStripCurve();
        // Steps of 72 spread five hues evenly round the circle of 360: 80, 152, 224, 296 and,
        // after wrapping, 8.
        lpCurve->setColor(QColor::fromHsv((c * 72 + 80) % 360, 200, 200));
        lcChart.addCurve(lpCurve);
        for (int i = 0; i < 150; ++i)
            lpCurve->addPoint(lnNow + i * 50, c + std::sin(i / 10.0));
        lvCurves.append(lpCurve);
    }
    // The last point lies at 149 * 50 = 7450 after the start, so all 150 fit in a range of 7500.
    // The curves span -1 to 5 vertically, also inside the range set below.
    lcChart.setXRange(lnNow, lnNow + 150 * 50);
    lcChart.setYRange(-1, 6);
    for (auto _ : arState)
    {
        lcChart.replot();
        // Forces the canvas to paint within this iteration, even if the replot has only scheduled
        // it.
        lcChart.plot()->canvas()->repaint();
    }
    arState.counters["points_per_curve"] = double(lvCurves.first()->dataSize());
}
BENCHMARK(BM_StripChartReplot)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    // Set only when the caller gave no platform, so the plots can also be measured on a real
    // display. It has to come before the QApplication.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication lcApp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
