// Gauge library figures: parser throughput, alone and with the records built and the data
// callback run, against memcpy of the same bytes in the same pieces (2 KiB, and 64 KiB: what
// one receive of the library hands the parser); and OTG records per second from the
// simulated gauge through the data callback, beside what plain loopback TCP carries of the
// same bytes in the same run, written in the simulated gauge's batches and read with the
// library's receive size and wake-up pattern (its ceiling). Targets: parse and dispatch at
// least 0.5 x memcpy; the library at most the plain TCP figure (ratios printed).
#include "tcSimGauge.h"
#include "tcWendaroDllObj.h"
#include "tcWendaroIddParser.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

double gnRawRate = 0;       // plain loopback beside the end-to-end run, records/s (best)
double gnLibraryRate = 0;   // the library's path in that run, records/s (best iteration)
// Bytes per second by piece size: memcpy, and parsing with records and callback.
std::map<size_t, double> gvMemcpyRate;
std::map<size_t, double> gvDispatchRate;

double secondsSince(std::chrono::steady_clock::time_point at)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count();
}

// A recording of 256 OTG data frames (8432 bytes each) with a heartbeat between every 16.
const std::vector<uint8_t>& recordedFrames()
{
    static const std::vector<uint8_t> sBytes = [] {
        std::vector<uint8_t> all;
        CLOtgData r;
        std::memset(&r, 0, sizeof r);
        r.num_peaks = 3;
        r.num_samples = 4096;
        for (int i = 0; i < 4096; ++i)
            r.samples[i] = int16_t(i * 7);
        for (int k = 0; k < 256; ++k) {
            r.scan_index = uint16_t(k);
            const auto f = tcSimGauge::frameBytes(0xA6, uint8_t(k), 1, 0, tcSimGauge::otgPayload(r));
            all.insert(all.end(), f.begin(), f.end());
            if (k % 16 == 15) {
                const auto hb = tcSimGauge::frameBytes(0x00, 0, 1, 0, {});
                all.insert(all.end(), hb.begin(), hb.end());
            }
        }
        return all;
    }();
    return sBytes;
}

class tcCountingParser : public tcWendaroIddParser
{
public:
    size_t mnFrames = 0;

protected:
    void onMessage(const uint8_t*) override { ++mnFrames; }
};

// The pieces fed: 2 KiB, and 64 KiB (the most one receive of the library hands the parser).
constexpr size_t kSmallPiece = 2048;
constexpr size_t kReceivePiece = 65536;

