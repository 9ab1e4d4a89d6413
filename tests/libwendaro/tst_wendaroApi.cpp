// The exported interface against the simulated gauge on loopback.
#include "tcCallbackRecorder.h"
#include "tcSimGauge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// Drives the exported C functions through a handle that talks over loopback TCP to a simulated
// gauge, while a recorder collects the callbacks. The fixture starts the gauge, creates the
// instance and registers the callback table; a test then calls open() to connect. Requests are
// judged by the frames the gauge received, replies by what the recorder holds. Callbacks and
// frames arrive asynchronously, so tests wait for a count or a log line before they compare
// values. The WendaroApiPlain tests at the end do without the fixture and handle their own
// instances.
class WendaroApi : public ::testing::Test
{
protected:
    // The callbacks are registered before any test connects, so the first connection is already
    // counted in mnConnected. A failed ASSERT here makes the framework skip the test body, but
    // TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(mcGauge.start());
        mpHandle = CLCreateInstance();
        ASSERT_NE(mpHandle, nullptr);
        const CLCallbacks table = mcRec.table();
        ASSERT_EQ(CLRegisterCallbacks(mpHandle, &mcRec, &table), 0);
    }
    // The instance goes first, while the gauge and the recorder it reports to still exist. A test
    // that destroys the instance itself has to set mpHandle to null, or it would be destroyed
    // twice.
    void TearDown() override
    {
        CLDestroyInstance(mpHandle);
        mcGauge.stop();
    }
    // An ASSERT that fails in this helper leaves only the helper, not the test that called it, so
    // the test runs on without a connection and its later checks fail as well.
    void open()
    {
        ASSERT_EQ(CLOpenTCPDevice(mpHandle, "127.0.0.1", mcGauge.port()), 0);
        ASSERT_TRUE(mcGauge.waitForClient());
    }
    // A heartbeat round trip: the library has handled everything the gauge sent before it.
    void syncWithGauge()
    {
        // The count is read before the heartbeat is sent; read afterwards, it might already
        // include the answer and the wait would run out.
        const int answers = mcGauge.heartbeatAnswers();
        mcGauge.sendFrame(0x00, 1, {});
        ASSERT_TRUE(waitUntil([&] { return mcGauge.heartbeatAnswers() > answers; }));
    }
    // Uses EXPECT because ASSERT can only stand in functions returning void. If no frame came, the
    // caller gets an empty frame and its own comparisons go on from there.
    tcSimGauge::tsFrame lastFrame(uint8_t anId)
    {
        EXPECT_TRUE(mcGauge.waitForFrame(anId));
        auto v = mcGauge.framesWithId(anId);
        return v.empty() ? tcSimGauge::tsFrame{} : v.back();
    }

    tcSimGauge mcGauge;
    tcCallbackRecorder mcRec;
    CLHandle mpHandle = nullptr;
};

} // namespace

TEST_F(WendaroApi, ConnectConfigureAndStream)
{
    EXPECT_EQ(CLIsTCPConnected(mpHandle), 0);
    EXPECT_EQ(CLStartOtgData(mpHandle, 1, 0), -1);   // nothing is queued while disconnected
    open();
    EXPECT_EQ(CLIsTCPConnected(mpHandle), 1);
    // The connected callback may come later than the return of the open call, so it is awaited,
    // whereas CLIsTCPConnected has to be right at once.
    EXPECT_TRUE(waitUntil([&] { return mcRec.mnConnected == 1; }));
    EXPECT_EQ(CLOpenTCPDevice(mpHandle, "127.0.0.1", mcGauge.port()), -1);   // one client per instance

    ASSERT_EQ(CLReqCfgUnitInfo(mpHandle), 0);
    ASSERT_EQ(CLReqCfgCommunications(mpHandle), 0);
    // Two requests are out, and both replies raise the same counter; below 2, one of the two
    // structs read next might still be empty.
    ASSERT_TRUE(waitUntil([&] { return mcRec.mnConfig >= 2; }));
    const CLUnitInfo unit = mcRec.get(mcRec.mcUnit);
    EXPECT_EQ(unit.size, 56u);
    EXPECT_EQ(unit.serial_number, 12345u);
    EXPECT_STREQ(unit.firmware_version, "FW1.2.3");
    EXPECT_STREQ(unit.model, "OTG-S1");
    const CLCommInfo comm = mcRec.get(mcRec.mcComm);
    EXPECT_EQ(comm.ip_address, 0x7F000001u);
    EXPECT_EQ(comm.port, mcGauge.port());

    EXPECT_EQ(CLSetSLED(mpHandle, 1), 0);
    CLOtgChGain gain{12, 1, 0, 0, 2.5f};
    EXPECT_EQ(CLSetCfgOTGChGain(mpHandle, &gain), 0);
    // The SLED request was sent before the gain on the same connection, so once frame 0x32 is in,
    // frame 0x33 has arrived too.
    ASSERT_TRUE(mcGauge.waitForFrame(0x32));
    EXPECT_EQ(mcGauge.channelGain(1), 2.5f);
    EXPECT_TRUE(mcGauge.sledOn());

    mcRec.mnOtgChannel = 1;
    // The second argument is a bit mask of channels counted from 0: 1u << 1 is 2 and selects
    // channel 1 alone, the channel given to the recorder above.
    ASSERT_EQ(CLStartOtgData(mpHandle, 1u << 1, 1), 0);
    ASSERT_TRUE(waitUntil([&] { return mcRec.mnOtg >= 5; }));
    const CLOtgData r = mcRec.lastOtg();
    EXPECT_EQ(r.channel, 1);
    EXPECT_TRUE(r.status & CL_OTG_STATUS_SLED);
    EXPECT_FALSE(r.status & CL_OTG_STATUS_TRACER);
    EXPECT_EQ(r.inp_gain, 2.5f);
    EXPECT_EQ(r.num_peaks, 3u);
    EXPECT_DOUBLE_EQ(r.peak_pos[1], 2500.0);
    EXPECT_EQ(r.num_samples, 4096u);
    // The gauge fills sample i with (i * 37) % 2000 - 1000. For i = 100 that is 3700 % 2000 =
    // 1700, less 1000, so 700.
    EXPECT_EQ(r.samples[100], int16_t((100 * 37) % 2000 - 1000));
    EXPECT_EQ(mcRec.mnOtgBadChannel, 0);
    EXPECT_EQ(mcRec.mnOrderErrors, 0);
    ASSERT_EQ(CLStopOtgData(mpHandle), 0);
    // Stopping sends an empty channel mask; the call returns before the gauge has necessarily read
    // it, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return mcGauge.channelMask() == 0; }));
}

