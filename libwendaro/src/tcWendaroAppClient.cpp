/*
 * Links the owner object to the device over TCP, encoding requests into frames and decoding
 * received frames for callbacks and the owner's stores. On the way out, the request helpers build
 * a payload, sendRequest puts the header in front, and sendMessage numbers and sends the frame. On
 * the way in, bytes go to mcParser, and dispatch routes one frame by its id. Transport blocks
 * gather in mcTransfer, and the finished message goes through the same handlers as a direct one.
 * mcClientLock guards the client pointer, mcSendLock the sequence number and send counters.
 */
#include "tcWendaroAppClient.h"

#include "tcAppTcpClient.h"
#include "tcTimer.h"
#include "tcWendaroDllObj.h"
#include "tcWendaroLog.h"
#include "tnPosixTime.h"
#include "tnWendaroRecords.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

using namespace tnWendaroProtocol;
using namespace tnWendaroRecords;

namespace {
// Copies the bytes in host order, which allows unaligned offsets. The vector must already hold
// anOffset plus sizeof(T) bytes, as nothing is checked here. Callers name T explicitly to fix the
// width of the field.
template <typename T> void put(std::vector<uint8_t>& av, size_t anOffset, T anValue)
{
    std::memcpy(av.data() + anOffset, &anValue, sizeof(T));
}
} // namespace

tcWendaroAppClient::tcWendaroAppClient(tcWendaroDllObj* apOwner) : mpOwner(apOwner), mcParser(this) {}

tcWendaroAppClient::~tcWendaroAppClient() { shutdown(); }

std::shared_ptr<tcAppTcpClient> tcWendaroAppClient::client()
{
    // The returned copy keeps the client alive for the caller, even if shutdown() drops the member
    // right afterwards.
    std::lock_guard<std::mutex> guard(mcClientLock);
    return mpClient;
}

void tcWendaroAppClient::shutdown()
{
    std::shared_ptr<tcAppTcpClient> old;
    {
        std::lock_guard<std::mutex> guard(mcClientLock);
        // Only the pointer moves under the lock. Shutting down waits for the worker, whose hooks
        // may call client(), and that would deadlock on this non-recursive mutex if it were still
        // held.
        old.swap(mpClient);
    }
    if (old)
        old->shutdown();   // the worker has ended when this returns
    // Comes after the worker's end, because the receive path uses mcTransfer without a lock.
    mcTransfer.release();
}

bool tcWendaroAppClient::isConnected()
{
    auto c = client();
    return c && c->isConnected(0);
}

// Returns 0 once connected, or at once when anWaitMs is 0, and -1 when a client already exists or
// the wait runs out. A failed wait removes the client again, so the call can be repeated.
int tcWendaroAppClient::tcp_connect(const char* apHost, uint16_t anPort, uint32_t anWaitMs)
{
    tcTimer deadline;
    deadline.start(anWaitMs);
    std::shared_ptr<tcAppTcpClient> mine;
    {
        std::lock_guard<std::mutex> guard(mcClientLock);
        if (mpClient)
            return -1;   // one TCP client per instance
        mine = std::make_shared<tcAppTcpClient>(this, apHost, anPort);
        // Published under the same lock as the test above, so two simultaneous calls cannot both
        // install a client.
        mpClient = mine;
    }
    mine->start(2);
    // Without a wait the worker goes on connecting in the background, and isConnected() tells the
    // outcome.
    if (anWaitMs == 0)
        return 0;
    // Polls in steps of 100 ms, so a wait of 250 ms ends after about 300 ms if no connection comes
    // up.
    while (!mine->isConnected(0) && !deadline.expired())
        tnPosixTime::sleepMs(100);
    // Looks once more, since the connection may have come up just as the deadline ended the loop.
    if (mine->isConnected(0))
        return 0;
    tcWendaroLog::write(0, "tcWendaroAppClient::tcp_connect failed to connect within %d mS timeout\n", int(anWaitMs));
    {
        std::lock_guard<std::mutex> guard(mcClientLock);
        // Another thread may have shut this client down and installed a new one during the wait;
        // that one must stay.
        if (mpClient == mine)
            mpClient.reset();
    }
    mine->shutdown();
    return -1;
}

uint8_t tcWendaroAppClient::sequence()
{
    std::lock_guard<std::recursive_mutex> guard(mcSendLock);
    return mnSequence;
}

uint32_t tcWendaroAppClient::messagesSent()
{
    std::lock_guard<std::recursive_mutex> guard(mcSendLock);
    return mnMessagesSent;
}

