/*
 * Decides when the sag has settled, using a sliding window of the latest scans. Each scan goes to
 * the base step first; then its gap between the second and third peak, divided by the medium
 * index, enters the window. A full window whose spread is within the limit completes the step.
 */
#include "tcKvtMeasurementStep.h"

#include <algorithm>

tcKvtMeasurementStep::tcKvtMeasurementStep(const QString& acName, int anPerBlock, int anBlocks, int anPeaksRequired,
                                           int anType, int anIndex)
    : tcMeasurementStep(acName, anPerBlock, anBlocks, anPeaksRequired, anType, anIndex),
      mnRefractiveIndex(1.0),
      mnNumPSagsSettle(3),
      mnMaxPSagSpan(0.001),
      mbOkToProceed(false)
{
}

tcKvtMeasurementStep::~tcKvtMeasurementStep() = default;

void tcKvtMeasurementStep::clearMeasurements()
{
    QUOR_DEBUG(2) << "tcKvtMeasurementStep::clearMeasurements";
    mvPSags.clear();
    mvX2.clear();
    mbOkToProceed = false;
}

bool tcKvtMeasurementStep::addMeasurement(tpMeasurement apScan, bool* apBlockDone)
{
    const bool lbTaken = tcMeasurementStep::addMeasurement(apScan, apBlockDone);
    if (!apScan)
        return lbTaken;
    const QVector<QPointF>& lvPeaks = apScan->activePeaksMM();
    if (lvPeaks.size() < 5)
    {
        // The window must hold consecutive usable scans: one with fewer than five peaks empties it
        // and also withdraws a completion already reached.
        clearMeasurements();
        return lbTaken;
    }
    addSettlingValue(lvPeaks);
    return lbTaken;
}

void tcKvtMeasurementStep::addSettlingValue(const QVector<QPointF>& lvPeaks)
{
    const double v = (lvPeaks[2].x() - lvPeaks[1].x()) / mnRefractiveIndex;
    QUOR_DEBUG(1) << "tcKvtMeasurementStep::addMeasurement" << "lens_psag=" << v;
    mvPSags.append(v);
    mvX2.append(lvPeaks[4].x() - lvPeaks[3].x());
    // Both lists lose their oldest entry together, so settledX2 averages the same scans that
    // passed the spread test.
    while (mvPSags.size() > std::max(0, mnNumPSagsSettle))
    {
        mvPSags.removeFirst();
        mvX2.removeFirst();
    }
    if (mvPSags.size() == mnNumPSagsSettle && !mvPSags.isEmpty())
    {
        const auto lcRange = std::minmax_element(mvPSags.constBegin(), mvPSags.constEnd());
        const double lnMin = *lcRange.first;
        const double lnMax = *lcRange.second;
        // With a limit of 0.001, sags of 2.0000, 2.0004 and 2.0009 span 0.0009 and complete the
        // step. A wider window later does not undo this; clearMeasurements does.
        if (mnMaxPSagSpan >= lnMax - lnMin)
            mbOkToProceed = true;
        QUOR_DEBUG(1) << "max=" << lnMax << "min=" << lnMin << "max-min=" << lnMax - lnMin
                      << "mbOkToProceed=" << mbOkToProceed;
    }
}

bool tcKvtMeasurementStep::settledX2(double* apX2) const
{
    if (mvX2.isEmpty())
        return false;
    double lnSum = 0;
    for (double x : mvX2)
        lnSum += x;
    if (apX2)
        *apX2 = lnSum / mvX2.size();
    return true;
}
