/*
 * Turns move requests into stage commands and judges from later position reports how each move
 * ended. OnMoveRequested() records a start time and a target; onXYPosition() then looks for a
 * time-out or an arrival, or fakes the arrival when the stage is disabled. A valid mcMoveStart
 * means that a move is pending, and it is cleared as soon as the move ends either way. The beam
 * position and the cuvette region live in the shared parts struct, which must outlive this object.
 * The optimiser is led by two flags: one says that it is running, the other that the stage has
 * come to rest and new peaks may be passed on.
 */
#include "tcStageMoves.h"

#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <cmath>

#include "tcAlignControls.h"
#include "tcCalcEngine.h"
#include "tcClock.h"
#include "tcImageFrame.h"
#include "tcIndicator.h"
#include "tcLogWidget.h"
#include "tcMainWindowForm.h"
#include "tcMainWindowParts.h"
#include "tcPeakOptimizer.h"
#include "tcWidgetData.h"
#include "tcWindowMessages.h"
#include "tcXYCtrlInterface.h"

namespace
{
// The fewest digits that read back as the same double: 12.5 gives "12.5", without trailing zeros.
QString shortest(double anValue)
{
    return QString::number(anValue, 'g', QLocale::FloatingPointShortest);
}

// Five decimals, padded on the left to eight characters: 1.5 becomes " 1.50000".
QString beamText(double anValue)
{
    return QStringLiteral("%1").arg(anValue, 8, 'f', 5);
}

const char* const cpTimeoutText = "Timed out waiting for XY controller to complete move!";
}

tcStageMoves::tcStageMoves(tcMainWindowParts& arParts, int anAppMode, QObject* apParent)
    : QObject(apParent)
    , tcDebugSource("quor")
    , mrParts(arParts)
    , mnAppMode(anAppMode)
    , mpClock(std::make_shared<tcClock>())
{
}

tcStageMoves::~tcStageMoves() = default;

// Only parts that exist at the time of the call are connected. A second call would connect them
// twice, and each signal would then be handled twice.
void tcStageMoves::connectDevices()
{
    if (mrParts.mpXYCtrl)
        connect(mrParts.mpXYCtrl, &tcXYCtrlInterface::position, this, &tcStageMoves::onXYPosition);
    if (mrParts.mpUi->frameAlignImg) {
        connect(mrParts.mpUi->frameAlignImg, &tcImageFrame::lensCenterFound, this, &tcStageMoves::onLensCenterFound);
        connect(mrParts.mpUi->frameAlignImg, &tcImageFrame::moveRequested, this, &tcStageMoves::OnMoveRequested);
    }
    if (mrParts.mpCalcEngine)
        connect(mrParts.mpCalcEngine, &tcCalcEngine::moveToPosition, this, &tcStageMoves::OnMoveRequested);
    if (tcPeakOptimizer* lpOptimizer = mrParts.mpPeakOptimizer) {
        connect(lpOptimizer, &tcPeakOptimizer::done, this, &tcStageMoves::slot_PeakOptimizeComplete);
        connect(lpOptimizer, &tcPeakOptimizer::moveXY, this, &tcStageMoves::slot_moveXYforPeakOptimize);
        connect(lpOptimizer, &tcPeakOptimizer::error, this, [this](QString arMsg) {
            mbOptimizing = false;
            mrParts.mpMessages->flashError(arMsg);
        });
    }
}

void tcStageMoves::setClock(std::shared_ptr<tcClock> apClock)
{
    // A null clock is replaced by a default one, because now() uses mpClock without a check.
    mpClock = apClock ? std::move(apClock) : std::make_shared<tcClock>();
}

QDateTime tcStageMoves::now() const
{
    return mpClock->now();
}

bool tcStageMoves::xyEnabled() const
{
    return mrParts.mpXYCtrl && mrParts.mpXYCtrl->isEnabled();
}

// The target also counts as reached with its axes exchanged. For a target of (10, 20), a position
// of (10.004, 19.997) matches straight and (20.001, 10.002) matches swapped, while (10.006, 20)
// matches neither way. Both coordinates must be strictly inside the limit.
bool tcStageMoves::hasArrived(const QPointF& acPos, const QPointF& acTarget)
{
    const double lnLimit = cnArrivalMm;
    const bool lbStraight = std::fabs(acPos.x() - acTarget.x()) < lnLimit && std::fabs(acPos.y() - acTarget.y()) < lnLimit;
    const bool lbSwapped = std::fabs(acPos.y() - acTarget.x()) < lnLimit && std::fabs(acPos.x() - acTarget.y()) < lnLimit;
    return lbStraight || lbSwapped;
}