// Writes eight structures to the gauge, reads ten back and compares them. Most fields stay zero
// and a few get values that differ from each other, so a field written to the wrong offset shows
// up.
TEST_F(WendaroApi, ConfigurationRoundTrips)
{
    open();
    CLGainCfg g{};
    // The whole structure is compared with memcmp later, its size field included, so the size must
    // be set here to match the one in the reply.
    g.size = sizeof g;
    g.mode_a = 2;
    g.mode_b = 3;
    g.value_8 = 9;
    g.value_12 = 1.5f;
    g.value_20 = 4;
    g.value_24[3] = 7.25f;
    CLCalibrationCfg c{};
    // The three arrays get separate ranges, 1 to 4, 10 to 13 and 20 to 26, so a mix-up between
    // them cannot go unnoticed. c.size stays 0, yet the reply comes back with 64.
    for (int i = 0; i < 4; ++i) {
        c.a[i] = float(i + 1);
        c.b[i] = float(i + 10);
    }
    for (int i = 0; i < 7; ++i)
        c.c[i] = float(i + 20);
    CLResponsivityCfg resp{};
    for (int k = 0; k < 16; ++k) {
        resp.x[k] = uint32_t(k);
        resp.y[k] = uint32_t(100 + k);
    }
    CLScanningCfg scan{};
    scan.value[2] = 33;
    scan.flags[3] = 1;
    CLOtgOpInfo op{};
    op.value_4 = 5;
    op.value_8 = 0.125;
    CLFftOpInfo fft{};
    fft.value_8[4] = 8;
    fft.value_20 = -5;
    fft.value_38 = -3;
    fft.value_44 = 2.0f;
    CLPostFilterCfg post{};
    std::strcpy(post.name, "post filter");
    post.pairs[63][1] = 99;
    post.value_336[3] = 42;
    CLPreFilterCfg pre{};
    std::memset(pre.name, 'Z', sizeof pre.name);   // 64 characters, none terminating
    pre.value_68 = 17;

    ASSERT_EQ(CLSetCfgGain(mpHandle, &g), 0);
    ASSERT_EQ(CLSetCfgCalibration(mpHandle, &c), 0);
    ASSERT_EQ(CLSetCfgResponsivity(mpHandle, &resp), 0);
    ASSERT_EQ(CLSetCfgScanning(mpHandle, &scan), 0);
    ASSERT_EQ(CLSetCfgOTGOperational(mpHandle, &op), 0);
    ASSERT_EQ(CLSetCfgFFTOperational(mpHandle, &fft), 0);
    ASSERT_EQ(CLSetCfgPostFilt(mpHandle, 3, &post), 0);
    ASSERT_EQ(CLSetCfgPreFilt(mpHandle, 2, &pre), 0);
    // A null structure is refused with -1. These two kinds are therefore never written here, but
    // they are still read below and their replies count towards the ten.
    EXPECT_EQ(CLSetCfgFZOperational(mpHandle, nullptr), -1);
    EXPECT_EQ(CLSetCfgFringeOperational(mpHandle, nullptr), -1);
    // The pre-filter write went out last. Its arrival means the seven writes before it have
    // arrived as well, so the reads below are answered with the new values.
    ASSERT_TRUE(mcGauge.waitForFrame(0x5C));

    // The list needs one common function pointer type, which works because these eight take the
    // handle alone. The two filter reads also take an index and are called separately.
    for (auto req : {CLReqCfgGain, CLReqCfgCalibration, CLReqCfgResponsivity, CLReqCfgScanning,
                     CLReqCfgOTGOperational, CLReqCfgFFTOperational, CLReqCfgFZOperational, CLReqCfgFringeOperational})
        ASSERT_EQ(req(mpHandle), 0);
    ASSERT_EQ(CLReqCfgPostFilt(mpHandle, 3), 0);
    ASSERT_EQ(CLReqCfgPreFilt(mpHandle, 2), 0);
    // Eight requests from the loop and the two filter reads make ten replies; the recorder's
    // copies are read only after the last one is in.
    ASSERT_TRUE(waitUntil([&] { return mcRec.mnConfig >= 10; }));

    const CLGainCfg g2 = mcRec.get(mcRec.mcGain);
    EXPECT_EQ(std::memcmp(&g, &g2, sizeof g), 0);
    const CLCalibrationCfg c2 = mcRec.get(mcRec.mcCal);
    EXPECT_EQ(c2.size, 64u);
    EXPECT_EQ(c2.a[3], 4.0f);
    EXPECT_EQ(c2.b[0], 10.0f);
    EXPECT_EQ(c2.c[3], 23.0f);
    EXPECT_EQ(c2.c[4], 0.0f);   // only C[0..3] travel to the gauge
    const CLResponsivityCfg r2 = mcRec.get(mcRec.mcResp);
    // One comparison covers both arrays: it starts at x and runs on for the size of x and y
    // together, so it relies on y lying directly behind x in the structure.
    EXPECT_EQ(std::memcmp(resp.x, r2.x, sizeof resp.x + sizeof resp.y), 0);
    EXPECT_EQ(mcRec.get(mcRec.mcScan).value[2], 33u);
    EXPECT_EQ(mcRec.get(mcRec.mcScan).flags[3], 1);
    EXPECT_EQ(mcRec.get(mcRec.mcOtgOp).value_8, 0.125);
    const CLFftOpInfo f2 = mcRec.get(mcRec.mcFft);
    EXPECT_EQ(f2.value_8[4], 8);
    EXPECT_EQ(f2.value_20, -5);
    EXPECT_EQ(f2.value_38, -3);
    EXPECT_EQ(f2.value_44, 2.0f);
    const CLPostFilterCfg p2 = mcRec.get(mcRec.mcPost);
    EXPECT_EQ(mcRec.get(mcRec.mnPostIndex), 3u);
    EXPECT_STREQ(p2.name, "post filter");
    EXPECT_EQ(p2.pairs[63][1], 99);
    EXPECT_EQ(p2.value_336[3], 42u);
    const CLPreFilterCfg q2 = mcRec.get(mcRec.mcPre);
    EXPECT_EQ(mcRec.get(mcRec.mnPreIndex), 2u);
    EXPECT_EQ(std::strlen(q2.name), 63u);   // 63 characters and a zero went out
    EXPECT_EQ(q2.value_68, 17u);
}

