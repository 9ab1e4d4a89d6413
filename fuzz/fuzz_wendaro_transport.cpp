// libFuzzer target: transport reassembly. The input is a sequence of blocks, each
// a 16-bit length and that many payload bytes of a TRANSPORT_MSG; the fuzzer picks
// the headers, their order, byte counts, inner ids and counts. A length of 0xFFFF
// stands for a connection change (parser and transfer reset).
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tcWendaroDllObj* spObj = [] {
        auto* obj = new tcWendaroDllObj(false);
        CLCallbacks t;
        std::memset(&t, 0, sizeof t);
        t.size = sizeof t;
        t.version = CL_CALLBACKS_VERSION;
        t.rawData = [](void*, const CLRawData* r) { touch(r->samples, size_t(r->num_samples) * 2); };
        t.spectrum = [](void*, const CLSpectrum* r) { touch(r->points, size_t(r->num_points) * 4); };
        t.measurement = [](void*, const CLMeasurement* r) { touch(r, sizeof *r); };
        obj->registerCallbacks(nullptr, &t);
        return obj;
    }();
    tcWendaroAppClient& client = spObj->appClient();
    client.releaseTransfer();
    size_t pos = 0;
    while (pos + 2 <= size) {
        uint16_t len;
        std::memcpy(&len, data + pos, 2);
        pos += 2;
        if (len == 0xFFFF) {
            client.parser().reset();
            continue;
        }
        len = uint16_t(std::min<size_t>(len, size - pos));
        // Each block in a buffer of its own size, so any read past it is caught.
        uint8_t* block = new uint8_t[len ? len : 1];
        std::memcpy(block, data + pos, len);
        client.onTransportBlock(tcWireView(block, len));
        delete[] block;
        pos += len;
    }
    client.releaseTransfer();
    return 0;
}
