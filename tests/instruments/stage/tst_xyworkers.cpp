// The controller workers against simulated ESP301 and CONEX controllers on
// pseudo-terminal pairs: connection, line handling, waits, faults, stop.
#include "stageTestSupport.h"
#include "tcConexWorker.h"
#include "tcESP301Worker.h"
#include "tcPtyPair.h"
#include "tcSimConex.h"
#include "tcSerialPort.h"
#include "tcSimEsp301.h"
#include "tcXYCtrlConfig.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// How long a worker waits for one reply here. The controllers' own window is 30 ms, which a
// simulated controller on a busy machine cannot be relied on to meet; a reply that does not
// come at all still ends its read, only later.
constexpr int cnReplyLimitMs = 2000;

// One worker on its own pool, with everything it emits collected in the test's thread.
class WorkerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mcDir = tcPtyPair::makeTempDir();
        ASSERT_FALSE(mcDir.empty());
        mcPool.setMaxThreadCount(4);
        mpConfig.reset(new tcXYCtrlConfig);
    }

    void TearDown() override
    {
        for (tcXyCtlrWorker *lpWorker : mvWorkers)
            lpWorker->stop();
        EXPECT_TRUE(waitUntil([] { return tcXyCtlrWorker::liveCount() == 0; }));
        mcPool.waitForDone();
        ::rmdir(mcDir.c_str());
    }

    template <class tcWorker>
    tcWorker *makeWorker(int anIndex, int anWaitLimitMs = 60000)
    {
        tcWorker *lpWorker = new tcWorker(mpConfig, anIndex);
        lpWorker->setWaitLimit(anWaitLimitMs);
        lpWorker->setReadTimeout(cnReplyLimitMs);
        QObject::connect(lpWorker, &tcXyCtlrWorker::ioStatus, &mcReceiver,
                         [this](int anCh, QString arCmd, QString arResult, int) { mvIo.append({anCh, arCmd, arResult}); });
        QObject::connect(lpWorker, &tcXyCtlrWorker::connected, &mcReceiver, [this](bool abOk) { mvConnected.append(abOk); });
        QObject::connect(lpWorker, &tcXyCtlrWorker::error, &mcReceiver, [this](QString arMsg) { mvErrors.append(arMsg); });
        QObject::connect(lpWorker, &tcXyCtlrWorker::motorOn, &mcReceiver, [this](int anCh, bool) { mvMotorOn.append(anCh); });
        mvWorkers.push_back(lpWorker);
        return lpWorker;
    }

    void useEsp301(tcSimEsp301 &arSim)
    {
        ASSERT_TRUE(arSim.start(mcDir + "/ttyESP"));
        mpConfig->meType = tcXYCtrlInterface::eESP301;
        mpConfig->mcTerminator = "\r";
        mpConfig->mvPorts = QStringList{QString::fromStdString(arSim.portPath())};
    }

    void useConex(tcSimConex &arX, tcSimConex &arY)
    {
        ASSERT_TRUE(arX.start(mcDir + "/ttyCX"));
        ASSERT_TRUE(arY.start(mcDir + "/ttyCY"));
        mpConfig->meType = tcXYCtrlInterface::eConex;
        mpConfig->mcTerminator = "\r\n";
        mpConfig->mvPorts = QStringList{QString::fromStdString(arX.portPath()), QString::fromStdString(arY.portPath())};
    }

    bool connectedTimes(int anTimes) const { return mvConnected.count(true) >= anTimes; }
    int ioIndex(const QString &arCmd, int anFrom = 0) const
    {
        for (int i = anFrom; i < mvIo.size(); ++i) {
            if (mvIo.at(i).mcCmd == arCmd)
                return i;
        }
        return -1;
    }
    bool hasError(const QString &arPart) const
    {
        for (const QString &lrMsg : mvErrors) {
            if (lrMsg.contains(arPart))
                return true;
        }
        return false;
    }

    std::string mcDir;
    QThreadPool mcPool;
    tpXYCtrlConfig mpConfig;
    QObject mcReceiver;
    std::vector<tcXyCtlrWorker *> mvWorkers;
    QVector<tsIoStatus> mvIo;
    QVector<bool> mvConnected;
    QStringList mvErrors;
    QVector<int> mvMotorOn;
};

} // namespace