// ---- sending ----

int tcWendaroAppClient::sendMessage(std::vector<uint8_t>& arFrame)
{
    auto c = client();
    if (!c || !c->isConnected(0))
        return -1;
    std::string reason;
    {
        // Numbering and sending share one lock, so frames leave in the order of their sequence
        // numbers.
        std::lock_guard<std::recursive_mutex> guard(mcSendLock);
        put<uint16_t>(arFrame, 0, kSync);
        // The number is used up even when the send fails. The frame holds it in one byte, so 255
        // is followed by 0.
        arFrame[3] = mnSequence++;
        if (c->trySend(0, arFrame.data(), int(arFrame.size()), reason) == 0) {
            mnMessagesSent++;
            mnBytesSent += uint32_t(arFrame.size());
            return 0;
        }
    }
    // Closed with no lock held: the disconnect callback may call senders itself.
    if (!reason.empty())
        c->closeConnection(0, reason.c_str());
    return -1;
}

int tcWendaroAppClient::sendRequest(uint8_t anId, const std::vector<uint8_t>& acPayload)
{
    uint8_t major = 0;
    messageVersion(anId, &major, nullptr);
    std::vector<uint8_t> frame(kHeaderSize + acPayload.size(), 0);
    frame[2] = anId;
    // Bits 0-7 hold the major version and bits 16-31 the payload length: major 1 with 12 bytes
    // gives 0x000C0001. A payload must therefore stay below 65536 bytes. In little-endian order
    // the length lands in bytes 6 and 7, where dispatch reads it.
    put<uint32_t>(frame, 4, uint32_t(major) | (uint32_t(acPayload.size()) << 16));
    if (!acPayload.empty())
        std::memcpy(frame.data() + kHeaderSize, acPayload.data(), acPayload.size());
    return sendMessage(frame);
}

int tcWendaroAppClient::sendOtgRequest(uint16_t anMask, uint16_t anView)
{
    std::vector<uint8_t> p(4, 0);
    put<uint16_t>(p, 0, anMask);
    put<uint16_t>(p, 2, anView);
    return sendRequest(REQ_OTG_DATA, p);
}

int tcWendaroAppClient::sendRawRequest(bool abStart, uint16_t anCount)
{
    std::vector<uint8_t> p(4, 0);
    // A stop request ignores anCount and leaves all four bytes 0.
    if (abStart) {
        // Byte 1 marks a start with no count: 0 sends a 1 here, while 100 sends 0 here and 100 in
        // bytes 2-3.
        p[1] = anCount == 0 ? 1 : 0;
        put<uint16_t>(p, 2, anCount);
    }
    return sendRequest(REQ_RAW_DATA, p);
}

int tcWendaroAppClient::sendSpectrumRequest(bool abStart, uint32_t anA, uint32_t anB, uint16_t anC)
{
    std::vector<uint8_t> p(12, 0);
    p[0] = 2;
    // A stop request carries just byte 0; the flag, anA, anB and anC stay 0 whatever the caller
    // passed.
    if (abStart) {
        p[1] = anC == 0 ? 1 : 0;
        put<uint16_t>(p, 2, anC);
        put<uint32_t>(p, 4, anA);
        put<uint32_t>(p, 8, anB);
    }
    return sendRequest(REQ_SPEC_DATA, p);
}

int tcWendaroAppClient::sendSwitch(uint8_t anId, uint32_t anFlag)
{
    std::vector<uint8_t> p(4, 0);
    // Only the low byte of anFlag decides: 0x100 sends 0 and 0x101 sends 1.
    p[0] = (anFlag & 0xFF) != 0 ? 1 : 0;
    return sendRequest(anId, p);
}

int tcWendaroAppClient::sendDac(uint32_t anChannel, uint32_t anValue)
{
    std::vector<uint8_t> p(8, 0);
    put<uint32_t>(p, 0, anChannel);
    put<uint32_t>(p, 4, anValue);
    return sendRequest(SET_DAC, p);
}

// ---- TCP hooks ----

void tcWendaroAppClient::onTcpConnecting() { mpOwner->tcp_connecting_func(); }

void tcWendaroAppClient::onTcpConnected()
{
    // Bytes left from a frame that the last connection cut off would otherwise be taken as the
    // beginning of the new stream.
    mcParser.reset();   // on the TCP thread, the parser's own thread
    mpOwner->tcp_connect_func();
}

