/*
 * Takes the engine through a run and records in meRun which kind is under way. A start hands the
 * engine its inputs, locks the pages, starts the engine and has the window switch the data stream
 * on through signals; the engine's own signals then come back to slots here that show progress,
 * file the result and release the panels. Completion, cancel and abort each clear meRun, which is
 * how a late completion or a late stop of the data is recognised and ignored. The final result and
 * the end of a run can come in either order, so mbResultFiled and mbBookWhenFiled link them before
 * the lens is booked. connectParts() has to be called before any of this can react to a page or
 * the engine.
 */
#include "tcMeasurementRuns.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTabWidget>

#include "tcCalcEngine.h"
#include "tcDataLogger.h"
#include "tcImageFrame.h"
#include "tcLogWidget.h"
#include "tcMeasurementController.h"
#include "tcMeasurementsDisplay.h"
#include "tcPlatformData.h"
#include "tcWidgetCuvMap.h"
#include "tcWidgetData.h"
#include "tcWidgetSpotMeas.h"
#include "tcWidgetWR.h"
#include "tcWorkRequestPaths.h"

#include <utility>

// Copies the struct of pointers, so a pointer the caller changes in its own struct afterwards is
// not seen here. Nothing is connected yet; that is left to connectParts().
tcMeasurementRuns::tcMeasurementRuns(const tsParts& acParts, QObject* apParent)
    : QObject(apParent),
      tcDebugSource("tcMeasurementRuns"),
      mcParts(acParts),
      meRun(eRunNone),
      mbMeasuring(false),
      mbResultFiled(false),
      mbShowCompleteBox(false),
      mpLastController(nullptr)
{
}

tcMeasurementRuns::~tcMeasurementRuns() {}

// Call this once, when the pages, the engine, the tabs and the two save actions exist: they are
// used here without a null check. A second call would connect everything again, and each signal
// would then run its slot twice.
void tcMeasurementRuns::connectParts()
{
    tcWidgetWR* lpWR = mcParts.mpWidgetWR;
    connect(lpWR, &tcWidgetWR::sig_cuvetteType_changed, this, &tcMeasurementRuns::slot_cuvetteType_changed);
    connect(lpWR, &tcWidgetWR::sig_lensType_changed, this, &tcMeasurementRuns::slot_lensType_changed);
    connect(lpWR, &tcWidgetWR::sig_cancelMeasurement, this, &tcMeasurementRuns::slot_cancelMeasurement);
    connect(lpWR, &tcWidgetWR::sig_startMeasurement, this, &tcMeasurementRuns::slot_startMeasurement);
    connect(mcParts.mpCuvMap, &tcWidgetCuvMap::sig_cancelCuvetteMap, this, &tcMeasurementRuns::slot_cancelCuvetteMap);
    connect(mcParts.mpCuvMap, &tcWidgetCuvMap::sig_startCuvetteMap, this, &tcMeasurementRuns::slot_startCuvetteMap);
    connect(mcParts.mpSpot, &tcWidgetSpotMeas::sig_cancelMeasurement, this, &tcMeasurementRuns::slot_cancelMeasurement);
    connect(mcParts.mpSpot, &tcWidgetSpotMeas::sig_startSpotMeasure, this, &tcMeasurementRuns::slot_startSpotMeasure);
    connect(mcParts.mpTabs, &QTabWidget::currentChanged, this, &tcMeasurementRuns::on_tabChanged);

    tcCalcEngine* lpEngine = mcParts.mpEngine;
    connect(lpEngine, &tcCalcEngine::newState, this, &tcMeasurementRuns::onNewState);
    connect(lpEngine, &tcCalcEngine::riAtPos2, this, &tcMeasurementRuns::onRIAtPos2);
    connect(lpEngine, &tcCalcEngine::newMeasurement, this, &tcMeasurementRuns::slot_newMeasurement);
    connect(lpEngine, &tcCalcEngine::measurementComplete, this, &tcMeasurementRuns::slot_measurementComplete);
    connect(lpEngine, &tcCalcEngine::measurementInfo, this, &tcMeasurementRuns::OnMeasurementInfo);
    connect(lpEngine, &tcCalcEngine::abort, this, &tcMeasurementRuns::abortMeasure);
    connect(lpEngine, &tcCalcEngine::requestingGuiNotification, this, &tcMeasurementRuns::onGuiNotificationRequested);
    // Both completion signals share one slot, which tells a measurement from a spot run by meRun
    // and not by the signal that arrived.
    connect(lpEngine, &tcCalcEngine::RIMeasurementComplete, this, &tcMeasurementRuns::onMeasureComplete);
    connect(lpEngine, &tcCalcEngine::KVTMeasurementComplete, this, &tcMeasurementRuns::onMeasureComplete);
    connect(lpEngine, &tcCalcEngine::MapMeasurementComplete, this, &tcMeasurementRuns::onMapComplete);
    connect(lpEngine, &tcCalcEngine::logMapStep, this, &tcMeasurementRuns::onLogMapStep);
    connect(lpEngine, &tcCalcEngine::logSpotStep, this, &tcMeasurementRuns::onLogSpotStep);

    connect(mcParts.mpSaveTrend, &QAction::triggered, this, &tcMeasurementRuns::slot_saveTrend);
    connect(mcParts.mpSaveWaveform, &QAction::triggered, this, &tcMeasurementRuns::slot_saveWaveform);
}

