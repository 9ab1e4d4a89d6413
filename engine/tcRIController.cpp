/*
 * Runs a measurement at two stage positions and combines both into one lens RI. initMeasurement()
 * builds a fresh set of steps, and computeState() then moves through waiting and measuring at
 * position 1, the same at position 2, computing, and the return to position 1. atPosition()
 * reports an arrival and drives the machine itself; otherwise computeState() must be called again
 * for the sequence to advance. Steps are kept in a map by state number, so states without a step,
 * such as the moves, yield a null step and take no scans.
 */
#include "tcRIController.h"
#include "tcWorkRequestPaths.h"

#include <QDebug>

#include "tcCalcEngine.h"
#include "tcQUORMeasurementStep.h"
#include "tcControllerViews.h"
#include "utilities.h"

tcRIController::tcRIController(tcCalcEngine* apEngine)
    : tcMeasurementController(apEngine), mnState(eIdle), mpResultsWidget(nullptr)
{
    // Done in the body, when the base class and the state are already set up, because the view is
    // given this controller.
    mpResultsWidget = tcControllerViews::makeResultsWidget(this);
}

tcRIController::~tcRIController()
{
    delete mpResultsWidget.data();
}

QString tcRIController::stateName(int anState)
{
    switch (anState)
    {
    case eIdle:
        return "Idle";
    case eMoveToFirst:
        return "Move to First Position";
    case ePreMeasureWait:
        return "Pre-measure wait";
    case eMeasureCenter:
        return "Measuring Center position";
    case eMoveToSecond:
        return "Moving to position 2";
    case ePreMeasureWait2:
        return "Pre-measure wait for position 2";
    case eMeasureSecond:
        return "Measuring position 2";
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

void tcRIController::initMeasurement()
{
    const int lnAve = mpEngine->numAve();
    const int lnBlock = mpEngine->numBlock();
    if (lnAve < 1 || lnBlock < 1)
    {
        // Counts below 1 would divide by zero or never fill a step.
        mvSteps.clear();
        mnState = eIdle;
        emit abort(QString("Invalid measurement settings: numAve = %1, numBlock = %2").arg(lnAve).arg(lnBlock));
        return;
    }
    emit sig_riText(QString());
    const double lnThreshold = getSettings()->value("OPDTthreshold", 0.01).toDouble();
    mvSteps.clear();
    // New step objects are made for each run, so no scans, averages or settling history carry over
    // from an earlier one. The block count is a whole-number division: 23 wait scans at 5 per
    // block give 4 blocks.
    mvSteps.insert(ePreMeasureWait,
                   tpMeasurementStep(new tcQUORMeasurementStep(stateName(ePreMeasureWait), lnAve,
                                                               mpEngine->numWait() / lnAve, 5, lnThreshold,
                                                               tcMeasurement::eMeasWait, 0)));
    mvSteps.insert(eMeasureCenter, tpMeasurementStep(new tcMeasurementStep(stateName(eMeasureCenter), lnAve, lnBlock,
                                                                           5, tcMeasurement::eMeasNormal, -1)));
    // Position 2 needs 3 peaks where position 1 needs 5, so its values come from the saline map
    // rather than the lens map. Its wait is a plain step without a settling test.
    mvSteps.insert(ePreMeasureWait2,
                   tpMeasurementStep(new tcMeasurementStep(stateName(ePreMeasureWait2), lnAve,
                                                           mpEngine->numWait2() / lnAve, 3, tcMeasurement::eMeasWait, 0)));
    mvSteps.insert(eMeasureSecond, tpMeasurementStep(new tcMeasurementStep(stateName(eMeasureSecond), lnAve, lnBlock,
                                                                           3, tcMeasurement::eMeasNormal, 0)));
    // Takes no scans: it only holds the final result as its single block average, which makes it
    // complete.
    mvSteps.insert(eComputing, tpMeasurementStep(new tcMeasurementStep(stateName(eComputing), 1, 1, 0,
                                                                       tcMeasurement::eMeasNone, -1)));
    mnState = eMoveToFirst;
    // Cleared, and the state set, before the move is requested, since a directly connected
    // receiver may report arrival from inside the signal.
    mnAtPosition = 0;
    moveTo(mpEngine->position1());
}

// The state is stored before the signal, so receivers that ask the controller already see the new
// one. They may also change it again before this returns.
void tcRIController::setState(int anState)
{
    mnState = anState;
    emit newState(stateName(anState));
}

void tcRIController::moveTo(const QPointF& acTarget)
{
    mcTargetPosition = acTarget;
    emit moveToPosition(acTarget);
}

// A missing step counts as not complete, so the sequence waits rather than moving on.
bool tcRIController::stepComplete(int anState) const
{
    const tpMeasurementStep lpStep = mvSteps.value(anState);
    return lpStep && lpStep->isComplete();
}

void tcRIController::computeState()
{
    // While the operator answers a question the sequence stands still.
    if (mpEngine->promptOpen())
        return;
    switch (mnState)
    {
    case eMoveToFirst:
        if (mnAtPosition == 1)
            setState(ePreMeasureWait);
        break;
    case ePreMeasureWait:
        if (stepComplete(ePreMeasureWait))
            finishPreMeasureWait();
        break;
    case eMeasureCenter:
        if (stepComplete(eMeasureCenter))
        {
            setState(eMoveToSecond);
            // The old arrival must be forgotten before the new move, or position 2 would seem
            // reached at once.
            mnAtPosition = 0;
            moveTo(mpEngine->position2());
        }
        break;
    case eMoveToSecond:
        if (mnAtPosition == 1)
        {
            setState(ePreMeasureWait2);
            emit riAtPos2();
            // A wait shorter than one block has 0 blocks (3 scans at 5 per block) and is complete
            // at once, so it is passed here without waiting for another call. The state is read
            // again because a receiver of the signals above may have changed it.
            if (mnState == ePreMeasureWait2 && stepComplete(ePreMeasureWait2))
                setState(eMeasureSecond);
        }
        break;
    case ePreMeasureWait2:
        if (stepComplete(ePreMeasureWait2))
            setState(eMeasureSecond);
        break;
    case eMeasureSecond:
        if (stepComplete(eMeasureSecond))
        {
            // Announced first, so that the computing state is already visible while the averages
            // and the result are formed.
            setState(eComputing);
            computeResult();
        }
        break;
    case eComputing:
        if (stepComplete(eComputing))
        {
            setState(eResetting);
            mnAtPosition = 0;
            moveTo(mpEngine->position1());
        }
        break;
    case eResetting:
        if (mnAtPosition == 1)
            setState(eComplete);
        break;
    case eComplete:
        // Idle before the signal, so a receiver can start the next run without having its state
        // overwritten here.
        mnState = eIdle;
        emit measurementDone();
        break;
    default:
        break;
    }
}

// Leaves the first wait only if temperature, stage position and settling all agree. If one of the
// two engine checks fails, the state stays as it is and the checks run again on the next
// computeState().
void tcRIController::finishPreMeasureWait()
{
    if (!mpEngine->checkTemperature())
        return;
    if (!mpEngine->checkXYInRoi())
        return;
    if (mvSteps.value(ePreMeasureWait)->isStable())
    {
        setState(eMeasureCenter);
        return;
    }
    const bool lbRestart = mpEngine->askAbortRestart(
        tr("Measurement"), tr("Max blocks of OPDT data is reached before the initialization threshold is achieved."));
    // The run may have been cancelled while the question was open.
    if (mpEngine->activeController() != this || mnState != ePreMeasureWait)
        return;
    if (lbRestart)
        startSequence();
    else
        emit abort("Initialization threshold is NOT achieved");
}

// The coordinates are not compared with the target; the call itself counts as the arrival.
void tcRIController::atPosition(QPointF)
{
    mnAtPosition = 1;
    computeState();
}

tpMeasurementStep tcRIController::currentStep()
{
    // The computing step exists in the map but must not receive scans, so it is hidden here.
    if (mnState == eComputing)
        return tpMeasurementStep();
    return mvSteps.value(mnState);
}

QList<tpMeasurementStep> tcRIController::stepList()
{
    QList<tpMeasurementStep> lvSteps;
    // Listed in the order of the run. After refused settings the map is empty, and so is the list.
    for (int s : {ePreMeasureWait, eMeasureCenter, ePreMeasureWait2, eMeasureSecond, eComputing})
    {
        if (mvSteps.contains(s))
            lvSteps.append(mvSteps.value(s));
    }
    return lvSteps;
}

tpMeasurement tcRIController::finalResult()
{
    // The result that computeResult() stored; none before that.
    return lastBlockAverage(mvSteps.value(eComputing));
}

tpMeasurement tcRIController::lastScanAt(bool abPosition1)
{
    const tpMeasurementStep lpStep = mvSteps.value(abPosition1 ? eMeasureCenter : eMeasureSecond);
    return lpStep ? lpStep->lastMeasurement() : tpMeasurement();
}

int tcRIController::progressPercent()
{
    qint64 s = 0;
    qint64 r = 0;
    for (const tpMeasurementStep& lpStep : mvSteps)
    {
        // Time, not step count, sets the progress: 200 s planned with 50 s remaining gives 75. The
        // sums are 64 bits wide, so the multiplication by 100 has room.
        s += lpStep->durationSeconds();
        r += lpStep->remainingSeconds();
    }
    // Nothing planned counts as finished, and the division by zero is avoided.
    if (s == 0)
        return 100;
    return int((s - r) * 100 / s);
}

QString tcRIController::remainingTimeText()
{
    qint64 r = 0;
    for (const tpMeasurementStep& lpStep : mvSteps)
        r += lpStep->remainingSeconds();
    return QString("%1 remaining").arg(formatDuration(r));
}

QString tcRIController::logFileName(tcCalcEngine* apEngine)
{
    return tcWorkRequestPaths::runLogName(tcWorkRequestPaths::eLotLog, apEngine->workRequestName(), apEngine->lensLot());
}

QWidget* tcRIController::resultsWidget()
{
    return tcControllerViews::widgetOf(mpResultsWidget.data());
}

void tcRIController::computeResult()
{
    QIODevice* lpLog = mpEngine->logDevice();
    // All step averages must be stored before buildResult(), which insists on exactly one in each
    // measuring step. As the steps are new for each run, one pass here gives exactly one.
    for (int s : {ePreMeasureWait, eMeasureCenter, ePreMeasureWait2, eMeasureSecond})
    {
        const tpMeasurementStep lpStep = mvSteps.value(s);
        if (lpStep)
            lpStep->appendStepAverage(lpStep->computeStepAverage(lpLog));
    }
    const tpMeasurementStep lpResultStep = mvSteps.value(eComputing);
    const tpMeasurement lpResult = buildResult(lpResultStep, tcMeasurement::eMeasFinal);
    // Stored even if it is the empty measurement of a failed build: the computing step is complete
    // only with one block average, and finalResult() reads it from there.
    lpResultStep->appendBlockAverage(lpResult);
    // Comes after the averages and the result have been logged; the device fetched above is not
    // used past this point.
    mpEngine->setLogFile(QString());
    if (lpResult->status() == 1)
    {
        emit sig_riText(QString::number(lpResult->lensRI(), 'f', 5));
        emit computeDone(lpResult);
    }
}

// Returns an empty but non-null measurement on failure, after an abort if a step is missing or an
// error text if its average is.
tpMeasurement tcRIController::buildResult(tpMeasurementStep apStep, int anType)
{
    tpMeasurement lpNew(new tcMeasurement(tcMeasurement::eMeasNone));
    const tpMeasurementStep lpCentre = mvSteps.value(eMeasureCenter);
    const tpMeasurementStep lpOff = mvSteps.value(eMeasureSecond);
    if (!lpCentre || !lpOff)
    {
        QString lcText = "Measurement error!";
        if (!lpCentre)
            lcText += " Center Measure invalid.";
        if (!lpOff)
            lcText += " Off-center Measure invalid.";
        emit abort(lcText);
        return lpNew;
    }
    if (lpCentre->stepAverages().size() != 1)
    {
        emit errString("Center measurement... no averages!");
        return lpNew;
    }
    if (lpOff->stepAverages().size() != 1)
    {
        emit errString("Off-center measurement... no averages!");
        return lpNew;
    }
    const tpMeasurement lpCentreAve = lpCentre->stepAverages().first();
    const tpMeasurement lpOffAve = lpOff->stepAverages().first();
    QMap<QString, double> lvMap = lpCentreAve->opdValues();
    // The other values come from the centre position; only XS is taken from position 2, replacing
    // the centre's own, or 0 if it is missing there.
    lvMap.insert("XS", lpOffAve->opdValues().value("XS", 0.0));
    // Scaled by 1/1000, as in computeBlockResult(), before being passed to computeLensRI().
    const double lnD01 = mpEngine->computeD0(true) / 1000.0;
    const double lnD02 = mpEngine->computeD0(false) / 1000.0;
    tpMeasurement lpResult = mpEngine->computeLensRI(lvMap, lnD01, lnD02, tpMeasurement());
    // The centre peaks come first, followed by those of position 2.
    lpResult->setPeaks(lpCentreAve->activePeaksMM() + lpOffAve->activePeaksMM());
    lpResult->setType(anType, apStep ? apStep->index() : -1, -1);
    mpEngine->logMeasurement(apStep ? apStep->name() : stateName(eComputing), lpResult);
    return lpResult;
}
