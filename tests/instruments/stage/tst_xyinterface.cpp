// The XY stage interface against simulated ESP301 and CONEX controllers:
// settings, initialisation sequences, moves with arrival, position and motor
// reports, reconnection, and the moves of a disabled stage.
#include "stageTestSupport.h"
#include "tcPlatformData.h"
#include "tcPtyPair.h"
#include "tcSettings.h"
#include "tcSimConex.h"
#include "tcSimEsp301.h"
#include "tcXYCtrlConfig.h"
#include "tcXYCtrlInterface.h"
#include "tcXyCtlrWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointF>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Warnings written while it lives (the parsers run in the test's thread).
class tcWarningCapture
{
public:
    // The instance is published before the handler is installed, because Qt takes a plain function
    // and handle() can reach the object only through spCurrent. There is one such pointer, so only
    // one capture may live at a time.
    tcWarningCapture() { spCurrent = this; mpPrevious = qInstallMessageHandler(&tcWarningCapture::handle); }
    // The former handler goes back in before the pointer is cleared, the reverse of the
    // constructor's order, and handle() checks for null besides.
    ~tcWarningCapture() { qInstallMessageHandler(mpPrevious); spCurrent = nullptr; }
    bool contains(const QString &arText) const
    {
        // Qt calls a message handler in whichever thread logs, so a worker may append while the
        // test searches; both sides take the same lock.
        QMutexLocker lcLock(&mcMutex);
        for (const QString &lrLine : mvWarnings) {
            if (lrLine.contains(arText))
                return true;
        }
        return false;
    }

private:
    // Nothing is passed on to mpPrevious: while a capture lives, warnings are only collected and
    // messages of other types are dropped.
    static void handle(QtMsgType aeType, const QMessageLogContext &, const QString &arMsg)
    {
        if (aeType == QtWarningMsg && spCurrent) {
            QMutexLocker lcLock(&spCurrent->mcMutex);
            spCurrent->mvWarnings.append(arMsg);
        }
    }

    static tcWarningCapture *spCurrent;
    QtMessageHandler mpPrevious = nullptr;
    // Mutable, so that the const contains() can lock it.
    mutable QMutex mcMutex;
    QStringList mvWarnings;
};
tcWarningCapture *tcWarningCapture::spCurrent = nullptr;

// One result signal of the interface. The command carries the axis digit as shown to the user,
// which for the CONEX Y controller differs from the digit that was sent.
struct tsResult
{
    QString mcCmd;
    QString mcReply;
};