QPointF tcMeasurementRuns::beamPosition() const
{
    // Without a source the position is (0, 0), so the window has to set one before the first
    // start.
    return mfBeamPosition ? mfBeamPosition() : QPointF();
}

bool tcMeasurementRuns::playback() const
{
    // No source counts as live data.
    return mfPlayback && mfPlayback();
}

void tcMeasurementRuns::logLine(const QString& acText)
{
    if (mcParts.mpLog)
        mcParts.mpLog->LogMessage(acText);
}

void tcMeasurementRuns::setState(const QString& acText)
{
    if (mcParts.mpState)
        mcParts.mpState->setText(acText);
}

// Missing actions are skipped. The two auto-save options are not in the list and can still be
// switched during a run; they are read when the result is filed.
void tcMeasurementRuns::lockActions(bool abLocked)
{
    for (QAction* lpAction : {mcParts.mpSaveTrend, mcParts.mpSaveWaveform, mcParts.mpSettings})
        if (lpAction)
            lpAction->setEnabled(!abLocked);
}

// The lock for measurement and spot runs, which disables the whole map page. A map run does not
// use it, because the map page has to stay enabled to offer its own Cancel; it calls
// setInputDisabled() and lockActions() instead.
void tcMeasurementRuns::lockInputs(bool abLocked)
{
    if (mcParts.mpWidgetWR)
        mcParts.mpWidgetWR->setMeasurementRunning(abLocked);
    if (mcParts.mpCuvMap)
        mcParts.mpCuvMap->setEnabled(!abLocked);
    lockActions(abLocked);
}

// Both booking flags are cleared with the new kind. If mbBookWhenFiled were left over from an
// earlier measurement, the result of a following spot run would book the lens on the work-request
// page.
void tcMeasurementRuns::beginRun(teRun aeRun)
{
    meRun = aeRun;
    mbResultFiled = false;
    mbBookWhenFiled = false;
}

void tcMeasurementRuns::setMeasuring(bool abMeasuring)
{
    // Ending a run can pass here twice, from the filed result and from the completion; listeners
    // still hear of one change.
    if (mbMeasuring == abMeasuring)
        return;
    // Stored before the signal goes out, so a slot that asks isMeasuring() gets the new value.
    mbMeasuring = abMeasuring;
    emit sig_measuringChanged(abMeasuring);
}

void tcMeasurementRuns::setCuvetteRoi(const QRectF& acRoi)
{
    mcCuvetteROI = acRoi;
    emit sig_cuvetteRoiChanged(acRoi);
}

// Has to follow the engine's start(), when the active controller is the one that runs. The pointer
// is not owned and is kept after the run, so that lastRun() can still read its steps and results.
void tcMeasurementRuns::noteRunController()
{
    mpLastController = mcParts.mpEngine->activeController();
}

tcRunContext tcMeasurementRuns::lastRun() const
{
    // Worked on as a local object: while the engine is in a run mode it goes back as the engine
    // gave it, and the replacements below apply once the mode is eCalcNone.
    tcRunContext lcRun = mcParts.mpEngine->runContext();
    // Once a run has ended the engine is back at its idle controller, which has no steps:
    // the files take the steps and results of the controller that ran.
    if (mpLastController && mcParts.mpEngine->mode() == tcCalcEngine::eCalcNone)
    {
        lcRun.setStepList(mpLastController->stepList());
        lcRun.setFinalResult(mpLastController->finalResult());
        lcRun.setLastScans(mpLastController->lastScanAt(true), mpLastController->lastScanAt(false));
    }
    return lcRun;
}

// ---------------------------------------------------------------------------------------
// Starts