TEST_F(WorkerFixture, Esp301ConnectsClearsErrorsAndPollsStatus)
{
    tcSimEsp301 lcSim;
    useEsp301(lcSim);
    lcSim.queueError(6);
    lcSim.setPosition(1, 3.25);
    tcESP301Worker *lpWorker = makeWorker<tcESP301Worker>(0);
    mcPool.start(lpWorker);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));
    EXPECT_TRUE(lpWorker->isPortOpen());
    // Error clearing: TB? until the queue is empty.
    ASSERT_GE(mvIo.size(), 2);
    EXPECT_EQ(mvIo.at(0).mnCh, 0);
    EXPECT_EQ(mvIo.at(0).mcCmd, "TB?");
    EXPECT_TRUE(mvIo.at(0).mcResult.startsWith("6, 0,"));
    EXPECT_TRUE(mvIo.at(1).mcResult.startsWith("0, 0, NO ERROR"));
    // Idle: the status poll runs about once a second.
    ASSERT_TRUE(waitUntil([&] { return lcSim.countReceived("1TP?") >= 2; }));
    const std::vector<std::string> lvGot = lcSim.received();
    const int lnTp = indexOf(lvGot, "1TP?");
    ASSERT_GE(lnTp, 0);
    EXPECT_EQ(indexOf(lvGot, "2TP?", lnTp), lnTp + 1);
    EXPECT_EQ(indexOf(lvGot, "TS?", lnTp), lnTp + 2);
    EXPECT_EQ(indexOf(lvGot, "TE?", lnTp), lnTp + 3);
    const int lnIo = ioIndex("1TP?");
    ASSERT_GE(lnIo, 0);
    EXPECT_EQ(mvIo.at(lnIo).mnCh, 1);
    EXPECT_EQ(mvIo.at(lnIo).mcResult, "3.25000");
    EXPECT_EQ(mvIo.at(ioIndex("TS?")).mcResult, "0");
    EXPECT_EQ(mvIo.at(ioIndex("TS?")).mnCh, -1);
}

TEST_F(WorkerFixture, Esp301LineHandlingQueriesCountsAndVerbosity)
{
    tcSimEsp301 lcSim;
    useEsp301(lcSim);
    lcSim.setPosition(1, 1.5);
    lcSim.setPosition(2, 2.5);
    tcESP301Worker *lpWorker = makeWorker<tcESP301Worker>(0);
    lpWorker->setPolling(false);
    mcPool.start(lpWorker);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));
    const int lnBefore = mvIo.size();
    EXPECT_EQ(lpWorker->writeCommand("VERBOSE1"), 0);
    EXPECT_EQ(lpWorker->writeCommand("1TP?;2TP?"), 0);
    EXPECT_EQ(lpWorker->writeCommand("1MO;1MO?"), 0);
    EXPECT_EQ(lpWorker->writeCommand("VERBOSE0"), 0);
    EXPECT_EQ(lpWorker->writeCommand("VE?"), 0);
    ASSERT_TRUE(waitUntil([&] { return ioIndex("VE?", lnBefore) >= 0; }));
    const QVector<tsIoStatus> lvIo = mvIo.mid(lnBefore);
    ASSERT_EQ(lvIo.size(), 4);
    // Two queries on one line: one reply, reported for the first part only.
    EXPECT_EQ(lvIo.at(0).mcCmd, "1TP?");
    EXPECT_EQ(lvIo.at(0).mcResult, "1.50000,2.50000");
    EXPECT_EQ(lvIo.at(0).mnCh, 1);
    // A set command and its query: the query's reply.
    EXPECT_EQ(lvIo.at(1).mcCmd, "1MO");
    EXPECT_EQ(lvIo.at(1).mcResult, "");
    EXPECT_EQ(lvIo.at(2).mcCmd, "1MO?");
    EXPECT_EQ(lvIo.at(2).mcResult, "1");
    EXPECT_EQ(lvIo.at(3).mcResult, "ESP301 Version 3.09 SIM");
    EXPECT_EQ(lvIo.at(3).mnCh, -1);
    EXPECT_EQ(lcSim.countReceived("VERBOSE1"), 0);
    EXPECT_EQ(lcSim.countReceived("VERBOSE0"), 0);
    EXPECT_EQ(lpWorker->debugLevel(), 0);
}

