/*
 * Takes in the gauge's scans, stage positions, camera images and operator answers, hands them to
 * the controller that matches the current mode, and forwards that controller's signals as its own.
 * A run begins with start, which reloads the settings, sets the mode, starts the controller's
 * sequence and opens the log; it ends with cancel, which puts the mode back to eCalcNone. In
 * between, onNewOtgData offers scans to the controller and steps its state machine. For the lens
 * values, computeLensPeaks and computeSalinePeaks turn peak positions into differences, computeD0
 * supplies the cell distances, and computeLensRI combines them.
 */
#include "tcCalcEngine.h"
#include "tcWorkRequestPaths.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QTextStream>

#include <cmath>

#include "tcClock.h"
#include "tcControllerViews.h"
#include "tcKvtController.h"
#include "tcMapController.h"
#include "tcMeasurementController.h"
#include "tcOperatorPrompt.h"
#include "tcRIController.h"
#include "tcSpotController.h"
#include "tnSystem.h"
#include "utilities.h"

// Read in the constructor to pick the mode's own controller, so it has to be set before the engine
// is created; a later change adds or removes no controller.
int gnAppMode = 0;

namespace
{
// Registers the types that travel as signal arguments. A queued connection keeps a copy of its
// arguments until the event loop delivers them, which Qt can do only for types its meta-type
// system knows, so this has to run before connectController makes the queued computeDone
// connection. The static flag limits the work to the first engine of the process.
void registerEngineMetaTypes()
{
    static bool sbDone = false;
    if (sbDone)
        return;
    sbDone = true;
    qRegisterMetaType<tpMeasurement>("tpMeasurement");
    qRegisterMetaType<tpMeasurementStep>("tpMeasurementStep");
    qRegisterMetaType<tpDataOtg>("tpDataOtg");
    // Qt registers the conversion of a shared pointer to a QObject into QObject* itself.
}

// Sets a flag for the lifetime of the guard.
class tcFlagGuard
{
public:
    explicit tcFlagGuard(bool& arFlag) : mrFlag(arFlag) { mrFlag = true; }
    // Clears the flag instead of restoring its former value, so guards on one flag must not nest.
    // askYesNo and askAbortRestart return early while the flag is set, which keeps them from
    // nesting.
    ~tcFlagGuard() { mrFlag = false; }

private:
    bool& mrFlag;
};
} // namespace

tcCalcEngine::tcCalcEngine(QObject* apParent)
    : QObject(apParent),
      tcDebugSource("CalcEngine"),
      mnMapAirWait(0),
      mnMapAirMeasure(0),
      mnMapWaterWait(0),
      mnMapWaterMeasure(0),
      mnMapWait(0),
      mnMapMeasure(0),
      mnNumAve(6),
      mnNumWait(6000),
      mnNumWait2(1200),
      mnNumBlock(200),
      mnAirGapRI(1.0),
      mnChannel(0),
      mnScanCounter(0),
      mbPlayback(false),
      mnPlaybackXS(1.0),
      mnRefractiveIndex(1.33465),
      meDataType(0),
      mbTemperatureOk(false),
      mbXyInRoi(false),
      mpLogFile(nullptr),
      meMode(eCalcNone),
      mpGenericController(nullptr),
      mpRIController(nullptr),
      mpMapController(nullptr),
      mpSpotController(nullptr),
      mpKvtController(nullptr),
      mpPrompt(tcControllerViews::makeOperatorPrompt()),
      mpClock(std::make_shared<tcClock>()),
      mbPromptOpen(false)
{
    setKey("calcengine");
    // Creation order (map, spot, generic, then the mode's own) is also the order of addDecorators.
    mpMapController = new tcMapController(this);
    mvControllers.append(mpMapController);
    mpSpotController = new tcSpotController(this);
    mvControllers.append(mpSpotController);
    mpGenericController = new tcMeasurementController(this);
    mvControllers.append(mpGenericController);
    // With a value other than 0 or 1 neither controller is created and both pointers stay null;
    // activeController then answers the RI and KVT modes with the generic controller.
    if (gnAppMode == 0)
    {
        mpRIController = new tcRIController(this);
        mvControllers.append(mpRIController);
    }
    else if (gnAppMode == 1)
    {
        mpKvtController = new tcKvtController(this);
        mvControllers.append(mpKvtController);
    }
    registerEngineMetaTypes();
    loadSettings(getSettings());
    // Has to come before the special connections below, because Qt calls the slots of a signal in
    // the order they were connected. On measurementDone cancel runs first, and a receiver of
    // RIMeasurementComplete can start the next run without cancel resetting its mode afterwards.
    for (tcMeasurementController* lpController : mvControllers)
        connectController(lpController);
    if (mpRIController)
    {
        connect(mpRIController, &tcMeasurementController::riAtPos2, this, &tcCalcEngine::riAtPos2);
        connect(mpRIController, &tcMeasurementController::measurementDone, this, &tcCalcEngine::RIMeasurementComplete);
    }
    if (mpKvtController)
    {
        connect(mpKvtController, &tcMeasurementController::measurementDone, this, &tcCalcEngine::KVTMeasurementComplete);
        connect(mpKvtController, &tcKvtController::ellipsesFound, this, &tcCalcEngine::ellipsesFound);
    }
    connect(mpMapController, &tcMeasurementController::logStep, this, &tcCalcEngine::logMapStep);
    connect(mpMapController, &tcMeasurementController::measurementDone, this, &tcCalcEngine::MapMeasurementComplete);
    connect(mpMapController, &tcMeasurementController::mapBlockDone, this, &tcCalcEngine::mapBlockDone);
    connect(mpSpotController, &tcMeasurementController::logStep, this, &tcCalcEngine::logSpotStep);
    // Shares its signal with the RI controller, so a receiver cannot tell from the signal alone
    // which of the two has finished.
    connect(mpSpotController, &tcMeasurementController::measurementDone, this, &tcCalcEngine::RIMeasurementComplete);
}

