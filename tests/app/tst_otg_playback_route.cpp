// Gauge records on their way through the window: played back from a file into the engine
// and the alignment panel, dropped while neither the gauge nor a file delivers, record and
// playback files that cannot be opened answered with normal mode, and the pace of playback.
#include <gtest/gtest.h>

#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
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

TEST_F(PlaybackRoute, AFileThatCannotBeOpenedOrIsNoRecordingAnswersWithNormalMode)
{
    const QString lcMissing = mcTemp.filePath("missing.otg");
    const QString lcNoFolder = mcTemp.filePath("no-such-folder/rec.otg");
    const QString lcEmpty = mcTemp.filePath("empty.otg");
    ASSERT_TRUE(writeFile(lcEmpty, QByteArray()));
    const QString lcText = mcTemp.filePath("notes.otg");
    ASSERT_TRUE(writeFile(lcText, QByteArray(9000, 'x')));
    const QString lcCut = mcTemp.filePath("cut.otg");
    ASSERT_TRUE(writeFile(lcCut, entryBytes(makeRecord(1)) + entryBytes(makeRecord(2)).left(500)));
    struct tsCase { tnSystem::teOTGMode meMode; QString mcFile; const char* mpShown; };
    const tsCase cvCases[] = {
        // A recording that cannot be played is refused in a box that says why.
        {tnSystem::eOTGPlayback, lcMissing, "it cannot be opened"},
        {tnSystem::eOTGPlayback, lcEmpty, "the file is empty"},
        {tnSystem::eOTGPlayback, lcText, "it is not a gauge recording"},
        {tnSystem::eOTGPlayback, lcCut, "it ends in the middle of record 2"},
        {tnSystem::eOTGPlayback, QString(), nullptr},
        // A record file that cannot be made: the status bar says so.
        {tnSystem::eOTGRecord, lcNoFolder, nullptr},
        {tnSystem::eOTGRecord, QString(), nullptr},
    };
    for (const tsCase& lrCase : cvCases) {
        SCOPED_TRACE(lrCase.mcFile.toStdString());
        mpRig->mcStatusBar.clearMessage();
        QString lcBox;
        if (lrCase.mpShown)
            answerNextModal([&lcBox](QWidget* apBox) { lcBox = qobject_cast<QMessageBox*>(apBox)->text(); });
        emit mpRig->mcPlayback.sig_setOTGRecPlaybackMode(lrCase.meMode, lrCase.mcFile);
        EXPECT_TRUE(inNormalMode()) << int(lrCase.meMode);
        if (lrCase.mpShown) {
            EXPECT_TRUE(lcBox.startsWith("The recording " + lrCase.mcFile + " cannot be played: ")) << lcBox.toStdString();
            EXPECT_TRUE(lcBox.contains(lrCase.mpShown)) << lcBox.toStdString();
            EXPECT_TRUE(lcBox.contains("press Normal to measure with the gauge")) << lcBox.toStdString();
        } else if (!lrCase.mcFile.isEmpty()) {
            EXPECT_TRUE(mpRig->mcStatusBar.currentMessage().contains(lrCase.mcFile))
                << mpRig->mcStatusBar.currentMessage().toStdString();
        }
    }

    // A good file playing, then another that cannot be opened: normal mode, not the old file.
    emit mpRig->mcPlayback.sig_setOTGRecPlaybackMode(tnSystem::eOTGPlayback, writeRecords("good.otg", 2));
    ASSERT_TRUE(mpRig->mcPlayback.isPlaybackActive());
    answerNextModal([](QWidget*) {});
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

    // Before the recording plays the label says it is ready; once it plays, its pace.
    lrRoute.slot_fastPlayback(true);
    EXPECT_EQ(lrRoute.playbackPeriod(), 20);
    EXPECT_EQ(otg()->playbackInterval(), 10);
    EXPECT_EQ(mpRig->mcPlayback.modeLabel()->text(), "OTG PLAYBACK READY");
    otg()->StartOTG(1, 0);
    lrRoute.slot_fastPlayback(false);
    lrRoute.slot_fastPlayback(true);
    EXPECT_EQ(mpRig->mcPlayback.modeLabel()->text(), "OTG PLAYBACK 5x");
    lrRoute.slot_calcComplete(tpMeasurement());   // the operator's fast playback stays
    EXPECT_EQ(otg()->playbackInterval(), 10);
    lrRoute.slot_fastPlayback(false);
    EXPECT_EQ(lrRoute.playbackPeriod(), 100);
    EXPECT_EQ(otg()->playbackInterval(), 50);
    EXPECT_EQ(mpRig->mcPlayback.modeLabel()->text(), "OTG PLAYBACK 1x");
    otg()->StopOTG();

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

// Runs take the recording from its beginning and stop it when they end: nothing of it plays
// between runs, and lens after lens is measured from one recording. A recording that ends
// before the run is complete says so.
TEST_F(PlaybackRoute, EachRunPlaysTheRecordingFromItsBeginningAndStopsItAtItsEnd)
{
    const QString lcFile = writeRecords("runs.otg", 6);
    emit mpRig->mcPlayback.sig_setOTGRecPlaybackMode(tnSystem::eOTGPlayback, lcFile);
    tcOtgPlayback& lrRoute = *mpRig->mpPlayback;
    ASSERT_EQ(lrRoute.mode(), tnSystem::eOTGPlayback);
    EXPECT_FALSE(otg()->isPlaying());
    EXPECT_EQ(mpRig->mcPlayback.modeLabel()->text(), "OTG PLAYBACK READY");
    QStringList lvStopped;
    QObject::connect(&lrRoute, &tcOtgPlayback::sig_dataStopped, &mcReceiver, [&lvStopped](QString s) { lvStopped << s; });

    // A first run: three records, then its end stops the recording where it is.
    lrRoute.slot_runStarting();
    mpRig->mpDevices->startOTG(true);
    EXPECT_EQ(mpRig->mcPlayback.modeLabel()->text(), "OTG PLAYBACK 1x");
    ASSERT_TRUE(waitUntil([&] { return mvForwarded.size() >= 3; }));
    lrRoute.slot_runEnded();
    EXPECT_FALSE(otg()->isPlaying());
    EXPECT_EQ(mpRig->mcPlayback.modeLabel()->text(), "OTG PLAYBACK READY");
    const int lnFirstRun = mvForwarded.size();
    ASSERT_LT(lnFirstRun, 6);

    // The next run begins at the recording's first record and plays it to its end.
    lrRoute.slot_runStarting();
    mpRig->mpDevices->startOTG(true);
    ASSERT_TRUE(waitUntil([&] { return !lvStopped.isEmpty(); }));
    ASSERT_EQ(mvForwarded.size(), lnFirstRun + 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(mvForwarded.at(lnFirstRun + i)->scan_index, i);
    EXPECT_FALSE(otg()->isPlaying());
    EXPECT_EQ(mpRig->mcPlayback.modeLabel()->text(), "OTG PLAYBACK ENDED");
    ASSERT_EQ(lvStopped.size(), 1);
    EXPECT_TRUE(lvStopped[0].startsWith("The recording " + lcFile + " ended before the run was complete"))
        << lvStopped[0].toStdString();

    // Ended, it is still the recording of the next run, from its beginning again.
    lrRoute.slot_runEnded();
    EXPECT_TRUE(lrRoute.dataSourceProblem().isEmpty()) << lrRoute.dataSourceProblem().toStdString();
    lrRoute.slot_runStarting();
    mpRig->mpDevices->startOTG(true);
    ASSERT_TRUE(waitUntil([&] { return mvForwarded.size() > lnFirstRun + 6; }));
    EXPECT_EQ(mvForwarded.at(lnFirstRun + 6)->scan_index, 0);
    lrRoute.slot_runEnded();
}

// Where a run's scans would come from, and what the operator is told when they would not.
TEST_F(PlaybackRoute, ARunWithoutAGaugeOrAPlayableRecordingIsToldWhy)
{
    tcOtgPlayback& lrRoute = *mpRig->mpPlayback;
    const QString lcFile = writeRecords("source.otg", 2);
    const bool lbWasEnabled = otg()->isEnabled();
    struct tsCase
    {
        const char* mpName;
        bool mbGaugeEnabled;
        QString mcRecording;   // chosen for playback; empty: normal mode
        bool mbRemoveRecording;
        const char* mpProblem;   // how the text begins; null: scans would come
    };
    const tsCase cvCases[] = {
        {"gauge disabled", false, QString(), false,
         "There are no scans to measure: the gauge is disabled in the settings and no recording is chosen"},
        {"gauge not connected", true, QString(), false, "There are no scans to measure: the gauge is not connected."},
        {"recording", false, lcFile, false, nullptr},
        {"recording gone since", true, lcFile, true, "The recording "},
    };
    for (const tsCase& lrCase : cvCases) {
        SCOPED_TRACE(lrCase.mpName);
        otg()->setEnabled(lrCase.mbGaugeEnabled);
        emit mpRig->mcPlayback.sig_setOTGRecPlaybackMode(
            lrCase.mcRecording.isEmpty() ? tnSystem::eOTGLive : tnSystem::eOTGPlayback, lrCase.mcRecording);
        if (lrCase.mbRemoveRecording)
            ASSERT_TRUE(QFile::rename(lrCase.mcRecording, lrCase.mcRecording + ".moved"));
        const QString lcProblem = lrRoute.dataSourceProblem();
        if (!lrCase.mpProblem) {
            EXPECT_TRUE(lcProblem.isEmpty()) << lcProblem.toStdString();
            continue;
        }
        EXPECT_TRUE(lcProblem.startsWith(lrCase.mpProblem)) << lcProblem.toStdString();
        if (lrCase.mbRemoveRecording) {
            EXPECT_TRUE(lcProblem.contains(lrCase.mcRecording + " cannot be played: it cannot be opened"))
                << lcProblem.toStdString();
            ASSERT_TRUE(QFile::rename(lrCase.mcRecording + ".moved", lrCase.mcRecording));
        }
    }
    otg()->setEnabled(lbWasEnabled);
}
