/*
 * Declares the engine through which the user interface, the gauge and the measurement controllers
 * work together. A caller fills in the run data through the setters or setRunContext, calls start,
 * passes scans to onNewOtgData and follows the signals. The getters, gate checks, operator
 * questions and lens calculation are public because the controllers, which receive a pointer to
 * the engine, are separate classes. Setters mostly just store their value; setXYPosition,
 * setLensType, setSpotParameters and setLogFile also act on a controller or a file.
 */
#ifndef TCCALCENGINE_H
#define TCCALCENGINE_H

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QVector>

#include <memory>

#include "tcCuvetteType.h"
#include "tcDebugSource.h"
#include "tcLensType.h"
#include "tcMeasurement.h"
#include "tcMeasurementStep.h"
#include "tcRotatedRect.h"
#include "tcRunContext.h"
#include "tcSettings.h"
#include "tnSystem.h"
#include "tpDataOtg.h"

class QFile;
class QIODevice;
class QWidget;
// An incomplete type is enough for the shared_ptr members, since a shared_ptr takes its deleter
// where the object is created. The source file includes the full definitions.
class tcClock;
class tcImageFrame;
class tcMeasurementController;
class tcOperatorPrompt;
class tcRIController;
class tcMapController;
class tcSpotController;
class tcKvtController;

/// The application mode (0 refractive index, 1 KVT), set once by main from the setting appMode.
extern int gnAppMode;

