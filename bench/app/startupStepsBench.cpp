// In-process start-up steps (the whole process from exec is bench_startup): time from the
// start of the program's steps after the application object (settings,
// application mode, log folder, splash screen, main window, initialisation, playback file)
// to the main window shown and painted once, on the demo workspace with the command line
// the run script uses (-inifile, -internal, -pbfile), offscreen. The first start in the
// process pays for fonts, pictures and plugins and is printed on its own; the benchmark's
// iterations are the later starts. Each start ends with the program's ordered release,
// outside the timing. Target: at most 1 s to the first shown window.
#include <QElapsedTimer>
#include <QMainWindow>
#include <benchmark/benchmark.h>

#include <cstdio>

#include "appBenchSupport.h"
#include "tcMainWindow.h"
#include "tcProgram.h"

namespace
{
// One start to the painted window; returns milliseconds.
double startOnce(const tcBenchWorkspace& arWorkspace)
{
    QElapsedTimer lcTimer;
    lcTimer.start();
    tcProgram lcProgram;
    lcProgram.readCommandLine({QStringLiteral("quor"), QStringLiteral("-inifile"), arWorkspace.settingsFile(),
                               QStringLiteral("-internal"), QStringLiteral("-pbfile"), arWorkspace.recording()});
    lcProgram.setUpApplication();
    tcMainWindow* lpWindow = lcProgram.startWindow();
    lpWindow->repaint();
    QCoreApplication::processEvents();
    const double lnMs = lcTimer.nsecsElapsed() / 1e6;
    lcProgram.end();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return lnMs;
}

void BM_StartupToShownWindow(benchmark::State& arState)
{
    benchApp();
    static tcBenchWorkspace scWorkspace;
    if (!scWorkspace.isValid())
    {
        arState.SkipWithError(qPrintable(scWorkspace.error()));
        return;
    }
    static const double snFirst = startOnce(scWorkspace);
    arState.counters["first_start_ms"] = snFirst;
    for (auto _ : arState)
    {
        const double lnMs = startOnce(scWorkspace);
        arState.SetIterationTime(lnMs / 1000.0);
    }
}
BENCHMARK(BM_StartupToShownWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchApp();
    // Quiet: the program's own messages would drown the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::RunSpecifiedBenchmarks();
    std::printf("target: first shown window within 1000 ms (first_start_ms above is the cold start)\n");
    return 0;
}
