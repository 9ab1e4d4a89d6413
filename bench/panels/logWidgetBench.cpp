// Lines per second into a shown log window at its largest cap (10,000 lines), with the
// event loop turning between bursts as it does in the program (lines arrive from queued
// signals), so scrolling and painting are part of the cost. Bursts of 1, 10 and 100 lines
// per pass of the event loop; one line per pass is how a program's log lines arrive.
// longest_pass_ms is the longest single pass of the event loop while lines come in (what
// the GUI thread is stalled by the window at worst). Target: at least 20,000 lines/s in
// every pattern, no pass longer than 20 ms. The echo to the program's log
// is on and goes to a counting message handler (the log file's own cost is measured by
// bench_log_handler). Memory: resident size once the list is full and after five times the
// cap more lines, printed (the list is bounded by the cap, so the two stay close).
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unistd.h>

#include "tcLogWidget.h"
#include "tcSettings.h"

namespace
{
    std::atomic<qint64> gnEchoed { 0 };

    void countingHandler(QtMsgType, const QMessageLogContext&, const QString&)
    {
        ++gnEchoed;
    }

    QApplication& app()
    {
        static int snArgc = 1;
        static char snName[] = "bench_log_widget";
        static char* sapArgv[] = { snName, nullptr };
        static QApplication* spApp = [] {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            return new QApplication(snArgc, sapArgv);
        }();
        return *spApp;
    }

    double residentMiB()
    {
        QFile lcStatm(QStringLiteral("/proc/self/statm"));
        if (!lcStatm.open(QIODevice::ReadOnly))
            return -1;
        const QList<QByteArray> lvFields = lcStatm.readAll().split(' ');
        return lvFields.size() > 1 ? lvFields.at(1).toDouble() * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0) : -1;
    }

    void addBurst(tcLogWidget& arLog, int anLines, int& arLine)
    {
        for (int i = 0; i < anLines; ++i)
            arLog.LogMessage(QStringLiteral("[OTG 1] scan %1 peaks 5 positions 1.23456 2.34567 3.45678 4.56789").arg(++arLine));
    }

    void BM_LogWindowAtCap(benchmark::State& arState)
    {
        app();
        QTemporaryDir lcDir;
        tcSettings::setSettingsFile(lcDir.filePath(QStringLiteral("quor.ini")));
        QtMessageHandler lpPrevious = qInstallMessageHandler(&countingHandler);
        const int lnBurst = static_cast<int>(arState.range(0));
        {
            tcLogWidget lcLog(nullptr, true);
            lcLog.findChild<QSpinBox*>(QStringLiteral("MaxEntries"))->setValue(10000);
            lcLog.resize(690, 274);
            lcLog.show();
            int lnLine = 0;
            addBurst(lcLog, 10000, lnLine);
            QCoreApplication::processEvents();
            const double lnFullMiB = residentMiB();
            qint64 lnPasses = 0;
            qint64 lnLongestNs = 0;
            QElapsedTimer lcPass;
            for (auto _ : arState)
            {
                addBurst(lcLog, lnBurst, lnLine);
                lcPass.start();
                QCoreApplication::processEvents();   // one pass of the event loop per burst
                lnLongestNs = std::max(lnLongestNs, lcPass.nsecsElapsed());
                ++lnPasses;
            }
            arState.counters["longest_pass_ms"] = lnLongestNs / 1e6;
            const double lnAfterMiB = residentMiB();
            arState.SetItemsProcessed(arState.iterations() * lnBurst);
            arState.counters["lines_in_list"] = lcLog.listWidget()->count();
            arState.counters["rss_full_MiB"] = lnFullMiB;
            arState.counters["rss_after_MiB"] = lnAfterMiB;
            arState.counters["lines_after_full"] = static_cast<double>(lnLine - 10000);
            arState.counters["passes"] = static_cast<double>(lnPasses);
        }
        qInstallMessageHandler(lpPrevious);
    }
    BENCHMARK(BM_LogWindowAtCap)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("target: items_per_second at least 20000 for every burst size, longest_pass_ms at most 20\n");
    return 0;
}