/// Turns the gauge's scans into measurements and drives the controller of the current mode.
/// Lives in the GUI thread.
class tcCalcEngine : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    // Selects the controller that activeController returns. eCalcNone means that no run is active;
    // the generic controller then receives the scans, positions and images.
    enum teCalcMode
    {
        eCalcNone = 0,
        eCalcRI = 1,
        eCalcMap = 2,
        eCalcSpot = 3,
        eCalcKvt = 4
    };
    Q_ENUM(teCalcMode)

    explicit tcCalcEngine(QObject* apParent = nullptr);
    ~tcCalcEngine() override;

    void loadSettings(tpSettings apSettings);

    // Run context
    void setPosition1(const QPointF& acPos) { mcPosition1 = acPos; }
    void setPosition2(const QPointF& acPos) { mcPosition2 = acPos; }
    // Only stores the point; setXYPosition is the one that also informs the active controller.
    void setCurrentPosition(const QPointF& acPos) { mcCurrentPosition = acPos; }
    void setXYPosition(const QPointF& acPos);
    void setChannel(quint8 anChannel) { mnChannel = anChannel; }
    // The map is copied into each scan as it arrives and into a successful lens result, so a
    // change affects later measurements only.
    void setTemperatures(const QMap<int, double>& arTemps) { mvTemperatures = arTemps; }
    void setLensType(tpLensType apType);
    // Has to be set before computeD0 is used, which otherwise returns 0 and makes the lens
    // calculation fail.
    void setCuvetteType(tpCuvetteType apType) { mpCuvetteType = apType; }
    void setLensLot(const QString& acText) { mcLensLot = acText; }
    void setLensNumber(const QString& acText) { mcLensNumber = acText; }
    void setLensName(const QString& acText) { mcLensName = acText; }
    void setOperatorName(const QString& acText) { mcOperatorName = acText; }
    void setWorkRequestName(const QString& acText) { mcWorkRequestName = acText; }
    // Playback lets checkXYInRoi and checkTemperature pass without looking at their flags, and so
    // without asking the operator.
    void setPlaybackMode(bool abOn) { mbPlayback = abOn; }
    void setPlaybackXS(double anXS) { mnPlaybackXS = anXS; }
    void setDataType(int anType) { meDataType = anType; }
    void setTemperatureOk(bool abOk) { mbTemperatureOk = abOk; }
    void setXyInRoi(bool abIn) { mbXyInRoi = abIn; }
    // Takes effect only if called before start and with the setting logAll on; cancel clears the
    // name, so it serves one run.
    void setLogFileName(const QString& acName) { mcLogFileName = acName; }
    // Closes the current log and opens the given file for appending; an empty path only closes.
    void setLogFile(const QString& acPath);
    void setSpotParameters(int anDurationSeconds, int anPerBlock, int anBlocks, int anMinPeaks);
    void setMeasDataType(tnSystem::teMeasDataType aeType) { setDataType(int(aeType)); }
    void setTemperatureInRange(bool abOk) { setTemperatureOk(abOk); }
    void setXYInRoi(bool abIn) { setXyInRoi(abIn); }

    /// The run as it stands: what the operator chose, what the run was started with and what
    /// it has produced so far (final result and steps of the active controller).
    tcRunContext runContext() const;
    /// Takes what the operator chose for the next run from a context: positions, lens, lens
    /// and cuvette types, operator, work request, data type, channel and playback.
    void setRunContext(const tcRunContext& acContext);

    // Map parameters (kept for the map controller)
    void setMapAirWait(int n) { mnMapAirWait = n; }
    void setMapAirMeasure(int n) { mnMapAirMeasure = n; }
    void setMapWaterWait(int n) { mnMapWaterWait = n; }
    void setMapWaterMeasure(int n) { mnMapWaterMeasure = n; }
    void setMapWait(int n) { mnMapWait = n; }
    void setMapMeasure(int n) { mnMapMeasure = n; }
    void setMapOffLensPosition(const QPointF& p) { mcMapOffLensPosition = p; }
    void setMapStart(const QPointF& p) { mcMapStart = p; }
    void setMapStop(const QPointF& p) { mcMapStop = p; }
    void setMapStep(const QPointF& p) { mcMapStep = p; }
    void setMapFileName(const QString& s) { mcMapFileName = s; }
    void setMapCuvetteId(const QString& s) { mcMapCuvetteId = s; }
    int mapAirWait() const { return mnMapAirWait; }
    int mapAirMeasure() const { return mnMapAirMeasure; }
    int mapWaterWait() const { return mnMapWaterWait; }
    int mapWaterMeasure() const { return mnMapWaterMeasure; }
    int mapWait() const { return mnMapWait; }
    int mapMeasure() const { return mnMapMeasure; }
    QPointF mapOffLensPosition() const { return mcMapOffLensPosition; }
    QPointF mapStart() const { return mcMapStart; }
    QPointF mapStop() const { return mcMapStop; }
    QPointF mapStep() const { return mcMapStep; }
    QString mapFileName() const { return mcMapFileName; }
    QString mapCuvetteId() const { return mcMapCuvetteId; }

    // Getters
    QPointF position1() const { return mcPosition1; }
    QPointF position2() const { return mcPosition2; }
    QPointF currentPosition() const { return mcCurrentPosition; }
    quint8 channel() const { return mnChannel; }
    tpCuvetteType cuvetteType() const { return mpCuvetteType; }
    tpLensType lensType() const { return mpLensType; }
    int dataType() const { return meDataType; }
    QMap<int, double> temperatures() const { return mvTemperatures; }
    /// Whether the shown temperature is within its limits (the gate a run passes before measuring).
    bool temperatureOk() const { return mbTemperatureOk; }
    QVector<QPointF> thresholdPoints() const { return mvThresholdPoints; }
    double refractiveIndex() const { return mnRefractiveIndex; }
    int numAve() const { return mnNumAve; }
    int numWait() const { return mnNumWait; }
    int numWait2() const { return mnNumWait2; }
    int numBlock() const { return mnNumBlock; }
    double airGapRI() const { return mnAirGapRI; }
    bool playbackMode() const { return mbPlayback; }
    double playbackXS() const { return mnPlaybackXS; }
    // Null while no log is open. The engine owns the device, and the next setLogFile call closes
    // it, so the pointer should be fetched anew for each use.
    QIODevice* logDevice() const;
    QString logFileName() const { return mcLogFileName; }
    QString lensLot() const { return mcLensLot; }
    QString lensNumber() const { return mcLensNumber; }
    QString lensName() const { return mcLensName; }
    QString operatorName() const { return mcOperatorName; }
    QString workRequestName() const { return mcWorkRequestName; }
    teCalcMode mode() const { return meMode; }
    int scanCounter() const { return mnScanCounter; }

    QString workRequestDirName() const;
    QString startTimeText() const;
    QString version() const;
    QString instrumentCalibDate() const;
    QString instrumentId() const;

    bool checkXYInRoi();
    bool checkTemperature();

    // True stands for position 1, false for position 2; 0 is the failure value.
    double computeD0(bool abPosition1);
    // Expects the keys XT, X2, XL and XS in arOpd, which means the two maps from computeLensPeaks
    // and computeSalinePeaks put together. Both distances must be nonzero. The caller has to look
    // at the status of the returned measurement, as failure also returns an object.
    tpMeasurement computeLensRI(const QMap<QString, double>& arOpd, double anD01, double anD02, tpMeasurement apResult);
    void logMeasurement(const QString& acStepName, tpMeasurement apM);

    static QMap<QString, double> computeLensPeaks(const QVector<QPointF>& arPeaks);
    static QMap<QString, double> computeSalinePeaks(const QVector<QPointF>& arPeaks);

    void guiNotificationAnswer();
    void addDecorators(tcImageFrame* apFrame);
    int progressPercent();
    QString remainingTimeText();
    QList<tpMeasurementStep> stepList() const;
    tpMeasurement finalResult() const;
    tcMeasurementController* activeController() const;
    tpMeasurement lastWaveform(bool abPosition1) const;
    // The engine owns these controllers and deletes them in its destructor; callers must not
    // delete them or keep the pointers longer than the engine.
    QVector<tcMeasurementController*> controllers() const { return mvControllers; }
    tcMapController* mapController() const { return mpMapController; }
    tcSpotController* spotController() const { return mpSpotController; }
    // Null unless gnAppMode was 1 when the engine was created, whereas the map and spot
    // controllers exist in each application mode.
    tcKvtController* kvtController() const { return mpKvtController; }

    // Operator questions and time: replaceable so tests answer without blocking.
    void setOperatorPrompt(std::shared_ptr<tcOperatorPrompt> apPrompt);
    void setClock(std::shared_ptr<tcClock> apClock);
    QDateTime now() const;
    /// True while an operator question is open; the state machines stand still meanwhile.
    bool promptOpen() const { return mbPromptOpen; }
    // Both questions return false without being shown when another one is already open.
    bool askYesNo(const QString& acTitle, const QString& acText);
    bool askAbortRestart(const QString& acTitle, const QString& acText);
    /// Whether anyone listens to the progress texts.
    bool wantsMeasurementInfo() const;