// The controllers hold no claim on the engine's lifetime, yet were given a pointer to it, so they
// are deleted first, while its members still exist; the log file goes after them.
tcCalcEngine::~tcCalcEngine()
{
    for (tcMeasurementController* lpController : mvControllers)
        delete lpController;
    mvControllers.clear();
    delete mpLogFile;
}

void tcCalcEngine::connectController(tcMeasurementController* c)
{
    connect(c, &tcMeasurementController::moveToPosition, this, &tcCalcEngine::moveToPosition);
    connect(c, &tcMeasurementController::newState, this, &tcCalcEngine::newState);
    // Queued, so the result is delivered from the event loop once the controller's own call has
    // returned, and listeners do not run in the middle of its calculation. A final result can
    // therefore arrive after cancel has already reset the mode.
    connect(c, &tcMeasurementController::computeDone, this, &tcCalcEngine::onComputeDone, Qt::QueuedConnection);
    connect(c, &tcMeasurementController::errString, this, &tcCalcEngine::errString);
    connect(c, &tcMeasurementController::measurementInfo, this, &tcCalcEngine::measurementInfo);
    connect(c, &tcMeasurementController::peakError, this, &tcCalcEngine::peakError);
    connect(c, &tcMeasurementController::abort, this, &tcCalcEngine::abort);
    connect(c, &tcMeasurementController::requestingGuiNotification, this, &tcCalcEngine::requestingGuiNotification);
    connect(c, &tcMeasurementController::measurementDone, this, &tcCalcEngine::cancel);
}