TEST_F(WendaroApi, ExactRequestFrames)
{
    open();
    // Each case pairs a call with the id, major version and payload bytes it must put on the wire.
    // Numbers go out low byte first: 0x1234 becomes 34 12 00 00, and 1.0f becomes 00 00 80 3F.
    // Flags are reduced to 0 or 1: 2 is sent as 1, while 256 cast to uint8_t is already 0. The
    // leading 12 of the gain structure is not sent. Starting raw data with 0 still differs from
    // stopping it, in the second byte.
    struct tsCase {
        const char* name;
        std::function<int32_t()> call;
        uint8_t id, major;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"sled 256", [&] { volatile int v = 256; return CLSetSLED(mpHandle, uint8_t(v)); }, 0x33, 1, {0, 0, 0, 0}},
        {"sled 2", [&] { return CLSetSLED(mpHandle, 2); }, 0x33, 1, {1, 0, 0, 0}},
        {"tracer", [&] { return CLSetTracer(mpHandle, 1); }, 0x34, 1, {1, 0, 0, 0}},
        {"low res", [&] { return CLSetLowResFFT(mpHandle, 0); }, 0x35, 1, {0, 0, 0, 0}},
        {"raw start 0", [&] { return CLStartRawData(mpHandle, 0); }, 0x48, 1, {0, 1, 0, 0}},
        {"raw stop", [&] { return CLStopRawData(mpHandle); }, 0x48, 1, {0, 0, 0, 0}},
        {"spec stop", [&] { return CLStopSpectrumData(mpHandle); }, 0x45, 2, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"otg stop", [&] { return CLStopOtgData(mpHandle); }, 0x46, 1, {0, 0, 0, 0}},
        {"dac", [&] { return CLSetDACValue(mpHandle, 2, 0x1234); }, 0x2E, 1, {2, 0, 0, 0, 0x34, 0x12, 0, 0}},
        {"gain", [&] { CLOtgChGain g{12, 3, 1, 0, 1.0f}; return CLSetCfgOTGChGain(mpHandle, &g); }, 0x32, 1,
         {3, 0, 0, 1, 0, 0, 0x80, 0x3F}},
        {"power null", [&] { return CLPowerNull(mpHandle); }, 0x04, 1, {}},
        {"save", [&] { return CLCommitToXML(mpHandle); }, 0x07, 1, {}},
        {"post filter read", [&] { return CLReqCfgPostFilt(mpHandle, 6); }, 0x69, 1, {6, 0, 0, 0}},
    };
    for (auto& c : cases) {
        // Several cases share an id, 0x33 and 0x48 for example. Without clearing, lastFrame()
        // could return at once with the frame of an earlier case.
        mcGauge.clearFrames();
        ASSERT_EQ(c.call(), 0) << c.name;
        const auto f = lastFrame(c.id);
        EXPECT_EQ(f.major, c.major) << c.name;
        EXPECT_EQ(f.minor, 0) << c.name;
        EXPECT_EQ(f.payload, c.payload) << c.name;
    }
    // Power null answers through its callback.
    EXPECT_TRUE(waitUntil([&] { return mcRec.mnPowerNull == 1; }));
    EXPECT_EQ(mcRec.mnPowerNullValue, 0.5f);

    // The sequence byte counts every frame and wraps from 255 to 0.
    mcGauge.clearFrames();
    // 300 frames are more than the 256 values of the sequence byte, so at least one wrap falls
    // within the run wherever the count stands at the start.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(CLCommitToXML(mpHandle), 0);
    ASSERT_TRUE(mcGauge.waitForFrame(0x07, 5000, 300));
    const auto frames = mcGauge.framesWithId(0x07);
    // The sum is an int, so 255 + 1 gives 256; the cast brings it back to 0, the value the frame
    // after the wrap carries.
    for (size_t i = 1; i < frames.size(); ++i)
        ASSERT_EQ(uint8_t(frames[i - 1].seq + 1), frames[i].seq);
}

