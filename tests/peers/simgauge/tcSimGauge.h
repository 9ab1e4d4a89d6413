// tcSimGauge: a simulated optical thickness gauge for tests and benchmarks.
// It speaks the gauge's framed TCP protocol with its own small codec (it shares
// no code with libwendaro) and serves one client at a time.
//
//   tcSimGauge gauge;
//   gauge.start();                     // listens on 127.0.0.1, port picked by the system
//   uint16_t port = gauge.port();      // give this to CLOpenTCPDevice
//   gauge.setRecordRate(0);            // 0: OTG records as fast as possible; default 19.8 Hz per channel
//   gauge.setHeartbeatInterval(500);   // ms, 0 (default) sends none; heartbeatAnswers() counts replies
//   gauge.setRecordSource(fn);         // fills each record (e.g. from a simulated stage's position)
//   gauge.setFaults(tcSimGauge::eSplitWrites | tcSimGauge::eGarbage);
//   gauge.waitForFrame(0x46);          // waits (5 s) until the client sent REQ_OTG_DATA
//   gauge.dropClient(tcSimGauge::eDropMidFrame);   // the client reconnects by itself
//   gauge.stop();                      // also done by the destructor
//
// Behaviour: every GET_ is answered with its reply (the stored SET_ payload when the
// client wrote one, else a default); REQ_OTG_DATA starts (mask != 0) or stops the
// OTG stream, one record per set channel bit per period; SET_SLED / SET_TRACER set
// status bits 4 / 5 of later records; SET_CHANNEL_GAIN sets inp_gain of that channel;
// PERF_POWERNULL answers POWERNULL_RESULT; REQ_RAW_DATA and REQ_SPEC_DATA (start
// forms) answer one raw-data or spectrum message cut into TRANSPORT_MSG blocks.
// Every frame received is recorded (frames(), waitForFrame()). sendFrame(),
// sendBytes() and sendTransport() inject arbitrary traffic.
#ifndef TCSIMGAUGE_H
#define TCSIMGAUGE_H

