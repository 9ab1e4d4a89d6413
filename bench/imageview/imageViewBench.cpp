// Paint of a 5-megapixel camera frame in a 1920 x 1080 view with every overlay on, at every
// zoom the view offers: the menu's and the mouse wheel's from 0.1 to 4 in steps of 0.1, and
// the fit of the frame to the view (key F); repaints of the frame on view and the first paint
// of each new frame. Per zoom the median and 95th percentile of the
// paint's wall time and of its processor time (the machine's load stretches the first, not
// the second); the worst 95th percentiles of the sweep and the load average are printed at
// the end, and the cost of taking a frame. Target: 95th percentile at most 8 ms at every zoom.
#include <QApplication>
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "tcImageDecorator.h"
#include "tcImageFrame.h"
#include "tcPlatformData.h"
#include "tcSettings.h"

namespace
{

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double percentile(std::vector<double> av, double anShare)
{
    std::sort(av.begin(), av.end());
    return av[std::min(av.size() - 1, size_t(double(av.size()) * anShare))];
}

QString loadAverage()
{
    QFile lcFile(QStringLiteral("/proc/loadavg"));
    return lcFile.open(QIODevice::ReadOnly) ? QString::fromLatin1(lcFile.readAll()).section(QLatin1Char(' '), 0, 2)
                                            : QStringLiteral("?");
}

QApplication& app()
{
    static int snArgc = 1;
    static char sacName[] = "bench_image_view";
    static char* sapArgv[] = {sacName, nullptr};
    static QApplication* spApp = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(snArgc, sapArgv);
    }();
    return *spApp;
}

QImage cameraFrame()
{
    QImage lcImage(2448, 2048, QImage::Format_Grayscale8);
    for (int y = 0; y < lcImage.height(); ++y)
    {
        uchar* lpLine = lcImage.scanLine(y);
        for (int x = 0; x < lcImage.width(); ++x)
            lpLine[x] = uchar((x ^ y) & 0xff);
    }
    return lcImage;
}

class tcBoxDecorator : public tcImageDecorator
{
public:
    explicit tcBoxDecorator(tcImageFrame* apFrame) : tcImageDecorator(apFrame) {}
    void paint(QPainter* apPainter) override
    {
        apPainter->setPen(Qt::magenta);
        apPainter->drawRect(mpFrame->mapRectToWidget(QRect(100, 100, 2000, 1600)));
    }
};

// A view with every overlay switched on and a frame in it.
struct tcBusyView
{
    QTemporaryDir mcDir;
    tcImageFrame* mpFrame = nullptr;
    tcBoxDecorator* mpDecorator = nullptr;

    explicit tcBusyView(double anZoom)
    {
        app();
        gsSettingsFile = mcDir.filePath("quor.ini");
        for (const char* lpKey : {"showTicks", "showCalMarks", "showInfo"})
            getSettings()->setValue(lpKey, true);
        tcPlatformData::instance()->setDefaultCalibration();
        mpFrame = new tcImageFrame;
        mpFrame->resize(1920, 1080);
        mpFrame->setExpertMode(true);
        mpFrame->setPixelPerMm(154.0);
        mpFrame->setXYPosition(QPointF(8, 6.6));
        mpFrame->setROI(QRectF(2, 2, 10, 9));
        mpFrame->setEllipses({tcRotatedRect(QRectF(600, 500, 1200, 1100), 30), tcRotatedRect(QRectF(10, 10, 50, 40), 0)});
        mpFrame->showPosition2Marker(true);
        mpFrame->showAlignmentMarkers(true);
        switchOn("Show XY Grid");
        switchOn("Show Camera Grid");
        switchOn("Show ROI");
        mpDecorator = new tcBoxDecorator(mpFrame);
        mpFrame->addDecorator(mpDecorator);
        mpFrame->setImage(cameraFrame(), QString());
        mpFrame->setZoomFactor(anZoom);
    }
    ~tcBusyView()
    {
        delete mpDecorator;
        delete mpFrame;
    }
    void switchOn(const QString& arText)
    {
        std::unique_ptr<QMenu> lpMenu(mpFrame->buildContextMenu());
        for (QAction* lpAction : lpMenu->actions())
            if (lpAction->text() == arText)
                lpAction->trigger();
    }
};

