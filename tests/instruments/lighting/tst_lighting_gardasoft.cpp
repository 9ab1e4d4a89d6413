// The network lighting controller against a simulated controller on 127.0.0.1.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include "lightingTestSupport.h"
#include "testWait.h"
#include <gtest/gtest.h>
#include <memory>

#include "tcLightingIfaceGardasoft.h"
#include "tcSimGardasoft.h"

namespace
{
// The keys are written before makeIface() builds an interface, in SetUp() as well as in the tests
// that change the address. The default rating of 350 is what makes the start-up send "VL1,0,0.35".
void setGardasoftKeys(const QString& arIp, int anCurrentRating = 350)
{
    tpSettings lpSettings = getSettings();
    lpSettings->setValue(QStringLiteral("LightingGardasoft/IP"), arIp);
    lpSettings->setValue(QStringLiteral("LightingGardasoft/CurrentRating"), anCurrentRating);
    lpSettings->sync();
}

void flushDeletes()
{
    // Without a running event loop processEvents() leaves DeferredDelete events in the queue, so
    // objects handed to deleteLater() would outlive the test if they were not sent explicitly
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Each test gets its own simulator and an interface whose clock is mnNow. That clock moves when a
// test adds to it, so silence can be measured to the millisecond without waiting.
class Gardasoft : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The simulator has to listen before makeIface() runs, because makeIface() copies its port
        // into the interface.
        ASSERT_TRUE(mcSim.listen());
        setGardasoftKeys(QStringLiteral("127.0.0.1"));
        mpIface.reset(makeIface());
    }
    void TearDown() override
    {
        // DeletedWhileConnectedLeavesNothingBehind resets the pointer itself, so it can be null
        // here.
        if (mpIface)
            mpIface->close();
        // Members die in reverse order, so mvStatus would be gone before mpIface. Resetting here
        // keeps the members that the clock and status lambdas use alive while the interface is
        // destroyed.
        mpIface.reset();
        mcSim.dropConnections();
        flushDeletes();
    }
    // The caller owns the result. Interfaces made here share mnNow, mnClockReads and mvStatus, so
    // a test that makes a second one sees the statuses of both in one list.
    tcLightingIfaceGardasoft* makeIface()
    {
        tcLightingIfaceGardasoft* lpIface = new tcLightingIfaceGardasoft();
        lpIface->setPort(mcSim.port());
        // Long poll period: the tests drive the ticks themselves.
        lpIface->setIntervals(60000, 5000);
        // The interface reads its clock when it opens and when a reply arrives (its sign of
        // life): the count of reads shows that a reply has been taken in.
        lpIface->setClock([this] {
            ++mnClockReads;
            return mnNow;
        });
        // The connection has no context object and ends with lpIface alone; as the lambda captures
        // the fixture, the interface must not outlive it.
        QObject::connect(lpIface, &tcQuorDevice::status, [this](tcDeviceStatus::teStatus aeStatus, QString arMsg) {
            mvStatus.push_back({int(aeStatus), arMsg});
        });
        return lpIface;
    }
    // Searches the whole history rather than the last entry, because a reconnection adds further
    // statuses after "Disconnected".
    bool hasStatus(int anStatus, const QString& arMsg) const
    {
        for (const tsStatus& lrStatus : mvStatus)
            if (lrStatus.mnStatus == anStatus && lrStatus.mrMsg == arMsg)
                return true;
        return false;
    }
    // Opens and waits until the start-up sequence has ended.
    void openAndInit()
    {
        // A failed wait returns from this helper but not from the test, which is why callers wrap
        // it in ASSERT_NO_FATAL_FAILURE.
        mpIface->open();
        WAIT_TRUE(mpIface->isConnected() && !mpIface->initRunning());
        // Tests count unanswered commands from zero after this, so a start-up reply still on its
        // way must be taken in first.
        WAIT_EQ(mpIface->commandsInFlight(), 0);
    }
    QString endpoint() const { return QStringLiteral("127.0.0.1:%1").arg(mcSim.port()); }

