// Imaging figures on drawn frames: the whole lens search (wrap, search, results, as the
// finder runs it) of one 5-megapixel and one 1-megapixel frame of a lens rim under uneven
// light, noise and a cuvette rim in view, beside the vision library's own blur + threshold
// + contours + ellipse fit on the same frames; the distortion correction of a full frame
// with its position grid built (its cell and size printed), and a calibration from a
// 50 x 40 circle grid. Each prints its median and, for the searches and the correction, its
// 95th percentile over the repetitions; the searches also print how far their ellipse lies
// from the drawn one.
#include <QCoreApplication>
#include <QLineF>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

#include "tcCalibrationModel.h"
#include "tcCircleFinder.h"
#include "tcImageCorrector.h"
#include "tcLensScene.h"
#include "tcPlatformData.h"
#include "tcSettings.h"
#include "tcSyntheticCamera.h"
#include "tnGreyBlend.h"
#include "tnVision.h"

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

// The two frames searched: 5 MP (2448 x 2048) at 100 px/mm and 1 MP (1280 x 1024) at
// 50 px/mm.
struct tsRimFrame
{
    QSize size;
    double pixelsPerMm;
};
const tsRimFrame cvRimFrames[2] = {{QSize(2448, 2048), 100}, {QSize(1280, 1024), 50}};

// A lens of 17 mm, its rim 0.04 mm wide and 24 grey levels deep, in a wet cell whose rim
// shows at the corners, with a bubble, 30 % vignetting and camera noise.
tcLensScene rimScene(int anFrame)
{
    const tsRimFrame& f = cvRimFrames[anFrame];
    const double k = f.pixelsPerMm / 100;
    tcLensScene s;
    s.size = f.size;
    s.level = 190;
    s.vignetting = 0.3;
    s.blur = 1.2;
    s.readNoise = 2.5;
    s.electronsPerLevel = 10;
    tcLensScene::tsOutline e;
    e.centre = QPointF(1231.3, 1017.6) * k;
    e.major = 1702 * k;
    e.minor = 1651 * k;
    e.angle = 17;
    e.bandWidth = std::max(2.5, 4 * k);
    e.bandContrast = -24;
    s.lenses = {e};
    tcLensScene::tsOutline c;
    c.centre = QPointF(1224, 1024) * k;
    c.major = c.minor = 2900 * k;
    c.bandWidth = 16 * k;
    c.bandContrast = -70;
    c.insideContrast = 20;
    tcLensScene::tsOutline b;
    b.centre = QPointF(420, 350) * k;
    b.major = b.minor = 60 * k;
    b.bandWidth = 4;
    b.bandContrast = -90;
    s.rings = {c, b};
    return s;
}

const tcLensScene& rimSceneOf(int anFrame)
{
    static const tcLensScene scScenes[2] = {rimScene(0), rimScene(1)};
    return scScenes[anFrame];
}

const QImage& rimFrame(int anFrame)
{
    static const QImage scFrames[2] = {rimSceneOf(0).render(), rimSceneOf(1).render()};
    return scFrames[anFrame];
}

void reportError(benchmark::State& state, int anFrame, const QPointF& acCentre, double anMajor, double anMinor)
{
    const tcLensScene::tsOutline& e = rimSceneOf(anFrame).lenses.first();
    state.counters["centre_err_px"] = QLineF(acCentre, e.centre).length();
    state.counters["major_err_px"] = anMajor - e.major;
    state.counters["minor_err_px"] = anMinor - e.minor;
}

// The finder's whole run on the rim frame; argument: 0 for 5 MP, 1 for 1 MP.
void BM_LensSearch(benchmark::State& state)
{
    const int lnFrame = int(state.range(0));
    // Nominal 11 mm: the 17 mm lens is found in the 1.55 scale pass.
    tpSettings s = getSettings();
    s->remove("CircleFinder");
    const double k = cvRimFrames[lnFrame].pixelsPerMm;
    tcPlatformData* p = tcPlatformData::instance();
    p->setCalibrationPoint(0, QPoint(0, int(k)), QPointF(0, 1));
    p->setCalibrationPoint(1, QPoint(0, 0), QPointF(0, 0));
    p->setCalibrationPoint(2, QPoint(int(k), 0), QPointF(1, 0));
    p->recalculate();
    tcCircleFinder lcFinder(nullptr);
    QList<tcRotatedRect> lvFound;
    QObject::connect(&lcFinder, &tcCircleFinder::ellipsesFound, [&](QList<tcRotatedRect> l) { lvFound = l; });
    const QImage& lcFrame = rimFrame(lnFrame); // drawn before the clock runs
    std::vector<double> lvMs;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        lcFinder.setImage(lcFrame);
        lcFinder.run();
        lvMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["found"] = lvFound.size();
    if (lvFound.size() == 1)
        reportError(state, lnFrame, lvFound[0].rect.center(), lvFound[0].majorAxis(), lvFound[0].minorAxis());
    state.counters["median_ms"] = percentile(lvMs, 0.5);
    state.counters["p95_ms"] = percentile(lvMs, 0.95);
}
BENCHMARK(BM_LensSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(60);

// The vision library's own way on the same frame: blur, Otsu threshold, contours and an
// ellipse fitted to the largest contour.
void BM_LibraryContours(benchmark::State& state)
{
    const int lnFrame = int(state.range(0));
    const QImage& i = rimFrame(lnFrame);
    const cv::Mat lcFrame(i.height(), i.width(), CV_8UC1, const_cast<uchar*>(i.constBits()), size_t(i.bytesPerLine()));
    cv::RotatedRect lcBest;
    std::vector<double> lvMs;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        cv::Mat lcBlurred, lcBinary;
        cv::GaussianBlur(lcFrame, lcBlurred, cv::Size(5, 5), 0);
        cv::threshold(lcBlurred, lcBinary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        std::vector<std::vector<cv::Point>> lvContours;
        cv::findContours(lcBinary, lvContours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
        size_t lnLargest = 0;
        for (size_t k = 0; k < lvContours.size(); ++k)
            if (lvContours[k].size() > lvContours[lnLargest].size())
                lnLargest = k;
        if (!lvContours.empty() && lvContours[lnLargest].size() >= 5)
            lcBest = cv::fitEllipse(lvContours[lnLargest]);
        lvMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    reportError(state, lnFrame, QPointF(lcBest.center.x, lcBest.center.y), std::max(lcBest.size.width, lcBest.size.height),
                std::min(lcBest.size.width, lcBest.size.height));
    state.counters["median_ms"] = percentile(lvMs, 0.5);
    state.counters["p95_ms"] = percentile(lvMs, 0.95);
}
BENCHMARK(BM_LibraryContours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(60);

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
    // The grey blend's vector width on this processor (0 for the plain way).
    const int lvBits[] = {0, 256, 512};
    state.counters["vector_bits"] = lvBits[tnGreyBlend::width()];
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
    tnVision::initialise();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
