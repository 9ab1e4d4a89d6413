#ifndef TCMEASUREMENTRUNS_H
#define TCMEASUREMENTRUNS_H

#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QVector>

#include <functional>

#include "tcCalcEngine.h"
#include "tcCuvetteType.h"
#include "tcDebugSource.h"
#include "tcLensType.h"
#include "tcMeasurement.h"
#include "tcMeasurementStep.h"
#include "tcRunContext.h"

class QAction;
class QLabel;
class QProgressBar;
class QTabWidget;
class QWidget;
class tcDataLogger;
class tcImageFrame;
class tcLogWidget;
class tcMeasurementController;
class tcMeasurementsDisplay;
class tcWidgetCuvMap;
class tcWidgetData;
class tcWidgetSpotMeas;
class tcWidgetWR;

/// The measurement runs of the main window: starts refractive-index, KVT, spot and cuvette-map
/// runs from their pages, locks the inputs while one is under way, shows the engine's states
/// and progress, files every final result (summary line, trend and waveform files, the work
/// request's record), and ends, cancels or aborts runs. Lives in the GUI thread.
///
/// A run ends in one of three ways: completed (the lens is booked as measured only when the
/// run's final result was filed, and "Measurement Complete" is shown once), cancelled by the
/// operator, or aborted by the engine (the reason is shown; the lens stays open for another
/// measurement).
class tcMeasurementRuns : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    /// What the runs drive; everything belongs to the main window.
    struct tsParts
    {
        tcCalcEngine* mpEngine = nullptr;
        tcDataLogger* mpLogger = nullptr;
        tcWidgetWR* mpWidgetWR = nullptr;
        tcMeasurementsDisplay* mpDisplay = nullptr;
        tcWidgetCuvMap* mpCuvMap = nullptr;
        tcWidgetSpotMeas* mpSpot = nullptr;
        tcWidgetData* mpData = nullptr;
        tcImageFrame* mpImage = nullptr;
        tcLogWidget* mpLog = nullptr;
        QProgressBar* mpProgress = nullptr;
        QLabel* mpState = nullptr;
        QAction* mpSaveTrend = nullptr;
        QAction* mpSaveWaveform = nullptr;
        QAction* mpSettings = nullptr;
        QAction* mpAutoSaveTrend = nullptr;
        QAction* mpAutoSaveWaveform = nullptr;
        QTabWidget* mpTabs = nullptr;
        QWidget* mpBoxParent = nullptr;   ///< parent of the boxes the runs open
    };

    /// The kind of run under way.
    enum teRun
    {
        eRunNone = 0,
        eRunMeasure = 1,   ///< refractive index or KVT, from the work-request page
        eRunSpot = 2,
        eRunMap = 3
    };

    tcMeasurementRuns(const tsParts& acParts, QObject* apParent = nullptr);
    ~tcMeasurementRuns() override;

    /// Connects the parts' signals to the runs: the pages' Start and Cancel and their type
    /// choices, the page tabs, the engine's steps and results, and the File menu's saves.
    void connectParts();

    /// Where the stage's beam is now (mapped), and measuring position 2; both stage millimetres.
    void setBeamPositionSource(const std::function<QPointF()>& afSource) { mfBeamPosition = afSource; }
    void setPosition2Source(const std::function<QPointF()>& afSource) { mfPosition2 = afSource; }
    /// Whether the gauge data come from a playback file.
    void setPlaybackSource(const std::function<bool()>& afSource) { mfPlayback = afSource; }
    /// Why a run would get no scans (empty when it would get them).
    void setDataSourceCheck(const std::function<QString()>& afCheck) { mfDataSource = afCheck; }
    /// The pages' start check: true when a run would get scans, else a box says why and false.
    bool checkDataSource();

    teRun run() const { return meRun; }
    bool isMeasuring() const { return mbMeasuring; }
    bool isRunning() const { return meRun != eRunNone; }
    QRectF cuvetteRoi() const { return mcCuvetteROI; }
    QDateTime runStart() const { return mcRunStart; }
    QVector<QPointF> activePeaks() const { return mvActivePeaks; }
    bool completeBoxPending() const { return mbShowCompleteBox; }
    /// The run as the data files see it: the engine's run context with the steps and results
    /// of the last run's controller once the run has ended.
    tcRunContext lastRun() const;

    /// The 1000 ms tick's run part: the pending "Measurement Complete" box (once), the spot
    /// page's time axes and the latest temperatures for the engine.
    void tick();
    /// Before the window closes: a running measurement, spot run or map is cancelled, so the
    /// work request can be closed with its records.
    void cancelForClose();