void tcStageMoves::showState(const QString& arText)
{
    if (mrParts.mpUi->labelCurrentState)
        mrParts.mpUi->labelCurrentState->setText(arText);
}

void tcStageMoves::logMessage(const QString& arText)
{
    if (mrParts.mpLogWidget)
        mrParts.mpLogWidget->LogMessage(arText);
}

QPointF tcStageMoves::currentBeamPos() const
{
    return mrParts.mcCurrentBeamPos;
}

QRectF tcStageMoves::cuvetteROI() const
{
    return mrParts.mcCuvetteROI;
}

void tcStageMoves::OnMoveRequested(QPointF acNewLocation)
{
    // Start and target are stored before moveTo(), so a position reported during that call is
    // already judged against the new target. A new request replaces a pending one and restarts its
    // time.
    mcMoveStart = now();
    mcMoveTarget = acNewLocation;
    if (!mrParts.mpXYCtrl)
        return;
    mrParts.mpXYCtrl->moveTo(acNewLocation);
    if (!mrParts.mpXYCtrl->isEnabled()) {
        const QString lcText = tr("XY Controller disabled... assigning position %1,%2")
                                   .arg(shortest(acNewLocation.x()), shortest(acNewLocation.y()));
        mrParts.mpMessages->flashMessage(lcText);
        showState(lcText);
    }
}

bool tcStageMoves::moveTimedOut() const
{
    // secsTo() counts whole seconds and the comparison is strict: with a limit of 30, a move is
    // still in time after 30.9 seconds and timed out after 31.
    return mcMoveStart.isValid() && mrParts.mpXYCtrl && mcMoveStart.secsTo(now()) > mrParts.mpXYCtrl->moveTimeout();
}

void tcStageMoves::reportTimeout()
{
    const QString lcText = QString::fromLatin1(cpTimeoutText);
    mrParts.mpMessages->flashError(lcText);
    showState(lcText);
    if (mrParts.mpIndXY) {
        mrParts.mpIndXY->setWarning(true);
        mrParts.mpIndXY->setToolTip(lcText);
    }
    // Ends the pending move, so that the next tick or position report does not raise the same
    // error again.
    mcMoveStart = QDateTime();
}

void tcStageMoves::checkMoveTimeout()
{
    if (xyEnabled() && moveTimedOut())
        reportTimeout();
}

void tcStageMoves::homeDisabledStage(const QPointF& acHome)
{
    if (mrParts.mpXYCtrl && !mrParts.mpXYCtrl->isEnabled())
        OnMoveRequested(acHome);
}

void tcStageMoves::onXYPosition(QPointF acPos)
{
    // From here two positions are in use: the beam position, mapped by the alignment panel where
    // there is one, and the raw stage position acPos, which the data display and the engine's
    // current position get.
    mrParts.mcCurrentBeamPos = mrParts.mpUi->alignControls ? mrParts.mpUi->alignControls->onXYPosition(acPos) : acPos;
    if (mrParts.mpWidgetData)
        mrParts.mpWidgetData->setBeamPosition(beamText(acPos.x()), beamText(acPos.y()));
    if (mrParts.mpCalcEngine)
        mrParts.mpCalcEngine->setCurrentPosition(acPos);
    if (xyEnabled()) {
        if (mcMoveStart.isValid()) {
            // The time-out is tested first, so a report that comes too late ends the move as an
            // error even when it lies on the target.
            if (moveTimedOut())
                reportTimeout();
            else
                checkArrival(acPos);
        }
    } else {
        fakeArrival(acPos);
    }
    // The region matters in application mode 0 only; in other modes the engine gets no region
    // result from here.
    if (mnAppMode == 0)
        checkCuvetteRoi(acPos);
}

void tcStageMoves::checkArrival(const QPointF& acPos)
{
    if (mrParts.mpXYCtrl->motorStates(nullptr, nullptr))
        return;
    // Rest alone settles the optimiser; the target need not have been reached.
    if (mbOptimizing && !mbOptimizerSettled)
        mbOptimizerSettled = true;
    if (!hasArrived(acPos, mcMoveTarget))
        return;
    logMessage(tr("At position 2 (%1,%2)").arg(shortest(acPos.x()), shortest(acPos.y())));
    QUOR_DEBUG(1) << tr("At position (%1,%2)").arg(shortest(acPos.x()), shortest(acPos.y()));
    // Arrival was judged on the raw position, but the engine is given the mapped beam position.
    if (mrParts.mpCalcEngine)
        mrParts.mpCalcEngine->setXYPosition(mrParts.mcCurrentBeamPos);
    mcMoveStart = QDateTime();
}

