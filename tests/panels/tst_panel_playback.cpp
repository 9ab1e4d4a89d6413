// Playback controls: the mode table, file choices, settings.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "panelsTestSupport.h"
#include "tcPlaybackControls.h"

namespace
{
    // Exercises the playback-controls widget through its child widgets, its signals and the
    // settings it reads and writes. The fixture gives every test a new widget on a settings file
    // in its own temporary folder. One test runs a table of modes through setMode and compares the
    // resulting state of the buttons, labels and boxes. Another queues answers in tcModalDriver,
    // clicks a button and checks the mode and path requested by signal. The settings test reads
    // values in and out of expert mode, clicks and changes boxes, then writes to a second file and
    // compares.
    class tcPlaybackTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The scope on the temporary file comes before the widget, so the widget is already
            // built under the test's own settings.
            mpScope.reset(new tcSettingsScope(mcDir.filePath("quor.ini")));
            // Set before the widget is built, because FormDefaults expects this name at the front
            // of the window title.
            QApplication::setApplicationDisplayName("QUOR");
            mpControls.reset(new tcPlaybackControls);
        }
        void TearDown() override
        {
            // The reverse of SetUp: the widget goes first and its pending events are flushed while
            // the settings scope still stands.
            mpControls.reset();
            flushEvents();
            mpScope.reset();
        }
        QTemporaryDir mcDir;
        std::unique_ptr<tcSettingsScope> mpScope;
        std::unique_ptr<tcPlaybackControls> mpControls;
    };
}

TEST_F(tcPlaybackTest, FormDefaults)
{
    EXPECT_EQ(mpControls->windowTitle(), "QUOR - OTG Playback Controls");
    EXPECT_TRUE(mpControls->group()->isCheckable());
    EXPECT_TRUE(mpControls->playbackButton()->isCheckable());
    EXPECT_FALSE(mpControls->recordButton()->isCheckable());
    // This lower limit is also what a missing playbackXS key ends up as: it reads as 0 and the box
    // raises it to 0.001.
    EXPECT_DOUBLE_EQ(mpControls->xsBox()->minimum(), 0.001);
    EXPECT_DOUBLE_EQ(mpControls->xsBox()->value(), 1.0);
    EXPECT_DOUBLE_EQ(mpControls->beamXBox()->maximum(), 99.99);
    EXPECT_EQ(mpControls->beamYBox()->suffix(), " mm");
    EXPECT_EQ(mpControls->fileLabel()->text(), "filename");
    EXPECT_EQ(mpControls->xsBox()->toolTip(), "Set the XS value for playback when no XS is avilable");
}

TEST_F(tcPlaybackTest, ModeTable)
{
    // The group starts unchecked and Loop checked, so that the table below can show mode 2
    // checking the group and mode 3 clearing Loop.
    mpControls->setRecordPlaybackChecked(false);
    mpControls->loopBox()->setChecked(true);
    // The rows run in order on one widget, so an expectation can rest on the rows before it. The
    // group stays unchecked in mode 1, is checked by mode 2, and is still checked in modes 0 and
    // 3. A null mpStyle means that the mode label must be empty and its style is not compared.
    const struct {
        int mnMode; bool mbPressed; bool mbButtons; const char* mpStyle; const char* mpFile; bool mbLoopEnabled; bool mbGroupChecked;
    } lvRows[] = {
        { 1, false, false, "QLabel { color : red; }", "/data/rec.otg", false, false },
        { 2, true, false, "QLabel { color : green; }", "/data/play.otg", true, true },
        { 0, false, true, nullptr, "", false, true },
        { 3, false, false, nullptr, "", false, true },
        { 2, true, false, "QLabel { color : green; }", "/data/play.otg", true, true },
    };
    for (const auto& lcRow : lvRows)
    {
        // The text is set again before every mode. An empty label after modes 0 and 3 therefore
        // shows that setMode cleared it, and an unchanged one after modes 1 and 2 that it was
        // kept.
        mpControls->setModeText("OTG PLAYBACK 1x");
        // Modes 0 and 3 are given a path too, /data/play.otg, yet the file label must come out
        // empty.
        mpControls->setMode(lcRow.mnMode, "/data/" + QString(lcRow.mnMode == 1 ? "rec" : "play") + ".otg");
        SCOPED_TRACE(lcRow.mnMode);
        EXPECT_EQ(mpControls->playbackButton()->isChecked(), lcRow.mbPressed);
        EXPECT_EQ(mpControls->recordButton()->isEnabled(), lcRow.mbButtons);
        EXPECT_EQ(mpControls->playbackButton()->isEnabled(), lcRow.mbButtons);
        EXPECT_TRUE(mpControls->normalButton()->isEnabled()) << "Normal is always available";
        if (lcRow.mpStyle)
        {
            EXPECT_EQ(mpControls->modeLabel()->styleSheet(), lcRow.mpStyle);
            EXPECT_EQ(mpControls->modeLabel()->text(), "OTG PLAYBACK 1x");
        }
        else
            EXPECT_EQ(mpControls->modeLabel()->text(), "");
        EXPECT_EQ(mpControls->fileLabel()->text(), lcRow.mpFile);
        EXPECT_EQ(mpControls->loopBox()->isEnabled(), lcRow.mbLoopEnabled);
        EXPECT_EQ(mpControls->group()->isChecked(), lcRow.mbGroupChecked);
        for (QDoubleSpinBox* lpBox : { mpControls->beamXBox(), mpControls->beamYBox(), mpControls->xsBox() })
            EXPECT_EQ(lpBox->isEnabled(), lcRow.mnMode == 2);
        EXPECT_EQ(mpControls->isPlaybackActive(), lcRow.mnMode == 2);
    }
    EXPECT_FALSE(mpControls->loopBox()->isChecked()) << "mode 3 unchecked Loop and mode 2 left it unchecked";
    // The last row left the widget in mode 2 with the playback button pressed, so a release caused
    // by the unknown mode would show.
    mpControls->setMode(7, "x");
    EXPECT_TRUE(mpControls->playbackButton()->isChecked()) << "an unknown mode changes nothing";
}