// Runs in the constructor and again at each start, so changed settings take effect with the next
// run. Without a settings object the former values stay, threshold points included.
void tcCalcEngine::loadSettings(tpSettings apSettings)
{
    if (!apSettings)
        return;
    mnNumWait = apSettings->value("numWait", 6000).toInt();
    mnNumWait2 = apSettings->value("numWait2", 1200).toInt();
    mnNumBlock = apSettings->value("numBlock", 200).toInt();
    mnNumAve = apSettings->value("numAve", 6).toInt();
    mnAirGapRI = apSettings->value("airGapRI", 1.0).toDouble();
    mnRefractiveIndex = apSettings->value("refractiveIndex", 1.33465).toDouble();

    // Builds the threshold as a staircase, with two points per step: one where the previous step
    // ended and one at the step's own offset, both at its height. The entries (1000, 50) and
    // (2000, 30) give (0,50), (1000,50), (1000,30), (2000,30) and at the end (4096,30). Entries
    // are taken in array order without sorting, so the offsets have to ascend in the settings.
    mvThresholdPoints.clear();
    double lnPrevX = 0;
    double lnLastH = 0;
    const int lnCount = apSettings->beginReadArray("otg/threshold");
    for (int i = 0; i < lnCount; ++i)
    {
        apSettings->setArrayIndex(i);
        const float lnF = apSettings->value("offset", -1).toFloat();
        const float lnH = apSettings->value("value", 0).toFloat();
        // A skipped entry leaves lnPrevX alone, so the next valid step reaches back over the gap.
        // The exact comparison works because -1 and 0 have exact float values.
        if (lnF == -1.0f || lnH == 0.0f)
            continue;
        mvThresholdPoints.append(QPointF(lnPrevX, lnH));
        mvThresholdPoints.append(QPointF(lnF, lnH));
        lnPrevX = lnF;
        lnLastH = lnH;
    }
    apSettings->endArray();
    // Carries the last height on to x = 4096. With no valid entry the list consists of the single
    // point (4096, 0).
    mvThresholdPoints.append(QPointF(4096, lnLastH));
}

// Falls back to the generic controller when no run is active or when the mode's own controller was
// not created, so callers can use the result without a null check. After cancel the progress, step
// list and final result are read from the generic controller too.
tcMeasurementController* tcCalcEngine::activeController() const
{
    if (meMode == eCalcRI && mpRIController)
        return mpRIController;
    if (meMode == eCalcMap && mpMapController)
        return mpMapController;
    if (meMode == eCalcSpot && mpSpotController)
        return mpSpotController;
    if (meMode == eCalcKvt && mpKvtController)
        return mpKvtController;
    return mpGenericController;
}

// The order matters: the mode has to be set before activeController is asked, and the start time
// and scan counter are renewed before startSequence, so that the controller already sees the
// values of the new run.
void tcCalcEngine::start(tcCalcEngine::teCalcMode aeMode)
{
    QUOR_DEBUG(1) << "tcCalcEngine::start";
    loadSettings(getSettings());
    meMode = aeMode;
    mcStartTime = now();
    mnScanCounter = 0;
    tcMeasurementController* lpController = activeController();
    lpController->startSequence();
    emit sig_controller_results_widget(lpController->resultsWidget());
    openRunLog();
    QUOR_DEBUG(1) << "NW=" << mnNumWait << "NB=" << mnNumBlock << "NA=" << mnNumAve << "N2=" << mnNumWait2;
}

// Does nothing unless the setting logAll is on. A name given through setLogFileName is used as it
// is; otherwise one is built from the work request's log folder and the active controller, which
// is why start calls this after setting the mode. If the folder cannot be created there is only a
// warning, and the run goes on.
void tcCalcEngine::openRunLog()
{
    tpSettings lpSettings = getSettings();
    if (!lpSettings->value("logAll", false).toBool())
        return;
    if (mcLogFileName.isEmpty())
    {
        const QString lcDir = tcWorkRequestPaths::fromSettings(mcWorkRequestName).runLogFolder();
        if (!QDir().mkpath(lcDir))
            qWarning() << "tcCalcEngine::start" << "cannot create" << lcDir;
        mcLogFileName = lcDir + "/" + activeController()->logFileName(this);
    }
    setLogFile(mcLogFileName);
}

// Changes only the engine's own state: the controller is not told, and an open log file stays
// open. Clearing the name makes the next logged run build a new one.
void tcCalcEngine::cancel()
{
    meMode = eCalcNone;
    mcLogFileName.clear();
}

