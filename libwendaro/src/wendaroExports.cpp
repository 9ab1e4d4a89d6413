// The exported C interface. No exception leaves it: every body is wrapped.
#include "wendaro.h"

#include "tcWendaroDllObj.h"
#include "tcWendaroLog.h"
#include "tnWendaroRecords.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace tnWendaroProtocol;
using namespace tnWendaroRecords;

namespace {
// A plain cast with no check: the handle must come from CLCreateInstance and must not have been
// passed to CLDestroyInstance.
tcWendaroDllObj* obj(CLHandle apHandle) { return static_cast<tcWendaroDllObj*>(apHandle); }

// Runs a body and turns a C++ exception into -1, since C callers cannot handle one. An allocation
// failure while a payload is built therefore looks the same to the caller as any other -1.
template <typename F> int32_t guarded(F afBody)
{
    try {
        return afBody();
    } catch (...) {
        return -1;
    }
}

// For messages that consist of an id alone; the braces pass an empty payload.
int32_t request(CLHandle h, uint8_t anId)
{
    return guarded([&] { return obj(h)->appClient().sendRequest(anId, {}); });
}

// A null record gives -1 before anything is built or sent. afBuild runs inside guarded, so its
// vector allocation is covered too. The message is built from the record in its own buffer, and
// the record itself is not modified.
template <typename R, typename B> int32_t configWrite(CLHandle h, uint8_t anId, const R* apRecord, B afBuild)
{
    if (!apRecord)
        return -1;
    return guarded([&] { return obj(h)->appClient().sendRequest(anId, afBuild(*apRecord)); });
}

// Shared first step of the start and stop calls: logs, then releases the raw store before the new
// request goes out. It has no guard of its own, so it must be called from inside a guarded body.
// The text is passed through "%s" so that it is never read as a format.
int32_t stream(CLHandle h, const char* apLine)
{
    tcWendaroLog::write(0, "%s", apLine);
    obj(h)->releaseRawStore();
    return 0;
}
} // namespace