public slots:
    // Expected for each scan, whatever its channel, as the call also steps the state machine of
    // the active controller.
    void onNewOtgData(tpDataOtg apData);
    void setImage(QImage arImage);
    void start(tcCalcEngine::teCalcMode aeMode);
    // Also called through the measurementDone signal of each controller, so a run that finishes by
    // itself resets the mode in the same way.
    void cancel();

private slots:
    void onComputeDone(tpMeasurement apM);

signals:
    void logString(QString msg);
    void errString(QString msg);
    // Only a message: sending it leaves the mode as it is, so the receiver has to call cancel if
    // the run is to end.
    void abort(QString msg);
    // A controller's request to the operator; the reply comes back through guiNotificationAnswer.
    void requestingGuiNotification(QString msg);
    void logMapStep(tpMeasurementStep apStep);
    void logSpotStep(tpMeasurementStep apStep);
    void riAtPos2();
    void newState(QString arMsg);
    // Carries raw scans as well as the results that controllers compute, so a receiver has to be
    // ready for both.
    void newMeasurement(tpMeasurement apData);
    void moveToPosition(QPointF p);
    // Sent for a single scan that the controller accepted, not for the end of a run; that is
    // measurementComplete.
    void calcComplete(tpMeasurement apData);
    void measurementComplete(tpMeasurement apData);
    void measurementInfo(QString arMsg);
    void peakError(int anPeaksRequired);
    void RIMeasurementComplete();
    void KVTMeasurementComplete();
    void MapMeasurementComplete();
    void mapBlockDone(int anIndex);
    void ellipsesFound(QList<tcRotatedRect> alEllipses);
    void sig_controller_results_widget(QWidget* apW);

private:
    void connectController(tcMeasurementController* apController);
    void openRunLog();
    bool lensValuesFinite(double anNs, double anNl, double anCt, double anPsag) const;

    // map counts and points
    int mnMapAirWait;
    int mnMapAirMeasure;
    int mnMapWaterWait;
    int mnMapWaterMeasure;
    int mnMapWait;
    int mnMapMeasure;
    QPointF mcMapOffLensPosition;
    QPointF mcMapStart;
    QPointF mcMapStop;
    QPointF mcMapStep;
    QString mcMapFileName;
    QString mcMapCuvetteId;

    // Scan counts read from the settings by loadSettings, which replaces them at each start.
    int mnNumAve;
    int mnNumWait;
    int mnNumWait2;
    int mnNumBlock;
    double mnAirGapRI;
    QPointF mcPosition1;
    QPointF mcPosition2;
    QPointF mcCurrentPosition;
    quint8 mnChannel;
    QMap<int, double> mvTemperatures;
    // Corner points of the threshold staircase, in the order of the settings entries; rebuilt as a
    // whole by loadSettings.
    QVector<QPointF> mvThresholdPoints;
    // Set by start and therefore an invalid QDateTime before the first run.
    QDateTime mcStartTime;
    int mnScanCounter;
    tpLensType mpLensType;
    tpCuvetteType mpCuvetteType;
    QString mcLensLot;
    QString mcLensNumber;
    QString mcLensName;
    QString mcOperatorName;
    QString mcWorkRequestName;
    bool mbPlayback;
    double mnPlaybackXS;
    double mnRefractiveIndex;
    // Holds a tnSystem::teMeasDataType as an int; eGroupIndex makes computeLensRI leave out the
    // correction polynomial.
    int meDataType;
    // This flag and mbXyInRoi start as false, so outside playback the gates stay closed until
    // someone reports good values.
    bool mbTemperatureOk;
    bool mbXyInRoi;
    QString mcLogFileName;
    // Owned by the engine, without a QObject parent; null while no log is open.
    QFile* mpLogFile;

    teCalcMode meMode;
    // The owning list, in creation order. The typed pointers below refer to the same objects and
    // must not be deleted separately.
    QVector<tcMeasurementController*> mvControllers;
    tcMeasurementController* mpGenericController;
    tcRIController* mpRIController;
    tcMapController* mpMapController;
    tcSpotController* mpSpotController;
    tcKvtController* mpKvtController;

    std::shared_ptr<tcOperatorPrompt> mpPrompt;
    std::shared_ptr<tcClock> mpClock;
    // Set by a guard for as long as a question is open; it blocks a second question and holds back
    // computeState, while arriving scans are still offered to the controller.
    bool mbPromptOpen;
};

#endif // TCCALCENGINE_H
