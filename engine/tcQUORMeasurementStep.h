/*
 * Declares a step whose isStable() can become true, judged from its own block averages while they
 * are computed.
 */
#ifndef TCQUORMEASUREMENTSTEP_H
#define TCQUORMEASUREMENTSTEP_H

#include "tcMeasurementStep.h"

/// Pre-measure wait step that watches XT of its latest block averages settle.
class tcQUORMeasurementStep : public tcMeasurementStep
{
public:
    tcQUORMeasurementStep(const QString& acName, int anPerBlock, int anBlocks, int anPeaksRequired,
                          double anThreshold, int anType, int anIndex);
    ~tcQUORMeasurementStep() override;

    void clearMeasurements() override;
    bool addMeasurement(tpMeasurement apScan, bool* apBlockDone) override;
    bool isStable() const override { return mbStable; }
    tpMeasurement computeBlockAverage(QIODevice* apLog) override;

    QList<double> xtHistory() const { return mvXtHistory; }

private:
    // Most block averages kept in the history; the constructor sets it to the number of scans per
    // block.
    int mnHistoryLength;
    QList<double> mvXtHistory;
    double mnOpdtThreshold;
    // Changed only by computeBlockAverage(), and never back to false.
    bool mbStable;
};

#endif // TCQUORMEASUREMENTSTEP_H