// Wraps a scan of the selected channel in a measurement stamped with the temperatures, position
// and thresholds of this moment, then offers it to the active controller. Accepted scans go out as
// calcComplete and then as newMeasurement; refused ones go out as newMeasurement only.
void tcCalcEngine::onNewOtgData(tpDataOtg apData)
{
    if (apData && apData->channel == mnChannel)
    {
        if (apData->num_peaks == 0)
        {
            emit errString(QString("Scan %1 - data has no peaks").arg(apData->scan_index));
        }
        else
        {
            tpMeasurement lpScan(new tcMeasurement(apData, tcMeasurement::eMeasNone));
            // Numbers run from 0 in each run and count only scans of this channel that have peaks,
            // so they can differ from the gauge's own scan_index.
            lpScan->setSequence(mnScanCounter++);
            lpScan->setTempValues(mvTemperatures);
            lpScan->setPosition(mcCurrentPosition);
            lpScan->setActivePeaks(mvThresholdPoints);
            tcMeasurementController* lpController = activeController();
            bool lbBlockDone = false;
            if (lpController->acceptMeasurement(lpScan, &lbBlockDone))
            {
                if (lbBlockDone)
                    lpController->computeBlockResult(tpMeasurementStep());
                emit calcComplete(lpScan);
            }
            emit newMeasurement(lpScan);
        }
    }
    // Outside the channel test, so null data and scans of other channels also drive the state
    // machine. The controller is looked up again because a slot reached by the signals above may
    // have called start or cancel.
    if (!mbPromptOpen)
        activeController()->computeState();
}

// Sends each result as newMeasurement and a final one also as measurementComplete, so a listener
// to both signals receives the final result twice.
void tcCalcEngine::onComputeDone(tpMeasurement apM)
{
    if (!apM)
        return;
    QUOR_DEBUG(1) << "tcCalcEngine::onComputeDone" << "block" << apM->blockId() << apM->opdValues();
    emit newMeasurement(apM);
    if (apM->type() == tcMeasurement::eMeasFinal)
        emit measurementComplete(apM);
}

void tcCalcEngine::setImage(QImage arImage)
{
    activeController()->processImage(arImage);
}

// Unlike setCurrentPosition, which only stores the point, this also tells the active controller
// that the position has been reached.
void tcCalcEngine::setXYPosition(const QPointF& acPos)
{
    mcCurrentPosition = acPos;
    activeController()->atPosition(acPos);
}

void tcCalcEngine::setLensType(tpLensType apType)
{
    mpLensType = apType;
    // Four peaks of the cell and one per layer of the lens (a lens without layers has one).
    const int lnLayers = apType ? apType->layerGroupIndices().size() : 0;
    // Without a lens type the count is 1 + 4 = 5; a lens with three layers needs 3 + 4 = 7.
    if (mpKvtController)
        mpKvtController->setPeaksRequired((lnLayers > 0 ? lnLayers : 1) + 4);
}

void tcCalcEngine::setSpotParameters(int anDurationSeconds, int anPerBlock, int anBlocks, int anMinPeaks)
{
    if (mpSpotController)
    {
        mpSpotController->setDuration(anDurationSeconds, anPerBlock, anBlocks);
        mpSpotController->setMinPeaks(anMinPeaks);
    }
    // These two hold only until the next loadSettings, which start also runs; the spot controller
    // is given its values directly above.
    mnNumAve = anPerBlock;
    mnNumBlock = anBlocks;
}

void tcCalcEngine::guiNotificationAnswer()
{
    activeController()->onOperatorAcknowledged();
}

// Each controller first creates its decorator for this frame and is then asked for it; one that
// returns none is skipped, as is the adding when no views instance exists.
void tcCalcEngine::addDecorators(tcImageFrame* apFrame)
{
    if (!apFrame)
        return;
    for (tcMeasurementController* lpController : mvControllers)
    {
        lpController->createImageDecorator(apFrame);
        tcImageDecorator* lpDecorator = lpController->imageDecorator();
        if (lpDecorator && tcControllerViews::instance())
            tcControllerViews::instance()->addDecorator(apFrame, lpDecorator);
    }
}

int tcCalcEngine::progressPercent()
{
    return activeController()->progressPercent();
}

QString tcCalcEngine::remainingTimeText()
{
    return activeController()->remainingTimeText();
}

QList<tpMeasurementStep> tcCalcEngine::stepList() const
{
    return activeController()->stepList();
}

tpMeasurement tcCalcEngine::finalResult() const
{
    return activeController()->finalResult();
}

