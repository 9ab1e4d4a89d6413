// Resident memory of the running program while the demo recording plays back in a loop:
// the program started as the run script starts it (-inifile, -internal, -pbfile on the demo
// workspace, offscreen), the measurement laser switched on as the operator does from the
// alignment panel, looping and fast playback on. The resident size is printed every
// sampling interval; the figure that counts is the growth after the first minute (or after
// the first tenth of a shorter run). Target: less than 5 MiB over 10 minutes.
//
//   bench_playback_memory [seconds, default 600] [sampling interval in seconds, default 10]
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "appBenchSupport.h"
#include "tcMainWindow.h"
#include "tcOTGInterface.h"
#include "tcProgram.h"
#include "tcWidgetGraph.h"

int main(int argc, char** argv)
{
    const int lnSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
    const int lnInterval = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    QApplication& lrApp = benchApp();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    tcBenchWorkspace lcWorkspace;
    if (!lcWorkspace.isValid())
    {
        std::fprintf(stderr, "cannot make the demo workspace: %s\n", qPrintable(lcWorkspace.error()));
        return 1;
    }

    tcProgram lcProgram;
    lcProgram.readCommandLine({QStringLiteral("quor"), QStringLiteral("-inifile"), lcWorkspace.settingsFile(),
                               QStringLiteral("-internal"), QStringLiteral("-pbfile"), lcWorkspace.recording()});
    lcProgram.setUpApplication();
    tcMainWindow* lpWindow = lcProgram.startWindow();
    tcOTGInterface* lpOTG = lpWindow->parts().mpOTG;
    lpOTG->setLoop(true);
    lpWindow->startOTG(true);
    lpOTG->setPlaybackSpeed(5);

    qint64 lnRecords = 0;
    QObject::connect(lpOTG, &tcOTGInterface::otg_data_available, [&lnRecords](tpDataOtg) { ++lnRecords; });

    const int lnWarmUp = lnSeconds >= 600 ? 60 : std::max(1, lnSeconds / 10);
    double lnAfterWarmUp = -1;
    double lnPeak = 0;
    QElapsedTimer lcClock;
    lcClock.start();
    std::printf("%8s %12s %10s\n", "seconds", "records", "RSS MiB");
    QTimer lcSample;
    QObject::connect(&lcSample, &QTimer::timeout, [&]() {
        const double lnRss = residentMiB();
        const qint64 lnNow = lcClock.elapsed() / 1000;
        lnPeak = std::max(lnPeak, lnRss);
        if (lnAfterWarmUp < 0 && lnNow >= lnWarmUp)
            lnAfterWarmUp = lnRss;
        std::printf("%8lld %12lld %10.1f\n", static_cast<long long>(lnNow), static_cast<long long>(lnRecords), lnRss);
        std::fflush(stdout);
        if (lnNow >= lnSeconds)
            lrApp.quit();
    });
    lcSample.start(lnInterval * 1000);
    QApplication::exec();

    const double lnEnd = residentMiB();
    std::printf("records played: %lld in %d s\n", static_cast<long long>(lnRecords), lnSeconds);
    std::printf("RSS after %d s warm-up: %.1f MiB, at the end: %.1f MiB, peak %.1f MiB, growth %.2f MiB "
                "(target < 5 MiB)\n",
                lnWarmUp, lnAfterWarmUp, lnEnd, lnPeak, lnEnd - lnAfterWarmUp);
    lcProgram.end();
    return 0;
}
