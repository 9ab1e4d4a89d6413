#ifndef TCKVTMEASUREMENTSTEP_H
#define TCKVTMEASUREMENTSTEP_H

#include <QVector>

#include "tcMeasurementStep.h"

/// The KVT measuring step: complete once the posterior sag seen in the latest scans settles.
class tcKvtMeasurementStep : public tcMeasurementStep
{
public:
    tcKvtMeasurementStep(const QString& acName, int anPerBlock, int anBlocks, int anPeaksRequired, int anType,
                         int anIndex);
    ~tcKvtMeasurementStep() override;

    void clearMeasurements() override;
    bool addMeasurement(tpMeasurement apScan, bool* apBlockDone) override;
    bool isComplete() const override { return mbOkToProceed; }

    void setMaxPSagSpan(double anSpan) { mnMaxPSagSpan = anSpan; }
    void setNumPSagsSettle(int anCount) { mnNumPSagsSettle = anCount; }
    void setRefractiveIndex(double anIndex) { mnRefractiveIndex = anIndex; }

    QVector<double> pSags() const { return mvPSags; }
    /// Mean X2 (gap of the fourth and fifth active peak) of the scans of the settled window;
    /// false when there is none.
    bool settledX2(double* apX2) const;

private:
    void addSettlingValue(const QVector<QPointF>& avPeaks);

    double mnRefractiveIndex;
    QVector<double> mvPSags;
    int mnNumPSagsSettle;
    double mnMaxPSagSpan;
    bool mbOkToProceed;
    QVector<double> mvX2; ///< X2 of the scans behind mvPSags, same order
};

#endif // TCKVTMEASUREMENTSTEP_H