// The stage on a settings file of its own, with its signals gathered in lists. mcReceiver is the
// context object of the connections and belongs to the test's thread: a signal emitted in that
// thread is recorded at once, one from another thread only when events are processed. This is why
// some tests compare the lists directly after a call and others have to wait.
class InterfaceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mcTemp.isValid());
        mcDir = mcTemp.path().toStdString();
        mcSettingsFile = mcTemp.filePath("quor.ini");
        tcSettings::setSettingsFile(mcSettingsFile);
        mpStage.reset(new tcXYCtrlInterface);
        mpStage->setWaitLimit(20000);
        mpStage->setReadTimeout(2000);   // the controllers' 30 ms is too short for a busy test machine
        QObject::connect(mpStage.get(), &tcXYCtrlInterface::position, &mcReceiver, [this](QPointF acPos) { mvPositions.append(acPos); });
        QObject::connect(mpStage.get(), &tcXYCtrlInterface::connected, &mcReceiver, [this](bool abOk) { mvConnected.append(abOk); });
        QObject::connect(mpStage.get(), &tcXYCtrlInterface::error, &mcReceiver, [this](QString arMsg) { mvErrors.append(arMsg); });
        QObject::connect(mpStage.get(), &tcXYCtrlInterface::result, &mcReceiver,
                         [this](QString arCmd, QString arReply) { mvResults.append({arCmd, arReply}); });
        QObject::connect(mpStage.get(), &tcXYCtrlInterface::xyStatus, &mcReceiver, [this](uchar anByte) { mvStatus.append(anByte); });
        // Only the switching on is recorded, not the end of a motion. Channels count from 0 here:
        // 0 is X and 1 is Y, whereas the commands use the digits 1 and 2.
        QObject::connect(mpStage.get(), &tcXYCtrlInterface::motorOn, &mcReceiver, [this](int anCh, bool abOn) {
            if (abOn)
                mvMotorOnChannels.append(anCh);
        });
    }

    // The simulators are locals of the test body and are already destroyed here, so workers may
    // still be running against ports that have gone.
    void TearDown() override
    {
        mpStage->reconnect(false);
        mpStage.reset();
        // The live count and the worker pool are static and shared by all tests of the process. A
        // worker left over here would disturb the next test, for example one that expects a count
        // of 0 or a free pool.
        EXPECT_TRUE(waitUntil([] { return tcXyCtlrWorker::liveCount() == 0; }));
        tcXYCtrlInterface::workerPool()->waitForDone();
    }

    // Applies the group "xyCtlr" with the given keys, as the main window does.
    void applySettings(const QVariantMap &arKeys)
    {
        // Keys from an earlier call in the same test stay in the file, since this only adds or
        // overwrites. loadSettings() is called while the group is still open, so it sees the keys
        // without the "xyCtlr" prefix.
        tpSettings lpSettings = getSettings();
        lpSettings->beginGroup("xyCtlr");
        for (auto it = arKeys.begin(); it != arKeys.end(); ++it)
            lpSettings->setValue(it.key(), it.value());
        mpStage->loadSettings(lpSettings);
        lpSettings->endGroup();
    }

    // Returns once the port is connected, when the initialisation sequence may still be running. A
    // test that counts commands or moves the stage must also wait for the last line of the
    // sequence, "2BA" with the second backlash. Type and port are inserted last and so replace the
    // same keys in avExtra.
    void connectEsp301(tcSimEsp301 &arSim, QVariantMap avExtra = QVariantMap())
    {
        ASSERT_TRUE(arSim.start(mcDir + "/ttyESP"));
        avExtra.insert("type", 0);
        avExtra.insert("port", QString::fromStdString(arSim.portPath()));
        applySettings(avExtra);
        mpStage->Connect();
        // Both conditions are needed: the state is asked directly, while the signal may still be
        // on its way to the list.
        ASSERT_TRUE(waitUntil([this] { return mpStage->isConnected() && mvConnected.count(true) >= 1; }));
    }

    // Each controller has its own worker and port, and each worker reports its own connection,
    // hence the wait for two signals. As with the ESP301, the initialisation may still be going on
    // afterwards.
    void connectConex(tcSimConex &arX, tcSimConex &arY, QVariantMap avExtra = QVariantMap())
    {
        ASSERT_TRUE(arX.start(mcDir + "/ttyCX"));
        ASSERT_TRUE(arY.start(mcDir + "/ttyCY"));
        avExtra.insert("type", 1);
        avExtra.insert("portX", QString::fromStdString(arX.portPath()));
        avExtra.insert("portY", QString::fromStdString(arY.portPath()));
        applySettings(avExtra);
        mpStage->Connect();
        ASSERT_TRUE(waitUntil([this] { return mpStage->isConnected() && mvConnected.count(true) >= 2; }));
    }

    // The stage reported the target and no axis is moving.
    bool arrivedAt(const QPointF &arTarget) const
    {
        // Position alone is not enough, as an axis can be reported near the target while its
        // motion flag is still set. The return value of motorStates() is true while either axis
        // moves; null is accepted for flags that are not wanted.
        if (mvPositions.isEmpty() || mpStage->motorStates(nullptr, nullptr))
            return false;
        const QPointF lcPos = mvPositions.last();
        // The tolerance applies to each axis by itself: for a target of 1.75, a report of 1.754
        // counts as arrived and one of 1.756 does not.
        return std::fabs(lcPos.x() - arTarget.x()) < 0.005 && std::fabs(lcPos.y() - arTarget.y()) < 0.005;
    }

    bool hasError(const QString &arPart) const
    {
        for (const QString &lrMsg : mvErrors) {
            if (lrMsg.contains(arPart))
                return true;
        }
        return false;
    }

    // Asks the worker for the controller's version and waits for the answer: every line
    // queued on that worker before has then been written and every report before it has come.
    bool barrier(int anWorker)
    {
        // Only results after this index count, so the version reply of the initialisation cannot
        // end the wait early.
        const int lnBefore = mvResults.size();
        // The CONEX query needs the controller's address 1, also for the second worker; its result
        // is then shown as "2VE?". The loop below therefore compares only the end of the command.
        mpStage->sendCommand(mpStage->controllerType() == tcXYCtrlInterface::eESP301 ? "VE?" : "1VE?", anWorker);
        return waitUntil([&] {
            for (int i = lnBefore; i < mvResults.size(); ++i) {
                if (mvResults.at(i).mcCmd.endsWith("VE?") && !mvResults.at(i).mcReply.isEmpty())
                    return true;
            }
            return false;
        });
    }

    // Searches everything since the start of the test, as mvResults is never emptied. The command
    // must match in full but the reply only at its beginning, so an early exchange can satisfy a
    // later check.
    bool hasResult(const QString &arCmd, const QString &arReplyStart) const
    {
        for (const tsResult &lrResult : mvResults) {
            if (lrResult.mcCmd == arCmd && lrResult.mcReply.startsWith(arReplyStart))
                return true;
        }
        return false;
    }

    // Declared first and so destroyed last: the directory holds the settings file and the
    // simulators' port links, and outlives the members that use them.
    QTemporaryDir mcTemp;
    std::string mcDir;
    QString mcSettingsFile;
    std::unique_ptr<tcXYCtrlInterface> mpStage;
    QObject mcReceiver;
    QVector<QPointF> mvPositions;
    QVector<bool> mvConnected;
    QStringList mvErrors;
    QVector<tsResult> mvResults;
    QVector<uchar> mvStatus;
    QVector<int> mvMotorOnChannels;
};

// The commands of a list, in order, without the ones the worker adds itself
// (error clearing, status polls, the queries of a wait).
std::vector<std::string> withoutPolls(const std::vector<std::string> &arAll, bool abConex = false)
{
    // Whole lines are compared, so "1TP?" is dropped as a poll while the initialisation's
    // "1TP?;2TP?" stays. In the same way the CONEX list drops "1TP" but keeps "1TP?".
    static const std::vector<std::string> cvEspPolls{"TB?", "1TP?", "2TP?", "TS?", "TE?", "1MD?", "2MD?"};
    static const std::vector<std::string> cvConexPolls{"1TE", "1TP", "1TS"};
    const std::vector<std::string> &cvPolls = abConex ? cvConexPolls : cvEspPolls;
    std::vector<std::string> lvOut;
    for (const std::string &lrCmd : arAll) {
        if (std::find(cvPolls.begin(), cvPolls.end(), lrCmd) == cvPolls.end())
            lvOut.push_back(lrCmd);
    }
    return lvOut;
}

} // namespace

