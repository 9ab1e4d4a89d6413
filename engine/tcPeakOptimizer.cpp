/*
 * Climbs to the strongest peak signal by asking for one stage move at a time and judging the peaks
 * that come back. start() handles the first peak set, and the caller then feeds process() after
 * each move. States 1 to 3 search Y, 4 to 6 search X, and 7 either starts the fine pass or reports
 * the result. More than four peaks count as a lens and are judged by pairMetric(); without a lens
 * the amplitude of peak 2 leads the way. State 0 is idle.
 */
#include "tcPeakOptimizer.h"

#include <cmath>

tcPeakOptimizer::tcPeakOptimizer(QObject* apParent)
    : QObject(apParent),
      tcDebugSource("PeakOptimizer"),
      meState(0),
      mnDirection(tcXYDirection::eYPlus),
      mbImproved(false),
      mnStep(0),
      mnBestMetric(0),
      mn_Y(0),
      mn_X(0),
      mnBestAmplitude(0),
      mbFirstDirection(true),
      mbFinePass(false),
      mnSteps(0),
      mbNoLensYImproved(false)
{
    tcXYDirection::registerMetaType();
}

tcPeakOptimizer::~tcPeakOptimizer() = default;

// Favours two peaks that are both strong: amplitudes 5 and 3 give 8 - 2 = 6, while 8 and 0 give 0.
double tcPeakOptimizer::pairMetric(const QVector<QPointF>& avPeaks)
{
    const double y2 = avPeaks.size() > 2 ? avPeaks[2].y() : 0.0;
    const double y3 = avPeaks.size() > 3 ? avPeaks[3].y() : 0.0;
    return y2 + y3 - std::abs(y2 - y3);
}

double tcPeakOptimizer::amplitudeOf(const QVector<QPointF>& avPeaks)
{
    return avPeaks.size() > 2 ? avPeaks[2].y() : 0.0;
}

tcXYDirection::teDirection tcPeakOptimizer::opposite(tcXYDirection::teDirection aeDirection)
{
    switch (aeDirection)
    {
    case tcXYDirection::eXMinus:
        return tcXYDirection::eXPlus;
    case tcXYDirection::eXPlus:
        return tcXYDirection::eXMinus;
    case tcXYDirection::eYMinus:
        return tcXYDirection::eYPlus;
    default:
        return tcXYDirection::eYMinus;
    }
}

void tcPeakOptimizer::start(QVector<QPointF> avPeaks, QPointF acPosition)
{
    meState = 1;
    mbFinePass = false;
    mcStartPosition = acPosition;
    mnSteps = 0;
    process(avPeaks, acPosition);
}

// The state is idle before the signal goes out, so a directly connected receiver may call start()
// again.
void tcPeakOptimizer::fail(const QString& acText)
{
    meState = 0;
    mbFirstDirection = true;
    mbFinePass = false;
    emit error(acText);
}

void tcPeakOptimizer::startAxis(bool abYAxis, bool abLens, double anValue, const QPointF& acPosition)
{
    // The fine pass uses 0.01 in either case; the coarse pass uses 0.02 on a lens and 0.03 while
    // still looking for one.
    mnStep = mbFinePass ? 0.01 : (abLens ? 0.02 : 0.03);
    mnDirection = abYAxis ? tcXYDirection::eYPlus : tcXYDirection::eXPlus;
    mbFirstDirection = true;
    mbImproved = false;
    if (abYAxis)
        mn_Y = acPosition.y();
    else
        mn_X = acPosition.x();
    // Without a lens the X search gets no new start value: it must beat the best amplitude left by
    // the Y search.
    if (abLens)
        mnBestMetric = anValue;
    else if (abYAxis)
        mnBestAmplitude = anValue;
    emit moveXY(mnDirection, mnStep);
}

