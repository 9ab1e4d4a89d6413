/*
 * Turns a model of cuvette walls, saline and lens into OTG records and stores them in files. Ideal
 * peak positions in millimetres get settling drift, noise and amplitudes, then record() converts
 * them to samples and keeps the millimetre values for comparison. Random values come from one
 * seeded engine, so the order of calls matters: the same model, seed and call sequence give the
 * same records.
 */
#include "tcScanGenerator.h"

#include <QFile>

#include <cmath>
#include <cstring>

const float tcScanGenerator::cnScanSeconds = 0.050505053f;

namespace
{
const int32_t kRecordMagic = int32_t(0xFEED0DAB);
// Stored with each record and checked on reading, so a file written with another CLOtgData size
// yields no records.
const int32_t kRecordSize = int32_t(sizeof(CLOtgData));
} // namespace

double tcLensModel::gapUm(const QPointF& acPos, bool abPosition2) const
{
    if (abPosition2 && d02 != 0)
        return d02;
    // Coefficients past the end of the vector count as 0; c(1) and c(2) are the origin the
    // position is measured from.
    const auto c = [this](int i) { return cuvette.value(i, 0.0); };
    const double x = acPos.x() - c(1);
    const double y = acPos.y() - c(2);
    // Written out term by term in the order of the calibration: constant, then powers of x, y.
    return c(0) + x * (c(3) + x * c(4)) + y * (c(5) + x * (c(6) + x * c(7))) + y * y * (c(8) + x * (c(9) + x * c(10)));
}

tcScanGenerator::tcScanGenerator(const tcLensModel& arModel, uint32_t anSeed)
    : mcModel(arModel), mcRng(anSeed), mnScanIndex(0)
{
}

// Uniform in (0, 1) from the 32-bit engine, the same on every standard library.
double tcScanGenerator::uniform()
{
    // The half step keeps the result off 0, which gauss() needs because it takes the logarithm.
    return (double(mcRng()) + 0.5) / 4294967296.0;
}

