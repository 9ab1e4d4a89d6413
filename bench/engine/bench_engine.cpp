// Scans per second through tcCalcEngine::onNewOtgData: through whole refractive-index runs
// (the wait before measuring, the measuring steps at both positions and the result), with
// and without the per-run log; into the pre-measure wait alone; and the memory a default
// run holds. Targets: whole runs at least 200,000 scans/s without the per-run log, at least
// 100,000 with it.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <malloc.h>
#include <unistd.h>

#include "tcCalcEngine.h"
#include "tcScanGenerator.h"
#include "tcSettings.h"

namespace
{
const QPointF kPos1(10, 10);
const QPointF kPos2(14, 10);

QApplication& app()
{
    static int snArgc = 1;
    static char sacName[] = "bench_engine";
    static char* sapArgv[] = {sacName, nullptr};
    static QApplication* spApp = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(snArgc, sapArgv);
    }();
    return *spApp;
}

double residentMB()
{
    long lnPages = 0, lnResident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    if (std::fscanf(f, "%ld %ld", &lnPages, &lnResident) != 2)
        lnResident = 0;
    std::fclose(f);
    return double(lnResident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double heapInUseMB()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

tcLensModel model()
{
    tcLensModel m;
    m.cuvette[0] = 3000.0;
    m.sigma = 0.0003;
    return m;
}

/// A settings file, a lens and a cuvette type in a temporary folder.
struct tcBenchSetup
{
    explicit tcBenchSetup(bool abLog, int anNumWait)
    {
        app();
        gsSettingsFile = mcDir.filePath("quor.ini");
        QSettings s(gsSettingsFile, QSettings::IniFormat);
        s.setValue("numWait", anNumWait);
        s.setValue("logAll", abLog);
        s.setValue("LogDir", mcDir.path());
        s.beginWriteArray("otg/threshold");
        s.setArrayIndex(0);
        s.setValue("offset", 20.0);
        s.setValue("value", 200.0);
        s.endArray();
        s.sync();
        QSettings l(mcDir.filePath("lenses.ini"), QSettings::IniFormat);
        l.beginGroup("L");
        l.beginWriteArray("coeff");
        for (int i = 0; i < 4; ++i)
        {
            l.setArrayIndex(i);
            l.setValue("value", i == 1 ? 1.0 : 0.0);
        }
        l.endArray();
        l.endGroup();
        l.sync();
        QSettings c(mcDir.filePath("cuvettes.ini"), QSettings::IniFormat);
        c.beginGroup("C");
        c.beginWriteArray("coeff");
        for (int i = 0; i < 11; ++i)
        {
            c.setArrayIndex(i);
            c.setValue("value", i == 0 ? 3000.0 : 0.0);
        }
        c.endArray();
        c.endGroup();
        c.sync();
    }
    void configure(tcCalcEngine& e)
    {
        e.setLensType(tpLensType(new tcLensType("L", tcSettings::getSettings(mcDir.filePath("lenses.ini")))));
        e.setCuvetteType(tpCuvetteType(new tcCuvetteType("C", tcSettings::getSettings(mcDir.filePath("cuvettes.ini")))));
        e.setPosition1(kPos1);
        e.setPosition2(kPos2);
        e.setTemperatureOk(true);
        e.setXyInRoi(true);
        e.setWorkRequestName("bench");
        e.setLensLot("1");
        e.setTemperatures({{8, 21.0}, {9, 21.5}});
    }
    QTemporaryDir mcDir;
};

// Scans into the pre-measure wait of a running measurement; the run is restarted every
// 60000 scans so the held scans stay bounded.
void BM_ScansIntoRunningRI(benchmark::State& state)
{
    const bool lbLog = state.range(0) != 0;
    tcBenchSetup lcSetup(lbLog, 600000);
    tcCalcEngine lcEngine;
    lcSetup.configure(lcEngine);
    tcScanGenerator lcGen(model(), 1);
    QVector<tpDataOtg> lvScans;
    for (int i = 0; i < 600; ++i)
        lvScans.append(lcGen.lensScan(kPos1, 1000 + i));

    auto lfRestart = [&] {
        lcEngine.cancel();
        lcEngine.start(tcCalcEngine::eCalcRI);
        lcEngine.setXYPosition(kPos1);
    };
    lfRestart();
    qint64 n = 0;
    for (auto _ : state)
    {
        lcEngine.onNewOtgData(lvScans[int(n % lvScans.size())]);
        if (++n % 60 == 0)
            QCoreApplication::sendPostedEvents();
        if (n % 60000 == 0)
        {
            state.PauseTiming();
            lfRestart();
            state.ResumeTiming();
        }
    }
    QCoreApplication::sendPostedEvents();
    state.SetItemsProcessed(n);
    state.counters["scans_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
    lcEngine.setLogFile(QString());
}
BENCHMARK(BM_ScansIntoRunningRI)->Arg(0)->Arg(1)->ArgName("logAll")->Unit(benchmark::kMicrosecond);

// Whole default runs, one per iteration: start, the pre-measure wait (6000 scans), the three
// measuring steps at the lens and saline positions (1200 scans each), the moves between
// them answered at once and the result. The run's scans are made once beforehand, by a run
// fed as the stage and the gauge would feed it; every iteration replays them into a new
// engine (made outside the timing). The time is the engine's, from start to completion.
struct tsRunScript
{
    QVector<tpDataOtg> mvScans;   // a null entry: answer the move asked for
};

tsRunScript recordRun(tcBenchSetup& arSetup)
{
    tsRunScript lcScript;
    tcScanGenerator lcGen(model(), 3);
    tcCalcEngine lcEngine;
    arSetup.configure(lcEngine);
    QPointF lcTarget;
    QObject::connect(&lcEngine, &tcCalcEngine::moveToPosition, [&](QPointF p) { lcTarget = p; });
    bool lbDone = false;
    QObject::connect(&lcEngine, &tcCalcEngine::RIMeasurementComplete, [&] { lbDone = true; });
    lcEngine.start(tcCalcEngine::eCalcRI);
    for (int i = 0; i < 40000 && !lbDone; ++i)
    {
        if (lcEngine.currentPosition() != lcTarget)
        {
            lcEngine.setXYPosition(lcTarget);
            lcScript.mvScans.append(tpDataOtg());
            continue;
        }
        tpDataOtg lpScan = lcTarget == kPos1 ? lcGen.lensScan(lcTarget, i) : lcGen.salineScan(lcTarget, i);
        lcScript.mvScans.append(lpScan);
        lcEngine.onNewOtgData(lpScan);
        QCoreApplication::sendPostedEvents();
    }
    if (!lbDone)
        lcScript.mvScans.clear();
    lcEngine.setLogFile(QString());
    return lcScript;
}

void BM_WholeRIRuns(benchmark::State& state)
{
    const bool lbLog = state.range(0) != 0;
    tcBenchSetup lcSetup(lbLog, 6000);
    const tsRunScript lcScript = recordRun(lcSetup);
    if (lcScript.mvScans.isEmpty())
    {
        state.SkipWithError("the recorded run did not complete");
        return;
    }
    qint64 lnScans = 0;
    int lnIncomplete = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto lpEngine = std::make_unique<tcCalcEngine>();
        lcSetup.configure(*lpEngine);
        QPointF lcTarget;
        QObject::connect(lpEngine.get(), &tcCalcEngine::moveToPosition, [&](QPointF p) { lcTarget = p; });
        bool lbDone = false;
        QObject::connect(lpEngine.get(), &tcCalcEngine::RIMeasurementComplete, [&] { lbDone = true; });
        state.ResumeTiming();
        lpEngine->start(tcCalcEngine::eCalcRI);
        for (const tpDataOtg& lpScan : lcScript.mvScans)
        {
            if (!lpScan)
            {
                lpEngine->setXYPosition(lcTarget);
                continue;
            }
            lpEngine->onNewOtgData(lpScan);
            ++lnScans;
            QCoreApplication::sendPostedEvents();   // as the program's event loop would
        }
        state.PauseTiming();
        lnIncomplete += !lbDone;
        lpEngine->setLogFile(QString());
        lpEngine.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(lnScans);
    state.counters["scans_per_s"] = benchmark::Counter(double(lnScans), benchmark::Counter::kIsRate);
    state.counters["scans_per_run"] = double(lnScans) / double(state.iterations());
    state.counters["runs_not_completed"] = lnIncomplete;
}
BENCHMARK(BM_WholeRIRuns)->Arg(0)->Arg(1)->ArgName("logAll")->Unit(benchmark::kMillisecond);

// A whole default run (6000 + 1200 + 1200 + 1200 scans, each with its own record) and the
// memory it holds until the next start.
void BM_DefaultRunMemory(benchmark::State& state)
{
    tcBenchSetup lcSetup(false, 6000);
    for (auto _ : state)
    {
        tcScanGenerator lcGen(model(), 2);
        const double lnBefore = residentMB();
        const double lnHeapBefore = heapInUseMB();
        auto lpEngine = std::make_unique<tcCalcEngine>();
        lcSetup.configure(*lpEngine);
        QPointF lcTarget;
        QObject::connect(lpEngine.get(), &tcCalcEngine::moveToPosition, [&](QPointF p) { lcTarget = p; });
        int lnDone = 0;
        QObject::connect(lpEngine.get(), &tcCalcEngine::RIMeasurementComplete, [&] { ++lnDone; });
        lpEngine->start(tcCalcEngine::eCalcRI);
        int lnScans = 0;
        for (int i = 0; i < 20000 && !lnDone; ++i)
        {
            if (lpEngine->currentPosition() != lcTarget)
            {
                lpEngine->setXYPosition(lcTarget);
                continue;
            }
            lpEngine->onNewOtgData(lcTarget == kPos1 ? lcGen.lensScan(lcTarget, i) : lcGen.salineScan(lcTarget, i));
            ++lnScans;
            QCoreApplication::sendPostedEvents();
        }
        const double lnAfter = residentMB();
        const double lnHeapAfter = heapInUseMB();
        state.counters["scans"] = lnScans;
        state.counters["completed"] = lnDone;
        state.counters["rss_growth_MB"] = lnAfter - lnBefore;
        state.counters["heap_held_MB"] = lnHeapAfter - lnHeapBefore;
        state.counters["heap_per_scan_bytes"] = (lnHeapAfter - lnHeapBefore) * 1024 * 1024 / std::max(1, lnScans);
    }
}
BENCHMARK(BM_DefaultRunMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("target: BM_WholeRIRuns scans_per_s at least 200000 with logAll:0, at least 100000 with logAll:1\n");
    return 0;
}
