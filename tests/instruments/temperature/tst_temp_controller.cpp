// Temperature controller against the simulated controller on a pseudo-terminal pair.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTextStream>

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>

#include "tcSettings.h"
#include "tcTempCtlSim.h"
#include "tcTempCtrlInterface.h"
#include "testWait.h"

namespace
{
// An answering controller gets a limit no load can reach; the short one is set only
// where a test makes the controller leave exchanges unanswered.
constexpr int kAnsweredReplyMs = 5000;
// A full poll is four reads, so it takes about 1.2 s when each one runs into this limit. Six
// failed exchanges take about 1.8 s of waiting, well inside the 10 s the closing test allows.
constexpr int kShortReplyMs = 300;

// One status signal as it arrived. The enum is kept as a plain int, so the tests compare numbers:
// 2 comes with a normal reading, 3 with a port that is closed or refused, 4 with a newly raised
// alarm.
struct tsStatus
{
    int mnCode;
    QString mcText;
};

// Each test gets its own settings file, simulator and, on request, controller. Settings have to be
// written before the port is opened, because opening it is what applies them to the controller.
class TempCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, while TearDown still runs, so
        // TearDown has to cope with pointers that were never filled.
        ASSERT_TRUE(mcDir.isValid());
        gsSettingsFile = mcDir.filePath("quor.ini");
        mcSim.reset(new tcTempCtlSim(true));
        ASSERT_TRUE(mcSim->start());
    }

    void TearDown() override
    {
        // The controller goes first, while the simulator still holds the other end of its line.
        // Doing it here also means mvStatus and mnUpdates still exist if a signal comes during
        // destruction; left to the members' own order, mvStatus would be destroyed before the
        // controller.
        mcCtrl.reset();
        mcSim.reset();
        // The path is a global that outlives the fixture, and it points into a directory that is
        // removed with mcDir.
        gsSettingsFile.clear();
    }

    void setKey(const QString& arKey, const QVariant& arValue)
    {
        // The local object writes its changes to the file when it is destroyed at the end of this
        // function, so a controller opened afterwards finds them.
        QSettings ini(gsSettingsFile, QSettings::IniFormat);
        ini.setValue(arKey, arValue);
    }

    // Builds an unconnected controller with the long reply limit and both signals recorded. A
    // second call destroys the previous controller, so references from earlier calls are dead from
    // then on.
    tcTempCtrlInterface& makeCtrl(tnSystem::teTempCtrlType aeType = tnSystem::eCuvetteTempCtrl,
                                  const QString& arModel = "5R6-912")
    {
        mcCtrl.reset(new tcTempCtrlInterface(aeType));
        mcCtrl->setModel(arModel);
        mcCtrl->setReplyTimeoutMs(kAnsweredReplyMs);
        // The handler needs no disconnecting: the connection ends with the controller that sends
        // the signal. Entries from successive controllers add up in the same vector.
        QObject::connect(mcCtrl.get(), &tcQuorDevice::status,
                         [this](tcDeviceStatus::teStatus aeStatus, QString arMsg) { mvStatus.push_back({ int(aeStatus), arMsg }); });
        QObject::connect(mcCtrl.get(), &tcTempCtrlInterface::sig_updateTempCtrl_status,
                         [this](tnSystem::teTempCtrlType) { ++mnUpdates; });
        return *mcCtrl;
    }

    // An enabled cuvette controller connected to the simulator.
    tcTempCtrlInterface& connectedCtrl(const QString& arModel = "5R6-912")
    {
        // Without this key the port opens but nothing is written or polled.
        setKey("TempCtrlCuvette/enabled", true);
        tcTempCtrlInterface& ctrl = makeCtrl(tnSystem::eCuvetteTempCtrl, arModel);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a reference.
        EXPECT_TRUE(ctrl.setPort(QString::fromStdString(mcSim->portPath())));
        // Drops the probe and the start-up writes from the log, so request counts in the tests
        // begin at zero. A test about the connection's own traffic has to use makeCtrl() and
        // setPort() instead.
        mcSim->clearLog();
        return ctrl;
    }

    // For the exchanges a test leaves unanswered: each fails after the short limit.
    static void expectUnanswered(tcTempCtrlInterface& arCtrl) { arCtrl.setReplyTimeoutMs(kShortReplyMs); }

    // The poll timer stopped, so only the test's own polls read the controller.
    static void stopPollTimer(tcTempCtrlInterface& arCtrl)
    {
        for (QTimer* timer : arCtrl.findChildren<QTimer*>())
            timer->stop();
    }

    // One poll, started as the timer does, and waited for.
    static void pollOnce(tcTempCtrlInterface& arCtrl)
    {
        arCtrl.slot_timeout();
        // ASSERT leaves only this helper; after a time-out the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(waitUntil([&] { return !arCtrl.isPolling(); }));
    }

    QString writeFile(const QString& arName, const QString& arText)
    {
        // Replaces a file of the same name. The text is flushed when the local QFile is destroyed
        // on return, so the path can be read at once.
        const QString path = mcDir.filePath(arName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        file.write(arText.toLatin1());
        return path;
    }

    // Whether the controller's one-second poll timer runs: without it nothing polls.
    static bool pollTimerRuns(const tcTempCtrlInterface& arCtrl)
    {
        const QList<QTimer*> timers = arCtrl.findChildren<QTimer*>();
        return std::any_of(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive() && t->interval() == 1000; });
    }

    // The command codes of the requests the simulator received, in order.
    std::vector<std::string> requestCodes()
    {
        // In "*0010000009ceb2" the code "10" stands at positions 3 and 4, after the star and two
        // zeros. A request too short to hold a code is kept whole, so it shows up in a failed
        // comparison instead of making substr throw.
        std::vector<std::string> codes;
        for (const std::string& request : mcSim->requests())
            codes.push_back(request.size() >= 5 ? request.substr(3, 2) : request);
        return codes;
    }

    // Declared first and therefore destroyed last, after the objects that may use files in the
    // directory.
    QTemporaryDir mcDir;
    std::unique_ptr<tcTempCtlSim> mcSim;
    std::unique_ptr<tcTempCtrlInterface> mcCtrl;
    // Tests that count entries, rather than look at the last one, clear this first.
    std::vector<tsStatus> mvStatus;
    int mnUpdates = 0;
};

