/*
 * Collects the scans of one measurement phase and reduces them in two stages: scans to block
 * averages, block averages to a step average. addMeasurement() tags each accepted scan with its
 * block number, and computeBlockAverage() later uses that tag to pick the scans of the next block
 * without an average. The compute methods only return and log their result; the caller must store
 * it with appendBlockAverage() or appendStepAverage(). Completion depends on the stored block
 * averages, not on the number of scans.
 */
#include "tcMeasurementStep.h"

#include <QDebug>
#include <QFileDevice>
#include <QIODevice>

#include <algorithm>
#include <limits>

#include "tcCalcEngine.h"
#include "utilities.h"

namespace
{
// Upper limit of peaks that are averaged; peaks of a scan beyond this slot count are left out of
// the sums.
const int kPeakSlots = 16;
} // namespace

tcMeasurementStep::tcMeasurementStep(const QString& acName, int anPerBlock, int anBlocks, int anPeaksRequired,
                                     int anType, int anIndex)
    : tcDebugSource("tcMeasurementStep"),
      mbLogged(false),
      mnPerBlock(anPerBlock),
      mnBlocks(anBlocks),
      mnBlocksStarted(0),
      mnCurrentBlock(0),
      mnIndex(anIndex),
      mcName(acName),
      mnPeaksRequired(anPeaksRequired),
      meType(anType)
{
}

tcMeasurementStep::~tcMeasurementStep() = default;

// Zero for a step without scans or blocks, which also keeps addMeasurement() from taking a
// remainder by zero. The product is formed in 64 bits: 100000 scans times 100000 blocks would
// overflow an int.
qint64 tcMeasurementStep::totalScans() const
{
    if (mnPerBlock <= 0 || mnBlocks <= 0)
        return 0;
    return qint64(mnPerBlock) * qint64(mnBlocks);
}

void tcMeasurementStep::clearMeasurements()
{
    mvMeasurements.clear();
    mvBlockAverages.clear();
    mvStepAverages.clear();
    mnBlocksStarted = 0;
    mnCurrentBlock = 0;
}

// With 3 scans per block and 2 blocks, the scans get block numbers 0, 0, 0, 1, 1, 1. The third and
// the sixth report a finished block, and a seventh is refused because the step is full.
bool tcMeasurementStep::addMeasurement(tpMeasurement apScan, bool* apBlockDone)
{
    const int lnBlockBefore = mnCurrentBlock;
    bool lbTaken = false;
    if (apScan && totalScans() > 0 && mvMeasurements.size() < totalScans())
    {
        // The scan is shared with the caller, so its type and block number change there too. The
        // index is the scan's place within its block, counted from 0.
        apScan->setType(meType, mvMeasurements.size() % mnPerBlock, -1);
        // Must come before the block counter moves on, or the last scan of a block would be tagged
        // with the next one.
        apScan->setBlockId(mnCurrentBlock);
        mvMeasurements.append(apScan);
        QUOR_DEBUG(1) << "Adding measurement to block" << mnCurrentBlock << "-"
                     << mvMeasurements.size() << "-" << mnPerBlock << apScan->activePeaksMM();
        if (mvMeasurements.size() % mnPerBlock == 0)
        {
            ++mnCurrentBlock;
            QUOR_DEBUG(1) << "Adding new block" << mnCurrentBlock << "of" << mnBlocks;
        }
        mnBlocksStarted = std::max(mnBlocksStarted, mnCurrentBlock + 1);
        lbTaken = true;
    }
    // Also written for a refused scan, where the counter has not moved and the answer is false.
    if (apBlockDone)
        *apBlockDone = (mnCurrentBlock != lnBlockBefore);
    return lbTaken;
}

bool tcMeasurementStep::isComplete() const
{
    // A step that can take no scan at all is done at once rather than waiting for ever.
    if (mnPerBlock <= 0)
        return true;
    // Full blocks are not enough: the step waits until their averages are stored. With 0 blocks it
    // is complete from the start.
    return mvBlockAverages.size() >= mnBlocks;
}

bool tcMeasurementStep::isStable() const
{
    return false;
}

tpMeasurement tcMeasurementStep::lastMeasurement() const
{
    return mvMeasurements.isEmpty() ? tpMeasurement() : mvMeasurements.last();
}