TEST_F(WendaroApi, HeartbeatsAreAnswered)
{
    open();
    mcGauge.setHeartbeatInterval(30);
    EXPECT_TRUE(waitUntil([&] { return mcGauge.heartbeatAnswers() >= 5; }));
    EXPECT_EQ(mcGauge.framesWithId(0x00).front().payload.size(), 0u);
}

// The test opens the connection once; after each drop the library reconnects by itself and reports
// connected again. The stream does not resume on its own, so it is requested anew each time.
TEST_F(WendaroApi, ReconnectsAfterTheGaugeDropsTheConnection)
{
    open();
    ASSERT_EQ(CLStartOtgData(mpHandle, 1, 0), 0);
    ASSERT_TRUE(waitUntil([&] { return mcRec.mnOtg >= 2; }));
    const tcSimGauge::teDrop drops[] = {tcSimGauge::eDropClean, tcSimGauge::eDropMidFrame, tcSimGauge::eDropReset};
    // Starts at 1 for the connection made by open() and rises by one per drop, so an extra or a
    // missing reconnect keeps the counts from matching.
    int expectedConnections = 1;
    for (auto how : drops) {
        mcGauge.dropClient(how);
        ++expectedConnections;
        ASSERT_TRUE(waitUntil([&] { return mcRec.mnConnected == expectedConnections; }, 15000)) << int(how);
        EXPECT_EQ(CLIsTCPConnected(mpHandle), 1);
        // The new connection starts clean: the stream is requested again and records arrive whole.
        mcRec.resetOrder();
        // Records of the previous connection are already in this count; only three more than that
        // prove the new stream is running.
        const int before = mcRec.mnOtg;
        ASSERT_EQ(CLStartOtgData(mpHandle, 1, 0), 0);
        ASSERT_TRUE(waitUntil([&] { return mcRec.mnOtg >= before + 3; })) << int(how);
        EXPECT_EQ(mcRec.lastOtg().num_samples, 4096u);
        EXPECT_EQ(mcRec.mnOrderErrors, 0);
    }
    // A clean close and a close in the middle of a frame both reach the library as an orderly end
    // of the stream, hence the same text. A reset is a receive error whose system text varies, so
    // only its beginning is compared.
    const auto reasons = mcRec.reasons();
    ASSERT_EQ(reasons.size(), 3u);
    EXPECT_EQ(reasons[0], "Server Closed");
    EXPECT_EQ(reasons[1], "Server Closed");
    EXPECT_EQ(reasons[2].rfind("Receive Failed - ", 0), 0u) << reasons[2];
}

