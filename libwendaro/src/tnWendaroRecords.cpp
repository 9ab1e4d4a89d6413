/*
 * Translates between byte payloads at fixed offsets and C records, field by field, because the two
 * layouts differ in order, width and gaps. A reader typically clears the record and tests the
 * minimum length through start, then fills the fields with bounded reads. The builders go the
 * other way: they create a zeroed vector of the full message size and place fields with put, so
 * bytes without a field go out as zero. Multi-byte values are copied in the host's byte order,
 * with no swapping on either side. Spectrum and raw data records borrow the payload, while the
 * others hold copies.
 */
#include "tnWendaroRecords.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {
// Clears before testing, so a reader that returns on false leaves a zeroed record, including a
// size of 0 where the record has one.
template <typename T> bool start(const tcWireView& w, size_t anMin, T* r)
{
    std::memset(r, 0, sizeof *r);
    return w.has(0, anMin);
}

// Uses memcpy because wire offsets need not be aligned, as with the double at offset 2 in
// otgOpInfoPayload. There is no bounds check: the caller must have sized the vector to at least
// anOffset + sizeof(T). The template argument, not the field's type, sets the width written.
template <typename T> void put(std::vector<uint8_t>& av, size_t anOffset, T anValue)
{
    std::memcpy(av.data() + anOffset, &anValue, sizeof(T));
}

// Modes 1 to 3 pass unchanged; any other byte, such as 7, becomes 0.
int32_t gainMode(uint8_t anWire) { return anWire >= 1 && anWire <= 3 ? anWire : 0; }

// A name field goes out up to its terminating zero, never with more than 63 characters.
void putName(std::vector<uint8_t>& av, size_t anOffset, const char* apName)
{
    // The terminator is not copied; it comes from the zero-filled vector. In both filter payloads
    // the name is the last 64 bytes (288 to 351 and 264 to 327), so 63 characters leave one zero.
    const size_t n = strnlen(apName, 63);
    std::memcpy(av.data() + anOffset, apName, n);
}
} // namespace

using namespace tnWendaroRecords;

bool tnWendaroRecords::readUnitInfo(const tcWireView& w, CLUnitInfo* r)
{
    if (!start(w, kUnitInfoMin, r))
        return false;
    r->size = sizeof *r;
    r->serial_number = w.at<uint32_t>(0);
    r->value_8 = w.at<double>(40);
    r->value_16 = w.at<uint8_t>(48);
    r->value_17 = w.at<uint8_t>(49);
    // The text fields are taken as eight raw bytes each, and no terminator is added here.
    w.copy(r->firmware_version, 4, 8);
    w.copy(r->arm_version, 12, 8);
    w.copy(r->dsp_version, 20, 8);
    w.copy(r->model, 28, 8);
    return true;
}

bool tnWendaroRecords::readFftOpInfo(const tcWireView& w, CLFftOpInfo* r)
{
    if (!start(w, kFftOpInfoMin, r))
        return false;
    r->size = sizeof *r;
    r->value_4 = w.at<uint32_t>(0);
    w.copy(r->value_8, 4, 5);
    r->value_16 = w.at<uint32_t>(12);
    // Several fields take four bytes on the wire but are kept in 16 or 8 bits, so only the low
    // bits survive: a wire value of 70000 would become 70000 - 65536 = 4464.
    r->value_20 = int16_t(w.at<int32_t>(16));
    r->value_24 = w.at<float>(20);
    r->value_28 = w.at<float>(24);
    r->value_32 = int16_t(w.at<int32_t>(28));
    r->value_34 = int8_t(w.at<int32_t>(32));
    r->value_36 = int16_t(w.at<int32_t>(36));
    r->value_38 = int8_t(w.at<int32_t>(40));
    r->value_40 = int16_t(w.at<int32_t>(44));
    r->value_44 = w.at<float>(48);
    return true;
}

