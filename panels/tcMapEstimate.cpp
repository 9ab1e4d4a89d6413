/*
 * Works out how many grid points and scans a map takes, and turns that into time, memory and a
 * coloured text. compute fills the counts first, since the texts are derived from them, then lets
 * the range check, addGridText and addMemoryText append to msInfo in that order. The later step
 * wins in msColor, so red for memory replaces yellow for a shifted stop.
 */
#include "tcMapEstimate.h"

#include <QCoreApplication>
#include <cmath>
#include <limits>
#include <sys/sysinfo.h>

#include "utilities.h"

namespace
{
    const qint64 cnMax = std::numeric_limits<qint64>::max();
    const qint64 cnMin = std::numeric_limits<qint64>::min();

    qint64 saturatedAdd(qint64 anA, qint64 anB)
    {
        qint64 lnResult = 0;
        if (__builtin_add_overflow(anA, anB, &lnResult))
            return anB > 0 ? cnMax : cnMin;
        return lnResult;
    }

    qint64 saturatedMul(qint64 anA, qint64 anB)
    {
        qint64 lnResult = 0;
        if (__builtin_mul_overflow(anA, anB, &lnResult))
            return ((anA < 0) == (anB < 0)) ? cnMax : cnMin;
        return lnResult;
    }

    // Points along one side, truncated toward zero; limited to what a double holds exactly.
    qint64 gridSide(double anStart, double anStop, double anStep)
    {
        // From 0 to 10 in steps of 3 this is 4.33, cut to 4 points: 0, 3, 6 and 9. A zero step
        // gives infinity, which the bounds below catch, or NaN when start equals stop, which
        // counts as 0 points.
        const double lnSide = (anStop - anStart) / anStep + 1.0;
        const double lnLimit = 9007199254740992.0; // 2^53
        if (std::isnan(lnSide))
            return 0;
        return static_cast<qint64>(qBound(-lnLimit, lnSide, lnLimit));
    }

    QString tr(const char* apText)
    {
        return QCoreApplication::translate("tcWidgetCuvMap", apText);
    }
}

tcMapEstimate tcMapEstimate::compute(const QPointF& arStart, const QPointF& arStop, const QPointF& arStep,
                                     const QPair<int, int>& arAir, const QPair<int, int>& arWater,
                                     const QPair<int, int>& arMap, quint64 anMemoryBytes)
{
    tcMapEstimate lcEstimate;
    lcEstimate.mnNx = gridSide(arStart.x(), arStop.x(), arStep.x());
    lcEstimate.mnNy = gridSide(arStart.y(), arStop.y(), arStep.y());
    lcEstimate.mnPoints = saturatedMul(lcEstimate.mnNx, lcEstimate.mnNy);
    // The first value is widened so that the sum is done in 64 bits. 12 points with a map pair of
    // 2 and 3 make 60 scans.
    qint64 lnScans = saturatedMul(lcEstimate.mnPoints, qint64(arMap.first) + arMap.second);
    lnScans = saturatedAdd(lnScans, qint64(arAir.first) + arAir.second);
    lnScans = saturatedAdd(lnScans, qint64(arWater.first) + arWater.second);
    lcEstimate.mnScans = saturatedAdd(lnScans, qint64(arMap.first) + arWater.second);

    lcEstimate.msRemaining = tr("Total Time: %1").arg(formatDuration(countToSeconds(lcEstimate.mnScans)));
    if (arStop.x() - arStart.x() <= 0)
        lcEstimate.msInfo += tr("Start X  >= stop X<br>");
    if (arStop.y() - arStart.y() <= 0)
        lcEstimate.msInfo += tr("Start Y  >= stop Y<br>");
    lcEstimate.msColor = QStringLiteral("black");
    // msInfo is still empty here unless a range check failed, so it serves as the flag; nothing
    // else may be appended before this test.
    if (!lcEstimate.msInfo.isEmpty())
        lcEstimate.msColor = QStringLiteral("red");
    else
        lcEstimate.addGridText(arStart, arStop, arStep);
    lcEstimate.msInfo += QStringLiteral("<br>");
    lcEstimate.addMemoryText(anMemoryBytes);
    return lcEstimate;
}

void tcMapEstimate::addGridText(const QPointF& arStart, const QPointF& arStop, const QPointF& arStep)
{
    // For 0 to 10 in steps of 3 the last point is (4 - 1) * 3 + 0 = 9, so the text names 10 as
    // requested and 9 as real.
    const double lnRealStopX = (mnNx - 1) * arStep.x() + arStart.x();
    const double lnRealStopY = (mnNy - 1) * arStep.y() + arStart.y();
    if (std::fabs(arStop.x() - lnRealStopX) > 0.000001)
    {
        msColor = QStringLiteral("#FFD700");
        msInfo += tr("Requested Stop (x): %1mm   Real Stop (x): %2mm<br>").arg(arStop.x()).arg(lnRealStopX);
    }
    if (std::fabs(arStop.y() - lnRealStopY) > 0.000001)
    {
        msColor = QStringLiteral("#FFD700");
        msInfo += tr("Requested Stop (y): %1mm   Real Stop (y): %2mm<br>").arg(arStop.y()).arg(lnRealStopY);
    }
    const QString lcGrid = tr(" [%1 x %2 grid (%3 points)]").arg(mnNx).arg(mnNy).arg(mnPoints);
    msInfo += tr("Mapping a %1mm x %2mm grid<br>%4<br>with %3 total measurements")
                  .arg(lnRealStopX - arStart.x())
                  .arg(lnRealStopY - arStart.y())
                  .arg(mnScans)
                  .arg(lcGrid);
}

void tcMapEstimate::addMemoryText(quint64 anMemoryBytes)
{
    quint64 lnMemory = anMemoryBytes / 1048576;
    double lnRequired = static_cast<double>(mnScans) * 16.0 / 1048576.0;
    QString lcUnit = QStringLiteral("MB");
    // At 16 bytes per scan, 100,000,000 scans need about 1526 MB, shown as about 1.49 GB. lnMemory
    // is divided along with it so that both keep the same unit.
    if (lnRequired > 1024)
    {
        lnRequired /= 1024;
        lcUnit = QStringLiteral("GB");
        lnMemory /= 1024;
    }
    // The limit is three quarters in whole numbers: 7 GB gives 21 / 4 = 5. With memory 0, the
    // value after a failed query, a positive requirement is over the limit.
    if (lnRequired > static_cast<double>((lnMemory * 3) / 4))
    {
        mbExcessive = true;
        msColor = QStringLiteral("red");
        msInfo += tr("<br><b>Excessive RAM usage detected!!!</b><br><br>");
    }
    msInfo += tr("%1 %2 RAM Required").arg(lnRequired).arg(lcUnit);
}

QString tcMapEstimate::styleSheet() const
{
    return QStringLiteral("QLabel { color : %1; }").arg(msColor);
}

quint64 tcMapEstimate::systemMemory()
{
    struct sysinfo lcInfo;
    if (sysinfo(&lcInfo) != 0)
        return 0;
    // totalram counts units of mem_unit bytes, and the cast keeps the product in 64 bits.
    return static_cast<quint64>(lcInfo.totalram) * lcInfo.mem_unit;
}