void tcWendaroAppClient::onTcpDisconnected(const char* apReason)
{
    // May run on any thread: the TCP thread carries the reset out before its next byte.
    mcParser.requestReset();
    mpOwner->tcp_disconn_func(apReason);
}

void tcWendaroAppClient::onTcpData(const uint8_t* apData, int anLength) { mcParser.feed(apData, anLength); }

// ---- receiving ----

void tcWendaroAppClient::dropped(uint8_t anId, size_t anLength)
{
    tcWendaroLog::write(0, "TCP RX %s dropped - payload of %u bytes does not hold its content\n", messageName(anId),
                        unsigned(anLength));
}

// apFrame must point to a whole frame, header and announced payload, because the view below trusts
// the length in the header.
void tcWendaroAppClient::dispatch(const uint8_t* apFrame)
{
    const uint8_t id = apFrame[2];
    // Little-endian whatever the host: bytes 0x10 0x02 give 16 + 512 = 528.
    const size_t length = size_t(apFrame[6]) | (size_t(apFrame[7]) << 8);
    const tcWireView payload(apFrame + kHeaderSize, length);
    mcStats.count(tcMsgRateStats::eAll);
    // A copy, so the test for a callback and the call that follows use the same pointer.
    const CLCallbacks cb = mpOwner->callbacks();
    void* user = mpOwner->user();
    switch (id) {
    case HEARTBEAT:
        // Answered with the same id and an empty payload.
        sendRequest(HEARTBEAT, {});
        break;
    case TRANSPORT_MSG:
        onTransportBlock(payload);
        break;
    case POWERNULL_RESULT:
        // Only a short payload counts as dropped; a good one without a callback passes silently.
        if (!payload.has(0, kPowerNullMin))
            dropped(id, length);
        else if (cb.powerNullResult)
            cb.powerNullResult(user, payload.at<float>(0));
        break;
    case MEASUREMENT: {
        mcStats.count(tcMsgRateStats::eMeasurement);
        CLMeasurement m;
        if (!readMeasurement(payload, &m))
            dropped(id, length);
        else
            mpOwner->storeMeasurement(m, &m);
        break;
    }
    case SPECTRUM_RESP:
        handleSpectrum(payload);
        break;
    case WAVE_LIST_RESP:
        handleWaveList(payload);
        break;
    case RAW_DATA_RESP:
        handleRaw(payload);
        break;
    case OTG_DATA_RESP:
        handleOtg(payload, cb, user);
        break;
    case ERROR_REPORT: {
        const char* text = reinterpret_cast<const char*>(payload.data());
        // The text need not end in a 0 byte, so the payload length bounds the search for one.
        const std::string report(text, strnlen(text, length));
        tcWendaroLog::write(0, "TCP RX ERROR_REPORT - %s\n", report.c_str());
        break;
    }
    case UNIT_INFO_RESP: case FFT_OP_INFO_RESP: case FZ_OP_INFO_RESP: case OTG_OP_INFO_RESP:
    case COMM_INFO_RESP: case CFG_CAL_RESP: case CFG_GAIN_RESP: case CFG_RESP_RESP: case CFG_FRINGE_RESP:
    case CFG_POSTFILT_RESP: case CFG_PREFILT_RESP: case CFG_SCANNING_RESP:
        handleConfig(id, payload);
        break;
    default:
        tcWendaroLog::write(0, "Received unhandled msg id 0x%2X - %s\n", unsigned(id), messageName(id));
        break;
    }
}

