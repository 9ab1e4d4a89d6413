// The serial lighting controller against a simulated controller on a pseudo-terminal pair.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include "lightingTestSupport.h"
#include "testWait.h"
#include <gtest/gtest.h>
#include <chrono>
#include <future>
#include <memory>

#include "tcLightingIfaceAdvIllum.h"
#include "tcSimAdvIllum.h"

namespace
{
void setPort(const QString& arPort)
{
    tpSettings lpSettings = getSettings();
    lpSettings->setValue(QStringLiteral("LightingAdvIllum/Port"), arPort);
    lpSettings->sync();
}

class AdvIllum : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mcSim.start(tcPtyPair::makeTempDir() + "/ttyLight"));
        setPort(QString::fromStdString(mcSim.portPath()));
        mpIface.reset(new tcLightingIfaceAdvIllum());
        // Long poll period: the tests drive the ticks themselves.
        mpIface->setIntervals(60000, 5000);
        // The interface reads its clock when it opens and when a reply arrives: the count
        // of reads shows what it did.
        mpIface->setClock([this] {
            ++mnClockReads;
            return mnNow;
        });
        QObject::connect(mpIface.get(), &tcQuorDevice::status, [this](tcDeviceStatus::teStatus aeStatus, QString arMsg) {
            mvStatus.push_back({int(aeStatus), arMsg});
        });
    }
    void TearDown() override
    {
        if (mpIface)
            mpIface->close();
        mpIface.reset();
        mcSim.stop();
    }
    int lastStatus() const { return mvStatus.empty() ? -1 : mvStatus.back().mnStatus; }

    tcSimAdvIllum mcSim;
    std::unique_ptr<tcLightingIfaceAdvIllum> mpIface;
    qint64 mnNow = 1000;
    int mnClockReads = 0;
    std::vector<tsStatus> mvStatus;
};
} // namespace

TEST(AdvIllumFormat, BrightnessStepTable)
{
    struct tsCase { int mnFrom; int mnStep; bool mbUp; int mnTo; };
    const tsCase lvCases[] = {
        {998, 4, true, 1000}, {4, 4, false, 0},  {3, 4, false, 0}, {-1, 4, true, 3},
        {-1, 1, true, 0},     {500, 4, true, 504}, {500, 4, false, 496}, {1000, 1, true, 1000},
        {5, 4, false, 1},     {-1, 4, false, 0},
    };
    for (const tsCase& lrCase : lvCases)
        EXPECT_EQ(tcLightingIface::steppedBrightness(lrCase.mnFrom, lrCase.mnStep, lrCase.mbUp), lrCase.mnTo)
            << lrCase.mnFrom << " step " << lrCase.mnStep << (lrCase.mbUp ? " up" : " down");
}

TEST(AdvIllumFormat, BrightnessCommandIsClampedToFourDigits)
{
    EXPECT_EQ(tcLightingIfaceAdvIllum::brightnessCommand(0), QByteArray("S00000"));
    EXPECT_EQ(tcLightingIfaceAdvIllum::brightnessCommand(500), QByteArray("S00500"));
    EXPECT_EQ(tcLightingIfaceAdvIllum::brightnessCommand(1000), QByteArray("S01000"));
    EXPECT_EQ(tcLightingIfaceAdvIllum::brightnessCommand(7), QByteArray("S00007"));
    EXPECT_EQ(tcLightingIfaceAdvIllum::brightnessCommand(12000), QByteArray("S01000"));
    EXPECT_EQ(tcLightingIfaceAdvIllum::brightnessCommand(-1), QByteArray("S00000"));
}

