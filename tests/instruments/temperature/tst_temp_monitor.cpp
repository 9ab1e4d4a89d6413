// Thermocouple monitors with the stand-in vendor libraries of tests/peers/fakedaq,
// loaded by the monitors' own run-time loading code.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "tcSettings.h"
#include "tcTempMonitor.h"
#include "testWait.h"

namespace
{
// Exercises tcTempMonitor from its settings file through to the signals it emits. A test writes
// the ini file with settings(), may replace the device script with script(), then calls
// makeMonitor(), which loads the settings and connects recorders to the signals. After start(),
// the test waits until the recorded vectors reach a size or state and checks their contents. The
// ini file must be complete before makeMonitor() reads it, whereas the script can be swapped while
// the monitor runs, which is how failures and recoveries are staged.
struct tsSensor
{
    int mnChannel;
    const char* mpLabel;   // null: no label key
    double mdOffset;
};

class TempMonitorTest : public ::testing::Test
{
protected:
    // A failed assertion here makes GoogleTest skip the test body, so no test runs without its own
    // directory. The variables must be set before a monitor loads a vendor library;
    // MissingLibrariesAreReportedClearly overrides them later for that reason.
    void SetUp() override
    {
        ASSERT_TRUE(mcDir.isValid());
        gsSettingsFile = mcDir.filePath("quor.ini");
        qputenv("FAKEDAQ_SCRIPT", mcDir.filePath("daq.script").toLocal8Bit());
        qputenv("QUOR_ULDAQ_LIBRARY", FAKE_ULDAQ_PATH);
        qputenv("QUOR_NIDAQMX_LIBRARY", FAKE_NIDAQMX_PATH);
        script("");
    }

    void TearDown() override
    {
        // The monitor goes first, while the vectors its slots write to still exist. Left to the
        // destructor, it would outlive them, because they are declared after it and so destroyed
        // before it.
        mcMonitor.reset();
        gsSettingsFile.clear();
        qunsetenv("FAKEDAQ_SCRIPT");
        qunsetenv("QUOR_ULDAQ_LIBRARY");
        qunsetenv("QUOR_NIDAQMX_LIBRARY");
    }

    // Replaces the stand-in libraries' script in one step.
    void script(const QString& arText)
    {
        const QString tmp = mcDir.filePath("daq.script.new");
        QFile file(tmp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(arText.toLatin1());
        file.close();
        // Renaming over the old file means a reader opens either the whole old script or the whole
        // new one, never a partly written one. The assertions in this helper leave only the
        // helper, so the calling test carries on after a failure.
        ASSERT_EQ(::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(mcDir.filePath("daq.script")).constData()), 0);
    }

    // Entry i of alSensors becomes array entry i, and its channel is a separate key, so position
    // and channel may differ. The values reach the file at the latest when ini is destroyed on
    // return, ready for makeMonitor().
    void settings(int anMonitorId, bool abEnabled, const std::vector<tsSensor>& alSensors, int anUnit = 0)
    {
        QSettings ini(gsSettingsFile, QSettings::IniFormat);
        ini.beginGroup("csTempRec");
        ini.setValue("monitorId", anMonitorId);
        ini.setValue("unitNum", anUnit);
        ini.setValue("enabled", abEnabled);
        ini.beginWriteArray("sensor", int(alSensors.size()));
        for (int i = 0; i < int(alSensors.size()); ++i) {
            ini.setArrayIndex(i);
            ini.setValue("channel", alSensors[size_t(i)].mnChannel);
            if (alSensors[size_t(i)].mpLabel)
                ini.setValue("label", alSensors[size_t(i)].mpLabel);
            ini.setValue("offset", alSensors[size_t(i)].mdOffset);
            ini.setValue("enabled", true);
        }
        ini.endArray();
        ini.endGroup();
    }

    // Creates the monitor the way the main window applies its settings.
    tcTempMonitor& makeMonitor(const QList<int>& alChannels)
    {
        // A second call in one test destroys the former monitor, so references returned earlier
        // must not be used again. The recorded vectors are not cleared and go on collecting.
        mcMonitor.reset(new tcTempMonitor());
        mcMonitor->loadSettings(getSettings());
        mcMonitor->setEnabledChannels(alChannels);
        // The recorders are connected after the settings are applied, so they see signals from
        // start() and stop() but none from loading. Connected without a context object, each
        // lambda runs directly in the thread that emits.
        QObject::connect(mcMonitor.get(), &tcTempMonitor::connected, [this](bool ab) { mvConnected.push_back(ab); });
        QObject::connect(mcMonitor.get(), &tcTempMonitor::tempData, [this](tpTemperatureUpdate ap) { mvUpdates.push_back(ap); });
        QObject::connect(mcMonitor.get(), &tcTempMonitor::error, [this](QString ar) { mvErrors.push_back(ar); });
        return *mcMonitor;
    }