    tcSimGardasoft mcSim;
    std::unique_ptr<tcLightingIfaceGardasoft> mpIface;
    qint64 mnNow = 1000;
    int mnClockReads = 0;
    std::vector<tsStatus> mvStatus;
};
} // namespace

TEST(GardasoftFormat, NumbersAndCommands)
{
    // Numbers fill four characters, with zeros put in front: 50 becomes "0050" and 0.5 becomes
    // "00.5", while 0.35 already has four.
    EXPECT_EQ(tcLightingIfaceGardasoft::formatNumber(0.35), QStringLiteral("0.35"));
    EXPECT_EQ(tcLightingIfaceGardasoft::formatNumber(50), QStringLiteral("0050"));
    EXPECT_EQ(tcLightingIfaceGardasoft::formatNumber(50.5), QStringLiteral("50.5"));
    EXPECT_EQ(tcLightingIfaceGardasoft::formatNumber(100), QStringLiteral("0100"));
    EXPECT_EQ(tcLightingIfaceGardasoft::formatNumber(0.5), QStringLiteral("00.5"));
    // Brightness is counted in tenths of a percent: 5 is 0.5 %, sent as "00.5".
    EXPECT_EQ(tcLightingIfaceGardasoft::brightnessCommand(5), QByteArray("RS1,00.5\r\n"));
    EXPECT_EQ(tcLightingIfaceGardasoft::brightnessCommand(500), QByteArray("RS1,0050\r\n"));
    EXPECT_EQ(tcLightingIfaceGardasoft::brightnessCommand(1000), QByteArray("RS1,0100\r\n"));
    EXPECT_EQ(tcLightingIfaceGardasoft::brightnessCommand(505), QByteArray("RS1,50.5\r\n"));
    EXPECT_EQ(tcLightingIfaceGardasoft::brightnessCommand(0), QByteArray("RS1,0000\r\n"));
    // Out of range: kept within 0 .. 100 %.
    EXPECT_EQ(tcLightingIfaceGardasoft::brightnessCommand(-1), QByteArray("RS1,0000\r\n"));
    // 20000 would be 2000 %, so the upper bound is sent instead.
    EXPECT_EQ(tcLightingIfaceGardasoft::brightnessCommand(20000), QByteArray("RS1,0100\r\n"));
    EXPECT_EQ(tcLightingIfaceGardasoft::currentLimitCommand(350), QByteArray("VL1,0,0.35\r\n"));
}

TEST(GardasoftFormat, BrightnessFromStatusReply)
{
    struct tsCase { const char* mpReply; int mnBrightness; };
    // -1 means that no brightness was found. Further digits are cut, not rounded (50.57 gives
    // 505), and the range is judged after the cut: 100.05 becomes 1000 and passes, 100.1 becomes
    // 1001 and is refused. The S must open a field after a comma, so "STS50" fails, and the first
    // S field decides, so "Sabc,S20" does not fall through to 20.
    const tsCase lvCases[] = {
        {"ST1,S50.5", 505}, {"1,S50.5", 505},    {"ST1,X2,S20", 200}, {"ST1,S50.3", 503},
        {"ST1,S0", 0},      {"ST1,S100", 1000},  {"ST1", -1},         {"ST1,T25", -1},
        {"STS50", -1},      {"ST1,Sxyz", -1},    {"ST1,S", -1},       {"ST1,S100.1", -1},
        {"ST1,S-3", -1},    {"ST1,Snan", -1},    {"ST1,Sabc,S20", -1}, {"", -1},
        {"ST1,S50.57", 505}, {"ST1,S100.05", 1000}, {"ST1,S1e300", -1},
    };
    for (const tsCase& lrCase : lvCases)
        EXPECT_EQ(tcLightingIfaceGardasoft::brightnessFromStatus(QString::fromLatin1(lrCase.mpReply)),
                  lrCase.mnBrightness)
            << lrCase.mpReply;
    // Every brightness the interface can send reads back as itself.
    for (int lnTenths = 0; lnTenths <= 1000; ++lnTenths) {
        const QByteArray lcCommand = tcLightingIfaceGardasoft::brightnessCommand(lnTenths);
        // Drops the four characters "RS1," and the two of the line end: "RS1,50.5" with its line
        // end has 10 bytes, so 4 are taken from position 4.
        const QString lrPercent = QString::fromLatin1(lcCommand.mid(4, lcCommand.size() - 6));
        // Cutting to tenths could lose one where a decimal fraction is held slightly too small in
        // binary, so the 1001 possible values are tried one by one.
        ASSERT_EQ(tcLightingIfaceGardasoft::brightnessFromStatus(QStringLiteral("ST1,S") + lrPercent), lnTenths)
            << lrPercent.toStdString();
    }
}

