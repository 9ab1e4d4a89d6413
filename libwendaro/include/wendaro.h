/*
 * libwendaro: client library of the optical thickness gauge.
 * Public C interface. Records are packed and little-endian.
 *
 * Conventions: every function has C linkage and takes the instance handle first
 * (but for CLGetDllVersion and CLCreateInstance); results are 0 for success and -1
 * for failure unless stated otherwise. Every callback gets the registered user
 * context first, runs on a library thread (the TCP thread "ClientIface" for
 * everything the gauge sends) and may use its record only during the call.
 * A callback must not call CLDestroyInstance of its own instance.
 */
#ifndef WENDARO_H
#define WENDARO_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define WENDARO_API __attribute__((visibility("default")))
#else
#define WENDARO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

#define CL_OTG_MAX_PEAKS 16
#define CL_OTG_MAX_SAMPLES 4096
#define CL_WAVE_LIST_MAX 999
#define CL_CALLBACKS_VERSION 2

/* One OTG scan: 8432 bytes, zero-filled where no field stands.
 * num_peaks and num_samples keep the counts as the gauge sent them; readers
 * take at most CL_OTG_MAX_PEAKS peaks and CL_OTG_MAX_SAMPLES samples. */
typedef struct CLOtgData {
    uint16_t scan_index;
    uint16_t channel;
    uint32_t status;          /* bit 4: measurement laser on, bit 5: alignment laser on */
    float inp_gain;
    float ref_gain;
    double scaling;           /* millimetres per sample */
    float pressure;
    float temperature;
    uint32_t num_peaks;
    uint8_t reserved0[4];
    double peak_pos[CL_OTG_MAX_PEAKS];   /* in samples */
    float peak_amp[CL_OTG_MAX_PEAKS];
    uint32_t num_samples;
    int16_t samples[CL_OTG_MAX_SAMPLES];
    uint8_t reserved1[4];
} CLOtgData;

/* ---- configuration records: each opens with its own size ---- */

typedef struct CLUnitInfo {            /* 56 bytes, from UNIT_INFO_RESP */
    uint32_t size;                     /* 56 */
    uint32_t serial_number;
    double value_8;
    uint8_t value_16;
    uint8_t value_17;
    char firmware_version[9];          /* always zero-terminated */
    char arm_version[9];
    char dsp_version[9];
    char model[9];
    uint8_t reserved[2];
} CLUnitInfo;

typedef struct CLCommInfo {            /* 24 bytes, from COMM_INFO_RESP */
    uint32_t size;                     /* 24 */
    uint32_t value_4;
    uint32_t ip_address;               /* first octet in the high byte */
    uint32_t value_12;
    uint32_t value_16;
    uint16_t port;
    uint8_t value_22;
    uint8_t reserved;
} CLCommInfo;

typedef struct CLCalibrationCfg {      /* 64 bytes, from CFG_CAL_RESP */
    uint32_t size;                     /* 64 */
    float a[4];
    float b[4];
    float c[7];
} CLCalibrationCfg;

typedef struct CLFringeCfg {           /* 12 bytes, from CFG_FRINGE_RESP */
    uint32_t size;                     /* 12 */
    uint32_t value[2];
} CLFringeCfg;

typedef struct CLFftOpInfo {           /* 48 bytes, from FFT_OP_INFO_RESP */
    uint32_t size;                     /* 48 */
    uint32_t value_4;
    uint8_t value_8[5];
    uint8_t reserved13[3];
    uint32_t value_16;
    int16_t value_20;
    uint8_t reserved22[2];
    float value_24;
    float value_28;
    int16_t value_32;
    int8_t value_34;
    uint8_t reserved35;
    int16_t value_36;
    int8_t value_38;
    uint8_t reserved39;
    int16_t value_40;
    uint8_t reserved42[2];
    float value_44;
} CLFftOpInfo;