// Sends two blocks of a three-block message, drops the connection and sends the third block on the
// new one. That block must not complete the old half, but the full set sent afterwards must be
// delivered.
TEST_F(WendaroApi, HalfTransferDoesNotSurviveReconnect)
{
    open();
    // 8 header bytes and 20000 two-byte samples make 40008 bytes. In blocks of 16320 that is 16320
    // + 16320 + 7368, so three blocks.
    std::vector<uint8_t> inner(8 + 2 * 20000, 0);
    inner[1] = 1;
    const uint32_t n = 20000;
    std::memcpy(inner.data() + 4, &n, 4);
    // Blocks 0 and 1 of three, then the connection drops.
    const uint32_t idWord = (0xA7u << 24) | uint32_t(inner.size());
    // Puts 14 bytes in front of each slice: id and length word at 0, the value 9 at 6, block index
    // at 8, block count at 10 and slice length at 12. The value 9 is the same before and after the
    // drop, so block 2 fits the abandoned half exactly and only discarding that half keeps it out.
    auto block = [&](uint16_t anIndex) {
        const size_t off = size_t(anIndex) * 16320;
        const size_t len = std::min<size_t>(16320, inner.size() - off);
        std::vector<uint8_t> p(14 + len, 0);
        std::memcpy(p.data(), &idWord, 4);
        p[6] = 9;
        p[8] = uint8_t(anIndex);
        p[10] = 3;
        std::memcpy(p.data() + 12, &len, 2);
        std::memcpy(p.data() + 14, inner.data() + off, len);
        return p;
    };
    mcGauge.sendFrame(0x02, 1, block(0));
    mcGauge.sendFrame(0x02, 1, block(1));
    // The log counts blocks from 1, so index 1 appears as block 2. Waiting for it makes sure the
    // library holds both blocks before the connection goes.
    ASSERT_TRUE(waitUntil([&] { return mcRec.hasLog("block:2 of 3"); }));
    mcGauge.dropClient();
    ASSERT_TRUE(waitUntil([&] { return mcRec.mnConnected == 2; }, 15000));
    ASSERT_TRUE(mcGauge.waitForClient());
    mcGauge.sendFrame(0x02, 1, block(2));
    // The heartbeat follows the lone block on the same connection; once it is answered, that block
    // has been handled and the raw count can be checked.
    mcGauge.sendFrame(0x00, 1, {});
    ASSERT_TRUE(mcGauge.waitForFrame(0x00));
    EXPECT_EQ(mcRec.mnRaw, 0);
    // Preset to 1 to show that a call with nothing to deliver still clears the caller's buffer.
    uint16_t buf[4] = {1, 1, 1, 1};
    EXPECT_EQ(CLGetRawData(mpHandle, buf, 4), -1);
    EXPECT_EQ(buf[3], 0);
    // The whole message on the new connection goes through.
    for (uint16_t i = 0; i < 3; ++i)
        mcGauge.sendFrame(0x02, 1, block(i));
    EXPECT_TRUE(waitUntil([&] { return mcRec.mnRaw == 1; }));
}

TEST_F(WendaroApi, RawDataAndSpectraThroughTransportBlocks)
{
    open();
    mcGauge.setRawSampleCount(12000);   // 24008 bytes: two blocks
    ASSERT_EQ(CLStartRawData(mpHandle, 100), 0);
    ASSERT_TRUE(waitUntil([&] { return mcRec.mnRaw == 1; }));
    {
        // Callbacks fill these vectors while the test runs, so they are read under the recorder's
        // lock. The block ends early to release it before the following waits.
        std::lock_guard<std::mutex> g(mcRec.mcLock);
        ASSERT_EQ(mcRec.mvRawSamples.size(), 12000u);
        EXPECT_EQ(mcRec.mvRawSamples[11999], 11999);
    }
    std::vector<uint16_t> buf(20000, 7);
    // The return value is the number of samples in the message, 12000, not the 20000 the buffer
    // could take.
    EXPECT_EQ(CLGetRawData(mpHandle, buf.data(), int32_t(buf.size())), 12000);
    EXPECT_EQ(buf[5], 5);
    EXPECT_EQ(CLGetRawData(mpHandle, buf.data(), 10), -1);   // each message is delivered once
    EXPECT_EQ(buf[5], 0);

    CLMeasurement m;
    EXPECT_EQ(CLGetMeas(mpHandle, &m), -1);
    ASSERT_EQ(CLStartSpectrumData(mpHandle, 11, 22, 0), 0);
    ASSERT_TRUE(waitUntil([&] { return mcRec.mnSpectrum == 1; }));
    // Checked without a wait: the measurement has to be delivered no later than the spectrum it
    // comes with.
    EXPECT_EQ(mcRec.mnMeasurement, 1);
    EXPECT_EQ(mcRec.mnOrderErrors, 0);
    {
        std::lock_guard<std::mutex> g(mcRec.mcLock);
        ASSERT_EQ(mcRec.mvSpectrumPoints.size(), 5000u);
        // Point i has the value i / 2, so the last of 5000 points is 4999 / 2 = 2499.5.
        EXPECT_EQ(mcRec.mvSpectrumPoints[4999], 2499.5f);
    }
    ASSERT_EQ(CLGetMeas(mpHandle, &m), 0);
    EXPECT_EQ(m.wavelength, 1310.5);
    double wlen = 0;
    // Unlike raw data, a measurement stays available after it was read: this call still finds the
    // one CLGetMeas has just returned.
    EXPECT_EQ(CLGetMeasWLen(mpHandle, &wlen), 0);
    EXPECT_EQ(wlen, 1310.5);
}