bool tcMeasurementRuns::giveRunContext(tpCuvetteType apCuvette, tpLensType apLens)
{
    // Everything the engine needs to know about the lens is set before start(). Position 2 falls
    // back to (0, 0) when no source was given.
    tcCalcEngine* lpEngine = mcParts.mpEngine;
    tcWidgetWR* lpWR = mcParts.mpWidgetWR;
    lpEngine->setPosition1(beamPosition());
    lpEngine->setPosition2(mfPosition2 ? mfPosition2() : QPointF());
    lpEngine->setCuvetteType(apCuvette);
    lpEngine->setLensType(apLens);
    lpEngine->setMeasDataType(lpWR->measDataType());
    lpEngine->setLensLot(lpWR->lensLot());
    lpEngine->setLensName(lpWR->lensName());
    lpEngine->setLensNumber(lpWR->lensNumber());
    lpEngine->setOperatorName(lpWR->operatorName());
    lpEngine->setWorkRequestName(lpWR->workRequestName());
    return true;
}

void tcMeasurementRuns::logRunContext(tpCuvetteType apCuvette, tpLensType apLens)
{
    tcWidgetWR* lpWR = mcParts.mpWidgetWR;
    logLine(tr("Lens type = %1").arg(apLens ? apLens->name() : QString()));
    // A run may start without a cuvette type, and this line is then left out; a missing lens type
    // is logged with an empty name instead.
    if (apCuvette)
        logLine(tr("Cuvette   = %1").arg(apCuvette->name()));
    logLine(tr("Lens lot  = %1").arg(lpWR->lensLot()));
    logLine(tr("Lens name = %1").arg(lpWR->lensName()));
    logLine(tr("Lens #:   = %1").arg(lpWR->lensNumber()));
    logLine(tr("Operator  = %1").arg(lpWR->operatorName()));
    logLine(tr("WR        = %1").arg(lpWR->workRequestName()));
}

// The region check comes before any run state is set, so a refused start leaves meRun and
// mbMeasuring as they were and has only the page's inputs to open again.
void tcMeasurementRuns::slot_startMeasurement()
{
    tcCalcEngine* lpEngine = mcParts.mpEngine;
    if (mcParts.mpImage)
        mcParts.mpImage->showPosition2Marker(false);
    mcParts.mpLogger->setOpdNames({"XL", "XT", "X2", "XS"});
    lpEngine->setCurrentPosition(beamPosition());
    lpEngine->setPlaybackXS(0.0);
    setState(QString());

    const tpLensType lpLens = mcParts.mpWidgetWR->lensType();
    const tpCuvetteType lpCuvette = mcParts.mpWidgetWR->cuvetteType();
    if (lpCuvette)
    {
        setCuvetteRoi(lpCuvette->roi());
        // A region counts as missing when all four values are practically zero. One of (0, 0, 10,
        // 10) is accepted, because its width and height are not zero. With no cuvette type chosen
        // the check is skipped and the previous region stays.
        if (qFuzzyIsNull(mcCuvetteROI.x()) && qFuzzyIsNull(mcCuvetteROI.y()) && qFuzzyIsNull(mcCuvetteROI.width())
            && qFuzzyIsNull(mcCuvetteROI.height()))
        {
            // Nothing is started: the page's inputs open again for another choice.
            mcParts.mpWidgetWR->setMeasurementRunning(false);
            QMessageBox::critical(mcParts.mpBoxParent, tr("Start"), tr("Cuvette ROI not found."), QMessageBox::Ok);
            return;
        }
        if (mcParts.mpImage)
            mcParts.mpImage->setROI(mcCuvetteROI);
    }

    // Set before the engine starts, since startEngineRun() reads mbMeasuring afterwards to find
    // out whether the run was aborted during the start.
    setMeasuring(true);
    beginRun(eRunMeasure);
    QUOR_DEBUG(1) << "quor::slot_startMeasurement";
    giveRunContext(lpCuvette, lpLens);
    mcParts.mpWidgetWR->updateHeader(lpEngine);
    lockInputs(true);
    emit sig_flashMessage(tr("Starting measurement..."));
    logRunContext(lpCuvette, lpLens);
    // Application mode 1 measures KVT; the other modes take the refractive index run.
    startEngineRun(gnAppMode == 1 ? tcCalcEngine::eCalcKvt : tcCalcEngine::eCalcRI);
}

