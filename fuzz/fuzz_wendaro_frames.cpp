// libFuzzer target: the frame parser with the message dispatch behind it.
// The input is cut into feeds at points the input itself chooses, with parser
// resets in between; every record handed to a callback is read in full, so an
// over-read shows up under AddressSanitizer.
#include "tcWendaroDllObj.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
volatile uint32_t gnSink;

void touch(const void* apData, size_t anLength)
{
    const uint8_t* p = static_cast<const uint8_t*>(apData);
    uint32_t sum = 0;
    for (size_t i = 0; i < anLength; ++i)
        sum += p[i];
    gnSink = gnSink + sum;
}

template <typename T> void touchRecord(void*, const T* apRecord) { touch(apRecord, sizeof *apRecord); }

CLCallbacks table()
{
    CLCallbacks t;
    std::memset(&t, 0, sizeof t);
    t.size = sizeof t;
    t.version = CL_CALLBACKS_VERSION;
    t.log = [](void*, int32_t, const char* text) { touch(text, std::strlen(text)); };
    t.unitInfo = touchRecord<CLUnitInfo>;
    t.commInfo = touchRecord<CLCommInfo>;
    t.calibrationCfg = touchRecord<CLCalibrationCfg>;
    t.fringeCfg = touchRecord<CLFringeCfg>;
    t.fftOpInfo = touchRecord<CLFftOpInfo>;
    t.fzOpInfo = touchRecord<CLFzOpInfo>;
    t.otgOpInfo = touchRecord<CLOtgOpInfo>;
    t.scanningCfg = touchRecord<CLScanningCfg>;
    t.gainCfg = touchRecord<CLGainCfg>;
    t.responsivityCfg = touchRecord<CLResponsivityCfg>;
    t.postFilterCfg = [](void*, uint32_t, const CLPostFilterCfg* r) { touch(r, sizeof *r); touch(r->name, std::strlen(r->name)); };
    t.preFilterCfg = [](void*, uint32_t, const CLPreFilterCfg* r) { touch(r, sizeof *r); touch(r->name, std::strlen(r->name)); };
    t.measurement = touchRecord<CLMeasurement>;
    t.rawData = [](void*, const CLRawData* r) { touch(r->samples, size_t(r->num_samples) * 2); };
    t.spectrum = [](void*, const CLSpectrum* r) { touch(r, sizeof *r); touch(r->points, size_t(r->num_points) * 4); };
    t.waveList = touchRecord<CLWaveList>;
    t.otgData = touchRecord<CLOtgData>;
    t.powerNullResult = [](void*, float v) { gnSink = gnSink + uint32_t(v != 0); };
    return t;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tcWendaroDllObj* spObj = [] {
        auto* obj = new tcWendaroDllObj(false);
        const CLCallbacks t = table();
        obj->registerCallbacks(nullptr, &t);
        return obj;
    }();
    tcWendaroIddParser& parser = spObj->appClient().parser();
    parser.reset();
    if (size == 0)
        return 0;
    // Byte 0 picks the feed size (1..256) and whether resets are asked for between feeds.
    const size_t chunk = size_t(data[0] & 0x7F) * 2 + 1;
    const bool resets = data[0] & 0x80;
    size_t pos = 1;
    int feeds = 0;
    while (pos < size) {
        const size_t n = std::min(chunk, size - pos);
        parser.feed(data + pos, int(n));
        pos += n;
        if (resets && (++feeds % 7) == 0)
            parser.requestReset();
    }
    return 0;
}