TEST_F(InterfaceFixture, CommandTextsAndMoveTimeout)
{
    applySettings({{"type", 0}, {"port", ""}});
    // The number is written with six significant digits and without trailing zeros: 12.3456789
    // becomes 12.3457, and a very small value takes the exponent form. Channel -1 leaves the axis
    // digit out.
    EXPECT_EQ(mpStage->formatCommand(1, "PA", 12.5), "1PA12.5\r");
    EXPECT_EQ(mpStage->formatCommand(2, "PR", -0.1), "2PR-0.1\r");
    EXPECT_EQ(mpStage->formatCommand(1, "PA", 0.00001), "1PA1e-05\r");
    EXPECT_EQ(mpStage->formatCommand(1, "PA", 12.3456789), "1PA12.3457\r");
    EXPECT_EQ(mpStage->formatCommand(-1, "VA", 4), "VA4\r");
    // The wait goes in front of the terminator, and a semicolon already there is not doubled.
    EXPECT_EQ(mpStage->appendWaitCommand("2PA-1\r", "WS"), "2PA-1;WS\r");
    EXPECT_EQ(mpStage->appendWaitCommand("2PA-1;", "WS"), "2PA-1;WS\r");
    // Changing the type also changes the terminator, from CR alone to CR LF.
    applySettings({{"type", 1}});
    EXPECT_EQ(mpStage->appendWaitCommand(mpStage->formatCommand(1, "PR", -0.5), "WS"), "1PR-0.5;WS\r\n");

    struct tsCase { int mnSpeed; int mnTimeout; };
    // The timeout is 50 divided by the speed in whole numbers: 50/3 gives 16 and 50/100 gives 0.
    // Zero and negative speeds yield 5000 instead of a division.
    for (const tsCase &lrCase : {tsCase{1, 50}, tsCase{3, 16}, tsCase{0, 5000}, tsCase{-2, 5000}, tsCase{100, 0}}) {
        mpStage->setSpeed(lrCase.mnSpeed);
        EXPECT_EQ(mpStage->moveTimeout(), lrCase.mnTimeout) << lrCase.mnSpeed;
    }
}

TEST_F(InterfaceFixture, ConfigurationAndEnumerationsStartWithTheirValues)
{
    // Numbers that settings files and other components rely on.
    static_assert(tcXYCtrlInterface::eESP301 == 0 && tcXYCtrlInterface::eConex == 1, "controller types");
    // Checked at compile time, so renumbering an enumeration stops the build instead of silently
    // changing the meaning of stored settings.
    static_assert(tcXYCtrlInterface::eXMinus == 1 && tcXYCtrlInterface::eXPlus == 2
                  && tcXYCtrlInterface::eYMinus == 3 && tcXYCtrlInterface::eYPlus == 4, "directions");
    const tcXYCtrlConfig lcConfig;
    EXPECT_TRUE(lcConfig.mbEnabled);
    EXPECT_TRUE(lcConfig.mvPorts.isEmpty());
    EXPECT_EQ(lcConfig.mnBaud, 921600);
    EXPECT_EQ(lcConfig.mcTerminator, "\r\n");
    EXPECT_EQ(lcConfig.mnAxis1, 1);
    EXPECT_EQ(lcConfig.mnAxis2, 2);
    EXPECT_EQ(lcConfig.mnAxis1Ctlr, 0);
    EXPECT_EQ(lcConfig.mnAxis2Ctlr, 1);
    EXPECT_FALSE(lcConfig.mbMotor1On || lcConfig.mbMotor2On);
    EXPECT_EQ(lcConfig.mnSpeed, 1);
    EXPECT_EQ(lcConfig.mnBacklash1, 0.0f);
    EXPECT_EQ(lcConfig.mnBacklash2, 0.0f);
    EXPECT_EQ(lcConfig.mnXLimit, 24.0f);
    EXPECT_EQ(lcConfig.mnYLimit, 24.0f);
    EXPECT_TRUE(lcConfig.mvInitCmds.isEmpty() && lcConfig.mcFirmware.isEmpty() && lcConfig.mvWorkers.isEmpty());
    EXPECT_EQ(lcConfig.mnXPos, 0.0);
    EXPECT_EQ(lcConfig.mnYPos, 0.0);

    // A new interface, before any settings: nothing connected, nothing to poll.
    EXPECT_FALSE(mpStage->isConnected());
    EXPECT_TRUE(mpStage->periodicStatus());
    EXPECT_TRUE(mpStage->ports().isEmpty());
    // Follows from the default speed of 1, as 50/1 is 50.
    EXPECT_EQ(mpStage->moveTimeout(), 50);
    EXPECT_DOUBLE_EQ(mpStage->xLimit(), 24.0);
    // There is no axis 3; an unknown axis number gives 0 rather than an access outside the
    // configuration.
    EXPECT_EQ(mpStage->backlash(3), 0.0);
    EXPECT_EQ(mpStage->statusText(), "Not connected.");
}