TEST_F(WorkerFixture, Esp301HomeWaitsUntilTheMotionHasStopped)
{
    tcSimEsp301 lcSim;
    useEsp301(lcSim);
    lcSim.clock().hold();
    lcSim.setPosition(1, 1.0);   // 1 s of travel home at 1 mm/s
    tcESP301Worker *lpWorker = makeWorker<tcESP301Worker>(0);
    lpWorker->setPolling(false);
    mcPool.start(lpWorker);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));
    lcSim.clearReceived();
    const int lnBefore = mvIo.size();
    lpWorker->writeCommand("1OR4;WS");
    lpWorker->writeCommand("VE?");
    // The axis stands until the clock moves: the wait polls on and the next line waits.
    ASSERT_TRUE(waitUntil([&] { return lcSim.countReceived("1MD?") >= 3; }));
    EXPECT_LT(ioIndex("VE?", lnBefore), 0);
    // Half-way the position replies show the axis on its way.
    lcSim.clock().advance(500ms);
    ASSERT_TRUE(waitUntil([&] {
        for (int i = lnBefore; i < mvIo.size(); ++i) {
            if (mvIo.at(i).mcCmd == "1TP?" && mvIo.at(i).mcResult == "0.50000")
                return true;
        }
        return false;
    }));
    EXPECT_LT(ioIndex("VE?", lnBefore), 0);
    lcSim.clock().advance(500ms);
    ASSERT_TRUE(waitUntil([&] { return ioIndex("VE?", lnBefore) >= 0; }));
    EXPECT_EQ(lcSim.position(1), 0.0);
    const QVector<tsIoStatus> lvIo = mvIo.mid(lnBefore);
    EXPECT_EQ(lvIo.at(0).mcCmd, "1OR4");
    EXPECT_EQ(lvIo.at(0).mnCh, 1);
    ASSERT_FALSE(mvMotorOn.isEmpty());
    EXPECT_EQ(mvMotorOn.first(), 1);
    // TP? and MD? alternate; only the last MD? says done.
    const std::vector<std::string> lvGot = lcSim.received();
    ASSERT_GE(lvGot.size(), 4u);
    EXPECT_EQ(lvGot.at(0), "1OR4");
    EXPECT_EQ(lvGot.at(1), "1TP?");
    EXPECT_EQ(lvGot.at(2), "1MD?");
    EXPECT_EQ(lvGot.at(3), "1TP?");
    const int lnLastMd = ioIndex("VE?", lnBefore) - 1;
    EXPECT_EQ(mvIo.at(lnLastMd).mcCmd, "1MD?");
    EXPECT_EQ(mvIo.at(lnLastMd).mcResult, "1");
    for (int i = lnBefore; i < lnLastMd; ++i) {
        if (mvIo.at(i).mcCmd == "1MD?") {
            EXPECT_EQ(mvIo.at(i).mcResult, "0");
        }
    }
    EXPECT_TRUE(mvErrors.isEmpty()) << mvErrors.join("; ").toStdString();
}