// Asks the RI controller whatever the current mode is. Without one the answer is an empty
// measurement rather than a null pointer, so callers can use it directly.
tpMeasurement tcCalcEngine::lastWaveform(bool abPosition1) const
{
    if (mpRIController)
        return mpRIController->lastScanAt(abPosition1);
    return tpMeasurement(new tcMeasurement(tcMeasurement::eMeasNone));
}

QString tcCalcEngine::workRequestDirName() const
{
    return tcRunContext::workRequestDirName(mcWorkRequestName);
}

QString tcCalcEngine::startTimeText() const
{
    return tcRunContext::timeText(mcStartTime);
}

tcRunContext tcCalcEngine::runContext() const
{
    tcRunContext lcContext;
    lcContext.setPosition1(mcPosition1);
    lcContext.setPosition2(mcPosition2);
    lcContext.setCurrentPosition(mcCurrentPosition);
    lcContext.setLensLot(mcLensLot);
    lcContext.setLensName(mcLensName);
    lcContext.setLensNumber(mcLensNumber);
    lcContext.setOperatorName(mcOperatorName);
    lcContext.setWorkRequestName(mcWorkRequestName);
    lcContext.setLensType(mpLensType);
    lcContext.setCuvetteType(mpCuvetteType);
    lcContext.setDataType(meDataType);
    lcContext.setChannel(mnChannel);
    lcContext.setPlaybackMode(mbPlayback);
    lcContext.setPlaybackXS(mnPlaybackXS);
    lcContext.setScanCounts(mnNumWait, mnNumWait2, mnNumBlock, mnNumAve);
    lcContext.setInstrumentId(instrumentId());
    lcContext.setInstrumentCalibDate(instrumentCalibDate());
    lcContext.setVersion(version());
    lcContext.setStartTime(mcStartTime);
    lcContext.setFinalResult(finalResult());
    lcContext.setStepList(stepList());
    lcContext.setLastScans(lastWaveform(true), lastWaveform(false));
    lcContext.setTemperatures(mvTemperatures);
    return lcContext;
}

// Goes through the setters so that their side effects happen as well: setLensType also updates the
// peak count of the KVT controller. The position is only stored and does not trigger the
// controller.
void tcCalcEngine::setRunContext(const tcRunContext& acContext)
{
    setPosition1(acContext.position1());
    setPosition2(acContext.position2());
    setCurrentPosition(acContext.currentPosition());
    setLensLot(acContext.lensLot());
    setLensName(acContext.lensName());
    setLensNumber(acContext.lensNumber());
    setOperatorName(acContext.operatorName());
    setWorkRequestName(acContext.workRequestName());
    setLensType(acContext.lensType());
    setCuvetteType(acContext.cuvetteType());
    setDataType(acContext.dataType());
    // The cast keeps the low eight bits, so a channel number has to stay within 0 to 255.
    setChannel(quint8(acContext.channel()));
    setPlaybackMode(acContext.playbackMode());
    setPlaybackXS(acContext.playbackXS());
}

QString tcCalcEngine::version() const
{
    return versionString(false);
}

QString tcCalcEngine::instrumentCalibDate() const
{
    return getSettings()->value("instrument/calibDate", QString()).toString();
}

QString tcCalcEngine::instrumentId() const
{
    return getSettings()->value("instrument/instrumentId", QString()).toString();
}

// On false the abort signal has already been sent, so the caller only has to stop. Playback passes
// regardless of the flag.
bool tcCalcEngine::checkXYInRoi()
{
    if (mbXyInRoi || mbPlayback)
        return true;
    emit abort("XY Position is not within the ROI specified for this cuvette.");
    return false;
}

// Returns true only when measuring may go on at once. After a question the answer is false in
// either case: Yes restarts the controller's sequence so that it waits again, No sends abort.
bool tcCalcEngine::checkTemperature()
{
    if (mbTemperatureOk || mbPlayback)
        return true;
    tcMeasurementController* lpController = activeController();
    const bool lbYes = askYesNo(tr("Invalid Temperature"),
                                tr("The Lens RI temperature is not within the specified range.\n Would you like to continue waiting?"));
    // The run may have been cancelled while the question was open.
    if (activeController() != lpController || meMode == eCalcNone)
        return false;
    if (lbYes)
        lpController->startSequence();
    else
        emit abort("Measurement Cancelled.");
    return false;
}