TEST(AdvIllumFormat, OpenResultTextsAndModels)
{
    const char* lvTexts[] = {"Error while writing timeout parameters", "Error while writing port parameters",
                             "Speed (baud) not recognized", "Error while getting port parameters",
                             "Error while opening the device", "Device not found", "Invalid device", "Success"};
    for (int lnCode = -6; lnCode <= 1; ++lnCode)
        EXPECT_EQ(tcLightingIfaceAdvIllum::openResultText(lnCode), QString::fromLatin1(lvTexts[lnCode + 6]));
    EXPECT_TRUE(tcLightingIfaceAdvIllum::openResultText(2).isEmpty());
    EXPECT_TRUE(tcLightingIfaceAdvIllum::openResultText(-7).isEmpty());

    EXPECT_EQ(tcLightingIfaceAdvIllum::modelTextFromReply("C1.23"), QStringLiteral("CS410 1.23"));
    EXPECT_EQ(tcLightingIfaceAdvIllum::modelTextFromReply("D2"), QStringLiteral("CS420 2"));
    EXPECT_EQ(tcLightingIfaceAdvIllum::modelTextFromReply("M"), QStringLiteral("MS210 "));
    EXPECT_EQ(tcLightingIfaceAdvIllum::modelTextFromReply("N9"), QStringLiteral("MS220 9"));
    EXPECT_EQ(tcLightingIfaceAdvIllum::modelTextFromReply("Q9"), QStringLiteral("xxxxx 9"));
    EXPECT_EQ(tcLightingIfaceAdvIllum::modelTextFromReply(""), QStringLiteral("xxxxx "));
}

TEST_F(AdvIllum, OpensIdentifiesAndReportsConnected)
{
    QSignalSpy lcConnected(mpIface.get(), &tcLightingIface::sig_lightingConnected);
    mpIface->setEnabled(true);
    mpIface->open();
    waitIdle(*mpIface);
    ASSERT_TRUE(mpIface->isConnected());
    EXPECT_EQ(mpIface->errorString(), QStringLiteral("Success"));
    EXPECT_GE(lcConnected.count(), 2); // the close at the start of open, then the identity
    const std::vector<std::string> lvExpected = {"ID", "IV", "IF", "IC"};
    EXPECT_EQ(mcSim.commands(), lvExpected);
    ASSERT_FALSE(mvStatus.empty());
    EXPECT_EQ(mvStatus.back().mnStatus, int(tcDeviceStatus::eConnected));

    // The ID bytes hold a NUL: the reply is taken with its real length.
    EXPECT_EQ(mpIface->output1Ids(), QStringLiteral("ID2=x01 ID1=x2a"));
    EXPECT_EQ(mpIface->output2Ids(), QStringLiteral("ID2=x00 ID1=xff"));
    EXPECT_EQ(mpIface->modelText(), QStringLiteral("CS410 1.23"));
    const QString lrInfo = mpIface->infoText();
    EXPECT_TRUE(lrInfo.startsWith(QStringLiteral("Advanced Illumination<br>Port: ")));
    EXPECT_TRUE(lrInfo.contains(QStringLiteral("Status: Connected<br>ID Output 1: ID2=x01 ID1=x2a<br>"
                                               "ID Output 2: ID2=x00 ID1=xff<br>Firmware: CS410 1.23<br>")))
        << lrInfo.toStdString();
    EXPECT_EQ(mpIface->brightness(), -1);
    EXPECT_EQ(mpIface->brightnessStatus(), QStringLiteral("Brightness: %1%").arg(-0.1));
}

TEST_F(AdvIllum, PollReadsBrightnessAndAnnouncesChanges)
{
    QSignalSpy lcChanged(mpIface.get(), &tcLightingIface::sig_lightingCtrlBrightness_changed);
    mcSim.setBrightness(505);
    mpIface->open();
    waitIdle(*mpIface);
    ASSERT_TRUE(mpIface->isConnected());
    tick(*mpIface);
    EXPECT_EQ(mpIface->brightness(), 505);
    ASSERT_EQ(lcChanged.count(), 1);
    EXPECT_EQ(lcChanged.at(0).at(0).toInt(), 505);
    EXPECT_EQ(mpIface->brightnessStatus(), QStringLiteral("Brightness: 50.5%"));
    tick(*mpIface); // unchanged: no signal
    EXPECT_EQ(lcChanged.count(), 1);
    mcSim.setBrightness(500);
    tick(*mpIface);
    EXPECT_EQ(mpIface->brightnessStatus(), QStringLiteral("Brightness: 50%"));
    EXPECT_EQ(lcChanged.count(), 2);
    EXPECT_EQ(mcSim.count("R0"), 3);
}

