// Paint of a 5-megapixel camera frame in a 1920 x 1080 view with every overlay on, at every
// zoom the view offers, from 0.1 to 4 in steps of 0.1 (median and 95th percentile per
// paint; the worst 95th percentile of the sweep is printed at the end), and the cost of
// taking a frame. Target: 95th percentile at most 8 ms at every zoom.
#include <QApplication>
#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tcImageDecorator.h"
#include "tcImageFrame.h"
#include "tcPlatformData.h"
#include "tcSettings.h"

namespace
{
double gnWorstP95 = 0;
double gnWorstZoom = 0;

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

void BM_PaintEveryOverlay(benchmark::State& state)
{
    const double lnZoom = state.range(0) / 10.0;
    tcBusyView lcView(lnZoom);
    QImage lcDevice(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> lvMs;
    for (auto _ : state)
    {
        QElapsedTimer lcTimer;
        lcTimer.start();
        lcView.mpFrame->render(&lcDevice);
        lvMs.push_back(lcTimer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(lcDevice.constBits());
    }
    std::sort(lvMs.begin(), lvMs.end());
    const double lnP95 = lvMs[std::min(lvMs.size() - 1, size_t(lvMs.size() * 0.95))];
    state.counters["median_ms"] = lvMs[lvMs.size() / 2];
    state.counters["p95_ms"] = lnP95;
    state.SetLabel(QString("zoom %1").arg(lnZoom).toStdString());
    if (lnP95 > gnWorstP95)
    {
        gnWorstP95 = lnP95;
        gnWorstZoom = lnZoom;
    }
}
// The zoom menu's steps, which the mouse wheel keeps to as well.
BENCHMARK(BM_PaintEveryOverlay)->DenseRange(1, 40, 1)->Unit(benchmark::kMillisecond)->Iterations(80);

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
    std::printf("worst 95th percentile of the paint over the zooms: %.2f ms at zoom %.1f (target at most 8 ms)\n",
                gnWorstP95, gnWorstZoom);
    return 0;
}
