#ifndef TCSCANGENERATOR_H
#define TCSCANGENERATOR_H

#include <QPointF>
#include <QString>
#include <QVector>

#include <cstdint>
#include <random>

#include "tpDataOtg.h"

/// Physical model of a lens in saline in a cuvette, as the gauge sees it along its beam.
/// Lengths in millimetres; the cuvette gap comes from the cuvette polynomial in micrometres.
struct tcLensModel
{
    double ns = 1.3370;     ///< saline group index
    double nl = 1.4200;     ///< lens group index
    double ct = 0.120;      ///< lens centre thickness
    double h = 1.500;       ///< gap between the lens back apex and the far wall (posterior sag)
    double ng = 1.50;       ///< wall glass group index
    double tw = 1.10;       ///< wall thickness
    double z0 = 0.50;       ///< first surface along the gauge's path
    QVector<double> cuvette = QVector<double>(11, 0.0); ///< c0..c10, micrometres
    double d02 = 0;         ///< cuvette's fixed gap at position 2 (micrometres), 0 = polynomial
    double scaling = 0.0025;   ///< millimetres per sample
    double sigma = 0;          ///< position noise per peak (mm, standard deviation)
    double driftA = 0;         ///< settling drift of the gap after an arrival (mm)
    double driftTau = 30;      ///< its time constant (s)
    float wallAmpMin = 2500, wallAmpMax = 5000;
    float lensAmpMin = 300, lensAmpMax = 800;
    float hiddenAmp = 150;     ///< outer far wall: below the test threshold
    uint16_t channel = 0;

    /// Cuvette gap at a stage position, micrometres (the polynomial, or d02 at position 2).
    double gapUm(const QPointF& acPos, bool abPosition2 = false) const;
};

/// Seeded generator of OTG data records from the model.
class tcScanGenerator
{
public:
    static const float cnScanSeconds;

    tcScanGenerator(const tcLensModel& arModel, uint32_t anSeed);

    const tcLensModel& model() const { return mcModel; }

    /// Scan through the lens at position 1, n scans after the stage arrived.
    tpDataOtg lensScan(const QPointF& acPos, int anScansSinceArrival);
    /// Scan through saline only at position 2.
    tpDataOtg salineScan(const QPointF& acPos, int anScansSinceArrival);
    /// Scan while the stage moves: 4 or 6 peaks scattered along the path.
    tpDataOtg movingScan();
    tpDataOtg otherChannelScan();
    tpDataOtg emptyScan();

    /// Positions (mm) and amplitudes of the peaks of the last record, as the generator made them.
    QVector<double> lastPositions() const { return mvLastPos; }
    QVector<float> lastAmplitudes() const { return mvLastAmp; }

    /// The ideal (noise-free, settled) peaks at position 1 and 2.
    QVector<double> idealLensPeaks(const QPointF& acPos) const;
    QVector<double> idealSalinePeaks(const QPointF& acPos) const;

    static bool writeOtgFile(const QString& acPath, const QVector<tpDataOtg>& arRecords);
    static QVector<tpDataOtg> readOtgFile(const QString& acPath);

private:
    double uniform();
    double gauss();
    float amplitude(float anMin, float anMax);
    double drift(int anScans) const;
    tpDataOtg record(const QVector<double>& arPos, const QVector<float>& arAmp, uint16_t anChannel);

    tcLensModel mcModel;
    std::mt19937 mcRng;
    uint16_t mnScanIndex;
    QVector<double> mvLastPos;
    QVector<float> mvLastAmp;
};

#endif // TCSCANGENERATOR_H
