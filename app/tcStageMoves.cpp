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
#include "tcMainWindowParts.h"
#include "tcPeakOptimizer.h"
#include "tcWidgetData.h"
#include "tcWindowMessages.h"
#include "tcXYCtrlInterface.h"

namespace
{
QString shortest(double anValue)
{
    return QString::number(anValue, 'g', QLocale::FloatingPointShortest);
}

QString beamText(double anValue)
{
    return QStringLiteral("%1").arg(anValue, 8, 'f', 5);
}

const char* const cpTimeoutText = "Timed out waiting for XY controller to complete move!";
}

tcStageMoves::tcStageMoves(const tsParts& arParts, int anAppMode, QObject* apParent)
    : QObject(apParent)
    , tcDebugSource("quor")
    , mcParts(arParts)
    , mnAppMode(anAppMode)
    , mpClock(std::make_shared<tcClock>())
    , mcCurrentBeamPos(arParts.mpShared ? arParts.mpShared->mcCurrentBeamPos : mcOwnBeamPos)
    , mcCuvetteROI(arParts.mpShared ? arParts.mpShared->mcCuvetteROI : mcOwnCuvetteROI)
{
}

tcStageMoves::~tcStageMoves() = default;

void tcStageMoves::connectDevices()
{
    if (mcParts.mpXY)
        connect(mcParts.mpXY, &tcXYCtrlInterface::position, this, &tcStageMoves::onXYPosition);
    if (mcParts.mpImageFrame) {
        connect(mcParts.mpImageFrame, &tcImageFrame::lensCenterFound, this, &tcStageMoves::onLensCenterFound);
        connect(mcParts.mpImageFrame, &tcImageFrame::moveRequested, this, &tcStageMoves::OnMoveRequested);
    }
    if (mcParts.mpEngine)
        connect(mcParts.mpEngine, &tcCalcEngine::moveToPosition, this, &tcStageMoves::OnMoveRequested);
    if (tcPeakOptimizer* lpOptimizer = mcParts.mpOptimizer) {
        connect(lpOptimizer, &tcPeakOptimizer::done, this, &tcStageMoves::slot_PeakOptimizeComplete);
        connect(lpOptimizer, &tcPeakOptimizer::moveXY, this, &tcStageMoves::slot_moveXYforPeakOptimize);
        connect(lpOptimizer, &tcPeakOptimizer::error, this, [this](QString arMsg) {
            mbOptimizing = false;
            if (mcParts.mpMessages)
                mcParts.mpMessages->flashError(arMsg);
        });
    }
}

void tcStageMoves::setClock(std::shared_ptr<tcClock> apClock)
{
    mpClock = apClock ? std::move(apClock) : std::make_shared<tcClock>();
}

QDateTime tcStageMoves::now() const
{
    return mpClock->now();
}

bool tcStageMoves::xyEnabled() const
{
    return mcParts.mpXY && mcParts.mpXY->isEnabled();
}

bool tcStageMoves::hasArrived(const QPointF& acPos, const QPointF& acTarget)
{
    const double lnLimit = cnArrivalMm;
    const bool lbStraight = std::fabs(acPos.x() - acTarget.x()) < lnLimit && std::fabs(acPos.y() - acTarget.y()) < lnLimit;
    const bool lbSwapped = std::fabs(acPos.y() - acTarget.x()) < lnLimit && std::fabs(acPos.x() - acTarget.y()) < lnLimit;
    return lbStraight || lbSwapped;
}

void tcStageMoves::showState(const QString& arText)
{
    if (mcParts.mpStateLabel)
        mcParts.mpStateLabel->setText(arText);
}

void tcStageMoves::logMessage(const QString& arText)
{
    if (mcParts.mpLogWidget)
        mcParts.mpLogWidget->LogMessage(arText);
}

void tcStageMoves::flashMessage(const QString& arText)
{
    if (mcParts.mpMessages)
        mcParts.mpMessages->flashMessage(arText);
}

void tcStageMoves::OnMoveRequested(QPointF acNewLocation)
{
    mcMoveStart = now();
    mcMoveTarget = acNewLocation;
    if (!mcParts.mpXY)
        return;
    mcParts.mpXY->moveTo(acNewLocation);
    if (!mcParts.mpXY->isEnabled()) {
        const QString lcText = tr("XY Controller disabled... assigning position %1,%2")
                                   .arg(shortest(acNewLocation.x()), shortest(acNewLocation.y()));
        flashMessage(lcText);
        showState(lcText);
    }
}

bool tcStageMoves::moveTimedOut() const
{
    return mcMoveStart.isValid() && mcParts.mpXY && mcMoveStart.secsTo(now()) > mcParts.mpXY->moveTimeout();
}

void tcStageMoves::reportTimeout()
{
    const QString lcText = QString::fromLatin1(cpTimeoutText);
    if (mcParts.mpMessages)
        mcParts.mpMessages->flashError(lcText);
    showState(lcText);
    if (mcParts.mpIndXY) {
        mcParts.mpIndXY->setWarning(true);
        mcParts.mpIndXY->setToolTip(lcText);
    }
    mcMoveStart = QDateTime();
}

