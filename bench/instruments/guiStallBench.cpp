// How long the GUI thread is kept from its events while the devices poll: the simulated
// lighting controller and two simulated temperature controllers are connected and polling,
// and a 5 ms timer records how late each of its ticks comes. Printed: the longest stall and
// the 99th percentile of the lateness, with every controller answering, with one
// temperature controller gone silent, with the settings page's work (reconnecting the silent
// controller, reading and dumping the other's registers) under way, and with the lighting
// controller silent to its brightness poll. QUOR_STALL_SECONDS sets the length of each run
// (30 s).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tcLightingIfaceAdvIllum.h"
#include "tcPtyPair.h"
#include "tcSettings.h"
#include "tcSimAdvIllum.h"
#include "tcTempCtlSim.h"
#include "tcTempCtrlInterface.h"

namespace
{
constexpr int knTickMs = 5;

int runSeconds()
{
    const char* pText = std::getenv("QUOR_STALL_SECONDS");
    const int nSeconds = pText ? std::atoi(pText) : 30;
    return nSeconds > 0 ? nSeconds : 30;
}

struct tsStall
{
    double mdLongestMs = 0.0;
    double mdP99Ms = 0.0;
    size_t mnTicks = 0;
};

// Runs the event loop for the given time; the lateness of every tick of a 5 ms timer.
tsStall measure(int anSeconds)
{
    std::vector<double> vLate;
    QElapsedTimer cClock;
    QTimer cTick;
    cTick.setTimerType(Qt::PreciseTimer);
    cTick.setInterval(knTickMs);
    qint64 nLast = 0;
    QObject::connect(&cTick, &QTimer::timeout, [&] {
        const qint64 nNow = cClock.nsecsElapsed();
        vLate.push_back(std::max(0.0, double(nNow - nLast) / 1e6 - knTickMs));
        nLast = nNow;
    });
    QEventLoop cLoop;
    QTimer::singleShot(anSeconds * 1000, &cLoop, &QEventLoop::quit);
    cClock.start();
    cTick.start();
    cLoop.exec();
    tsStall cResult;
    cResult.mnTicks = vLate.size();
    if (vLate.empty())
        return cResult;
    std::sort(vLate.begin(), vLate.end());
    cResult.mdLongestMs = vLate.back();
    cResult.mdP99Ms = vLate[std::min(vLate.size() - 1, size_t(double(vLate.size()) * 0.99))];
    return cResult;
}

// The three controllers, connected to their simulators.
struct tsRig
{
    QTemporaryDir mcDir;
    tcSimAdvIllum mcLightSim;
    tcTempCtlSim mcCuvetteSim { true };
    tcTempCtlSim mcVialSim { true };
    std::unique_ptr<tcLightingIfaceAdvIllum> mpLight;
    std::unique_ptr<tcTempCtrlInterface> mpCuvette;
    std::unique_ptr<tcTempCtrlInterface> mpVial;

    bool connect()
    {
        gsSettingsFile = mcDir.filePath("quor.ini");
        const std::string cPtyDir = tcPtyPair::makeTempDir();
        if (!mcLightSim.start(cPtyDir + "/ttyLight") || !mcCuvetteSim.start() || !mcVialSim.start())
            return false;
        {
            QSettings cIni(gsSettingsFile, QSettings::IniFormat);
            cIni.setValue("LightingAdvIllum/Port", QString::fromStdString(mcLightSim.portPath()));
            cIni.setValue("TempCtrlCuvette/enabled", true);
            cIni.setValue("TempCtrlVial/enabled", true);
        }
        mpLight.reset(new tcLightingIfaceAdvIllum());
        mpLight->setEnabled(true);
        mpLight->open();
        // The open runs on the lighting controller's own thread; its result arrives as an event.
        QElapsedTimer cWaited;
        cWaited.start();
        while (!mpLight->isConnected() && cWaited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        mpCuvette.reset(new tcTempCtrlInterface(tnSystem::eCuvetteTempCtrl));
        mpVial.reset(new tcTempCtrlInterface(tnSystem::eVialTempCtrl));
        mpCuvette->setModel("5R6-912");
        mpVial->setModel("5R6-912");
        return mpLight->isConnected() && mpCuvette->setPort(QString::fromStdString(mcCuvetteSim.portPath()))
            && mpVial->setPort(QString::fromStdString(mcVialSim.portPath()));
    }
};

void report(benchmark::State& arState, const char* apCase, const tsStall& arStall)
{
    arState.counters["longest_stall_ms"] = arStall.mdLongestMs;
    arState.counters["p99_lateness_ms"] = arStall.mdP99Ms;
    arState.counters["ticks"] = double(arStall.mnTicks);
    std::printf("GUI stall, %s: longest %.1f ms, 99th percentile %.2f ms over %zu ticks of %d ms\n", apCase,
                arStall.mdLongestMs, arStall.mdP99Ms, arStall.mnTicks, knTickMs);
}

void BM_GuiStallWhileDevicesPoll(benchmark::State& arState)
{
    tsRig cRig;
    if (!cRig.connect()) {
        arState.SkipWithError("the simulated controllers could not be connected");
        return;
    }
    for (auto _ : arState)
        report(arState, "all controllers answering", measure(runSeconds()));
}

void BM_GuiStallWithASilentTemperatureController(benchmark::State& arState)
{
    tsRig cRig;
    if (!cRig.connect()) {
        arState.SkipWithError("the simulated controllers could not be connected");
        return;
    }
    cRig.mcVialSim.setFault(tcTempCtlSim::eSilent);
    for (auto _ : arState)
        report(arState, "vial controller silent", measure(runSeconds()));
}
void BM_GuiStallWhileTheSettingsPageWorksOnASilentController(benchmark::State& arState)
{
    tsRig cRig;
    if (!cRig.connect()) {
        arState.SkipWithError("the simulated controllers could not be connected");
        return;
    }
    cRig.mcVialSim.setFault(tcTempCtlSim::eSilent);
    const QString cVialPort = QString::fromStdString(cRig.mcVialSim.portPath());
    const QString cDump = cRig.mcDir.filePath("dump.ini");
    // Every two seconds what the page asks for: a new connection of the silent controller,
    // a register read of each, and the other's register dump.
    QTimer cPage;
    cPage.setInterval(2000);
    QObject::connect(&cPage, &QTimer::timeout, [&] {
        cRig.mpVial->requestPort(cVialPort);
        cRig.mpVial->requestRead("40");
        cRig.mpCuvette->requestRead("40");
        cRig.mpCuvette->requestRegisterDump(cDump);
    });
    cPage.start();
    for (auto _ : arState)
        report(arState, "settings page working on a silent controller", measure(runSeconds()));
}

void BM_GuiStallWithASilentLightingController(benchmark::State& arState)
{
    tsRig cRig;
    if (!cRig.connect()) {
        arState.SkipWithError("the simulated controllers could not be connected");
        return;
    }
    cRig.mcLightSim.setSilentFor("R0");
    for (auto _ : arState)
        report(arState, "lighting controller silent to its poll", measure(runSeconds()));
}
} // namespace

BENCHMARK(BM_GuiStallWhileDevicesPoll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiStallWithASilentTemperatureController)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiStallWhileTheSettingsPageWorksOnASilentController)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiStallWithASilentLightingController)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication cApp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