// A reply that comes after its read has timed out belongs to its own query only:
// whether it arrives before the next query (purged) or together with the next
// reply (out of turn, discarded by its form), it never answers the next query.
TEST_F(WorkerFixture, Esp301LateRepliesAreNeverTakenForTheNextQuery)
{
    tcSimEsp301 lcSim;
    useEsp301(lcSim);
    lcSim.clock().hold();
    lcSim.setPosition(1, 1.9);   // homing stands until the clock moves, positions read "1.90000"
    tcESP301Worker *lpWorker = makeWorker<tcESP301Worker>(0);
    lpWorker->setPolling(false);
    mcPool.start(lpWorker);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));

    // Out of turn: the first position of the home wait comes with the motion-done reply.
    lcSim.answerLate("1TP?");
    int lnBefore = mvIo.size();
    lpWorker->writeCommand("1OR;WS");
    lpWorker->writeCommand("VE?");
    ASSERT_TRUE(waitUntil([&] { return lcSim.countReceived("1MD?") >= 2 && !lcSim.holdsReply(); }));
    EXPECT_LT(ioIndex("VE?", lnBefore), 0);
    lcSim.clock().advance(2000ms);
    ASSERT_TRUE(waitUntil([&] { return ioIndex("VE?", lnBefore) >= 0; }));
    EXPECT_FALSE(lcSim.isMoving(1));           // the wait ended only once the axis stood
    EXPECT_EQ(lcSim.position(1), 0.0);
    for (const tsIoStatus &lrIo : mvIo.mid(lnBefore)) {
        if (lrIo.mcCmd == "1MD?") {
            EXPECT_TRUE(lrIo.mcResult == "0" || lrIo.mcResult == "1") << lrIo.mcResult.toStdString();
        }
    }

    // Out of turn in a timed wait: the error query still reads the error state.
    lcSim.answerLate("2TP?");
    lpWorker->writeCommand("2TP?");
    lpWorker->writeCommand("1WT20");
    lnBefore = mvIo.size();
    lpWorker->writeCommand("VE?");
    ASSERT_TRUE(waitUntil([&] { return ioIndex("VE?", lnBefore) >= 0; }));
    EXPECT_FALSE(lcSim.holdsReply());
    EXPECT_TRUE(mvErrors.isEmpty()) << mvErrors.join("; ").toStdString();

    // Late but before the next query: a stray "motion done" waiting in the input is
    // purged, and the query reads the moving axis. The stray comes in the same write as
    // the version reply, so it is in the input before the worker reads that reply.
    lnBefore = mvIo.size();
    lpWorker->writeCommand("1PA20");
    lcSim.strayAfterReplyTo("VE?", "1\r");
    lpWorker->writeCommand("VE?");
    lpWorker->writeCommand("1MD?");
    ASSERT_TRUE(waitUntil([&] { return ioIndex("1MD?", lnBefore) >= 0; }));
    EXPECT_EQ(mvIo.at(ioIndex("1MD?", lnBefore)).mcResult, "0");
    EXPECT_TRUE(lcSim.isMoving(1));
    EXPECT_TRUE(mvErrors.isEmpty()) << mvErrors.join("; ").toStdString();
}

TEST_F(WorkerFixture, Esp301PositionWaitEndsOnlyWithinTolerance)
{
    tcSimEsp301 lcSim;
    useEsp301(lcSim);
    lcSim.setPosition(1, 12.4949);
    tcESP301Worker *lpWorker = makeWorker<tcESP301Worker>(0);
    lpWorker->setPolling(false);
    mcPool.start(lpWorker);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));
    const int lnBefore = mvIo.size();
    lpWorker->writeCommand("1WP12.5");
    lpWorker->writeCommand("VE?");
    ASSERT_TRUE(waitUntil([&] { return lcSim.countReceived("1TP?") >= 5; }));
    EXPECT_LT(ioIndex("VE?", lnBefore), 0);   // 0.0051 mm away: still waiting
    lcSim.setPosition(1, 12.4951);
    ASSERT_TRUE(waitUntil([&] { return ioIndex("VE?", lnBefore) >= 0; }));
    EXPECT_TRUE(mvErrors.isEmpty());
}