typedef struct CLFzOpInfo {            /* 320 bytes, from FZ_OP_INFO_RESP */
    uint32_t size;                     /* 320 */
    float value_4[6];
    uint32_t value_28[4];
    float value_44;
    uint8_t value_48;
    uint8_t reserved49[3];
    float value_52[3];
    uint32_t p[16];
    uint32_t q[16];
    uint32_t r[16];
    uint32_t s[16];
} CLFzOpInfo;

typedef struct CLOtgOpInfo {           /* 16 bytes, from OTG_OP_INFO_RESP */
    uint32_t size;                     /* 16 */
    uint8_t value_4;
    uint8_t value_5;
    uint8_t reserved6[2];
    double value_8;
} CLOtgOpInfo;

typedef struct CLScanningCfg {         /* 20 bytes, from CFG_SCANNING_RESP */
    uint32_t size;                     /* 20 */
    uint32_t value[3];
    uint8_t flags[4];
} CLScanningCfg;

typedef struct CLGainCfg {             /* 40 bytes, from CFG_GAIN_RESP */
    uint32_t size;                     /* 40 */
    int32_t mode_a;                    /* 1, 2 or 3; anything else reads 0 */
    uint8_t value_8;
    uint8_t reserved9[3];
    float value_12;
    int32_t mode_b;
    uint8_t value_20;
    uint8_t reserved21[3];
    float value_24[4];
} CLGainCfg;

typedef struct CLResponsivityCfg {     /* 132 bytes, from CFG_RESP_RESP */
    uint32_t size;                     /* 132 */
    uint32_t x[16];
    uint32_t y[16];
} CLResponsivityCfg;

typedef struct CLPostFilterCfg {       /* 352 bytes, from CFG_POSTFILT_RESP */
    uint32_t size;                     /* 352 */
    uint32_t value_4;
    uint32_t value_8;
    char name[64];                     /* always zero-terminated */
    uint32_t value_76;
    uint16_t pairs[64][2];
    uint32_t value_336[4];
} CLPostFilterCfg;

typedef struct CLPreFilterCfg {        /* 328 bytes, from CFG_PREFILT_RESP */
    uint32_t size;                     /* 328 */
    char name[64];                     /* always zero-terminated */
    uint32_t value_68;
    uint16_t pairs[64][2];
} CLPreFilterCfg;

typedef struct CLOtgChGain {           /* 12 bytes, for CLSetCfgOTGChGain */
    uint32_t size;                     /* 12 (not examined) */
    uint16_t channel;                  /* counted from 0 */
    uint8_t flag;
    uint8_t reserved;
    float gain;
} CLOtgChGain;

/* ---- data records ---- */

typedef struct CLMeasurement {         /* 48 bytes, from MEASUREMENT and the head of spectra and wave lists */
    double wavelength;                 /* returned by CLGetMeasWLen */
    uint32_t value_8;
    uint32_t value_12;
    float power;                       /* returned by CLGetMeasIPwr */
    float pressure;                    /* returned by CLGetMeasPres */
    float temperature;                 /* returned by CLGetMeasTemp */
    uint32_t value_28;
    uint32_t value_32;
    uint16_t value_36;
    uint16_t value_38;
    double value_40;
} CLMeasurement;

typedef struct CLSpectrum {            /* 120 bytes, from SPECTRUM_RESP */
    CLMeasurement head;
    uint32_t value[14];                /* value[12] start, value[13] end of the spectrum */
    uint16_t scan_index;
    uint8_t reserved106[2];
    uint32_t num_points;
    const float* points;               /* num_points values, valid during the call */
} CLSpectrum;

typedef struct CLWaveList {            /* 16040 bytes, from WAVE_LIST_RESP */
    CLMeasurement head;
    uint32_t count;                    /* at most CL_WAVE_LIST_MAX */
    uint8_t reserved52[4];
    double first[CL_WAVE_LIST_MAX];
    uint32_t second[CL_WAVE_LIST_MAX];
    uint32_t third[CL_WAVE_LIST_MAX];
} CLWaveList;

typedef struct CLRawData {             /* 16 bytes, from RAW_DATA_RESP */
    uint16_t scan_index;
    uint16_t reserved2;
    uint32_t num_samples;
    const uint16_t* samples;           /* num_samples values, valid during the call */
} CLRawData;