// A frame is "*00", the two-digit code, the value as eight hex digits, a checksum and a carriage
// return. The checksum is the low byte of the sum of the characters after the star: for code 05
// and value 0, eleven '0' and one '5' give 0x245, so "45". Negative values go out in two's
// complement, -5 as fffffffb.
TEST(TempCtrlProtocol, FramesMatchTheControllersFormat)
{
    struct { const char* mpCmd; int mnValue; const char* mpFrame; } cases[] = {
        { "05", 0, "*00050000000045\r" },
        { "10", 2510, "*0010000009ceb2\r" },
        { "10", -5, "*0010fffffffbed\r" },
        { "1d", 1, "*001d0000000176\r" },
        { "10", 3730, "*001000000e9281\r" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tcTempCtrlInterface::buildFrame(c.mpCmd, c.mnValue), QString(c.mpFrame)) << c.mpCmd << " " << c.mnValue;
}

// Hex digits count in either case, and a trailing caret is ignored. Unreadable or empty text gives
// 0, the same as a real zero, so the result alone does not show that a field was bad.
TEST(TempCtrlProtocol, ValueFieldsReadAsTwosComplementHex)
{
    EXPECT_EQ(tcTempCtrlInterface::convertStr("fffffffb"), -5);
    EXPECT_EQ(tcTempCtrlInterface::convertStr("000009ce^"), 2510);
    EXPECT_EQ(tcTempCtrlInterface::convertStr("000009CE"), 2510);
    EXPECT_EQ(tcTempCtrlInterface::convertStr("XXXXXXXX"), 0);
    EXPECT_EQ(tcTempCtrlInterface::convertStr(""), 0);
}

// Only the exact, case-sensitive "5R6-912" selects the finer scale. Other texts, the empty one and
// "5r6-912" included, get 100 and 6.83. On the finer scale a raw temperature of 25000 is 25
// degrees.
TEST(TempCtrlProtocol, ModelsSetTheirDivisors)
{
    struct { const char* mpModel; double mdTemp; double mdOutput; } cases[] = {
        { "5R6-912", 1000.0, 54.61 }, { "5R6-900", 100.0, 6.83 }, { "", 100.0, 6.83 }, { "5r6-912", 100.0, 6.83 },
    };
    for (const auto& c : cases) {
        tcTempCtrlInterface ctrl(tnSystem::eVialTempCtrl);
        ctrl.setModel(c.mpModel);
        EXPECT_DOUBLE_EQ(ctrl.temperatureDivisor(), c.mdTemp) << c.mpModel;
        EXPECT_DOUBLE_EQ(ctrl.outputDivisor(), c.mdOutput) << c.mpModel;
        EXPECT_EQ(ctrl.model(), QString(c.mpModel));
    }
}

TEST_F(TempCtrlTest, FullOutputReadsAsHundredPercentOnBothModels)
{
    mcSim->clock().hold();   // the block stays where it is set while the test reads it
    // Simulator and controller have to switch model together. Full output on a "5R6-912" is raw
    // 5461, which 54.61 turns into 100 %; the other divisor, 6.83, would make it about 800 %.
    for (bool model912 : { false, true }) {
        mcSim->setModel912(model912);
        setKey("TempCtrlCuvette/SetTemp", 40.0);
        tcTempCtrlInterface& ctrl = connectedCtrl(model912 ? "5R6-912" : "5R6-900");
        // Set after connecting, when the set point of 40 has already been written, so the gap of
        // 20 degrees is there when the poll reads the output.
        mcSim->setTemperature(20.0); // set point 40: full output
        pollOnce(ctrl);
        EXPECT_NEAR(ctrl.outputPercent(), 100.0, 0.05) << model912;
        EXPECT_NEAR(ctrl.temperature(), 20.0, 0.5) << model912;
        EXPECT_DOUBLE_EQ(ctrl.voltage(), 12.0);
    }
}

// Register 0x10 is written twice, 2000 from the init file and then 3730 from the settings, so the
// settings win where both name a register. The set point goes out in hundredths of a degree even
// on the "5R6-912", whose readings come in thousandths.
TEST_F(TempCtrlTest, ConnectingProbesThenAppliesInitFileAndSettingsInOrder)
{
    setKey("TempCtrlCuvette/ControllerInitFile", writeFile("init.ini", "10=2000\n17=5\n"));
    setKey("TempCtrlCuvette/SetTemp", 37.3);
    setKey("TempCtrlCuvette/NormalStatus", "0x0a");
    setKey("TempCtrlCuvette/enabled", true);
    tcTempCtrlInterface& ctrl = makeCtrl();
    ASSERT_TRUE(ctrl.setPort(QString::fromStdString(mcSim->portPath())));
    // front() on an empty vector is undefined, so the test stops here if nothing was sent.
    ASSERT_FALSE(mcSim->requests().empty());
    EXPECT_EQ(mcSim->requests().front(), "*00050000000045");
    const std::vector<std::pair<int, int32_t>> expected = {
        { 0x10, 2000 }, { 0x17, 5 }, { 0x10, 3730 }, { 0x11, 180 }, { 0x12, 60 }, { 0x13, 1 }, { 0x16, 2500 },
    };
    EXPECT_EQ(mcSim->writes(), expected); // 37.3 goes out rounded as 3730; output enable is left alone
    EXPECT_EQ(ctrl.portResult(), 1);
    EXPECT_EQ(ctrl.normalStatusMask(), 10);
    EXPECT_TRUE(ctrl.isEnabled());
    EXPECT_EQ(ctrl.infoText(), QString("Port: %1<br>").arg(QString::fromStdString(mcSim->portPath())));
}

// Only the enabled key is written, so the expected values are the built-in defaults of each type.
// The vial type differs in four of its five writes: for example 2510 for the set point and 5000,
// not 2500, for register 0x16.
TEST_F(TempCtrlTest, EachTypeReadsItsOwnGroupAndDefaults)
{
    struct
    {
        tnSystem::teTempCtrlType meType;
        const char* mpGroup;
        std::vector<std::pair<int, int32_t>> mvWrites;
    } cases[] = {
        { tnSystem::eCuvetteTempCtrl, "TempCtrlCuvette", { { 0x10, 2500 }, { 0x11, 180 }, { 0x12, 60 }, { 0x13, 1 }, { 0x16, 2500 } } },
        { tnSystem::eVialTempCtrl, "TempCtrlVial", { { 0x10, 2510 }, { 0x11, 200 }, { 0x12, 100 }, { 0x13, 1 }, { 0x16, 5000 } } },
        { tnSystem::eWetCellTempCtrl, "TempCtrlWetCell", { { 0x10, 2500 }, { 0x11, 180 }, { 0x12, 60 }, { 0x13, 1 }, { 0x16, 2500 } } },
    };
    for (const auto& c : cases) {
        // Removes the previous type's group, so a controller that read the wrong group would find
        // itself disabled and write nothing.
        QFile::remove(gsSettingsFile);
        setKey(QString("%1/enabled").arg(c.mpGroup), true);
        // Cleared before the port opens, because the writes under test are the ones made while
        // connecting.
        mcSim->clearLog();
        tcTempCtrlInterface& ctrl = makeCtrl(c.meType);
        ASSERT_TRUE(ctrl.setPort(QString::fromStdString(mcSim->portPath()))) << c.mpGroup;
        EXPECT_TRUE(ctrl.isEnabled()) << c.mpGroup;
        EXPECT_EQ(mcSim->writes(), c.mvWrites) << c.mpGroup;
        EXPECT_EQ(ctrl.normalStatusMask(), 10) << c.mpGroup;
    }
}

// The prefix picks the base: 0x for hex, a leading zero for octal, otherwise decimal. "010" is
// therefore 8, and padding a decimal mask with a zero changes its value.
TEST_F(TempCtrlTest, NormalStatusReadsWithCPrefixes)
{
    struct { const char* mpText; int mnMask; } cases[] = { { "0x0a", 10 }, { "010", 8 }, { "12", 12 }, { "0xE", 14 } };
    for (const auto& c : cases) {
        setKey("TempCtrlCuvette/NormalStatus", c.mpText);
        EXPECT_EQ(connectedCtrl().normalStatusMask(), c.mnMask) << c.mpText;
    }
}

// portResult() separates the cases: 0 for no port name or no valid answer to the probe, -1 for a
// device that cannot be opened, and 1, seen in other tests, for an open port.
TEST_F(TempCtrlTest, PortFailuresAreReported)
{
    setKey("TempCtrlCuvette/enabled", true);
    tcTempCtrlInterface& ctrl = makeCtrl();

    EXPECT_FALSE(ctrl.setPort(QString()));
    EXPECT_EQ(ctrl.portResult(), 0);
    ASSERT_FALSE(mvStatus.empty());
    EXPECT_EQ(mvStatus.back().mnCode, 3);
    EXPECT_EQ(mvStatus.back().mcText, "Offline");

    EXPECT_FALSE(ctrl.setPort(mcDir.filePath("no-such-tty")));
    EXPECT_EQ(ctrl.portResult(), -1);
    EXPECT_EQ(ctrl.statusText(), "Device not found");
    EXPECT_EQ(ctrl.infoText(), "Not connected.");

    expectUnanswered(ctrl);
    for (auto fault : { tcTempCtlSim::eSilent, tcTempCtlSim::eNoStar, tcTempCtlSim::eShortReply }) {
        // The fault covers one reply, the probe's. A single bad answer is enough to refuse the
        // connection, and no retry follows that would have been answered properly.
        mcSim->setFault(fault, 1);
        EXPECT_FALSE(ctrl.setPort(QString::fromStdString(mcSim->portPath()))) << fault;
        EXPECT_EQ(ctrl.portResult(), 0);
        EXPECT_EQ(mvStatus.back().mnCode, 3);
        EXPECT_EQ(mvStatus.back().mcText, "No Device");
    }
    // Nothing is written to a device until it has answered the probe correctly.
    EXPECT_TRUE(mcSim->writes().empty());
}

TEST_F(TempCtrlTest, SilentControllerAtConnectionTakesTheFullReplyTime)
{
    tcTempCtrlInterface& ctrl = makeCtrl();
    ctrl.setReplyTimeoutMs(2000);
    mcSim->setFault(tcTempCtlSim::eSilent);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(ctrl.setPort(QString::fromStdString(mcSim->portPath())));
    // The 100 ms below the limit allow for timer granularity; a connection that gave up early
    // would still fall short of it.
    EXPECT_GE(timer.elapsed(), 1900);
    EXPECT_EQ(mvStatus.back().mcText, "No Device");
}

// No enabled key is set, so the controller is off by default. The port still opens and reports
// success; only the writes and the timer are left out.
TEST_F(TempCtrlTest, DisabledControllerConnectsButNeitherWritesNorPolls)
{
    tcTempCtrlInterface& ctrl = makeCtrl();
    EXPECT_TRUE(ctrl.setPort(QString::fromStdString(mcSim->portPath())));
    EXPECT_FALSE(ctrl.isEnabled());
    EXPECT_EQ(ctrl.statusText(), "Cuvette Temp Controller disabled");
    EXPECT_FALSE(pollTimerRuns(ctrl));   // nothing will poll it
    EXPECT_TRUE(mcSim->writes().empty());
    EXPECT_EQ(mcSim->readCount(0x01), 0);
}

TEST_F(TempCtrlTest, PollsEverySecondAndReportsTheApproachToTheSetPoint)
{
    // With the clock held, the block warms only through the advance() calls below, so the readings
    // do not depend on how fast the test machine is.
    mcSim->clock().hold();
    mcSim->setTemperature(22.0);
    tcTempCtrlInterface& ctrl = connectedCtrl();
    std::vector<qint64> times;
    std::vector<double> temps;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&ctrl, &tcTempCtrlInterface::sig_updateTempCtrl_status, [&](tnSystem::teTempCtrlType aeType) {
        EXPECT_EQ(aeType, tnSystem::eCuvetteTempCtrl);
        times.push_back(clock.elapsed());
        temps.push_back(ctrl.temperature());
    });
    // The poll runs on a one-second timer; the cuvette warms by one second between two polls.
    const QList<QTimer*> timers = ctrl.findChildren<QTimer*>();
    // Exactly one such timer: a second would double the traffic and shorten the gaps between the
    // updates.
    ASSERT_EQ(std::count_if(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive() && t->interval() == 1000; }), 1);
    for (size_t n = 1; n <= 4; ++n) {
        mcSim->clock().advance(std::chrono::milliseconds(1000));
        ASSERT_TRUE(waitUntil([&] { return times.size() >= n; }));
    }
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 800);   // never sooner than the period
    EXPECT_GT(temps.front(), 22.0);
    EXPECT_LT(temps.back(), 25.01);
    for (size_t i = 1; i < temps.size(); ++i)
        EXPECT_GT(temps[i], temps[i - 1]);
    // Each poll reads alarm word, temperature, second input and output.
    const std::vector<std::string> codes = requestCodes();
    // Guards the slice of four codes below. The log was cleared after connecting, so its first
    // four entries are the first poll.
    ASSERT_GE(codes.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(codes.begin(), codes.begin() + 4), (std::vector<std::string>{ "05", "01", "02", "04" }));
    EXPECT_EQ(mvStatus.back().mnCode, 2);
    EXPECT_TRUE(QRegExp(QString::fromUtf8("T=[0-9.]+\u00b0C Out=-?[0-9]+%")).exactMatch(mvStatus.back().mcText))
        << mvStatus.back().mcText.toStdString();
}

