/*
 * Turns camera images and scans into one lens result. processImage runs a circle search on a
 * private pool; slot_ellipesFound takes a single outline, and in eMeasuringOOR it fixes roundness
 * and centre and asks for a stage move. atPosition notes the arrival, after which computeState
 * waits for the sag to settle, calls computeResult and ends the run. initMeasurement has to come
 * first: it builds the steps and sets mbRunValid, without which computeState does nothing.
 */
#include "tcKvtController.h"
#include "tcWorkRequestPaths.h"

#include <QColor>
#include <QDebug>
#include <QThreadPool>

#include <cmath>

#include "tcCalcEngine.h"
#include "tcCameraCalibration.h"
#include "tcCircleFinder.h"
#include "tcKvtMeasurementStep.h"
#include "tcControllerViews.h"
#include "tcPlatformData.h"
#include "utilities.h"
#include "tnThreadSanitizer.h"

tcKvtController::tcKvtController(tcCalcEngine* apEngine)
    : tcMeasurementController(apEngine),
      meState(eIdle),
      mnDuration(1),
      mnPeaksRequired(0),
      mnScansPerBlock(1),
      mnOutOfRound(1.0),
      mcLensCenter(0, 0),
      mpFinder(new tcCircleFinder(this)),
      mbRunValid(false)
{
    // The pool would otherwise delete the finder after its first search, while processImage hands
    // it over again for later images.
    mpFinder->setAutoDelete(false);
    mcFinderPool.setMaxThreadCount(1);
    mcFinderPool.setObjectName(QStringLiteral("KvtCircleFinder"));
    mpFinder->setBlurType(getSettings()->cameraValue("blurType", 0).toInt());
    // With Qt's default connection type, a signal emitted on the pool thread is queued to the
    // controller's thread, so the slot changes the state without a lock.
    connect(mpFinder, &tcCircleFinder::ellipsesFound, this, &tcKvtController::slot_ellipesFound);
    mcNoLensText = tr("NO LENS");
    mcLensFoundText = tr("LENS FOUND");
    mcLensOkText = tr("LENS OK");
    mpResultsWidget = tcControllerViews::makeResultsWidget(this);
}

tcKvtController::~tcKvtController()
{
    // A search still running holds the finder: wait for it (and only for it) before
    // the finder goes.
    mcFinderPool.waitForDone();
    // A QPointer turns null when its object has already been deleted elsewhere, for instance by a
    // parent widget, and deleting null does nothing.
    delete mpResultsWidget.data();
    delete mpDecorator.data();
}