void tcStageMoves::checkMoveTimeout()
{
    if (xyEnabled() && moveTimedOut())
        reportTimeout();
}

void tcStageMoves::homeDisabledStage(const QPointF& acHome)
{
    if (mcParts.mpXY && !mcParts.mpXY->isEnabled())
        OnMoveRequested(acHome);
}

void tcStageMoves::onXYPosition(QPointF acPos)
{
    mcCurrentBeamPos = mcParts.mpAlign ? mcParts.mpAlign->onXYPosition(acPos) : acPos;
    if (mcParts.mpData)
        mcParts.mpData->setBeamPosition(beamText(acPos.x()), beamText(acPos.y()));
    if (mcParts.mpEngine)
        mcParts.mpEngine->setCurrentPosition(acPos);
    if (xyEnabled()) {
        if (mcMoveStart.isValid()) {
            if (moveTimedOut())
                reportTimeout();
            else
                checkArrival(acPos);
        }
    } else {
        fakeArrival(acPos);
    }
    if (mnAppMode == 0)
        checkCuvetteRoi(acPos);
}

void tcStageMoves::checkArrival(const QPointF& acPos)
{
    if (mcParts.mpXY->motorStates(nullptr, nullptr))
        return;
    if (mbOptimizing && !mbOptimizerSettled)
        mbOptimizerSettled = true;
    if (!hasArrived(acPos, mcMoveTarget))
        return;
    logMessage(tr("At position 2 (%1,%2)").arg(shortest(acPos.x()), shortest(acPos.y())));
    QUOR_DEBUG(1) << tr("At position (%1,%2)").arg(shortest(acPos.x()), shortest(acPos.y()));
    if (mcParts.mpEngine)
        mcParts.mpEngine->setXYPosition(mcCurrentBeamPos);
    mcMoveStart = QDateTime();
}

void tcStageMoves::fakeArrival(const QPointF& acPos)
{
    const QPointF lcTarget = mcMoveTarget;
    logMessage(tr("XY Ctlr disabled - Faking position (%1,%2)").arg(shortest(lcTarget.x()), shortest(lcTarget.y())));
    if (tcCalcEngine* lpEngine = mcParts.mpEngine)
        QTimer::singleShot(cnFakeArrivalMs, lpEngine, [lpEngine, lcTarget] { lpEngine->setXYPosition(lcTarget); });
    mcMoveStart = QDateTime();
    if (mcParts.mpImageFrame) {
        mcParts.mpImageFrame->setXYPosition(acPos);
        mcParts.mpImageFrame->update();
    }
}

void tcStageMoves::checkCuvetteRoi(const QPointF& acPos)
{
    const bool lbInRoi = mcCuvetteROI.contains(mcCurrentBeamPos) || mcCuvetteROI.contains(acPos);
    QUOR_DEBUG(1) << "Cuvette ROI check is" << (lbInRoi ? "OK" : "OUT") << "mcCurrentBeamPos=" << mcCurrentBeamPos
                  << "xy_pos=" << acPos << "mcCuvetteROI=" << mcCuvetteROI;
    if (mcParts.mpEngine)
        mcParts.mpEngine->setXYInRoi(lbInRoi);
}

void tcStageMoves::onLensCenterFound(QPointF acPoint)
{
    flashMessage(tr("Lens Center found at %1,%2").arg(shortest(acPoint.x()), shortest(acPoint.y())));
    OnMoveRequested(mcParts.mpAlign ? mcParts.mpAlign->mapPosition(acPoint) : acPoint);
    if (!mcCuvetteROI.contains(acPoint))
        mcCuvetteROI.moveCenter(acPoint);
    if (mvActivePeaks.size() < cnMinimumPeaks) {
        mbOptimizing = false;
        flashMessage(tr("Warning: lens center cannot be optimized due to insufficient peaks. Please check sample."));
        return;
    }
    mbOptimizing = true;
    mbOptimizerSettled = false;
    if (mcParts.mpOptimizer)
        mcParts.mpOptimizer->start(mvActivePeaks, acPoint);
}

void tcStageMoves::slot_moveXYforPeakOptimize(tcXYDirection::teDirection aeDir, double anStep)
{
    if (!mbOptimizing)
        return;
    if (mcParts.mpXY)
        mcParts.mpXY->move(aeDir, float(anStep));
    mbOptimizerSettled = false;
}

void tcStageMoves::slot_PeakOptimizeComplete(QPointF acPoint)
{
    mbOptimizing = false;
    OnMoveRequested(mcParts.mpAlign ? mcParts.mpAlign->mapPosition(acPoint) : acPoint);
    flashMessage(tr("Lens center has been optimized."));
}

void tcStageMoves::onNewPeaks(const QVector<QPointF>& avPeaks)
{
    mvActivePeaks = avPeaks;
    if (!mbOptimizing || !mbOptimizerSettled)
        return;
    mbOptimizerSettled = false;
    if (mcParts.mpOptimizer)
        mcParts.mpOptimizer->process(mvActivePeaks, mcCurrentBeamPos);
}