bool tnWendaroRecords::readFzOpInfo(const tcWireView& w, CLFzOpInfo* r)
{
    if (!start(w, kFzOpInfoMin, r))
        return false;
    r->size = sizeof *r;
    for (int i = 0; i < 6; ++i)
        r->value_4[i] = w.at<float>(size_t(4 * i));
    for (int i = 0; i < 4; ++i)
        r->value_28[i] = w.at<uint32_t>(size_t(24 + 4 * i));
    r->value_44 = w.at<float>(40);
    r->value_48 = w.at<uint8_t>(44);
    for (int i = 0; i < 3; ++i)
        r->value_52[i] = w.at<float>(size_t(48 + 4 * i));
    // Sixteen rows of four values each are split into four parallel arrays. Row 15 starts at 60 +
    // 240 = 300 and ends at 316, which is kFzOpInfoMin.
    for (int i = 0; i < 16; ++i) {
        const size_t o = size_t(60 + 16 * i);
        r->p[i] = w.at<uint32_t>(o);
        r->q[i] = w.at<uint32_t>(o + 4);
        r->r[i] = w.at<uint32_t>(o + 8);
        r->s[i] = w.at<uint32_t>(o + 12);
    }
    return true;
}

bool tnWendaroRecords::readOtgOpInfo(const tcWireView& w, CLOtgOpInfo* r)
{
    if (!start(w, kOtgOpInfoMin, r))
        return false;
    r->size = sizeof *r;
    r->value_4 = w.at<uint8_t>(0);
    r->value_5 = w.at<uint8_t>(1);
    // Offset 2 is not aligned for a double; at() copies the bytes, so this is a valid read.
    r->value_8 = w.at<double>(2);
    return true;
}

bool tnWendaroRecords::readCommInfo(const tcWireView& w, CLCommInfo* r)
{
    if (!start(w, kCommInfoMin, r))
        return false;
    r->size = sizeof *r;
    r->value_4 = w.at<uint32_t>(0);
    r->ip_address = w.at<uint32_t>(4);
    r->value_12 = w.at<uint32_t>(8);
    r->value_16 = w.at<uint32_t>(12);
    r->port = w.at<uint16_t>(16);
    r->value_22 = w.at<uint8_t>(18);
    return true;
}

bool tnWendaroRecords::readCalibration(const tcWireView& w, CLCalibrationCfg* r)
{
    if (!start(w, kCalibrationMin, r))
        return false;
    r->size = sizeof *r;
    // The a and b values alternate on the wire: a[1] is at 8 and b[1] at 12. The four pairs end at
    // 32, where c begins.
    for (int i = 0; i < 4; ++i) {
        r->a[i] = w.at<float>(size_t(8 * i));
        r->b[i] = w.at<float>(size_t(8 * i + 4));
    }
    for (int i = 0; i < 7; ++i)
        r->c[i] = w.at<float>(size_t(32 + 4 * i));
    return true;
}

bool tnWendaroRecords::readGain(const tcWireView& w, CLGainCfg* r)
{
    if (!start(w, kGainMin, r))
        return false;
    r->size = sizeof *r;
    // The two modes go through gainMode, so the record holds only 0 to 3 here. The record's field
    // order differs from the wire's: value_20 comes from byte 3, before value_12 at 4.
    r->mode_a = gainMode(w.at<uint8_t>(0));
    r->mode_b = gainMode(w.at<uint8_t>(1));
    r->value_8 = w.at<uint8_t>(2);
    r->value_20 = w.at<uint8_t>(3);
    r->value_12 = w.at<float>(4);
    for (int i = 0; i < 4; ++i)
        r->value_24[i] = w.at<float>(size_t(8 + 4 * i));
    return true;
}

bool tnWendaroRecords::readResponsivity(const tcWireView& w, CLResponsivityCfg* r)
{
    if (!start(w, kResponsivityMin, r))
        return false;
    r->size = sizeof *r;
    // Sixteen pairs of eight bytes make exactly 128, kResponsivityMin. The values move as 32-bit
    // patterns, and responsivityPayload writes them back the same way.
    for (int k = 0; k < 16; ++k) {
        r->x[k] = w.at<uint32_t>(size_t(8 * k));
        r->y[k] = w.at<uint32_t>(size_t(8 * k + 4));
    }
    return true;
}

bool tnWendaroRecords::readFringe(const tcWireView& w, CLFringeCfg* r)
{
    if (!start(w, kFringeMin, r))
        return false;
    r->size = sizeof *r;
    r->value[0] = w.at<uint32_t>(0);
    r->value[1] = w.at<uint32_t>(4);
    return true;
}

