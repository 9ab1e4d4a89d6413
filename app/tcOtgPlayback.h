#ifndef TCOTGPLAYBACK_H
#define TCOTGPLAYBACK_H

#include <QObject>
#include <QString>

#include "tcDebugSource.h"
#include "tcMeasurement.h"
#include "tnSystem.h"
#include "tpDataOtg.h"

class tcAlignControls;
class tcCalcEngine;
class tcOTGInterface;
class tcPlaybackControls;
class tcStageMoves;
struct tcMainWindowParts;

// The gauge's records on their way to the engine, and recording and playback of them: it
// passes records on while the gauge is connected or a file plays, follows the playback
// controls' mode, opens and closes the record and playback files, and sets the pace of
// playback. A file that cannot be opened, or is no gauge recording, leaves the system in
// normal (live) mode and a box says why.
//
// A recording is played for runs: each run plays it from its beginning, and it stops when the
// run ends, so nothing of it plays between runs and lens after lens is measured from it.
// Runs in the GUI thread.
class tcOtgPlayback : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    static const int cnFastPeriodMs = 20;
    static const int cnNormalPeriodMs = 100;
    static const int cnFastSpeed = 5;

    // The window's parts: the gauge, the playback controls, the alignment panel, the engine
    // and the state it shares (mode, playback period); the stage moves take the beam position
    // the playback controls give. Null parts are ones a test does not have; the form is
    // always there.
    tcOtgPlayback(tcMainWindowParts& arParts, tcStageMoves* apStageMoves, QObject* apParent = nullptr);
    ~tcOtgPlayback() override;

    // Connects the gauge, the playback controls and the engine to the slots below.
    void connectDevices();

    tnSystem::teOTGMode mode() const;
    int playbackPeriod() const;
    // The recording chosen for playback (empty outside playback).
    QString playbackFile() const { return mcPlaybackFile; }
    // Why a run would get no scans (empty when it would get them): no recording chosen and
    // the gauge disabled or not connected, or the chosen recording no longer playable. The
    // text says what to do.
    QString dataSourceProblem() const;

signals:
    // Records for the engine.
    void otg_update(tpDataOtg apData);
    // The scans of a run stopped coming from their source (the recording ended, or could not
    // be played from its beginning); the text says why and what to do.
    void sig_dataStopped(QString acReason);

public slots:
    void OnOTGDataAvailable(tpDataOtg apData);
    void setOTGRecPlaybackMode(tnSystem::teOTGMode aeMode, QString arFilename = QString());
    void slot_fastPlayback(bool abOn);
    void slot_loopPlayback(bool abOn);
    void onPlaybackSpeed(int anSpeed);
    void on_otgStarted();
    void onPeakError(int anPeaksRequired);
    void slot_calcComplete(tpMeasurement apMeasurement);
    // A run is about to start the stream: in playback, the recording is taken from its beginning.
    void slot_runStarting();
    // A run has ended: in playback, the recording stops where it is.
    void slot_runEnded();

private:
    bool fileOpened(tnSystem::teOTGMode aeMode) const;
    void onPlaybackEnded();
    void showReady();
    void refuseRecording(const QString& arFilename, const QString& arProblem);

    tcMainWindowParts& mrParts;
    tcStageMoves* mpStageMoves;
    QString mcPlaybackFile;
};

#endif // TCOTGPLAYBACK_H