// The texts also serve as step names and as the argument of newState, so a changed text shows up
// in both places.
QString tcKvtController::stateName(int anState)
{
    switch (anState)
    {
    case eIdle:
        return "Idle";
    case eMeasuringOOR:
        return "Measuring OOR";
    case eLocating:
        return "Locating lens center";
    case eMeasuringOPD:
        return "Measuring OPD";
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

void tcKvtController::setStatus(const QString& acText, const QColor& acColour)
{
    emit sig_resultsStatus(acText, acColour);
}

// The result step is withheld during eComputing because computeResult fills it directly. States
// without an entry in mvSteps, such as eLocating, give a null step too.
tpMeasurementStep tcKvtController::currentStep()
{
    if (meState == eComputing)
        return tpMeasurementStep();
    return mvSteps.value(meState);
}

// Rebuilds the steps from the current settings, so a setting changed later counts only from the
// next run. Old steps are dropped before the index is checked; a refused run therefore keeps none
// of them.
void tcKvtController::initMeasurement()
{
    emit sig_resultsText(QString());
    mvSteps.clear();
    mcStartTime = mpEngine->now();
    setStatus(mcNoLensText, QColor(Qt::red));
    mnOutOfRound = 1.0;
    mcLensCenter = QPointF(0, 0);
    meState = eIdle;
    const double lnMedium = mpEngine->refractiveIndex();
    // NaN and infinity fail isfinite; a magnitude up to 1e-12 counts as zero.
    mbRunValid = std::isfinite(lnMedium) && std::abs(lnMedium) > 1e-12;
    if (!mbRunValid)
    {
        // Every sag would be divided by it: the sag could never settle.
        emit abort(tr("Invalid medium refractive index %1: the lens sag cannot be measured.").arg(lnMedium));
        return;
    }
    tpSettings lpSettings = getSettings();
    tcKvtMeasurementStep* lpStep = new tcKvtMeasurementStep(stateName(eMeasuringOPD), mnScansPerBlock, 1,
                                                            mnPeaksRequired, tcMeasurement::eMeasNormal, -1);
    // The limit applies to sags computed from peak positions in millimetres.
    lpStep->setMaxPSagSpan(lpSettings->value("maxPSagSpan", 0.001).toDouble());
    // Fewer than one value could never settle.
    lpStep->setNumPSagsSettle(std::max(1, lpSettings->value("NumPSagsSettle", 3).toInt()));
    lpStep->setRefractiveIndex(mpEngine->refractiveIndex());
    mvSteps.insert(eMeasuringOPD, tpMeasurementStep(lpStep));
    mvSteps.insert(eComputing, tpMeasurementStep(new tcMeasurementStep(stateName(eComputing), 1, 1, 0,
                                                                       tcMeasurement::eMeasNone, -1)));
}

// Hands one image at a time to the finder. The image is corrected first when a camera calibration
// exists, which decides the unit of the ellipses that come back.
void tcKvtController::processImage(QImage acImage)
{
    // Images arriving during a search are dropped, not queued, so the results stay close to the
    // live picture.
    if (!mpFinder || mpFinder->isBusy())
        return;
    tcCameraCalibration* lpCalibration = tcPlatformData::instance()->cameraCalibration();
    const QImage lcImage = lpCalibration ? lpCalibration->calibrateImage(acImage) : acImage;
    if (!mpFinder->setImage(lcImage))
        return;
    // The finder reports in world millimetres exactly when its image is a corrected one.
    mbEllipsesInWorld = milImageHasCalibration(lcImage);
    // Marked busy before the pool gets it, so another image arriving before the search begins is
    // already turned away.
    mpFinder->setBusy(true);
    tnThreadSanitizer::release(mpFinder);
    mcFinderPool.start(mpFinder, 0);
}

// Acts on exactly one ellipse or on none. Two or more are ambiguous, so the status, the centre and
// the listeners then stay as they were.
void tcKvtController::slot_ellipesFound(QList<tcRotatedRect> alEllipses)
{
    QUOR_DEBUG(2) << "tcKvtController::slot_ellipesFound" << alEllipses.size() << "elllipses reported";
    if (alEllipses.size() == 1)
    {
        mvEllipses.append(alEllipses.first());
        if (meState != eMeasuringOPD)
            setStatus(mcLensFoundText, QColor(Qt::yellow));
        if (meState == eMeasuringOOR)
            locateLensCenter(alEllipses.first());
        emit ellipsesFound(alEllipses);
    }
    else if (alEllipses.isEmpty())
    {
        // The status is frozen while the sag settles, so a search that briefly loses the outline
        // does not turn it to NO LENS.
        if (meState != eMeasuringOPD)
            setStatus(mcNoLensText, QColor(Qt::red));
        emit ellipsesFound(alEllipses);
    }
}

void tcKvtController::locateLensCenter(const tcRotatedRect& e)
{
    const double w = e.rect.width();
    const double h = e.rect.height();
    const double lnMajor = std::max(w, h);
    // Short side over long side, whatever the orientation: 9.8 by 10.0 gives 0.98 and a circle
    // gives 1.0. An ellipse without size also gives 1.0, which avoids dividing by zero.
    mnOutOfRound = lnMajor > 0 ? std::min(w, h) / lnMajor : 1.0;
    // Kept because computeResult derives the diameter from it once the sag has settled.
    mcLensEllipse = e;
    tcPlatformData* lpPlatform = tcPlatformData::instance();
    QPointF lcPixel = e.rect.center();
    if (mbEllipsesInWorld && lpPlatform->cameraCalibration())
        lcPixel = lpPlatform->cameraCalibration()->worldToPixel(lcPixel);
    mcLensCenter = lpPlatform->mapToStage(lcPixel);
    QUOR_DEBUG(1) << "mcLensCenter=" << mcLensCenter << "mnOutOfRound=" << mnOutOfRound;
    // The state comes first: an arrival reported during the move request must find it.
    meState = eLocating;
    // Cleared before the request: an arrival reported inside the signal sets it to 1, and clearing
    // it afterwards would lose that arrival.
    mnAtPosition = 0;
    mcTargetPosition = mcLensCenter;
    emit moveToPosition(mcLensCenter);
}

// The state changes before it is announced, so a slot on newState already reads the new one.
// Direct assignments to meState, as for eLocating or eIdle, send no newState.
void tcKvtController::enterState(int anState)
{
    meState = anState;
    emit newState(stateName(anState));
}

// Moves the run on when the condition of the present state holds and otherwise changes nothing, so
// it can be called repeatedly. eMeasuringOOR has no case because locateLensCenter leaves it. A
// finished run returns to eIdle, from which the next call starts again if a lens type is set.
void tcKvtController::computeState()
{
    if (!mbRunValid)
        return;
    const int lnOld = meState;
    switch (meState)
    {
    case eIdle:
        if (mpEngine->lensType())
            meState = eMeasuringOOR;
        break;
    case eLocating:
        if (mnAtPosition == 1)
            enterState(eMeasuringOPD);
        break;
    case eMeasuringOPD:
    {
        const tpMeasurementStep lpStep = mvSteps.value(eMeasuringOPD);
        if (lpStep && lpStep->isComplete())
        {
            setStatus(mcLensOkText, QColor(Qt::green));
            emit logStep(lpStep);
            // The state moves on before the computation, so a listener that calls computeState
            // while the result is being reported cannot trigger a second computation.
            enterState(eComputing);
            computeResult();
        }
        break;
    }
    case eComputing:
    {
        const tpMeasurementStep lpResult = mvSteps.value(eComputing);
        if (lpResult && lpResult->isComplete())
        {
            // eResetting is only announced; meState goes straight on to eComplete, so later calls
            // do not find it.
            enterState(eResetting);
            meState = eComplete;
        }
        [[fallthrough]]; // the run ends on this call
    }
    case eComplete:
        // Sent before the steps are cleared, so a directly connected listener can still read the
        // run's data from them.
        emit measurementDone();
        for (const tpMeasurementStep& lpStep : mvSteps)
            lpStep->clearMeasurements();
        meState = eIdle;
        setStatus(mcNoLensText, QColor(Qt::red));
        break;
    default:
        break;
    }
    if (lnOld != meState)
    {
        QUOR_DEBUG(1) << "tcKvtController::computeState" << "Changing state from" << stateName(lnOld) << "to"
                      << stateName(meState);
    }
}

// An arrival counts only in eLocating, so reports from other stage moves cannot start the sag
// measurement. The position itself is only logged.
void tcKvtController::atPosition(QPointF acPosition)
{
    qDebug().noquote() << tr("tcKvtController At Position: (%1,%2)")
                              .arg(acPosition.x(), 0, 'g', -1)
                              .arg(acPosition.y(), 0, 'g', -1);
    if (meState == eLocating)
        mnAtPosition = 1;
    computeState();
}

bool tcKvtController::lensGeometry(const tcRotatedRect& acEllipse, double anPixelsPerMm, double anX2,
                                   double anMediumIndex, double* apD, double* apS, double* apB)
{
    // A camera scale of practically zero is replaced by 1, which leaves the diameter in the
    // ellipse's own unit instead of making it infinite.
    const double k = std::abs(anPixelsPerMm) <= 1e-12 ? 1.0 : anPixelsPerMm;
    const double D = (acEllipse.majorAxis() + acEllipse.minorAxis()) * 0.5 / k;
    // The gap is an optical length; dividing by the medium index gives the geometric one: 2.672 /
    // 1.336 = 2.
    const double S = anX2 / anMediumIndex;
    // Radius of the sphere that has sag S over the chord D, from B² = (B - S)² + (D/2)². D = 14
    // and S = 2 give (4 + 49) / 4 = 13.25.
    const double B = (S * S + (D * 0.5) * (D * 0.5)) / (S + S);
    // Each output pointer may be null. The values are written even when the function returns
    // false, so the caller can still report them.
    if (apD)
        *apD = D;
    if (apS)
        *apS = S;
    if (apB)
        *apB = B;
    return std::isfinite(D) && std::isfinite(S) && std::isfinite(B) && S != 0;
}

void tcKvtController::computeResult()
{
    tpMeasurementStep lpStep = mvSteps.value(eMeasuringOPD);
    tpMeasurement lpAverage;
    if (lpStep)
    {
        lpAverage = lpStep->computeStepAverage(mpEngine->logDevice());
        // The sag is read from the scans that settled, not from the first scan of the step.
        double lnX2 = 0;
        // The cast holds because initMeasurement stores a tcKvtMeasurementStep under
        // eMeasuringOPD; a plain step under that key would break it.
        if (static_cast<tcKvtMeasurementStep*>(lpStep.data())->settledX2(&lnX2))
        {
            // The map is changed in a local copy and set back before the average is appended, so
            // the stored average and the report show the X2 that the sag is computed from.
            QMap<QString, double> lvOpd = lpAverage->opdValues();
            lvOpd.insert("X2", lnX2);
            lpAverage->setOpdValues(lvOpd);
        }
        lpStep->appendStepAverage(lpAverage);
    }
    const tpLensType lpLens = mpEngine->lensType();
    const QString lcLensName = lpLens ? lpLens->name() : QString();
    // This only warns: the geometry below divides by the medium's index, not by the lens's.
    if (!lpLens || std::abs(lpLens->refractiveIndex()) <= 1e-12)
        qWarning() << "tcKvtController::computeResult" << "Lens " << lcLensName << "RI == 0!";
    const QMap<QString, double> lvOpd = lpAverage ? lpAverage->opdValues() : QMap<QString, double>();
    // A missing X2 reads as 0; the sag is then 0 and lensGeometry returns false.
    const double lnX2 = lvOpd.value("X2", 0.0);
    const double n = mpEngine->refractiveIndex();
    double D = 0, S = 0, B = 0;
    const double lnScale = mbEllipsesInWorld ? 1.0 : tcPlatformData::instance()->pixelsPerMm();
    const bool lbFinite = lensGeometry(mcLensEllipse, lnScale, lnX2, n, &D, &S, &B);

    const tpMeasurementStep lpResultStep = mvSteps.value(eComputing);
    bool lbBuilt = true;
    tpMeasurement lpResult = buildResult(lpResultStep, tcMeasurement::eMeasFinal, &lbBuilt);
    if (lpResultStep)
        lpResultStep->appendBlockAverage(lpResult);
    // The record never carries an infinite or undefined value; the report text shows what was computed.
    auto finiteOrZero = [](double anValue) { return std::isfinite(anValue) ? anValue : 0.0; };
    lpResult->setLensDiameter(finiteOrZero(D));
    lpResult->setLensOOR(mnOutOfRound);
    lpResult->setPSagExact(finiteOrZero(S));
    lpResult->setLensBCE(finiteOrZero(B));
    lpResult->setStatus(lbFinite && lbBuilt ? 1 : 0);
    mpEngine->setLogFile(QString());

    QString lcText = mpEngine->now().toString(Qt::TextDate) + "\n";
    lcText += tr("LENS     = %1\n").arg(lcLensName);
    lcText += tr("DIAMETER = %1\n").arg(D, 0, 'g', -1);
    lcText += tr("OOR      = %1\n").arg(mnOutOfRound, 0, 'g', -1);
    // QMap iterates in key order, so the OPD lines keep a stable order; the width of 4 aligns
    // short keys.
    for (auto it = lvOpd.constBegin(); it != lvOpd.constEnd(); ++it)
        lcText += tr("OPD %1 = %2\n").arg(it.key(), 4).arg(it.value(), 0, 'g', -1);
    lcText += tr("PSAG     = %1\n").arg(S, 0, 'g', -1);
    lcText += tr("BCE      = %1\n").arg(B, 0, 'g', -1);
    // The report goes out for invalid results as well; computeDone is held back for those.
    emit sig_resultsText(lcText);
    if (!lbFinite)
    {
        // A zero sag or medium index has no base-curve equivalent: never announce it as a result.
        emit errString(tr("KVT result invalid: sag = %1 mm, medium index = %2").arg(S, 0, 'g', -1).arg(n, 0, 'g', -1));
        return;
    }
    if (lbBuilt)
        emit computeDone(lpResult);
}

tpMeasurement tcKvtController::buildResult(tpMeasurementStep apStep, int anType, bool* apOk)
{
    return singleAverageResult(mvSteps.value(eMeasuringOPD), apStep, anType, "Kvt", apOk);
}

tpMeasurement tcKvtController::finalResult()
{
    return lastBlockAverage(mvSteps.value(eComputing));
}

// The position flag is ignored, since all scans go into the one measuring step.
tpMeasurement tcKvtController::lastScanAt(bool)
{
    const tpMeasurementStep lpStep = mvSteps.value(eMeasuringOPD);
    return lpStep ? lpStep->lastMeasurement() : tpMeasurement();
}

// Elapsed time against the set duration: 30 s of 120 s gives 25. A run that outlasts its duration
// gives more than 100.
int tcKvtController::progressPercent()
{
    if (mnDuration == 0)
        return 0;
    return int(mcStartTime.secsTo(mpEngine->now()) * 100 / mnDuration);
}

QString tcKvtController::remainingTimeText()
{
    const qint64 lnLeft = mpEngine->now().secsTo(mcStartTime.addSecs(mnDuration));
    return QString("%1 remaining").arg(formatDuration(lnLeft));
}

// The block arguments are ignored because the settling sag ends the step, not a count. The
// duration only feeds the progress and the remaining time.
void tcKvtController::setDuration(int anSeconds, int, int)
{
    mnDuration = anSeconds;
}

QString tcKvtController::logFileName(tcCalcEngine* apEngine)
{
    return tcWorkRequestPaths::runLogName(tcWorkRequestPaths::eMeasureLog, apEngine->workRequestName());
}

// A null step means the current one, and if there is none the result is null. The average is
// appended whatever its status, but only status 1 is announced.
tpMeasurement tcKvtController::computeBlockResult(tpMeasurementStep apStep)
{
    if (!apStep)
        apStep = currentStep();
    if (!apStep)
        return tpMeasurement();
    QUOR_DEBUG(2) << "Running measurement step block" << apStep->currentBlock() << apStep->blockAverages().size();
    tpMeasurement lpAverage = apStep->computeBlockAverage(mpEngine->logDevice());
    apStep->appendBlockAverage(lpAverage);
    if (lpAverage && lpAverage->status() == 1)
        emit computeDone(lpAverage);
    return lpAverage;
}

tcImageDecorator* tcKvtController::imageDecorator()
{
    return tcControllerViews::decoratorOf(mpDecorator.data());
}

void tcKvtController::createImageDecorator(tcImageFrame* apFrame)
{
    // The old overlay goes first, so a change of frame never leaves two of them connected to this
    // controller.
    delete mpDecorator.data();
    // The views connect the frame's selected region to the finder's search region.
    mpDecorator = tcControllerViews::makeImageDecorator(this, apFrame);
}

QWidget* tcKvtController::resultsWidget()
{
    return tcControllerViews::widgetOf(mpResultsWidget.data());
}
