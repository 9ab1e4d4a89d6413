// The OTG interface against the simulated gauge on loopback, through the real gauge library.
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "otgTestSupport.h"
#include "tcOTGInterface.h"
#include "tcSimGauge.h"

using namespace tnOtgTest;

namespace
{
    // framesWithId() and waitForFrame() find the commands the gauge has received by these ids;
    // cnOtgData goes the other way, from gauge to interface.
    const uint8_t cnGetUnitInfo = 0x5E;
    const uint8_t cnGetCommInfo = 0x62;
    const uint8_t cnSetChannelGain = 0x32;
    const uint8_t cnSetSled = 0x33;
    const uint8_t cnSetTracer = 0x34;
    const uint8_t cnReqOtgData = 0x46;
    const uint8_t cnOtgData = 0xA6;

    // Address and port are copied in host byte order to offsets 4 and 16; the rest of the 56 bytes
    // stays zero. 0x7F000001 is 127.0.0.1.
    std::vector<uint8_t> commInfoPayload(uint32_t anAddress, uint16_t anPort)
    {
        std::vector<uint8_t> lvPayload(56, 0);
        std::memcpy(lvPayload.data() + 4, &anAddress, 4);
        std::memcpy(lvPayload.data() + 16, &anPort, 2);
        return lvPayload;
    }

    // A loopback port on which nobody listens.
    uint16_t closedPort()
    {
        const int lnFd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves port 0, which lets the system pick a free port at bind(). The
        // socket never listens and is closed again, so a connection to that port is refused.
        sockaddr_in lcAddr {};
        lcAddr.sin_family = AF_INET;
        lcAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t lnLen = sizeof(lcAddr);
        ::bind(lnFd, reinterpret_cast<sockaddr*>(&lcAddr), sizeof(lcAddr));
        ::getsockname(lnFd, reinterpret_cast<sockaddr*>(&lcAddr), &lnLen);
        ::close(lnFd);
        return ntohs(lcAddr.sin_port);
    }

    class tcOTGInterfaceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(mcDir.isValid());
            ASSERT_TRUE(mcGauge.start());
            // The gauge must be running first, since its port goes into the reply, and the reply
            // must be in place before a test connects.
            mcGauge.setReplyPayload(cnGetCommInfo, commInfoPayload(0x7F000001u, mcGauge.port()));
            // One shared object, deleted in TearDown(), so a test does not inherit a connection or
            // an open file from the one before.
            mpOtg = tcOTGInterface::instance();
            mpReceiver.reset(new tcOtgReceiver(mpOtg));
        }
        void TearDown() override
        {
            // The receiver goes first, so nothing emitted during the interface's deletion reaches
            // it; the gauge stops last, so the interface still has its peer while it shuts down.
            mpReceiver.reset();
            delete mpOtg;
            mcGauge.stop();
        }
        void connectGauge()
        {
            mpOtg->ConnectTCP(QStringLiteral("127.0.0.1"), mcGauge.port());
            // Readiness and the connected signal are separate events, so both are awaited.
            ASSERT_TRUE(waitUntil([&] { return mpOtg->isGaugeReady() && !mpReceiver->mvConnected.isEmpty(); }, 15000));
            EXPECT_EQ(mpReceiver->mvConnected, QList<bool>{ true });
        }
        // Sends records the way the gauge sends scans, without starting its stream.
        void sendRecords(uint16_t anFirst, int anCount)
        {
            for (int i = 0; i < anCount; ++i)
            {
                // The scan number fixes the whole content of a record, so tests can rebuild what
                // they expect with makeRecord().
                mcGauge.sendFrame(cnOtgData, 1, tcSimGauge::otgPayload(makeRecord(static_cast<uint16_t>(anFirst + i))));
            }
        }
        bool waitRecords(int anCount)
        {
            // Accepts more records than asked for; tests that need an exact number check the size
            // themselves.
            return waitUntil([&] { return mpReceiver->mvRecords.size() >= anCount; });
        }
        QString path(const QString& arName) const { return mcDir.filePath(arName); }

        QTemporaryDir mcDir;
        tcSimGauge mcGauge;
        tcOTGInterface* mpOtg = nullptr;
        std::unique_ptr<tcOtgReceiver> mpReceiver;
    };
}

