// Cuvette map set-up (grid and point list of the overlay) and the peak optimiser's step.
#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "tcCalcEngine.h"
#include "tcMapController.h"
#include "tcPeakOptimizer.h"
#include "tcSettings.h"

namespace
{
QApplication& app()
{
    // QApplication keeps referring to argc and argv, so both are static and outlive this call. The
    // lambda runs on the first call only, and later calls return the same application.
    static int snArgc = 1;
    static char sacName[] = "bench_modes";
    static char* sapArgv[] = {sacName, nullptr};
    static QApplication* spApp = [] {
        // The platform is read while the application is constructed, so it has to be in the
        // environment before that.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(snArgc, sapArgv);
    }();
    return *spApp;
}

// The grid writes a line per point; the figure is the set-up, not the terminal.
void quiet(QtMsgType, const QMessageLogContext&, const QString&)
{
}

void BM_MapGridSetup(benchmark::State& state)
{
    app();
    QTemporaryDir lcDir;
    gsSettingsFile = lcDir.filePath("quor.ini");
    const QtMessageHandler lpOld = qInstallMessageHandler(quiet);
    tcCalcEngine lcEngine;
    // With n = 10 the range runs from 0 to 9 in steps of 1. Counting both ends that is ten
    // positions per axis, the 100 that the points counter reports.
    const int n = int(state.range(0));
    lcEngine.setMapStart(QPointF(0, 0));
    lcEngine.setMapStop(QPointF(n - 1, n - 1));
    lcEngine.setMapStep(QPointF(1, 1));
    tcMapController* lpMap = lcEngine.mapController();
    for (auto _ : state)
    {
        lpMap->setupGrid();
        benchmark::DoNotOptimize(lpMap->getMeasurementPoints());
    }
    // Without this the empty handler would stay installed and drop the messages of whatever runs
    // next.
    qInstallMessageHandler(lpOld);
    state.counters["points"] = double(n) * n;
    gsSettingsFile.clear();
}
BENCHMARK(BM_MapGridSetup)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_OptimizerStep(benchmark::State& state)
{
    tcPeakOptimizer o;
    const QVector<QPointF> lvPeaks = {{1, 4000}, {2, 4000}, {3, 700}, {3.2, 650}, {4.5, 3000}};
    QPointF lcPos(10, 10);
    o.start(lvPeaks, lcPos);
    for (auto _ : state)
    {
        // A run that has come to state 0 is started again inside the timed loop, so the figure
        // includes these restarts.
        if (o.state() == 0)
            o.start(lvPeaks, lcPos);
        o.process(lvPeaks, lcPos);
    }
}
BENCHMARK(BM_OptimizerStep);
} // namespace

BENCHMARK_MAIN();