TEST_F(WorkerFixture, Esp301TimedWaitReadsTheErrorState)
{
    tcSimEsp301 lcSim;
    useEsp301(lcSim);
    tcESP301Worker *lpWorker = makeWorker<tcESP301Worker>(0);
    lpWorker->setPolling(false);
    mcPool.start(lpWorker);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));
    lpWorker->writeCommand("1WT200");
    lpWorker->writeCommand("VE?");
    ASSERT_TRUE(waitUntil([&] { return ioIndex("VE?") >= 0; }));
    EXPECT_TRUE(mvErrors.isEmpty());
    EXPECT_EQ(lcSim.countReceived("TE?"), 1);

    lcSim.queueError(7);
    lpWorker->writeCommand("1WT200");
    ASSERT_TRUE(waitUntil([&] { return !mvErrors.isEmpty(); }));
    EXPECT_EQ(mvErrors.first(), "Controller error code 7");
    EXPECT_TRUE(lpWorker->isPortOpen());
}

TEST_F(WorkerFixture, Esp301WaitWithoutAxisOrWithBadNumberIsSkipped)
{
    tcSimEsp301 lcSim;
    useEsp301(lcSim);
    lcSim.setResetSilenceMs(0);
    tcESP301Worker *lpWorker = makeWorker<tcESP301Worker>(0);
    lpWorker->setPolling(false);
    mcPool.start(lpWorker);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));
    lpWorker->writeCommand("RS;WS");        // no axis digit: written, no wait
    lpWorker->writeCommand("1WPabc");       // unreadable position: no wait
    lpWorker->writeCommand("1WS");          // only a wait: the bare terminator, then the wait
    lpWorker->writeCommand("VE?");
    ASSERT_TRUE(waitUntil([&] { return lcSim.countReceived("VE?") >= 1; }, 20000));
    EXPECT_EQ(lcSim.countReceived("RS"), 1);
    EXPECT_EQ(lcSim.countReceived("1TP?"), 1);   // the one round of the 1WS wait
    EXPECT_EQ(lcSim.countReceived("1MD?"), 1);
}

TEST_F(WorkerFixture, SilentControllerEndsTheWaitThenThePortReopens)
{
    tcSimEsp301 lcSim;
    useEsp301(lcSim);
    tcESP301Worker *lpWorker = makeWorker<tcESP301Worker>(0, 2000);
    lpWorker->setPolling(false);
    mcPool.start(lpWorker);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));
    lcSim.setSilent(true);
    lpWorker->writeCommand("1PA5;WS");
    ASSERT_TRUE(waitUntil([&] { return hasError("Timeout waiting for command complete (WS)"); }));
    lcSim.setSilent(false);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(2); }));
    EXPECT_TRUE(lpWorker->isPortOpen());
}

TEST_F(WorkerFixture, UnpluggedMidMoveReportsRetriesAndReconnectsWhenBack)
{
    tcSimEsp301 lcSim;
    useEsp301(lcSim);
    tcESP301Worker *lpWorker = makeWorker<tcESP301Worker>(0);
    mcPool.start(lpWorker);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));
    lpWorker->writeCommand("1PA10;WS");
    ASSERT_TRUE(waitUntil([&] { return !mvMotorOn.isEmpty() && lcSim.isMoving(1); }));
    lcSim.unplug();
    ASSERT_TRUE(waitUntil([&] { return hasError("Failed to open port"); }));
    EXPECT_FALSE(lpWorker->isPortOpen());
    EXPECT_TRUE(mvConnected.contains(false));
    ASSERT_TRUE(lcSim.plugIn());
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(2); }));
    EXPECT_TRUE(lpWorker->isPortOpen());
    EXPECT_TRUE(lcSim.isMoving(1) || lcSim.position(1) > 0.0);   // the controller kept its move
}