void tcCalcEngine::setOperatorPrompt(std::shared_ptr<tcOperatorPrompt> apPrompt)
{
    mpPrompt = apPrompt ? apPrompt : tcControllerViews::makeOperatorPrompt();
}

void tcCalcEngine::setClock(std::shared_ptr<tcClock> apClock)
{
    // Null brings back the default clock, so mpClock is set at all times and now can use it
    // unchecked.
    mpClock = apClock ? apClock : std::make_shared<tcClock>();
}

QDateTime tcCalcEngine::now() const
{
    return mpClock->now();
}

bool tcCalcEngine::askYesNo(const QString& acTitle, const QString& acText)
{
    // A second question is not shown while one is open; the caller gets false, the same as a No.
    if (mbPromptOpen)
        return false;
    // The local copy keeps the prompt object alive until the answer is in, even if
    // setOperatorPrompt replaces it while the question is open.
    std::shared_ptr<tcOperatorPrompt> lpPrompt = mpPrompt;
    tcFlagGuard lcGuard(mbPromptOpen);
    return lpPrompt->askYesNo(acTitle, acText);
}

bool tcCalcEngine::askAbortRestart(const QString& acTitle, const QString& acText)
{
    if (mbPromptOpen)
        return false;
    std::shared_ptr<tcOperatorPrompt> lpPrompt = mpPrompt;
    tcFlagGuard lcGuard(mbPromptOpen);
    return lpPrompt->askAbortRestart(acTitle, acText);
}

// Looks at the engine's own signal, because a controller's measurementInfo is connected to the
// engine in any case and would always seem to have a listener. The method lookup is done once and
// kept.
bool tcCalcEngine::wantsMeasurementInfo() const
{
    static const QMetaMethod lcSignal = QMetaMethod::fromSignal(&tcCalcEngine::measurementInfo);
    return isSignalConnected(lcSignal);
}

QIODevice* tcCalcEngine::logDevice() const
{
    return mpLogFile;
}

void tcCalcEngine::logMeasurement(const QString& acStepName, tpMeasurement apM)
{
    if (apM)
        apM->writeToLog(acStepName, mpLogFile);
    // A result ends a stretch of the log: the lines the file still holds back go out now.
    if (mpLogFile)
        mpLogFile->flush();
}

void tcCalcEngine::setLogFile(const QString& acPath)
{
    if (mpLogFile)
    {
        mpLogFile->close();
        // Deleted from the event loop rather than at once, so a caller up the stack that still
        // holds the pointer from logDevice does not end up with a destroyed object.
        mpLogFile->deleteLater();
        mpLogFile = nullptr;
    }
    if (acPath.isEmpty())
        return;
    QFile* lpFile = new QFile(acPath);
    if (!lpFile->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Text))
    {
        qWarning() << "tcCalcEngine::setLogFile" << acPath << lpFile->errorString();
        delete lpFile;
        return;
    }
    // Stored only after a successful open, so a non-null mpLogFile was opened for writing. Append
    // mode keeps earlier content, and a reused name gets one more banner below it.
    mpLogFile = lpFile;
    const QString lcHashes(54, QLatin1Char('#'));
    QTextStream lcStream(mpLogFile);
    lcStream << lcHashes << "\n"
             << "#\n"
             << "# " << now().toString(Qt::TextDate) << "\n"
             << "#\n"
             << lcHashes << "\n";
    // Pushes the banner out of this stream's buffer before other code writes to the device, so
    // that it stays ahead of the run's lines.
    lcStream.flush();
    QUOR_DEBUG(1) << "tcCalcEngine::setLogFile" << acPath;
}

// Needs five peaks in ascending x; the first is not used. With x at 0, 100, 400, 650 and 900 the
// result is XL = 250, XT = 800 and X2 = 250. With fewer peaks the map is empty, which
// computeLensRI detects by the absent keys.
QMap<QString, double> tcCalcEngine::computeLensPeaks(const QVector<QPointF>& p)
{
    QMap<QString, double> lvMap;
    if (p.size() < 5)
        return lvMap;
    lvMap.insert("XL", p[3].x() - p[2].x());
    lvMap.insert("XT", p[4].x() - p[1].x());
    lvMap.insert("X2", p[4].x() - p[3].x());
    return lvMap;
}