// A spot run needs no lens, cuvette or position 2, so only position 1 and the operator are handed
// over and the region of interest is left alone.
void tcMeasurementRuns::slot_startSpotMeasure()
{
    tcCalcEngine* lpEngine = mcParts.mpEngine;
    mcParts.mpLogger->setOpdNames(QStringList());
    setState(QString());
    lpEngine->setCurrentPosition(beamPosition());
    setMeasuring(true);
    beginRun(eRunSpot);
    lpEngine->setPosition1(beamPosition());
    lpEngine->setOperatorName(mcParts.mpWidgetWR->operatorName());
    lockInputs(true);
    emit sig_flashMessage(tr("Starting spot measurement..."));
    startEngineRun(tcCalcEngine::eCalcSpot);
}

bool tcMeasurementRuns::checkDataSource()
{
    // An empty text means there is no problem, and so does a check that was not set.
    const QString lcProblem = mfDataSource ? mfDataSource() : QString();
    if (lcProblem.isEmpty())
        return true;
    logLine(lcProblem);
    QMessageBox::warning(mcParts.mpBoxParent, QApplication::applicationDisplayName(), lcProblem, QMessageBox::Ok);
    return false;
}

// The data stream of a run switched on: the recording (in playback) taken from its start,
// then the laser and the stream. False when the run did not survive it (its scans cannot
// come, and it has been aborted with the reason).
bool tcMeasurementRuns::startStream()
{
    // Slots connected directly run inside the emit, and one of them may report that no data will
    // come. That leads through slot_dataStopped() to abortMeasure(), which clears meRun, so meRun
    // is read again after each signal. If the first signal ends the run, the second is not sent
    // and the laser start is not requested.
    emit sig_runStarting();
    if (meRun == eRunNone)
        return false;
    emit sig_startOtg();
    return meRun != eRunNone;
}

// The last steps of a measurement or spot start: the engine started in the run's mode (told
// whether it plays back), the laser and data stream on, and, unless the run was aborted on
// the way, the run's start time, progress 0 and Cancel on the panel's button.
void tcMeasurementRuns::startEngineRun(tcCalcEngine::teCalcMode aeMode)
{
    // The playback choice is given before start() so that the engine has it when the run begins.
    mcParts.mpEngine->setPlaybackMode(playback());
    mcParts.mpEngine->start(aeMode);
    noteRunController();
    // start() can itself lead to an abort, which has then cleared mbMeasuring; the stream is not
    // requested in that case. Returning here also keeps the steps below from putting Cancel back
    // on a panel that the abort has just reset.
    if (!mbMeasuring || !startStream())
        return;
    mcRunStart = QDateTime::currentDateTime();
    if (mcParts.mpProgress)
        mcParts.mpProgress->setValue(0);
    mcParts.mpDisplay->setMode(1);
}

// Differs from the other starts in two ways: the stream is switched on before the engine starts,
// and setMeasuring() is not called. During a map isMeasuring() therefore stays false, and
// isRunning() or run() is what tells that it is under way.
void tcMeasurementRuns::slot_startCuvetteMap()
{
    beginRun(eRunMap);
    mcParts.mpWidgetWR->setInputDisabled(true);
    // The panel's button is the map's Cancel too: it stays usable when the pages are locked
    // (the gauge gone).
    mcParts.mpDisplay->setMode(1);
    mcParts.mpCuvMap->setMapRunning(true);
    lockActions(true);
    emit sig_flashMessage(tr("Starting Map measurement..."));
    mcParts.mpEngine->setPlaybackMode(playback());
    // The abort has already unlocked the pages through mapCancel(), so there is nothing to undo
    // here and the engine is not started.
    if (!startStream())
        return;
    mcRunStart = QDateTime::currentDateTime();
    if (mcParts.mpProgress)
        mcParts.mpProgress->setValue(0);
    mcParts.mpEngine->start(tcCalcEngine::eCalcMap);
    noteRunController();
}

// ---------------------------------------------------------------------------------------
// Cancel and abort

// The engine stops, the progress bar goes back to empty and the text says why.
void tcMeasurementRuns::stopEngine(const QString& acText)
{
    if (mcParts.mpProgress)
    {
        // The plain percent format removes the remaining time that OnMeasurementInfo() adds during
        // a run.
        mcParts.mpProgress->setValue(0);
        mcParts.mpProgress->setFormat("%p%");
    }
    mcParts.mpEngine->cancel();
    emit sig_flashMessage(acText);
    setState(acText);
}

// Releases what a measurement or spot start locked. meRun is not touched: callers clear it
// themselves, either beforehand or through endRunInPanels() afterwards.
void tcMeasurementRuns::commonCancel(const QString& acText)
{
    stopEngine(acText);
    lockInputs(false);
    setMeasuring(false);
    mcParts.mpDisplay->measureComplete();
    emit sig_runEnded();
}

