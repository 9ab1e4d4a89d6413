// Wire payloads to records: layouts, counts from the wire and short payloads.
#include "tnWendaroRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tnWendaroRecords;

namespace {
// Grows the buffer when the value would end past it, so tests may write fields in any order; bytes
// skipped by the growth are zero. The copy goes through memcpy because wire offsets need not be
// aligned for T.
template <typename T> void put(std::vector<uint8_t>& av, size_t anOffset, T anValue)
{
    if (av.size() < anOffset + sizeof(T))
        av.resize(anOffset + sizeof(T));
    std::memcpy(av.data() + anOffset, &anValue, sizeof(T));
}

// anSamples is the count the payload claims and anCarried the number of samples really behind the
// 232-byte header. Keeping them apart lets a test build a payload that announces more than it
// holds.
std::vector<uint8_t> otgWire(uint32_t anPeaks, uint32_t anSamples, uint32_t anCarried)
{
    std::vector<uint8_t> p(232 + 2 * size_t(anCarried), 0);
    put<uint16_t>(p, 0, 77);
    put<uint16_t>(p, 2, 1);
    put<uint32_t>(p, 4, 0x30);
    put<float>(p, 8, 2.5f);
    put<float>(p, 16, 1013.0f);
    put<float>(p, 20, 21.5f);
    put<double>(p, 24, 0.00125);
    put<uint32_t>(p, 32, anPeaks);
    // All 16 peak slots are filled whatever anPeaks says, so zeros seen later past the count must
    // come from the reader. The positions take bytes 36 to 163 and the amplitudes 164 to 227,
    // which ends right before the sample count at 228.
    for (int i = 0; i < 16; ++i) {
        put<double>(p, 36 + 8 * size_t(i), 100.0 + i);
        put<float>(p, 164 + 4 * size_t(i), 0.5f + float(i));
    }
    put<uint32_t>(p, 228, anSamples);
    // Sample i holds i - 100, so negative values are covered too: sample 0 is -100 and sample 4095
    // is 3995.
    for (uint32_t i = 0; i < anCarried; ++i)
        put<int16_t>(p, 232 + 2 * size_t(i), int16_t(i - 100));
    return p;
}
} // namespace

TEST(WendaroRecords, OtgDataLayoutAndCounts)
{
    CLOtgData r;
    auto w = otgWire(3, 4096, 4096);
    ASSERT_TRUE(readOtgData(tcWireView(w.data(), w.size()), &r));
    EXPECT_EQ(r.scan_index, 77);
    EXPECT_EQ(r.status, 0x30u);
    EXPECT_DOUBLE_EQ(r.scaling, 0.00125);
    EXPECT_FLOAT_EQ(r.pressure, 1013.0f);
    EXPECT_FLOAT_EQ(r.temperature, 21.5f);
    EXPECT_DOUBLE_EQ(r.peak_pos[2], 102.0);
    EXPECT_EQ(r.peak_pos[3], 0.0);   // entries past num_peaks stay 0
    EXPECT_EQ(r.peak_amp[15], 0.0f);
    EXPECT_EQ(r.samples[4095], int16_t(4095 - 100));
    // These bytes are checked by position in the record's memory, not through a member. They must
    // be 0 although r was declared without an initializer.
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&r);
    for (size_t i : {36, 37, 38, 39, 8428, 8429, 8430, 8431})
        EXPECT_EQ(raw[i], 0) << i;

    // Counts above the record's room are kept as sent; the copies stop at 16 and 4096.
    w = otgWire(20, 5000, 4096);
    // The same record is read into again, so values of the first payload must be replaced. Peak 15
    // is now within the count and shows 100 + 15 = 115.
    ASSERT_TRUE(readOtgData(tcWireView(w.data(), w.size()), &r));
    EXPECT_EQ(r.num_peaks, 20u);
    EXPECT_EQ(r.num_samples, 5000u);
    EXPECT_DOUBLE_EQ(r.peak_pos[15], 115.0);
}