void BM_ParserFeed(benchmark::State& state)
{
    const auto& bytes = recordedFrames();
    const size_t kChunk = size_t(state.range(0));
    tcCountingParser parser;
    for (auto _ : state) {
        for (size_t off = 0; off < bytes.size(); off += kChunk)
            parser.feed(bytes.data() + off, int(std::min(kChunk, bytes.size() - off)));
        benchmark::DoNotOptimize(parser.mnFrames);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["frames/s"] = benchmark::Counter(double(parser.mnFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParserFeed)->Arg(kSmallPiece)->Arg(kReceivePiece);

// The reference: the same bytes, in the same pieces, copied into a buffer of the receive's
// size.
void BM_MemcpySameBytes(benchmark::State& state)
{
    const auto& bytes = recordedFrames();
    const size_t kChunk = size_t(state.range(0));
    std::vector<uint8_t> frame(kReceivePiece);
    size_t at = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (size_t off = 0; off < bytes.size(); off += kChunk) {
            const size_t n = std::min(kChunk, bytes.size() - off);
            if (at + n > frame.size())
                at = 0;
            std::memcpy(frame.data() + at, bytes.data() + off, n);
            at += n;
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    gvMemcpyRate[kChunk] = double(state.iterations()) * double(bytes.size()) / secondsSince(began);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MemcpySameBytes)->Arg(kSmallPiece)->Arg(kReceivePiece);

// Parser, dispatch, record building and the data callback, without a socket.
void BM_ParseAndDispatchOtg(benchmark::State& state)
{
    const auto& bytes = recordedFrames();
    tcWendaroDllObj obj(false);
    static std::atomic<uint64_t> sRecords{0};
    CLCallbacks t;
    std::memset(&t, 0, sizeof t);
    t.size = sizeof t;
    t.version = CL_CALLBACKS_VERSION;
    t.otgData = [](void*, const CLOtgData*) { sRecords.fetch_add(1, std::memory_order_relaxed); };
    obj.registerCallbacks(nullptr, &t);
    const uint64_t before = sRecords;
    const size_t kChunk = size_t(state.range(0));
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (size_t off = 0; off < bytes.size(); off += kChunk)
            obj.appClient().parser().feed(bytes.data() + off, int(std::min(kChunk, bytes.size() - off)));
    gvDispatchRate[kChunk] = double(state.iterations()) * double(bytes.size()) / secondsSince(began);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["records/s"] = benchmark::Counter(double(sRecords - before), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseAndDispatchOtg)->Arg(kSmallPiece)->Arg(kReceivePiece);

// The bytes of one OTG data frame as the gauge sends it.
size_t otgFrameSize()
{
    CLOtgData r;
    std::memset(&r, 0, sizeof r);
    r.num_peaks = 3;
    r.num_samples = 4096;
    return tcSimGauge::frameBytes(0xA6, 0, 1, 0, tcSimGauge::otgPayload(r)).size();
}

// Plain loopback TCP, nothing else: one thread writes the recorded frames in the simulated
// gauge's batches (256 KiB) as fast as the socket takes them; this one waits in poll() and on
// each wake-up reads up to 64 times 64 KiB without blocking, as the library's receive loop
// does, and drops the bytes. Records of the OTG frame's size per second, over anDuration;
// 0 when a socket fails.
double rawLoopbackRecordsPerSecond(std::chrono::milliseconds anDuration)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (listener >= 0)
            ::close(listener);
        return 0;
    }
    const int writer = ::socket(AF_INET, SOCK_STREAM, 0);
    if (writer < 0 || ::connect(writer, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(listener);
        if (writer >= 0)
            ::close(writer);
        return 0;
    }
    const int reader = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    if (reader < 0) {
        ::close(writer);
        return 0;
    }
    constexpr size_t kBatch = 256 * 1024;   // the simulated gauge's writes
    constexpr size_t kPiece = 65536;        // the library's receives
    constexpr int kReadsPerWake = 64;
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        const auto& bytes = recordedFrames();
        std::vector<uint8_t> batch;
        for (size_t off = 0; batch.size() < kBatch; off = (off + 1) % bytes.size())
            batch.push_back(bytes[off]);
        size_t off = 0;
        while (!stop) {
            const ssize_t sent = ::send(writer, batch.data() + off, batch.size() - off, MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            off = (off + size_t(sent)) % batch.size();
        }
        ::shutdown(writer, SHUT_WR);
    });
    std::vector<uint8_t> sink(kPiece);
    uint64_t received = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + anDuration;
    bool open = true;
    while (open && std::chrono::steady_clock::now() < end) {
        pollfd waitFor{reader, POLLIN, 0};
        if (::poll(&waitFor, 1, 100) < 0)
            break;
        for (int k = 0; k < kReadsPerWake; ++k) {
            const ssize_t n = ::recv(reader, sink.data(), sink.size(), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                open = false;
            if (n <= 0)
                break;
            received += uint64_t(n);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    ::shutdown(reader, SHUT_RDWR);
    sender.join();
    ::close(reader);
    ::close(writer);
    return seconds > 0 ? double(received) / double(otgFrameSize()) / seconds : 0;
}

void BM_RawLoopbackRecords(benchmark::State& state)
{
    double rate = 0;
    for (auto _ : state)
        rate = std::max(rate, rawLoopbackRecordsPerSecond(std::chrono::milliseconds(1000)));
    state.counters["records/s"] = rate;
    state.counters["MB/s"] = rate * double(otgFrameSize()) / 1e6;
}
BENCHMARK(BM_RawLoopbackRecords)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// End to end over loopback: the simulated gauge streams as fast as it can. Plain loopback is
// measured right before and right after, so both figures come from the same machine under
// the same load; the best of each is compared.
void BM_EndToEndOtgRecords(benchmark::State& state)
{
    double raw = rawLoopbackRecordsPerSecond(std::chrono::milliseconds(1000));
    tcSimGauge gauge;
    if (!gauge.start()) {
        state.SkipWithError("simulated gauge did not start");
        return;
    }
    gauge.setRecordRate(0);
    static std::atomic<uint64_t> sRecords{0};
    CLHandle h = CLCreateInstance();
    CLCallbacks t;
    std::memset(&t, 0, sizeof t);
    t.size = sizeof t;
    t.version = CL_CALLBACKS_VERSION;
    t.otgData = [](void*, const CLOtgData*) { sRecords.fetch_add(1, std::memory_order_relaxed); };
    CLRegisterCallbacks(h, nullptr, &t);
    if (CLOpenTCPDevice(h, "127.0.0.1", gauge.port()) != 0) {
        CLDestroyInstance(h);
        state.SkipWithError("no connection");
        return;
    }
    CLStartOtgData(h, 0xF, 0);
    const uint64_t perIteration = uint64_t(state.range(0));
    uint64_t total = 0;
    double best = 0;
    for (auto _ : state) {
        const uint64_t start = sRecords;
        const auto began = std::chrono::steady_clock::now();
        const auto deadline = began + std::chrono::seconds(30);
        while (sRecords - start < perIteration && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double seconds = secondsSince(began);
        total += sRecords - start;
        best = std::max(best, seconds > 0 ? double(sRecords - start) / seconds : 0);
    }
    CLStopOtgData(h);
    CLDestroyInstance(h);
    raw = std::max(raw, rawLoopbackRecordsPerSecond(std::chrono::milliseconds(1000)));
    state.SetItemsProcessed(int64_t(total));
    state.counters["records/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(double(total) * 8432.0 / 1e6, benchmark::Counter::kIsRate);
    gnRawRate = raw;
    gnLibraryRate = best;
    state.counters["raw records/s"] = raw;
    state.counters["library/raw"] = raw > 0 ? gnLibraryRate / raw : 0;
}
BENCHMARK(BM_EndToEndOtgRecords)->Arg(100000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& piece : gvDispatchRate)
        if (gvMemcpyRate[piece.first] > 0)
            std::printf("parse, build records and call back, pieces of %zu bytes: %.0f MB/s, memcpy %.0f MB/s, "
                        "ratio %.2f (target at least 0.5)\n",
                        piece.first, piece.second / 1e6, gvMemcpyRate[piece.first] / 1e6,
                        piece.second / gvMemcpyRate[piece.first]);
    if (gnRawRate > 0)
        std::printf("OTG records over loopback: plain TCP %.0f/s, gauge library %.0f/s, library/plain %.2f "
                    "(plain TCP is the ceiling)\n",
                    gnRawRate, gnLibraryRate, gnLibraryRate / gnRawRate);
    return 0;
}
