#ifndef TCSTAGERIG_H
#define TCSTAGERIG_H

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QStringList>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>

#include "tcCalcEngine.h"
#include "tcClock.h"
#include "tcOperatorPrompt.h"
#include "tcScanGenerator.h"

/// Answers the engine's operator questions from a script and counts them; a question
/// asked while another is open is recorded as re-entry.
class tcScriptedPrompt : public tcOperatorPrompt
{
public:
    bool askYesNo(const QString& acTitle, const QString& acText) override;
    bool askAbortRestart(const QString& acTitle, const QString& acText) override;

    std::deque<bool> mvAnswers;        ///< next answers (Yes/Restart = true); empty: No/Abort
    QStringList mvAsked;               ///< "title|text" of every question
    int mnOpen = 0;
    int mnMaxOpen = 0;
    std::function<void()> mfWhileOpen; ///< runs while a question is open (records keep coming)

private:
    bool answer(const QString& acTitle, const QString& acText);
};

/// A clock the test sets.
class tcFixedClock : public tcClock
{
public:
    QDateTime now() const override { return mcNow; }
    QDateTime mcNow = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
};

/// Plays the stage and the gauge for an engine: answers moveToPosition with an arrival after
/// a few moving scans and feeds scans from the generator at the current position.
class tcStageRig : public QObject
{
    Q_OBJECT
public:
    tcStageRig(tcCalcEngine* apEngine, const tcLensModel& arModel, uint32_t anSeed);

    /// Feeds one record (scan, other channel or empty) and lets queued signals run.
    void step();
    /// Feeds records until the predicate holds or the limit is reached; returns whether it held.
    bool runUntil(const std::function<bool()>& afDone, int anMaxRecords);

    int mnMoveScans = 3;          ///< scans while moving before the arrival
    int mnOtherEvery = 17;        ///< every n-th record is of another channel (0: never)
    int mnEmptyEvery = 23;        ///< every n-th record has no peaks (0: never)
    bool mbCancelOnAbort = true;  ///< the main window cancels the run on abort

    tcScanGenerator mcGen;
    QStringList mvStates;                      ///< newState texts in order
    QStringList mvAborts;
    QStringList mvErrors;
    QList<QPointF> mvMoves;
    QHash<QString, QList<QVector<double>>> mvTaken; ///< generator's peaks of every taken scan, by state
    QList<tpMeasurement> mvAnnounced;          ///< newMeasurement records that are not scans
    QList<tpMeasurement> mvComplete;           ///< measurementComplete
    int mnDone = 0;                            ///< RIMeasurementComplete
    int mnRecords = 0;

private:
    void onMove(QPointF acTarget);

    tcCalcEngine* mpEngine;
    QPointF mcTarget;
    bool mbMoving = false;
    int mnMoveLeft = 0;
    int mnSinceArrival = 0;
    QString mcState;
    QHash<const CLOtgData*, QVector<double>> mvPending;
};

#endif // TCSTAGERIG_H