// Distances between neighbouring peaks along x: peaks at 0.0, 1.5 and 4.0 give OPD1 = 1.5 and OPD2
// = 2.5. Fewer than two peaks give an empty map.
QMap<QString, double> tcMeasurementStep::opdMap(const QVector<QPointF>& arPeaks)
{
    QMap<QString, double> lvMap;
    for (int n = 1; n < arPeaks.size(); ++n)
        lvMap.insert(QString("OPD%1").arg(n), arPeaks[n].x() - arPeaks[n - 1].x());
    return lvMap;
}

// The required count picks the map, not the number of peaks found: 0 is plain, 1 to 3 saline, and
// more than 3 lens, the same limit as hasLensPeaks().
QMap<QString, double> tcMeasurementStep::stepOpdMap(const QVector<QPointF>& arPeaks) const
{
    if (mnPeaksRequired <= 0)
        return opdMap(arPeaks);
    if (mnPeaksRequired <= 3)
        return tcCalcEngine::computeSalinePeaks(arPeaks);
    return tcCalcEngine::computeLensPeaks(arPeaks);
}

tpMeasurement tcMeasurementStep::computeBlockAverage(QIODevice* apLog)
{
    tpMeasurement lpResult(new tcMeasurement(tcMeasurement::eMeasNone));
    // The block to average follows from the averages already stored: with two stored, block 2 is
    // next. Calling again without storing the result computes the same block again.
    const int b = mvBlockAverages.size();
    QUOR_DEBUG(2) << "block" << b << "of" << mnBlocksStarted << "index" << mnIndex;

    QVector<QPointF> lvSum(kPeakSlots, QPointF(0, 0));
    QMap<QString, double> lvSums;
    QMap<QString, int> lvCounts;
    if (mnPeaksRequired > 0)
    {
        // Seeding these keys makes them appear in the result even if no scan delivers them.
        for (const char* key : {"XL", "XS", "XT", "X2"})
            lvSums.insert(key, 0.0);
    }
    int n = 0;
    int lnMaxPeaks = 0;
    tpMeasurement lpLast;
    // Scans carry non-decreasing block numbers: the scans of block b sit just before the
    // scans of later blocks, so the search starts there rather than at the first scan.
    int lnFirst = mvMeasurements.size();
    while (lnFirst > 0 && mvMeasurements[lnFirst - 1]->blockId() >= b)
        --lnFirst;
    for (int i = lnFirst; i < mvMeasurements.size(); ++i)
    {
        const tpMeasurement& m = mvMeasurements[i];
        if (m->blockId() != b)
            continue;
        // Scans of other types take no part in the average and are not logged here.
        if (m->type() != tcMeasurement::eMeasWait && m->type() != tcMeasurement::eMeasNormal)
            continue;
        const QVector<QPointF>& lvPeaks = m->activePeaksMM();
        QUOR_DEBUG(2) << lvPeaks;
        const QMap<QString, double> lvOpd = stepOpdMap(lvPeaks);
        // The values are stored in the shared scan before it is logged, so later readers of the
        // scan see them too.
        m->setOpdValues(lvOpd);
        for (auto it = lvOpd.constBegin(); it != lvOpd.constEnd(); ++it)
        {
            // A key seen for the first time starts from 0 through operator[], so the plain OPD1,
            // OPD2 and so on need no seeding.
            lvSums[it.key()] += it.value();
            lvCounts[it.key()] += 1;
        }
        lnMaxPeaks = std::max(lnMaxPeaks, int(lvPeaks.size()));
        for (int k = 0; k < lvPeaks.size() && k < kPeakSlots; ++k)
            lvSum[k] += lvPeaks[k];
        m->writeToLog(mcName, apLog);
        lpLast = m;
        ++n;
    }
    // Cuts the unused slots, so that the average has as many peaks as the richest scan, up to the
    // slot limit.
    lvSum.resize(std::min(lnMaxPeaks, kPeakSlots));
    if (n > 0)
    {
        for (QPointF& p : lvSum)
            p /= n;
        for (auto it = lvSums.begin(); it != lvSums.end(); ++it)
        {
            // Each value is divided by the number of scans that had it, not by the number of
            // scans: XT of 1.0 and 1.2 in two of three scans averages to 1.1. A seeded key that no
            // scan delivered becomes NaN, so it can't pass for a measured zero.
            const int c = lvCounts.value(it.key(), 0);
            it.value() = c > 0 ? it.value() / c : std::numeric_limits<double>::quiet_NaN();
        }
    }
    lpResult->setPeaks(lvSum);
    lpResult->setOpdValues(lvSums);
    lpResult->setStatus(1);
    lpResult->setBlockId(b);
    lpResult->setType(tcMeasurement::eMeasNone, 0, -1);
    lpResult->setType(tcMeasurement::eMeasMBlock, mnIndex, -1);
    if (lpLast)
    {
        // Temperatures and position are not averaged but taken from the last scan that counted.
        lpResult->setTempValues(lpLast->tempValues());
        lpResult->setPosition(lpLast->position());
    }
    QUOR_DEBUG(2) << "Averaged" << n << "of" << mvMeasurements.size() << lvSum << lvSums;
    logMeasurement(lpResult, apLog);
    return lpResult;
}