void tcStageMoves::fakeArrival(const QPointF& acPos)
{
    const QPointF lcTarget = mcMoveTarget;
    logMessage(tr("XY Ctlr disabled - Faking position (%1,%2)").arg(shortest(lcTarget.x()), shortest(lcTarget.y())));
    // The target is captured by value, so a later request cannot change it. The engine is the
    // timer's context, so the call is dropped if the engine is destroyed first, and it gets its
    // arrival from the event loop, after this report has been handled.
    if (tcCalcEngine* lpEngine = mrParts.mpCalcEngine)
        QTimer::singleShot(cnFakeArrivalMs, lpEngine, [lpEngine, lcTarget] { lpEngine->setXYPosition(lcTarget); });
    mcMoveStart = QDateTime();
    if (mrParts.mpUi->frameAlignImg) {
        mrParts.mpUi->frameAlignImg->setXYPosition(acPos);
        mrParts.mpUi->frameAlignImg->update();
    }
}

void tcStageMoves::checkCuvetteRoi(const QPointF& acPos)
{
    // One of the two positions inside the region is enough: for a region from 0 to 10 on both
    // axes, a raw (12, 5) with a beam at (9, 5) passes.
    const bool lbInRoi = mrParts.mcCuvetteROI.contains(mrParts.mcCurrentBeamPos) || mrParts.mcCuvetteROI.contains(acPos);
    QUOR_DEBUG(1) << "Cuvette ROI check is" << (lbInRoi ? "OK" : "OUT") << "mrParts.mcCurrentBeamPos=" << mrParts.mcCurrentBeamPos
                  << "xy_pos=" << acPos << "mrParts.mcCuvetteROI=" << mrParts.mcCuvetteROI;
    if (mrParts.mpCalcEngine)
        mrParts.mpCalcEngine->setXYInRoi(lbInRoi);
}

void tcStageMoves::onLensCenterFound(QPointF acPoint)
{
    mrParts.mpMessages->flashMessage(tr("Lens Center found at %1,%2").arg(shortest(acPoint.x()), shortest(acPoint.y())));
    OnMoveRequested(mrParts.mpUi->alignControls ? mrParts.mpUi->alignControls->mapPosition(acPoint) : acPoint);
    // The region keeps its size and moves only when the centre lies outside it. A 10 by 10 region
    // centred on (5, 5) with a lens centre at (12, 5) then spans 7 to 17 in x and 0 to 10 in y.
    if (!mrParts.mcCuvetteROI.contains(acPoint))
        mrParts.mcCuvetteROI.moveCenter(acPoint);
    // The move to the found centre has already been requested at this point; with three peaks or
    // fewer only the optimisation is left out.
    if (mvActivePeaks.size() < cnMinimumPeaks) {
        mbOptimizing = false;
        mrParts.mpMessages->flashMessage(tr("Warning: lens center cannot be optimized due to insufficient peaks. Please check sample."));
        return;
    }
    mbOptimizing = true;
    mbOptimizerSettled = false;
    if (mrParts.mpPeakOptimizer)
        mrParts.mpPeakOptimizer->start(mvActivePeaks, acPoint);
}

void tcStageMoves::slot_moveXYforPeakOptimize(tcXYDirection::teDirection aeDir, double anStep)
{
    // A step that arrives after the optimisation has ended or failed must not move the stage any
    // more.
    if (!mbOptimizing)
        return;
    if (mrParts.mpXYCtrl)
        mrParts.mpXYCtrl->move(aeDir, float(anStep));
    mbOptimizerSettled = false;
}

void tcStageMoves::slot_PeakOptimizeComplete(QPointF acPoint)
{
    // Cleared before the final move, so that its arrival does not settle the optimiser and hand it
    // further peaks.
    mbOptimizing = false;
    OnMoveRequested(mrParts.mpUi->alignControls ? mrParts.mpUi->alignControls->mapPosition(acPoint) : acPoint);
    mrParts.mpMessages->flashMessage(tr("Lens center has been optimized."));
}

void tcStageMoves::onNewPeaks(const QVector<QPointF>& avPeaks)
{
    // Stored even when no optimisation runs, since onLensCenterFound() starts from the latest set.
    mvActivePeaks = avPeaks;
    if (!mbOptimizing || !mbOptimizerSettled)
        return;
    // One settled stop passes on one set of peaks; the next set waits until the stage has been
    // found at rest again.
    mbOptimizerSettled = false;
    if (mrParts.mpPeakOptimizer)
        mrParts.mpPeakOptimizer->process(mvActivePeaks, mrParts.mcCurrentBeamPos);
}