    // anCount is the total recorded since the test began, not the number of new updates. To wait
    // for a fresh one, pass the current size plus one.
    bool waitUpdates(size_t anCount, int anTimeoutMs = 6000)
    {
        return waitUntil([&] { return mvUpdates.size() >= anCount; }, anTimeoutMs);
    }
    bool waitErrors(size_t anCount, int anTimeoutMs = 6000)
    {
        return waitUntil([&] { return mvErrors.size() >= anCount; }, anTimeoutMs);
    }

    // Declared first so that it is destroyed last; its destructor removes the directory with the
    // ini file and script.
    QTemporaryDir mcDir;
    std::unique_ptr<tcTempMonitor> mcMonitor;
    // One entry per connected signal: front() is the outcome of the first report, back() the
    // latest state.
    std::vector<bool> mvConnected;
    std::vector<tpTemperatureUpdate> mvUpdates;
    std::vector<QString> mvErrors;
};

TEST_F(TempMonitorTest, BoardReportsEnabledChannelsWithLabelsAndOffsets)
{
    // Channel 2 appears twice to show that the first entry wins: 24.2 + 0.5 gives 24.7 with the
    // label Sample, and the offset 9.0 is ignored.
    settings(0, true, { { 2, "Sample", 0.5 }, { 2, "Duplicate", 9.0 }, { 5, "Air", -1.0 }, { 6, nullptr, 0.0 } });
    script("ch2=24.2\nch5=21\nch7=30.25\n");
    // The channels are given out of order and include 9, which the board does not report. The
    // update must hold 2, 3, 5, 6, 7 in ascending order.
    tcTempMonitor& monitor = makeMonitor({ 7, 2, 5, 3, 6, 9 });
    EXPECT_FALSE(monitor.usesNI9211());
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_EQ(monitor.start(QString(), true), 0);
    ASSERT_TRUE(waitUpdates(1));
    ASSERT_FALSE(mvConnected.empty());
    EXPECT_TRUE(mvConnected.front());
    EXPECT_TRUE(mvErrors.empty());

    const tcTempUpdate& update = *mvUpdates.front();
    // Allows one millisecond of slack at the lower bound.
    EXPECT_GE(update.mcTime, before.addMSecs(-1));
    EXPECT_LE(update.mcTime, QDateTime::currentDateTime());
    // The two default labels count differently. Channel 3 has no sensor entry and is named after
    // the channel, 3 + 1, giving CH: 4. Channel 6 has an entry without a label and is named after
    // its array position, 3 + 1, giving Channel: 4.
    struct { int mnChannel; const char* mpLabel; float mnValue; } expected[] = {
        { 2, "Sample", 24.7f }, { 3, "CH: 4", 23.0f }, { 5, "Air", 20.0f }, { 6, "Channel: 4", 26.0f }, { 7, "CH: 8", 30.25f },
    };
    // Must stop the test on a mismatch, because the loop below indexes five samples.
    ASSERT_EQ(update.mvSamples.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(update.mvSamples[i].mnChannel, expected[i].mnChannel);
        EXPECT_EQ(update.mvSamples[i].mcLabel, QString(expected[i].mpLabel));
        EXPECT_NEAR(update.mvSamples[i].mnValue, expected[i].mnValue, 1e-4);
    }
    EXPECT_EQ(monitor.deviceInfo(), "MCC board USB-TC<br>MAC: 01F2A3B40<br>F/W: 1.05<br>");
    EXPECT_EQ(monitor.channelLabel(2), "Sample");
    // Channel 1 has no sensor entry, so the caller's fallback of 0.25 comes back.
    EXPECT_FLOAT_EQ(monitor.channelOffset(1, 0.25f), 0.25f);
}

TEST_F(TempMonitorTest, ModuleReportsChannelsZeroToThreeOnly)
{
    settings(1, true, { { 1, "Cuvette", 0.0 } });
    script("ch0=21.5\nch1=22.5\nch3=-3\n");
    // Eight channels are enabled but the module yields four samples; 4 to 7 are dropped without an
    // error.
    tcTempMonitor& monitor = makeMonitor({ 0, 1, 2, 3, 4, 5, 6, 7 });
    EXPECT_TRUE(monitor.usesNI9211());
    EXPECT_EQ(monitor.deviceInfo(), "NI9211 - default");
    ASSERT_EQ(monitor.start(QString(), true), 0);
    ASSERT_TRUE(waitUpdates(1));
    const tcTempUpdate& update = *mvUpdates.front();
    ASSERT_EQ(update.mvSamples.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(update.mvSamples[i].mnChannel, i);
    EXPECT_EQ(update.mvSamples[1].mcLabel, "Cuvette");
    EXPECT_FLOAT_EQ(update.mvSamples[0].mnValue, 21.5f);
    EXPECT_FLOAT_EQ(update.mvSamples[3].mnValue, -3.0f);
    EXPECT_TRUE(mvErrors.empty());
}

TEST_F(TempMonitorTest, RecordsArriveEverySecondEvenWithoutChannels)
{
    settings(0, true, {});
    tcTempMonitor& monitor = makeMonitor({});
    ASSERT_EQ(monitor.start(QString(), true), 0);
    // Three updates give at least two gaps to measure. The bounds of 900 and 2000 ms leave room
    // for timer jitter around the one-second period.
    ASSERT_TRUE(waitUpdates(3, 8000));
    for (const tpTemperatureUpdate& update : mvUpdates)
        EXPECT_TRUE(update->mvSamples.isEmpty());
    for (size_t i = 1; i < mvUpdates.size(); ++i) {
        const qint64 gap = mvUpdates[i - 1]->mcTime.msecsTo(mvUpdates[i]->mcTime);
        EXPECT_GE(gap, 900);
        EXPECT_LE(gap, 2000);
    }
}

TEST_F(TempMonitorTest, ReadFailuresAreReportedAndRetried)
{
    settings(0, true, {});
    // One open channel fails the whole reading: channel 0 is fine, yet no update arrives.
    script("openChannel=3\n");
    tcTempMonitor& monitor = makeMonitor({ 0, 3 });
    ASSERT_EQ(monitor.start(QString(), true), 0);
    ASSERT_TRUE(waitErrors(1));
    EXPECT_EQ(mvErrors.front(), "Error 85 (Open connection detected) reading temperatures");
    EXPECT_TRUE(mvUpdates.empty());
    script("scanError=7\nerrText7=Device not connected\n");
    // Waits for the text rather than a count, since more open-connection errors may arrive before
    // the new script is read. Calling back() is valid because waitErrors(1) has already succeeded.
    ASSERT_TRUE(waitUntil([&] { return mvErrors.back().startsWith("Error 7 "); }, 6000));
    EXPECT_EQ(mvErrors.back(), "Error 7 (Device not connected) reading temperatures");
    script("ch3=19.5\n");
    ASSERT_TRUE(waitUpdates(1));
    // Sample 1 is channel 3, as channel 0 comes before it. The new script replaces the old one
    // entirely, so the scan error is gone too.
    EXPECT_FLOAT_EQ(mvUpdates.front()->mvSamples.value(1).mnValue, 19.5f);
}

TEST_F(TempMonitorTest, ModuleReadErrorsCarryTheExtendedErrorText)
{
    settings(1, true, {});
    script("readError=-200279\nreadText=Attempted to read samples that are no longer available\n");
    tcTempMonitor& monitor = makeMonitor({ 0 });
    ASSERT_EQ(monitor.start(QString(), true), 0);
    // Two errors show that the read is tried again after a failure.
    ASSERT_TRUE(waitErrors(2, 8000));
    EXPECT_EQ(mvErrors.front(), "Error -200279 (Attempted to read samples that are no longer available) reading temperatures");
    EXPECT_TRUE(mvUpdates.empty());
}

TEST_F(TempMonitorTest, MissingTaskReportsAnErrorEveryPoll)
{
    settings(1, true, {});
    // The temporary is destroyed at the end of the statement, which writes the file before
    // makeMonitor() loads it. taskId lies at the top level, outside the csTempRec group.
    QSettings(gsSettingsFile, QSettings::IniFormat).setValue("taskId", "No_Such_Task");
    tcTempMonitor& monitor = makeMonitor({ 0 });
    // start() still returns 0: a missing task is reported through the error signal, not the return
    // value.
    ASSERT_EQ(monitor.start(QString(), true), 0);
    ASSERT_TRUE(waitErrors(2, 8000));
    EXPECT_TRUE(mvErrors.front().startsWith("Error -2 (No DAQmx task loaded)")) << mvErrors.front().toStdString();
    EXPECT_TRUE(mvUpdates.empty());
}

TEST_F(TempMonitorTest, DisabledBoardRetriesEverySecondUntilStopped)
{
    settings(0, false, {});
    tcTempMonitor& monitor = makeMonitor({ 0 });
    ASSERT_EQ(monitor.start(QString(), true), 0);
    // Each attempt on a disabled board reports connected(false), so three entries mean at least
    // two retries.
    ASSERT_TRUE(waitUntil([&] { return mvConnected.size() >= 3; }, 8000));
    for (bool connected : mvConnected)
        EXPECT_FALSE(connected);
    EXPECT_TRUE(mvUpdates.empty());
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
}

TEST_F(TempMonitorTest, BoardOutsideTheInventoryNeverConnects)
{
    settings(0, true, {}, 3);
    tcTempMonitor& monitor = makeMonitor({ 0 });
    ASSERT_EQ(monitor.start(QString(), true), 0);
    ASSERT_TRUE(waitUntil([&] { return mvConnected.size() >= 2; }, 6000));
    EXPECT_FALSE(mvConnected.front());
    EXPECT_TRUE(mvUpdates.empty());
}

TEST_F(TempMonitorTest, MissingLibrariesAreReportedClearly)
{
    // Points to a file that does not exist in the fresh directory, so loading has to fail.
    qputenv("QUOR_ULDAQ_LIBRARY", mcDir.filePath("libuldaq.so").toLocal8Bit());
    settings(0, true, {});
    tcTempMonitor& board = makeMonitor({ 0 });
    ASSERT_EQ(board.start(QString(), true), 0);
    ASSERT_TRUE(waitUntil([&] { return mvConnected.size() >= 2; }, 6000));
    ASSERT_EQ(mvErrors.size(), 1u); // once, not at every retry
    EXPECT_TRUE(mvErrors.front().contains("Measurement Computing library")) << mvErrors.front().toStdString();
    EXPECT_TRUE(mvErrors.front().contains("is not installed"));
    EXPECT_FALSE(mvConnected.front());
    board.stop();
    // Otherwise the board's error would satisfy waitErrors(1) below before the module had reported
    // anything.
    mvErrors.clear();

    qputenv("QUOR_NIDAQMX_LIBRARY", mcDir.filePath("libnidaqmx.so").toLocal8Bit());
    settings(1, true, {});
    tcTempMonitor& module = makeMonitor({ 0 });
    ASSERT_EQ(module.start(QString(), true), 0);
    ASSERT_TRUE(waitErrors(1));
    EXPECT_TRUE(mvErrors.front().startsWith("Error -1 (NI-DAQmx library")) << mvErrors.front().toStdString();
    EXPECT_TRUE(mvErrors.front().contains("is not installed"));
}

TEST_F(TempMonitorTest, StopIsPromptAndNothingArrivesAfterIt)
{
    settings(0, true, {});
    tcTempMonitor& monitor = makeMonitor({ 0 });
    monitor.stop(); // never started
    // Even without a run, stop() reports connected(false) once, and does so before it returns.
    ASSERT_EQ(mvConnected.size(), 1u);
    EXPECT_FALSE(mvConnected.back());

    ASSERT_EQ(monitor.start(QString(), true), 0);
    ASSERT_TRUE(waitUpdates(1));
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning()); // the loop ended within the stop's wait
    EXPECT_FALSE(mvConnected.back());
    const size_t updates = mvUpdates.size();
    const size_t connects = mvConnected.size();
    // The loop has ended: whatever it sent is queued already and is handled before this.
    bool flushed = false;
    // A zero timer fires from the event loop, so once flushed is set the earlier queued events
    // have had their turn.
    QTimer::singleShot(0, [&flushed] { flushed = true; });
    ASSERT_TRUE(waitUntil([&] { return flushed; }));
    EXPECT_EQ(mvUpdates.size(), updates);
    EXPECT_EQ(mvConnected.size(), connects);
}

TEST_F(TempMonitorTest, HundredStopStartCyclesDoNotDeadlock)
{
    settings(0, true, {});
    script("delayMs=5\n");
    tcTempMonitor& monitor = makeMonitor({ 1 });
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(monitor.start(QString(), true), 0) << i;
        // Events are handled in one cycle out of ten; the others stop with signals possibly still
        // undelivered, which must not block stop().
        if (i % 10 == 0)
            QCoreApplication::processEvents();
        monitor.stop();
        ASSERT_FALSE(monitor.isRunning()) << i;
    }
    // Starting twice without a stop ends the first run instead of hanging.
    ASSERT_EQ(monitor.start(QString(), true), 0);
    ASSERT_TRUE(waitUpdates(1));
    ASSERT_EQ(monitor.start(QString(), true), 0);
    const size_t before = mvUpdates.size();
    ASSERT_TRUE(waitUpdates(before + 1));
    EXPECT_TRUE(mvConnected.back());
}