// The alarm bits are those outside the normal pattern: word 0x0e against mask 0x0a leaves 0x04.
// Code 4 is sent only on the poll that first sees them; later polls go back to code 2 and carry
// the alarm as a suffix to the text.
TEST_F(TempCtrlTest, AlarmIsRaisedOnceWhenTheWordLeavesNormal)
{
    setKey("TempCtrlCuvette/NormalStatus", "0x0a");
    tcTempCtrlInterface& ctrl = connectedCtrl();
    // A poll from the timer could use up the one-time alarm message before the test looks at the
    // last status.
    stopPollTimer(ctrl);
    pollOnce(ctrl);
    EXPECT_EQ(mvStatus.back().mnCode, 2);
    EXPECT_EQ(ctrl.alarmStatus(), 0);

    mcSim->setAlarmWord(0x0e);
    pollOnce(ctrl);
    EXPECT_EQ(mvStatus.back().mnCode, 4);
    EXPECT_EQ(mvStatus.back().mcText, "ALARM    e");
    EXPECT_EQ(ctrl.alarmStatus(), 4);
    EXPECT_TRUE(ctrl.statusText().endsWith("% -- ALARM 0x04")) << ctrl.statusText().toStdString();

    pollOnce(ctrl);
    EXPECT_EQ(mvStatus.back().mnCode, 2);
    EXPECT_TRUE(mvStatus.back().mcText.endsWith(" -- ALARM 0x04"));
}