TEST_F(Gardasoft, StartUpSequenceAndStatusLight)
{
    // The spies must exist before open(), since a spy does not see signals emitted before it was
    // made.
    QSignalSpy lcConnected(mpIface.get(), &tcLightingIface::sig_lightingConnected);
    QSignalSpy lcChanged(mpIface.get(), &tcLightingIface::sig_lightingCtrlBrightness_changed);
    mpIface->setDebugLevel(2); // every diagnostic line of the sequence is written
    mpIface->setEnabled(true);
    mpIface->open();
    // No event loop has run since open(), so the "Connecting" status must come from within that
    // call. The assertion also protects front() below.
    ASSERT_FALSE(mvStatus.empty());
    EXPECT_EQ(mvStatus.front().mnStatus, int(tcDeviceStatus::eConnecting));
    EXPECT_EQ(mvStatus.front().mrMsg, QStringLiteral("Connecting to %1 ...").arg(endpoint()));
    WAIT_TRUE(mpIface->isConnected() && !mpIface->initRunning());

    // The last command writes back the brightness that ST reported, 500 tenths as "0050".
    // StartUpWithoutBrightnessSendsNoMinusOne covers the case where ST reports none.
    const QStringList lvExpected = {"VR", "VL1,0,0.35", "ST", "RS1,0050"};
    EXPECT_EQ(mcSim.commands(), lvExpected);
    EXPECT_EQ(mvStatus.back().mnStatus, int(tcDeviceStatus::eConnected));
    EXPECT_EQ(mvStatus.back().mrMsg, QStringLiteral("Connected to %1 ...").arg(endpoint()));
    EXPECT_EQ(lcConnected.count(), 1);
    // Fatal, because at(0) on an empty spy would read out of range. The count of one also shows
    // that writing the same value back raises no second signal.
    ASSERT_EQ(lcChanged.count(), 1);
    EXPECT_EQ(lcChanged.at(0).at(0).toInt(), 500);
    EXPECT_EQ(mpIface->brightness(), 500);
    EXPECT_EQ(mpIface->firmwareText(), QStringLiteral("1.2.3"));
    EXPECT_EQ(mpIface->infoText(),
              QStringLiteral("Gardasoft<br>IP: 127.0.0.1<br>Status: Connected<br>Firmware: 1.2.3<br>"));
    WAIT_EQ(mpIface->commandsInFlight(), 0);
    EXPECT_EQ(mpIface->errorString(), QString());
}

TEST(GardasoftFormat, AddressesHaveDecimalOctets)
{
    const QList<QPair<QString, QString>> lvCases = {
        {"192.168.001.010", "192.168.1.10"}, {"192.168.1.10", "192.168.1.10"}, {"010.000.000.007", "10.0.0.7"},
        {" 10. 0. 0. 7 ", "10.0.0.7"},       {"...", ""},                      {"", ""},
        {"192.168.1", "192.168.1"},          {"300.1.1.1", "300.1.1.1"},       {"lamp.local", "lamp.local"},
    };
    for (const auto& lrCase : lvCases)
        EXPECT_EQ(tcLightingIfaceGardasoft::decimalAddress(lrCase.first), lrCase.second) << lrCase.first.toStdString();
}