TEST_F(AdvIllum, WritesAndStepsBrightness)
{
    mcSim.setBrightness(998);
    mpIface->open();
    waitIdle(*mpIface);
    ASSERT_TRUE(mpIface->isConnected());
    tick(*mpIface);
    ASSERT_EQ(mpIface->brightness(), 998);
    mpIface->stepBrightness(true);
    waitIdle(*mpIface);
    EXPECT_EQ(mcSim.count("S01000"), 1);
    // The field follows the controller only at the next reading.
    EXPECT_EQ(mpIface->brightness(), 998);
    mpIface->slot_lightingCtrlBrightness_set(0);
    waitIdle(*mpIface);
    EXPECT_EQ(mcSim.count("S00000"), 1);
    mpIface->slot_lightingCtrlBrightness_set(5000);
    waitIdle(*mpIface);
    EXPECT_EQ(mcSim.count("S01000"), 2);
    EXPECT_EQ(mcSim.brightness(), 1000);
}

TEST_F(AdvIllum, ReconnectingKeepsOnePairOfIds)
{
    for (int i = 0; i < 3; ++i) {
        mpIface->open();
        waitIdle(*mpIface);
        ASSERT_TRUE(mpIface->isConnected());
    }
    EXPECT_EQ(mcSim.count("ID"), 3);
    EXPECT_EQ(mpIface->output2Ids(), QStringLiteral("ID2=x00 ID1=xff"));
    EXPECT_EQ(mpIface->infoText().count(QStringLiteral("ID2=")), 2);
}

TEST_F(AdvIllum, ShortIdentityRepliesAreNotReadPastTheirEnd)
{
    mcSim.setIds(std::string("\x05", 1));
    mcSim.setModelReply("");
    mpIface->open();
    waitIdle(*mpIface);
    ASSERT_TRUE(mpIface->isConnected());
    EXPECT_EQ(mpIface->output1Ids(), QStringLiteral("ID2=x05 ID1=x??"));
    EXPECT_EQ(mpIface->output2Ids(), QStringLiteral("ID2=x?? ID1=x??"));
    EXPECT_EQ(mpIface->modelText(), QStringLiteral("xxxxx "));
}

TEST_F(AdvIllum, NoIdentityReplyLeavesItNotConnectedAndRetries)
{
    mcSim.setSilentFor("ID");
    QSignalSpy lcConnected(mpIface.get(), &tcLightingIface::sig_lightingConnected);
    mpIface->setEnabled(true);
    mpIface->open();
    waitIdle(*mpIface);
    EXPECT_FALSE(mpIface->isConnected());
    EXPECT_EQ(mpIface->openResult(), -1);
    EXPECT_EQ(mpIface->errorString(), QStringLiteral("Device not found"));
    EXPECT_EQ(lcConnected.count(), 2);
    EXPECT_EQ(mcSim.count("IV"), 0);
    // The close that starts the next open announces itself before it forgets the result.
    QStringList lvSeen;
    const QMetaObject::Connection lcSeen = QObject::connect(
        mpIface.get(), &tcLightingIface::sig_lightingConnected, [&] { lvSeen << mpIface->errorString(); });
    tick(*mpIface); // enabled: opens again
    QObject::disconnect(lcSeen);
    EXPECT_EQ(mcSim.count("ID"), 2);
    EXPECT_EQ(lvSeen, QStringList({QStringLiteral("Device not found"), QStringLiteral("Device not found")}));
    mcSim.setSilentFor("");
    tick(*mpIface);
    EXPECT_TRUE(mpIface->isConnected());
}