TEST_F(InterfaceFixture, DisabledStageEchoesMovesAndQueuesNothing)
{
    applySettings({{"enabled", false}, {"type", 1}});
    EXPECT_FALSE(mpStage->isEnabled());
    mpStage->Connect();   // workers idle with the stage disabled
    mpStage->moveTo(QPointF(3, 4));
    // moveTo() treats the axes one after the other and each echoes the whole position: first the
    // new X with the old Y (3, 0), then (3, 4). The echoes come within the call, so no wait is
    // needed.
    ASSERT_EQ(mvPositions.size(), 2);
    EXPECT_EQ(mvPositions.at(0), QPointF(3, 0));
    EXPECT_EQ(mvPositions.at(1), QPointF(3, 4));
    mpStage->moveXToPos(5);
    EXPECT_EQ(mvPositions.last(), QPointF(5, 4));
    EXPECT_FLOAT_EQ(mpStage->xPos(), 5.0f);
    EXPECT_FALSE(mpStage->isConnected());
    EXPECT_EQ(mpStage->statusHtml(), "Not connected.");
}

// A disabled stage echoes every move at once, also outside the travel; only a target that
// is no number is refused (and the unchanged position echoed), so nobody waits in vain.
TEST_F(InterfaceFixture, DisabledStageEchoesTargetsOutsideTheTravel)
{
    applySettings({{"enabled", false}, {"type", 1}, {"xLimit", 20.0}, {"yLimit", 22.0}});
    mpStage->moveXToPos(20.5f);
    EXPECT_EQ(mvPositions.last(), QPointF(20.5, 0));
    mpStage->moveYToPos(-0.5f);
    EXPECT_EQ(mvPositions.last(), QPointF(20.5, -0.5));
    EXPECT_TRUE(mvErrors.isEmpty());
    // Each axis is judged by itself. X is refused with one error and echoes the old (20.5, -0.5);
    // Y accepts 1 and echoes (20.5, 1). With the two echoes before, that makes four positions.
    mpStage->moveTo(QPointF(std::nan(""), 1));
    ASSERT_EQ(mvErrors.size(), 1);
    EXPECT_TRUE(mvErrors.first().contains("refused"));
    ASSERT_EQ(mvPositions.size(), 4);
    EXPECT_EQ(mvPositions.at(2), QPointF(20.5, -0.5));
    EXPECT_EQ(mvPositions.last(), QPointF(20.5, 1));
    EXPECT_DOUBLE_EQ(mpStage->xLimit(), 20.0);
}

// An enabled stage refuses a target outside the travel at once, with the reason, and sends nothing.
TEST_F(InterfaceFixture, EnabledStageRefusesTargetsOutsideTheTravelAtOnce)
{
    // Connect() is never called: the limits are checked before a command would go to a worker, so
    // the refusal needs no controller.
    applySettings({{"enabled", true}, {"type", 1}, {"xLimit", 20.0}, {"yLimit", 22.0}});
    mpStage->moveXToPos(20.5f);
    ASSERT_EQ(mvErrors.size(), 1);
    EXPECT_EQ(mvErrors.first(), "Move to 20.5 mm refused: outside the travel of 0 to 20 mm");
    mpStage->moveYToPos(-0.5f);
    // Only X adds an error here, the third in all, because 1 lies within Y's travel. The accepted
    // Y move gives no position either: an enabled stage does not echo targets, its positions come
    // from the controller.
    mpStage->moveTo(QPointF(std::nan(""), 1));
    EXPECT_EQ(mvErrors.size(), 3);
    EXPECT_TRUE(mvPositions.isEmpty());
}

TEST_F(InterfaceFixture, UnknownTypeStartsNoWorker)
{
    // 2 is neither of the two controller types. Every call below must cope with a stage that has
    // no worker at all.
    applySettings({{"type", 2}});
    EXPECT_EQ(mpStage->Connect(), 0);
    EXPECT_FALSE(mpStage->isConnected());
    EXPECT_TRUE(mpStage->periodicStatus());
    EXPECT_EQ(tcXyCtlrWorker::liveCount(), 0);
    mpStage->move(tcXYCtrlInterface::eXPlus, 1.0f);   // goes nowhere
    EXPECT_EQ(mpStage->axisId(3), "UNK");
}