TEST_F(TempCtrlTest, SixFailedExchangesCloseThePortWithoutFalseReadings)
{
    mcSim->setTemperature(24.0);
    mcSim->setRegister(0x10, 2400);
    tcTempCtrlInterface& ctrl = connectedCtrl();
    pollOnce(ctrl);
    const double before = ctrl.temperature();
    const double outputBefore = ctrl.outputPercent();
    ASSERT_NEAR(before, 24.0, 0.1);
    mvStatus.clear();
    mnUpdates = 0;
    mcSim->clearLog();

    // The timer is left running and drives the failures. A poll has four reads, so six failures
    // need more than one poll, and the count has to carry over from one to the next.
    expectUnanswered(ctrl);
    mcSim->setFault(tcTempCtlSim::eSilent);
    ASSERT_TRUE(waitUntil([&] { return ctrl.portResult() == 0; }, 10000));
    EXPECT_EQ(mcSim->requests().size(), 6u);
    ASSERT_FALSE(mvStatus.empty());
    EXPECT_EQ(mvStatus.back().mnCode, 3);
    EXPECT_EQ(mvStatus.back().mcText, "Offline");
    // A failed read returns 0, which does not match the normal mask. Taken as a real alarm word it
    // would raise a false alarm, so none may appear here.
    for (const tsStatus& s : mvStatus)
        EXPECT_NE(s.mnCode, 4) << s.mcText.toStdString();
    EXPECT_GE(mnUpdates, 1);
    EXPECT_DOUBLE_EQ(ctrl.temperature(), before);
    EXPECT_DOUBLE_EQ(ctrl.outputPercent(), outputBefore);
    EXPECT_EQ(ctrl.alarmStatus(), 0);

    // Closed: no more traffic, no more polls.
    EXPECT_FALSE(pollTimerRuns(ctrl));
    EXPECT_EQ(mcSim->requests().size(), 6u);
}