// A stored address with zero-padded octets (as older versions of the page wrote it) is read
// with decimal octets and reaches the controller: "127.000.000.010" is 127.0.0.10, where the
// controller listens, not 127.0.0.8.
TEST_F(Gardasoft, PaddedStoredAddressIsReadWithDecimalOctets)
{
    // Declared before lpIface, so the interface is destroyed while its controller still exists.
    tcSimGardasoft lcSim;
    ASSERT_TRUE(lcSim.listen(QHostAddress(QStringLiteral("127.0.0.10"))));
    setGardasoftKeys(QStringLiteral("127.000.000.010"));
    std::unique_ptr<tcLightingIfaceGardasoft> lpIface(makeIface());
    // makeIface() has set the port of the fixture's simulator; it must be replaced before open().
    lpIface->setPort(lcSim.port());
    EXPECT_EQ(lpIface->ipAddress(), QStringLiteral("127.0.0.10"));
    lpIface->setEnabled(true);
    lpIface->open();
    WAIT_TRUE(lpIface->isConnected() && !lpIface->initRunning());
    EXPECT_EQ(lcSim.commands().value(0), QStringLiteral("VR"));
    lpIface->close();
    lcSim.dropConnections();
}

TEST_F(Gardasoft, NoStatusPollWhileStartUpRuns)
{
    // Set before open(), so that even the first command stays unanswered and the start-up stops at
    // "VR".
    mcSim.setSilent(true);
    mpIface->open();
    WAIT_TRUE(mpIface->isConnected() && mcSim.count("VR") == 1);
    // Every command written counts as in flight at once, and the silent controller
    // answers none: the ticks wrote nothing.
    for (int i = 0; i < 3; ++i)
        tick(*mpIface);
    EXPECT_EQ(mpIface->commandsInFlight(), 1);
    EXPECT_EQ(mcSim.commands(), QStringList{"VR"});
    // Shows that the ticks really fell into the start-up; otherwise the counts above would say
    // nothing about it.
    EXPECT_TRUE(mpIface->initRunning());
}

TEST_F(Gardasoft, StartUpWithoutBrightnessSendsNoMinusOne)
{
    // This reply has no S field, so the brightness is -1. Sent as a brightness, -1 would be kept
    // in range as "RS1,0000" and turn the light off, so the start-up must leave the command out.
    mcSim.setStatusReply("ST1,T25");
    mpIface->open();
    WAIT_TRUE(mpIface->isConnected() && !mpIface->initRunning());
    EXPECT_EQ(mpIface->brightness(), -1);
    tick(*mpIface); // the start-up has ended: the poll runs
    // The poll's status query comes after anything the start-up wrote.
    WAIT_EQ(mcSim.count("ST"), 2);
    const QStringList lvExpected = {"VR", "VL1,0,0.35", "ST", "ST"};
    EXPECT_EQ(mcSim.commands(), lvExpected);
}

TEST_F(Gardasoft, PollsAndWritesBrightness)
{
    ASSERT_NO_FATAL_FAILURE(openAndInit());
    QSignalSpy lcChanged(mpIface.get(), &tcLightingIface::sig_lightingCtrlBrightness_changed);
    // Changes the value in the simulator without an RS1 command, so the interface can learn of it
    // just by polling.
    mcSim.setBrightness(505);
    tick(*mpIface);
    WAIT_EQ(lcChanged.count(), 1);
    EXPECT_EQ(lcChanged.at(0).at(0).toInt(), 505);
    EXPECT_EQ(mpIface->brightnessStatus(), QStringLiteral("Brightness: 50.5%"));
    tick(*mpIface); // same brightness: no signal
    // One ST from the start-up and one from each of the two ticks. The wait for zero in flight
    // then makes sure the last reply was taken in before the signals are counted.
    WAIT_EQ(mcSim.count("ST"), 3);
    WAIT_EQ(mpIface->commandsInFlight(), 0);
    EXPECT_EQ(lcChanged.count(), 1);

    const int lvValues[] = {5, 1000, 505, 0};
    const char* lvCommands[] = {"RS1,00.5", "RS1,0100", "RS1,50.5", "RS1,0000"};
    for (int i = 0; i < 4; ++i) {
        // Each write is answered before the next, because a write is refused while two commands
        // are unanswered. The four texts differ from the start-up's "RS1,0050", so a count of one
        // belongs to this loop.
        mpIface->slot_lightingCtrlBrightness_set(lvValues[i]);
        WAIT_EQ(mcSim.count(QString::fromLatin1(lvCommands[i])), 1);
        WAIT_EQ(mpIface->commandsInFlight(), 0);
    }
    // Writing does not move the value a step starts from: the last write was 0, but the last
    // polled brightness is still 505, so the step gives 506.
    mpIface->stepBrightness(true); // from 505, step 1
    WAIT_EQ(mcSim.count("RS1,50.6"), 1);
}

