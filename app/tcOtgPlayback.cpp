#include "tcOtgPlayback.h"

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
    if (mcParts.mpPlayback)
        mcParts.mpPlayback->setMode(int(aeMode), arFilename);
    meOTGMode = aeMode;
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
    if (!fileOpened(aeMode))
        setOTGRecPlaybackMode(tnSystem::eOTGLive);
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
    if (mcParts.mpPlayback)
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
        onPlaybackSpeed(lpControls->playbackSpeed());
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