extern "C" {

// Returns the full version length whatever was copied, so a null buffer or a length of 0 serves to
// ask for the size. When length exceeds the version's, strncpy fills the rest of the buffer with
// zeros, so length must not be larger than the real buffer.
int32_t CLGetDllVersion(char* buffer, int32_t length)
{
    const char* version = tcWendaroDllObj::kVersion;
    const int32_t n = int32_t(std::strlen(version));
    if (buffer && length > 0)
        std::strncpy(buffer, version, size_t(length));   // no terminating zero when length <= 5
    return n;
}

// Null means that construction or allocation failed; test it before using the handle.
CLHandle CLCreateInstance(void)
{
    try {
        return new tcWendaroDllObj(true);
    } catch (...) {
        return nullptr;
    }
}

// Deleting a null handle does nothing. The result is 0 even if an exception was caught, so it
// carries no information.
int32_t CLDestroyInstance(CLHandle handle)
{
    try {
        delete obj(handle);
    } catch (...) {
    }
    return 0;
}

int32_t CLRegisterCallbacks(CLHandle handle, void* user, const CLCallbacks* callbacks)
{
    return guarded([&] { return obj(handle)->registerCallbacks(user, callbacks); });
}

int32_t CLOpenTCPDevice(CLHandle handle, const char* address, uint16_t port)
{
    return guarded([&] { return obj(handle)->openTcp(address, port); });
}

// Compare the result with 1: an exception gives -1, which C also treats as true.
int32_t CLIsTCPConnected(CLHandle handle)
{
    return guarded([&] { return obj(handle)->appClient().isConnected() ? 1 : 0; });
}

int32_t CLLocateEthDevices(CLHandle handle, CLDeviceInfo* devices, int32_t capacity)
{
    return guarded([&] { return obj(handle)->locate(devices, capacity); });
}

int32_t CLOpenDevice(CLHandle handle, uint32_t serial_number, char* model, int32_t length)
{
    return guarded([&] { return obj(handle)->openDevice(serial_number, model, length); });
}

int32_t CLStartOtgData(CLHandle handle, uint16_t channel_mask, uint16_t channel_view)
{
    return guarded([&] {
        // The order matters: the raw store is released before the request is sent. The result of
        // stream is dropped, as it is 0 in every case, and the caller gets the result of the send.
        stream(handle, "tcWendaroDllObj - start_otg_data\n");
        return obj(handle)->appClient().sendOtgRequest(channel_mask, channel_view);
    });
}

int32_t CLStopOtgData(CLHandle handle)
{
    return guarded([&] {
        stream(handle, "tcWendaroDllObj - start_otg_data\n");
        return obj(handle)->appClient().sendOtgRequest(0, 0);
    });
}

int32_t CLStartRawData(CLHandle handle, uint16_t count)
{
    return guarded([&] {
        stream(handle, "tcWendaroDllObj - start_raw_data\n");
        return obj(handle)->appClient().sendRawRequest(true, count);
    });
}

// Uses the same request as CLStartRawData, with the switch off and a count of 0.
int32_t CLStopRawData(CLHandle handle)
{
    return guarded([&] {
        stream(handle, "tcWendaroDllObj - stop_raw_data\n");
        return obj(handle)->appClient().sendRawRequest(false, 0);
    });
}

int32_t CLStartSpectrumData(CLHandle handle, uint32_t a, uint32_t b, uint16_t c)
{
    return guarded([&] {
        stream(handle, "tcWendaroDllObj - start_spec_data\n");
        return obj(handle)->appClient().sendSpectrumRequest(true, a, b, c);
    });
}

// The counterpart of CLStartSpectrumData: false with the three arguments zeroed.
int32_t CLStopSpectrumData(CLHandle handle)
{
    return guarded([&] {
        stream(handle, "tcWendaroDllObj - stop_spec_data\n");
        return obj(handle)->appClient().sendSpectrumRequest(false, 0, 0, 0);
    });
}

int32_t CLSetSLED(CLHandle handle, uint8_t on)
{
    return guarded([&] { return obj(handle)->appClient().sendSwitch(SET_SLED, on); });
}

int32_t CLSetTracer(CLHandle handle, uint8_t on)
{
    return guarded([&] { return obj(handle)->appClient().sendSwitch(SET_TRACER, on); });
}

int32_t CLSetLowResFFT(CLHandle handle, uint8_t on)
{
    return guarded([&] { return obj(handle)->appClient().sendSwitch(SET_LOWRESFFT, on); });
}

int32_t CLSetDACValue(CLHandle handle, uint32_t channel, uint32_t value)
{
    return guarded([&] {
        // The value is logged in hex and as a signed number, so 0xFFFFFFFF shows as -1 in the log;
        // it is passed on unsigned.
        tcWendaroLog::write(0, "tcWendaroDllObj - set_dac_value  chan:%d  value:0x%X = %d\n", int(channel), value,
                            int(value));
        return obj(handle)->appClient().sendDac(channel, value);
    });
}

int32_t CLPowerNull(CLHandle handle) { return request(handle, PERF_POWERNULL); }
int32_t CLCommitToXML(CLHandle handle) { return request(handle, SAVECONFIG); }

int32_t CLSetCfgUnitInfo(CLHandle handle, const CLUnitInfo* info)
{
    return configWrite(handle, SET_UNIT_INFO, info, unitInfoPayload);
}

int32_t CLSetCfgFFTOperational(CLHandle handle, const CLFftOpInfo* info)
{
    return configWrite(handle, SET_FFT_OP_INFO, info, fftOpInfoPayload);
}

// Returns -1 whatever the arguments and sends nothing; this record can be requested but not
// written.
int32_t CLSetCfgFZOperational(CLHandle, const CLFzOpInfo*) { return -1; }

int32_t CLSetCfgOTGOperational(CLHandle handle, const CLOtgOpInfo* info)
{
    return configWrite(handle, SET_CFG_OTG, info, otgOpInfoPayload);
}

int32_t CLSetCfgCommunications(CLHandle handle, const CLCommInfo* info)
{
    return configWrite(handle, SET_COMM_INFO, info, commInfoPayload);
}

int32_t CLSetCfgCalibration(CLHandle handle, const CLCalibrationCfg* cfg)
{
    return configWrite(handle, SET_CFG_CAL, cfg, calibrationPayload);
}

int32_t CLSetCfgGain(CLHandle handle, const CLGainCfg* cfg) { return configWrite(handle, SET_CFG_GAIN, cfg, gainPayload); }

int32_t CLSetCfgResponsivity(CLHandle handle, const CLResponsivityCfg* cfg)
{
    return configWrite(handle, SET_CFG_RESP, cfg, responsivityPayload);
}

int32_t CLSetCfgFringeOperational(CLHandle, const CLFringeCfg*) { return -1; }

int32_t CLSetCfgScanning(CLHandle handle, const CLScanningCfg* cfg)
{
    return configWrite(handle, SET_CFG_SCANNING, cfg, scanningPayload);
}

int32_t CLSetCfgPostFilt(CLHandle handle, uint32_t index, const CLPostFilterCfg* cfg)
{
    // configWrite hands its builder only the record, so the lambda carries the index along.
    return configWrite(handle, SET_CFG_POSTFILT, cfg, [index](const CLPostFilterCfg& r) { return postFilterPayload(index, r); });
}

int32_t CLSetCfgPreFilt(CLHandle handle, uint32_t index, const CLPreFilterCfg* cfg)
{
    return configWrite(handle, SET_CFG_PREFILT, cfg, [index](const CLPreFilterCfg& r) { return preFilterPayload(index, r); });
}

int32_t CLSetCfgOTGChGain(CLHandle handle, const CLOtgChGain* gain)
{
    return configWrite(handle, SET_CHANNEL_GAIN, gain, channelGainPayload);
}

// These requests carry no payload. The result is that of sending, not the configuration itself,
// which is a separate reply message such as UNIT_INFO_RESP.
int32_t CLReqCfgUnitInfo(CLHandle handle) { return request(handle, GET_UNIT_INFO); }
int32_t CLReqCfgFFTOperational(CLHandle handle) { return request(handle, GET_FFT_OP_INFO); }
int32_t CLReqCfgFZOperational(CLHandle handle) { return request(handle, GET_FZ_OP_INFO); }
int32_t CLReqCfgOTGOperational(CLHandle handle) { return request(handle, GET_CFG_OTG); }
int32_t CLReqCfgCommunications(CLHandle handle) { return request(handle, GET_COMM_INFO); }
int32_t CLReqCfgCalibration(CLHandle handle) { return request(handle, GET_CFG_CAL); }
int32_t CLReqCfgGain(CLHandle handle) { return request(handle, GET_CFG_GAIN); }
int32_t CLReqCfgResponsivity(CLHandle handle) { return request(handle, GET_CFG_RESP); }
int32_t CLReqCfgFringeOperational(CLHandle handle) { return request(handle, GET_CFG_FRINGE); }
int32_t CLReqCfgScanning(CLHandle handle) { return request(handle, GET_CFG_SCANNING); }

int32_t CLReqCfgPostFilt(CLHandle handle, uint32_t index)
{
    return guarded([&] {
        // The payload is just the index in host byte order, four bytes, as at the start of the
        // filter payloads.
        std::vector<uint8_t> p(4);
        std::memcpy(p.data(), &index, 4);
        return obj(handle)->appClient().sendRequest(GET_CFG_POSTFILT, p);
    });
}

int32_t CLReqCfgPreFilt(CLHandle handle, uint32_t index)
{
    return guarded([&] {
        std::vector<uint8_t> p(4);
        std::memcpy(p.data(), &index, 4);
        return obj(handle)->appClient().sendRequest(GET_CFG_PREFILT, p);
    });
}

// The getters here select a byte range of the measurement record by offset and length; this one
// takes it whole.
int32_t CLGetMeas(CLHandle handle, CLMeasurement* measurement)
{
    return guarded([&] { return obj(handle)->getMeasurementBytes(measurement, 0, sizeof(CLMeasurement)); });
}

int32_t CLGetMeasWLen(CLHandle handle, void* value8)
{
    return guarded([&] { return obj(handle)->getMeasurementBytes(value8, 0, 8); });
}

int32_t CLGetMeasIPwr(CLHandle handle, void* value4)
{
    // The offsets are those of the record, not the wire: in a record filled by readMeasurement, 16
    // comes from wire byte 20, and the 20 and 24 used below come from 24 and 28. They have to
    // follow any change to the layout of CLMeasurement.
    return guarded([&] { return obj(handle)->getMeasurementBytes(value4, 16, 4); });
}

int32_t CLGetMeasPres(CLHandle handle, void* value4)
{
    return guarded([&] { return obj(handle)->getMeasurementBytes(value4, 20, 4); });
}

int32_t CLGetMeasTemp(CLHandle handle, void* value4)
{
    return guarded([&] { return obj(handle)->getMeasurementBytes(value4, 24, 4); });
}

int32_t CLGetRawData(CLHandle handle, uint16_t* buffer, int32_t count)
{
    return guarded([&] { return obj(handle)->getRawData(buffer, count); });
}

int32_t CLGetMessageStats(CLHandle handle, CLMessageStats* stats)
{
    return guarded([&] { return obj(handle)->messageStats(stats); });
}

} // extern "C"
