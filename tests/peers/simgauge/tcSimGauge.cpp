/*
 * Serves a TCP client from one server thread, which polls a wake pipe, the listening socket and
 * the client, answers incoming frames and streams records at the chosen rate. Outgoing bytes
 * collect in mvOut and leave through flush(), so other threads can add frames too. mcWriteLock
 * covers output and mcStateLock covers shared settings and the frame log; code needing both takes
 * mcWriteLock first, and a new path must keep that order. Received frames are logged and announced
 * through mcChanged, on which the waiting calls sleep.
 */
#include "tcSimGauge.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

constexpr uint8_t kHeartbeat = 0x00;
constexpr uint8_t kTransport = 0x02;
constexpr uint8_t kPowerNull = 0x04;
constexpr uint8_t kPowerNullResult = 0x05;
constexpr uint8_t kSetChannelGain = 0x32;
constexpr uint8_t kSetSled = 0x33;
constexpr uint8_t kSetTracer = 0x34;
constexpr uint8_t kReqSpec = 0x45;
constexpr uint8_t kReqOtg = 0x46;
constexpr uint8_t kReqRaw = 0x48;
constexpr uint8_t kOtgData = 0xA6;
constexpr uint8_t kRawData = 0xA7;
constexpr uint8_t kSpectrum = 0xA9;
// Together with the 8-byte header a full frame comes to 16384 bytes; sendMessage() cuts longer
// payloads.
constexpr size_t kMaxPayload = 16376;
// Streamed records pile up to this size before they are written, which saves a system call per
// record.
constexpr size_t kBatchBytes = 256 * 1024;

// The length is the size of the filler that replyFor() makes when nothing is stored; a stored
// payload is not checked against it.
struct tsReplyInfo {
    uint8_t getId;
    uint8_t setId;    // 0: none
    uint8_t replyId;
    uint8_t major;
    uint16_t length;
};

// GET_ request -> reply; a SET_ payload is stored and served as the reply.
const tsReplyInfo kReplies[] = {
    {0x5E, 0x50, 0x91, 1, 88},  {0x5F, 0x51, 0x92, 1, 84},  {0x60, 0x00, 0x93, 1, 320},
    {0x61, 0x53, 0x94, 2, 10},  {0x62, 0x54, 0x95, 1, 56},  {0x63, 0x55, 0x97, 1, 92},
    {0x64, 0x56, 0x98, 1, 56},  {0x65, 0x57, 0x99, 1, 128}, {0x67, 0x00, 0x9B, 1, 8},
    {0x69, 0x5B, 0x9D, 1, 352}, {0x6A, 0x5C, 0x9E, 1, 328}, {0x6B, 0x5D, 0xAF, 1, 48},
};

const tsReplyInfo* replyByGet(uint8_t anId)
{
    for (const auto& r : kReplies)
        if (r.getId == anId)
            return &r;
    return nullptr;
}

const tsReplyInfo* replyBySet(uint8_t anId)
{
    // Rows without a SET_ hold 0, which is also the heartbeat id, so without the first test id 0
    // would match one of them.
    for (const auto& r : kReplies)
        if (r.setId != 0 && r.setId == anId)
            return &r;
    return nullptr;
}

// Writes in host byte order and grows the vector with zeros when the value does not fit. The copy
// also allows offsets that are not aligned for T.
template <typename T> void put(std::vector<uint8_t>& av, size_t anOffset, T anValue)
{
    if (av.size() < anOffset + sizeof(T))
        av.resize(anOffset + sizeof(T));
    std::memcpy(av.data() + anOffset, &anValue, sizeof(T));
}

// A payload too short for the value reads as 0, so handlers need no length checks of their own.
template <typename T> T get(const std::vector<uint8_t>& av, size_t anOffset)
{
    T v{};
    if (av.size() >= anOffset + sizeof(T))
        std::memcpy(&v, av.data() + anOffset, sizeof(T));
    return v;
}

// The id takes the top byte and the index the lower 24 bits: id 0x69 with index 2 gives
// 0x69000002.
uint32_t replyKey(uint8_t anGetId, uint32_t anIndex) { return (uint32_t(anGetId) << 24) | (anIndex & 0xFFFFFF); }

} // namespace