TEST_F(TempCtrlTest, ASilentControllerIsPolledOffTheEventLoopsThread)
{
    tcTempCtrlInterface& ctrl = connectedCtrl();
    // Long enough for the first read to be still waiting when the event loop is checked below.
    ctrl.setReplyTimeoutMs(3000);
    mcSim->setFault(tcTempCtlSim::eSilent);
    ASSERT_TRUE(waitUntil([&] { return !mcSim->requests().empty(); }, 10000)); // the timer's poll began
    // The event loop goes on while the poll waits for the first reply.
    size_t requestsSeen = 0;
    // A zero timer fires only when the event loop runs. If the poll blocked this thread, the loop
    // would come back only after further reads had gone out, and the count would be above 1.
    QTimer::singleShot(0, [&] { requestsSeen = mcSim->requests().size(); });
    ASSERT_TRUE(waitUntil([&] { return requestsSeen > 0; }, 10000));
    EXPECT_EQ(requestsSeen, 1u);
    EXPECT_EQ(ctrl.portResult(), 1);
}

// Closing the port while a poll waits on a silent controller does not wait for the poll: it
// ends after its current exchange, nothing of it is applied, and the next connection follows.
TEST_F(TempCtrlTest, ClosingDuringASilentPollDropsItAndTheNextConnectionFollows)
{
    tcTempCtrlInterface& ctrl = connectedCtrl();
    stopPollTimer(ctrl);
    ctrl.setReplyTimeoutMs(2000);
    // Only the poll's first read stays unanswered; the probe of the next connection has to get its
    // reply.
    mcSim->setFault(tcTempCtlSim::eSilent, 1);
    ctrl.slot_timeout();
    // Makes sure the exchange is under way, so that the close falls in the middle of it.
    ASSERT_TRUE(waitUntil([&] { return !mcSim->requests().empty(); }));
    mvStatus.clear();
    mnUpdates = 0;
    ctrl.closePort();
    EXPECT_EQ(ctrl.portResult(), 0);

    bool answered = false;
    bool opened = false;
    int updatesThen = -1;
    std::vector<tsStatus> statusThen;
    std::vector<std::string> codesThen;
    // Everything is copied at the moment the result arrives. The reopened port starts polling
    // again, and its first updates would otherwise mix with what the dropped poll may have left
    // behind.
    QObject::connect(&ctrl, &tcTempCtrlInterface::sig_portResult, [&](bool abOpen) {
        answered = true;
        opened = abOpen;
        updatesThen = mnUpdates;
        statusThen = mvStatus;
        codesThen = requestCodes();
    });
    // Unlike setPort(), the outcome comes through sig_portResult, so the event loop has to run
    // until then.
    ctrl.requestPort(QString::fromStdString(mcSim->portPath()));
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_TRUE(opened);
    EXPECT_EQ(ctrl.portResult(), 1);
    EXPECT_FALSE(ctrl.isPolling());
    // The closed port's poll sent only its first read; then came the probe and the writes.
    EXPECT_EQ(codesThen, (std::vector<std::string>{ "05", "05", "10", "11", "12", "13", "16" }));
    EXPECT_EQ(updatesThen, 0);
    ASSERT_EQ(statusThen.size(), 2u);   // the close, and the close that starts the connection
    for (const tsStatus& s : statusThen)
        EXPECT_EQ(s.mcText, "Offline");
}