/* ---- discovery and statistics ---- */

typedef struct CLDeviceInfo {          /* 92 bytes, one located gauge */
    uint32_t ip_address;               /* the reply's sender, first octet in the high byte */
    char ip_text[16];                  /* dotted, zero-terminated */
    uint16_t port;
    uint8_t reserved22[2];
    uint32_t serial_number;
    char model[64];                    /* at most 8 characters, zero-filled */
} CLDeviceInfo;

typedef struct CLMessageStats {        /* 36 bytes */
    uint32_t size;                     /* set by the caller to 36 */
    uint32_t seconds;                  /* seconds averaged (15) */
    float all_per_s;
    float spectrum_per_s;
    float raw_per_s;
    float measurement_per_s;
    float wave_list_per_s;
    float transport_per_s;
    float otg_per_s;
} CLMessageStats;

/* ---- callbacks ---- */

typedef struct CLCallbacks {           /* 192 bytes */
    uint32_t size;                     /* bytes of this table filled, at most 192 */
    uint32_t version;                  /* CL_CALLBACKS_VERSION */
    void (*log)(void* user, int32_t level, const char* text);
    void (*error)(void* user, const char* text);
    void (*connected)(void* user);
    void (*disconnected)(void* user, const char* reason);
    void (*unitInfo)(void* user, const CLUnitInfo* info);
    void (*commInfo)(void* user, const CLCommInfo* info);
    void (*calibrationCfg)(void* user, const CLCalibrationCfg* cfg);
    void (*fringeCfg)(void* user, const CLFringeCfg* cfg);
    void (*fftOpInfo)(void* user, const CLFftOpInfo* info);
    void (*fzOpInfo)(void* user, const CLFzOpInfo* info);
    void (*otgOpInfo)(void* user, const CLOtgOpInfo* info);
    void (*scanningCfg)(void* user, const CLScanningCfg* cfg);
    void (*gainCfg)(void* user, const CLGainCfg* cfg);
    void (*responsivityCfg)(void* user, const CLResponsivityCfg* cfg);
    void (*postFilterCfg)(void* user, uint32_t index, const CLPostFilterCfg* cfg);
    void (*preFilterCfg)(void* user, uint32_t index, const CLPreFilterCfg* cfg);
    /* for a spectrum or a wave list the record is the longer CLSpectrum / CLWaveList */
    void (*measurement)(void* user, const CLMeasurement* meas);
    void (*rawData)(void* user, const CLRawData* raw);
    void (*spectrum)(void* user, const CLSpectrum* spectrum);
    void (*reserved)(void* user);
    void (*waveList)(void* user, const CLWaveList* list);
    void (*powerNullResult)(void* user, float value);
    void (*otgData)(void* user, const CLOtgData* data);
} CLCallbacks;

#pragma pack(pop)

#define CL_OTG_STATUS_SLED   (1u << 4)
#define CL_OTG_STATUS_TRACER (1u << 5)

typedef void* CLHandle;

/* ---- lifetime, registration, version ---- */
WENDARO_API int32_t CLGetDllVersion(char* buffer, int32_t length);
WENDARO_API CLHandle CLCreateInstance(void);
WENDARO_API int32_t CLDestroyInstance(CLHandle handle);
WENDARO_API int32_t CLRegisterCallbacks(CLHandle handle, void* user, const CLCallbacks* callbacks);

/* ---- connection and discovery ---- */
WENDARO_API int32_t CLOpenTCPDevice(CLHandle handle, const char* address, uint16_t port);
WENDARO_API int32_t CLIsTCPConnected(CLHandle handle);
WENDARO_API int32_t CLLocateEthDevices(CLHandle handle, CLDeviceInfo* devices, int32_t capacity);
WENDARO_API int32_t CLOpenDevice(CLHandle handle, uint32_t serial_number, char* model, int32_t length);

