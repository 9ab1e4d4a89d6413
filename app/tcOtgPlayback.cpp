/*
 * Gauge records pass through here to otg_update, and the system is switched between live, record
 * and playback mode. setOTGRecPlaybackMode() opens or closes the files and stores the mode in the
 * shared parts, where the other slots test it before they act. In playback, slot_runStarting() has
 * to come before a run starts the stream and slot_runEnded() after the run. The shared playback
 * period keeps the operator's choice of pace, while onPeakError() and slot_calcComplete() change
 * only the gauge interface's current speed.
 */
#include "tcOtgPlayback.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointF>

#include "tcAlignControls.h"
#include "tcCalcEngine.h"
#include "tcMainWindow.h"
#include "tcMainWindowParts.h"
#include "tcOTGInterface.h"
#include "tcPlaybackControls.h"
#include "tcStageMoves.h"

tcOtgPlayback::tcOtgPlayback(tcMainWindowParts& arParts, tcStageMoves* apStageMoves, QObject* apParent)
    : QObject(apParent)
    , tcDebugSource("quor")
    , mrParts(arParts)
    , mpStageMoves(apStageMoves)
{
    mrParts.meOTGMode = tnSystem::eOTGLive;
    // The first period is the gauge interface's own interval, or 100 without one. Later code takes
    // only the exact value 20 as the choice of fast playback.
    mrParts.mnPlaybackPeriod = arParts.mpOTG ? arParts.mpOTG->playbackInterval() : cnNormalPeriodMs;
}

tcOtgPlayback::~tcOtgPlayback() = default;

tnSystem::teOTGMode tcOtgPlayback::mode() const
{
    return mrParts.meOTGMode;
}

int tcOtgPlayback::playbackPeriod() const
{
    return mrParts.mnPlaybackPeriod;
}

// Call this once: a second call would make each connection again, and every signal would then
// arrive twice.
void tcOtgPlayback::connectDevices()
{
    if (tcOTGInterface* lpOTG = mrParts.mpOTG) {
        connect(lpOTG, &tcOTGInterface::otg_data_available, this, &tcOtgPlayback::OnOTGDataAvailable);
        connect(lpOTG, &tcOTGInterface::otgStarted, this, &tcOtgPlayback::on_otgStarted);
        connect(lpOTG, &tcOTGInterface::playbackSpeed, this, &tcOtgPlayback::onPlaybackSpeed);
        connect(lpOTG, &tcOTGInterface::playbackEnded, this, &tcOtgPlayback::onPlaybackEnded);
    }
    if (tcPlaybackControls* lpControls = mrParts.mpPlaybackControls) {
        connect(lpControls, &tcPlaybackControls::sig_setOTGRecPlaybackMode, this,
                [this](tnSystem::teOTGMode aeMode, QString arFile) { setOTGRecPlaybackMode(aeMode, arFile); });
        connect(lpControls, &tcPlaybackControls::sig_fastPlayback, this, &tcOtgPlayback::slot_fastPlayback);
        connect(lpControls, &tcPlaybackControls::sig_loopPlayback, this, &tcOtgPlayback::slot_loopPlayback);
    }
    if (tcCalcEngine* lpEngine = mrParts.mpCalcEngine) {
        connect(lpEngine, &tcCalcEngine::peakError, this, &tcOtgPlayback::onPeakError);
        connect(lpEngine, &tcCalcEngine::calcComplete, this, &tcOtgPlayback::slot_calcComplete);
    }
}

void tcOtgPlayback::OnOTGDataAvailable(tpDataOtg apData)
{
    // One source is enough: a playing file needs no connected gauge, and a connected gauge needs
    // no playback. With neither, the record is dropped.
    const bool lbPlaying = mrParts.mpPlaybackControls && mrParts.mpPlaybackControls->isPlaybackActive();
    const bool lbLive = mrParts.mpOTG && mrParts.mpOTG->isConnected();
    if (!lbPlaying && !lbLive)
        return;
    // The panel gets the record before the signal goes out with the same apData.
    if (mrParts.mpUi->alignControls)
        mrParts.mpUi->alignControls->onOtgData(apData);
    emit otg_update(apData);
}

// Uses the gauge pointer unchecked, so the caller must have ruled out null first, as
// setOTGRecPlaybackMode() does. Modes without a file count as opened.
bool tcOtgPlayback::fileOpened(tnSystem::teOTGMode aeMode) const
{
    if (aeMode == tnSystem::eOTGRecord)
        return mrParts.mpOTG->isRecording();
    if (aeMode == tnSystem::eOTGPlayback)
        return mrParts.mpOTG->isPlaybackOpen();
    return true;
}