TEST_F(tcPlaybackTest, FileChoicesRequestModesAndThePlaybackFileIsRemembered)
{
    QSignalSpy lcMode(mpControls.get(), &tcPlaybackControls::sig_setOTGRecPlaybackMode);
    tcModalDriver lcDriver;
    mpControls->setRecordPlaybackChecked(true);

    // Answers are queued before the click, because click() does not return until the modal dialog
    // has closed. The empty path stands for a cancelled choice.
    lcDriver.thenFile(QString());
    mpControls->playbackButton()->click();
    ASSERT_EQ(lcMode.count(), 1);
    EXPECT_EQ(lcMode.at(0).at(0).value<tnSystem::teOTGMode>(), tnSystem::eOTGLive) << "a cancelled choice asks for live data";
    EXPECT_EQ(lcMode.at(0).at(1).toString(), "");
    EXPECT_EQ(lcDriver.seen().at(0).msTitle, "Select OTG playback file");
    // The widget only asks for a mode by signal. No listener but the spy is connected, so the test
    // itself gives the answer by calling setMode.
    mpControls->setMode(0, QString());
    EXPECT_FALSE(mpControls->playbackButton()->isChecked()) << "the answer releases the button";

    const QString lcFile = mcDir.filePath("run1.otg");
    // The playback file is made on disk before it is chosen. The record file further down is not,
    // so a record path need not exist yet.
    QFile lcCreate(lcFile);
    ASSERT_TRUE(lcCreate.open(QIODevice::WriteOnly));
    lcCreate.close();
    lcDriver.thenFile(lcFile);
    mpControls->playbackButton()->click();
    ASSERT_EQ(lcMode.count(), 2);
    EXPECT_EQ(lcMode.at(1).at(0).value<tnSystem::teOTGMode>(), tnSystem::eOTGPlayback);
    EXPECT_EQ(lcMode.at(1).at(1).toString(), lcFile);
    // The path is stored at the moment of choosing; writeSettings does not write this key.
    EXPECT_EQ(getSettings()->value("playbackFile").toString(), lcFile);

    QString lcStartedIn;
    // The handler only notes the folder. The click still adds a request, the third, which is why
    // the record request below is found at index 3 of four.
    lcDriver.then([&lcStartedIn](QWidget* apWidget) {
        if (auto* lpDialog = qobject_cast<QFileDialog*>(apWidget))
            lcStartedIn = lpDialog->directory().absolutePath();
    });
    // The button is checkable and still down from the last choice. Mode 0 releases it, so the next
    // click presses it again.
    mpControls->setMode(0, QString());
    mpControls->playbackButton()->click();
    EXPECT_EQ(lcStartedIn, mcDir.path()) << "the next dialog starts at the stored file";

    const QString lcRecord = mcDir.filePath("rec.otg");
    lcDriver.thenFile(lcRecord);
    mpControls->recordButton()->click();
    ASSERT_EQ(lcMode.count(), 4);
    EXPECT_EQ(lcMode.at(3).at(0).value<tnSystem::teOTGMode>(), tnSystem::eOTGRecord);
    EXPECT_EQ(lcMode.at(3).at(1).toString(), lcRecord);
    EXPECT_EQ(lcDriver.seen().last().msTitle, "Select OTG record file");
    lcDriver.thenFile(QString());
    mpControls->recordButton()->click();
    EXPECT_EQ(lcMode.last().at(0).value<tnSystem::teOTGMode>(), tnSystem::eOTGLive);

    mpControls->normalButton()->click();
    EXPECT_EQ(lcMode.last().at(0).value<tnSystem::teOTGMode>(), tnSystem::eOTGLive);
    EXPECT_EQ(lcMode.last().at(1).toString(), "");
}