/* ---- streams and commands ---- */
WENDARO_API int32_t CLStartOtgData(CLHandle handle, uint16_t channel_mask, uint16_t channel_view);
WENDARO_API int32_t CLStopOtgData(CLHandle handle);
WENDARO_API int32_t CLStartRawData(CLHandle handle, uint16_t count);
WENDARO_API int32_t CLStopRawData(CLHandle handle);
WENDARO_API int32_t CLStartSpectrumData(CLHandle handle, uint32_t a, uint32_t b, uint16_t c);
WENDARO_API int32_t CLStopSpectrumData(CLHandle handle);
WENDARO_API int32_t CLSetSLED(CLHandle handle, uint8_t on);
WENDARO_API int32_t CLSetTracer(CLHandle handle, uint8_t on);
WENDARO_API int32_t CLSetLowResFFT(CLHandle handle, uint8_t on);
WENDARO_API int32_t CLSetDACValue(CLHandle handle, uint32_t channel, uint32_t value);
WENDARO_API int32_t CLPowerNull(CLHandle handle);
WENDARO_API int32_t CLCommitToXML(CLHandle handle);

/* ---- configuration writes ---- */
WENDARO_API int32_t CLSetCfgUnitInfo(CLHandle handle, const CLUnitInfo* info);
WENDARO_API int32_t CLSetCfgFFTOperational(CLHandle handle, const CLFftOpInfo* info);
WENDARO_API int32_t CLSetCfgFZOperational(CLHandle handle, const CLFzOpInfo* info);   /* always -1 */
WENDARO_API int32_t CLSetCfgOTGOperational(CLHandle handle, const CLOtgOpInfo* info);
WENDARO_API int32_t CLSetCfgCommunications(CLHandle handle, const CLCommInfo* info);
WENDARO_API int32_t CLSetCfgCalibration(CLHandle handle, const CLCalibrationCfg* cfg);
WENDARO_API int32_t CLSetCfgGain(CLHandle handle, const CLGainCfg* cfg);
WENDARO_API int32_t CLSetCfgResponsivity(CLHandle handle, const CLResponsivityCfg* cfg);
WENDARO_API int32_t CLSetCfgFringeOperational(CLHandle handle, const CLFringeCfg* cfg); /* always -1 */
WENDARO_API int32_t CLSetCfgScanning(CLHandle handle, const CLScanningCfg* cfg);
WENDARO_API int32_t CLSetCfgPostFilt(CLHandle handle, uint32_t index, const CLPostFilterCfg* cfg);
WENDARO_API int32_t CLSetCfgPreFilt(CLHandle handle, uint32_t index, const CLPreFilterCfg* cfg);
WENDARO_API int32_t CLSetCfgOTGChGain(CLHandle handle, const CLOtgChGain* gain);

/* ---- configuration reads: the answer arrives through the matching callback ---- */
WENDARO_API int32_t CLReqCfgUnitInfo(CLHandle handle);
WENDARO_API int32_t CLReqCfgFFTOperational(CLHandle handle);
WENDARO_API int32_t CLReqCfgFZOperational(CLHandle handle);
WENDARO_API int32_t CLReqCfgOTGOperational(CLHandle handle);
WENDARO_API int32_t CLReqCfgCommunications(CLHandle handle);
WENDARO_API int32_t CLReqCfgCalibration(CLHandle handle);
WENDARO_API int32_t CLReqCfgGain(CLHandle handle);
WENDARO_API int32_t CLReqCfgResponsivity(CLHandle handle);
WENDARO_API int32_t CLReqCfgFringeOperational(CLHandle handle);
WENDARO_API int32_t CLReqCfgScanning(CLHandle handle);
WENDARO_API int32_t CLReqCfgPostFilt(CLHandle handle, uint32_t index);
WENDARO_API int32_t CLReqCfgPreFilt(CLHandle handle, uint32_t index);

