// Serial round trip against the simulated ESP301 over a pseudo-terminal, and
// the time from a stage move command to the first position report.
#include "tcPtyPair.h"
#include "tcSerialPort.h"
#include "tcSettings.h"
#include "tcSimEsp301.h"
#include "tcXYCtrlInterface.h"
#include "tcXyCtlrWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointF>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <benchmark/benchmark.h>

namespace {

// The condition is tested before any event is processed, so one that already holds returns at
// once. With a condition that is always false this serves as a plain wait that keeps events
// running.
template <class F>
bool waitFor(F afCondition, int anMs)
{
    QElapsedTimer lcTimer;
    lcTimer.start();
    while (!afCondition()) {
        if (lcTimer.hasExpired(anMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // processEvents() leaves deferred deletions alone, so objects passed to deleteLater() in
        // this thread would otherwise stay alive during the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void BM_SerialRoundTrip(benchmark::State &arState)
{
    tcSimEsp301 lcSim;
    if (!lcSim.start()) {
        arState.SkipWithError("no pseudo-terminal");
        return;
    }
    tcSerialPort lcPort;
    if (lcPort.open(lcSim.portPath().c_str(), 921600) != tcSerialPort::eOpenOk) {
        arState.SkipWithError("open failed");
        return;
    }
    // One byte more than the 128 passed to readLine, which leaves room for a terminator.
    char lcBuffer[129];
    for (auto _ : arState) {
        lcPort.write("1TP?\r");
        // Only one command is under way at a time: each write waits up to 1000 ms for its reply,
        // so the figure is a full round trip.
        if (lcPort.readLine(lcBuffer, '\r', 128, 1000) <= 0) {
            arState.SkipWithError("no reply");
            break;
        }
    }
}
BENCHMARK(BM_SerialRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MoveToFirstPositionReport(benchmark::State &arState)
{
    QTemporaryDir lcTemp;
    tcSettings::setSettingsFile(lcTemp.filePath("quor.ini"));
    tcSimEsp301 lcSim;
    if (!lcSim.start(lcTemp.filePath("ttyESP").toStdString())) {
        arState.SkipWithError("no pseudo-terminal");
        return;
    }
    // Declared after the simulator, so the stage is destroyed before the device it talks to.
    tcXYCtrlInterface lcStage;
    tpSettings lpSettings = getSettings();
    lpSettings->beginGroup("xyCtlr");
    lpSettings->setValue("type", 0);
    lpSettings->setValue("port", QString::fromStdString(lcSim.portPath()));
    lpSettings->setValue("speed", 50);
    lcStage.loadSettings(lpSettings);
    lpSettings.reset();
    int lnReports = 0;
    QObject::connect(&lcStage, &tcXYCtrlInterface::position, [&lnReports](QPointF) { ++lnReports; });
    lcStage.Connect();
    // Being connected isn't enough: the simulator must also have received this command exactly
    // once before the measurement begins.
    if (!waitFor([&] { return lcStage.isConnected() && lcSim.countReceived("2BA0") == 1; }, 20000)) {
        arState.SkipWithError("stage did not connect");
        return;
    }
    // A periodic report would be mistaken for the first report of a move, so polling is off during
    // the timed part.
    lcStage.setPolling(false);
    waitFor([] { return false; }, 1500);   // let the last poll finish
    float lnTarget = 1.0f;
    for (auto _ : arState) {
        // The count is taken before the command, so a report that arrives while the move is being
        // issued isn't missed.
        const int lnBefore = lnReports;
        lcStage.moveXToPos(lnTarget);
        if (!waitFor([&] { return lnReports > lnBefore; }, 5000)) {
            arState.SkipWithError("no position report");
            break;
        }
        arState.PauseTiming();
        // Outside the timing, the axis has to stop and its last report has to arrive. A late one
        // would end the next iteration's wait too early.
        waitFor([&] { return !lcSim.isMoving(1); }, 5000);
        waitFor([] { return false; }, 300);   // the wait's last poll
        // The target alternates between 1 and 2, so every move after the first covers the same
        // distance and none goes to where the stage already is.
        lnTarget = lnTarget > 1.5f ? 1.0f : 2.0f;
        arState.ResumeTiming();
    }
    lcStage.reconnect(false);
    // Waits for the workers to end while the stage and the simulator still exist.
    waitFor([] { return tcXyCtlrWorker::liveCount() == 0; }, 5000);
}
// The untimed settling makes each iteration much longer than its measured part, so the count is
// fixed rather than left to the library.
BENCHMARK(BM_MoveToFirstPositionReport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication lcApp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Pool threads must be finished before the application object is destroyed on return.
    tcXYCtrlInterface::workerPool()->waitForDone();
    return 0;
}