TEST_F(Gardasoft, WriteRefusedWhileTwoCommandsAreUnanswered)
{
    ASSERT_NO_FATAL_FAILURE(openAndInit());
    mcSim.setSilent(true);
    // The tick's ST is the first unanswered command and the write of 100 the second, which leaves
    // no room for the write of 200.
    tick(*mpIface);
    mpIface->slot_lightingCtrlBrightness_set(100);
    mpIface->slot_lightingCtrlBrightness_set(200);
    // Written commands count at once; the second write would have made three.
    EXPECT_EQ(mpIface->commandsInFlight(), 2);
    WAIT_EQ(mcSim.count("RS1,0010"), 1);
    EXPECT_EQ(mcSim.count("RS1,0020"), 0);
}

TEST_F(Gardasoft, SplitRepliesAreCountedWhole)
{
    // Set before the interface opens, so the start-up replies come in pieces as well.
    mcSim.setSplit(true);
    ASSERT_NO_FATAL_FAILURE(openAndInit());
    EXPECT_EQ(mpIface->firmwareText(), QStringLiteral("1.2.3"));
    EXPECT_EQ(mpIface->brightness(), 500);
    for (int i = 1; i <= 5; ++i) {
        // Polled values (105, 205 and so on) differ from each other and from the written ones (10,
        // 20 and so on), so a wait cannot be met by a value left from an earlier step.
        mcSim.setBrightness(100 * i + 5);
        tick(*mpIface);
        WAIT_EQ(mpIface->brightness(), 100 * i + 5);
        WAIT_EQ(mpIface->commandsInFlight(), 0);
        mpIface->slot_lightingCtrlBrightness_set(10 * i);
        WAIT_EQ(mcSim.brightness(), 10 * i);
        WAIT_EQ(mpIface->commandsInFlight(), 0);
    }
}

TEST_F(Gardasoft, MergedRepliesAreCountedWhole)
{
    ASSERT_NO_FATAL_FAILURE(openAndInit());
    // Each round sends two commands, the tick's ST and one RS1, which matches the number set here.
    mcSim.setMerge(2);
    for (int i = 1; i <= 5; ++i) {
        tick(*mpIface);
        mpIface->slot_lightingCtrlBrightness_set(10 * i);
        WAIT_EQ(mcSim.brightness(), 10 * i);
        WAIT_EQ(mpIface->commandsInFlight(), 0);
    }
    // Five from the loop and one from the start-up.
    EXPECT_EQ(mcSim.countStartingWith("RS1,"), 6);
}

TEST_F(Gardasoft, RepliesWithoutPromptOrNumberChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(openAndInit());
    QSignalSpy lcChanged(mpIface.get(), &tcLightingIface::sig_lightingCtrlBrightness_changed);
    mcSim.setBrightness(700);
    mcSim.setStatusReply("ST1,Sxyz");
    tick(*mpIface);
    WAIT_EQ(mcSim.count("ST"), 2);
    // A reply with an unreadable number is still complete: it answers its command, and the
    // brightness stays at the 500 of the start-up.
    WAIT_EQ(mpIface->commandsInFlight(), 0);
    EXPECT_EQ(mpIface->brightness(), 500);

    // Without its prompt the reply is not complete: nothing is taken from it, but
    // it still counts as a sign of life.
    mcSim.setStatusReply(QByteArray());
    mcSim.setNoPrompt(true);
    mnNow += 4000;
    tick(*mpIface);
    // Taken after tick(), so clock reads made by the tick itself do not count as the reply.
    const int lnReads = mnClockReads;
    WAIT_EQ(mcSim.count("ST"), 3);
    WAIT_TRUE(mnClockReads > lnReads); // the reply has been taken in
    EXPECT_EQ(mpIface->brightness(), 500);
    EXPECT_EQ(mpIface->commandsInFlight(), 1);
    // Measured from the start-up the silence would now be 8000, beyond the limit of 5000; measured
    // from the reply without prompt it is 4000.
    mnNow += 4000;
    tick(*mpIface);
    EXPECT_TRUE(mpIface->isConnected());
    EXPECT_EQ(lcChanged.count(), 0);
}