// The worst 95th percentiles of one sweep.
struct tsWorst
{
    double p95 = 0;
    double zoom = 0;
    double cpuP95 = 0;
    double cpuZoom = 0;
};
tsWorst gcRepaint, gcNewFrame;

// Paints at the zoom of the argument (in tenths; 0 for the fit of the frame to the view);
// with abNewFrame a new frame is taken before each paint, as when the camera runs.
void paintSweep(benchmark::State& state, bool abNewFrame, tsWorst* apWorst)
{
    const QSize lcViewSize(1920, 1080);
    const double lnZoom = state.range(0) > 0 ? state.range(0) / 10.0 : tcImageFrame::fitZoom(lcViewSize, cameraFrame().size());
    tcBusyView lcView(lnZoom);
    QImage lcDevice(lcViewSize, QImage::Format_ARGB32_Premultiplied);
    // Two frames of their own, taken in turn.
    const QImage lcFrames[2] = {cameraFrame().copy(), cameraFrame().copy()};
    lcView.mpFrame->render(&lcDevice);
    std::vector<double> lvMs, lvCpuMs;
    int lnFrame = 0;
    for (auto _ : state)
    {
        if (abNewFrame)
            lcView.mpFrame->setImage(lcFrames[lnFrame++ % 2], QString());
        QElapsedTimer lcTimer;
        const double lnCpu0 = threadCpuMs();
        lcTimer.start();
        lcView.mpFrame->render(&lcDevice);
        lvMs.push_back(lcTimer.nsecsElapsed() / 1e6);
        lvCpuMs.push_back(threadCpuMs() - lnCpu0);
        benchmark::DoNotOptimize(lcDevice.constBits());
    }
    const double lnP95 = percentile(lvMs, 0.95), lnCpuP95 = percentile(lvCpuMs, 0.95);
    state.counters["median_ms"] = percentile(lvMs, 0.5);
    state.counters["p95_ms"] = lnP95;
    state.counters["cpu_median_ms"] = percentile(lvCpuMs, 0.5);
    state.counters["cpu_p95_ms"] = lnCpuP95;
    state.SetLabel(QString("zoom %1").arg(lnZoom).toStdString());
    if (lnP95 > apWorst->p95)
    {
        apWorst->p95 = lnP95;
        apWorst->zoom = lnZoom;
    }
    if (lnCpuP95 > apWorst->cpuP95)
    {
        apWorst->cpuP95 = lnCpuP95;
        apWorst->cpuZoom = lnZoom;
    }
}

// Repaints of the frame on view (overlays, the mouse, the info line).
void BM_PaintEveryOverlay(benchmark::State& state)
{
    paintSweep(state, false, &gcRepaint);
}
// The zoom menu's steps, which the mouse wheel keeps to as well, and the fit to the view.
BENCHMARK(BM_PaintEveryOverlay)->Arg(0)->DenseRange(1, 40, 1)->Unit(benchmark::kMillisecond)->Iterations(80);

// The first paint of each new frame.
void BM_PaintNewFrame(benchmark::State& state)
{
    paintSweep(state, true, &gcNewFrame);
}
BENCHMARK(BM_PaintNewFrame)->Arg(0)->DenseRange(1, 40, 1)->Unit(benchmark::kMillisecond)->Iterations(80);

void BM_FrameIntake(benchmark::State& state)
{
    tcBusyView lcView(1.0);
    const QImage lcFrame = cameraFrame();
    QImage lcDevice(64, 64, QImage::Format_ARGB32_Premultiplied);
    lcView.mpFrame->resize(64, 64);
    for (auto _ : state)
    {
        state.PauseTiming();
        lcView.mpFrame->render(&lcDevice); // the view takes a frame only once it painted the last
        QCoreApplication::processEvents();
        state.ResumeTiming();
        benchmark::DoNotOptimize(lcView.mpFrame->setImage(lcFrame, QString()));
    }
}
BENCHMARK(BM_FrameIntake)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& k : {std::make_pair("repaint", &gcRepaint), std::make_pair("new frame", &gcNewFrame)})
        std::printf("%s: worst 95th percentile of the paint over the zooms %.2f ms at zoom %.2f (target at most 8 ms); "
                    "of its processor time %.2f ms at zoom %.2f\n",
                    k.first, k.second->p95, k.second->zoom, k.second->cpuP95, k.second->cpuZoom);
    std::printf("load average %s\n", qPrintable(loadAverage()));
    return 0;
}
