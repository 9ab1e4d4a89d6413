/*
 * Collects a lot's records and computes the statistics of their "Lens RI" values on request;
 * updateStatistics() must run after the last append, or the getters return old values.
 */
#include "tcLotData.h"

#include <QVector>

#include "tcRecordData.h"
#include "utilities.h"

tcLotData::tcLotData(QObject* apParent) : QObject(apParent), mnMean(0), mnStd(0), mnMax(0), mnMin(0)
{
}

tcLotData::~tcLotData()
{
    qDeleteAll(mvRecords);
}

void tcLotData::appendRecord(tcRecordData* apRecord)
{
    if (apRecord)
        mvRecords.append(apRecord);
}

void tcLotData::updateStatistics()
{
    mnMean = mnStd = mnMax = mnMin = 0;
    if (mvRecords.isEmpty())
        return;
    QVector<double> lvValues;
    lvValues.reserve(mvRecords.size());
    // Starting from the first record rather than 0 keeps 0 from becoming the minimum. mnMean holds
    // the running sum until the division: 1.40 and 1.42 give 2.82, then 1.41.
    mnMean = mnMax = mnMin = mvRecords.first()->number("Lens RI");
    lvValues.append(mnMean);
    for (int i = 1; i < mvRecords.size(); ++i)
    {
        const float lnValue = mvRecords.at(i)->number("Lens RI");
        mnMean += lnValue;
        mnMin = qMin(mnMin, lnValue);
        mnMax = qMax(mnMax, lnValue);
        lvValues.append(lnValue);
    }
    mnMean /= float(mvRecords.size());
    mnStd = float(standardDeviation(lvValues));
}
