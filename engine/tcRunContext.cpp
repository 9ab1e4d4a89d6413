/*
 * Sets a run's starting values, stores the scan counts and last scans in groups, and turns names
 * and times into text.
 */
#include "tcRunContext.h"

#include "tcWorkRequestPaths.h"

tcRunContext::tcRunContext()
    : meDataType(0),
      mnChannel(0),
      mbPlayback(false),
      mnPlaybackXS(1.0),
      mnNumWait(6000),
      mnNumWait2(1200),
      mnNumBlock(200),
      mnNumAve(6)
{
}

QString tcRunContext::workRequestDirName(const QString& acWorkRequestName)
{
    return tcWorkRequestPaths::dirNameOf(acWorkRequestName);
}

QString tcRunContext::timeText(const QDateTime& acTime)
{
    // Without an AM/PM mark hh counts 24 hours, so 3 pm reads 15; an invalid time gives an empty
    // string.
    return acTime.toString("MM-dd-yyyy hh:mm:ss");
}

void tcRunContext::setScanCounts(int anWait, int anWait2, int anBlock, int anAve)
{
    mnNumWait = anWait;
    mnNumWait2 = anWait2;
    mnNumBlock = anBlock;
    mnNumAve = anAve;
}

void tcRunContext::setLastScans(tpMeasurement apScan1, tpMeasurement apScan2)
{
    mpLastScan1 = apScan1;
    mpLastScan2 = apScan2;
}