// Sends a series of malformed frames on one connection and expects a log line for them, no data
// callback and a link that stays up. A well-formed heartbeat closes the series, and its answer
// shows that the library got through all of it.
TEST_F(WendaroApi, HostileFramesAreDroppedAndReported)
{
    open();
    auto le32 = [](std::vector<uint8_t>& v, size_t off, uint32_t x) { std::memcpy(v.data() + off, &x, 4); };
    // A plain spectrum claiming far more points than it carries.
    std::vector<uint8_t> spec(128 + 16, 0);
    le32(spec, 120, 0x40000000u);
    mcGauge.sendFrame(0xA9, 2, spec);
    // A raw-data message whose count overflows 32-bit arithmetic.
    std::vector<uint8_t> raw(8 + 16, 0);
    raw[1] = 1;
    // At two bytes a sample, 0x80000000 samples are 2^32 bytes, which is 0 in 32 bits. A length
    // check done in that width would see 8 + 0 bytes and accept the 24 that were sent.
    le32(raw, 4, 0x80000000u);
    mcGauge.sendFrame(0xA7, 1, raw);
    // A measurement shorter than its layout, a reply shorter than its layout.
    mcGauge.sendFrame(0xA3, 2, std::vector<uint8_t>(20, 1));
    mcGauge.sendFrame(0x91, 1, std::vector<uint8_t>(30, 1));
    // A transport block count of 65535 for an 8-byte message and a block lying about its bytes.
    std::vector<uint8_t> t(14 + 8, 0);
    le32(t, 0, (0xA7u << 24) | 8u);
    t[10] = 0xFF;
    t[11] = 0xFF;
    t[12] = 8;
    mcGauge.sendFrame(0x02, 1, t);
    // The block announces 100 bytes, in the total as well as in its own length field, but carries
    // 4.
    std::vector<uint8_t> lie(14 + 4, 0);
    le32(lie, 0, (0xA7u << 24) | 100u);
    lie[10] = 1;
    lie[12] = 100;
    mcGauge.sendFrame(0x02, 1, lie);
    // Unknown id, unterminated error report, an id with the wrong version.
    mcGauge.sendFrame(0x10, 0, {1, 2});
    mcGauge.sendFrame(0xFE, 1, {'b', 'a', 'd'});
    mcGauge.sendFrame(0x91, 2, std::vector<uint8_t>(88, 0));
    mcGauge.sendFrame(0x00, 1, {});
    ASSERT_TRUE(mcGauge.waitForFrame(0x00));
    ASSERT_TRUE(waitUntil([&] { return mcRec.hasLog("TCP RX ERROR_REPORT - bad\n"); }));
    EXPECT_TRUE(mcRec.hasLog("Received unhandled msg id 0x10 - UNKNOWN"));
    EXPECT_TRUE(mcRec.hasLog("TCP RX SPECTRUM_RESP dropped"));
    EXPECT_TRUE(mcRec.hasLog("TCP RX RAW_DATA_RESP dropped"));
    EXPECT_TRUE(mcRec.hasLog("TCP RX MEASUREMENT dropped"));
    EXPECT_TRUE(mcRec.hasLog("TCP RX UNIT_INFO_RESP dropped"));
    // The counters only go up from 0, so a sum of 0 means that each of the four is 0.
    EXPECT_EQ(mcRec.mnSpectrum + mcRec.mnRaw + mcRec.mnMeasurement + mcRec.mnConfig, 0);
    EXPECT_EQ(CLIsTCPConnected(mpHandle), 1);
    CLMessageStats stats{};
    stats.size = sizeof stats;
    EXPECT_EQ(CLGetMessageStats(mpHandle, &stats), 0);
    EXPECT_EQ(stats.seconds, 15u);
}