// The map page's vote on Start: against while the page is shown.
void tcMeasurementRuns::setMapVote()
{
    // With no tab widget the map counts as not shown, and the vote is for Start.
    const bool lbMapShown = mcParts.mpTabs && mcParts.mpTabs->currentWidget() == mcParts.mpCuvMap;
    mcParts.mpDisplay->enableStartButton(mcParts.mpCuvMap, !lbMapShown);
}

void tcMeasurementRuns::mapCancel(const QString& acText)
{
    // The engine is stopped before the step log is closed below, so that it is no longer producing
    // map steps for it. setMeasuring() is missing on purpose from this sequence, as a map start
    // does not set it.
    stopEngine(acText);
    mcParts.mpCuvMap->setMapRunning(false);
    mcParts.mpLogger->closeStepLog();
    mcParts.mpCuvMap->resetStartButton();
    mcParts.mpWidgetWR->setInputDisabled(false);
    mcParts.mpDisplay->measureComplete();
    setMapVote();
    lockActions(false);
    emit sig_runEnded();
}

// Ends a run that did not complete: the panels go back to where a new run can start, and
// nothing says the lens was measured.
void tcMeasurementRuns::endRunInPanels()
{
    // Kept because meRun is cleared next, while the spot page still has to be told that its run is
    // over.
    const teRun leRun = meRun;
    meRun = eRunNone;
    mbShowCompleteBox = false;
    if (mcParts.mpImage)
        mcParts.mpImage->showPosition2Marker(false);
    mcParts.mpDisplay->measureComplete();
    if (leRun == eRunSpot)
        mcParts.mpSpot->spotComplete();
}

void tcMeasurementRuns::slot_cancelMeasurement()
{
    // The panel's Cancel ends a map as well.
    if (meRun == eRunMap)
    {
        slot_cancelCuvetteMap();
        return;
    }
    // A run that has ended meanwhile (completed, its result filed) is not cancelled after all.
    if (meRun == eRunNone && !mbMeasuring)
        return;
    if (mcParts.mpImage)
        mcParts.mpImage->showPosition2Marker(false);
    // Cleared before the engine is stopped: a completion signal that arrives during or after the
    // stop then finds no run in onMeasureComplete() and cannot book the lens.
    meRun = eRunNone;
    commonCancel(tr("Measurement Cancelled!"));
}

void tcMeasurementRuns::slot_cancelCuvetteMap()
{
    if (meRun == eRunMap)
        meRun = eRunNone;
    mapCancel(tr("Cuvette Map Cancelled!"));
}

// What the abort box says: which run failed, and why.
QString tcMeasurementRuns::abortText(teRun aeRun, const QString& acReason) const
{
    switch (aeRun)
    {
    case eRunMap:
        return tr("The cuvette map was aborted:\n%1").arg(acReason);
    case eRunSpot:
        return tr("The spot measurement was aborted:\n%1").arg(acReason);
    case eRunMeasure:
        // The application mode is looked at first; the engine's data type only separates group
        // index from refractive index in the other modes.
        if (gnAppMode == 1)
            return tr("The KVT measurement was aborted:\n%1").arg(acReason);
        if (mcParts.mpEngine->dataType() == int(tnSystem::eGroupIndex))
            return tr("The group index measurement was aborted:\n%1").arg(acReason);
        return tr("The refractive index measurement was aborted:\n%1").arg(acReason);
    case eRunNone:
        break;
    }
    // An abort that arrives with no run under way shows the bare reason.
    return acReason;
}

// The panels are released before the box opens. The box runs its own event loop, so signals keep
// arriving while it is shown; a slot_dataStopped() in that time finds eRunNone and does not open a
// second box. The kind of run is copied first because the teardown clears meRun and the text still
// needs it.
void tcMeasurementRuns::abortMeasure(QString acMsg)
{
    const teRun leRun = meRun;
    const QString lcState = leRun == eRunMap ? tr("Cuvette Map aborted!") : tr("Measurement aborted!");
    if (leRun == eRunMap)
    {
        meRun = eRunNone;
        mapCancel(lcState);
    }
    else
    {
        commonCancel(lcState);
        endRunInPanels();
    }
    QMessageBox::critical(mcParts.mpBoxParent, QApplication::applicationDisplayName(), abortText(leRun, acMsg),
                          QMessageBox::Ok);
    logLine(QStringLiteral("%1 %2").arg(lcState, acMsg));
    // stopEngine() has already shown this text, but events handled while the box was open may have
    // replaced it.
    emit sig_flashMessage(lcState);
    setState(lcState);
}

