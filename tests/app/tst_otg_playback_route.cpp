// Gauge records on their way through the window: played back from a file into the engine
// and the alignment panel, dropped while neither the gauge nor a file delivers, record and
// playback files that cannot be opened answered with normal mode, and the pace of playback.
#include <gtest/gtest.h>

#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "otgTestSupport.h"
#include "pagesTestSupport.h"
#include "testWait.h"
#include "tcSettings.h"
#include "windowPartsRig.h"

using namespace tnOtgTest;

namespace
{
class PlaybackRoute : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mcTemp.isValid());
        useSettingsFile(mcTemp.filePath("quor.ini"));
        mpRig.reset(new tsWindowPartsRig(0));
        mpRig->mcPlayback.setRecordPlaybackChecked(true);   // expert mode: the group is on
        QObject::connect(mpRig->mpPlayback.get(), &tcOtgPlayback::otg_update, &mcReceiver,
                         [this](tpDataOtg apData) { mvForwarded.append(apData); });
    }
    void TearDown() override
    {
        mpRig.reset();
        restoreSettingsFile();
    }
    QString writeRecords(const QString& arName, int anCount)
    {
        QByteArray lcBytes;
        for (int i = 0; i < anCount; ++i)
            lcBytes += entryBytes(makeRecord(uint16_t(i)));
        const QString lcPath = mcTemp.filePath(arName);
        EXPECT_TRUE(writeFile(lcPath, lcBytes));
        return lcPath;
    }
    tcOTGInterface* otg() const { return tcOTGInterface::instance(); }
    bool inNormalMode() const
    {
        return mpRig->mpPlayback->mode() == tnSystem::eOTGLive && !mpRig->mcPlayback.isPlaybackActive()
               && mpRig->mcPlayback.fileLabel()->text().isEmpty() && mpRig->mcPlayback.playbackButton()->isEnabled()
               && !otg()->isPlaybackOpen() && !otg()->isRecording();
    }

    QTemporaryDir mcTemp;
    QObject mcReceiver;
    QList<tpDataOtg> mvForwarded;
    std::unique_ptr<tsWindowPartsRig> mpRig;
};
}

TEST_F(PlaybackRoute, PlayedBackRecordsReachTheEngineAndTheAlignmentPanel)
{
    const QString lcFile = writeRecords("run.otg", 6);
    mpRig->mcPlayback.beamXBox()->setValue(3.25);
    mpRig->mcPlayback.beamYBox()->setValue(4.5);
    mpRig->mcPlayback.xsBox()->setValue(0.002);
    emit mpRig->mcPlayback.sig_setOTGRecPlaybackMode(tnSystem::eOTGPlayback, lcFile);
    ASSERT_EQ(mpRig->mpPlayback->mode(), tnSystem::eOTGPlayback);
    EXPECT_TRUE(mpRig->mcPlayback.isPlaybackActive());
    EXPECT_EQ(mpRig->mcPlayback.fileLabel()->text(), lcFile);

    mpRig->mpDevices->EnableSLED(true);   // the measurement laser button: playback runs
    // The stream's start gives the played-back scans their stage position and saline gap.
    EXPECT_EQ(mpRig->mcEngine.currentPosition(), QPointF(3.25, 4.5));
    EXPECT_DOUBLE_EQ(mpRig->mcEngine.playbackXS(), 0.002);
    EXPECT_EQ(mpRig->mcPlayback.modeLabel()->text(), "OTG PLAYBACK 1x");
    ASSERT_TRUE(waitUntil([&] { return mvForwarded.size() == 6; }));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(mvForwarded.at(i)->scan_index, i);
    EXPECT_EQ(mpRig->mcEngine.scanCounter(), 6);
    EXPECT_TRUE(mpRig->mcAlign.ui.toolButtonLaserOn->isChecked());     // status bit 4 of the records
    EXPECT_FALSE(mpRig->mcAlign.ui.toolButtonAlignOn->isChecked());

    // Back to normal: the file is closed and nothing plays.
    emit mpRig->mcPlayback.sig_setOTGRecPlaybackMode(tnSystem::eOTGLive, QString());
    EXPECT_TRUE(inNormalMode());
}

TEST_F(PlaybackRoute, RecordsAreDroppedWhileTheGaugeIsNotConnectedAndNothingPlays)
{
    ASSERT_FALSE(otg()->isConnected());
    mpRig->mpPlayback->OnOTGDataAvailable(tpDataOtg(new CLOtgData(makeRecord(1))));
    EXPECT_TRUE(mvForwarded.isEmpty());
    EXPECT_EQ(mpRig->mcEngine.scanCounter(), 0);
    EXPECT_FALSE(mpRig->mcAlign.ui.toolButtonLaserOn->isChecked());
}