TEST_F(WendaroApi, StreamSurvivesFaultInjection)
{
    open();
    const uint32_t faults[] = {tcSimGauge::eSplitWrites, tcSimGauge::eMergeWrites, tcSimGauge::eGarbage,
                               tcSimGauge::eSplitWrites | tcSimGauge::eGarbage | tcSimGauge::eMergeWrites};
    mcGauge.setRecordRate(500);
    // Mask 0x5 sets bits 0 and 2, so two channels are streamed.
    ASSERT_EQ(CLStartOtgData(mpHandle, 0x5, 0), 0);
    for (uint32_t f : faults) {
        mcGauge.setFaults(f);
        mcRec.resetOrder();
        const int before = mcRec.mnOtg;
        ASSERT_TRUE(waitUntil([&] { return mcRec.mnOtg >= before + 20; })) << f;
        EXPECT_EQ(mcRec.mnOrderErrors, 0) << f;
        // The last of 4096 samples shows that the record is whole: 4095 * 37 = 151515, modulo 2000
        // is 1515, less 1000 is 515.
        EXPECT_EQ(mcRec.lastOtg().samples[4095], int16_t((4095 * 37) % 2000 - 1000)) << f;
    }
    // Wrong versions, short payloads and lying counts: records are dropped, the link stays.
    for (uint32_t f : {uint32_t(tcSimGauge::eWrongVersion), uint32_t(tcSimGauge::eShortPayload),
                       uint32_t(tcSimGauge::eLyingCounts)}) {
        mcGauge.setFaults(f);
        const uint64_t sent = mcGauge.recordsSent();
        // Progress is measured by the gauge's own count of sent records, because the library is
        // expected to deliver none that could be waited for.
        ASSERT_TRUE(waitUntil([&] { return mcGauge.recordsSent() >= sent + 5; }));
        syncWithGauge();   // every record sent before the fault took effect has been handled
        const int before = mcRec.mnOtg;
        const uint64_t sent2 = mcGauge.recordsSent();
        ASSERT_TRUE(waitUntil([&] { return mcGauge.recordsSent() >= sent2 + 10; }));
        syncWithGauge();
        EXPECT_EQ(mcRec.mnOtg, before) << f;
    }
    EXPECT_TRUE(mcRec.hasLog("TCP RX OTG_DATA_RESP dropped"));
    mcGauge.setFaults(0);
    // Taken after the faults are switched off: five more records prove that the stream recovers on
    // the connection it already had.
    const int before = mcRec.mnOtg;
    EXPECT_TRUE(waitUntil([&] { return mcRec.mnOtg >= before + 5; }));
    EXPECT_EQ(CLIsTCPConnected(mpHandle), 1);
    EXPECT_EQ(mcRec.mnDisconnected, 0);
}

TEST_F(WendaroApi, StalledGaugeFailsTheSendAndDisconnects)
{
    open();
    mcGauge.setFaults(tcSimGauge::eStallReader);
    // Three threads fill the socket; every one of them ends with -1, and the
    // connection is closed and reported exactly once.
    std::atomic<int> failed{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t)
        senders.emplace_back([&] {
            CLPostFilterCfg post{};
            int32_t result = 0;
            // The loop ends at the first refused send; the bound merely keeps the test finite
            // should the socket never fill up.
            for (int i = 0; i < 200000 && result == 0; ++i)
                result = CLSetCfgPostFilt(mpHandle, 1, &post);
            // Adds 1 only if the thread ended with -1. A thread that used up its rounds with 0
            // adds nothing, and the total misses 3.
            failed += result == -1;
        });
    for (auto& t : senders)
        t.join();
    EXPECT_EQ(failed, 3);
    ASSERT_TRUE(waitUntil([&] { return mcRec.mnDisconnected >= 1; }));
    EXPECT_EQ(mcRec.reasons().size(), 1u);
    EXPECT_EQ(mcRec.reasons().front(), "Send Failed Too Many Retries");
    mcGauge.setFaults(0);
    // Nobody calls open again: once the gauge reads, the library's own reconnect has to bring up a
    // second connection.
    EXPECT_TRUE(waitUntil([&] { return mcRec.mnConnected >= 2; }, 15000));
}

TEST_F(WendaroApi, DestroyWhileStreaming)
{
    open();
    mcGauge.setRecordRate(0);
    ASSERT_EQ(CLStartOtgData(mpHandle, 0xF, 0), 0);
    ASSERT_TRUE(waitUntil([&] { return mcRec.mnOtg >= 1000; }));
    ASSERT_EQ(CLDestroyInstance(mpHandle), 0);
    // Keeps TearDown from destroying the instance again; a null handle is accepted there.
    mpHandle = nullptr;
    const auto reasons = mcRec.reasons();
    // Read without waiting, since the disconnect has to be reported before CLDestroyInstance
    // returns.
    ASSERT_EQ(reasons.size(), 1u) << reasons.front();
    EXPECT_EQ(reasons.back(), "destructor");
    // No callback after destruction: the gauge streams on until it sees the connection
    // gone, and nothing it sent meanwhile reaches the callbacks.
    const int after = mcRec.mnOtg;
    ASSERT_TRUE(waitUntil([&] { return !mcGauge.isClientConnected(); }));
    EXPECT_EQ(mcRec.mnOtg, after);
}