// The filter index leads the payload but is not part of the record, so it is returned through
// apIndex, which must not be null. It is 0 on failure, which is also a possible index, so callers
// must test the result.
bool tnWendaroRecords::readPostFilter(const tcWireView& w, uint32_t* apIndex, CLPostFilterCfg* r)
{
    *apIndex = 0;
    if (!start(w, kPostFilterMin, r))
        return false;
    *apIndex = w.at<uint32_t>(0);
    r->size = sizeof *r;
    r->value_4 = w.at<uint32_t>(4);
    r->value_8 = w.at<uint32_t>(8);
    r->value_76 = w.at<uint32_t>(12);
    w.copy(r->pairs, 16, sizeof r->pairs);
    w.copy(r->value_336, 272, sizeof r->value_336);
    w.copy(r->name, 288, sizeof r->name);
    r->name[sizeof r->name - 1] = 0;   // callers use it as a C string
    return true;
}

bool tnWendaroRecords::readPreFilter(const tcWireView& w, uint32_t* apIndex, CLPreFilterCfg* r)
{
    *apIndex = 0;
    if (!start(w, kPreFilterMin, r))
        return false;
    *apIndex = w.at<uint32_t>(0);
    r->size = sizeof *r;
    r->value_68 = w.at<uint32_t>(4);
    w.copy(r->pairs, 8, sizeof r->pairs);
    w.copy(r->name, 264, sizeof r->name);
    // As in readPostFilter, a name that fills its whole field loses its last character to the
    // terminator.
    r->name[sizeof r->name - 1] = 0;
    return true;
}

bool tnWendaroRecords::readScanning(const tcWireView& w, CLScanningCfg* r)
{
    if (!start(w, kScanningMin, r))
        return false;
    r->size = sizeof *r;
    for (int i = 0; i < 3; ++i)
        r->value[i] = w.at<uint32_t>(size_t(4 * i));
    w.copy(r->flags, 12, 4);
    return true;
}

// Wire bytes 8 to 11 are skipped, so from record offset 8 on each field sits four bytes earlier
// than on the wire; record offset 16 comes from wire byte 20. The block copy relies on the field
// order and padding of CLMeasurement, so a change to that struct breaks it without a compile
// error.
bool tnWendaroRecords::readMeasurement(const tcWireView& w, CLMeasurement* r)
{
    if (!start(w, kMeasurementMin, r))
        return false;
    w.copy(&r->wavelength, 0, 8);
    w.copy(reinterpret_cast<uint8_t*>(r) + 8, 12, 40);   // wire +12..+51 fill record 8..47 in order
    return true;
}

bool tnWendaroRecords::readSpectrum(const tcWireView& w, CLSpectrum* r)
{
    if (!start(w, kSpectrumHead, r))
        return false;
    // The count is tested before any field is written, so a rejected payload still leaves the
    // record zeroed. The product is taken in 64 bits: with n = 0x40000000, a 32-bit n * 4 would
    // wrap to 0 and pass. For n = 512 the payload needs 128 + 2048 = 2176 bytes.
    const uint32_t n = w.at<uint32_t>(120);
    if (!w.has(kSpectrumHead, uint64_t(n) * 4u))
        return false;
    // The result can be ignored, since the 128 bytes already checked cover the 52 that a
    // measurement needs.
    readMeasurement(w, &r->head);
    w.copy(r->value, 60, sizeof r->value);
    r->scan_index = w.at<uint16_t>(118);
    r->num_points = n;
    // Points into the payload instead of copying, so the record must not be used after the
    // payload's buffer is freed or reused.
    r->points = reinterpret_cast<const float*>(w.data() + kSpectrumHead);
    return true;
}

bool tnWendaroRecords::readWaveList(const tcWireView& w, CLWaveList* r)
{
    if (!start(w, kWaveListHead, r))
        return false;
    // The count is limited first, and only the entries kept have to be present. A longer list is
    // thus cut to CL_WAVE_LIST_MAX rather than rejected, and count reports the number stored.
    const uint32_t m = std::min<uint32_t>(w.at<uint32_t>(60), CL_WAVE_LIST_MAX);
    if (!w.has(kWaveListHead, uint64_t(m) * 16u))
        return false;
    readMeasurement(w, &r->head);
    r->count = m;
    // Each entry is 16 bytes: eight for first, then four each for second and third. Entry 2 starts
    // at 64 + 32 = 96, with second at 104 and third at 108.
    for (uint32_t i = 0; i < m; ++i) {
        w.copy(&r->first[i], 64 + 16 * size_t(i), 8);
        r->second[i] = w.at<uint32_t>(72 + 16 * size_t(i));
        r->third[i] = w.at<uint32_t>(76 + 16 * size_t(i));
    }
    return true;
}