TEST(WendaroRecords, ShortOrLyingPayloadsAreDropped)
{
    CLOtgData otg;
    // The payload is 232 + 200 = 432 bytes. Even with the copy limited to 4096 samples the reader
    // would need 232 + 8192 = 8424, so it has to refuse.
    auto w = otgWire(3, 5000, 100);   // claims more samples than it carries
    EXPECT_FALSE(readOtgData(tcWireView(w.data(), w.size()), &otg));
    // With no samples the header alone is a complete payload: 232 bytes pass, and the same buffer
    // seen through a 231-byte view fails.
    w = otgWire(3, 0, 0);
    EXPECT_TRUE(readOtgData(tcWireView(w.data(), w.size()), &otg));
    EXPECT_FALSE(readOtgData(tcWireView(w.data(), 231), &otg));

    std::vector<uint8_t> big(16376, 0);
    // Each reader fills a different record type. The lambdas capture nothing, so they convert to
    // one plain function pointer type and all readers can share this table.
    const struct {
        const char* name;
        size_t minimum;
        bool (*read)(const tcWireView&);
    } table[] = {
        {"unit", kUnitInfoMin, [](const tcWireView& v) { CLUnitInfo r; return readUnitInfo(v, &r); }},
        {"fft", kFftOpInfoMin, [](const tcWireView& v) { CLFftOpInfo r; return readFftOpInfo(v, &r); }},
        {"fz", kFzOpInfoMin, [](const tcWireView& v) { CLFzOpInfo r; return readFzOpInfo(v, &r); }},
        {"otgop", kOtgOpInfoMin, [](const tcWireView& v) { CLOtgOpInfo r; return readOtgOpInfo(v, &r); }},
        {"comm", kCommInfoMin, [](const tcWireView& v) { CLCommInfo r; return readCommInfo(v, &r); }},
        {"cal", kCalibrationMin, [](const tcWireView& v) { CLCalibrationCfg r; return readCalibration(v, &r); }},
        {"gain", kGainMin, [](const tcWireView& v) { CLGainCfg r; return readGain(v, &r); }},
        {"resp", kResponsivityMin, [](const tcWireView& v) { CLResponsivityCfg r; return readResponsivity(v, &r); }},
        {"fringe", kFringeMin, [](const tcWireView& v) { CLFringeCfg r; return readFringe(v, &r); }},
        {"post", kPostFilterMin, [](const tcWireView& v) { CLPostFilterCfg r; uint32_t i; return readPostFilter(v, &i, &r); }},
        {"pre", kPreFilterMin, [](const tcWireView& v) { CLPreFilterCfg r; uint32_t i; return readPreFilter(v, &i, &r); }},
        {"scan", kScanningMin, [](const tcWireView& v) { CLScanningCfg r; return readScanning(v, &r); }},
        {"meas", kMeasurementMin, [](const tcWireView& v) { CLMeasurement r; return readMeasurement(v, &r); }},
    };
    // Tests both sides of each limit: exactly the minimum is accepted and one byte less is
    // refused. The buffer is larger than the view, so the view's length has to decide.
    for (const auto& t : table) {
        EXPECT_TRUE(t.read(tcWireView(big.data(), t.minimum))) << t.name;
        EXPECT_FALSE(t.read(tcWireView(big.data(), t.minimum - 1))) << t.name;
    }
}

TEST(WendaroRecords, CountsFromTheWireCheckedIn64Bits)
{
    // An 8-byte header and 20 data bytes, which is room for exactly 10 samples of 2 bytes.
    std::vector<uint8_t> raw(8 + 20, 0);
    raw[1] = 1;
    CLRawData r;
    put<uint32_t>(raw, 4, 10);
    EXPECT_TRUE(readRawData(tcWireView(raw.data(), raw.size()), &r));
    EXPECT_EQ(r.num_samples, 10u);
    put<uint32_t>(raw, 4, 0x80000000u);   // 2n + 8 wraps to 8 in 32 bits
    EXPECT_FALSE(readRawData(tcWireView(raw.data(), raw.size()), &r));
    // 11 samples need 8 + 22 = 30 bytes and the payload has 28.
    put<uint32_t>(raw, 4, 11);
    EXPECT_FALSE(readRawData(tcWireView(raw.data(), raw.size()), &r));
    // With byte 1 at zero even a single sample is refused, although its 2 bytes would fit; the
    // refusal therefore depends on that byte and not on the length.
    raw[1] = 0;
    put<uint32_t>(raw, 4, 1);
    EXPECT_FALSE(readRawData(tcWireView(raw.data(), raw.size()), &r));

    std::vector<uint8_t> spec(128 + 40, 0);
    CLSpectrum s;
    put<uint32_t>(spec, 120, 10);
    EXPECT_TRUE(readSpectrum(tcWireView(spec.data(), spec.size()), &s));
    // The record points into the payload instead of holding a copy, so the buffer must outlive the
    // record and must not be reallocated while it is in use.
    EXPECT_EQ(s.points, reinterpret_cast<const float*>(spec.data() + 128));
    put<uint32_t>(spec, 120, 0x40000000u);   // 4n + 128 wraps to 128 in 32 bits
    EXPECT_FALSE(readSpectrum(tcWireView(spec.data(), spec.size()), &s));

    // After the 64-byte header each entry takes 16 bytes, with the double at its start and the
    // 32-bit value 8 bytes later. Entry 2 therefore lies at 64 + 32 and 72 + 32.
    std::vector<uint8_t> wave(64 + 16 * 3, 0);
    // Freed by hand at the end of the test. The checks in between are EXPECTs, which carry on
    // after a failure; an ASSERT would return early and leak the list.
    CLWaveList* list = new CLWaveList;
    put<uint32_t>(wave, 60, 3);
    put<double>(wave, 64 + 32, 4.5);
    put<uint32_t>(wave, 72 + 32, 9);
    EXPECT_TRUE(readWaveList(tcWireView(wave.data(), wave.size()), list));
    EXPECT_EQ(list->count, 3u);
    EXPECT_DOUBLE_EQ(list->first[2], 4.5);
    EXPECT_EQ(list->second[2], 9u);
    // Four entries need 64 + 64 = 128 bytes and the payload has 112.
    put<uint32_t>(wave, 60, 4);
    EXPECT_FALSE(readWaveList(tcWireView(wave.data(), wave.size()), list));
    put<uint32_t>(wave, 60, 100000);   // limited to 999 entries, which this payload lacks
    EXPECT_FALSE(readWaveList(tcWireView(wave.data(), wave.size()), list));
    delete list;
}

