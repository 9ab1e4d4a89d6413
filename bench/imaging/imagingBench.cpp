// Imaging figures on drawn frames: the whole lens search of one 5-megapixel frame (wrap,
// search, results, as the finder runs it), the distortion correction of a full frame with
// its position grid built (its cell and size printed), and a calibration from a 50 x 40
// circle grid. Each prints its median and, for the search and the correction, its 95th
// percentile over the repetitions.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "tcCalibrationModel.h"
#include "tcCircleFinder.h"
#include "tcImageCorrector.h"
#include "tcPlatformData.h"
#include "tcSettings.h"
#include "tcSyntheticCamera.h"

namespace
{
double percentile(const std::vector<double>& av, double p)
{
    std::vector<double> v(av);
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

// CPU time of the whole process so far, all threads.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

const QImage& lensFrame()
{
    static const QImage scFrame = [] {
        QImage i = drawEllipses({2448, 2048}, {{{1224.4, 1019.8}, 1700, 1560, 23}}, 40, 200);
        addNoise(&i, 8, 1);
        return i;
    }();
    return scFrame;
}

tcSyntheticCamera gridCamera()
{
    tcSyntheticCamera c;
    c.size = QSize(2448, 2048);
    c.cx = 1223.5;
    c.cy = 1023.5;
    c.f = 4800;
    c.tz = 45;
    c.aimAt(QPointF(9.8, 7.8));
    return c;
}

const QImage& gridFrame()
{
    static const QImage scFrame = [] {
        QImage i = gridCamera().render([](const QPointF& w) { return circleGridShade(w, 40, 50, 0.4, 0.1); }, 2);
        addNoise(&i, 3, 2);
        return i;
    }();
    return scFrame;
}

tcGridSpec largeGrid()
{
    tcGridSpec g;
    g.rows = 40;
    g.cols = 50;
    g.colSpacing = g.rowSpacing = 0.4;
    g.kind = tcGridSpec::eCircleGrid;
    return g;
}

void BM_LensSearch5MP(benchmark::State& state)
{
    // Lens of about 16 mm at 100 px/mm: the 1.05 scale pass.
    tpSettings s = getSettings();
    s->setValue("CircleFinder/MIN_RAD", 15.5);
    s->setValue("CircleFinder/MAX_RAD", 17.0);
    tcPlatformData* p = tcPlatformData::instance();
    p->setCalibrationPoint(0, QPoint(0, 100), QPointF(0, 1));
    p->setCalibrationPoint(1, QPoint(0, 0), QPointF(0, 0));
    p->setCalibrationPoint(2, QPoint(100, 0), QPointF(1, 0));
    p->recalculate();
    tcCircleFinder lcFinder(nullptr);
    int lnFound = 0;
    QObject::connect(&lcFinder, &tcCircleFinder::ellipsesFound, [&](QList<tcRotatedRect> l) { lnFound = l.size(); });
    std::vector<double> lvMs;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        lcFinder.mcImage = lensFrame();
        lcFinder.run();
        lvMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["found"] = lnFound;
    state.counters["median_ms"] = percentile(lvMs, 0.5);
    state.counters["p95_ms"] = percentile(lvMs, 0.95);
}
BENCHMARK(BM_LensSearch5MP)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_Correct5MP(benchmark::State& state)
{
    tcCalibrationModel m;
    QString lcMessage;
    if (tcCalibrationModel::calibrate(gridFrame(), largeGrid(), QPoint(), &m, &lcMessage) != tcCalibrationModel::eCalibrated)
    {
        state.SkipWithError(lcMessage.toStdString().c_str());
        return;
    }
    tcImageCorrector lcCorrector;
    const auto t0 = std::chrono::steady_clock::now();
    lcCorrector.correct(m, lensFrame());
    state.counters["maps_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.counters["cell_px"] = lcCorrector.cellSize();
    state.counters["table_kB"] = double(lcCorrector.tableBytes()) / 1024;
    // Wall time per frame and the CPU time of the whole process (the correction's worker
    // threads included), per frame.
    std::vector<double> lvMs;
    const double lnCpu0 = processCpuMs();
    for (auto _ : state)
    {
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(lcCorrector.correct(m, lensFrame()));
        lvMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());
    }
    state.counters["process_cpu_ms"] = (processCpuMs() - lnCpu0) / std::max<size_t>(1, lvMs.size());
    state.counters["median_ms"] = percentile(lvMs, 0.5);
    state.counters["p95_ms"] = percentile(lvMs, 0.95);
}
BENCHMARK(BM_Correct5MP)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_Calibrate50x40(benchmark::State& state)
{
    gridFrame();
    for (auto _ : state)
    {
        tcCalibrationModel m;
        QString lcMessage;
        if (tcCalibrationModel::calibrate(gridFrame(), largeGrid(), QPoint(), &m, &lcMessage)
            != tcCalibrationModel::eCalibrated)
            state.SkipWithError(lcMessage.toStdString().c_str());
    }
}
BENCHMARK(BM_Calibrate50x40)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication lcApp(argc, argv);
    QTemporaryDir lcDir;
    tcSettings::setSettingsFile(lcDir.filePath("quor.ini"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