// Block averages weigh equally, however many scans each one used. A NaN in one block makes that
// value NaN for the whole step.
tpMeasurement tcMeasurementStep::computeStepAverage(QIODevice* apLog)
{
    tpMeasurement lpResult(new tcMeasurement(tcMeasurement::eMeasNone));
    // Too few averages only cause a warning; the step average is still formed from those present.
    if (mvBlockAverages.size() < mnBlocks)
        qWarning() << QString("%3... not enough block averages [%1 != %2]")
                          .arg(mvBlockAverages.size())
                          .arg(mnBlocks)
                          .arg(mcName);
    QVector<QPointF> lvSum(kPeakSlots, QPointF(0, 0));
    QMap<QString, double> lvSums;
    if (mnPeaksRequired > 0)
    {
        for (const char* key : {"XL", "XS", "XT", "X2"})
            lvSums.insert(key, 0.0);
    }
    int c = 0;
    for (const tpMeasurement& m : mvBlockAverages)
    {
        const QVector<QPointF>& lvPeaks = m->activePeaksMM();
        for (int k = 0; k < lvPeaks.size() && k < kPeakSlots; ++k)
            lvSum[k] += lvPeaks[k];
        const QMap<QString, double> lvOpd = m->opdValues();
        for (auto it = lvOpd.constBegin(); it != lvOpd.constEnd(); ++it)
            lvSums[it.key()] += it.value();
        ++c;
    }
    if (c == 0)
    {
        qWarning() << QString("%1:Step %2 NO MEASUREMENTS!").arg("tcMeasurementStep::computeStepAverage", mcName);
        // Keeps the divisions below from dividing by zero; the sums are still zero then.
        c = 1;
    }
    for (QPointF& p : lvSum)
        p /= c;
    for (double& v : lvSums)
        v /= c;
    lpResult->setOpdValues(lvSums);
    lpResult->setPeaks(lvSum);
    if (!mvBlockAverages.isEmpty())
        lpResult->setTempValues(mvBlockAverages.last()->tempValues());
    lpResult->setBlockId(0);
    lpResult->setType(tcMeasurement::eMeasNone, 0, -1);
    lpResult->setStatus(1);
    lpResult->setType(tcMeasurement::eMeasAve, mnIndex, -1);
    logMeasurement(lpResult, apLog);
    return lpResult;
}

int tcMeasurementStep::durationSeconds() const
{
    return int(float(totalScans()) * cnScanSeconds);
}

int tcMeasurementStep::remainingSeconds() const
{
    // Limited at zero and counted by stored scans, so it reaches the end before the last block
    // average is stored.
    return int(countToSeconds(std::max<qint64>(0, totalScans() - mvMeasurements.size())));
}

QString tcMeasurementStep::progressText() const
{
    // The name is joined on rather than passed through arg(), so a percent sign in it is not taken
    // for a placeholder. The block shown is the one still to be averaged: 2 stored averages of 5
    // give "block 3 of 5".
    return mcName + QString(" block %1 of %2").arg(mvBlockAverages.size() + 1).arg(mnBlocks)
           + QString(" [measurement %1 of %2]").arg(mvMeasurements.size()).arg(totalScans())
           + QString(" : %1 remaining").arg(formatDuration(remainingSeconds()));
}

void tcMeasurementStep::logMeasurement(tpMeasurement apM, QIODevice* apLog) const
{
    if (apM)
        apM->writeToLog(mcName, apLog);
    // An average ends a block or the step: the lines the file still holds back go out now.
    if (QFileDevice* lpFile = qobject_cast<QFileDevice*>(apLog))
        lpFile->flush();
}