TEST_F(InterfaceFixture, Esp301ConnectsWithTheBuiltInSequenceAndReportsItself)
{
    tcSimEsp301 lcSim;
    // Away from zero, so that homing has some way to go and the final position of 0 proves that it
    // took place.
    lcSim.setPosition(1, 0.5);
    lcSim.setPosition(2, 0.3);
    connectEsp301(lcSim, {{"speed", 5}, {"backlash1", 0.01}, {"backlash2", 0.02}});
    // This is the last line of the sequence. Lines are sent in order and each home is waited for,
    // so everything before it has been received and both axes stand when it arrives.
    ASSERT_TRUE(waitUntil([&] { return lcSim.countReceived("2BA0.02") == 1; }));
    // Queries come first, then homing, and only then speed and backlash from the settings. The
    // waits for the homes do not appear because the worker carries them out itself and sends just
    // "1OR4" and "2OR4".
    const std::vector<std::string> lvExpected{"VE?", "1ID?", "2ID?", "1TP?;2TP?", "1MO;1MO?", "2MO;2MO?", "1ba?", "2ba?",
                                              "1OR4", "2OR4", "1VA5", "2VA5", "1BA0.01", "2BA0.02"};
    EXPECT_EQ(withoutPolls(lcSim.received()), lvExpected);
    EXPECT_DOUBLE_EQ(lcSim.position(1), 0.0);   // homed, taking real time at 1 mm/s
    EXPECT_DOUBLE_EQ(lcSim.velocity(2), 5.0);
    EXPECT_DOUBLE_EQ(lcSim.backlash(1), 0.01);
    EXPECT_EQ(mpStage->axisId(1), "UTS100CC");
    EXPECT_EQ(mpStage->axisId(2), "UTS50CC");
    const QString lcHtml = mpStage->statusHtml();
    EXPECT_TRUE(lcHtml.contains("Controller FW: ESP301 Version 3.09 SIM<br>"));
    EXPECT_TRUE(lcHtml.contains("Axis 1: UTS100CC SN B00101_PN:UTS100CC<br>"));
    EXPECT_EQ(mpStage->statusText(), lcHtml);
    // Only the stage's own pool holds threads.
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    EXPECT_GE(tcXYCtrlInterface::workerPool()->activeThreadCount(), 1);
}

TEST_F(InterfaceFixture, OnlyNamedPortsCountAsConfigured)
{
    // ports() lists whatever names are given, while isConfigured() asks for a full set: a CONEX
    // stage with only X named has one port but does not count as configured. A name of blanks is
    // treated like an empty one.
    struct tsCase { QVariantMap mcKeys; QStringList mvPorts; bool mbConfigured; };
    const tsCase cvCases[] = {
        {{{"type", 0}, {"port", ""}}, {}, false},
        {{{"type", 0}, {"port", "  "}}, {}, false},
        {{{"type", 0}, {"port", "/dev/ttyS3"}}, {"/dev/ttyS3"}, true},
        {{{"type", 1}, {"portX", ""}, {"portY", ""}}, {}, false},
        {{{"type", 1}, {"portX", "/dev/ttyS1"}, {"portY", ""}}, {"/dev/ttyS1"}, false},
        {{{"type", 1}, {"portX", "/dev/ttyS1"}, {"portY", "/dev/ttyS2"}}, {"/dev/ttyS1", "/dev/ttyS2"}, true},
        {{{"type", 7}, {"port", "/dev/ttyS3"}}, {}, false},
    };
    for (const tsCase &lrCase : cvCases) {
        tpSettings lpSettings = getSettings();
        // applySettings() does not remove keys, so without this a port of an earlier case would
        // still be there for the next.
        lpSettings->remove("xyCtlr");
        lpSettings->sync();
        applySettings(lrCase.mcKeys);
        EXPECT_EQ(mpStage->ports(), lrCase.mvPorts) << lrCase.mcKeys.value("type").toInt();
        EXPECT_EQ(mpStage->isConfigured(), lrCase.mbConfigured) << lrCase.mvPorts.join(',').toStdString();
    }
}

TEST_F(InterfaceFixture, Esp301AbsoluteAndRelativeMovesArriveWithPositionReports)
{
    tcSimEsp301 lcSim;
    connectEsp301(lcSim, {{"speed", 4}});
    // With no backlash configured the sequence ends in "2BA0", so the controller is through with
    // its initialisation. Positions reported during it are dropped next and cannot be mistaken for
    // those of the move.
    ASSERT_TRUE(waitUntil([&] { return lcSim.countReceived("2BA0") == 1; }));
    mvPositions.clear();
    mpStage->moveTo(QPointF(2.0, 1.0));
    ASSERT_TRUE(waitUntil([&] { return arrivedAt(QPointF(2.0, 1.0)); }));
    EXPECT_NEAR(lcSim.position(1), 2.0, 1e-9);
    EXPECT_NEAR(lcSim.position(2), 1.0, 1e-9);
    // The axes travelled in real time: positions between start and end were reported.
    bool lbBetween = false;
    for (const QPointF &lrPos : mvPositions)
        lbBetween = lbBetween || (lrPos.x() > 0.05 && lrPos.x() < 1.95);
    EXPECT_TRUE(lbBetween);
    EXPECT_GE(lcSim.countReceived("1PA2;WS"), 0);
    // Exactly "1PA2" reaches the controller: a wait belonging to the move is kept by the worker
    // and not sent.
    EXPECT_EQ(lcSim.countReceived("1PA2"), 1);
    EXPECT_EQ(lcSim.countReceived("2PA1"), 1);
    EXPECT_TRUE(mvMotorOnChannels.contains(0));
    EXPECT_TRUE(mvMotorOnChannels.contains(1));

    // The direction becomes the sign of a relative move. From (2, 1), Y goes up by 0.5 to 1.5 and
    // X down by 0.25 to 1.75.
    mpStage->move(tcXYCtrlInterface::eYPlus, 0.5f);
    mpStage->move(tcXYCtrlInterface::eXMinus, 0.25f);
    ASSERT_TRUE(waitUntil([&] { return arrivedAt(QPointF(1.75, 1.5)); }));
    EXPECT_EQ(lcSim.countReceived("2PR0.5"), 1);
    EXPECT_EQ(lcSim.countReceived("1PR-0.25"), 1);
    EXPECT_FLOAT_EQ(mpStage->xPos(), 1.75f);
}

