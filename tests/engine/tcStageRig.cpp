/*
 * Closes the loop around the engine: its move requests set a target and a countdown, and each
 * step() feeds one generated record and reports the arrival when the countdown ends. The engine's
 * signals are logged in lists for tests to check, and its questions are answered from a script.
 */
#include "tcStageRig.h"

#include <QCoreApplication>

bool tcScriptedPrompt::answer(const QString& acTitle, const QString& acText)
{
    mvAsked << acTitle + "|" + acText;
    ++mnOpen;
    mnMaxOpen = std::max(mnMaxOpen, mnOpen);
    // Runs before an answer is taken, so a question asked from here is counted as nested and uses
    // the front answer first.
    if (mfWhileOpen)
        mfWhileOpen();
    --mnOpen;
    if (mvAnswers.empty())
        return false;
    const bool lbAnswer = mvAnswers.front();
    mvAnswers.pop_front();
    return lbAnswer;
}

bool tcScriptedPrompt::askYesNo(const QString& acTitle, const QString& acText)
{
    return answer(acTitle, acText);
}

bool tcScriptedPrompt::askAbortRestart(const QString& acTitle, const QString& acText)
{
    return answer(acTitle, acText);
}

tcStageRig::tcStageRig(tcCalcEngine* apEngine, const tcLensModel& arModel, uint32_t anSeed)
    : mcGen(arModel, anSeed), mpEngine(apEngine)
{
    connect(apEngine, &tcCalcEngine::moveToPosition, this, &tcStageRig::onMove);
    connect(apEngine, &tcCalcEngine::newState, this, [this](QString s) {
        mvStates << s;
        mcState = s;
    });
    connect(apEngine, &tcCalcEngine::abort, this, [this](QString s) {
        mvAborts << s;
        if (mbCancelOnAbort)
            mpEngine->cancel();
    });
    connect(apEngine, &tcCalcEngine::errString, this, [this](QString s) { mvErrors << s; });
    // Looks the scan up by its address; a record that is no longer the pending one adds an empty
    // list.
    connect(apEngine, &tcCalcEngine::calcComplete, this, [this](tpMeasurement m) {
        mvTaken[mcState].append(mvPending.value(m->data().data()));
    });
    connect(apEngine, &tcCalcEngine::newMeasurement, this, [this](tpMeasurement m) {
        if (!m->data())
            mvAnnounced << m;
    });
    connect(apEngine, &tcCalcEngine::measurementComplete, this, [this](tpMeasurement m) { mvComplete << m; });
    connect(apEngine, &tcCalcEngine::RIMeasurementComplete, this, [this]() { ++mnDone; });
}

void tcStageRig::onMove(QPointF acTarget)
{
    mvMoves << acTarget;
    mcTarget = acTarget;
    mbMoving = true;
    mnMoveLeft = mnMoveScans;
}

void tcStageRig::step()
{
    ++mnRecords;
    tpDataOtg lpData;
    // These two cases come before the moving check, and such records still use up the move
    // countdown. Record 391 (17 * 23) is of another channel, not empty.
    if (mnOtherEvery > 0 && mnRecords % mnOtherEvery == 0)
        lpData = mcGen.otherChannelScan();
    else if (mnEmptyEvery > 0 && mnRecords % mnEmptyEvery == 0)
        lpData = mcGen.emptyScan();
    else if (mbMoving)
        lpData = mcGen.movingScan();
    else if (mcTarget == mpEngine->position1())
        lpData = mcGen.lensScan(mcTarget, mnSinceArrival++);
    else
        lpData = mcGen.salineScan(mcTarget, mnSinceArrival++);

    // The generator's own peak positions, above the amplitude threshold used by the tests.
    QVector<double> lvPeaks;
    const QVector<double> lvPos = mcGen.lastPositions();
    const QVector<float> lvAmp = mcGen.lastAmplitudes();
    for (int i = 0; i < lvPos.size(); ++i)
    {
        if (lvAmp[i] >= 200.0f)
            lvPeaks.append(lvPos[i]);
    }
    // Keys are raw addresses that a later record may reuse, so old entries must go. The new one
    // must be in place before the engine gets the record.
    mvPending.clear();
    mvPending.insert(lpData.data(), lvPeaks);

    mpEngine->setCurrentPosition(mcTarget);
    mpEngine->onNewOtgData(lpData);
    QCoreApplication::processEvents();

    // A move requested while this record was processed already counts it: with mnMoveScans 3, two
    // more records precede the arrival.
    if (mbMoving && --mnMoveLeft <= 0)
    {
        // Cleared before the arrival is reported, because the engine may request the next move
        // from there and onMove() sets it again.
        mbMoving = false;
        mnSinceArrival = 0;
        mpEngine->setXYPosition(mcTarget);
        QCoreApplication::processEvents();
    }
}

bool tcStageRig::runUntil(const std::function<bool()>& afDone, int anMaxRecords)
{
    for (int i = 0; i < anMaxRecords; ++i)
    {
        if (afDone())
            return true;
        step();
    }
    return afDone();
}