// Code 40 reads back register 0x10, hence 2500. A failed read returns 0, and only failureCount()
// tells it from a real zero; one valid reply sets the count back to 0. Codes that are not two hex
// digits also give 0.
TEST_F(TempCtrlTest, MalformedRepliesAreFailuresAndAValidReplyResetsTheCount)
{
    tcTempCtrlInterface& ctrl = connectedCtrl();
    stopPollTimer(ctrl); // each fault is meant for the test's own exchange
    expectUnanswered(ctrl);
    for (auto fault : { tcTempCtlSim::eSilent, tcTempCtlSim::eShortReply, tcTempCtlSim::eNoCaret,
                        tcTempCtlSim::eNoStar, tcTempCtlSim::eGarbageValue }) {
        mcSim->setFault(fault, 1);
        EXPECT_EQ(ctrl.readCmd("40"), 0) << fault;
        EXPECT_EQ(ctrl.failureCount(), 1) << fault;
        EXPECT_EQ(ctrl.readCmd("40"), 2500) << fault;
        EXPECT_EQ(ctrl.failureCount(), 0) << fault;
    }
    // Upper-case hex digits in a reply are valid, for negative values too.
    mcSim->setFault(tcTempCtlSim::eUpperCase, 1);
    EXPECT_EQ(ctrl.readCmd("80"), 0);
    mcSim->setRegister(0x80, -5);
    mcSim->setFault(tcTempCtlSim::eUpperCase, 1);
    EXPECT_EQ(ctrl.readCmd("88"), -5);
    EXPECT_EQ(ctrl.readCmd("4"), 0);
    EXPECT_EQ(ctrl.readCmd("4g"), 0);
}