TEST_F(WorkerFixture, MissingPortIsReportedEveryHalfSecond)
{
    mpConfig->meType = tcXYCtrlInterface::eESP301;
    mpConfig->mcTerminator = "\r";
    mpConfig->mvPorts = QStringList{QString::fromStdString(mcDir + "/nothing")};
    makeWorker<tcESP301Worker>(0);
    mcPool.start(mvWorkers.back());
    ASSERT_TRUE(waitUntil([&] { return mvConnected.count(false) >= 3; }));
    EXPECT_FALSE(connectedTimes(1));
    EXPECT_TRUE(hasError("Failed to open port " + QString::fromStdString(mcDir) + "/nothing: error"));
}

TEST_F(WorkerFixture, BusyPortOrRegularFileIsReportedWithItsReason)
{
    tcSimEsp301 lcSim;
    useEsp301(lcSim);
    tcSerialPort lcOther;   // another program holds the port
    ASSERT_EQ(lcOther.open(lcSim.portPath().c_str(), 921600), tcSerialPort::eOpenOk);
    makeWorker<tcESP301Worker>(0);
    mcPool.start(mvWorkers.back());
    ASSERT_TRUE(waitUntil([&] { return mvConnected.count(false) >= 2; }));
    EXPECT_TRUE(hasError(QString::fromStdString(lcSim.portPath()) + ": error " + QString::fromLocal8Bit(std::strerror(EBUSY))))
        << mvErrors.join("; ").toStdString();
    lcOther.close();
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));

    // A settings entry naming a regular file is refused without touching the file.
    const std::string lcFile = mcDir + "/plain";
    std::ofstream(lcFile) << "data";
    mpConfig->mvPorts = QStringList{QString::fromStdString(lcFile)};
    mvErrors.clear();
    makeWorker<tcESP301Worker>(0);
    mcPool.start(mvWorkers.back());
    ASSERT_TRUE(waitUntil([&] { return !mvErrors.isEmpty(); }));
    EXPECT_EQ(mvErrors.first(), "Failed to open port " + QString::fromStdString(lcFile) + ": error "
                                    + QString::fromLocal8Bit(std::strerror(ENODEV)));
    std::ifstream lcIn(lcFile);
    std::string lcText;
    std::getline(lcIn, lcText);
    EXPECT_EQ(lcText, "data");
    ::unlink(lcFile.c_str());
}

TEST_F(WorkerFixture, CommandsOutsideARunAreDroppedAndAStoppedWorkerNeverRuns)
{
    tcSimEsp301 lcSim;
    useEsp301(lcSim);
    tcESP301Worker *lpWorker = makeWorker<tcESP301Worker>(0);
    EXPECT_EQ(lpWorker->writeCommand("VE?"), -1);
    lpWorker->stop();
    mcPool.start(lpWorker);
    EXPECT_TRUE(waitUntil([] { return tcXyCtlrWorker::liveCount() == 0; }));
    mvWorkers.clear();
    EXPECT_TRUE(lcSim.received().empty());
    EXPECT_EQ(mvConnected, QVector<bool>{false});
}

TEST_F(WorkerFixture, StopEndsAWaitPromptlyAndReleasesThePort)
{
    tcSimEsp301 lcSim;
    useEsp301(lcSim);
    tcESP301Worker *lpWorker = makeWorker<tcESP301Worker>(0);
    mcPool.start(lpWorker);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));
    lpWorker->writeCommand("1PA20;WS");   // 20 s of travel
    ASSERT_TRUE(waitUntil([&] { return lcSim.isMoving(1); }));
    lpWorker->stop();
    mvWorkers.clear();
    EXPECT_TRUE(waitUntil([] { return tcXyCtlrWorker::liveCount() == 0; }, 5000));
    tcSerialPort lcPort;   // free again for anybody else
    EXPECT_EQ(lcPort.open(lcSim.portPath().c_str(), 921600), tcSerialPort::eOpenOk);
}