TEST_F(Gardasoft, SilenceOfExactlyTheLimitDoesNotTrip)
{
    // Tripping needs an enabled interface; DisabledInterfaceNeverReopensNorTrips shows the other
    // case.
    mpIface->setEnabled(true);
    ASSERT_NO_FATAL_FAILURE(openAndInit());
    QSignalSpy lcError(mpIface.get(), &tcQuorDevice::error);
    mcSim.setSilent(true);
    // The last sign of life was at 1000. At 6000 the silence is exactly 5000 and is allowed; at
    // 6001 it trips.
    mnNow += 5000;
    tick(*mpIface);
    EXPECT_TRUE(mpIface->isConnected());
    EXPECT_EQ(lcError.count(), 0);
    // Leaves just the statuses of the trip itself for expectSilenceTripped().
    mvStatus.clear();
    mnNow += 1;
    tick(*mpIface);
    EXPECT_FALSE(mpIface->isConnected());
    ASSERT_NO_FATAL_FAILURE(expectSilenceTripped(lcError, mvStatus, QStringLiteral("Disconnected")));
    EXPECT_EQ(mpIface->commandsInFlight(), 0);
}

TEST_F(Gardasoft, SilenceClosesAndReconnects)
{
    // The fixture's clock would stand still at 1000 and never reach the limit; this test lets real
    // time pass, with a poll every 100 ms and a limit of 600 ms.
    mpIface->setClock(nullptr);
    mpIface->setIntervals(100, 600);
    mpIface->setEnabled(true);
    ASSERT_NO_FATAL_FAILURE(openAndInit());
    QSignalSpy lcError(mpIface.get(), &tcQuorDevice::error);
    mcSim.setSilent(true);
    // At least one, since a reopened connection may trip again before the simulator answers.
    WAIT_TRUE(lcError.count() >= 1);
    EXPECT_TRUE(lcError.at(0).at(0).toString().startsWith(
        QStringLiteral("Have not received message from LightingController in ")));
    mcSim.setSilent(false);
    WAIT_TRUE(mcSim.connectionCount() >= 2 && mpIface->isConnected() && !mpIface->initRunning());
    EXPECT_GE(mcSim.count("VR"), 2);
}

TEST_F(Gardasoft, RefusedConnectionIsRetried)
{
    // Kept because the simulator must come back on the port the interface was given.
    const quint16 lnPort = mcSim.port();
    mcSim.refuse();
    QSignalSpy lcConnected(mpIface.get(), &tcLightingIface::sig_lightingConnected);
    mpIface->setIntervals(60000, 300);
    mpIface->setEnabled(true);
    mpIface->open();
    // The signal reports a failed attempt too: it is counted here although isConnected() is false.
    WAIT_TRUE(lcConnected.count() >= 1);
    EXPECT_FALSE(mpIface->isConnected());
    EXPECT_FALSE(mpIface->errorString().isEmpty());
    EXPECT_TRUE(hasStatus(int(tcDeviceStatus::eDisconnected), QStringLiteral("Disconnected")));
    if (!mcSim.listen(lnPort))
        GTEST_SKIP() << "port taken by another process meanwhile";
    // The test drives no tick and calls open() once, so the new attempt has to come from the
    // interface itself.
    WAIT_TRUE(mpIface->isConnected() && !mpIface->initRunning());
    EXPECT_EQ(mvStatus.back().mnStatus, int(tcDeviceStatus::eConnected));
}