// Switches the mode in three steps: a chosen recording is checked, the controls and the shared
// mode are set, then the file is opened and the result tested. A failure calls this method again
// with live mode, which takes neither the check nor the test, so the nesting ends after one level.
void tcOtgPlayback::setOTGRecPlaybackMode(tnSystem::teOTGMode aeMode, QString arFilename)
{
    // A recording is looked at before it is taken: a file that is none leaves normal mode.
    if (aeMode == tnSystem::eOTGPlayback && !arFilename.isEmpty()) {
        const QString lcProblem = tcOTGInterface::recordingProblem(arFilename);
        if (!lcProblem.isEmpty()) {
            // Live mode is set before the box opens, because the box holds up this call until it
            // is closed while other events still run.
            setOTGRecPlaybackMode(tnSystem::eOTGLive);
            refuseRecording(arFilename, lcProblem);
            return;
        }
    }
    if (mrParts.mpPlaybackControls)
        mrParts.mpPlaybackControls->setMode(int(aeMode), arFilename);
    mrParts.meOTGMode = aeMode;
    // slot_runStarting() opens the recording again by this name, so it is kept for as long as
    // playback mode lasts. Without a gauge interface the mode and name are still stored, but
    // nothing is opened.
    mcPlaybackFile = aeMode == tnSystem::eOTGPlayback ? arFilename : QString();
    tcOTGInterface* lpOTG = mrParts.mpOTG;
    if (!lpOTG)
        return;
    switch (aeMode) {
    case tnSystem::eOTGRecord:
        lpOTG->setRecordFile(arFilename);
        break;
    case tnSystem::eOTGPlayback:
        lpOTG->setPlaybackFile(arFilename);
        break;
    // Leaving for live mode closes both files, whichever was in use, and returns before the test
    // for an opened file.
    default:
        lpOTG->closePlaybackFile();
        lpOTG->closeRecordFile();
        return;
    }
    // A file that did not open (the interface has reported why) must not leave the controls
    // and the runs believing that they record or play back: back to normal mode.
    if (!fileOpened(aeMode)) {
        setOTGRecPlaybackMode(tnSystem::eOTGLive);
        return;
    }
    if (aeMode == tnSystem::eOTGPlayback)
        showReady();
}

void tcOtgPlayback::refuseRecording(const QString& arFilename, const QString& arProblem)
{
    qWarning().noquote() << "tcOtgPlayback: not played back:" << arFilename << arProblem;
    // arg() with two texts fills both markers in one pass, so a file name that itself contains %2
    // is shown unchanged.
    QMessageBox::warning(mrParts.mpWindow, QGuiApplication::applicationDisplayName(),
                         tr("The recording %1 cannot be played: %2.\n"
                            "Choose a gauge recording (a file written by Record OTG), or press Normal to measure "
                            "with the gauge.")
                             .arg(arFilename, arProblem));
}

void tcOtgPlayback::showReady()
{
    if (mrParts.mpPlaybackControls)
        mrParts.mpPlaybackControls->setModeText(tr("OTG PLAYBACK READY"));
}

// In playback mode only the recording counts, and the gauge may be disabled or disconnected. In
// the other modes the gauge has to be enabled and connected.
QString tcOtgPlayback::dataSourceProblem() const
{
    if (mrParts.meOTGMode == tnSystem::eOTGPlayback) {
        // The file is examined afresh at each call, since it may have been changed or removed
        // after it was chosen.
        const QString lcProblem = tcOTGInterface::recordingProblem(mcPlaybackFile);
        if (lcProblem.isEmpty())
            return QString();
        return tr("The recording %1 cannot be played: %2.\n"
                  "Choose another recording in Setup > OTG Record/Playback..., or press Normal there to measure "
                  "with the gauge.")
            .arg(mcPlaybackFile, lcProblem);
    }
    const tcOTGInterface* lpOTG = mrParts.mpOTG;
    // Disabled is tested before disconnected, so the operator hears of the setting first. A
    // missing gauge interface gets the same text.
    if (!lpOTG || !lpOTG->isEnabled())
        return tr("There are no scans to measure: the gauge is disabled in the settings and no recording is "
                  "chosen for playback.\n"
                  "Enable the gauge in Setup > Settings..., or choose a recording in Setup > OTG Record/Playback... "
                  "(expert mode).");
    if (!lpOTG->isConnected())
        return tr("There are no scans to measure: the gauge is not connected.\n"
                  "Check that the gauge is switched on and its network cable is plugged in (its light on the status "
                  "bar shows when it connects), then press Start again.");
    return QString();
}

void tcOtgPlayback::slot_runStarting()
{
    tcOTGInterface* lpOTG = mrParts.mpOTG;
    if (mrParts.meOTGMode != tnSystem::eOTGPlayback || !lpOTG)
        return;
    // Opened again, the recording plays from its beginning once the run starts the stream, at
    // the pace the operator chose (not the one the last run's scans without peaks left).
    lpOTG->setPlaybackFile(mcPlaybackFile);
    // A stored period of 20 gives speed 5, any other period speed 1.
    lpOTG->setPlaybackSpeed(mrParts.mnPlaybackPeriod == cnFastPeriodMs ? cnFastSpeed : 1);
    if (lpOTG->isPlaybackOpen())
        return;
    // The mode and the file name stay as they are, so the next run tries the same recording again.
    emit sig_dataStopped(tr("The recording %1 could not be opened again for this run.\n"
                            "Check the file, choose it again in Setup > OTG Record/Playback..., then press Start "
                            "again.")
                             .arg(mcPlaybackFile));
}