/* ---- polling ---- */
WENDARO_API int32_t CLGetMeas(CLHandle handle, CLMeasurement* measurement);
WENDARO_API int32_t CLGetMeasWLen(CLHandle handle, void* value8);
WENDARO_API int32_t CLGetMeasIPwr(CLHandle handle, void* value4);
WENDARO_API int32_t CLGetMeasPres(CLHandle handle, void* value4);
WENDARO_API int32_t CLGetMeasTemp(CLHandle handle, void* value4);
WENDARO_API int32_t CLGetRawData(CLHandle handle, uint16_t* buffer, int32_t count);
WENDARO_API int32_t CLGetMessageStats(CLHandle handle, CLMessageStats* stats);

#ifdef __cplusplus
}
#endif

/* ---- layout checks ---- */
#ifdef __cplusplus
#define WENDARO_STATIC_ASSERT static_assert
#else
#define WENDARO_STATIC_ASSERT _Static_assert
#endif
#define WENDARO_CHECK(type, field, off) \
    WENDARO_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field " offset")
#define WENDARO_SIZE(type, n) WENDARO_STATIC_ASSERT(sizeof(type) == (n), #type " size")

WENDARO_SIZE(CLOtgData, 8432);
WENDARO_CHECK(CLOtgData, status, 4);
WENDARO_CHECK(CLOtgData, scaling, 16);
WENDARO_CHECK(CLOtgData, pressure, 24);
WENDARO_CHECK(CLOtgData, num_peaks, 32);
WENDARO_CHECK(CLOtgData, peak_pos, 40);
WENDARO_CHECK(CLOtgData, peak_amp, 168);
WENDARO_CHECK(CLOtgData, num_samples, 232);
WENDARO_CHECK(CLOtgData, samples, 236);
WENDARO_CHECK(CLOtgData, reserved1, 8428);