// If the old answer were taken for the new one, code 41 would return 2500 instead of 180, and each
// later read could be one answer behind. Input left on the line therefore has to be dropped before
// the next reply is read.
TEST_F(TempCtrlTest, ALateReplyIsNotTakenForTheNextAnswer)
{
    tcTempCtrlInterface& ctrl = connectedCtrl();
    stopPollTimer(ctrl); // so no poll can read the late reply first
    expectUnanswered(ctrl);
    mcSim->holdNextReply();
    EXPECT_EQ(ctrl.readCmd("40"), 0);
    mcSim->releaseHeldReply();
    // the late answer (2500) is now waiting on the line
    ASSERT_TRUE(waitUntil([&] { return mcSim->waitingAtPort() > 0; }));
    EXPECT_EQ(ctrl.readCmd("41"), 180);
    EXPECT_EQ(ctrl.failureCount(), 0);
}

TEST_F(TempCtrlTest, ChecksumErrorAnswersKeepThePortOpenButCarryNoValue)
{
    tcTempCtrlInterface& ctrl = connectedCtrl();
    stopPollTimer(ctrl);
    pollOnce(ctrl);
    const double before = ctrl.temperature();
    // Twelve replies are three polls of four reads, so the faults are used up exactly when the
    // queued polls end and getTemp() below gets a real answer.
    mcSim->setFault(tcTempCtlSim::eChecksumError, 12);
    mvStatus.clear();
    for (int i = 0; i < 3; ++i)
        ctrl.slot_timeout();   // queued one after the other
    ASSERT_TRUE(waitUntil([&] { return !ctrl.isPolling(); }));
    EXPECT_EQ(ctrl.portResult(), 1);
    // A checksum complaint is still an answer from a live controller, so it does not count towards
    // the six failures that close the port.
    EXPECT_EQ(ctrl.failureCount(), 0);
    EXPECT_DOUBLE_EQ(ctrl.temperature(), before);
    ASSERT_EQ(mvStatus.size(), 3u);
    for (const tsStatus& s : mvStatus)
        EXPECT_EQ(s.mnCode, 2) << s.mcText.toStdString();
    EXPECT_EQ(ctrl.getTemp(), 25.0);
}

TEST_F(TempCtrlTest, WritesSucceedOnlyWhenTheControllerEchoesTheValue)
{
    tcTempCtrlInterface& ctrl = connectedCtrl();
    stopPollTimer(ctrl); // each fault is meant for the test's own exchange
    EXPECT_TRUE(ctrl.writeCmd("10", 2510));
    EXPECT_EQ(mcSim->registerValue(0x10), 2510);
    EXPECT_TRUE(ctrl.setTemp(37.3));
    EXPECT_EQ(mcSim->requests().back(), "*001000000e9281");
    EXPECT_DOUBLE_EQ(ctrl.getTemp(), 37.3);
    // Volts go out as whole millivolts, 2.345 as 2345.
    EXPECT_TRUE(ctrl.setSwitchVolt(2.345));
    EXPECT_EQ(mcSim->registerValue(0x16), 2345);
    // Any non-zero value is expected to be stored as 1; 7 stands for the out-of-range case.
    EXPECT_TRUE(ctrl.setOutputEnable(7));
    EXPECT_EQ(ctrl.getOutputEnable(), 1);

    expectUnanswered(ctrl);
    for (auto fault : { tcTempCtlSim::eSilent, tcTempCtlSim::eWrongEcho, tcTempCtlSim::eChecksumError,
                        tcTempCtlSim::eShortReply }) {
        mcSim->setFault(fault, 1);
        // The value 0 is the hard case: an unreadable reply also converts to 0 and would look like
        // a correct echo if only the numbers were compared.
        EXPECT_FALSE(ctrl.writeCmd("10", 0)) << fault;
    }
    EXPECT_FALSE(ctrl.writeCmd("100", 1));
    // In hundredths this is 1e14, far beyond the 32-bit value field, so it has to be refused and
    // not sent cut short.
    EXPECT_FALSE(ctrl.setTemp(1e12));
}

// Three lines are good: a code of two hex digits in either case, one '=' and a whole number, with
// spaces around them allowed. The rest are skipped one by one, such as "12" without a value,
// "11=150=3" with two signs and "100=3" with a three-digit code, and the lines after them still
// count.
TEST_F(TempCtrlTest, InitFileSendsOnlyWellFormedLines)
{
    tcTempCtrlInterface& ctrl = connectedCtrl();
    const QString path = writeFile("init.txt",
                                   "[InitializationSettings]\n# comment\n10=2500\n12\n11=150=3\n\n"
                                   "ZZ=5\n100=3\n10=abc\n1D=1\n d4 = -7 \n");
    ctrl.writeControllerInitFile(path);
    const std::vector<std::pair<int, int32_t>> expected = { { 0x10, 2500 }, { 0x1d, 1 }, { 0xd4, -7 } };
    EXPECT_EQ(mcSim->writes(), expected);
    mcSim->clearLog();
    ctrl.writeControllerInitFile(mcDir.filePath("missing.txt"));
    EXPECT_TRUE(mcSim->requests().empty());
}