public slots:
    void slot_startMeasurement();
    void slot_startSpotMeasure();
    void slot_startCuvetteMap();
    void slot_cancelMeasurement();
    void slot_cancelCuvetteMap();
    void abortMeasure(QString acMsg);
    /// The run's scans stopped coming (the recording ended, the gauge refused to stream): a
    /// run that still needs them is aborted with the reason.
    void slot_dataStopped(QString acReason);
    void slot_newMeasurement(tpMeasurement apMeasurement);
    void slot_measurementComplete(tpMeasurement apMeasurement);
    void slot_saveMeasurement();
    void onMeasureComplete();
    void onMapComplete();
    void onNewState(QString acText);
    void OnMeasurementInfo(QString acText);
    void onGuiNotificationRequested(QString acText);
    void onRIAtPos2();
    void onLogMapStep(tpMeasurementStep apStep);
    void onLogSpotStep(tpMeasurementStep apStep);
    void slot_cuvetteType_changed(tpCuvetteType apType);
    void slot_lensType_changed(tpLensType apType);
    void on_tabChanged(int anIndex);
    void slot_saveTrend();
    void slot_saveWaveform();

signals:
    void sig_flashMessage(QString acText);
    void sig_flashError(QString acText);
    /// A run is about to switch the data stream on (the recording is taken from its start).
    void sig_runStarting();
    /// Measurement laser and data stream on (the window's gauge start).
    void sig_startOtg();
    /// A run or map has ended: completed, cancelled or aborted.
    void sig_runEnded();
    /// Active peaks (mm, counts) of each new measurement, after the pages have them.
    void sig_activePeaks(QVector<QPointF> avPeaks);
    /// A measurement or spot run began or ended.
    void sig_measuringChanged(bool abMeasuring);
    /// The region of interest of the chosen cuvette (stage millimetres).
    void sig_cuvetteRoiChanged(QRectF acRoi);

private:
    void saveMeasurementFile(const tcRunContext& arRun);
    QStringList fileFailures(const std::function<void()>& afSave);
    void showFileFailures(const QStringList& avFailures);
    void logLine(const QString& acText);
    void setState(const QString& acText);
    void lockInputs(bool abLocked);
    void lockActions(bool abLocked);
    void stopEngine(const QString& acText);
    void commonCancel(const QString& acText);
    void mapCancel(const QString& acText);
    void setMapVote();
    bool startStream();
    QString abortText(teRun aeRun, const QString& acReason) const;
    void endRunInPanels();
    void startEngineRun(tcCalcEngine::teCalcMode aeMode);
    void beginRun(teRun aeRun);
    void setMeasuring(bool abMeasuring);
    void setCuvetteRoi(const QRectF& acRoi);
    void noteRunController();
    bool giveRunContext(tpCuvetteType apCuvette, tpLensType apLens);
    void logRunContext(tpCuvetteType apCuvette, tpLensType apLens);
    bool playback() const;
    QPointF beamPosition() const;

    tsParts mcParts;
    std::function<QPointF()> mfBeamPosition;
    std::function<QPointF()> mfPosition2;
    std::function<bool()> mfPlayback;
    std::function<QString()> mfDataSource;
    teRun meRun;
    bool mbMeasuring;
    bool mbResultFiled;
    // A measure run completed before its final result was filed: the lens is booked when it is.
    bool mbBookWhenFiled = false;
    bool mbShowCompleteBox;
    bool mbTickBoxOpen = false;
    /// Data files of the last run that could not be written, shown on the next tick.
    QStringList mvFileFailures;
    QStringList* mpFolderFailures = nullptr;   ///< while fileFailures() collects
    QRectF mcCuvetteROI;
    QDateTime mcRunStart;
    QVector<QPointF> mvActivePeaks;
    tcMeasurementController* mpLastController;
};

#endif // TCMEASUREMENTRUNS_H
