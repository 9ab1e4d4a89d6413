#ifndef TCSTAGEMOVES_H
#define TCSTAGEMOVES_H

#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QVector>
#include <memory>

#include "tcDebugSource.h"
#include "tcXYDirection.h"

class QLabel;
class tcAlignControls;
class tcCalcEngine;
class tcClock;
class tcImageFrame;
class tcIndicator;
class tcLogWidget;
struct tcMainWindowParts;
class tcPeakOptimizer;
class tcWidgetData;
class tcWindowMessages;
class tcXYCtrlInterface;

// Moves of the stage on behalf of the engine, the image view and the peak optimiser: it
// passes the move on, decides from the stage's position reports when the move has arrived
// or has taken too long and tells the engine, fakes arrivals while the stage is disabled,
// tells the engine whether the beam is inside the cuvette's region, and leads the
// optimiser around a lens centre found in the camera image. Runs in the GUI thread.
class tcStageMoves : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    // Both coordinates within this of the target (single precision, as the stage reports).
    static constexpr float cnArrivalMm = 0.005f;
    static const int cnFakeArrivalMs = 1;
    static const int cnMinimumPeaks = 4;

    // The window's parts: the stage, engine, image view, alignment panel, optimiser and the
    // state it shares with the runs (beam position, cuvette region). Null parts are ones a
    // test does not have; the form and the messages are always there.
    tcStageMoves(tcMainWindowParts& arParts, int anAppMode, QObject* apParent = nullptr);
    ~tcStageMoves() override;

    // Connects the stage, the image view and the optimiser to the slots below.
    void connectDevices();
    // The time source of the move time-out (tests advance their own).
    void setClock(std::shared_ptr<tcClock> apClock);

    // Called on the window's one-second tick: a pending move that the stage never answers
    // ends with the time-out too, not only when a position report arrives late.
    void checkMoveTimeout();
    // A disabled stage never connects, so the move home of a first connection never comes:
    // the simulated stage is sent home instead, and its faked arrival makes home the beam's
    // position (the position a run measures first). Does nothing while the stage is enabled.
    void homeDisabledStage(const QPointF& acHome);

    bool isMovePending() const { return mcMoveStart.isValid(); }
    QPointF moveTarget() const { return mcMoveTarget; }
    QPointF currentBeamPos() const;
    QRectF cuvetteROI() const;
    QVector<QPointF> activePeaks() const { return mvActivePeaks; }
    bool isOptimizing() const { return mbOptimizing; }
    bool isOptimizerSettled() const { return mbOptimizerSettled; }
    // The active peaks (mm, amplitude) of a new measurement; a settled optimiser takes them.
    void onNewPeaks(const QVector<QPointF>& avPeaks);

    static bool hasArrived(const QPointF& acPos, const QPointF& acTarget);

public slots:
    void OnMoveRequested(QPointF acNewLocation);
    void onXYPosition(QPointF acPos);
    void onLensCenterFound(QPointF acPoint);
    void slot_PeakOptimizeComplete(QPointF acPoint);
    void slot_moveXYforPeakOptimize(tcXYDirection::teDirection aeDir, double anStep);

private:
    QDateTime now() const;
    bool moveTimedOut() const;
    void reportTimeout();
    void checkArrival(const QPointF& acPos);
    void fakeArrival(const QPointF& acPos);
    void checkCuvetteRoi(const QPointF& acPos);
    void showState(const QString& arText);
    void logMessage(const QString& arText);
    bool xyEnabled() const;

    tcMainWindowParts& mrParts;
    int mnAppMode;
    std::shared_ptr<tcClock> mpClock;
    QDateTime mcMoveStart;
    QPointF mcMoveTarget;
    QVector<QPointF> mvActivePeaks;
    bool mbOptimizing = false;
    bool mbOptimizerSettled = false;
};

#endif // TCSTAGEMOVES_H
