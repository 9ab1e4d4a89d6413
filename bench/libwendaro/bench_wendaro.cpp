// Gauge library figures: parser throughput against memcpy of the same bytes, and
// OTG records per second from the simulated gauge through the data callback.
#include "tcSimGauge.h"
#include "tcWendaroDllObj.h"
#include "tcWendaroIddParser.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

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

constexpr size_t kChunk = 2048;   // what one receive hands the parser

void BM_ParserFeed(benchmark::State& state)
{
    const auto& bytes = recordedFrames();
    tcCountingParser parser;
    for (auto _ : state) {
        for (size_t off = 0; off < bytes.size(); off += kChunk)
            parser.feed(bytes.data() + off, int(std::min(kChunk, bytes.size() - off)));
        benchmark::DoNotOptimize(parser.mnFrames);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["frames/s"] = benchmark::Counter(double(parser.mnFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParserFeed);

void BM_MemcpySameBytes(benchmark::State& state)
{
    const auto& bytes = recordedFrames();
    std::vector<uint8_t> frame(16384);
    size_t at = 0;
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
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MemcpySameBytes);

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
    for (auto _ : state)
        for (size_t off = 0; off < bytes.size(); off += kChunk)
            obj.appClient().parser().feed(bytes.data() + off, int(std::min(kChunk, bytes.size() - off)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["records/s"] = benchmark::Counter(double(sRecords - before), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseAndDispatchOtg);

// End to end over loopback: the simulated gauge streams as fast as it can.
void BM_EndToEndOtgRecords(benchmark::State& state)
{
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
    for (auto _ : state) {
        const uint64_t start = sRecords;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sRecords - start < perIteration && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        total += sRecords - start;
    }
    CLStopOtgData(h);
    CLDestroyInstance(h);
    state.SetItemsProcessed(int64_t(total));
    state.counters["records/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(double(total) * 8432.0 / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EndToEndOtgRecords)->Arg(100000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