TEST_F(InterfaceFixture, Esp301StatusByteSetsTheMotorFlags)
{
    tcSimEsp301 lcSim;
    connectEsp301(lcSim);
    ASSERT_TRUE(waitUntil([&] { return lcSim.countReceived("2BA0") == 1; }));
    mpStage->sendCommand("1PA6", 0);   // no wait: the status poll sees the motion
    mpStage->sendCommand("2PA6", 0);
    // The status is a character whose low bits tell the moving axes: '3' has both set and '0' has
    // neither. At the default speed of 1 the 6 mm take seconds, long enough for the once-a-second
    // poll to see them.
    ASSERT_TRUE(waitUntil([&] { return mvStatus.contains(uchar('3')); }));
    bool lbX = false, lbY = false;
    EXPECT_TRUE(mpStage->motorStates(&lbX, &lbY));
    EXPECT_TRUE(lbX && lbY);
    mpStage->sendCommand("1MF;2MF", 0);   // stop both
    ASSERT_TRUE(waitUntil([&] { return mvStatus.last() == uchar('0'); }));
    EXPECT_FALSE(mpStage->motorStates(&lbX, nullptr));
    EXPECT_FALSE(lbX);
}

TEST_F(InterfaceFixture, Esp301ErrorRepliesAreLoggedAndStillShown)
{
    tcWarningCapture lcWarnings;
    tcSimEsp301 lcSim;
    connectEsp301(lcSim);
    ASSERT_TRUE(waitUntil([&] { return lcSim.countReceived("2BA0") == 1; }));
    // The status poll sends "TE?" too and would take the queued error away before the test's own
    // query, so polling stops before the error is queued.
    mpStage->setPolling(false);
    lcSim.queueError(7);
    mpStage->sendCommand("TE?", 0);
    ASSERT_TRUE(waitUntil([&] { return hasResult("TE?", "7"); }));
    EXPECT_TRUE(lcWarnings.contains("TE? :ESP301 Error code: 7"));
}

TEST_F(InterfaceFixture, AxisSwapGivesXTheTargetsYAndYItsX)
{
    // hAxis=2 makes the second stage axis the horizontal one. The mapping is read from a file of
    // its own that the settings only name.
    QFile lcMap(mcTemp.filePath("xymap.ini"));
    ASSERT_TRUE(lcMap.open(QIODevice::WriteOnly));
    lcMap.write("[General]\nhAxis=2\n");
    lcMap.close();
    getSettings()->setValue("xyMappingFile", lcMap.fileName());
    tcPlatformData::instance()->loadSettings(tpSettings());
    ASSERT_TRUE(tcPlatformData::instance()->axesSwapped());

    tcSimEsp301 lcSim;
    connectEsp301(lcSim, {{"speed", 10}});
    ASSERT_TRUE(waitUntil([&] { return lcSim.countReceived("2BA0") == 1; }));
    mpStage->moveTo(QPointF(3, 4));
    // Reported positions are those of the stage axes, not swapped back: a target of (3, 4) sends X
    // to 4 and Y to 3, and (4, 3) is what arrives.
    ASSERT_TRUE(waitUntil([&] { return arrivedAt(QPointF(4, 3)); }));
    EXPECT_EQ(lcSim.countReceived("1PA4"), 1);
    EXPECT_EQ(lcSim.countReceived("2PA3"), 1);

    // tcPlatformData is a single instance that outlives the test. The swap has to be taken back,
    // or later tests in the process would run with exchanged axes.
    lcMap.open(QIODevice::WriteOnly | QIODevice::Truncate);
    lcMap.write("[General]\nhAxis=-1\n");
    lcMap.close();
    tcPlatformData::instance()->loadSettings(tpSettings());
    EXPECT_FALSE(tcPlatformData::instance()->axesSwapped());
}

TEST_F(InterfaceFixture, ConexConnectsEachControllerOnceWithItsOwnSequence)
{
    // The argument tells whether the controller is already referenced. X is not and must be homed;
    // Y is, and receives no home.
    tcSimConex lcX(false), lcY(true);
    lcX.setPosition(0.4);
    connectConex(lcX, lcY, {{"speed", 2}});
    ASSERT_TRUE(waitUntil([&] { return lcX.countReceived("1ID?") >= 1 && lcY.countReceived("1ID?") >= 1; }));
    // Nothing more is queued afterwards: the next line on each controller is the barrier's.
    ASSERT_TRUE(barrier(0));
    ASSERT_TRUE(barrier(1));
    // The closing "1VE?" in both lists is the barrier's query. Before it, X receives the full
    // sequence with home and speed, Y only the queries for backlash and identity.
    EXPECT_EQ(withoutPolls(lcX.received(), true), (std::vector<std::string>{"1VE?", "1TP?", "1MM1;1MM?", "1BA?", "1OR4", "1VA2", "1ID?", "1VE?"}));
    EXPECT_EQ(withoutPolls(lcY.received(), true), (std::vector<std::string>{"1BA?", "1ID?", "1VE?"}));
    EXPECT_EQ(lcX.homingCount(), 1);
    // The ready state reached by homing; after a completed move the controller would report 33
    // instead.
    EXPECT_EQ(lcX.state(), 0x32);
    EXPECT_DOUBLE_EQ(lcX.velocity(), 2.0);
    EXPECT_EQ(mpStage->axisId(1), "LTA-HS");
    EXPECT_EQ(mpStage->axisId(2), "LTA-HS");
    // No backlash is configured and the default is 0, so this value can only come from the Y
    // controller's reply to "1BA?".
    EXPECT_NEAR(mpStage->backlash(2), 0.001, 1e-6);
    EXPECT_EQ(mvConnected.count(true), 2);
    // Y exchanges are shown with the axis digit 2.
    EXPECT_TRUE(hasResult("2ID?", "2ID"));
    EXPECT_TRUE(hasResult("2TP", "2TP"));
}

