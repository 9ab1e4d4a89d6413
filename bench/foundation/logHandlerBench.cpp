// Lines per second through the installed message handler into the daily log file,
// from one thread and from eight. Standard error (the debugger output's stand-in) goes to
// /dev/null while measuring, so the figures are the handler's and the file's cost.
// Every line is one write(2) on the log file under the lock: whole lines reach the file
// at once (they survive a crash of the program, not of the machine; nothing is fsync'ed).
#include "tcLogRotator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    std::atomic<qint64> gnLogged { 0 };

    void BM_MessageHandler(benchmark::State& arState)
    {
        int lnLine = 0;
        for (auto _ : arState)
            qDebug("[OTG 1] scan %d peaks 5 positions 1.23456 2.34567 3.45678 4.56789 5.67890", ++lnLine);
        arState.SetItemsProcessed(arState.iterations());
        gnLogged += arState.iterations();
    }
    BENCHMARK(BM_MessageHandler)->Threads(1)->Threads(8)->UseRealTime();

    void BM_WarningWithThreadId(benchmark::State& arState)
    {
        tcLogRotator::setAddThreadId(true);
        int lnLine = 0;
        for (auto _ : arState)
            qWarning("Disconnected %d", ++lnLine);
        arState.SetItemsProcessed(arState.iterations());
        gnLogged += arState.iterations();
        tcLogRotator::setAddThreadId(false);
    }
    BENCHMARK(BM_WarningWithThreadId)->Threads(1)->UseRealTime();

    qint64 countLines(const QString& arFile)
    {
        QFile lcFile(arFile);
        if (!lcFile.open(QIODevice::ReadOnly))
            return -1;
        qint64 lnLines = 0;
        char lcBuffer[1 << 16];
        qint64 lnRead = 0;
        while ((lnRead = lcFile.read(lcBuffer, sizeof(lcBuffer))) > 0)
            for (qint64 i = 0; i < lnRead; ++i)
                lnLines += lcBuffer[i] == '\n';
        return lnLines;
    }
}

int main(int argc, char** argv)
{
    QCoreApplication lcApp(argc, argv);
    QTemporaryDir lcDir;
    tcLogRotator* lpRotator = new tcLogRotator(true);
    lpRotator->setLogDir(lcDir.path());
    lpRotator->setPrefix(QStringLiteral("bench"));
    lpRotator->start();
    QElapsedTimer lcWait;
    lcWait.start();
    while (tcLogRotator::currentLogFile().isEmpty() && lcWait.elapsed() < 10000)
        QThread::msleep(5);
    const QString lcFile = tcLogRotator::currentLogFile();
    if (lcFile.isEmpty())
    {
        std::fprintf(stderr, "no log file opened (within 15 minutes of midnight?)\n");
        return 1;
    }

    std::fflush(stderr);
    const int lnSavedErr = dup(STDERR_FILENO);
    const int lnNull = open("/dev/null", O_WRONLY);
    dup2(lnNull, STDERR_FILENO);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    dup2(lnSavedErr, STDERR_FILENO);
    close(lnNull);
    close(lnSavedErr);

    qInstallMessageHandler(nullptr);
    tcLogRotator::closeLogFile();
    delete lpRotator;
    const qint64 lnInFile = countLines(lcFile);
    std::printf("lines logged: %lld, lines in the log file: %lld%s\n", static_cast<long long>(gnLogged.load()),
                static_cast<long long>(lnInFile), lnInFile == gnLogged.load() ? " (all reached the file)" : " (MISMATCH)");
    return lnInFile == gnLogged.load() ? 0 : 1;
}
