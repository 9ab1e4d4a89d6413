// Playback pacing of an OTG record file over 10 s at speed factors 1 and 5, and the latency
// of a scan from the simulated gauge's send to a slot in the GUI thread.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QEventLoop>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "tcOTGInterface.h"
#include "tcSimGauge.h"

namespace
{
    // The steady clock doesn't jump when the system time is set. The sender thread and the
    // GUI-thread slot both read it, so their difference is a true duration.
    int64_t nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    CLOtgData benchRecord(uint16_t anScan)
    {
        CLOtgData lcRecord;
        // The record is written to the file as raw bytes, so clearing it first gives the fields
        // not set below, and any padding, a defined value.
        std::memset(&lcRecord, 0, sizeof(lcRecord));
        lcRecord.scan_index = anScan;
        lcRecord.num_peaks = 3;
        lcRecord.num_samples = CL_OTG_MAX_SAMPLES;
        for (int i = 0; i < CL_OTG_MAX_SAMPLES; ++i)
        {
            // Sample i holds i. The latency benchmark later overwrites the first eight bytes of
            // this ramp with its send time.
            lcRecord.samples[i] = static_cast<int16_t>(i);
        }
        return lcRecord;
    }

    // Runs the event loop as the program does (sleeping while idle) until the time is up.
    void runEventsFor(int anMs)
    {
        QEventLoop lcLoop;
        // A default coarse timer may be off by 5 percent, which is half a second in a run of 10 s,
        // hence the precise type.
        QTimer::singleShot(anMs, Qt::PreciseTimer, &lcLoop, &QEventLoop::quit);
        lcLoop.exec();
    }

    // range(0): speed factor. Counters: records per second, against the intended rate.
    void BM_PlaybackPacing(benchmark::State& arState)
    {
        const int lnFactor = static_cast<int>(arState.range(0));
        QTemporaryDir lcDir;
        const QString lcFile = lcDir.filePath(QStringLiteral("pacing.otg"));
        {
            // The inner block closes the file when it ends, so buffered records are on disk before
            // playback opens it.
            QFile lcOut(lcFile);
            lcOut.open(QIODevice::WriteOnly);
            for (int i = 0; i < 50; ++i)
            {
                // Each record is preceded by two 32-bit integers, the magic and the length, in the
                // byte order of this machine. The raw structure follows directly.
                const qint32 lvHeader[2] = { tcOTGInterface::cnRecordMagic, tcOTGInterface::cnRecordLength };
                const CLOtgData lcRecord = benchRecord(static_cast<uint16_t>(i));
                lcOut.write(reinterpret_cast<const char*>(lvHeader), sizeof(lvHeader));
                lcOut.write(reinterpret_cast<const char*>(&lcRecord), sizeof(lcRecord));
            }
        }
        tcOTGInterface* lpOtg = tcOTGInterface::instance();
        int lnRecords = 0;
        // The context object is declared after the counter and so destroyed before it. That ends
        // the connection while the reference captured by the lambda is still valid.
        QObject lcContext;
        QObject::connect(lpOtg, &tcOTGInterface::otg_data_available, &lcContext, [&](tpDataOtg) { ++lnRecords; });
        lpOtg->setPlaybackSpeed(lnFactor);
        // The file holds just 50 records, so looping lets playback go on past the last one until
        // the time is up.
        lpOtg->setLoop(true);
        lpOtg->setPlaybackFile(lcFile);
        lpOtg->setSLED(true);
        const int lnSeconds = 10;
        for (auto _ : arState)
        {
            lnRecords = 0;
            QElapsedTimer lcTimer;
            lcTimer.start();
            lpOtg->StartOTG(1, 0);
            runEventsFor(lnSeconds * 1000);
            lpOtg->setSLED(false);
            // The rate uses the time really taken, not the nominal 10 s. For example, 200 records
            // in 10.05 s count as 19.9 per second.
            const double lnSecondsRun = lcTimer.nsecsElapsed() / 1e9;
            arState.SetIterationTime(lnSecondsRun);
            arState.counters["records_per_s"] = lnRecords / lnSecondsRun;
            // The interval is in milliseconds, so an interval of 50 means 20 records per second.
            arState.counters["intended_per_s"] = 1000.0 / lpOtg->playbackInterval();
            // Switches back on what was switched off above, so a further iteration would start
            // from the same state as the first.
            lpOtg->setSLED(true);
        }
        lpOtg->closePlaybackFile();
        delete lpOtg;
    }