QMap<QString, double> tcCalcEngine::computeSalinePeaks(const QVector<QPointF>& p)
{
    QMap<QString, double> lvMap;
    if (p.size() < 3)
        return lvMap;
    lvMap.insert("XS", p[2].x() - p[1].x());
    return lvMap;
}

// Returns the cell distance at one of the two positions. Position 2 uses the cuvette's fixed d02
// when it is not zero; otherwise a polynomial in x and y is evaluated. A result of 0 means that no
// distance is known, and computeLensRI rejects it.
double tcCalcEngine::computeD0(bool abPosition1)
{
    if (!mpCuvetteType)
    {
        qWarning() << "tcCalcEngine::computeD0" << "NO Cuvette!";
        return 0;
    }
    const QPointF lcPos = abPosition1 ? mcPosition1 : mcPosition2;
    if (!abPosition1 && mpCuvetteType->d02() != 0)
        return mpCuvetteType->d02();
    const QVector<double> c = mpCuvetteType->coefficients();
    // Coefficients beyond the end of the list count as 0, so a short list simply drops the higher
    // terms.
    auto k = [&c](int i) { return c.value(i, 0.0); };
    // Entries 1 and 2 are the centre the polynomial is expanded around, entry 0 its value there.
    // With {1000, 5, 5, 2} and the position (8, 5), dx is 3, dy is 0 and the distance is 1000 + 2
    // * 3 = 1006.
    const double dx = lcPos.x() - k(1);
    const double dy = lcPos.y() - k(2);
    const double d0 = k(0) + k(3) * dx + k(4) * dx * dx + k(5) * dy + k(6) * dx * dy + k(7) * dx * dx * dy
                      + k(8) * dy * dy + k(9) * dx * dy * dy + k(10) * dx * dx * dy * dy;
    QUOR_DEBUG(1) << "tcCalcEngine::computeD0" << lcPos.x() << lcPos.y() << d0;
    return d0;
}

bool tcCalcEngine::lensValuesFinite(double anNs, double anNl, double anCt, double anPsag) const
{
    return std::isfinite(anNs) && std::isfinite(anNl) && std::isfinite(anCt) && std::isfinite(anPsag);
}