TEST_F(WorkerFixture, ConexYWorkerRewritesTheAddressAndWaitsForReadyState)
{
    tcSimConex lcX(true), lcY(true);
    useConex(lcX, lcY);
    lcY.clock().hold();
    lcY.setPosition(2.0);
    tcConexWorker *lpWorker = makeWorker<tcConexWorker>(1);
    lpWorker->setPolling(false);
    mcPool.start(lpWorker);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));
    EXPECT_EQ(lcY.countReceived("1TE"), 1);   // error clearing
    EXPECT_EQ(mvIo.first().mnCh, 1);           // reported with the worker's index
    lcY.clearReceived();
    const int lnBefore = mvIo.size();
    lpWorker->writeCommand("2PA3;WS");
    lpWorker->writeCommand("1VE?");
    // A whole round of the poll list while the axis stands, then it arrives.
    ASSERT_TRUE(waitUntil([&] { return lcY.countReceived("1TE") >= 1; }));
    EXPECT_LT(ioIndex("1VE?", lnBefore), 0);
    lcY.clock().advance(1000ms);
    ASSERT_TRUE(waitUntil([&] { return ioIndex("1VE?", lnBefore) >= 0; }));
    EXPECT_NEAR(lcY.position(), 3.0, 1e-9);
    EXPECT_TRUE(lcX.received().empty());
    const std::vector<std::string> lvGot = lcY.received();
    ASSERT_GE(lvGot.size(), 4u);
    EXPECT_EQ(lvGot.at(0), "1PA3");
    EXPECT_EQ(lvGot.at(1), "1TP");   // "??" is not written
    EXPECT_EQ(lvGot.at(2), "1TS");
    EXPECT_EQ(lvGot.at(3), "1TE");
    const QVector<tsIoStatus> lvIo = mvIo.mid(lnBefore);
    EXPECT_EQ(lvIo.at(0).mnCh, 2);
    EXPECT_EQ(lvIo.at(0).mcCmd, "1PA3");
    EXPECT_EQ(lvIo.at(0).mcResult, "");
    for (const tsIoStatus &lrIo : lvIo)
        EXPECT_EQ(lrIo.mnCh, 2);
    const int lnVe = ioIndex("1VE?", lnBefore);
    EXPECT_EQ(mvIo.at(lnVe - 1).mcCmd, "1TS");
    EXPECT_TRUE(mvIo.at(lnVe - 1).mcResult.endsWith("33"));
    EXPECT_EQ(mvMotorOn, QVector<int>{2});
}

TEST_F(WorkerFixture, ConexRefusedMoveAndGarbageRepliesDoNotHangTheWorker)
{
    tcSimConex lcX(false), lcY(true);   // X not referenced: moves refused
    useConex(lcX, lcY);
    tcConexWorker *lpWorker = makeWorker<tcConexWorker>(0, 3000);
    lpWorker->setPolling(false);
    mcPool.start(lpWorker);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));
    const int lnBefore = mvIo.size();
    lpWorker->writeCommand("1PA3");
    lpWorker->writeCommand("1TE");
    ASSERT_TRUE(waitUntil([&] { return ioIndex("1TE", lnBefore) >= 0; }));
    EXPECT_EQ(mvIo.at(ioIndex("1TE", lnBefore)).mcResult, "1TEH");
    lcX.setGarbage(true);
    lpWorker->writeCommand("1TP");
    lpWorker->writeCommand("1OR;WS");   // homing state never readable: the wait times out
    ASSERT_TRUE(waitUntil([&] { return hasError("Timeout waiting for command complete"); }));
    lcX.setGarbage(false);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(2); }));
}

