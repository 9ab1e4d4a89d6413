/*
 * Supplies the shared behaviour of measurement controllers: scans are checked and stored in the
 * current step, finished blocks are averaged, and a single step average can be turned into a
 * result. startSequence() resets the position state and hands over to the virtual
 * initMeasurement(); scans then enter through acceptMeasurement(), and computeBlockResult() closes
 * a block by storing its average in the step. Many of the virtuals return null, empty or zero
 * here, so a plain instance stays idle. The engine pointer is used throughout but not owned.
 */
#include "tcMeasurementController.h"
#include "tcWorkRequestPaths.h"

#include <QDebug>

#include "tcCalcEngine.h"
#include "utilities.h"

tcMeasurementController::tcMeasurementController(tcCalcEngine* apEngine)
    : QObject(nullptr), tcDebugSource(), mcTargetPosition(0, 0), mnAtPosition(0), mpEngine(apEngine)
{
}

tcMeasurementController::~tcMeasurementController() = default;

// Not virtual: the reset comes first, and a subclass puts its own start into initMeasurement(),
// which may already set a new target and ask for a move.
void tcMeasurementController::startSequence()
{
    mcTargetPosition = QPointF(0, 0);
    mnAtPosition = 0;
    initMeasurement();
}

// A null step means that no scan is wanted now: acceptMeasurement() then refuses scans and
// computeBlockResult() returns no average.
tpMeasurementStep tcMeasurementController::currentStep()
{
    return tpMeasurementStep();
}

QList<tpMeasurementStep> tcMeasurementController::stepList()
{
    return QList<tpMeasurementStep>();
}

void tcMeasurementController::computeState()
{
}

void tcMeasurementController::atPosition(QPointF)
{
}

tpMeasurement tcMeasurementController::finalResult()
{
    return tpMeasurement();
}

tpMeasurement tcMeasurementController::lastScanAt(bool)
{
    return tpMeasurement();
}

int tcMeasurementController::progressPercent()
{
    return 0;
}

QString tcMeasurementController::remainingTimeText()
{
    return QString();
}

void tcMeasurementController::onOperatorAcknowledged()
{
}

QVector<QPointF> tcMeasurementController::getMeasurementPoints()
{
    return QVector<QPointF>();
}

void tcMeasurementController::setDuration(int, int, int)
{
}

void tcMeasurementController::processImage(QImage)
{
}

QString tcMeasurementController::logFileName(tcCalcEngine* apEngine)
{
    return tcWorkRequestPaths::runLogName(tcWorkRequestPaths::eMeasureLog, apEngine->workRequestName());
}

// Returns true only if the step stored the scan. On the early return and on a wrong peak count
// *apBlockDone is left untouched, so the caller must initialise it.
bool tcMeasurementController::acceptMeasurement(tpMeasurement apScan, bool* apBlockDone)
{
    tpMeasurementStep lpStep = currentStep();
    if (!lpStep || !apScan)
        return false;
    const int lnPeaks = apScan->activePeaksMM().size();
    const int lnRequired = lpStep->peaksRequired();
    bool lbResult = false;
    // Playback takes scans with any peak count, as does a step that requires 0 peaks. Otherwise
    // the count must match exactly: with 5 required, a scan of 4 or 6 peaks is refused and
    // reported.
    if (mpEngine->playbackMode() || lnRequired == 0 || lnRequired == lnPeaks)
    {
        lbResult = lpStep->addMeasurement(apScan, apBlockDone);
    }
    else
    {
        emit peakError(lnRequired);
        emit errString(QString("Wrong # peaks... wanted %1 got %2").arg(lnRequired).arg(lnPeaks));
    }
    // The progress text is only built when someone listens: this runs for every scan.
    if (receivers(SIGNAL(measurementInfo(QString))) > 1 || mpEngine->wantsMeasurementInfo())
        emit measurementInfo(lpStep->progressText());
    return lbResult;
}

tpMeasurement tcMeasurementController::computeBlockResult(tpMeasurementStep apStep)
{
    // A caller may pass the step itself, or null to mean the current one.
    if (!apStep)
        apStep = currentStep();
    if (!apStep)
        return tpMeasurement();
    QUOR_DEBUG(2) << "Running measurement step block" << apStep->currentBlock()
                 << apStep->blockAverages().size();
    tpMeasurement lpAverage = apStep->computeBlockAverage(mpEngine->logDevice());
    // Storing the average also moves the step on, because the number of stored averages selects
    // the block that the next computeBlockAverage() works on.
    apStep->appendBlockAverage(lpAverage);
    if (mpEngine->playbackMode() && apStep->hasLensPeaks())
    {
        const double lnD01 = mpEngine->computeD0(true);
        const double lnD02 = mpEngine->computeD0(false);
        QMap<QString, double> lvOpd = lpAverage->opdValues();
        // QMap holds one value per key, so this replaces any XS that the average brought along.
        lvOpd.insert("XS", mpEngine->playbackXS());
        mpEngine->computeLensRI(lvOpd, lnD01 / 1000.0, lnD02 / 1000.0, lpAverage);
        mpEngine->logMeasurement(apStep->name(), lpAverage);
    }
    if (lpAverage && lpAverage->status() == 1)
        emit computeDone(lpAverage);
    return lpAverage;
}

tcImageDecorator* tcMeasurementController::imageDecorator()
{
    return nullptr;
}

void tcMeasurementController::createImageDecorator(tcImageFrame*)
{
}

QWidget* tcMeasurementController::resultsWidget()
{
    return nullptr;
}

void tcMeasurementController::initMeasurement()
{
}

tpMeasurement tcMeasurementController::singleAverageResult(tpMeasurementStep apSource, tpMeasurementStep apStep,
                                                           int anType, const QString& arMode, bool* apOk)
{
    // Cleared first, so that each early return below already reports failure.
    if (apOk)
        *apOk = false;
    // Failure returns an empty but non-null measurement, which callers can dereference without a
    // check.
    tpMeasurement lpEmpty(new tcMeasurement(tcMeasurement::eMeasNone));
    if (!apSource)
    {
        emit abort(QString("Measurement error!") + " " + arMode + " Measure invalid.");
        return lpEmpty;
    }
    const QList<tpMeasurement> lvAverages = apSource->stepAverages();
    if (lvAverages.size() != 1)
    {
        emit errString(arMode + " measurement... no averages!");
        return lpEmpty;
    }
    const tpMeasurement& a = lvAverages.first();
    // The result is a new object, so the average kept in apSource retains its own type and block
    // number.
    tpMeasurement lpResult(new tcMeasurement(tcMeasurement::eMeasNone));
    lpResult->setBlockId(0);
    lpResult->setType(tcMeasurement::eMeasNone, 0, -1); // index 0 unless the step gives one
    lpResult->setPeaks(a->activePeaksMM());
    // apStep only supplies the index and the log name; without it the index is -1.
    lpResult->setType(anType, apStep ? apStep->index() : -1, -1);
    lpResult->setOpdValues(a->opdValues());
    mpEngine->logMeasurement(apStep ? apStep->name() : QString(), lpResult);
    if (apOk)
        *apOk = true;
    return lpResult;
}

tpMeasurement tcMeasurementController::lastBlockAverage(const tpMeasurementStep& apStep)
{
    if (!apStep || apStep->blockAverages().isEmpty())
        return tpMeasurement();
    return apStep->blockAverages().last();
}