TEST_F(InterfaceFixture, ConexMovesArriveAndYStatusShowsOnChannelTwo)
{
    tcSimConex lcX(true), lcY(true);
    connectConex(lcX, lcY, {{"speed", 3}});
    ASSERT_TRUE(waitUntil([&] { return lcY.countReceived("1ID?") >= 1 && lcX.countReceived("1ID?") >= 1; }));
    mpStage->moveTo(QPointF(1.5, 2.25));
    ASSERT_TRUE(waitUntil([&] { return arrivedAt(QPointF(1.5, 2.25)); }));
    EXPECT_NEAR(lcX.position(), 1.5, 1e-9);
    EXPECT_NEAR(lcY.position(), 2.25, 1e-9);
    EXPECT_EQ(lcX.countReceived("1PA1.5"), 1);
    EXPECT_EQ(lcY.countReceived("1PA2.25"), 1);
    EXPECT_TRUE(hasResult("2TS", "2TS000028"));   // Y moving, shown as axis 2
    EXPECT_TRUE(hasResult("2TS", "2TS000033"));
    EXPECT_TRUE(mvMotorOnChannels.contains(1));

    mpStage->move(tcXYCtrlInterface::eYMinus, 0.25f);
    mpStage->move(tcXYCtrlInterface::eXPlus, 0.5f);
    // X goes from 1.5 up to 2.0 and Y from 2.25 down to 2.0.
    ASSERT_TRUE(waitUntil([&] { return arrivedAt(QPointF(2.0, 2.0)); }));
    EXPECT_EQ(lcY.countReceived("1PR-0.25"), 1);
    EXPECT_EQ(lcX.countReceived("1PR0.5"), 1);

    mpStage->setSpeed(4);
    ASSERT_TRUE(waitUntil([&] { return lcX.velocity() == 4.0 && lcY.velocity() == 4.0; }));
}

TEST_F(InterfaceFixture, InitialisationFileReplacesTheBuiltInPartVerbatim)
{
    const QString lcPath = mcTemp.filePath("xyinit.txt");
    QFile lcFile(lcPath);
    ASSERT_TRUE(lcFile.open(QIODevice::WriteOnly));
    // The comment line and the empty line are left out. A "#" after blanks does not start a
    // comment, so the last line is kept with its blanks and sent as it stands.
    lcFile.write("# stage set-up\n\n1OR4;WS\n1VA2\n  #not a comment\n");
    lcFile.close();
    tcSimConex lcX(false), lcY(true);
    lcX.setPosition(0.2);
    connectConex(lcX, lcY, {{"xyInitFile", lcPath}});
    // The "WS" stays in the stored command and is taken off only when the line is sent, as the
    // simulator's list below shows.
    EXPECT_EQ(mpStage->initCmds(), (QStringList{"1OR4;WS", "1VA2", "  #not a comment"}));
    ASSERT_TRUE(waitUntil([&] { return lcX.countReceived("1ID?") >= 1 && lcY.countReceived("1ID?") >= 1; }));
    // The line with leading spaces has no axis digit: it goes to both controllers.
    EXPECT_EQ(withoutPolls(lcX.received(), true), (std::vector<std::string>{"1OR4", "1VA2", "  #not a comment", "1VA1", "1ID?"}));
    // "1OR4" and "1VA2" are addressed to axis 1 and go to X alone. The speed and identity lines
    // that follow the file's part are still added by the program.
    EXPECT_EQ(withoutPolls(lcY.received(), true), (std::vector<std::string>{"  #not a comment", "1ID?"}));
    EXPECT_EQ(lcY.countReceived("1ID?"), 1);
    EXPECT_EQ(lcY.countReceived("1OR4"), 0);

    // An unreadable file keeps the commands loaded before.
    EXPECT_FALSE(mpStage->loadInitCmds(mcTemp.filePath("missing.txt")));
    EXPECT_TRUE(hasError(mcTemp.filePath("missing.txt") + ":"));
    EXPECT_EQ(mpStage->initCmds().size(), 3);
}

