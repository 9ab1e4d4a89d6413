// Conversions between the gauge's wire payloads and the library's C records.
// The readers return false (and leave the record zeroed) when the payload is
// shorter than the layout they read; they never read past the payload.
#ifndef TNWENDARORECORDS_H
#define TNWENDARORECORDS_H

#include "wendaro.h"

#include "tcWireView.h"

#include <vector>

namespace tnWendaroRecords
{
// Minimum payload of each reply (the last byte its layout reads).
constexpr size_t kUnitInfoMin = 50, kFftOpInfoMin = 52, kFzOpInfoMin = 316, kOtgOpInfoMin = 10,
                 kCommInfoMin = 19, kCalibrationMin = 60, kGainMin = 24, kResponsivityMin = 128,
                 kFringeMin = 8, kPostFilterMin = 352, kPreFilterMin = 328, kScanningMin = 16,
                 kMeasurementMin = 52, kSpectrumHead = 128, kWaveListHead = 64, kRawHead = 8,
                 kOtgHead = 232, kPowerNullMin = 4;

bool readUnitInfo(const tcWireView& acWire, CLUnitInfo* apRecord);
bool readFftOpInfo(const tcWireView& acWire, CLFftOpInfo* apRecord);
bool readFzOpInfo(const tcWireView& acWire, CLFzOpInfo* apRecord);
bool readOtgOpInfo(const tcWireView& acWire, CLOtgOpInfo* apRecord);
bool readCommInfo(const tcWireView& acWire, CLCommInfo* apRecord);
bool readCalibration(const tcWireView& acWire, CLCalibrationCfg* apRecord);
bool readGain(const tcWireView& acWire, CLGainCfg* apRecord);
bool readResponsivity(const tcWireView& acWire, CLResponsivityCfg* apRecord);
bool readFringe(const tcWireView& acWire, CLFringeCfg* apRecord);
bool readPostFilter(const tcWireView& acWire, uint32_t* apIndex, CLPostFilterCfg* apRecord);
bool readPreFilter(const tcWireView& acWire, uint32_t* apIndex, CLPreFilterCfg* apRecord);
bool readScanning(const tcWireView& acWire, CLScanningCfg* apRecord);
bool readMeasurement(const tcWireView& acWire, CLMeasurement* apRecord);
// Spectrum and raw data point into the payload; n is checked against its length.
bool readSpectrum(const tcWireView& acWire, CLSpectrum* apRecord);
bool readWaveList(const tcWireView& acWire, CLWaveList* apRecord);
bool readRawData(const tcWireView& acWire, CLRawData* apRecord);
bool readOtgData(const tcWireView& acWire, CLOtgData* apRecord);

// Payloads of the configuration writes.
std::vector<uint8_t> unitInfoPayload(const CLUnitInfo& acRecord);
std::vector<uint8_t> fftOpInfoPayload(const CLFftOpInfo& acRecord);
std::vector<uint8_t> otgOpInfoPayload(const CLOtgOpInfo& acRecord);
std::vector<uint8_t> commInfoPayload(const CLCommInfo& acRecord);
std::vector<uint8_t> calibrationPayload(const CLCalibrationCfg& acRecord);
std::vector<uint8_t> gainPayload(const CLGainCfg& acRecord);
std::vector<uint8_t> responsivityPayload(const CLResponsivityCfg& acRecord);
std::vector<uint8_t> postFilterPayload(uint32_t anIndex, const CLPostFilterCfg& acRecord);
std::vector<uint8_t> preFilterPayload(uint32_t anIndex, const CLPreFilterCfg& acRecord);
std::vector<uint8_t> scanningPayload(const CLScanningCfg& acRecord);
std::vector<uint8_t> channelGainPayload(const CLOtgChGain& acRecord);
}

#endif // TNWENDARORECORDS_H