TEST_F(AdvIllum, OpenFailuresKeepTheirCode)
{
    setPort(QStringLiteral("/nonexistent-quor-dir/ttyNone"));
    tcLightingIfaceAdvIllum lcMissing;
    lcMissing.open();
    waitIdle(lcMissing);
    EXPECT_FALSE(lcMissing.isConnected());
    EXPECT_EQ(lcMissing.errorString(), QStringLiteral("Device not found"));
    EXPECT_TRUE(lcMissing.infoText().endsWith(QStringLiteral("Status: Not Connected<br>")));
    lcMissing.slot_lightingCtrlBrightness_set(500); // no port: nothing happens
    waitIdle(lcMissing);

    QTemporaryDir lcDir;
    QFile lcFile(lcDir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(lcFile.open(QIODevice::WriteOnly));
    lcFile.close();
    setPort(lcFile.fileName());
    tcLightingIfaceAdvIllum lcPlain;
    lcPlain.open();
    waitIdle(lcPlain);
    EXPECT_FALSE(lcPlain.isConnected());
    EXPECT_EQ(lcPlain.errorString(), QStringLiteral("Error while opening the device"));
    lcPlain.slot_lightingCtrlBrightness_set(500);
    waitIdle(lcPlain);
    EXPECT_EQ(lcFile.size(), 0);

    setPort(QString());
    tcLightingIfaceAdvIllum lcEmpty;
    lcEmpty.open();
    waitIdle(lcEmpty);
    EXPECT_EQ(lcEmpty.errorString(), QStringLiteral("Invalid device"));
}

TEST_F(AdvIllum, SilenceOfExactlyTheLimitDoesNotTrip)
{
    QSignalSpy lcError(mpIface.get(), &tcQuorDevice::error);
    mpIface->setEnabled(true);
    mpIface->open();
    waitIdle(*mpIface);
    ASSERT_TRUE(mpIface->isConnected());
    mcSim.setSilent(true);
    mnNow += 5000;
    tick(*mpIface);
    EXPECT_TRUE(mpIface->isConnected());
    EXPECT_EQ(lcError.count(), 0);
    mnNow += 1;
    mvStatus.clear();
    tick(*mpIface);
    EXPECT_FALSE(mpIface->isConnected());
    ASSERT_NO_FATAL_FAILURE(expectSilenceTripped(lcError, mvStatus, QStringLiteral("Offline")));
}

TEST_F(AdvIllum, FailedOrMalformedReadIsNotZeroPercent)
{
    mcSim.setBrightness(640);
    mpIface->setEnabled(true);
    mpIface->open();
    waitIdle(*mpIface);
    ASSERT_TRUE(mpIface->isConnected());
    tick(*mpIface);
    ASSERT_EQ(mpIface->brightness(), 640);
    QSignalSpy lcChanged(mpIface.get(), &tcLightingIface::sig_lightingCtrlBrightness_changed);

    // Text that is no number: the controller lives, the brightness stays.
    mcSim.setMalformed(true);
    mnNow += 4000;
    tick(*mpIface);
    EXPECT_EQ(mpIface->brightness(), 640);
    mnNow += 4000;
    tick(*mpIface);
    EXPECT_TRUE(mpIface->isConnected());

    // A reply merged with the one held back from the write is no number either.
    mcSim.setMalformed(false);
    mcSim.holdNextReply();
    mpIface->slot_lightingCtrlBrightness_set(300);
    waitIdle(*mpIface);
    tick(*mpIface);
    EXPECT_EQ(mpIface->brightness(), 640);

    // The port fails: the read is no reply; the silence check ends the connection.
    mcSim.unplug();
    mnNow += 3000;
    tick(*mpIface);
    EXPECT_EQ(mpIface->brightness(), 640);
    EXPECT_TRUE(mpIface->isConnected());
    mnNow += 2001;
    tick(*mpIface);
    EXPECT_FALSE(mpIface->isConnected());
    EXPECT_EQ(lcChanged.count(), 0);
}

TEST_F(AdvIllum, SplitRepliesAreReadWhole)
{
    mcSim.setSplit(true);
    mcSim.setBrightness(250);
    mpIface->open();
    waitIdle(*mpIface);
    ASSERT_TRUE(mpIface->isConnected());
    EXPECT_EQ(mpIface->output1Ids(), QStringLiteral("ID2=x01 ID1=x2a"));
    EXPECT_EQ(mpIface->output2Ids(), QStringLiteral("ID2=x00 ID1=xff"));
    tick(*mpIface);
    EXPECT_EQ(mpIface->brightness(), 250);
    // every reply (four identity queries and the poll) reached the port in two parts
    EXPECT_GE(mcSim.splitReplies(), 5);
}

// With a reply time-out of an hour, every exchange that waited for its time-out
// instead of the carriage return would still be running: the identity query and
// the poll finish only because each reply ends at its terminator.
TEST_F(AdvIllum, RepliesEndAtTheirTerminator)
{
    mpIface->setReplyTimeoutMs(3600 * 1000);
    mcSim.setBrightness(720);
    // Runs a step here; a watchdog unplugs the controller (which ends any read) when
    // the step is still waiting after a minute.
    auto lcRun = [this](const std::function<void()>& acStep) {
        std::promise<void> lcDone;
        std::future<bool> lcWatch = std::async(std::launch::async, [this, lcFinished = lcDone.get_future()] {
            if (lcFinished.wait_for(std::chrono::seconds(60)) == std::future_status::ready)
                return true;
            mcSim.unplug();
            return false;
        });
        acStep();
        lcDone.set_value();
        return lcWatch.get();
    };
    ASSERT_TRUE(lcRun([this] { mpIface->open(); waitIdle(*mpIface); })) << "the identity query waited past its replies";
    ASSERT_TRUE(mpIface->isConnected());
    EXPECT_EQ(mpIface->output2Ids(), QStringLiteral("ID2=x00 ID1=xff"));
    EXPECT_EQ(mpIface->modelText(), QStringLiteral("CS410 1.23"));
    ASSERT_TRUE(lcRun([this] { tick(*mpIface); })) << "the poll waited past its reply";
    EXPECT_EQ(mpIface->brightness(), 720);
    ASSERT_TRUE(lcRun([this] { mpIface->slot_lightingCtrlBrightness_set(100); waitIdle(*mpIface); }));
    EXPECT_EQ(mcSim.brightness(), 100);

    // An ID byte that looks like the terminator is part of the ID.
    mcSim.setIds(std::string("\x0d\x0d\x01\x02", 4));
    ASSERT_TRUE(lcRun([this] { mpIface->open(); waitIdle(*mpIface); }));
    EXPECT_EQ(mpIface->output1Ids(), QStringLiteral("ID2=x0d ID1=x0d"));
    EXPECT_EQ(mpIface->output2Ids(), QStringLiteral("ID2=x01 ID1=x02"));
}

TEST_F(AdvIllum, DisabledInterfaceNeverReopensNorTrips)
{
    mpIface->setEnabled(false);
    mpIface->open();
    waitIdle(*mpIface);
    ASSERT_TRUE(mpIface->isConnected());
    mcSim.setSilent(true);
    mnNow += 60000;
    tick(*mpIface);
    tick(*mpIface);
    EXPECT_TRUE(mpIface->isConnected());
    EXPECT_EQ(mcSim.count("R0"), 2); // still polling

    mpIface->setIntervals(50, 100);
    mpIface->close();
    // An open marks its time before it writes anything: no clock read, no attempt.
    const int lnReads = mnClockReads;
    for (int i = 0; i < 3; ++i)
        tick(*mpIface);
    EXPECT_EQ(mnClockReads, lnReads);
    EXPECT_EQ(mcSim.count("ID"), 1);
    EXPECT_FALSE(mpIface->isConnected());
}

TEST_F(AdvIllum, EnabledInterfaceReconnectsOnItsTimer)
{
    // A read may wait its whole 500 ms, so the silence limit stays well above that.
    mpIface->setIntervals(100, 1500);
    mpIface->setClock(nullptr);
    mpIface->setEnabled(true);
    mpIface->close(); // starts the timer at the silence limit
    WAIT_TRUE(mpIface->isConnected());
    EXPECT_EQ(mcSim.count("ID"), 1);
    WAIT_TRUE(mcSim.count("R0") >= 1);
}

TEST_F(AdvIllum, DeviceOverrides)
{
    EXPECT_EQ(mpIface->controllerName(), QStringLiteral("AdvIllum"));
    EXPECT_EQ(mpIface->statusText(), QStringLiteral("Lighting Controller Status"));
    EXPECT_EQ(mpIface->brightnessStep(), 4);
    EXPECT_EQ(mpIface->name(), QStringLiteral("LightingController"));
    EXPECT_EQ(mpIface->brightnessStatus(), QStringLiteral("Lighting Controller AdvIllum not connected!"));
}

// A silent controller's exchanges wait on the interface's own thread: the calling thread (the
// window's, in the station) goes on handling its events meanwhile. With a reply time-out of an
// hour each exchange waits until the test sends the late reply itself.
TEST_F(AdvIllum, SilentControllerLeavesTheCallingThreadRunning)
{
    auto expectEventHandledWhilePending = [this] {
        bool lbHandled = false;
        QTimer::singleShot(0, mpIface.get(), [&lbHandled] { lbHandled = true; });
        WAIT_TRUE(lbHandled);
        EXPECT_TRUE(mpIface->exchangesPending());
    };
    mpIface->setReplyTimeoutMs(3600 * 1000);
    mcSim.setBrightness(640);

    // The open, silent after its ID.
    mcSim.setSilentFor("IV");
    mpIface->open();
    WAIT_EQ(mcSim.count("IV"), 1);
    ASSERT_NO_FATAL_FAILURE(expectEventHandledWhilePending());
    EXPECT_FALSE(mpIface->isConnected());
    mcSim.setSilentFor("");
    mcSim.send("IVlate\r");
    waitIdle(*mpIface);
    ASSERT_TRUE(mpIface->isConnected());
    EXPECT_EQ(mpIface->modelText(), QStringLiteral("CS410 1.23"));

    // The poll, silent; a brightness write asked for meanwhile waits behind it, silent as well.
    mcSim.setSilentFor("R0");
    ASSERT_TRUE(QMetaObject::invokeMethod(mpIface.get(), "slot_timer_timeout", Qt::DirectConnection));
    WAIT_EQ(mcSim.count("R0"), 1);
    ASSERT_NO_FATAL_FAILURE(expectEventHandledWhilePending());
    mpIface->slot_lightingCtrlBrightness_set(300);
    mcSim.setSilentFor("S00300");
    mcSim.send("R0640\r");
    WAIT_EQ(mcSim.count("S00300"), 1);
    WAIT_EQ(mpIface->brightness(), 640);
    ASSERT_NO_FATAL_FAILURE(expectEventHandledWhilePending());
    mcSim.setSilentFor("");
    mcSim.send("S00300\r");
    waitIdle(*mpIface);
    EXPECT_TRUE(mpIface->isConnected());
}

// A close drops what was asked for before it: a late identity does not connect a closed
// interface, and the next open identifies afresh.
TEST_F(AdvIllum, CloseDuringAnOpenDropsItsResult)
{
    mpIface->setReplyTimeoutMs(3600 * 1000);
    mcSim.setSilentFor("IF");
    QSignalSpy lcConnected(mpIface.get(), &tcLightingIface::sig_lightingConnected);
    mpIface->open();
    WAIT_EQ(mcSim.count("IF"), 1);
    mpIface->close();
    EXPECT_EQ(mpIface->errorString(), QStringLiteral("Invalid device"));
    const int lnSignals = lcConnected.count();
    mcSim.setSilentFor("");
    mcSim.send("IFlate\r");
    waitIdle(*mpIface);
    EXPECT_FALSE(mpIface->isConnected());
    EXPECT_EQ(lcConnected.count(), lnSignals);
    EXPECT_EQ(mcSim.count("IC"), 0); // the open ended after its current query
    mpIface->open();
    waitIdle(*mpIface);
    EXPECT_TRUE(mpIface->isConnected());
    EXPECT_EQ(mcSim.count("ID"), 2);
}