// Box-Muller transform with mean 0 and deviation 1; separate statements fix the order of the two
// draws.
double tcScanGenerator::gauss()
{
    const double u1 = uniform();
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

float tcScanGenerator::amplitude(float anMin, float anMax)
{
    return float(anMin + (anMax - anMin) * uniform());
}

double tcScanGenerator::drift(int anScans) const
{
    if (mcModel.driftA == 0 || mcModel.driftTau <= 0)
        return 0;
    // At about 0.0505 s per scan, 594 scans make 30 s, so with driftTau 30 the drift is down to
    // about 37% of driftA.
    const double t = double(float(anScans) * cnScanSeconds);
    return mcModel.driftA * std::exp(-t / mcModel.driftTau);
}

// Each peak adds the group index times the thickness of the layer crossed. The default model with
// a 3000 um gap gives 0.5, 2.15, 3.995, 4.165, 6.171 and 7.821 mm.
QVector<double> tcScanGenerator::idealLensPeaks(const QPointF& acPos) const
{
    const tcLensModel& m = mcModel;
    const double d = m.gapUm(acPos) / 1000.0;
    QVector<double> p(6);
    p[0] = m.z0;
    p[1] = p[0] + m.ng * m.tw;
    // Saline in front of the lens is what the gap leaves over, so the gap must exceed ct + h (1.62
    // mm by default) or this peak lands before the inner wall.
    p[2] = p[1] + m.ns * (d - m.ct - m.h);
    p[3] = p[2] + m.nl * m.ct;
    p[4] = p[3] + m.ns * m.h;
    p[5] = p[4] + m.ng * m.tw;
    return p;
}

QVector<double> tcScanGenerator::idealSalinePeaks(const QPointF& acPos) const
{
    const tcLensModel& m = mcModel;
    const double d = m.gapUm(acPos, true) / 1000.0;
    QVector<double> p(4);
    p[0] = m.z0;
    p[1] = p[0] + m.ng * m.tw;
    p[2] = p[1] + m.ns * d;
    p[3] = p[2] + m.ng * m.tw;
    return p;
}

tpDataOtg tcScanGenerator::lensScan(const QPointF& acPos, int anScansSinceArrival)
{
    const tcLensModel& m = mcModel;
    QVector<double> p = idealLensPeaks(acPos);
    // The gap is still settling: the lens and the far wall sit further out.
    const double lnDrift = drift(anScansSinceArrival);
    // Only the saline before the lens grows, so the four later peaks shift equally and the lens
    // thickness is unchanged.
    p[2] += m.ns * lnDrift;
    p[3] += m.ns * lnDrift;
    p[4] += m.ns * lnDrift;
    p[5] += m.ns * lnDrift;
    for (double& x : p)
        x += m.sigma * gauss();
    QVector<float> a = {amplitude(m.wallAmpMin, m.wallAmpMax), amplitude(m.wallAmpMin, m.wallAmpMax),
                        amplitude(m.lensAmpMin, m.lensAmpMax), amplitude(m.lensAmpMin, m.lensAmpMax),
                        amplitude(m.wallAmpMin, m.wallAmpMax), m.hiddenAmp};
    return record(p, a, m.channel);
}

tpDataOtg tcScanGenerator::salineScan(const QPointF& acPos, int anScansSinceArrival)
{
    const tcLensModel& m = mcModel;
    QVector<double> p = idealSalinePeaks(acPos);
    const double lnDrift = drift(anScansSinceArrival);
    p[2] += m.ns * lnDrift;
    p[3] += m.ns * lnDrift;
    for (double& x : p)
        x += m.sigma * gauss();
    QVector<float> a = {amplitude(m.wallAmpMin, m.wallAmpMax), amplitude(m.wallAmpMin, m.wallAmpMax),
                        amplitude(m.wallAmpMin, m.wallAmpMax), m.hiddenAmp};
    return record(p, a, m.channel);
}

tpDataOtg tcScanGenerator::movingScan()
{
    const tcLensModel& m = mcModel;
    // The same peak counts as lens and saline scans, so the count alone does not give a moving
    // scan away.
    const int n = (mcRng() & 1) ? 6 : 4;
    QVector<double> p;
    QVector<float> a;
    double x = m.z0;
    for (int i = 0; i < n; ++i)
    {
        x += 0.1 + 2.0 * uniform();
        p.append(x);
        a.append(amplitude(m.lensAmpMin, m.wallAmpMax));
    }
    return record(p, a, m.channel);
}

// An ordinary lens scan with its channel changed afterwards, so it uses up random draws and a scan
// index, and lastPositions() reports its peaks.
tpDataOtg tcScanGenerator::otherChannelScan()
{
    tpDataOtg lpData = lensScan(QPointF(0, 0), 1000000);
    lpData->channel = uint16_t(mcModel.channel + 1);
    return lpData;
}

// Takes a scan index but no random draws, and empties the last positions and amplitudes.
tpDataOtg tcScanGenerator::emptyScan()
{
    return record(QVector<double>(), QVector<float>(), mcModel.channel);
}

tpDataOtg tcScanGenerator::record(const QVector<double>& arPos, const QVector<float>& arAmp, uint16_t anChannel)
{
    tpDataOtg lpData(new CLOtgData);
    std::memset(lpData.data(), 0, sizeof(CLOtgData));
    lpData->scan_index = mnScanIndex++;
    lpData->channel = anChannel;
    lpData->status = CL_OTG_STATUS_SLED;
    lpData->inp_gain = 1.0f;
    lpData->ref_gain = 1.0f;
    lpData->scaling = mcModel.scaling;
    lpData->pressure = 1013.0f;
    lpData->temperature = 22.5f;
    lpData->num_peaks = uint32_t(arPos.size());
    for (int i = 0; i < arPos.size() && i < CL_OTG_MAX_PEAKS; ++i)
    {
        lpData->peak_pos[i] = arPos[i] / mcModel.scaling;
        lpData->peak_amp[i] = arAmp.value(i);
    }
    // A coarse trace: a bump at every peak.
    lpData->num_samples = CL_OTG_MAX_SAMPLES;
    for (int i = 0; i < arPos.size(); ++i)
    {
        const int s = int(arPos[i] / mcModel.scaling);
        // A peak outside the trace is left out of the samples but stays in the peak list; the cap
        // keeps the value within int16_t.
        if (s >= 0 && s < CL_OTG_MAX_SAMPLES)
            lpData->samples[s] = int16_t(std::min(arAmp.value(i), 32000.0f));
    }
    mvLastPos = arPos;
    mvLastAmp = arAmp;
    return lpData;
}

bool tcScanGenerator::writeOtgFile(const QString& acPath, const QVector<tpDataOtg>& arRecords)
{
    QFile lcFile(acPath);
    if (!lcFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const tpDataOtg& r : arRecords)
    {
        lcFile.write(reinterpret_cast<const char*>(&kRecordMagic), sizeof(kRecordMagic));
        lcFile.write(reinterpret_cast<const char*>(&kRecordSize), sizeof(kRecordSize));
        lcFile.write(reinterpret_cast<const char*>(r.data()), sizeof(CLOtgData));
    }
    return lcFile.error() == QFile::NoError;
}

// Returns the whole records before the first short read or header mismatch, so a truncated last
// record is dropped; an unopenable file gives an empty list.
QVector<tpDataOtg> tcScanGenerator::readOtgFile(const QString& acPath)
{
    QVector<tpDataOtg> lvRecords;
    QFile lcFile(acPath);
    if (!lcFile.open(QIODevice::ReadOnly))
        return lvRecords;
    for (;;)
    {
        int32_t lnHeader[2];
        if (lcFile.read(reinterpret_cast<char*>(lnHeader), sizeof(lnHeader)) != qint64(sizeof(lnHeader)))
            break;
        if (lnHeader[0] != kRecordMagic || lnHeader[1] != kRecordSize)
            break;
        tpDataOtg lpData(new CLOtgData);
        if (lcFile.read(reinterpret_cast<char*>(lpData.data()), sizeof(CLOtgData)) != qint64(sizeof(CLOtgData)))
            break;
        lvRecords.append(lpData);
    }
    return lvRecords;
}