// Decodes one configuration reply into a local record and passes its address to the callback,
// which must copy what it wants to keep, since the record ends with the case.
void tcWendaroAppClient::handleConfig(uint8_t anId, const tcWireView& w)
{
    const CLCallbacks cb = mpOwner->callbacks();
    void* user = mpOwner->user();
    // Each case assigns ok before it tests the callback, so a missing callback is not logged as a
    // bad payload.
    bool ok = false;
    uint32_t index = 0;
    switch (anId) {
    case UNIT_INFO_RESP: { CLUnitInfo r; if ((ok = readUnitInfo(w, &r)) && cb.unitInfo) cb.unitInfo(user, &r); break; }
    case FFT_OP_INFO_RESP: { CLFftOpInfo r; if ((ok = readFftOpInfo(w, &r)) && cb.fftOpInfo) cb.fftOpInfo(user, &r); break; }
    case FZ_OP_INFO_RESP: { CLFzOpInfo r; if ((ok = readFzOpInfo(w, &r)) && cb.fzOpInfo) cb.fzOpInfo(user, &r); break; }
    case OTG_OP_INFO_RESP: { CLOtgOpInfo r; if ((ok = readOtgOpInfo(w, &r)) && cb.otgOpInfo) cb.otgOpInfo(user, &r); break; }
    case COMM_INFO_RESP: { CLCommInfo r; if ((ok = readCommInfo(w, &r)) && cb.commInfo) cb.commInfo(user, &r); break; }
    case CFG_CAL_RESP: { CLCalibrationCfg r; if ((ok = readCalibration(w, &r)) && cb.calibrationCfg) cb.calibrationCfg(user, &r); break; }
    case CFG_GAIN_RESP: { CLGainCfg r; if ((ok = readGain(w, &r)) && cb.gainCfg) cb.gainCfg(user, &r); break; }
    case CFG_RESP_RESP: { CLResponsivityCfg r; if ((ok = readResponsivity(w, &r)) && cb.responsivityCfg) cb.responsivityCfg(user, &r); break; }
    case CFG_FRINGE_RESP: { CLFringeCfg r; if ((ok = readFringe(w, &r)) && cb.fringeCfg) cb.fringeCfg(user, &r); break; }
    case CFG_POSTFILT_RESP: { CLPostFilterCfg r; if ((ok = readPostFilter(w, &index, &r)) && cb.postFilterCfg) cb.postFilterCfg(user, index, &r); break; }
    case CFG_PREFILT_RESP: { CLPreFilterCfg r; if ((ok = readPreFilter(w, &index, &r)) && cb.preFilterCfg) cb.preFilterCfg(user, index, &r); break; }
    case CFG_SCANNING_RESP: { CLScanningCfg r; if ((ok = readScanning(w, &r)) && cb.scanningCfg) cb.scanningCfg(user, &r); break; }
    default: ok = true; break;
    }
    if (!ok)
        dropped(anId, w.length());
}

void tcWendaroAppClient::handleOtg(const tcWireView& w, const CLCallbacks& cb, void* user)
{
    mcStats.count(tcMsgRateStats::eOtg);
    // One record, filled anew for every frame: callbacks use it only during the call.
    if (!mpOtgRecord)
        mpOtgRecord.reset(new (std::nothrow) CLOtgData);
    CLOtgData* record = mpOtgRecord.get();
    // Running out of memory loses this frame only; the next one tries the allocation again.
    if (!record)
        return;
    if (!readOtgData(w, record)) {
        dropped(OTG_DATA_RESP, w.length());
        return;
    }
    if (cb.otgData)
        cb.otgData(user, record);
}

void tcWendaroAppClient::handleRaw(const tcWireView& w)
{
    mcStats.count(tcMsgRateStats::eRaw);
    CLRawData r;
    // A failed read is logged only if byte 0 is 0 and byte 1 is 1; other replies that do not
    // decode are passed over silently.
    if (readRawData(w, &r))
        mpOwner->storeRawData(r);
    else if (w.at<uint8_t>(0) == 0 && w.at<uint8_t>(1) == 1)
        dropped(RAW_DATA_RESP, w.length());
}

void tcWendaroAppClient::handleSpectrum(const tcWireView& w)
{
    mcStats.count(tcMsgRateStats::eSpectrum);
    CLSpectrum r;
    if (!readSpectrum(w, &r)) {
        dropped(SPECTRUM_RESP, w.length());
        return;
    }
    // Runs before the callback, which therefore sees the head as storeMeasurement leaves it.
    mpOwner->storeMeasurement(r.head, &r.head);
    const CLCallbacks cb = mpOwner->callbacks();
    if (cb.spectrum)
        cb.spectrum(mpOwner->user(), &r);
}

void tcWendaroAppClient::handleWaveList(const tcWireView& w)
{
    mcStats.count(tcMsgRateStats::eWaveList);
    // Allocated for each frame and freed on return, so the callback must not keep the pointer.
    // Without memory the frame is skipped.
    std::unique_ptr<CLWaveList> r(new (std::nothrow) CLWaveList);
    if (!r)
        return;
    if (!readWaveList(w, r.get())) {
        dropped(WAVE_LIST_RESP, w.length());
        return;
    }
    mpOwner->storeMeasurement(r->head, &r->head);
    const CLCallbacks cb = mpOwner->callbacks();
    if (cb.waveList)
        cb.waveList(mpOwner->user(), r.get());
}

// ---- transport reassembly ----

