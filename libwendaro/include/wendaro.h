/*
 * libwendaro: client library of the optical thickness gauge.
 * Public C interface. Records are packed and little-endian.
 */
#ifndef WENDARO_H
#define WENDARO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

#define CL_OTG_MAX_PEAKS 16
#define CL_OTG_MAX_SAMPLES 4096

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

#pragma pack(pop)

#define CL_OTG_STATUS_SLED   (1u << 4)
#define CL_OTG_STATUS_TRACER (1u << 5)

#ifdef __cplusplus
#define WENDARO_STATIC_ASSERT static_assert
#else
#define WENDARO_STATIC_ASSERT _Static_assert
#endif
WENDARO_STATIC_ASSERT(sizeof(CLOtgData) == 8432, "CLOtgData must be 8432 bytes");
WENDARO_STATIC_ASSERT(offsetof(CLOtgData, scaling) == 16, "CLOtgData.scaling offset");
WENDARO_STATIC_ASSERT(offsetof(CLOtgData, peak_pos) == 40, "CLOtgData.peak_pos offset");
WENDARO_STATIC_ASSERT(offsetof(CLOtgData, peak_amp) == 168, "CLOtgData.peak_amp offset");
WENDARO_STATIC_ASSERT(offsetof(CLOtgData, num_samples) == 232, "CLOtgData.num_samples offset");
WENDARO_STATIC_ASSERT(offsetof(CLOtgData, samples) == 236, "CLOtgData.samples offset");

#ifdef __cplusplus
}
#endif

#endif /* WENDARO_H */