#include "wendaro.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class tcSimGauge
{
public:
    struct tsFrame {
        uint8_t id = 0;
        uint8_t seq = 0;
        uint8_t major = 0;
        uint8_t minor = 0;
        std::vector<uint8_t> payload;
    };

    // Fault switches, or-ed together (setFaults).
    enum teFault : uint32_t {
        eSplitWrites = 1u << 0,   // every write cut into pieces of 1 to 7 bytes
        eMergeWrites = 1u << 1,   // frames held back and written several at once
        eGarbage = 1u << 2,       // junk bytes (never a frame start) between frames
        eWrongVersion = 1u << 3,  // replies and records carry major version + 1
        eShortPayload = 1u << 4,  // replies and records cut to half their payload
        eLyingCounts = 1u << 5,   // records claim 20 peaks and 5000 samples but carry 100 samples
        eStallReader = 1u << 6,   // the gauge stops reading what the client sends
        eRefuseAccept = 1u << 7,  // connections are accepted and closed at once
    };

    enum teDrop {
        eDropClean,     // close
        eDropReset,     // close with a reset (SO_LINGER 0)
        eDropMidFrame,  // write half of an OTG record, then close
    };

    tcSimGauge();
    ~tcSimGauge();
    tcSimGauge(const tcSimGauge&) = delete;
    tcSimGauge& operator=(const tcSimGauge&) = delete;

    bool start(uint16_t arPort = 0, const std::string& arBindAddress = "127.0.0.1");
    void stop();
    uint16_t port() const { return mnPort; }
    std::string bindAddress() const { return mcBindAddress; }

    // Streaming.
    void setRecordRate(double anHz);           // per requested channel; 0: as fast as possible
    void setOtgTemplate(const CLOtgData& acRecord);  // peaks, samples, gains of every record
    // Called on the gauge's thread for every record with the template's copy for that channel;
    // it may change anything (peaks, samples, scaling). Channel, scan index, the gain the
    // client set and the laser bits are put in afterwards. An empty function: the template.
    using tfRecordSource = std::function<void(int anChannel, CLOtgData& arRecord)>;
    void setRecordSource(tfRecordSource afSource);
    void setHeartbeatInterval(int anMs);
    void setFaults(uint32_t anMask) { mnFaults = anMask; }
    uint32_t faults() const { return mnFaults; }

    // Replies. arGetId is the GET_ id (0x5E..0x6B); a filter reply is keyed by its index too.
    void setReplyPayload(uint8_t anGetId, const std::vector<uint8_t>& acPayload, uint32_t anIndex = 0);
    void setUnitInfo(uint32_t anSerial, const std::string& arFirmware, const std::string& arArm,
                     const std::string& arDsp, const std::string& arModel);
    void setPowerNullResult(float anValue) { mnPowerNull = anValue; }
    void setRawSampleCount(uint32_t anCount) { mnRawCount = anCount; }
    void setSpectrumPointCount(uint32_t anCount) { mnSpectrumCount = anCount; }

    // Injection: raw bytes, a framed message or a message cut into transport blocks.
    bool sendBytes(const std::vector<uint8_t>& acBytes);
    bool sendFrame(uint8_t anId, uint8_t anMajor, const std::vector<uint8_t>& acPayload, uint8_t anMinor = 0);
    bool sendTransport(uint8_t anInnerId, const std::vector<uint8_t>& acInner, uint16_t anTransferId = 1,
                       uint32_t anBlockBytes = 16320);
    void dropClient(teDrop aeHow = eDropClean);

    // Observation.
    bool isClientConnected() const { return mbClientUp; }
    bool waitForClient(int anTimeoutMs = 5000) const;
    int connections() const { return mnConnections; }
    std::vector<tsFrame> frames() const;
    std::vector<tsFrame> framesWithId(uint8_t anId) const;
    void clearFrames();
    bool waitForFrame(uint8_t anId, int anTimeoutMs = 5000, size_t anCount = 1) const;
    int heartbeatAnswers() const { return mnHeartbeatAnswers; }
    uint64_t recordsSent() const { return mnRecordsSent; }
    uint16_t channelMask() const { return mnChannelMask; }
    bool sledOn() const { return mbSled; }
    bool tracerOn() const { return mbTracer; }
    float channelGain(int anChannel) const;

    // Frame codec of the gauge side (independent of the library's).
    static std::vector<uint8_t> frameBytes(uint8_t anId, uint8_t anSeq, uint8_t anMajor, uint8_t anMinor,
                                           const std::vector<uint8_t>& acPayload);
    static std::vector<uint8_t> otgPayload(const CLOtgData& acRecord, uint32_t anSampleLimit = 4096);

private:
    void run();
    void acceptClient();
    void readClient();
    void parseInput();
    void handleFrame(const tsFrame& acFrame);
    void answerGet(const tsFrame& acFrame);
    void storeSet(const tsFrame& acFrame);
    void streamTick();
    void sendRecords(int anRounds);
    void sendHeartbeat();
    // abBatch: the frame may wait in the output for the next ones (a stream of records goes
    // out in large writes, as a gauge's network stack would send it); flushed at 256 KiB.
    bool sendMessage(uint8_t anId, uint8_t anMajor, std::vector<uint8_t> acPayload, bool abFaultable,
                     bool abBatch = false);
    bool writeAll(const uint8_t* apData, size_t anLength);
    bool flush();
    void closeClient(bool abReset);
    void serveDropRequest();
    std::vector<uint8_t> replyFor(uint8_t anGetId, uint32_t anIndex);
    std::vector<uint8_t> garbage();

    std::string mcBindAddress;
    uint16_t mnPort = 0;
    int mnListenFd = -1;
    int mnClientFd = -1;
    int mnWake[2] = {-1, -1};
    std::thread mcThread;
    std::atomic<bool> mbStop{false};
    std::atomic<bool> mbClientUp{false};
    std::atomic<int> mnConnections{0};
    std::atomic<uint32_t> mnFaults{0};
    std::atomic<int> mnHeartbeatMs{0};
    std::atomic<double> mnRateHz{1.0 / 0.050505053};
    std::atomic<float> mnPowerNull{0.5f};
    std::atomic<uint32_t> mnRawCount{3000};
    std::atomic<uint32_t> mnSpectrumCount{5000};
    std::atomic<int> mnHeartbeatAnswers{0};
    std::atomic<uint64_t> mnRecordsSent{0};
    std::atomic<uint16_t> mnChannelMask{0};
    std::atomic<bool> mbSled{false};
    std::atomic<bool> mbTracer{false};
    std::atomic<int> mnDropRequest{0};

    mutable std::mutex mcWriteLock;   // one writer at a time on the client socket
    std::vector<uint8_t> mvOut;       // held-back bytes (eMergeWrites)
    uint8_t mnSeq = 0;
    uint32_t mnRandom = 12345;

    mutable std::mutex mcStateLock;   // frames, replies, template, gains
    mutable std::condition_variable mcChanged;
    std::vector<tsFrame> mvFrames;
    std::map<uint32_t, std::vector<uint8_t>> mcReplies;  // key: get id << 24 | index
    CLOtgData mcTemplate;
    tfRecordSource mfRecordSource;
    float mvGain[16] = {};
    uint16_t mnScan = 0;

    std::vector<uint8_t> mvIn;        // received bytes not yet parsed (server thread only)
    std::chrono::steady_clock::time_point mcNextRecord;
    std::chrono::steady_clock::time_point mcNextHeartbeat;
};

#endif // TCSIMGAUGE_H