TEST_F(WorkerFixture, ConexPositionAndTimedWaits)
{
    tcSimConex lcX(true), lcY(true);
    useConex(lcX, lcY);
    tcConexWorker *lpWorker = makeWorker<tcConexWorker>(0);
    lpWorker->setPolling(false);
    mcPool.start(lpWorker);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));
    lpWorker->writeCommand("1PA1");
    lpWorker->writeCommand("1WP1");
    lpWorker->writeCommand("1WT100");
    lpWorker->writeCommand("1VE?");
    ASSERT_TRUE(waitUntil([&] { return ioIndex("1VE?") >= 0; }));
    EXPECT_NEAR(lcX.position(), 1.0, 0.005);
    EXPECT_TRUE(mvErrors.isEmpty()) << mvErrors.join("; ").toStdString();
    lpWorker->writeCommand("1PA99");        // outside the travel: error C
    lpWorker->writeCommand("1WT50");
    ASSERT_TRUE(waitUntil([&] { return !mvErrors.isEmpty(); }));
    EXPECT_EQ(mvErrors.first(), "Controller error code 1TEC");
}

// Every reply a CONEX worker reports echoes its own query, also when the controller
// answers one query late, together with the next.
TEST_F(WorkerFixture, ConexLateRepliesAreNeverTakenForTheNextQuery)
{
    tcSimConex lcX(true), lcY(true);
    useConex(lcX, lcY);
    lcX.setPosition(1.5);
    tcConexWorker *lpWorker = makeWorker<tcConexWorker>(0);
    lpWorker->setPolling(false);
    mcPool.start(lpWorker);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));
    const int lnBefore = mvIo.size();
    lcX.answerLate("1TS");
    lpWorker->writeCommand("1PA0;WS");
    lpWorker->writeCommand("1TE");
    lpWorker->writeCommand("1VE?");
    ASSERT_TRUE(waitUntil([&] { return ioIndex("1VE?", lnBefore) >= 0; }));
    EXPECT_FALSE(lcX.isMoving());
    EXPECT_FALSE(lcX.holdsReply());
    for (const tsIoStatus &lrIo : mvIo.mid(lnBefore)) {
        if (!lrIo.mcResult.isEmpty()) {
            EXPECT_TRUE(lrIo.mcResult.startsWith(lrIo.mcCmd.left(3))) << lrIo.mcCmd.toStdString() << " " << lrIo.mcResult.toStdString();
        }
    }
    const int lnVe = ioIndex("1VE?", lnBefore);
    EXPECT_EQ(mvIo.at(lnVe - 1).mcCmd, "1TE");
    EXPECT_EQ(mvIo.at(lnVe - 1).mcResult, "1TE@");
    EXPECT_TRUE(mvErrors.isEmpty()) << mvErrors.join("; ").toStdString();
}

TEST_F(WorkerFixture, Esp301RepliesEndingInCrLfAndOverlongReplies)
{
    tcSimEsp301 lcSim;
    useEsp301(lcSim);
    lcSim.setReplyCrLf(true);
    lcSim.setPosition(1, 7.5);
    tcESP301Worker *lpWorker = makeWorker<tcESP301Worker>(0);
    lpWorker->setPolling(false);
    mcPool.start(lpWorker);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(1); }));
    lpWorker->writeCommand("1TP?");
    lpWorker->writeCommand("VE?");
    ASSERT_TRUE(waitUntil([&] { return ioIndex("VE?") >= 0; }));
    EXPECT_EQ(mvIo.at(ioIndex("1TP?")).mcResult, "7.50000");   // the stray LF is trimmed
    EXPECT_EQ(mvIo.at(ioIndex("VE?")).mcResult, "ESP301 Version 3.09 SIM");

    // A reply that fills the buffer without its terminator fails the port; it reopens.
    lcSim.setOverlong(true);
    lpWorker->writeCommand("2TP?");
    ASSERT_TRUE(waitUntil([&] { return hasError("ERROR -3 reading from serial port"); }));
    lcSim.setOverlong(false);
    ASSERT_TRUE(waitUntil([&] { return connectedTimes(2); }));
}