// mbResultFiled is set for work-request measurements only, so a spot run or a map is aborted
// whenever its data stop. A measurement is aborted if the data stop before its result is filed,
// and is left to complete if they stop after that.
void tcMeasurementRuns::slot_dataStopped(QString acReason)
{
    // Once its final result is filed a measurement needs no more scans.
    if (meRun == eRunNone || (meRun == eRunMeasure && mbResultFiled))
        return;
    abortMeasure(acReason);
}

// Cancels without a message box, so closing the window does not wait for an answer. Either
// mbMeasuring or a run kind is enough to need the cancel.
void tcMeasurementRuns::cancelForClose()
{
    const teRun leRun = meRun;
    if (leRun == eRunMap)
    {
        slot_cancelCuvetteMap();
        return;
    }
    if (!mbMeasuring && leRun == eRunNone)
        return;
    commonCancel(tr("Measurement Cancelled!"));
    endRunInPanels();
}

// ---------------------------------------------------------------------------------------
// Measurements and results

void tcMeasurementRuns::slot_newMeasurement(tpMeasurement apMeasurement)
{
    if (!apMeasurement)
        return;
    mvActivePeaks = apMeasurement->activePeaks(2);
    // The spot page gets the measurement whatever kind of run is under way, and the rows it
    // returns are what the data page shows.
    const QList<PeakRow> lvRows = mcParts.mpSpot->newMeasurement(apMeasurement);
    if (mcParts.mpData)
        mcParts.mpData->setPeaks(lvRows);
    emit sig_activePeaks(mvActivePeaks);
}

// Files the final result and settles the booking in whichever order the engine's signals come.
// Result first: meRun is still eRunMeasure, mbResultFiled becomes true, and onMeasureComplete()
// books the lens. Completion first: it has cleared meRun and set mbBookWhenFiled, so the lens is
// booked here. After a cancel or abort neither flag leads to a booking, because meRun is eRunNone
// and mbBookWhenFiled is false.
void tcMeasurementRuns::slot_measurementComplete(tpMeasurement apMeasurement)
{
    setMeasuring(false);
    // The operator's comments are put on the result before the files and the record are made from
    // it.
    if (apMeasurement)
        apMeasurement->setComment(mcParts.mpWidgetWR->comments());
    // The final result arrives after its computation, when the engine may already have
    // ended the run: the files take the run that delivered it.
    tcRunContext lcRun = lastRun();
    // Replaces the result lastRun() took from the controller, which may not be the one just
    // delivered.
    if (apMeasurement)
        lcRun.setFinalResult(apMeasurement);
    // Shown with the run's end on the next tick, not from inside the engine's signal.
    mvFileFailures += fileFailures([this, &lcRun] {
        // All saves share one collection, so a single box can list every failure. The list is
        // added to, not replaced, so failures of a result filed before the next tick are kept.
        saveMeasurementFile(lcRun);
        if (mcParts.mpAutoSaveTrend && mcParts.mpAutoSaveTrend->isChecked())
            mcParts.mpLogger->saveTrend(lcRun);
        if (mcParts.mpAutoSaveWaveform && mcParts.mpAutoSaveWaveform->isChecked())
            mcParts.mpLogger->saveWaveform(lcRun);
    });
    mcParts.mpWidgetWR->addRecord(lcRun);
    mcParts.mpSpot->closeLogFile();
    // Only a run started from the work-request page measures its lens.
    if (meRun == eRunMeasure)
        mbResultFiled = true;
    else if (mbBookWhenFiled)
    {
        mbBookWhenFiled = false;
        mcParts.mpWidgetWR->recordMeasuredLens();
    }
}

// Shows its failures at once, as it is not called from inside an engine signal here;
// slot_measurementComplete() leaves them for tick().
void tcMeasurementRuns::slot_saveMeasurement()
{
    showFileFailures(fileFailures([this] { saveMeasurementFile(lastRun()); }));
}

// The data logger's failures while afSave runs (each names the file and the reason), and the
// summary's folder when it could not be made.
QStringList tcMeasurementRuns::fileFailures(const std::function<void()>& afSave)
{
    QStringList lvFailures;
    // The connection lives only for this call. It refers to the local list, so it has to be cut
    // before the function returns.
    const QMetaObject::Connection lcCollect =
        connect(mcParts.mpLogger, &tcDataLogger::errString, this, [&lvFailures](QString acText) { lvFailures << acText; });
    // Lets saveMeasurementFile() add a folder failure, which does not come through the logger's
    // signal. It points to a local list and is reset right after the saves; a nested call would
    // reset it too early for the outer one.
    mpFolderFailures = &lvFailures;
    afSave();
    mpFolderFailures = nullptr;
    disconnect(lcCollect);
    return lvFailures;
}