// A loop stuck in a device call past the start wait: the failed start is reported through
// the monitor's error path, and the start is retried until the loop has ended.
TEST_F(TempMonitorTest, StartAfterAStuckLoopIsReportedAndRetried)
{
    settings(0, true, { { 1, "Sample", 0.0 } });
    const QString lcHold = mcDir.filePath("hold");
    const QString lcEntered = mcDir.filePath("entered");
    QFile lcHoldFile(lcHold);
    ASSERT_TRUE(lcHoldFile.open(QIODevice::WriteOnly));
    lcHoldFile.close();
    script(QString("ch1=21.5\nholdFile=%1\nenteredFile=%2\n").arg(lcHold, lcEntered));
    tcTempMonitor& monitor = makeMonitor({ 1 });
    // Keeps the wait for the old loop short, so that the second start() gives up while the read is
    // still held.
    monitor.setStartWait(20);
    ASSERT_EQ(monitor.start(QString(), true), 0);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(lcEntered); }, 15000));   // the loop is held in a read

    // The old loop is still inside its read, so start() returns 1, reports the error and leaves a
    // retry pending.
    EXPECT_EQ(monitor.start(QString(), true), 1);
    ASSERT_FALSE(mvErrors.empty());
    EXPECT_TRUE(mvErrors.back().contains("did not end")) << mvErrors.back().toStdString();
    ASSERT_FALSE(mvConnected.empty());
    EXPECT_FALSE(mvConnected.back());
    EXPECT_TRUE(monitor.isRetryingStart());

    // The script without holdFile goes in before the hold file is removed, so reads after the
    // release find the new script.
    script("ch1=21.5\n");
    ASSERT_TRUE(QFile::remove(lcHold));
    ASSERT_TRUE(waitUntil([&] { return !monitor.isRetryingStart(); }, 15000));
    EXPECT_TRUE(monitor.isRunning());
    // What the released loop still read was delivered before the new start; count from there.
    const size_t lnBefore = mvUpdates.size();
    ASSERT_TRUE(waitUpdates(lnBefore + 1, 15000));
    EXPECT_TRUE(mvConnected.back());
    monitor.stop();
    EXPECT_FALSE(monitor.isRetryingStart());
}

