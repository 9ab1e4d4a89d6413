/*
 * Runs a timed measurement as a small state machine that computeState advances by one case per
 * call. initMeasurement checks the counts, stamps the start and stores two steps in mvSteps: one
 * to measure into, one to receive the result. Each finished measuring step is logged and then
 * replaced by a fresh one until the duration has passed, after which computeResult averages the
 * last step. A later computeState call announces the end and returns to idle, while the steps stay
 * in mvSteps so that finalResult can still be read until the next initMeasurement.
 */
#include "tcSpotController.h"
#include "tcWorkRequestPaths.h"

#include <QDebug>

#include "tcCalcEngine.h"
#include "utilities.h"

tcSpotController::tcSpotController(tcCalcEngine* apEngine)
    : tcMeasurementController(apEngine),
      meState(eIdle),
      mnDuration(0),
      mnMinPeaks(0),
      mnStepCount(0),
      mnPerBlock(0),
      mnBlocks(0)
{
}

tcSpotController::~tcSpotController() = default;

QString tcSpotController::stateName(int anState)
{
    switch (anState)
    {
    case eIdle:
        return "Idle";
    case eMeasuring:
        return "Measuring Spot position";
    case eComputing:
        return "Computing result";
    case eComplete:
        return "Complete";
    case eResetting:
        return "Resetting to start...";
    default:
        return QString("Unknown state %1").arg(anState);
    }
}

qint64 tcSpotController::secondsSinceStart() const
{
    return mcStartTime.secsTo(mpEngine->now());
}

// Null while computing, so the step that holds the result is not handed out as one to measure
// into; idle also gives null, as no step is stored under eIdle.
tpMeasurementStep tcSpotController::currentStep()
{
    if (meState == eComputing)
        return tpMeasurementStep();
    return mvSteps.value(meState);
}

void tcSpotController::initMeasurement()
{
    mvSteps.clear();
    const int lnPerBlock = mnPerBlock > 0 ? mnPerBlock : mpEngine->numAve();
    const int lnBlocks = mnBlocks > 0 ? mnBlocks : mpEngine->numBlock();
    if (lnPerBlock < 1 || lnBlocks < 1)
    {
        // A step without scans would complete at every tick without measuring anything.
        meState = eIdle;
        emit abort(QString("Invalid measurement settings: numAve = %1, numBlock = %2").arg(lnPerBlock).arg(lnBlocks));
        return;
    }
    // Start time and count are set before addMeasuringStep, which reports the elapsed seconds and
    // raises the count to 1.
    mcStartTime = mpEngine->now();
    mnStepCount = 0;
    addMeasuringStep();
    mvSteps.insert(eComputing, tpMeasurementStep(new tcMeasurementStep(stateName(eComputing), 1, 1, 0,
                                                                       tcMeasurement::eMeasNone, -1)));
    meState = eMeasuring;
}

void tcSpotController::addMeasuringStep()
{
    // The spot page's counts hold for the run; the engine's settings reload must not replace them.
    const int lnPerBlock = mnPerBlock > 0 ? mnPerBlock : mpEngine->numAve();
    const int lnBlocks = mnBlocks > 0 ? mnBlocks : mpEngine->numBlock();
    // Inserting under the same key replaces the finished step, so mvSteps holds only the newest
    // measuring step.
    mvSteps.insert(eMeasuring, tpMeasurementStep(new tcMeasurementStep(stateName(eMeasuring), lnPerBlock, lnBlocks,
                                                                       mnMinPeaks, tcMeasurement::eMeasNormal, -1)));
    ++mnStepCount;
    QUOR_DEBUG(1) << "Adding step " << mnStepCount << "... done in" << secondsSinceStart() << "sec";
}

void tcSpotController::computeState()
{
    switch (meState)
    {
    case eMeasuring:
    {
        const tpMeasurementStep lpStep = mvSteps.value(eMeasuring);
        if (lpStep && lpStep->isComplete())
        {
            emit logStep(lpStep);
            // The time is checked only when a step is complete, so no step is cut short: with a
            // duration of 60 s and steps of 25 s, the checks at 25 and 50 add a step and the one
            // at 75 ends the measuring. A duration of 0 measures one step.
            if (secondsSinceStart() < mnDuration)
            {
                addMeasuringStep();
            }
            else
            {
                meState = eComputing;
                emit newState(stateName(eComputing));
                computeResult();
            }
        }
        break;
    }
    case eComputing:
    {
        const tpMeasurementStep lpResult = mvSteps.value(eComputing);
        if (lpResult && lpResult->isComplete())
        {
            emit newState(stateName(eResetting));
            meState = eComplete;
        }
        emit measurementDone();
        meState = eIdle;
        break;
    }
    case eComplete:
        emit measurementDone();
        meState = eIdle;
        break;
    default:
        break;
    }
}

void tcSpotController::computeResult()
{
    const tpMeasurementStep lpStep = mvSteps.value(eMeasuring);
    // The step average is appended before buildResult reads the same step.
    if (lpStep)
        lpStep->appendStepAverage(lpStep->computeStepAverage(mpEngine->logDevice()));
    const tpMeasurementStep lpResultStep = mvSteps.value(eComputing);
    const tpMeasurement lpResult = buildResult(lpResultStep, tcMeasurement::eMeasFinal);
    if (lpResultStep)
        lpResultStep->appendBlockAverage(lpResult);
    mpEngine->setLogFile(QString());
}

tpMeasurement tcSpotController::buildResult(tpMeasurementStep apStep, int anType)
{
    return singleAverageResult(mvSteps.value(eMeasuring), apStep, anType, "Spot");
}

tpMeasurement tcSpotController::finalResult()
{
    return lastBlockAverage(mvSteps.value(eComputing));
}

// The position flag is ignored because a spot run measures at one place.
tpMeasurement tcSpotController::lastScanAt(bool)
{
    const tpMeasurementStep lpStep = mvSteps.value(eMeasuring);
    return lpStep ? lpStep->lastMeasurement() : tpMeasurement();
}

int tcSpotController::progressPercent()
{
    // Guards the division below, where multiplying first keeps the fraction: 30 s of 120 s gives
    // 3000 / 120 = 25.
    if (mnDuration == 0)
        return 0;
    return int(secondsSinceStart() * 100 / mnDuration);
}

QString tcSpotController::remainingTimeText()
{
    const qint64 lnLeft = mpEngine->now().secsTo(mcStartTime.addSecs(mnDuration));
    return QString("%1 remaining").arg(formatDuration(lnLeft));
}

void tcSpotController::setDuration(int anSeconds, int anPerBlock, int anBlocks)
{
    mnDuration = anSeconds;
    mnPerBlock = anPerBlock;
    mnBlocks = anBlocks;
}

QString tcSpotController::logFileName(tcCalcEngine* apEngine)
{
    return tcWorkRequestPaths::runLogName(tcWorkRequestPaths::eSpotLog, apEngine->workRequestName());
}