// Walks on while the value rises. A search ends with a move back by one step, which puts the stage
// on the best position, or on the start if neither side was better.
bool tcPeakOptimizer::searchAxis(bool abYAxis, double anValue, double* apBest, const QPointF& acPosition)
{
    if (anValue > *apBest)
    {
        *apBest = anValue;
        mbImproved = true;
        if (abYAxis)
            mn_Y = acPosition.y();
        else
            mn_X = acPosition.x();
        emit moveXY(mnDirection, mnStep);
        return false;
    }
    if (mbFirstDirection && !mbImproved)
    {
        // Nothing better one step ahead: look one step on the other side of the start.
        mnDirection = opposite(mnDirection);
        mbFirstDirection = false;
        // Two steps, because the stage stands one step past the start: from 1.00 to 1.02, then
        // back by 0.04 to 0.98.
        emit moveXY(mnDirection, 2 * mnStep);
        return false;
    }
    // One step past the best position: go back to it.
    emit moveXY(opposite(mnDirection), mnStep);
    return true;
}

void tcPeakOptimizer::process(QVector<QPointF> avPeaks, QPointF acPosition)
{
    const int lnOld = meState;
    const bool lbLens = avPeaks.size() > 4;
    const double lnAmplitude = amplitudeOf(avPeaks);
    // Off the lens the third and fourth peaks are not the lens surfaces: no lens signal.
    const double lnMetric = lbLens ? pairMetric(avPeaks) : 0.0;
    // Counts each call of a run, including the one made by start(), so a signal that never settles
    // can't keep the stage moving without end.
    if (meState != 0 && ++mnSteps > cnMaxSteps)
    {
        fail(tr("Lens center optimization stopped after %1 steps without a result.").arg(cnMaxSteps));
        return;
    }
    if (meState != 0 && !lbLens
        && std::max(std::abs(acPosition.x() - mcStartPosition.x()), std::abs(acPosition.y() - mcStartPosition.y()))
               > cnMaxSearchDistance)
    {
        fail(tr("No lens found within %1 mm of the lens center.").arg(cnMaxSearchDistance));
        return;
    }
    switch (meState)
    {
    case 0:
        mbFirstDirection = true;
        mbFinePass = false;
        break;
    case 1:
        startAxis(true, lbLens, lbLens ? lnMetric : lnAmplitude, acPosition);
        meState = lbLens ? 3 : 2;
        break;
    case 2:
        // A lens has come into view: the next call starts again with Y from here, now judged by
        // the pair metric.
        if (lbLens)
            meState = 1;
        else if (searchAxis(true, lnAmplitude, &mnBestAmplitude, acPosition))
        {
            // Kept aside because startAxis() clears mbImproved for the X search, and state 5 needs
            // both answers.
            mbNoLensYImproved = mbImproved;
            meState = 4;
        }
        break;
    case 3:
        if (searchAxis(true, lnMetric, &mnBestMetric, acPosition))
            meState = 4;
        break;
    case 4:
        startAxis(false, lbLens, lnMetric, acPosition);
        meState = lbLens ? 6 : 5;
        break;
    case 5:
        if (lbLens)
            meState = 1;
        else if (searchAxis(false, lnAmplitude, &mnBestAmplitude, acPosition))
        {
            // Neither axis leads to a stronger signal: walking on would only go round in place.
            if (!mbImproved && !mbNoLensYImproved)
            {
                fail(tr("No lens found near the lens center."));
                // Returning here keeps the idle state set by fail(); going on would set state 1
                // again.
                return;
            }
            // Some axis improved, so another round of Y and X starts from the better place.
            meState = 1;
        }
        break;
    case 6:
        if (searchAxis(false, lnMetric, &mnBestMetric, acPosition))
            meState = 7;
        break;
    case 7:
        if (mbFinePass)
        {
            // Idle before the signal, so that a receiver may start a new run from it.
            meState = 0;
            emit done(QPointF(mn_X, mn_Y));
        }
        else
        {
            mbFinePass = true;
            meState = 1;
        }
        break;
    default:
        break;
    }
    QUOR_DEBUG(1) << "old_state=" << lnOld << "meState=" << meState << "mn_X=" << mn_X << "mn_Y=" << mn_Y;
}