void tcMeasurementRuns::showFileFailures(const QStringList& avFailures)
{
    if (avFailures.isEmpty())
        return;
    const QString lcText = tr("The result of the run could not be saved to these files:\n%1\n"
                              "The result stays on screen. Free space on the disk or make the data folder writable; "
                              "the trend and waveform files can then be saved again from the File menu.")
                               .arg(avFailures.join(QLatin1Char('\n')));
    logLine(lcText);
    QMessageBox::warning(mcParts.mpBoxParent, QApplication::applicationDisplayName(), lcText, QMessageBox::Ok);
}

// The summary's folder has to exist before the logger writes to it, so a folder that cannot be
// made ends the save.
void tcMeasurementRuns::saveMeasurementFile(const tcRunContext& arRun)
{
    const QString lcFile = mcParts.mpWidgetWR->summaryFile();
    if (lcFile.isEmpty())
    {
        // This case is only flashed. It is not added to the collected failures, so it opens no
        // box.
        emit sig_flashError(tr("No work request is open: the result is not saved to the measurement file."));
        return;
    }
    const QString lcFolder = QFileInfo(lcFile).path();
    QString lcReason;
    if (!tcWorkRequestPaths::makeFolder(lcFolder, &lcReason))
    {
        qWarning() << "tcMeasurementRuns::slot_saveMeasurement" << "cannot create" << lcFolder << lcReason;
        const QString lcText = tr("Unable to create the data folder %1 (%2)").arg(lcFolder, lcReason);
        emit sig_flashError(lcText);
        // Null when the save does not run under fileFailures(); the flash and the log entry are
        // then the only notice.
        if (mpFolderFailures)
            mpFolderFailures->append(lcText);
        return;
    }
    // These flags replace the folder's permissions where the platform supports them, they are not
    // added to the existing ones. Write and enter rights for the owner are needed to create files
    // in it.
    QFile::setPermissions(lcFolder, QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser);
    mcParts.mpLogger->saveMeasurement(lcFile, arRun);
}

void tcMeasurementRuns::slot_saveTrend()
{
    // Works after the run too, since lastRun() takes the steps and scans from the controller that
    // was remembered at the start.
    showFileFailures(fileFailures([this] { mcParts.mpLogger->saveTrend(lastRun()); }));
}

void tcMeasurementRuns::slot_saveWaveform()
{
    showFileFailures(fileFailures([this] { mcParts.mpLogger->saveWaveform(lastRun()); }));
}

// ---------------------------------------------------------------------------------------
// Completion

void tcMeasurementRuns::onMeasureComplete()
{
    // Maps end in onMapComplete(). A run that was cancelled or aborted has cleared meRun, so its
    // late completion stops here.
    if (meRun != eRunMeasure && meRun != eRunSpot)
    {
        QUOR_DEBUG(1) << "tcMeasurementRuns::onMeasureComplete" << "no run under way";
        return;
    }
    const bool lbBook = mbResultFiled;
    const teRun leRun = meRun;
    // The final result is computed after the run's last step and may still be on its way.
    mbBookWhenFiled = leRun == eRunMeasure && !lbBook;
    // Cleared before the signals below go out, so their slots already see that no run is under
    // way.
    meRun = eRunNone;
    setMeasuring(false);
    if (mcParts.mpProgress)
    {
        mcParts.mpProgress->setValue(100);
        mcParts.mpProgress->setFormat("%p%");
    }
    mcParts.mpWidgetWR->setMeasurementRunning(false);
    if (mcParts.mpCuvMap)
        mcParts.mpCuvMap->setEnabled(true);
    lockActions(false);
    setState("Measurement Complete");
    if (mcParts.mpImage)
        mcParts.mpImage->showPosition2Marker(false);
    // Only marked here; tick() opens the box, so the engine's signal is not held up until the
    // operator closes it.
    mbShowCompleteBox = true;
    emit sig_flashMessage("Measurement Complete");
    if (lbBook)
        mcParts.mpWidgetWR->recordMeasuredLens();
    mcParts.mpDisplay->measureComplete();
    // A spot log still open is closed off as well, whichever of the two kinds has ended.
    if (leRun == eRunSpot || mcParts.mpSpot->isLogFileOpen())
        mcParts.mpSpot->spotComplete();
    emit sig_runEnded();
}