TEST_F(tcOTGInterfaceTest, ConnectsOnceAndDescribesTheGauge)
{
    mpOtg->ConnectTCP(QStringLiteral("127.0.0.1"), mcGauge.port());
    // ConnectTCP() returns while the attempt is still running, which gives the second call
    // something to collide with.
    EXPECT_TRUE(mpOtg->isConnecting());
    mpOtg->ConnectTCP(QStringLiteral("127.0.0.1"), mcGauge.port());  // ignored while the first runs
    ASSERT_TRUE(waitUntil([&] { return mpOtg->isGaugeReady() && !mpOtg->isConnecting() && !mpReceiver->mvConnected.isEmpty(); }, 15000));
    // The port has its own wait because readiness does not promise that it is already updated.
    ASSERT_TRUE(waitUntil([&] { return mpOtg->port() == mcGauge.port(); }));
    EXPECT_EQ(mcGauge.connections(), 1);
    EXPECT_TRUE(mpOtg->isConnected());
    EXPECT_EQ(mpReceiver->mvConnected, QList<bool>{ true });
    EXPECT_EQ(mpOtg->address(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(mcGauge.framesWithId(cnGetUnitInfo).size(), 1u);
    EXPECT_EQ(mcGauge.framesWithId(cnGetCommInfo).size(), 1u);
    EXPECT_EQ(mpOtg->statusText(),
              QStringLiteral("<br>Wendaro OTG DLL Version 5.3.0<br>Device Model: OTG-S1<br>Device Serial No: 12345"
                             "<br>Instrument FW Version: FW1.2.3<br>Instrument ARM Version: ARM0.9"
                             "<br>Instrument DSP Version: DSP2.0"));
}

// Device texts fill their 8 bytes without a terminator: they are cut there, and shown as text.
TEST_F(tcOTGInterfaceTest, LongDeviceTextsAreCut)
{
    // The serial number is above 2147483647 and would turn negative as a signed value. Texts are
    // cut to 8 bytes before they are escaped: "MODEL&123456" becomes "MODEL&12", and then its
    // ampersand is escaped, so no escape sequence is cut in half.
    mcGauge.setUnitInfo(4000000000u, "FIRMWARE-1234", "ARMARMARM", "<b>DSP</b>", "MODEL&123456");
    connectGauge();
    const QString lcText = mpOtg->statusText();
    EXPECT_TRUE(lcText.contains(QStringLiteral("<br>Device Model: MODEL&amp;12<br>"))) << lcText.toStdString();
    EXPECT_TRUE(lcText.contains(QStringLiteral("Device Serial No: 4000000000<br>")));
    EXPECT_TRUE(lcText.contains(QStringLiteral("Instrument FW Version: FIRMWARE<br>")));
    EXPECT_TRUE(lcText.contains(QStringLiteral("Instrument ARM Version: ARMARMAR<br>")));
    EXPECT_TRUE(lcText.endsWith(QStringLiteral("Instrument DSP Version: &lt;b&gt;DSP&lt;/"))) << lcText.toStdString();
}

TEST_F(tcOTGInterfaceTest, RefusedPortReportsNothingAndALaterAttemptWorks)
{
    mpOtg->ConnectTCP(QStringLiteral("127.0.0.1"), closedPort());
    // The attempt has ended here, so an empty list means that its failure was not signalled.
    ASSERT_TRUE(waitUntil([&] { return !mpOtg->isConnecting(); }, 20000));
    EXPECT_TRUE(mpReceiver->mvConnected.isEmpty());
    EXPECT_FALSE(mpOtg->isConnected());
    EXPECT_FALSE(mpOtg->isGaugeReady());
    // A report of the refused attempt would come before the next connection's: the list
    // holds only that one.
    connectGauge();
}

// A changed address saved while an attempt is under way is not lost: it follows that attempt.
TEST_F(tcOTGInterfaceTest, AnotherAddressWaitsForTheAttemptUnderWay)
{
    mpOtg->ConnectTCP(QStringLiteral("127.0.0.1"), closedPort());
    // Fatal, because the test needs the first attempt to be still under way when the second
    // address arrives.
    ASSERT_TRUE(mpOtg->isConnecting());
    mpOtg->ConnectTCP(QStringLiteral("127.0.0.1"), mcGauge.port());
    // The target changes at once, even though the connection to it has to wait.
    EXPECT_EQ(mpOtg->targetPort(), mcGauge.port());
    ASSERT_TRUE(waitUntil([&] { return mpOtg->isGaugeReady() && !mpReceiver->mvConnected.isEmpty(); }, 30000));
    EXPECT_EQ(mcGauge.connections(), 1);
    EXPECT_EQ(mpReceiver->mvConnected, QList<bool>{ true });
}

// The library keeps one connection per instance: another address leaves the old gauge for the new one.
TEST_F(tcOTGInterfaceTest, AnotherAddressWhileConnectedMovesToTheNewGauge)
{
    tcSimGauge lcOther;
    ASSERT_TRUE(lcOther.start(0, "127.0.0.1"));
    connectGauge();
    mpOtg->ConnectTCP(QStringLiteral("127.0.0.1"), lcOther.port());
    ASSERT_TRUE(waitUntil([&] {
        // Three reports are expected: connected to the first gauge, disconnected, connected to the
        // second.
        return lcOther.connections() == 1 && mpOtg->isGaugeReady() && mpReceiver->mvConnected.size() >= 3;
    }, 30000));
    ASSERT_TRUE(waitUntil([&] { return mpOtg->port() == lcOther.port(); }));
    EXPECT_EQ(mpReceiver->mvConnected, (QList<bool>{ true, false, true }));
    EXPECT_EQ(mcGauge.connections(), 1);   // no reconnection to the old address
    // Records come from the new gauge.
    lcOther.sendFrame(cnOtgData, 1, tcSimGauge::otgPayload(makeRecord(41)));
    ASSERT_TRUE(waitRecords(1));
    EXPECT_EQ(mpReceiver->mvRecords.back()->scan_index, 41);
    lcOther.stop();
}

TEST_F(tcOTGInterfaceTest, GaugeDroppedAndBack)
{
    connectGauge();
    // The connection breaks inside a frame, so half a message may be left over; the records sent
    // later show that it does not disturb the new connection.
    mcGauge.dropClient(tcSimGauge::eDropMidFrame);
    // No second ConnectTCP() is made: the interface finds its way back by itself.
    ASSERT_TRUE(waitUntil([&] { return mpReceiver->mvConnected.size() >= 3 && mpOtg->isGaugeReady(); }, 20000));
    EXPECT_EQ(mpReceiver->mvConnected, (QList<bool>{ true, false, true }));
    EXPECT_EQ(mcGauge.connections(), 2);
    // Waits for the second such frame, as the unit information is asked for again on the new
    // connection.
    ASSERT_TRUE(mcGauge.waitForFrame(cnGetUnitInfo, 5000, 2));
    // The stream works on the new connection.
    sendRecords(7, 2);
    ASSERT_TRUE(waitRecords(2));
    EXPECT_EQ(mpReceiver->mvRecords[0]->scan_index, 7);
    EXPECT_EQ(mpReceiver->mvRecords[1]->scan_index, 8);
}

TEST_F(tcOTGInterfaceTest, CommandsBeforeTheUnitInformationAreDropped)
{
    mcGauge.setFaults(tcSimGauge::eStallReader);  // the gauge does not answer yet
    mpOtg->ConnectTCP(QStringLiteral("127.0.0.1"), mcGauge.port());
    ASSERT_TRUE(waitUntil([&] { return !mpReceiver->mvConnected.isEmpty(); }, 15000));
    // The connection is up but the unit information has not arrived: connected and ready are two
    // different states.
    EXPECT_FALSE(mpOtg->isGaugeReady());
    mpOtg->setSLED(true);
    mpOtg->setTracer(true);
    mpOtg->setChannelGain(0, 2.0f);

    mcGauge.setFaults(0);
    ASSERT_TRUE(waitUntil([&] { return mpOtg->isGaugeReady(); }));
    ASSERT_TRUE(mcGauge.waitForFrame(cnGetUnitInfo));

    // Commands sent now come after any that had been sent early on the same connection:
    // once the last has arrived, each was sent once.
    mpOtg->setSLED(true);
    mpOtg->setTracer(true);
    // Channel and gain differ from the early call (0 and 2.0), so the payload also tells which of
    // the two was sent.
    mpOtg->setChannelGain(2, 0.5f);
    ASSERT_TRUE(mcGauge.waitForFrame(cnSetChannelGain));
    EXPECT_EQ(mcGauge.framesWithId(cnSetSled).size(), 1u);
    EXPECT_EQ(mcGauge.framesWithId(cnSetTracer).size(), 1u);
    ASSERT_EQ(mcGauge.framesWithId(cnSetChannelGain).size(), 1u);
    EXPECT_TRUE(mcGauge.sledOn());
    EXPECT_TRUE(mcGauge.tracerOn());
    const std::vector<uint8_t> lvGain = mcGauge.framesWithId(cnSetChannelGain).at(0).payload;
    // The first byte is channel 2; the last four are 0.5 as a little-endian float, 0x3F000000.
    const std::vector<uint8_t> lvExpected = { 2, 0, 0, 0, 0x00, 0x00, 0x00, 0x3F };
    EXPECT_EQ(lvGain, lvExpected);
    mpOtg->setSLED(false);
    ASSERT_TRUE(mcGauge.waitForFrame(cnSetSled, 5000, 2));
    EXPECT_FALSE(mcGauge.sledOn());
}

// The gauge's own stream: every scan arrives in the GUI thread, in order, byte for byte as sent.
TEST_F(tcOTGInterfaceTest, StreamedRecordsArriveInOrderAndUnchanged)
{
    const CLOtgData lcTemplate = makeRecord(0, 0);
    mcGauge.setOtgTemplate(lcTemplate);
    mcGauge.setRecordRate(200.0);
    connectGauge();
    mpOtg->setSLED(true);
    // Bit 2 selects channel 2, and the mask 1 << 2 = 4 is the first number of the payload checked
    // below, followed by the second argument, 2.
    EXPECT_EQ(mpOtg->StartOTG(1 << 2, 2), 0);
    // No event loop has run since the call, so the signal is emitted within StartOTG().
    EXPECT_EQ(mpReceiver->mnStarted, 1);
    ASSERT_TRUE(waitRecords(60));
    EXPECT_EQ(mpOtg->StopOTG(), 0);
    EXPECT_EQ(mpReceiver->mnStopped, 1);
    // The second request is the one that stops the stream; the first, read below, started it.
    ASSERT_TRUE(mcGauge.waitForFrame(cnReqOtgData, 5000, 2));
    const std::vector<uint8_t> lvStart = mcGauge.framesWithId(cnReqOtgData).at(0).payload;
    EXPECT_EQ(lvStart, (std::vector<uint8_t>{ 4, 0, 2, 0 }));
    spinFor(200);  // records in flight still come

    EXPECT_TRUE(mpReceiver->mbAllInGuiThread);
    // Counting starts from whatever scan came first. After that each index must be one higher,
    // with the cast wrapping 65535 to 0, so a lost, doubled or swapped record fails.
    const uint16_t lnFirst = mpReceiver->mvRecords[0]->scan_index;
    for (int i = 0; i < mpReceiver->mvRecords.size(); ++i)
    {
        CLOtgData lcExpected = lcTemplate;
        lcExpected.scan_index = static_cast<uint16_t>(lnFirst + i);
        lcExpected.channel = 2;
        // The status reports the light sources in force: both bits are cleared from the template,
        // then the SLED bit is set because setSLED(true) was sent and the tracer was not switched
        // on.
        lcExpected.status = (lcTemplate.status & ~(CL_OTG_STATUS_SLED | CL_OTG_STATUS_TRACER)) | CL_OTG_STATUS_SLED;
        ASSERT_EQ(recordBytes(*mpReceiver->mvRecords[i]), recordBytes(lcExpected)) << "record " << i;
    }
}

TEST_F(tcOTGInterfaceTest, RecordingThreeRecordsWritesThreeEntries)
{
    connectGauge();
    const QString lcFile = path("rec.otg");
    mpOtg->setRecordFile(lcFile);
    ASSERT_TRUE(mpOtg->isRecording());
    sendRecords(1, 3);
    ASSERT_TRUE(waitRecords(3));
    mpOtg->closeRecordFile();
    EXPECT_FALSE(mpOtg->isRecording());

    const QByteArray lcBytes = readFile(lcFile);
    // Three entries of 8440 bytes, each 8 of header and 8432 of record.
    ASSERT_EQ(lcBytes.size(), 25320);
    // The length is given because the header holds zero bytes, at which a plain C string would
    // end.
    const QByteArray lcHeader("\xAB\x0D\xED\xFE\xF0\x20\x00\x00", 8);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(lcBytes.mid(i * 8440, 8), lcHeader) << "entry " << i;
        EXPECT_EQ(lcBytes.mid(i * 8440 + 8, 8432), recordBytes(makeRecord(static_cast<uint16_t>(1 + i)))) << "entry " << i;
        EXPECT_EQ(recordBytes(*mpReceiver->mvRecords[i]), recordBytes(makeRecord(static_cast<uint16_t>(1 + i))));
    }

    // A record file set again keeps its content and grows.
    mpOtg->setRecordFile(lcFile);
    sendRecords(4, 1);
    ASSERT_TRUE(waitRecords(4));
    mpOtg->closeRecordFile();
    const QByteArray lcGrown = readFile(lcFile);
    ASSERT_EQ(lcGrown.size(), 4 * 8440);
    // The first three entries are unchanged, so the fourth was appended.
    EXPECT_EQ(lcGrown.left(25320), lcBytes);

    // Played back, the file gives the same records.
    mpReceiver->mvRecords.clear();
    mpOtg->setPlaybackFile(lcFile);
    // One call more than there are records: the fifth finds the end of the file and must not
    // deliver anything. No event loop runs before the check, so records are delivered within
    // playOTGData().
    for (int i = 0; i < 5; ++i)
    {
        mpOtg->playOTGData();
    }
    ASSERT_EQ(mpReceiver->mvRecords.size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(recordBytes(*mpReceiver->mvRecords[i]), recordBytes(makeRecord(static_cast<uint16_t>(1 + i))));
    }
}

// A full device: the write fails at once. Recording ends with a report; scans still arrive.
TEST_F(tcOTGInterfaceTest, RecordingOnAFullDeviceStopsWithAnError)
{
    connectGauge();
    // On Linux this device opens normally but fails each write with "no space left", so recording
    // starts and the first entry breaks it.
    mpOtg->setRecordFile(QStringLiteral("/dev/full"));
    ASSERT_TRUE(mpOtg->isRecording());
    sendRecords(1, 2);
    ASSERT_TRUE(waitRecords(2));
    ASSERT_TRUE(waitUntil([&] { return !mpReceiver->mvErrors.isEmpty(); }));
    // Two scans but one error: recording has ended after the first failure, so the second scan is
    // not written.
    EXPECT_EQ(mpReceiver->mvErrors.size(), 1);
    EXPECT_TRUE(mpReceiver->mvErrors[0].startsWith(QStringLiteral("Write error on recording file /dev/full")))
        << mpReceiver->mvErrors[0].toStdString();
    EXPECT_FALSE(mpOtg->isRecording());
}

// A file that reaches its size limit part-way through an entry: the torn entry is cut off.
TEST_F(tcOTGInterfaceTest, RecordingThatHitsTheSizeLimitLeavesWholeEntries)
{
    connectGauge();
    const QString lcFile = path("limited.otg");
    rlimit lcOld {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &lcOld), 0);
    // By default SIGXFSZ ends the process when a write goes past the limit; ignored, the write
    // fails with an error that the interface can handle.
    void (*lpOldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // Starting from a copy keeps the hard limit, without which an unprivileged process could not
    // raise the soft one again.
    rlimit lcLimit = lcOld;
    // 16980 bytes: two whole entries take 16880, so the third has room for 100 of its 8440 bytes.
    lcLimit.rlim_cur = 2 * 8440 + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lcLimit), 0);

    mpOtg->setRecordFile(lcFile);
    sendRecords(1, 3);
    // The result is kept instead of asserted at once: an early return would leave the limit and
    // the ignored signal in force for the whole process.
    const bool lbArrived = waitRecords(3) && waitUntil([&] { return !mpReceiver->mvErrors.isEmpty(); });
    ::setrlimit(RLIMIT_FSIZE, &lcOld);
    std::signal(SIGXFSZ, lpOldHandler);

    ASSERT_TRUE(lbArrived);
    EXPECT_FALSE(mpOtg->isRecording());
    const QByteArray lcBytes = readFile(lcFile);
    // 16880 rather than 16980: the 100 bytes of the third entry are gone.
    ASSERT_EQ(lcBytes.size(), 2 * 8440);
    EXPECT_EQ(lcBytes, entryBytes(makeRecord(1)) + entryBytes(makeRecord(2)));
}
