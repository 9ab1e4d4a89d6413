#include "tcOtgPlayback.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointF>

#include "tcAlignControls.h"
#include "tcCalcEngine.h"
#include "tcMainWindowParts.h"
#include "tcOTGInterface.h"
#include "tcPlaybackControls.h"
#include "tcStageMoves.h"

tcOtgPlayback::tcOtgPlayback(const tsParts& arParts, QObject* apParent)
    : QObject(apParent)
    , tcDebugSource("quor")
    , mcParts(arParts)
    , meOTGMode(arParts.mpShared ? arParts.mpShared->meOTGMode : meOwnMode)
    , mnPlaybackPeriod(arParts.mpShared ? arParts.mpShared->mnPlaybackPeriod : mnOwnPlaybackPeriod)
{
    meOTGMode = tnSystem::eOTGLive;
    mnPlaybackPeriod = arParts.mpOTG ? arParts.mpOTG->playbackInterval() : cnNormalPeriodMs;
}

tcOtgPlayback::~tcOtgPlayback() = default;

void tcOtgPlayback::connectDevices()
{
    if (tcOTGInterface* lpOTG = mcParts.mpOTG) {
        connect(lpOTG, &tcOTGInterface::otg_data_available, this, &tcOtgPlayback::OnOTGDataAvailable);
        connect(lpOTG, &tcOTGInterface::otgStarted, this, &tcOtgPlayback::on_otgStarted);
        connect(lpOTG, &tcOTGInterface::playbackSpeed, this, &tcOtgPlayback::onPlaybackSpeed);
        connect(lpOTG, &tcOTGInterface::playbackEnded, this, &tcOtgPlayback::onPlaybackEnded);
    }
    if (tcPlaybackControls* lpControls = mcParts.mpPlayback) {
        connect(lpControls, &tcPlaybackControls::sig_setOTGRecPlaybackMode, this,
                [this](tnSystem::teOTGMode aeMode, QString arFile) { setOTGRecPlaybackMode(aeMode, arFile); });
        connect(lpControls, &tcPlaybackControls::sig_fastPlayback, this, &tcOtgPlayback::slot_fastPlayback);
        connect(lpControls, &tcPlaybackControls::sig_loopPlayback, this, &tcOtgPlayback::slot_loopPlayback);
    }
    if (tcCalcEngine* lpEngine = mcParts.mpEngine) {
        connect(lpEngine, &tcCalcEngine::peakError, this, &tcOtgPlayback::onPeakError);
        connect(lpEngine, &tcCalcEngine::calcComplete, this, &tcOtgPlayback::slot_calcComplete);
    }
}

void tcOtgPlayback::OnOTGDataAvailable(tpDataOtg apData)
{
    const bool lbPlaying = mcParts.mpPlayback && mcParts.mpPlayback->isPlaybackActive();
    const bool lbLive = mcParts.mpOTG && mcParts.mpOTG->isConnected();
    if (!lbPlaying && !lbLive)
        return;
    if (mcParts.mpAlign)
        mcParts.mpAlign->onOtgData(apData);
    emit otg_update(apData);
}

bool tcOtgPlayback::fileOpened(tnSystem::teOTGMode aeMode) const
{
    if (aeMode == tnSystem::eOTGRecord)
        return mcParts.mpOTG->isRecording();
    if (aeMode == tnSystem::eOTGPlayback)
        return mcParts.mpOTG->isPlaybackOpen();
    return true;
}

