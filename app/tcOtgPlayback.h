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
// playback. A file that cannot be opened leaves the system in normal (live) mode.
// Runs in the GUI thread.
class tcOtgPlayback : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    struct tsParts
    {
        tcOTGInterface* mpOTG = nullptr;
        tcPlaybackControls* mpPlayback = nullptr;
        tcAlignControls* mpAlign = nullptr;
        tcCalcEngine* mpEngine = nullptr;
        tcStageMoves* mpStageMoves = nullptr;
        // The window's shared state (mode, playback period): used in place of our own.
        tcMainWindowParts* mpShared = nullptr;
    };

    static const int cnFastPeriodMs = 20;
    static const int cnNormalPeriodMs = 100;
    static const int cnFastSpeed = 5;

    explicit tcOtgPlayback(const tsParts& arParts, QObject* apParent = nullptr);
    ~tcOtgPlayback() override;

    // Connects the gauge, the playback controls and the engine to the slots below.
    void connectDevices();

    tnSystem::teOTGMode mode() const { return meOTGMode; }
    int playbackPeriod() const { return mnPlaybackPeriod; }

signals:
    // Records for the engine.
    void otg_update(tpDataOtg apData);

public slots:
    void OnOTGDataAvailable(tpDataOtg apData);
    void setOTGRecPlaybackMode(tnSystem::teOTGMode aeMode, QString arFilename = QString());
    void slot_fastPlayback(bool abOn);
    void slot_loopPlayback(bool abOn);
    void onPlaybackSpeed(int anSpeed);
    void on_otgStarted();
    void onPeakError(int anPeaksRequired);
    void slot_calcComplete(tpMeasurement apMeasurement);

private:
    bool fileOpened(tnSystem::teOTGMode aeMode) const;

    tsParts mcParts;
    tnSystem::teOTGMode meOwnMode = tnSystem::eOTGLive;
    int mnOwnPlaybackPeriod = cnNormalPeriodMs;
    tnSystem::teOTGMode& meOTGMode;
    int& mnPlaybackPeriod;
};

#endif // TCOTGPLAYBACK_H