// Fills apResult in place, or a new measurement if it is null, and returns it with status 1 on
// success and 0 on failure. On failure only the status is written, so the other fields keep what
// they held. One call can send abort more than once, since the checks below do not exclude each
// other.
tpMeasurement tcCalcEngine::computeLensRI(const QMap<QString, double>& arOpd, double anD01, double anD02,
                                          tpMeasurement apResult)
{
    if (!apResult)
    {
        apResult = tpMeasurement(new tcMeasurement(tcMeasurement::eMeasNone));
        apResult->setBlockId(0);
        apResult->setType(tcMeasurement::eMeasNone, 0, -1);
    }
    const double xt = arOpd.value("XT", 0.0);
    const double x2 = arOpd.value("X2", 0.0);
    const double xl = arOpd.value("XL", 0.0);
    const double xsMeasured = arOpd.value("XS", 0.0);
    bool ok = arOpd.contains("XT") && arOpd.contains("X2") && arOpd.contains("XL") && arOpd.contains("XS");
    QUOR_DEBUG(1) << "tcCalcEngine::computeLensRI" << "anD01=" << anD01 << "anD02=" << anD02;

    double ns = 0;
    double nl = 0;
    double xs = 0;
    bool lbNlZeroCheck = true;
    if (anD01 == 0 || anD02 == 0)
    {
        emit abort(QString("Computation error d01 = %1 d02 = %2").arg(anD01).arg(anD02));
        ok = false;
    }
    else if (ok)
    {
        // XS belongs to position 2 and is divided by that distance to give the saline index;
        // multiplying by anD01 gives the XS to expect at position 1, where the lens was measured.
        ns = xsMeasured / anD02;
        xs = ns * anD01;
        // The lens replaces saline of its own thickness, so xt - xs is (nl - ns) * ct while xl is
        // nl * ct, and the denominator equals ns / nl. With ns = 1.34, xs = 1340, xt = 1346 and xl
        // = 100 it is 0.94, giving nl = 1.4255. If xl is 0 the quotient is infinite or not a
        // number; the zero test on nl or the finite test further down then rejects the result.
        const double lnDenominator = 1 - (xt - xs) / xl;
        QUOR_DEBUG(1) << "ns=" << ns << "xs=" << xs << "nl_denom=" << lnDenominator;
        if (lnDenominator == 0)
        {
            // Only its own text: nothing is divided by the zero.
            emit abort(QString("Computation error (xt - xs)/xl == 0 [Xt=%1,Xs=%2,Xl=%3]").arg(xt).arg(xs).arg(xl));
            ok = false;
            lbNlZeroCheck = false;
        }
        else
        {
            nl = ns / lnDenominator;
            lbNlZeroCheck = (nl == 0);
        }
    }
    // Still true when the calculation never reached nl, so absent keys or a zero distance are
    // reported here as well.
    if (lbNlZeroCheck)
    {
        emit abort("Computation error Nl == 0");
        ok = false;
    }
    if (ns == 0)
    {
        emit abort("Computation error Ns == 0");
        ok = false;
    }
    QUOR_DEBUG(1) << "xl=" << xl << "xt=" << xt << "x2=" << x2 << "xs=" << xs << "xs2=" << xsMeasured;
    double ct = 0;
    double psag = 0;
    if (ok)
    {
        // Thickness uses the index before correction, because nl belongs to the measured light
        // path. In the example above ct is 100 / 1.4255 = 70.15.
        ct = xl / nl;
        psag = x2 / ns;
        QUOR_DEBUG(1) << "ct=" << ct << "=" << "xl=" << xl << "/" << "nl=" << nl;
        QUOR_DEBUG(1) << "psag=" << psag << "=" << "x2=" << x2 << "/" << "ns=" << ns;
    }
    if (!mpLensType)
    {
        emit abort("No Lens information, cannot compute corrected Nl!");
        apResult->setStatus(0);
        return apResult;
    }
    double nlc = 0;
    if (ok)
    {
        if (meDataType == tnSystem::eGroupIndex)
        {
            nlc = nl;
        }
        else
        {
            const QVector<double> a = mpLensType->coefficients();
            // A cubic correction in which absent coefficients count as 0; the list {0, 1} leaves
            // nl unchanged.
            nlc = a.value(0) + a.value(1) * nl + a.value(2) * nl * nl + a.value(3) * nl * nl * nl;
        }
        QUOR_DEBUG(1) << "nl=" << nl << "nlc=" << nlc;
        // A value that is not a number must never be stored as a valid result.
        if (!lensValuesFinite(ns, nlc, ct, psag) || !std::isfinite(nl))
        {
            emit abort(QString("Computation error: result is not finite [Ns=%1,Nl=%2,Ct=%3,Psag=%4]")
                           .arg(ns)
                           .arg(nlc)
                           .arg(ct)
                           .arg(psag));
            ok = false;
        }
    }
    if (!ok)
    {
        apResult->setStatus(0);
        return apResult;
    }
    apResult->setLensRI(nlc);
    apResult->setSalineRI(ns);
    apResult->setLensCT(ct);
    apResult->setPSag(psag);
    apResult->setLensDiameter(mpLensType->diameterMM());
    apResult->setOpdValues(arOpd);
    apResult->setTempValues(mvTemperatures);
    apResult->setTimestamp(now());
    apResult->setStatus(1);
    // The text is put together only when debug output is on, and after the values are stored, so
    // that dump shows the finished result.
    if (debugEnabled(1))
    {
        QString lcText;
        QTextStream s(&lcText);
        s.setRealNumberNotation(QTextStream::FixedNotation);
        s.setRealNumberPrecision(6);
        s << now().toString(Qt::TextDate) << "\n"
          << "lot=" << mcLensLot << "\n"
          << "lens=" << mpLensType->name() << "\n"
          << "d01=" << anD01 << "\n"
          << "d02=" << anD02 << "\n";
        apResult->dump(s);
        s << "\n";
        s.flush();
        qInfo().noquote() << lcText;
    }
    return apResult;
}
