// Message ids of the gauge protocol, their names and protocol versions.
#ifndef TNWENDAROPROTOCOL_H
#define TNWENDAROPROTOCOL_H

#include <cstddef>
#include <cstdint>

namespace tnWendaroProtocol
{
// The values are the ids themselves, so they must not be renumbered. Each configuration GET id
// with a SET counterpart is that id plus 0x0E: SET_CFG_GAIN 0x56 gives GET_CFG_GAIN 0x64. Replies
// have no such fixed distance: UNIT_INFO_RESP is 0x33 above its GET, CFG_GAIN_RESP 0x34 and
// CFG_SCANNING_RESP 0x44, so a reply id cannot be computed from its request.
enum teMsgId : uint8_t {
    HEARTBEAT = 0x00, HACKOMATIC = 0x01, TRANSPORT_MSG = 0x02, RELEASE_BUFFER = 0x03,
    PERF_POWERNULL = 0x04, POWERNULL_RESULT = 0x05, SCAN_INDEX = 0x06, SAVECONFIG = 0x07,
    SET_POWER_UNITS = 0x22, SET_WAVELENGTH_UNITS = 0x23, SET_MEDIUM = 0x25, SET_MEASUREMENT_MODE = 0x26,
    SET_MOTORSPEED = 0x28, SET_RANGE = 0x2A, SET_PEAK_THRESH_LEVEL = 0x2B, SET_SPECTRUM_START = 0x2C,
    SET_DAC = 0x2E, SET_COADDS = 0x30, SET_WINDOW_TYPE = 0x31, SET_CHANNEL_GAIN = 0x32, SET_SLED = 0x33,
    SET_TRACER = 0x34, SET_LOWRESFFT = 0x35, REQ_MEASUREMENT = 0x40, REQ_SPEC_DATA = 0x45,
    REQ_OTG_DATA = 0x46, REQ_RAW_DATA = 0x48, REQ_WAVE_LIST = 0x4A,
    SET_UNIT_INFO = 0x50, SET_FFT_OP_INFO = 0x51, SET_FZ_OP_INFO = 0x52, SET_CFG_OTG = 0x53,
    SET_COMM_INFO = 0x54, SET_CFG_CAL = 0x55, SET_CFG_GAIN = 0x56, SET_CFG_RESP = 0x57,
    SET_CFG_FRINGE = 0x59, SET_CFG_POSTFILT = 0x5B, SET_CFG_PREFILT = 0x5C, SET_CFG_SCANNING = 0x5D,
    GET_UNIT_INFO = 0x5E, GET_FFT_OP_INFO = 0x5F, GET_FZ_OP_INFO = 0x60, GET_CFG_OTG = 0x61,
    GET_COMM_INFO = 0x62, GET_CFG_CAL = 0x63, GET_CFG_GAIN = 0x64, GET_CFG_RESP = 0x65,
    GET_CFG_FRINGE = 0x67, GET_CFG_POSTFILT = 0x69, GET_CFG_PREFILT = 0x6A, GET_CFG_SCANNING = 0x6B,
    UNIT_INFO_RESP = 0x91, FFT_OP_INFO_RESP = 0x92, FZ_OP_INFO_RESP = 0x93, OTG_OP_INFO_RESP = 0x94,
    COMM_INFO_RESP = 0x95, CFG_CAL_RESP = 0x97, CFG_GAIN_RESP = 0x98, CFG_RESP_RESP = 0x99,
    CFG_FRINGE_RESP = 0x9B, CFG_POSTFILT_RESP = 0x9D, CFG_PREFILT_RESP = 0x9E, MEASUREMENT = 0xA3,
    FZ_MEASUREMENT = 0xA4, OTG_DATA_RESP = 0xA6, RAW_DATA_RESP = 0xA7, COADD_HEARTBEAT = 0xA8,
    SPECTRUM_RESP = 0xA9, WAVE_LIST_RESP = 0xAC, CFG_SCANNING_RESP = 0xAF, ERROR_REPORT = 0xFE,
};

constexpr size_t kHeaderSize = 8;
constexpr size_t kFrameBufferSize = 16384;
// The buffer holds header and payload together. This bounds the variable replies: after its
// 128-byte head a spectrum has room for (16376 - 128) / 4 = 4062 points, and raw data after 8
// bytes for 8184 samples.
constexpr size_t kMaxPayload = kFrameBufferSize - kHeaderSize;   // 16376
// Stored little-endian, the low byte 0x4D comes first, which gives M before H.
constexpr uint16_t kSync = 0x484D;                                // 'M', 'H'

// Name of the id's low 8 bits, "UNKNOWN" for an unnamed id.
const char* messageName(uint32_t anId);
// Expected major version (0 for unnamed ids) and minimum minor version (always 0).
void messageVersion(uint32_t anId, uint8_t* apMajor, uint8_t* apMinMinor);
}

#endif // TNWENDAROPROTOCOL_H