bool tnWendaroRecords::readRawData(const tcWireView& w, CLRawData* r)
{
    if (!start(w, kRawHead, r))
        return false;
    // Only payloads that begin with the bytes 0 and 1 are accepted; others fail like short ones,
    // with the record zeroed.
    if (w.at<uint8_t>(0) != 0 || w.at<uint8_t>(1) != 1)
        return false;
    const uint32_t n = w.at<uint32_t>(4);
    if (!w.has(kRawHead, uint64_t(n) * 2u))
        return false;
    r->scan_index = w.at<uint16_t>(2);
    r->num_samples = n;
    // Borrowed from the payload, as in readSpectrum. With n = 1000 the payload must have at least
    // 8 + 2000 = 2008 bytes.
    r->samples = reinterpret_cast<const uint16_t*>(w.data() + kRawHead);
    return true;
}

bool tnWendaroRecords::readOtgData(const tcWireView& w, CLOtgData* r)
{
    // Reading before the length test is harmless: a payload too short for this field yields 0, and
    // the test of kOtgHead then rejects it.
    const uint32_t numSamples = w.at<uint32_t>(228);
    const uint32_t n = std::min<uint32_t>(numSamples, CL_OTG_MAX_SAMPLES);
    if (!w.has(0, kOtgHead) || !w.has(kOtgHead, uint64_t(n) * 2u)) {
        std::memset(r, 0, sizeof *r);
        return false;
    }
    // The record ends up as if cleared whole and then filled; only the bytes that are not
    // written (the head's gaps, the samples not sent, the tail) are cleared.
    std::memset(r, 0, offsetof(CLOtgData, samples));
    r->scan_index = w.at<uint16_t>(0);
    r->channel = w.at<uint16_t>(2);
    r->status = w.at<uint32_t>(4);
    r->inp_gain = w.at<float>(8);
    r->ref_gain = w.at<float>(12);
    r->pressure = w.at<float>(16);
    r->temperature = w.at<float>(20);
    r->scaling = w.at<double>(24);
    r->num_peaks = w.at<uint32_t>(32);
    // Limits only the copying; num_peaks keeps the wire's count, so users of the arrays must apply
    // CL_OTG_MAX_PEAKS themselves. On the wire the positions take bytes 36 to 163 and the
    // amplitudes 164 to 227, which is 16 slots of each.
    const uint32_t peaks = std::min<uint32_t>(r->num_peaks, CL_OTG_MAX_PEAKS);
    for (uint32_t i = 0; i < peaks; ++i) {
        r->peak_pos[i] = w.at<double>(36 + 8 * size_t(i));
        r->peak_amp[i] = w.at<float>(164 + 4 * size_t(i));
    }
    // This is the count sent, not the count stored: above CL_OTG_MAX_SAMPLES only the first
    // CL_OTG_MAX_SAMPLES samples are in the record.
    r->num_samples = numSamples;
    w.copy(r->samples, kOtgHead, 2 * size_t(n));
    // With n = 100, clearing starts 200 bytes into samples and runs to the end of the record, so
    // samples from an earlier, longer reply cannot remain.
    std::memset(reinterpret_cast<uint8_t*>(r) + offsetof(CLOtgData, samples) + 2 * size_t(n), 0,
                sizeof *r - offsetof(CLOtgData, samples) - 2 * size_t(n));
    return true;
}

// ---- configuration writes ----

std::vector<uint8_t> tnWendaroRecords::unitInfoPayload(const CLUnitInfo& r)
{
    std::vector<uint8_t> p(88, 0);
    put<uint32_t>(p, 0, r.serial_number);
    std::memcpy(p.data() + 28, r.firmware_version, 8);
    put<double>(p, 40, r.value_8);
    p[48] = r.value_16;
    p[49] = r.value_17;
    return p;
}

// put<int32_t> widens the narrow fields back to four bytes, so the offsets match those
// readFftOpInfo uses. Fields end at byte 52; the remaining 32 bytes stay zero.
std::vector<uint8_t> tnWendaroRecords::fftOpInfoPayload(const CLFftOpInfo& r)
{
    std::vector<uint8_t> p(84, 0);
    put<uint32_t>(p, 0, r.value_4);
    std::memcpy(p.data() + 4, r.value_8, 5);
    put<uint32_t>(p, 12, r.value_16);
    put<int32_t>(p, 16, r.value_20);
    put<float>(p, 20, r.value_24);
    put<float>(p, 24, r.value_28);
    put<int32_t>(p, 28, r.value_32);
    put<int32_t>(p, 32, r.value_34);
    put<int32_t>(p, 36, r.value_36);
    put<int32_t>(p, 40, r.value_38);
    put<int32_t>(p, 44, r.value_40);
    put<float>(p, 48, r.value_44);
    return p;
}

