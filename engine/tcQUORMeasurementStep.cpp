/*
 * Adds a settling test to the plain step: after each block average its XT joins a short history,
 * and the step turns stable once the spread of that history falls below the threshold. Being
 * stable doesn't complete the step, which still needs all its blocks.
 */
#include "tcQUORMeasurementStep.h"

#include <QDebug>

#include <algorithm>

tcQUORMeasurementStep::tcQUORMeasurementStep(const QString& acName, int anPerBlock, int anBlocks,
                                             int anPeaksRequired, double anThreshold, int anType, int anIndex)
    : tcMeasurementStep(acName, anPerBlock, anBlocks, anPeaksRequired, anType, anIndex),
      mnHistoryLength(anPerBlock),
      mnOpdtThreshold(anThreshold),
      mbStable(false)
{
}

tcQUORMeasurementStep::~tcQUORMeasurementStep() = default;

void tcQUORMeasurementStep::clearMeasurements()
{
    QUOR_DEBUG(2) << "tcQUORMeasurementStep::clearMeasurements";
}

bool tcQUORMeasurementStep::addMeasurement(tpMeasurement apScan, bool* apBlockDone)
{
    return tcMeasurementStep::addMeasurement(apScan, apBlockDone);
}

tpMeasurement tcQUORMeasurementStep::computeBlockAverage(QIODevice* apLog)
{
    tpMeasurement lpResult = tcMeasurementStep::computeBlockAverage(apLog);
    if (mnHistoryLength <= 0)
        return lpResult;
    if (mvXtHistory.size() >= mnHistoryLength)
        mvXtHistory.removeFirst();
    // An average without XT enters the history as 0.
    mvXtHistory.append(lpResult->opdValues().value("XT", 0.0));
    if (mvXtHistory.size() >= 2 && !mbStable)
    {
        const auto lcRange = std::minmax_element(mvXtHistory.constBegin(), mvXtHistory.constEnd());
        // With a threshold of 0.01, XT values 1.200, 1.204 and 1.207 spread by 0.007 and count as
        // settled. Once set, the flag stays set.
        if (mnOpdtThreshold > *lcRange.second - *lcRange.first)
            mbStable = true;
    }
    return lpResult;
}