void tcOtgPlayback::slot_runEnded()
{
    tcOTGInterface* lpOTG = mrParts.mpOTG;
    if (mrParts.meOTGMode != tnSystem::eOTGPlayback || !lpOTG)
        return;
    // A recording that has already ended is not stopped again, but the text still goes back from
    // ended to ready.
    if (lpOTG->isPlaying())
        lpOTG->StopOTG();
    showReady();
}

// Tells the run through sig_dataStopped that no more scans will come. The mode stays at playback,
// so the next run can start the recording again.
void tcOtgPlayback::onPlaybackEnded()
{
    if (mrParts.meOTGMode != tnSystem::eOTGPlayback)
        return;
    if (mrParts.mpPlaybackControls)
        mrParts.mpPlaybackControls->setModeText(tr("OTG PLAYBACK ENDED"));
    emit sig_dataStopped(tr("The recording %1 ended before the run was complete: it holds too few scans for this "
                            "run.\n"
                            "Choose a longer recording in Setup > OTG Record/Playback..., or tick Loop there to play "
                            "it over and over.")
                             .arg(mcPlaybackFile));
}

// The period and the speed describe the same pace, 100 / 5 = 20, so the three constants must be
// changed together. The choice is stored even without a gauge interface, and slot_runStarting()
// applies it again for each run.
void tcOtgPlayback::slot_fastPlayback(bool abOn)
{
    mrParts.mnPlaybackPeriod = abOn ? cnFastPeriodMs : cnNormalPeriodMs;
    if (mrParts.mpOTG)
        mrParts.mpOTG->setPlaybackSpeed(abOn ? cnFastSpeed : 1);
}

void tcOtgPlayback::slot_loopPlayback(bool abOn)
{
    if (mrParts.mpOTG)
        mrParts.mpOTG->setLoop(abOn);
}

// A speed set while nothing plays is not shown here; on_otgStarted() writes the text when the
// stream begins.
void tcOtgPlayback::onPlaybackSpeed(int anSpeed)
{
    // The pace shows while the recording plays; before, it stands ready (Fast shows the choice).
    if (mrParts.mpPlaybackControls && mrParts.mpOTG && mrParts.mpOTG->isPlaying())
        mrParts.mpPlaybackControls->setModeText(QStringLiteral("OTG PLAYBACK %1x").arg(anSpeed));
}

void tcOtgPlayback::on_otgStarted()
{
    // The beam position, the XS value and the text all belong to the controls, so without them
    // nothing is left to do.
    tcPlaybackControls* lpControls = mrParts.mpPlaybackControls;
    if (!lpControls)
        return;
    if (mrParts.meOTGMode == tnSystem::eOTGRecord) {
        lpControls->setModeText(QStringLiteral("OTG RECORDING"));
    } else if (mrParts.meOTGMode == tnSystem::eOTGPlayback) {
        // The values are read from the controls at each start of the stream, so entries made since
        // the last start are taken up here.
        if (mpStageMoves)
            mpStageMoves->onXYPosition(QPointF(lpControls->beamX(), lpControls->beamY()));
        if (mrParts.mpCalcEngine)
            mrParts.mpCalcEngine->setPlaybackXS(lpControls->playbackXS());
        lpControls->setModeText(QStringLiteral("OTG PLAYBACK %1x").arg(lpControls->playbackSpeed()));
    }
}

// Speeds through scans that lack peaks. The stored period is left alone, which is how
// slot_calcComplete() can still tell the operator's choice from this temporary speed. A count of
// zero changes nothing.
void tcOtgPlayback::onPeakError(int anPeaksRequired)
{
    if (mrParts.meOTGMode == tnSystem::eOTGPlayback && anPeaksRequired != 0 && mrParts.mpOTG)
        mrParts.mpOTG->setPlaybackSpeed(cnFastSpeed);
}

void tcOtgPlayback::slot_calcComplete(tpMeasurement)
{
    // Scans without enough peaks are played fast; a computed result brings playback back to
    // its normal pace, unless the operator chose fast playback.
    if (mrParts.meOTGMode != tnSystem::eOTGPlayback || !mrParts.mpOTG || mrParts.mnPlaybackPeriod == cnFastPeriodMs)
        return;
    // An interval below the base means that playback was sped up. At the base interval there is
    // nothing to reset, so the speed is not set again for each result.
    if (mrParts.mpOTG->playbackInterval() < tcOTGInterface::cnBasePlaybackIntervalMs)
        mrParts.mpOTG->setPlaybackSpeed(1);
}