TEST_F(Gardasoft, DroppedConnectionReconnects)
{
    mpIface->setIntervals(60000, 300);
    mpIface->setEnabled(true);
    ASSERT_NO_FATAL_FAILURE(openAndInit());
    // Made after the start-up, so that its first count belongs to the drop.
    QSignalSpy lcConnected(mpIface.get(), &tcLightingIface::sig_lightingConnected);
    mcSim.dropConnections();
    WAIT_TRUE(lcConnected.count() >= 1);
    // connectionCount() includes connections that have ended, so 2 means exactly one reopening.
    WAIT_TRUE(mcSim.connectionCount() == 2 && mpIface->isConnected() && !mpIface->initRunning());
    EXPECT_EQ(mcSim.count("VR"), 2);
    EXPECT_TRUE(hasStatus(int(tcDeviceStatus::eDisconnected), QStringLiteral("Disconnected")));
}

TEST_F(Gardasoft, DisabledInterfaceNeverReopensNorTrips)
{
    mpIface->setEnabled(false);
    ASSERT_NO_FATAL_FAILURE(openAndInit());
    mcSim.setSilent(true);
    // Twelve times the silence limit, yet a disabled interface stays connected and goes on
    // polling.
    mnNow += 60000;
    tick(*mpIface);
    EXPECT_TRUE(mpIface->isConnected());
    WAIT_EQ(mcSim.count("ST"), 2);
    // Short intervals, so that a reopening would not be held back by long ones.
    mpIface->setIntervals(50, 100);
    mpIface->close();
    // An open marks its time and shows "Connecting" before it connects: neither happens.
    const int lnReads = mnClockReads;
    const size_t lnStatus = mvStatus.size();
    for (int i = 0; i < 3; ++i)
        tick(*mpIface);
    EXPECT_EQ(mnClockReads, lnReads);
    EXPECT_EQ(mvStatus.size(), lnStatus);
    EXPECT_EQ(mcSim.connectionCount(), 1);
    EXPECT_FALSE(mpIface->isConnected());
}

TEST_F(Gardasoft, ClosedOrUnconfiguredInterfaceStaysQuiet)
{
    QSignalSpy lcConnected(mpIface.get(), &tcLightingIface::sig_lightingConnected);
    mpIface->close(); // no socket: nothing at all
    EXPECT_TRUE(mvStatus.empty());
    EXPECT_EQ(lcConnected.count(), 0);
    mpIface->slot_lightingCtrlBrightness_set(300); // no socket: nothing sent, nothing counted
    EXPECT_EQ(mpIface->commandsInFlight(), 0);
    EXPECT_EQ(mpIface->infoText(), QStringLiteral("Gardasoft<br>IP: 127.0.0.1<br>Status: Not Connected<br>"));
    EXPECT_EQ(mpIface->brightnessStatus(), QStringLiteral("Lighting Controller Gardasoft not connected!"));

    setGardasoftKeys(QString());
    std::unique_ptr<tcLightingIfaceGardasoft> lpEmpty(makeIface());
    lpEmpty->setEnabled(true);
    lpEmpty->open(); // without an address it makes no socket: nothing can follow
    // Both interfaces report into mvStatus, so an empty list speaks for both.
    EXPECT_TRUE(mvStatus.empty());
    EXPECT_FALSE(lpEmpty->isConnected());
    EXPECT_EQ(mcSim.connectionCount(), 0);
    EXPECT_EQ(lpEmpty->brightnessStep(), 1);
    EXPECT_EQ(lpEmpty->controllerName(), QStringLiteral("Gardasoft"));
}

TEST_F(Gardasoft, DeletedWhileConnectedLeavesNothingBehind)
{
    ASSERT_NO_FATAL_FAILURE(openAndInit());
    // There is no close() before this: the destructor has to deal with a live connection.
    mpIface.reset();
    flushDeletes();
    // openConnections() counts live connections, and the simulator notices the end of one while
    // the event loop runs.
    WAIT_EQ(mcSim.openConnections(), 0);
}