WENDARO_SIZE(CLUnitInfo, 56);
WENDARO_CHECK(CLUnitInfo, value_8, 8);
WENDARO_CHECK(CLUnitInfo, firmware_version, 18);
WENDARO_CHECK(CLUnitInfo, arm_version, 27);
WENDARO_CHECK(CLUnitInfo, dsp_version, 36);
WENDARO_CHECK(CLUnitInfo, model, 45);
WENDARO_SIZE(CLCommInfo, 24);
WENDARO_CHECK(CLCommInfo, ip_address, 8);
WENDARO_CHECK(CLCommInfo, port, 20);
WENDARO_CHECK(CLCommInfo, value_22, 22);
WENDARO_SIZE(CLCalibrationCfg, 64);
WENDARO_CHECK(CLCalibrationCfg, b, 20);
WENDARO_CHECK(CLCalibrationCfg, c, 36);
WENDARO_SIZE(CLFringeCfg, 12);
WENDARO_SIZE(CLFftOpInfo, 48);
WENDARO_CHECK(CLFftOpInfo, value_8, 8);
WENDARO_CHECK(CLFftOpInfo, value_16, 16);
WENDARO_CHECK(CLFftOpInfo, value_20, 20);
WENDARO_CHECK(CLFftOpInfo, value_24, 24);
WENDARO_CHECK(CLFftOpInfo, value_32, 32);
WENDARO_CHECK(CLFftOpInfo, value_34, 34);
WENDARO_CHECK(CLFftOpInfo, value_36, 36);
WENDARO_CHECK(CLFftOpInfo, value_38, 38);
WENDARO_CHECK(CLFftOpInfo, value_40, 40);
WENDARO_CHECK(CLFftOpInfo, value_44, 44);
WENDARO_SIZE(CLFzOpInfo, 320);
WENDARO_CHECK(CLFzOpInfo, value_28, 28);
WENDARO_CHECK(CLFzOpInfo, value_44, 44);
WENDARO_CHECK(CLFzOpInfo, value_48, 48);
WENDARO_CHECK(CLFzOpInfo, value_52, 52);
WENDARO_CHECK(CLFzOpInfo, p, 64);
WENDARO_CHECK(CLFzOpInfo, q, 128);
WENDARO_CHECK(CLFzOpInfo, r, 192);
WENDARO_CHECK(CLFzOpInfo, s, 256);
WENDARO_SIZE(CLOtgOpInfo, 16);
WENDARO_CHECK(CLOtgOpInfo, value_8, 8);
WENDARO_SIZE(CLScanningCfg, 20);
WENDARO_CHECK(CLScanningCfg, flags, 16);
WENDARO_SIZE(CLGainCfg, 40);
WENDARO_CHECK(CLGainCfg, value_8, 8);
WENDARO_CHECK(CLGainCfg, value_12, 12);
WENDARO_CHECK(CLGainCfg, mode_b, 16);
WENDARO_CHECK(CLGainCfg, value_20, 20);
WENDARO_CHECK(CLGainCfg, value_24, 24);
WENDARO_SIZE(CLResponsivityCfg, 132);
WENDARO_CHECK(CLResponsivityCfg, y, 68);
WENDARO_SIZE(CLPostFilterCfg, 352);
WENDARO_CHECK(CLPostFilterCfg, name, 12);
WENDARO_CHECK(CLPostFilterCfg, value_76, 76);
WENDARO_CHECK(CLPostFilterCfg, pairs, 80);
WENDARO_CHECK(CLPostFilterCfg, value_336, 336);
WENDARO_SIZE(CLPreFilterCfg, 328);
WENDARO_CHECK(CLPreFilterCfg, name, 4);
WENDARO_CHECK(CLPreFilterCfg, value_68, 68);
WENDARO_CHECK(CLPreFilterCfg, pairs, 72);
WENDARO_SIZE(CLOtgChGain, 12);
WENDARO_CHECK(CLOtgChGain, channel, 4);
WENDARO_CHECK(CLOtgChGain, flag, 6);
WENDARO_CHECK(CLOtgChGain, gain, 8);
WENDARO_SIZE(CLMeasurement, 48);
WENDARO_CHECK(CLMeasurement, value_8, 8);
WENDARO_CHECK(CLMeasurement, power, 16);
WENDARO_CHECK(CLMeasurement, pressure, 20);
WENDARO_CHECK(CLMeasurement, temperature, 24);
WENDARO_CHECK(CLMeasurement, value_36, 36);
WENDARO_CHECK(CLMeasurement, value_40, 40);
WENDARO_SIZE(CLSpectrum, 120);
WENDARO_CHECK(CLSpectrum, value, 48);
WENDARO_CHECK(CLSpectrum, scan_index, 104);
WENDARO_CHECK(CLSpectrum, num_points, 108);
WENDARO_CHECK(CLSpectrum, points, 112);
WENDARO_SIZE(CLWaveList, 16040);
WENDARO_CHECK(CLWaveList, count, 48);
WENDARO_CHECK(CLWaveList, first, 56);
WENDARO_CHECK(CLWaveList, second, 8048);
WENDARO_CHECK(CLWaveList, third, 12044);
WENDARO_SIZE(CLRawData, 16);
WENDARO_CHECK(CLRawData, num_samples, 4);
WENDARO_CHECK(CLRawData, samples, 8);
WENDARO_SIZE(CLDeviceInfo, 92);
WENDARO_CHECK(CLDeviceInfo, ip_text, 4);
WENDARO_CHECK(CLDeviceInfo, port, 20);
WENDARO_CHECK(CLDeviceInfo, serial_number, 24);
WENDARO_CHECK(CLDeviceInfo, model, 28);
WENDARO_SIZE(CLMessageStats, 36);
WENDARO_CHECK(CLMessageStats, otg_per_s, 32);
WENDARO_SIZE(CLCallbacks, 192);
WENDARO_CHECK(CLCallbacks, log, 8);
WENDARO_CHECK(CLCallbacks, connected, 24);
WENDARO_CHECK(CLCallbacks, unitInfo, 40);
WENDARO_CHECK(CLCallbacks, postFilterCfg, 120);
WENDARO_CHECK(CLCallbacks, measurement, 136);
WENDARO_CHECK(CLCallbacks, reserved, 160);
WENDARO_CHECK(CLCallbacks, powerNullResult, 176);
WENDARO_CHECK(CLCallbacks, otgData, 184);

#undef WENDARO_CHECK
#undef WENDARO_SIZE

#endif /* WENDARO_H */