TEST_F(PlaybackRoute, AFileThatCannotBeOpenedAnswersWithNormalMode)
{
    const QString lcMissing = mcTemp.filePath("missing.otg");
    const QString lcNoFolder = mcTemp.filePath("no-such-folder/rec.otg");
    struct tsCase { tnSystem::teOTGMode meMode; QString mcFile; };
    const tsCase cvCases[] = {
        {tnSystem::eOTGPlayback, lcMissing},
        {tnSystem::eOTGPlayback, QString()},
        {tnSystem::eOTGRecord, lcNoFolder},
        {tnSystem::eOTGRecord, QString()},
    };
    for (const tsCase& lrCase : cvCases) {
        mpRig->mcStatusBar.clearMessage();
        emit mpRig->mcPlayback.sig_setOTGRecPlaybackMode(lrCase.meMode, lrCase.mcFile);
        EXPECT_TRUE(inNormalMode()) << int(lrCase.meMode) << " " << lrCase.mcFile.toStdString();
        if (!lrCase.mcFile.isEmpty()) {
            EXPECT_TRUE(mpRig->mcStatusBar.currentMessage().contains(lrCase.mcFile))
                << mpRig->mcStatusBar.currentMessage().toStdString();
        }
    }

    // A good file playing, then another that cannot be opened: normal mode, not the old file.
    emit mpRig->mcPlayback.sig_setOTGRecPlaybackMode(tnSystem::eOTGPlayback, writeRecords("good.otg", 2));
    ASSERT_TRUE(mpRig->mcPlayback.isPlaybackActive());
    emit mpRig->mcPlayback.sig_setOTGRecPlaybackMode(tnSystem::eOTGPlayback, lcMissing);
    EXPECT_TRUE(inNormalMode());

    // A record file that opens is kept.
    const QString lcRecord = mcTemp.filePath("rec.otg");
    emit mpRig->mcPlayback.sig_setOTGRecPlaybackMode(tnSystem::eOTGRecord, lcRecord);
    EXPECT_EQ(mpRig->mpPlayback->mode(), tnSystem::eOTGRecord);
    EXPECT_TRUE(otg()->isRecording());
    EXPECT_EQ(mpRig->mcPlayback.fileLabel()->text(), lcRecord);
    otg()->StartOTG(1, 0);
    EXPECT_EQ(mpRig->mcPlayback.modeLabel()->text(), "OTG RECORDING");
}

TEST_F(PlaybackRoute, FastPlaybackAndPeakErrorsSetThePace)
{
    emit mpRig->mcPlayback.sig_setOTGRecPlaybackMode(tnSystem::eOTGPlayback, writeRecords("pace.otg", 2));
    tcOtgPlayback& lrRoute = *mpRig->mpPlayback;
    EXPECT_EQ(lrRoute.playbackPeriod(), otg()->playbackInterval());   // taken from the gauge interface at start

    lrRoute.slot_fastPlayback(true);
    EXPECT_EQ(lrRoute.playbackPeriod(), 20);
    EXPECT_EQ(otg()->playbackInterval(), 10);
    EXPECT_EQ(mpRig->mcPlayback.modeLabel()->text(), "OTG PLAYBACK 5x");
    lrRoute.slot_calcComplete(tpMeasurement());   // the operator's fast playback stays
    EXPECT_EQ(otg()->playbackInterval(), 10);
    lrRoute.slot_fastPlayback(false);
    EXPECT_EQ(lrRoute.playbackPeriod(), 100);
    EXPECT_EQ(otg()->playbackInterval(), 50);
    EXPECT_EQ(mpRig->mcPlayback.modeLabel()->text(), "OTG PLAYBACK 1x");

    // Scans without enough peaks are played fast until the next computed result.
    lrRoute.onPeakError(0);
    EXPECT_EQ(otg()->playbackInterval(), 50);
    lrRoute.onPeakError(5);
    EXPECT_EQ(otg()->playbackInterval(), 10);
    lrRoute.slot_calcComplete(tpMeasurement());
    EXPECT_EQ(otg()->playbackInterval(), 50);

    lrRoute.slot_loopPlayback(true);
    EXPECT_TRUE(otg()->loop());
    lrRoute.slot_loopPlayback(false);
    EXPECT_FALSE(otg()->loop());

    // Not in playback: a peak error changes nothing.
    emit mpRig->mcPlayback.sig_setOTGRecPlaybackMode(tnSystem::eOTGLive, QString());
    lrRoute.onPeakError(5);
    EXPECT_EQ(otg()->playbackInterval(), 50);
}