// Four threads send 200 requests each through one handle while records stream in. Bytes of two
// frames mixed together would cost the gauge at least one of them, so all 800 must arrive and all
// 800 must be answered.
TEST_F(WendaroApi, SendsFromSeveralThreadsNeverInterleave)
{
    open();
    ASSERT_EQ(CLStartOtgData(mpHandle, 1, 0), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                CLReqCfgUnitInfo(mpHandle);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(mcGauge.waitForFrame(0x5E, 8000, 800));
    EXPECT_TRUE(waitUntil([&] { return mcRec.mnConfig >= 800; }));
}

TEST(WendaroApiPlain, VersionRegistrationAndStats)
{
    char buf[40];
    std::memset(buf, 'x', sizeof buf);
    // The return value is the length of the version text, not the number of bytes copied. With a
    // limit of 3 it is still 5, and the copy "5.3" has no terminating zero: buf[3] keeps its 'x'.
    EXPECT_EQ(CLGetDllVersion(buf, 40), 5);
    EXPECT_STREQ(buf, "5.3.0");
    EXPECT_EQ(buf[39], 0);   // a bounded copy of the whole length, zero-filled after the text
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(CLGetDllVersion(buf, 3), 5);
    EXPECT_EQ(std::string(buf, 4), "5.3x");

    CLHandle h = CLCreateInstance();
    tcCallbackRecorder rec;
    CLCallbacks t = rec.table();
    // The size field tells the library how much of the table to use, so a shorter table registers
    // only the leading callbacks.
    t.size = 16;   // log and error only
    ASSERT_EQ(CLRegisterCallbacks(h, &rec, &t), 0);
    CLCallbacks bad = rec.table();
    bad.size = 200;
    EXPECT_EQ(CLRegisterCallbacks(h, &rec, &bad), -1);
    // Back to 192, so that this time the version is what gets refused.
    bad.size = 192;
    bad.version = 1;
    EXPECT_EQ(CLRegisterCallbacks(h, &rec, &bad), -1);
    // Stopping goes through the same path as starting, which is why the log line says
    // start_otg_data. The call has no connection, and the line is written nonetheless.
    CLStopOtgData(h);   // the table registered before the refused ones still logs
    EXPECT_TRUE(rec.hasLog("tcWendaroDllObj - start_otg_data\n"));

    CLMessageStats s;
    std::memset(&s, 0xEE, sizeof s);
    // A wrong size is refused, yet the structure is overwritten: size becomes 0 and seconds 1. A
    // caller must therefore set size again before every new try.
    s.size = 40;
    EXPECT_EQ(CLGetMessageStats(h, &s), -1);
    EXPECT_EQ(s.size, 0u);
    EXPECT_EQ(s.seconds, 1u);
    EXPECT_EQ(s.otg_per_s, 0.0f);
    EXPECT_EQ(CLGetMeas(h, nullptr), -1);
    uint16_t raw[2] = {5, 5};
    EXPECT_EQ(CLGetRawData(h, raw, 0), -1);
    EXPECT_EQ(CLGetRawData(h, raw, 2), -1);
    EXPECT_EQ(raw[1], 0);
    EXPECT_EQ(CLDestroyInstance(h), 0);
    EXPECT_EQ(CLDestroyInstance(nullptr), 0);
}

// Log lines go to one target for the whole process, the instance created last, whichever handle
// was called. Destroying that instance clears the target and does not hand it back to an older
// one.
TEST(WendaroApiPlain, LogTargetIsTheNewestInstance)
{
    tcCallbackRecorder first, second;
    CLHandle a = CLCreateInstance();
    CLCallbacks ta = first.table();
    CLRegisterCallbacks(a, &first, &ta);
    CLHandle b = CLCreateInstance();
    CLCallbacks tb = second.table();
    CLRegisterCallbacks(b, &second, &tb);
    CLStartOtgData(a, 1, 0);   // logs through the newest instance
    EXPECT_TRUE(second.hasLog("start_otg_data"));
    EXPECT_FALSE(first.hasLog("start_otg_data"));
    CLDestroyInstance(b);
    CLStopOtgData(a);   // no target any more: the line reaches nobody
    EXPECT_FALSE(first.hasLog("start_otg_data"));
    CLDestroyInstance(a);
}

TEST(WendaroApiPlain, OpenFailsWithoutAGauge)
{
    // A refused connection (SO_ERROR) and a host name both end after the wait with -1.
    tcSimGauge closed;
    // Starting and stopping a gauge yields a port that was free a moment ago and has no listener
    // now.
    ASSERT_TRUE(closed.start());
    const uint16_t port = closed.port();
    closed.stop();
    CLHandle a = CLCreateInstance();
    // Created second and therefore the log target, which is why the recorder is registered with b.
    CLHandle b = CLCreateInstance();
    tcCallbackRecorder rec;
    CLCallbacks t = rec.table();
    CLRegisterCallbacks(b, &rec, &t);
    int32_t ra = 0, rb = 0;
    // Each open waits out its full 10000 ms, so the two run side by side and the test takes one
    // wait instead of two. Each thread uses its own handle and its own result.
    std::thread ta([&] { ra = CLOpenTCPDevice(a, "localhost", port); });
    std::thread tb([&] { rb = CLOpenTCPDevice(b, "127.0.0.1", port); });
    ta.join();
    tb.join();
    EXPECT_EQ(ra, -1);
    EXPECT_EQ(rb, -1);
    EXPECT_EQ(CLIsTCPConnected(b), 0);
    EXPECT_TRUE(rec.hasLog("Connect Failed\n"));
    EXPECT_TRUE(rec.hasLog("failed to connect within 10000 mS timeout"));
    CLDestroyInstance(a);
    CLDestroyInstance(b);
}