TEST(WendaroRecords, ConfigurationMappings)
{
    std::vector<uint8_t> gain(24, 0);
    // Byte 0 is set to a non-zero value to show that it does not reach mode_a, while byte 1 does
    // arrive in mode_b. The size of 40 is not taken from the wire either.
    gain[0] = 7;
    gain[1] = 3;
    CLGainCfg g;
    ASSERT_TRUE(readGain(tcWireView(gain.data(), gain.size()), &g));
    EXPECT_EQ(g.size, 40u);
    EXPECT_EQ(g.mode_a, 0);
    EXPECT_EQ(g.mode_b, 3);

    std::vector<uint8_t> cal(60, 0);
    // Each float holds its own wire index, so an expected value tells where a member came from:
    // a[1] is float 2, b[1] is float 3, and c[6] is float 14, the last one.
    for (int i = 0; i < 15; ++i)
        put<float>(cal, size_t(4 * i), float(i));
    CLCalibrationCfg c;
    ASSERT_TRUE(readCalibration(tcWireView(cal.data(), cal.size()), &c));
    EXPECT_EQ(c.a[1], 2.0f);
    EXPECT_EQ(c.b[1], 3.0f);
    EXPECT_EQ(c.c[6], 14.0f);

    std::vector<uint8_t> op(10, 0);
    // The double starts at offset 2, which is not aligned for its type.
    put<double>(op, 2, 3.25);
    CLOtgOpInfo o;
    ASSERT_TRUE(readOtgOpInfo(tcWireView(op.data(), op.size()), &o));
    EXPECT_EQ(o.value_8, 3.25);

    // Fixed texts reach callers terminated, whatever the wire holds.
    std::vector<uint8_t> unit(50, 'X');
    // The payload has no zero byte at all, so strlen stops inside the field only if the reader put
    // a terminator there.
    CLUnitInfo u;
    ASSERT_TRUE(readUnitInfo(tcWireView(unit.data(), unit.size()), &u));
    EXPECT_EQ(std::strlen(u.model), 8u);
    EXPECT_EQ(std::strlen(u.firmware_version), 8u);
    std::vector<uint8_t> post(352, 'N');
    CLPostFilterCfg pf;
    uint32_t index = 0;
    ASSERT_TRUE(readPostFilter(tcWireView(post.data(), post.size()), &index, &pf));
    EXPECT_EQ(std::strlen(pf.name), 63u);
    std::vector<uint8_t> pre(328, 'N');
    CLPreFilterCfg prf;
    ASSERT_TRUE(readPreFilter(tcWireView(pre.data(), pre.size()), &index, &prf));
    EXPECT_EQ(std::strlen(prf.name), 63u);
}

TEST(WendaroRecords, WritePayloads)
{
    CLCalibrationCfg c{};
    for (int i = 0; i < 4; ++i) {
        c.a[i] = float(i);
        c.b[i] = float(10 + i);
    }
    for (int i = 0; i < 7; ++i)
        c.c[i] = float(20 + i);
    auto p = calibrationPayload(c);
    ASSERT_EQ(p.size(), 92u);
    float v;
    // Byte 12 is float 3, again b[1], and byte 44 is float 11, which is c[3]. Writing keeps the
    // alternating order of a and b that reading uses.
    std::memcpy(&v, p.data() + 12, 4);
    EXPECT_EQ(v, 11.0f);
    std::memcpy(&v, p.data() + 44, 4);
    EXPECT_EQ(v, 23.0f);
    EXPECT_EQ(p[48], 0);   // C[4..6] do not travel

    CLPostFilterCfg pf{};
    std::memset(pf.name, 'A', sizeof pf.name);   // no terminator at all
    p = postFilterPayload(5, pf);
    ASSERT_EQ(p.size(), 352u);
    EXPECT_EQ(p[0], 5);
    // The name field starts at 288 and is 64 bytes long, so 62 is among the characters kept and
    // byte 351, its last, is given up for the terminator.
    EXPECT_EQ(p[288 + 62], 'A');
    EXPECT_EQ(p[351], 0);
}