tcSimGauge::tcSimGauge()
{
    std::memset(&mcTemplate, 0, sizeof mcTemplate);
    mcTemplate.inp_gain = 1.0f;
    mcTemplate.ref_gain = 1.0f;
    mcTemplate.scaling = 0.001;
    mcTemplate.pressure = 1013.0f;
    mcTemplate.temperature = 25.0f;
    mcTemplate.num_peaks = 3;
    const double pos[3] = {1000.0, 2500.0, 3100.0};
    const float amp[3] = {0.9f, 0.6f, 0.4f};
    for (int i = 0; i < 3; ++i) {
        mcTemplate.peak_pos[i] = pos[i];
        mcTemplate.peak_amp[i] = amp[i];
    }
    mcTemplate.num_samples = 4096;
    // A repeating ramp from -1000 to 999 that a receiver can recompute: sample 0 is -1000, and
    // sample 100 is 3700 % 2000 - 1000 = 700.
    for (int i = 0; i < 4096; ++i)
        mcTemplate.samples[i] = int16_t((i * 37) % 2000 - 1000);
    setUnitInfo(12345, "FW1.2.3", "ARM0.9", "DSP2.0", "OTG-S1");
}

tcSimGauge::~tcSimGauge() { stop(); }

bool tcSimGauge::start(uint16_t arPort, const std::string& arBindAddress)
{
    // The thread stays joinable until stop() has joined it, even if run() has already ended, so a
    // restart needs stop() first.
    if (mcThread.joinable())
        return false;
    mcBindAddress = arBindAddress;
    mnListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mnListenFd < 0)
        return false;
    int on = 1;
    ::setsockopt(mnListenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(arPort);
    // The pipe comes last in the chain, so on any failure the listening socket is the only thing
    // to close.
    if (::inet_pton(AF_INET, arBindAddress.c_str(), &addr.sin_addr) != 1
        || ::bind(mnListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(mnListenFd, 4) != 0 || ::pipe2(mnWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(mnListenFd);
        mnListenFd = -1;
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(mnListenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    // With port 0 the system picks one, and only the bound address tells which.
    mnPort = ntohs(addr.sin_port);
    // COMM_INFO_RESP reports the address and port the gauge serves on.
    std::vector<uint8_t> comm(56, 0);
    // The address is stored as a host-order number, 0x7F000001 for 127.0.0.1.
    put<uint32_t>(comm, 4, ntohl(addr.sin_addr.s_addr));
    put<uint16_t>(comm, 16, mnPort);
    // Done before the thread starts, so the first client already gets it; a payload set earlier
    // for 0x62 is replaced.
    setReplyPayload(0x62, comm);
    mbStop = false;
    mcThread = std::thread(&tcSimGauge::run, this);
    return true;
}

void tcSimGauge::stop()
{
    if (!mcThread.joinable())
        return;
    mbStop = true;
    {
        // Unblock a write waiting on a client that does not read.
        std::lock_guard<std::mutex> l(mcStateLock);
        // Shutdown makes a blocked send() return, while the descriptor stays open until the server
        // thread has been joined.
        if (mnClientFd >= 0)
            ::shutdown(mnClientFd, SHUT_RDWR);
    }
    // Ends the poll at once instead of after its timeout.
    char c = 1;
    (void)!::write(mnWake[1], &c, 1);
    mcThread.join();
    closeClient(false);
    ::close(mnListenFd);
    ::close(mnWake[0]);
    ::close(mnWake[1]);
    mnListenFd = mnWake[0] = mnWake[1] = -1;
}

// Zero or less means no pacing: streamTick() then sends 8 rounds on each pass of the server loop.
void tcSimGauge::setRecordRate(double anHz) { mnRateHz = anHz; }

void tcSimGauge::setOtgTemplate(const CLOtgData& acRecord)
{
    std::lock_guard<std::mutex> l(mcStateLock);
    mcTemplate = acRecord;
}

// The source runs on the server thread, without the state lock and from a copy, so one that has
// just been replaced may still be called for the rest of the current batch.
void tcSimGauge::setRecordSource(tfRecordSource afSource)
{
    std::lock_guard<std::mutex> l(mcStateLock);
    mfRecordSource = std::move(afSource);
}

void tcSimGauge::setHeartbeatInterval(int anMs)
{
    mnHeartbeatMs = anMs;
    std::lock_guard<std::mutex> l(mcStateLock);
    // Moves the due time as well, or the deadline of the old interval would still apply. An
    // interval of 0 or less turns heartbeats off.
    mcNextHeartbeat = std::chrono::steady_clock::now() + std::chrono::milliseconds(anMs);
}

void tcSimGauge::setReplyPayload(uint8_t anGetId, const std::vector<uint8_t>& acPayload, uint32_t anIndex)
{
    std::lock_guard<std::mutex> l(mcStateLock);
    mcReplies[replyKey(anGetId, anIndex)] = acPayload;
}

void tcSimGauge::setUnitInfo(uint32_t anSerial, const std::string& arFirmware, const std::string& arArm,
                             const std::string& arDsp, const std::string& arModel)
{
    std::vector<uint8_t> p(88, 0);
    put<uint32_t>(p, 0, anSerial);
    const std::string* texts[4] = {&arFirmware, &arArm, &arDsp, &arModel};
    // Each text has 8 bytes: longer ones are cut and then have no terminating zero, shorter ones
    // are padded. The model, the fourth text, starts at 4 + 8 * 3 = 28.
    for (int i = 0; i < 4; ++i)
        std::memcpy(p.data() + 4 + 8 * i, texts[i]->data(), std::min<size_t>(8, texts[i]->size()));
    put<double>(p, 40, 1.25);
    p[48] = 1;
    p[49] = 2;
    setReplyPayload(0x5E, p);
}

float tcSimGauge::channelGain(int anChannel) const
{
    std::lock_guard<std::mutex> l(mcStateLock);
    // The range check comes first, so a channel outside 0 to 15 gives 0 without touching the
    // array.
    return anChannel >= 0 && anChannel < 16 ? mvGain[anChannel] : 0.0f;
}

std::vector<uint8_t> tcSimGauge::frameBytes(uint8_t anId, uint8_t anSeq, uint8_t anMajor, uint8_t anMinor,
                                            const std::vector<uint8_t>& acPayload)
{
    std::vector<uint8_t> f(8 + acPayload.size());
    f[0] = 'M';
    f[1] = 'H';
    f[2] = anId;
    f[3] = anSeq;
    f[4] = anMajor;
    f[5] = anMinor;
    // The length goes low byte first: 300 becomes 0x2C, 0x01. The field has 16 bits, so a payload
    // must stay below 65536 bytes.
    f[6] = uint8_t(acPayload.size() & 0xFF);
    f[7] = uint8_t((acPayload.size() >> 8) & 0xFF);
    if (!acPayload.empty())
        std::memcpy(f.data() + 8, acPayload.data(), acPayload.size());
    return f;
}

std::vector<uint8_t> tcSimGauge::otgPayload(const CLOtgData& r, uint32_t anSampleLimit)
{
    // Limits only the samples copied; the count field at 228 keeps the record's own number. With
    // num_samples 5000 and a limit of 100, the payload has 232 + 200 = 432 bytes but announces
    // 5000.
    const uint32_t n = std::min<uint32_t>(std::min<uint32_t>(r.num_samples, 4096), anSampleLimit);
    std::vector<uint8_t> p(232 + 2 * size_t(n), 0);
    put<uint16_t>(p, 0, r.scan_index);
    put<uint16_t>(p, 2, r.channel);
    put<uint32_t>(p, 4, r.status);
    put<float>(p, 8, r.inp_gain);
    put<float>(p, 12, r.ref_gain);
    put<float>(p, 16, r.pressure);
    put<float>(p, 20, r.temperature);
    put<double>(p, 24, r.scaling);
    put<uint32_t>(p, 32, r.num_peaks);
    for (int i = 0; i < 16; ++i) {
        // Sixteen positions of 8 bytes fill 36 to 163 and sixteen amplitudes of 4 bytes fill 164
        // to 227, just up to the sample count.
        put<double>(p, 36 + 8 * i, r.peak_pos[i]);
        put<float>(p, 164 + 4 * i, r.peak_amp[i]);
    }
    put<uint32_t>(p, 228, r.num_samples);
    if (n > 0)
        std::memcpy(p.data() + 232, r.samples, 2 * size_t(n));
    return p;
}

bool tcSimGauge::waitForClient(int anTimeoutMs) const
{
    std::unique_lock<std::mutex> l(mcStateLock);
    // The condition is tested before sleeping, so a client that is already connected returns at
    // once.
    return mcChanged.wait_for(l, std::chrono::milliseconds(anTimeoutMs), [this] { return mbClientUp.load(); });
}

std::vector<tcSimGauge::tsFrame> tcSimGauge::frames() const
{
    std::lock_guard<std::mutex> l(mcStateLock);
    return mvFrames;
}

std::vector<tcSimGauge::tsFrame> tcSimGauge::framesWithId(uint8_t anId) const
{
    std::vector<tsFrame> v;
    std::lock_guard<std::mutex> l(mcStateLock);
    for (const auto& f : mvFrames)
        if (f.id == anId)
            v.push_back(f);
    return v;
}

void tcSimGauge::clearFrames()
{
    std::lock_guard<std::mutex> l(mcStateLock);
    mvFrames.clear();
}

bool tcSimGauge::waitForFrame(uint8_t anId, int anTimeoutMs, size_t anCount) const
{
    std::unique_lock<std::mutex> l(mcStateLock);
    // Counts the whole log, including frames that came before this call; clear the log first to
    // wait for a new one.
    return mcChanged.wait_for(l, std::chrono::milliseconds(anTimeoutMs), [&] {
        size_t n = 0;
        for (const auto& f : mvFrames)
            n += f.id == anId;
        return n >= anCount;
    });
}

// ---- server thread ----

void tcSimGauge::run()
{
    using clock = std::chrono::steady_clock;
    mcNextRecord = clock::now();
    while (!mbStop) {
        const bool streaming = mbClientUp && mnChannelMask != 0;
        const double rate = mnRateHz;
        // Sleeps until the next record is due, at most 50 ms so that heartbeats and changed
        // settings are noticed: a record due in 7 ms gives 7, one due in 2 s gives 50. Unpaced
        // streaming does not sleep.
        int timeout = 50;
        if (streaming && rate <= 0)
            timeout = 0;
        else if (streaming)
            timeout = int(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   mcNextRecord - clock::now()).count()));
        timeout = std::min(timeout, 50);
        pollfd fds[3] = {{mnWake[0], POLLIN, 0}, {mnListenFd, POLLIN, 0}, {-1, POLLIN, 0}};
        int n = 2;
        // While stalled, the client is left out of the poll, so its bytes back up in the kernel
        // and its hang-up goes unseen by the read path.
        if (mnClientFd >= 0 && !(mnFaults & eStallReader))
            fds[n++] = {mnClientFd, POLLIN, 0};
        if (::poll(fds, n, timeout) < 0 && errno != EINTR)
            break;
        if (mbStop)
            break;
        if (fds[0].revents) {
            char buf[64];
            // The pipe is non-blocking, so this ends once it is empty; a byte left behind would
            // make every later poll return at once.
            while (::read(mnWake[0], buf, sizeof buf) > 0) {
            }
        }
        // Comes before accepting, so a requested drop hits the client that was connected and not
        // its successor.
        serveDropRequest();
        if (fds[1].revents & POLLIN)
            acceptClient();
        // The steps above may have closed or replaced the client, and the poll result belongs to
        // the old descriptor.
        if (n == 3 && fds[2].revents && fds[2].fd == mnClientFd)
            readClient();
        streamTick();
        const int hb = mnHeartbeatMs;
        if (hb > 0 && mbClientUp) {
            bool due = false;
            {
                std::lock_guard<std::mutex> l(mcStateLock);
                if (clock::now() >= mcNextHeartbeat) {
                    due = true;
                    mcNextHeartbeat = clock::now() + std::chrono::milliseconds(hb);
                }
            }
            if (due)
                sendHeartbeat();
        }
        std::lock_guard<std::mutex> w(mcWriteLock);
        // Sends what eMergeWrites left waiting, so held bytes leave at the end of the pass at the
        // latest.
        flush();
    }
}

void tcSimGauge::acceptClient()
{
    int fd = ::accept4(mnListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // The connection has already been made by the kernel, so the client sees it open and then
    // close.
    if (mnFaults & eRefuseAccept) {
        ::close(fd);
        return;
    }
    closeClient(false);  // one client at a time: a new one replaces the old
    // Stops the kernel from holding back small writes to join them, which would work against
    // eSplitWrites.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    {
        std::lock_guard<std::mutex> w(mcWriteLock);
        std::lock_guard<std::mutex> l(mcStateLock);
        mnClientFd = fd;
        // Output and half-received input of the previous client must not leak into the new
        // connection.
        mvOut.clear();
        mvIn.clear();
        mbClientUp = true;
        mnConnections++;
    }
    mcChanged.notify_all();
}

// Runs on the server thread, or in stop() after that thread has been joined. Taking the write lock
// first means no write is under way on the descriptor being closed.
void tcSimGauge::closeClient(bool abReset)
{
    std::lock_guard<std::mutex> w(mcWriteLock);
    int fd;
    {
        std::lock_guard<std::mutex> l(mcStateLock);
        fd = mnClientFd;
        // Cleared before the close, since the system may hand the same number to another file at
        // once.
        mnClientFd = -1;
        mbClientUp = false;
        // A new client gets no records until it asks for channels itself.
        mnChannelMask = 0;
    }
    mcChanged.notify_all();
    if (fd < 0)
        return;
    if (abReset) {
        // A linger time of 0 makes close() discard unsent data and send a reset instead of an
        // orderly end.
        linger lg{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    ::close(fd);
}

void tcSimGauge::readClient()
{
    uint8_t buf[65536];
    ssize_t n = ::recv(mnClientFd, buf, sizeof buf, MSG_DONTWAIT);
    // Zero bytes is the client's orderly end; EAGAIN and EINTR only mean nothing could be read
    // this time.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        closeClient(false);
        return;
    }
    if (n < 0)
        return;
    mvIn.insert(mvIn.end(), buf, buf + n);
    parseInput();
}

void tcSimGauge::parseInput()
{
    size_t pos = 0;
    while (true) {
        // Skips junk up to the next "MH". It stops at the last byte, which may be an 'M' whose 'H'
        // has not arrived yet.
        while (pos + 1 < mvIn.size() && !(mvIn[pos] == 'M' && mvIn[pos + 1] == 'H'))
            ++pos;
        if (pos + 8 > mvIn.size())
            break;
        const size_t len = mvIn[pos + 6] | (size_t(mvIn[pos + 7]) << 8);
        // An incomplete frame stays in the buffer until more bytes come.
        if (pos + 8 + len > mvIn.size())
            break;
        tsFrame f;
        f.id = mvIn[pos + 2];
        f.seq = mvIn[pos + 3];
        f.major = mvIn[pos + 4];
        f.minor = mvIn[pos + 5];
        f.payload.assign(mvIn.begin() + long(pos) + 8, mvIn.begin() + long(pos + 8 + len));
        pos += 8 + len;
        // Handled before it is logged, so when waitForFrame() returns, the effect of the frame,
        // such as a new channel mask, is already in place.
        handleFrame(f);
        {
            std::lock_guard<std::mutex> l(mcStateLock);
            mvFrames.push_back(f);
        }
        mcChanged.notify_all();
    }
    // Erases once for all frames parsed in this call, which avoids moving the rest of the buffer
    // after each one.
    mvIn.erase(mvIn.begin(), mvIn.begin() + long(std::min(pos, mvIn.size())));
}

void tcSimGauge::handleFrame(const tsFrame& f)
{
    if (f.id == kHeartbeat) {
        mnHeartbeatAnswers++;
    } else if (f.id == kReqOtg) {
        const uint16_t mask = get<uint16_t>(f.payload, 0);
        // Only the change from off to on restarts the schedule. Without it the due time would lie
        // in the past and the stream would open with a burst; changing channels while streaming
        // keeps the beat.
        if (mask != 0 && mnChannelMask == 0)
            mcNextRecord = std::chrono::steady_clock::now();
        mnChannelMask = mask;
    } else if (f.id == kSetSled) {
        mbSled = get<uint32_t>(f.payload, 0) != 0;
    } else if (f.id == kSetTracer) {
        mbTracer = get<uint32_t>(f.payload, 0) != 0;
    } else if (f.id == kSetChannelGain) {
        const uint16_t ch = get<uint16_t>(f.payload, 0);
        std::lock_guard<std::mutex> l(mcStateLock);
        if (ch < 16)
            mvGain[ch] = get<float>(f.payload, 4);
    } else if (f.id == kPowerNull) {
        std::vector<uint8_t> p;
        put<float>(p, 0, mnPowerNull);
        sendMessage(kPowerNullResult, 1, p, true);
    } else if (f.id == kReqRaw && get<uint32_t>(f.payload, 0) != 0) {
        // Read once, so a change from another thread cannot make the buffer size and the loop
        // disagree.
        const uint32_t count = mnRawCount;
        std::vector<uint8_t> inner(8 + 2 * size_t(count), 0);
        inner[1] = 1;
        put<uint16_t>(inner, 2, mnScan);
        put<uint32_t>(inner, 4, count);
        for (uint32_t i = 0; i < count; ++i)
            put<uint16_t>(inner, 8 + 2 * i, uint16_t(i));
        // Goes out in blocks because the data may be larger than one frame can carry.
        sendTransport(kRawData, inner, 7);
    } else if (f.id == kReqSpec && get<uint32_t>(f.payload, 4) != 0) {
        const uint32_t count = mnSpectrumCount;
        std::vector<uint8_t> inner(128 + 4 * size_t(count), 0);
        put<double>(inner, 0, 1310.5);
        // These two request fields are copied back so that the client can match the spectrum to
        // its request.
        put<uint32_t>(inner, 108, get<uint32_t>(f.payload, 4));
        put<uint32_t>(inner, 112, get<uint32_t>(f.payload, 8));
        put<uint16_t>(inner, 118, mnScan);
        put<uint32_t>(inner, 120, count);
        // A ramp in steps of 0.5: value 3 is 1.5.
        for (uint32_t i = 0; i < count; ++i)
            put<float>(inner, 128 + 4 * i, float(i) * 0.5f);
        sendTransport(kSpectrum, inner, 8);
    } else if (replyByGet(f.id)) {
        answerGet(f);
    } else if (replyBySet(f.id)) {
        storeSet(f);
    }
}

std::vector<uint8_t> tcSimGauge::replyFor(uint8_t anGetId, uint32_t anIndex)
{
    // The id must be in the table, since the result is used unchecked below; handleFrame() has
    // looked it up before it calls answerGet().
    const tsReplyInfo* info = replyByGet(anGetId);
    std::lock_guard<std::mutex> l(mcStateLock);
    auto it = mcReplies.find(replyKey(anGetId, anIndex));
    if (it != mcReplies.end())
        return it->second;
    std::vector<uint8_t> p(info->length);
    // The filler depends on the id, so replies to different requests can be told apart: 0x5F
    // starts 95, 102, 109.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t(i * 7 + anGetId);
    return p;
}

void tcSimGauge::answerGet(const tsFrame& f)
{
    const tsReplyInfo* info = replyByGet(f.id);
    // These two requests begin with an index, and one payload is kept per index.
    const bool filter = f.id == 0x69 || f.id == 0x6A;
    const uint32_t index = filter ? get<uint32_t>(f.payload, 0) : 0;
    std::vector<uint8_t> p = replyFor(f.id, index);
    // Filler would otherwise carry an arbitrary index; this makes the reply name the one asked
    // for.
    if (filter)
        put<uint32_t>(p, 0, index);
    sendMessage(info->replyId, info->major, p, true);
}

void tcSimGauge::storeSet(const tsFrame& f)
{
    const tsReplyInfo* info = replyBySet(f.id);
    const bool filter = info->getId == 0x69 || info->getId == 0x6A;
    // A SET_ with id 0x5B and index 3 is stored under the key of GET_ 0x69 index 3, which then
    // returns it.
    setReplyPayload(info->getId, f.payload, filter ? get<uint32_t>(f.payload, 0) : 0);
}

void tcSimGauge::streamTick()
{
    if (!mbClientUp || mnChannelMask == 0)
        return;
    const double rate = mnRateHz;
    if (rate <= 0) {
        sendRecords(8);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / rate));
    int rounds = 0;
    // Makes up for late passes: at 1000 Hz, with the next record 5 ms overdue, this counts 6
    // rounds. At 250 ms overdue it stops at 100, and the remaining records are skipped.
    while (mcNextRecord <= now && rounds < 100) {
        mcNextRecord += period;
        ++rounds;
    }
    if (mcNextRecord <= now)
        mcNextRecord = now + period;   // far behind: do not burst
    if (rounds > 0)
        sendRecords(rounds);
}

void tcSimGauge::sendRecords(int anRounds)
{
    CLOtgData r;
    float gains[16];
    tfRecordSource lfSource;
    {
        // Copies are taken so that the lock is not held while the record source runs or the socket
        // blocks; settings can be changed meanwhile.
        std::lock_guard<std::mutex> l(mcStateLock);
        r = mcTemplate;
        std::memcpy(gains, mvGain, sizeof gains);
        lfSource = mfRecordSource;
    }
    const uint16_t mask = mnChannelMask;
    for (int k = 0; k < anRounds && mbClientUp; ++k) {
        for (int ch = 0; ch < 16; ++ch) {
            if (!(mask & (1u << ch)))
                continue;
            // Faults are read record by record, so a change reaches the next record sent, not
            // the next batch (a test that syncs after a change sees no record made before it).
            const uint32_t faults = mnFaults;
            CLOtgData lcRecord = r;
            if (lfSource)
                lfSource(ch, lcRecord);
            // The lamp bits follow the client's last commands, whatever the template or the source
            // put there.
            lcRecord.status &= ~(CL_OTG_STATUS_SLED | CL_OTG_STATUS_TRACER);
            if (mbSled)
                lcRecord.status |= CL_OTG_STATUS_SLED;
            if (mbTracer)
                lcRecord.status |= CL_OTG_STATUS_TRACER;
            uint32_t sampleLimit = 4096;
            // Claims 20 peaks where the layout has room for 16, and 5000 samples where only 100
            // follow.
            if (faults & eLyingCounts) {
                lcRecord.num_peaks = 20;
                lcRecord.num_samples = 5000;
                sampleLimit = 100;
            }
            lcRecord.channel = uint16_t(ch);
            lcRecord.scan_index = mnScan;
            // A gain of 0 leaves the one from the template or the source.
            if (gains[ch] != 0.0f)
                lcRecord.inp_gain = gains[ch];
            std::vector<uint8_t> p = otgPayload(lcRecord, sampleLimit);
            if (faults & eLyingCounts)
                put<uint32_t>(p, 228, 5000);
            // False means the client is gone, so the rest of the batch is dropped.
            if (!sendMessage(kOtgData, 1, std::move(p), true, true))
                return;
            mnRecordsSent++;
        }
        // Advances once per round, so the channels of one round share a scan index.
        mnScan++;
    }
    // Sends the records still waiting below the batch size.
    std::lock_guard<std::mutex> w(mcWriteLock);
    flush();
}

void tcSimGauge::sendHeartbeat() { sendMessage(kHeartbeat, 1, {}, false); }

bool tcSimGauge::sendMessage(uint8_t anId, uint8_t anMajor, std::vector<uint8_t> acPayload, bool abFaultable,
                             bool abBatch)
{
    // Read once, so one message is built under a single set of faults.
    const uint32_t faults = mnFaults;
    if (abFaultable && (faults & eWrongVersion))
        anMajor = uint8_t(anMajor + 1);
    // The header is built afterwards and gives the halved length, so the frame is well formed and
    // only its content is too short.
    if (abFaultable && (faults & eShortPayload))
        acPayload.resize(acPayload.size() / 2);
    if (acPayload.size() > kMaxPayload)
        acPayload.resize(kMaxPayload);
    // Held from numbering to queuing, so sequence numbers follow the order of the bytes even when
    // several threads send.
    std::lock_guard<std::mutex> w(mcWriteLock);
    if (faults & eGarbage) {
        std::vector<uint8_t> g = garbage();
        mvOut.insert(mvOut.end(), g.begin(), g.end());
    }
    std::vector<uint8_t> f = frameBytes(anId, mnSeq++, anMajor, 0, acPayload);
    mvOut.insert(mvOut.end(), f.begin(), f.end());
    // Waits for about three frames of the current size: with 100-byte frames the first two stay
    // queued and the third sends 300 bytes. True here means queued, not yet written.
    if ((faults & eMergeWrites) && mvOut.size() < 3 * f.size() && mvOut.size() < 60000)
        return true;
    if (abBatch && mvOut.size() < kBatchBytes)
        return true;
    return flush();
}

bool tcSimGauge::sendBytes(const std::vector<uint8_t>& acBytes)
{
    std::lock_guard<std::mutex> w(mcWriteLock);
    mvOut.insert(mvOut.end(), acBytes.begin(), acBytes.end());
    // Anything queued earlier goes out first, so the order on the line is kept.
    return flush();
}

bool tcSimGauge::sendFrame(uint8_t anId, uint8_t anMajor, const std::vector<uint8_t>& acPayload, uint8_t anMinor)
{
    std::lock_guard<std::mutex> w(mcWriteLock);
    // Shares the sequence counter with sendMessage() but bypasses its version, length and junk
    // faults.
    std::vector<uint8_t> f = frameBytes(anId, mnSeq++, anMajor, anMinor, acPayload);
    mvOut.insert(mvOut.end(), f.begin(), f.end());
    return flush();
}

bool tcSimGauge::sendTransport(uint8_t anInnerId, const std::vector<uint8_t>& acInner, uint16_t anTransferId,
                               uint32_t anBlockBytes)
{
    // The upper limit plus the 14-byte block header stays below kMaxPayload, so sendMessage() does
    // not cut a block; the lower limit rules out a division by zero.
    anBlockBytes = std::max<uint32_t>(1, std::min<uint32_t>(anBlockBytes, 16320));
    // Rounds up: 1000 bytes in blocks of 400 give 3 blocks of 400, 400 and 200. Empty data still
    // sends one block.
    const size_t count = std::max<size_t>(1, (acInner.size() + anBlockBytes - 1) / anBlockBytes);
    // The id sits above a 24-bit total size: 0xA7 with 1000 bytes gives 0xA70003E8.
    const uint32_t idWord = (uint32_t(anInnerId) << 24) | uint32_t(acInner.size() & 0xFFFFFF);
    for (size_t i = 0; i < count; ++i) {
        const size_t off = i * anBlockBytes;
        const size_t n = std::min<size_t>(anBlockBytes, acInner.size() - std::min(off, acInner.size()));
        std::vector<uint8_t> p(14 + n, 0);
        put<uint32_t>(p, 0, idWord);
        put<uint16_t>(p, 6, anTransferId);
        put<uint16_t>(p, 8, uint16_t(i));
        put<uint16_t>(p, 10, uint16_t(count));
        put<uint16_t>(p, 12, uint16_t(n));
        if (n)
            std::memcpy(p.data() + 14, acInner.data() + off, n);
        if (!sendMessage(kTransport, 1, std::move(p), false))
            return false;
    }
    return true;
}

// Waits up to 5 s for the server thread to do the work, so it must not be called on that thread,
// for example from a record source.
void tcSimGauge::dropClient(teDrop aeHow)
{
    if (aeHow == eDropMidFrame) {
        CLOtgData r;
        {
            std::lock_guard<std::mutex> l(mcStateLock);
            r = mcTemplate;
        }
        std::vector<uint8_t> f = frameBytes(kOtgData, 0, 1, 0, otgPayload(r));
        // The header still announces the full length, so the client is left waiting for bytes that
        // never come.
        f.resize(f.size() / 2);
        sendBytes(f);
    }
    // The server thread closes the socket: it is the one that polls it.
    mnDropRequest = int(aeHow) + 1;
    char c = 1;
    (void)!::write(mnWake[1], &c, 1);
    std::unique_lock<std::mutex> l(mcStateLock);
    mcChanged.wait_for(l, std::chrono::seconds(5), [this] { return mnDropRequest == 0; });
}

void tcSimGauge::serveDropRequest()
{
    // Holds the enum value plus 1, which leaves 0 free to mean no request.
    const int request = mnDropRequest;
    if (request == 0)
        return;
    const bool reset = request - 1 == eDropReset;
    if (!reset && mnClientFd >= 0)
        ::shutdown(mnClientFd, SHUT_RDWR);   // a reset must not send a FIN first
    closeClient(reset);
    {
        std::lock_guard<std::mutex> l(mcStateLock);
        // Cleared only after the close and under the lock the waiter uses, so dropClient() neither
        // returns early nor misses the wake-up.
        mnDropRequest = 0;
    }
    mcChanged.notify_all();
}

std::vector<uint8_t> tcSimGauge::garbage()
{
    std::vector<uint8_t> g;
    // A simple generator instead of real randomness: the same starting value gives the same junk,
    // which keeps a run repeatable. It is shared with flush(), and both run under mcWriteLock.
    mnRandom = mnRandom * 1103515245u + 12345u;
    const int n = 1 + int((mnRandom >> 16) % 9);
    for (int i = 0; i < n; ++i) {
        mnRandom = mnRandom * 1103515245u + 12345u;
        uint8_t b = uint8_t(mnRandom >> 16);
        // Without this, random bytes could form "MH" and look like the start of a frame.
        if (b == 'M')
            b = 'N';
        g.push_back(b);
    }
    if (n > 4) {  // an 'M' followed by anything but 'H' is junk too
        g.push_back('M');
        g.push_back('x');
    }
    return g;
}

// Called with mcWriteLock held.
bool tcSimGauge::flush()
{
    if (mvOut.empty())
        return true;
    bool ok;
    if (mnFaults & eSplitWrites) {
        ok = true;
        size_t off = 0;
        while (ok && off < mvOut.size()) {
            mnRandom = mnRandom * 1103515245u + 12345u;
            // Pieces of 1 to 7 bytes, so even the 8-byte header never arrives in one write.
            const size_t n = std::min<size_t>(1 + (mnRandom >> 16) % 7, mvOut.size() - off);
            ok = writeAll(mvOut.data() + off, n);
            off += n;
        }
    } else {
        ok = writeAll(mvOut.data(), mvOut.size());
    }
    // Emptied after a failure too, so that leftovers are not sent later from the middle of a
    // frame.
    mvOut.clear();
    return ok;
}

// Called with mcWriteLock held.
bool tcSimGauge::writeAll(const uint8_t* apData, size_t anLength)
{
    int fd;
    {
        std::lock_guard<std::mutex> l(mcStateLock);
        // The state lock is released before sending; stop() needs it to shut the socket down while
        // a send() is blocked.
        fd = mnClientFd;
    }
    if (fd < 0)
        return false;
    while (anLength > 0) {
        // Without the flag, writing to a connection the client has closed would raise SIGPIPE and
        // by default end the process.
        ssize_t n = ::send(fd, apData, anLength, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        apData += n;
        anLength -= size_t(n);
    }
    return true;
}