std::vector<uint8_t> tnWendaroRecords::otgOpInfoPayload(const CLOtgOpInfo& r)
{
    std::vector<uint8_t> p(10, 0);
    p[0] = r.value_4;
    p[1] = r.value_5;
    put<double>(p, 2, r.value_8);
    return p;
}

// Uses the offsets of readCommInfo; bytes 19 to 55 stay zero.
std::vector<uint8_t> tnWendaroRecords::commInfoPayload(const CLCommInfo& r)
{
    std::vector<uint8_t> p(56, 0);
    put<uint32_t>(p, 0, r.value_4);
    put<uint32_t>(p, 4, r.ip_address);
    put<uint32_t>(p, 8, r.value_12);
    put<uint32_t>(p, 12, r.value_16);
    put<uint16_t>(p, 16, r.port);
    p[18] = r.value_22;
    return p;
}

std::vector<uint8_t> tnWendaroRecords::calibrationPayload(const CLCalibrationCfg& r)
{
    std::vector<uint8_t> p(92, 0);
    for (int i = 0; i < 4; ++i) {
        put<float>(p, size_t(8 * i), r.a[i]);
        put<float>(p, size_t(8 * i + 4), r.b[i]);
        put<float>(p, size_t(32 + 4 * i), r.c[i]);
    }
    return p;
}

std::vector<uint8_t> tnWendaroRecords::gainPayload(const CLGainCfg& r)
{
    std::vector<uint8_t> p(56, 0);
    // Only the low eight bits of each mode are sent.
    p[0] = uint8_t(r.mode_a);
    p[1] = uint8_t(r.mode_b);
    p[2] = r.value_8;
    p[3] = r.value_20;
    put<float>(p, 4, r.value_12);
    for (int i = 0; i < 4; ++i)
        put<float>(p, size_t(8 + 4 * i), r.value_24[i]);
    return p;
}

std::vector<uint8_t> tnWendaroRecords::responsivityPayload(const CLResponsivityCfg& r)
{
    std::vector<uint8_t> p(128, 0);
    for (int k = 0; k < 16; ++k) {
        put<uint32_t>(p, size_t(8 * k), r.x[k]);
        put<uint32_t>(p, size_t(8 * k + 4), r.y[k]);
    }
    return p;
}

// The index goes into the first four bytes, where readPostFilter finds it. The later offsets are
// the reader's as well, so a layout change has to be made in both.
std::vector<uint8_t> tnWendaroRecords::postFilterPayload(uint32_t anIndex, const CLPostFilterCfg& r)
{
    std::vector<uint8_t> p(352, 0);
    put<uint32_t>(p, 0, anIndex);
    put<uint32_t>(p, 4, r.value_4);
    put<uint32_t>(p, 8, r.value_8);
    put<uint32_t>(p, 12, r.value_76);
    std::memcpy(p.data() + 16, r.pairs, sizeof r.pairs);
    std::memcpy(p.data() + 272, r.value_336, sizeof r.value_336);
    putName(p, 288, r.name);
    return p;
}

std::vector<uint8_t> tnWendaroRecords::preFilterPayload(uint32_t anIndex, const CLPreFilterCfg& r)
{
    std::vector<uint8_t> p(328, 0);
    put<uint32_t>(p, 0, anIndex);
    put<uint32_t>(p, 4, r.value_68);
    std::memcpy(p.data() + 8, r.pairs, sizeof r.pairs);
    putName(p, 264, r.name);
    return p;
}

// The message is 48 bytes long although the fields fill only the first 16, which is all that
// readScanning requires.
std::vector<uint8_t> tnWendaroRecords::scanningPayload(const CLScanningCfg& r)
{
    std::vector<uint8_t> p(48, 0);
    for (int i = 0; i < 3; ++i)
        put<uint32_t>(p, size_t(4 * i), r.value[i]);
    std::memcpy(p.data() + 12, r.flags, 4);
    return p;
}

std::vector<uint8_t> tnWendaroRecords::channelGainPayload(const CLOtgChGain& r)
{
    std::vector<uint8_t> p(8, 0);
    put<uint16_t>(p, 0, r.channel);
    // Byte 2 is left at zero between the 16-bit channel and the flag.
    p[3] = r.flag;
    put<float>(p, 4, r.gain);
    return p;
}