void tcWendaroAppClient::onTransportBlock(const tcWireView& w)
{
    mcStats.count(tcMsgRateStats::eTransport);
    const tcTransportTransfer::tsBlock b = tcTransportTransfer::parseBlock(w);
    tcWendaroLog::write(0, "TCP RX TRANSPORT_MSG (%s) len:%d  block:%d of %d  bytes:%d\n", messageName(b.idWord >> 24),
                        int(b.idWord & 0xFFFFFF), int(b.index) + 1, int(b.count), int(b.bytes));
    // For a short header parseBlock returns zeros, which would look like block 0 with a count of
    // 0, and begin() would then discard the transfer in progress.
    if (!w.has(0, tcTransportTransfer::kBlockHeader))
        return;
    try {
        // Block 0 starts afresh even if an earlier transfer is unfinished. Any other block that is
        // not the expected one is ignored by append(), and the transfer keeps waiting.
        if (b.index == 0)
            mcTransfer.begin(b);
        else
            mcTransfer.append(b);
    } catch (const std::bad_alloc&) {
        tcWendaroLog::write(0, "TCP RX TRANSPORT_MSG dropped - no memory for %d bytes\n", int(b.idWord & 0xFFFFFF));
        mcTransfer.release();
        return;
    }
    // Also tested after block 0, because a message with a block count of 1 is complete at once.
    if (mcTransfer.complete())
        transferComplete();
}

void tcWendaroAppClient::transferComplete()
{
    const uint8_t id = mcTransfer.innerId();
    const uint32_t length = mcTransfer.innerLength();
    const size_t received = mcTransfer.received();
    tcWendaroLog::write(0, "GOT A COMPLETE TRANSPORT MESSAGE, msgid:(%02X)%s  len:%d\n", unsigned(id), messageName(id),
                        int(length));
    // Only what actually arrived is looked at: the header fields read 0 when missing.
    const tcWireView inner(mcTransfer.data(), std::min<size_t>(received, length));
    if (id == RAW_DATA_RESP) {
        const uint32_t n = inner.at<uint32_t>(4);
        // Two bytes a point after 8 header bytes: 1000 points give 2008. In 32 bits, a count of
        // 0x80000000 would wrap to 8 and match a tiny message.
        const uint64_t expected = 2ull * n + 8ull;
        tcWendaroLog::write(0, "--- RAW_DATA_RESP MESSAGE  scan:%d  numpoints:%d\n", int(inner.at<uint16_t>(2)), int(n));
        // Both tests are needed: the announced length can fit the point count although the blocks
        // brought fewer bytes.
        if (expected == length && received >= length)
            handleRaw(inner);
        else
            tcWendaroLog::write(0, "ERROR incorrect raw data length for transport data received, transport length=%d, "
                                   "msg datalen = %llu, num points=%u.\n", int(length), (unsigned long long)expected, n);
    } else if (id == SPECTRUM_RESP) {
        const uint32_t n = inner.at<uint32_t>(120);
        // Four bytes a point after a 128-byte head, so 500 points give 2128; computed in 64 bits
        // for the same reason as above.
        const uint64_t expected = 4ull * n + 128ull;
        tcWendaroLog::write(0, "--- SPECTRUM_RESP MESSAGE  start:%d  end:%d  scan:%d  numpoints:%d\n",
                            int(inner.at<uint32_t>(108)), int(inner.at<uint32_t>(112)), int(inner.at<uint16_t>(118)), int(n));
        // Zero-filled, so the dump of 8 rows of 16 bytes stays defined when fewer than 128 bytes
        // arrived.
        uint8_t head[128] = {};
        inner.copy(head, 0, std::min<size_t>(128, inner.length()));
        for (int row = 0; row < 8; ++row) {
            const uint8_t* b = head + 16 * row;
            tcWendaroLog::write(0, "--- %02X %02X %02X %02X %02X %02X %02X %02X - %02X %02X %02X %02X %02X %02X %02X %02X\n",
                                b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                                b[14], b[15]);
        }
        if (expected == length && received >= length)
            handleSpectrum(inner);
        else
            tcWendaroLog::write(0, "ERROR incorrect spectrum length for transport data received, transport length=%d, "
                                   "msg datalen = %llu, num points=%u.\n", int(length), (unsigned long long)expected, n);
    }
    // Has to come last, because inner points into the transfer's buffer. A message with any other
    // inner id ends here, logged but not handled.
    mcTransfer.release();
}