TEST_F(InterfaceFixture, ConexReconnectsWhenTheControllerReturnsWithoutRehoming)
{
    tcSimConex lcX(false), lcY(true);
    connectConex(lcX, lcY, {{"speed", 1}});
    ASSERT_TRUE(waitUntil([&] { return lcX.countReceived("1ID?") >= 1; }));
    ASSERT_EQ(lcX.homingCount(), 1);
    // 3 mm at 1 mm/s take about three seconds, which leaves time to pull the plug during the move.
    mpStage->moveXToPos(3.0f);
    ASSERT_TRUE(waitUntil([&] { return lcX.isMoving(); }));
    lcX.unplug();   // mid-move
    ASSERT_TRUE(waitUntil([&] { return hasError("Failed to open port"); }));
    // One missing controller is enough for the whole stage to count as not connected, although Y
    // is still there.
    EXPECT_FALSE(mpStage->isConnected());
    // Taken before the controller returns, so only a new connection can satisfy the wait below.
    const int lnConnectedBefore = mvConnected.count(true);
    ASSERT_TRUE(lcX.plugIn());
    ASSERT_TRUE(waitUntil([&] { return mvConnected.count(true) > lnConnectedBefore && mpStage->isConnected(); }));
    ASSERT_TRUE(waitUntil([&] { return lcX.countReceived("1TS") >= 1 && lcX.countReceived("1ID?") >= 2; }));
    ASSERT_TRUE(barrier(0));           // the whole sequence of the reconnection has been sent
    EXPECT_EQ(lcX.homingCount(), 1);   // still referenced: no second home
    EXPECT_EQ(lcY.countReceived("1ID?"), 1);   // Y was not touched
    // Positions keep coming and the axis reaches its target.
    ASSERT_TRUE(waitUntil([&] { return !mvPositions.isEmpty() && std::fabs(mvPositions.last().x() - 3.0) < 0.005; }));

    // A controller that lost its reference while away is homed again.
    lcX.unplug();
    // The power cycle happens while the controller is away and costs it its reference. Homing thus
    // depends on the state found on return, not on the reconnection itself.
    lcX.powerCycle();
    ASSERT_TRUE(lcX.plugIn());
    ASSERT_TRUE(waitUntil([&] { return lcX.homingCount() == 2; }));
}

TEST_F(InterfaceFixture, StoppedWorkersNoLongerReachTheInterface)
{
    tcSimEsp301 lcSim;
    connectEsp301(lcSim);
    mpStage->sendCommand("1PA3;WS", 0);   // a worker busy in a wait
    ASSERT_TRUE(waitUntil([&] { return lcSim.isMoving(1); }));
    mpStage->reconnect(false);
    // The counts are taken directly after the stop. Signals of the old workers may still be queued
    // at this point, and none of them may add to the lists later.
    const int lnConnected = mvConnected.count(true);
    const int lnResults = mvResults.size();
    EXPECT_EQ(mvConnected.last(), false);
    EXPECT_TRUE(waitUntil([] { return tcXyCtlrWorker::liveCount() == 0; }, 5000));
    // Whatever the workers posted before they ended is delivered now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(mvConnected.count(true), lnConnected);
    EXPECT_EQ(mvResults.size(), lnResults);
    EXPECT_FALSE(mpStage->isConnected());

    // Connect again at once: a new worker takes the port over.
    mpStage->reconnect(true);
    ASSERT_TRUE(waitUntil([&] { return mvConnected.count(true) > lnConnected; }));
}

TEST_F(InterfaceFixture, SpeedIsOnlyStoredWhileNotConnected)
{
    tcSimEsp301 lcSim;
    ASSERT_TRUE(lcSim.start(mcDir + "/ttyESP"));
    applySettings({{"type", 0}, {"port", QString::fromStdString(lcSim.portPath())}});
    mpStage->setSpeed(4);
    // The stored speed already takes part in the timeout, 50/4 giving 12, although no controller
    // has been told yet.
    EXPECT_EQ(mpStage->moveTimeout(), 12);
    mpStage->Connect();
    ASSERT_TRUE(waitUntil([&] { return lcSim.countReceived("2BA0") == 1; }));
    EXPECT_EQ(lcSim.countReceived("1VA4"), 1);   // from the initialisation only
    // Once connected, a new speed is sent to both axes at once.
    mpStage->setSpeed(7);
    ASSERT_TRUE(waitUntil([&] { return lcSim.countReceived("1VA7") == 1 && lcSim.countReceived("2VA7") == 1; }));
}

TEST_F(InterfaceFixture, ControllerErrorRepliesAreLoggedAndStillShown)
{
    tcWarningCapture lcWarnings;
    tcSimConex lcX(false), lcY(true);
    connectConex(lcX, lcY, {{"xyInitFile", QString()}});
    ASSERT_TRUE(waitUntil([&] { return lcX.countReceived("1ID?") >= 1; }));
    // "@" stands for no error, and such a reply to "1TE" is not logged. The regular polls would
    // otherwise fill the log.
    EXPECT_FALSE(lcWarnings.contains("1TE :CONEX Error code: 1TE@"));
    // The poll also asks "1TE" and could pick up the error before the test does.
    mpStage->setPolling(false);
    lcX.powerCycle();                 // not referenced: the move is refused
    mpStage->sendCommand("1PA3", 0);
    mpStage->sendCommand("1TE", 0);
    ASSERT_TRUE(waitUntil([&] { return hasResult("1TE", "1TEH"); }));
    EXPECT_TRUE(lcWarnings.contains("1TE :CONEX Error code: 1TEH"));

    // The second worker rewrites the address: the log shows the exchange as the controller sees
    // it, with 1, and the result signal shows it with the axis digit 2. Unlike "1TE", this query
    // is logged even when the reply says there is no error.
    mpStage->sendCommand("2TB", 1);   // always logged
    ASSERT_TRUE(waitUntil([&] { return hasResult("2TB", "2TB@"); }));
    EXPECT_TRUE(lcWarnings.contains("1TB :CONEX Error code: 1TB@ No error"));
}