TEST_F(tcPlaybackTest, FastAndLoopShowTheSettingsAndTakeEffectOnlyInExpertMode)
{
    QSignalSpy lcFast(mpControls.get(), &tcPlaybackControls::sig_fastPlayback);
    QSignalSpy lcLoop(mpControls.get(), &tcPlaybackControls::sig_loopPlayback);
    {
        tpSettings lpSettings = getSettings();
        // The second argument is expert mode. With it on, reading announces Fast and Loop once
        // each, even though no key is stored.
        mpControls->readSettings(*lpSettings, true);
    }
    EXPECT_DOUBLE_EQ(mpControls->playbackXS(), 0.001) << "no key: 0 raised to the minimum";
    EXPECT_EQ(lcFast.count(), 1);
    EXPECT_EQ(lcLoop.count(), 1);

    tpSettings lpSettings = getSettings();
    lpSettings->setValue("playbackXPos", 3.5);
    lpSettings->setValue("playbackYPos", 4.25);
    lpSettings->setValue("playbackXS", 0.2);
    lpSettings->setValue("OTGLogGroup", true);
    lpSettings->setValue("FastPlayback", true);
    lpSettings->setValue("Loop", true);
    // Unchecked on purpose: the stored OTGLogGroup is true, so a restored group would show up as
    // checked.
    mpControls->setRecordPlaybackChecked(false);
    mpControls->readSettings(*lpSettings, false);
    EXPECT_DOUBLE_EQ(mpControls->beamX(), 3.5);
    EXPECT_DOUBLE_EQ(mpControls->beamY(), 4.25);
    EXPECT_DOUBLE_EQ(mpControls->playbackXS(), 0.2);
    EXPECT_FALSE(mpControls->group()->isChecked()) << "outside expert mode the group is not restored";
    // Fast and Loop show what is stored (and so are written back unchanged), unannounced.
    EXPECT_TRUE(mpControls->fastBox()->isChecked());
    EXPECT_TRUE(mpControls->loopBox()->isChecked());
    EXPECT_EQ(lcFast.count(), 1);
    EXPECT_EQ(lcLoop.count(), 1);
    // Expert mode coming on announces them as shown.
    mpControls->applyOptions();
    ASSERT_EQ(lcFast.count(), 2);
    EXPECT_TRUE(lcFast.last().at(0).toBool());
    ASSERT_EQ(lcLoop.count(), 2);
    EXPECT_TRUE(lcLoop.last().at(0).toBool());

    // Both boxes already show true, yet both signals come again: an expert read announces the
    // values whether or not they changed.
    mpControls->readSettings(*lpSettings, true);
    EXPECT_TRUE(mpControls->group()->isChecked());
    EXPECT_EQ(mpControls->playbackSpeed(), 5);
    ASSERT_EQ(lcFast.count(), 3);
    EXPECT_TRUE(lcFast.last().at(0).toBool());
    ASSERT_EQ(lcLoop.count(), 3);
    EXPECT_TRUE(lcLoop.last().at(0).toBool());

    // Clicks emit; program changes do not.
    mpControls->setMode(2, "x.otg");
    // Mode 2 has enabled Loop, which matters because Qt ignores click() on a disabled button. Loop
    // was checked, so the click clears it and the fourth signal carries false.
    mpControls->loopBox()->click();
    EXPECT_EQ(lcLoop.count(), 4);
    EXPECT_FALSE(lcLoop.last().at(0).toBool());
    mpControls->setMode(3, QString());
    EXPECT_EQ(lcLoop.count(), 4);

    // X is changed after the read, so the 7.0 found in the file below must come from the box and
    // not from the stored 3.5. Y and XS are left alone and must come through unchanged.
    mpControls->beamXBox()->setValue(7.0);
    mpControls->setRecordPlaybackChecked(false);
    QTemporaryDir lcOut;
    QSettings lcWritten(lcOut.filePath("out.ini"), QSettings::IniFormat);
    mpControls->writeSettings(lcWritten);
    // Puts the values on disk before a second QSettings object reads the file.
    lcWritten.sync();
    QSettings lcRead(lcOut.filePath("out.ini"), QSettings::IniFormat);
    EXPECT_DOUBLE_EQ(lcRead.value("playbackXPos").toDouble(), 7.0);
    EXPECT_DOUBLE_EQ(lcRead.value("playbackYPos").toDouble(), 4.25);
    EXPECT_DOUBLE_EQ(lcRead.value("playbackXS").toDouble(), 0.2);
    EXPECT_FALSE(lcRead.value("OTGLogGroup").toBool());
    EXPECT_TRUE(lcRead.value("FastPlayback").toBool());
    EXPECT_FALSE(lcRead.value("Loop").toBool());
    EXPECT_FALSE(lcRead.contains("playbackFile"));
}

TEST_F(tcPlaybackTest, StayOnTopShowsAndRaises)
{
    // Qt hides a window when its flags are set through QWidget, so the widget has to show itself
    // again after both clicks. It was not shown before the first one.
    mpControls->stayOnTopBox()->click();
    EXPECT_TRUE(mpControls->isVisible());
    EXPECT_TRUE(mpControls->windowFlags() & Qt::WindowStaysOnTopHint);
    mpControls->stayOnTopBox()->click();
    EXPECT_TRUE(mpControls->isVisible());
    EXPECT_FALSE(mpControls->windowFlags() & Qt::WindowStaysOnTopHint);
}