TEST_F(TempMonitorTest, SettingsDefaults)
{
    QSettings ini(gsSettingsFile, QSettings::IniFormat);
    ini.beginGroup("csTempRec");
    // Declares two entries but fills in just one key of the second. Entry 0 has no keys at all and
    // must still count as channel 0 with a default label.
    ini.beginWriteArray("sensor", 2);
    ini.setArrayIndex(1);
    ini.setValue("offset", 1.5);
    ini.endArray();
    ini.endGroup();
    // ini is still alive when makeMonitor() reads the settings, so the file is written explicitly
    // here.
    ini.sync();
    tcTempMonitor& monitor = makeMonitor({});
    EXPECT_TRUE(monitor.isEnabled());
    EXPECT_EQ(monitor.unit(), 0);
    EXPECT_EQ(monitor.channelLabel(0), "Channel: 1");
    EXPECT_EQ(monitor.channelLabel(1), "Channel: 2");
    // The stored offset takes precedence over the fallback of 7.0. Channel 2 lies past the array,
    // so there the fallback is returned.
    EXPECT_FLOAT_EQ(monitor.channelOffset(1, 7.0f), 1.5f);
    EXPECT_EQ(monitor.channelLabel(2), "CH: 3");
    EXPECT_FLOAT_EQ(monitor.channelOffset(2, 7.0f), 7.0f);
    monitor.setUnit(2);
    EXPECT_EQ(monitor.unit(), 2);
}
} // namespace