// The register dump, read back by a plain line reader.
std::map<QString, QString> readDump(const QString& arPath)
{
    // Stays empty if the file cannot be opened, so callers check the size before using at(), which
    // throws on a missing key. A repeated key keeps its last value.
    std::map<QString, QString> keys;
    QFile file(arPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QTextStream in(&file);
    QString group;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith('['))
            group = line;
        else if (group == "[InitializationSettings]" && line.contains('='))
            keys[line.section('=', 0, 0)] = line.section('=', 1);
    }
    return keys;
}

// The dump names registers by the code that writes them, hex on the left and decimal on the right,
// which is the form the init file takes. Taking it costs one read for each of the 59 registers and
// writes nothing.
TEST_F(TempCtrlTest, RegisterDumpReplaysAsTheSameWrites)
{
    const std::map<int, int32_t> custom = { { 0x17, 7 }, { 0x80, -5 }, { 0xc7, 1234 }, { 0xd4, 9 }, { 0x21, 42 }, { 0x1e, 3 } };
    for (const auto& r : custom)
        mcSim->setRegister(r.first, r.second);
    tcTempCtrlInterface& ctrl = connectedCtrl();
    const QString path = mcDir.filePath("dump.ini");
    ctrl.saveRegistersToFile(path);
    EXPECT_EQ(mcSim->requests().size(), 59u);
    EXPECT_TRUE(mcSim->writes().empty());

    const std::map<QString, QString> dump = readDump(path);
    ASSERT_EQ(dump.size(), 59u);
    EXPECT_EQ(dump.at("10"), "2500");
    EXPECT_EQ(dump.at("80"), "-5");
    EXPECT_EQ(dump.at("c7"), "1234");
    EXPECT_EQ(dump.at("21"), "42");
    std::vector<std::pair<int, int32_t>> expected;
    for (const auto& entry : dump)
        expected.emplace_back(entry.first.toInt(nullptr, 16), entry.second.toInt());

    // A fresh controller given the dump as its init file.
    mcCtrl.reset();
    // A new simulator no longer has the custom values set above, so they can only come back
    // through the replay.
    mcSim.reset(new tcTempCtlSim(true));
    ASSERT_TRUE(mcSim->start());
    tcTempCtrlInterface& replay = connectedCtrl();
    replay.writeControllerInitFile(path);
    std::vector<std::pair<int, int32_t>> writes = mcSim->writes();
    // The order of the lines in the dump does not matter here. Sorting pairs, instead of filling a
    // map, keeps a register written twice visible as an extra entry.
    std::sort(writes.begin(), writes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(writes, expected);
    for (const auto& r : custom)
        EXPECT_EQ(mcSim->registerValue(r.first), r.second);
}

TEST_F(TempCtrlTest, RegisterDumpLeavesOutRegistersThatCouldNotBeRead)
{
    tcTempCtrlInterface& ctrl = connectedCtrl();
    stopPollTimer(ctrl);
    const QString path = mcDir.filePath("dump.ini");
    // An older dump at the same path must be replaced as a whole: a leftover "10=1" would pass for
    // a reading of the register that failed.
    writeFile("dump.ini", "[InitializationSettings]\n10=1\n11=1\n");
    expectUnanswered(ctrl);
    mcSim->setFault(tcTempCtlSim::eSilent, 1); // the first read, set temperature, goes unanswered
    ctrl.saveRegistersToFile(path);
    const std::map<QString, QString> dump = readDump(path);
    // One less than the full 59. The failed register is left out instead of being saved as 0,
    // which a later replay would write to the controller.
    EXPECT_EQ(dump.size(), 58u);
    EXPECT_EQ(dump.count("10"), 0u);
    EXPECT_EQ(dump.at("11"), "180");
}

TEST_F(TempCtrlTest, TextsAndControls)
{
    tcTempCtrlInterface& ctrl = makeCtrl(tnSystem::eVialTempCtrl);
    EXPECT_EQ(ctrl.name(), "VialTEC");
    EXPECT_EQ(ctrl.type(), tnSystem::eVialTempCtrl);
    EXPECT_EQ(tcTempCtrlInterface(tnSystem::eWetCellTempCtrl).name(), "CuvetteTEC");
    EXPECT_EQ(ctrl.portErrorText(), "Invalid device");
    // Created without a parent, so no other widget deletes it and the unique_ptr has to own it.
    std::unique_ptr<QWidget> controls(ctrl.createControlsWidget(nullptr));
    auto* box = qobject_cast<QMessageBox*>(controls.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "No Controls");
    EXPECT_EQ(box->parent(), nullptr);
    EXPECT_EQ(ctrl.statusText(), "Vial Temp Controller disabled");
    // Before the first poll: raw output -5462 on a "5R6-912" reads about -100 %.
    EXPECT_NEAR(ctrl.outputPercent(), -100.0, 0.1);
}
} // namespace