// A map files no final result and books no lens, so its end only releases the panels, closes the
// step log and renews the Start vote.
void tcMeasurementRuns::onMapComplete()
{
    if (meRun == eRunMap)
        meRun = eRunNone;
    if (mcParts.mpProgress)
    {
        mcParts.mpProgress->setValue(100);
        mcParts.mpProgress->setFormat("%p%");
    }
    mcParts.mpWidgetWR->setInputDisabled(false);
    mcParts.mpDisplay->measureComplete();
    setMapVote();
    mcParts.mpCuvMap->setMapRunning(false);
    lockActions(false);
    setState(tr("Map Complete."));
    mcParts.mpLogger->closeStepLog();
    emit sig_runEnded();
}

// A message box runs its own event loop, so this is entered again while one is open. The guard
// then skips the boxes, while the time axes and temperatures below are still updated.
void tcMeasurementRuns::tick()
{
    // One box at a time: later ticks come while a box is open.
    if (!mbTickBoxOpen)
    {
        mbTickBoxOpen = true;
        // The list is emptied before the box opens, so failures that arrive while it is shown are
        // kept for a later tick and not lost.
        showFileFailures(std::exchange(mvFileFailures, QStringList()));
        if (mbShowCompleteBox)
        {
            // Cleared first, so completeBoxPending() is already false while the box is on screen.
            mbShowCompleteBox = false;
            QMessageBox::information(mcParts.mpBoxParent, QApplication::applicationDisplayName(), "Measurement Complete",
                                     QMessageBox::Ok);
        }
        mbTickBoxOpen = false;
    }
    mcParts.mpSpot->updateTimeAxes();
    mcParts.mpEngine->setTemperatures(tcPlatformData::instance()->temperatures());
}

// ---------------------------------------------------------------------------------------
// Engine feedback

void tcMeasurementRuns::onNewState(QString acText)
{
    emit sig_flashMessage(acText);
}

void tcMeasurementRuns::OnMeasurementInfo(QString acText)
{
    setState(acText);
    if (mcParts.mpProgress)
    {
        mcParts.mpProgress->setValue(mcParts.mpEngine->progressPercent());
        // arg() applies to the second part alone, and "%p%" is left for the progress bar to fill
        // in. At 40 percent with a remaining time text of "2 min" the bar reads "40% (2 min)".
        mcParts.mpProgress->setFormat(QStringLiteral("%p%") + QStringLiteral(" (%1)").arg(mcParts.mpEngine->remainingTimeText()));
    }
    QUOR_DEBUG(2) << acText;
}

void tcMeasurementRuns::onGuiNotificationRequested(QString acText)
{
    QMessageBox lcBox;
    lcBox.setText(acText);
    // Blocks here until the operator closes the box. The engine gets its answer only after that,
    // and it is the same answer however the box was closed.
    lcBox.exec();
    mcParts.mpEngine->guiNotificationAnswer();
}

void tcMeasurementRuns::onRIAtPos2()
{
    // The marker is taken off again at the next measurement start and when the run completes, is
    // cancelled or is aborted.
    if (mcParts.mpImage)
        mcParts.mpImage->showPosition2Marker(true);
}

void tcMeasurementRuns::onLogMapStep(tpMeasurementStep apStep)
{
    // The log these steps go to is closed by onMapComplete() or mapCancel().
    mcParts.mpLogger->logMapStep(apStep);
}

void tcMeasurementRuns::onLogSpotStep(tpMeasurementStep apStep)
{
    // Each step is logged with the beam position at this moment and the start time of the run.
    mcParts.mpSpot->logSpotStep(apStep, mcParts.mpLogger, beamPosition(), mcRunStart);
}

// ---------------------------------------------------------------------------------------
// Cuvette, lens type and tabs

void tcMeasurementRuns::slot_cuvetteType_changed(tpCuvetteType apType)
{
    // Without a type the previous region stays in force.
    if (!apType)
        return;
    setCuvetteRoi(apType->roi());
    if (mcParts.mpImage)
        mcParts.mpImage->setROI(mcCuvetteROI);
}

void tcMeasurementRuns::slot_lensType_changed(tpLensType apType)
{
    if (apType && mcParts.mpImage)
        mcParts.mpImage->setTargetDiameter(apType->diameterMM());
}

void tcMeasurementRuns::on_tabChanged(int)
{
    // The index is not needed, as the vote is worked out from the page now shown.
    setMapVote();
}