void tcOtgPlayback::setOTGRecPlaybackMode(tnSystem::teOTGMode aeMode, QString arFilename)
{
    // A recording is looked at before it is taken: a file that is none leaves normal mode.
    if (aeMode == tnSystem::eOTGPlayback && !arFilename.isEmpty()) {
        const QString lcProblem = tcOTGInterface::recordingProblem(arFilename);
        if (!lcProblem.isEmpty()) {
            setOTGRecPlaybackMode(tnSystem::eOTGLive);
            refuseRecording(arFilename, lcProblem);
            return;
        }
    }
    if (mcParts.mpPlayback)
        mcParts.mpPlayback->setMode(int(aeMode), arFilename);
    meOTGMode = aeMode;
    mcPlaybackFile = aeMode == tnSystem::eOTGPlayback ? arFilename : QString();
    tcOTGInterface* lpOTG = mcParts.mpOTG;
    if (!lpOTG)
        return;
    switch (aeMode) {
    case tnSystem::eOTGRecord:
        lpOTG->setRecordFile(arFilename);
        break;
    case tnSystem::eOTGPlayback:
        lpOTG->setPlaybackFile(arFilename);
        break;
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
    QMessageBox::warning(mcParts.mpBoxParent, QGuiApplication::applicationDisplayName(),
                         tr("The recording %1 cannot be played: %2.\n"
                            "Choose a gauge recording (a file written by Record OTG), or press Normal to measure "
                            "with the gauge.")
                             .arg(arFilename, arProblem));
}

void tcOtgPlayback::showReady()
{
    if (mcParts.mpPlayback)
        mcParts.mpPlayback->setModeText(tr("OTG PLAYBACK READY"));
}

QString tcOtgPlayback::dataSourceProblem() const
{
    if (meOTGMode == tnSystem::eOTGPlayback) {
        const QString lcProblem = tcOTGInterface::recordingProblem(mcPlaybackFile);
        if (lcProblem.isEmpty())
            return QString();
        return tr("The recording %1 cannot be played: %2.\n"
                  "Choose another recording in Setup > OTG Record/Playback..., or press Normal there to measure "
                  "with the gauge.")
            .arg(mcPlaybackFile, lcProblem);
    }
    const tcOTGInterface* lpOTG = mcParts.mpOTG;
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
    tcOTGInterface* lpOTG = mcParts.mpOTG;
    if (meOTGMode != tnSystem::eOTGPlayback || !lpOTG)
        return;
    // Opened again, the recording plays from its beginning once the run starts the stream, at
    // the pace the operator chose (not the one the last run's scans without peaks left).
    lpOTG->setPlaybackFile(mcPlaybackFile);
    lpOTG->setPlaybackSpeed(mnPlaybackPeriod == cnFastPeriodMs ? cnFastSpeed : 1);
    if (lpOTG->isPlaybackOpen())
        return;
    emit sig_dataStopped(tr("The recording %1 could not be opened again for this run.\n"
                            "Check the file, choose it again in Setup > OTG Record/Playback..., then press Start "
                            "again.")
                             .arg(mcPlaybackFile));
}

void tcOtgPlayback::slot_runEnded()
{
    tcOTGInterface* lpOTG = mcParts.mpOTG;
    if (meOTGMode != tnSystem::eOTGPlayback || !lpOTG)
        return;
    if (lpOTG->isPlaying())
        lpOTG->StopOTG();
    showReady();
}

void tcOtgPlayback::onPlaybackEnded()
{
    if (meOTGMode != tnSystem::eOTGPlayback)
        return;
    if (mcParts.mpPlayback)
        mcParts.mpPlayback->setModeText(tr("OTG PLAYBACK ENDED"));
    emit sig_dataStopped(tr("The recording %1 ended before the run was complete: it holds too few scans for this "
                            "run.\n"
                            "Choose a longer recording in Setup > OTG Record/Playback..., or tick Loop there to play "
                            "it over and over.")
                             .arg(mcPlaybackFile));
}

void tcOtgPlayback::slot_fastPlayback(bool abOn)
{
    mnPlaybackPeriod = abOn ? cnFastPeriodMs : cnNormalPeriodMs;
    if (mcParts.mpOTG)
        mcParts.mpOTG->setPlaybackSpeed(abOn ? cnFastSpeed : 1);
}

void tcOtgPlayback::slot_loopPlayback(bool abOn)
{
    if (mcParts.mpOTG)
        mcParts.mpOTG->setLoop(abOn);
}

void tcOtgPlayback::onPlaybackSpeed(int anSpeed)
{
    // The pace shows while the recording plays; before, it stands ready (Fast shows the choice).
    if (mcParts.mpPlayback && mcParts.mpOTG && mcParts.mpOTG->isPlaying())
        mcParts.mpPlayback->setModeText(QStringLiteral("OTG PLAYBACK %1x").arg(anSpeed));
}

void tcOtgPlayback::on_otgStarted()
{
    tcPlaybackControls* lpControls = mcParts.mpPlayback;
    if (!lpControls)
        return;
    if (meOTGMode == tnSystem::eOTGRecord) {
        lpControls->setModeText(QStringLiteral("OTG RECORDING"));
    } else if (meOTGMode == tnSystem::eOTGPlayback) {
        if (mcParts.mpStageMoves)
            mcParts.mpStageMoves->onXYPosition(QPointF(lpControls->beamX(), lpControls->beamY()));
        if (mcParts.mpEngine)
            mcParts.mpEngine->setPlaybackXS(lpControls->playbackXS());
        lpControls->setModeText(QStringLiteral("OTG PLAYBACK %1x").arg(lpControls->playbackSpeed()));
    }
}

void tcOtgPlayback::onPeakError(int anPeaksRequired)
{
    if (meOTGMode == tnSystem::eOTGPlayback && anPeaksRequired != 0 && mcParts.mpOTG)
        mcParts.mpOTG->setPlaybackSpeed(cnFastSpeed);
}

void tcOtgPlayback::slot_calcComplete(tpMeasurement)
{
    // Scans without enough peaks are played fast; a computed result brings playback back to
    // its normal pace, unless the operator chose fast playback.
    if (meOTGMode != tnSystem::eOTGPlayback || !mcParts.mpOTG || mnPlaybackPeriod == cnFastPeriodMs)
        return;
    if (mcParts.mpOTG->playbackInterval() < tcOTGInterface::cnBasePlaybackIntervalMs)
        mcParts.mpOTG->setPlaybackSpeed(1);
}