    // Scans stamped with the time of their send, sent by the simulated gauge at 100 per
    // second; the GUI-thread slot measures how long each took.
    void BM_GaugeToGuiLatency(benchmark::State& arState)
    {
        tcSimGauge lcGauge;
        lcGauge.start();
        tcOTGInterface* lpOtg = tcOTGInterface::instance();
        std::vector<double> lvLatencyUs;
        QObject lcContext;
        // The context object lives in this thread, so a signal emitted in another thread is queued
        // and the lambda still runs here. The vector therefore needs no lock.
        QObject::connect(lpOtg, &tcOTGInterface::otg_data_available, &lcContext, [&](tpDataOtg apData) {
            int64_t lnSent = 0;
            // Copying the bytes avoids reading an int64_t through a pointer to samples, whose
            // alignment and type don't fit. A scan sent at 5,000,000 ns and handled at 5,250,000
            // ns gives 250 us.
            std::memcpy(&lnSent, apData->samples, sizeof(lnSent));
            lvLatencyUs.push_back((nowNs() - lnSent) / 1000.0);
        });
        lpOtg->ConnectTCP(QStringLiteral("127.0.0.1"), lcGauge.port());
        QElapsedTimer lcWait;
        lcWait.start();
        // Events must be processed while waiting, because a plain sleep would block whatever the
        // connection needs from this thread's event loop. The limit keeps a failed connection from
        // hanging the run.
        while (!lpOtg->isGaugeReady() && lcWait.elapsed() < 15000)
        {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        if (!lpOtg->isGaugeReady())
        {
            arState.SkipWithError("the simulated gauge did not connect within 15 s");
            // Early exit keeps the order of the normal end: the interface goes first, then the
            // gauge it talks to is stopped.
            delete lpOtg;
            lcGauge.stop();
            return;
        }
        const int lnCount = static_cast<int>(arState.range(0));
        for (auto _ : arState)
        {
            lvLatencyUs.clear();
            // Written by the sender thread and read by the poll in this thread, hence atomic.
            std::atomic<bool> lbDone { false };
            std::thread lcSender([&] {
                for (int i = 0; i < lnCount; ++i)
                {
                    CLOtgData lcRecord = benchRecord(static_cast<uint16_t>(i));
                    const int64_t lnSent = nowNs();
                    std::memcpy(lcRecord.samples, &lnSent, sizeof(lnSent));
                    lcGauge.sendFrame(0xA6, 1, tcSimGauge::otgPayload(lcRecord));
                    // The pause comes on top of the time for the send, so the real rate is
                    // slightly below 100 per second and 1000 scans take at least 10 s.
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                lbDone = true;
            });
            QElapsedTimer lcTimer;
            lcTimer.start();
            QEventLoop lcLoop;
            QTimer lcPoll;
            QObject::connect(&lcPoll, &QTimer::timeout, &lcLoop, [&] {
                // Both conditions are needed: the sender may be done while its last scans are
                // still on their way. The limit of 60 s ends the wait if a scan never arrives, and
                // the received counter then shows fewer than were sent.
                if ((lbDone && static_cast<int>(lvLatencyUs.size()) >= lnCount) || lcTimer.elapsed() > 60000)
                {
                    lcLoop.quit();
                }
            });
            // Completion is noticed at the next 100 ms tick, so the iteration time can run over by
            // about that much. The latencies come from the time stamps and don't depend on it.
            lcPoll.start(100);
            lcLoop.exec();
            // The thread uses locals of this iteration by reference and must end before they do.
            // Destroying a thread that is still joinable would also terminate the program.
            lcSender.join();
            arState.SetIterationTime(lcTimer.nsecsElapsed() / 1e9);
        }
        std::vector<double> lvSorted = lvLatencyUs;
        std::sort(lvSorted.begin(), lvSorted.end());
        // With no scans there is no element to index and size() - 1 would wrap round, so the
        // counters are left out.
        if (!lvSorted.empty())
        {
            arState.counters["received"] = lvSorted.size();
            // For an even count this is the upper of the two middle values: index 500 of 1000.
            arState.counters["median_us"] = lvSorted[lvSorted.size() / 2];
            // With 1000 scans the index is 990, and with a single scan it is 0.
            arState.counters["p99_us"] = lvSorted[std::min(lvSorted.size() - 1, lvSorted.size() * 99 / 100)];
            arState.counters["max_us"] = lvSorted.back();
        }
        // The interface is deleted while the vector and the context object still exist, so a scan
        // delivered during its teardown would still find valid captures.
        delete lpOtg;
        lcGauge.stop();
    }
}

// One iteration is already a full run of ten seconds, so the count is fixed, and the time reported
// is the one handed to SetIterationTime.
BENCHMARK(BM_PlaybackPacing)->Arg(1)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaugeToGuiLatency)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The gauge library of this build, unless the caller names another.
    if (qEnvironmentVariableIsEmpty("QUOR_WENDARO_LIBRARY"))
    {
        qputenv("QUOR_WENDARO_LIBRARY", QUOR_WENDARO_FILE);
    }
    QCoreApplication lcApp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
