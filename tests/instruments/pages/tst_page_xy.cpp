// XY settings page and XY debug console against the simulated ESP301 and CONEX controllers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <memory>

#include "pagesTestSupport.h"
#include "tcMainWindowServices.h"
#include "tcSettings.h"
#include "tcSimConex.h"
#include "tcSimEsp301.h"
#include "tcXYCtrlInterface.h"
#include "tcXYCtrlWidget.h"
#include "tcXYDebug.h"
#include "tcXyCtlrWorker.h"

namespace
{
// The main window as far as the XY page needs it: the window that owns the stage.
class tcStageOwner : public QWidget, public tcMainWindowServices
{
public:
    tcXYCtrlInterface* xyInterface() const override { return mpStage; }
    tcXYCtrlInterface* mpStage = nullptr;
};

// Each test gets a temporary settings file and an unconnected stage. The stage is shared between
// mcOwner, which hands it to pages, and the consoles, which take it directly. Simulators are
// locals of the test body, so they are destroyed before TearDown() disconnects the stage.
class XYPageTest : public ::testing::Test
{
protected:
    // The settings file is redirected before the stage is created, so settings used from here on
    // belong to the temporary directory.
    void SetUp() override
    {
        ASSERT_TRUE(mcDir.isValid());
        useSettingsFile(mcDir.filePath("quor.ini"));
        mpStage.reset(new tcXYCtrlInterface);
        mpStage->setReadTimeout(2000);   // the controllers' 30 ms is too short for a busy test machine
        // Only a borrowed pointer: the fixture keeps ownership, and pages reach the stage through
        // tcStageOwner::xyInterface().
        mcOwner.mpStage = mpStage.get();
    }

    // Order matters: disconnect, destroy the stage, then wait for the workers to end before the
    // settings file is switched back. Otherwise a worker from this test could run on into the next
    // one.
    void TearDown() override
    {
        mpStage->reconnect(false);
        mpStage.reset();
        // EXPECT instead of ASSERT, so a worker that is still alive is reported without skipping
        // the clean-up below.
        EXPECT_TRUE(waitUntil([] { return tcXyCtlrWorker::liveCount() == 0; }, 15000));
        tcXYCtrlInterface::workerPool()->waitForDone();
        restoreSettingsFile();
        flushDeferredDeletes();
    }

    // Takes key names without their group: "type" is stored as "xyCtlr/type". The stage loads from
    // the same settings object while the group is still open, so endGroup() has to come after
    // loadSettings().
    void applyStageSettings(const QVariantMap& arKeys)
    {
        tpSettings lpSettings = getSettings();
        lpSettings->beginGroup("xyCtlr");
        for (auto it = arKeys.begin(); it != arKeys.end(); ++it)
            lpSettings->setValue(it.key(), it.value());
        mpStage->loadSettings(lpSettings);
        lpSettings->endGroup();
    }

    // Starts one simulator per axis, each on its own port, and connects the stage to both. A
    // failed ASSERT in here leaves only this helper; the calling test carries on.
    void connectConex(tcSimConex& arX, tcSimConex& arY)
    {
        const std::string lcDir = mcDir.path().toStdString();
        ASSERT_TRUE(arX.start(lcDir + "/ttyCX"));
        ASSERT_TRUE(arY.start(lcDir + "/ttyCY"));
        // Type 1 is the CONEX entry of the page's type box and uses one port key per axis.
        applyStageSettings({ { "type", 1 }, { "portX", QString::fromStdString(arX.portPath()) },
                             { "portY", QString::fromStdString(arY.portPath()) } });
        mpStage->Connect();
        // Being connected is not enough: the axis 2 id must have arrived as well, because tests
        // compare it with the page's labels.
        ASSERT_TRUE(waitUntil([this] { return mpStage->isConnected() && !mpStage->axisId(2).isEmpty(); }, 15000));
    }

    // The ESP301 counterpart of connectConex(): type 0 with a single "port" key, since one
    // controller serves both axes.
    void connectEsp301(tcSimEsp301& arSim)
    {
        ASSERT_TRUE(arSim.start(mcDir.path().toStdString() + "/ttyESP"));
        applyStageSettings({ { "type", 0 }, { "port", QString::fromStdString(arSim.portPath()) } });
        mpStage->Connect();
        ASSERT_TRUE(waitUntil([this] { return mpStage->isConnected() && !mpStage->axisId(2).isEmpty(); }, 15000));
    }

    // Declared first and therefore destroyed last, after the members that may still use files in
    // it.
    QTemporaryDir mcDir;
    std::unique_ptr<tcXYCtrlInterface> mpStage;
    tcStageOwner mcOwner;
};

// The test stores no settings of its own, so the values expected from the page are its defaults,
// and the saved keys show what a CONEX page writes.
TEST_F(XYPageTest, NewSettingsOpenAsConexWithThePageDefaults)
{
    tcXYCtrlWidget page(&mcOwner, true);
    EXPECT_EQ(page.xyInterface(), mpStage.get());
    EXPECT_EQ(page.windowTitle(), "XY Axis Controller");
    EXPECT_EQ(page.groupBoxXY->title(), "XY Axis Controller Settings");
    EXPECT_EQ(page.comboBoxXYType->count(), 2);
    EXPECT_EQ(page.comboBoxXYType->itemText(0), "Newport ESP-301");
    EXPECT_EQ(page.comboBoxXYType->itemText(1), "Newport CONEX");
    EXPECT_EQ(page.comboBoxXYType->currentData().toInt(), 1);
    EXPECT_EQ(page.label_portX->text(), "X Port");
    EXPECT_EQ(page.label_portY->text(), "Y Port");
    EXPECT_EQ(page.comboBoxXYPort_X->itemText(0), "Select a COM port");
    EXPECT_EQ(page.comboBoxXYPort_X->currentIndex(), 0);
    EXPECT_EQ(page.comboBoxXYPort_Y->currentIndex(), 0);
    EXPECT_FALSE(page.groupBoxXY->isChecked());
    EXPECT_EQ(page.spinBoxJogSpeed->value(), 1);
    EXPECT_EQ(page.doubleSpinBoxBacklash1->decimals(), 5);
    EXPECT_EQ(page.doubleSpinBoxBacklash1->suffix(), " mm");
    // Backlash can't be edited for a CONEX; the ESP301 test below expects the same box to be
    // enabled.
    EXPECT_FALSE(page.doubleSpinBoxBacklash1->isEnabled());
    // The limit used when no "xLimit" key is stored; the next test stores 50.0 and expects the box
    // to follow.
    EXPECT_EQ(page.doubleSpinBoxXPos->maximum(), 24.0);
    EXPECT_TRUE(page.lineEditXYInitFile->text().isEmpty());
    EXPECT_FALSE(page.isChanged);

    // isVisible() is false for any child of a window that isn't shown, so the visibility checks
    // mean something only after show().
    page.show();
    EXPECT_TRUE(page.comboBoxXYPort_Y->isVisible());
    EXPECT_FALSE(page.doubleSpinBoxXPos->isVisible());
    EXPECT_FALSE(page.pushButtonHome1->isVisible());

    page.saveSettings();
    // The list comparison is exact and ordered: a key added to saveSettings() must be added here
    // too, at its sorted place. The single "port" key is absent because it belongs to the ESP301.
    const QStringList expected = { "xyCtlr/backlash1", "xyCtlr/backlash2", "xyCtlr/enabled", "xyCtlr/portX",
                                   "xyCtlr/portY", "xyCtlr/speed", "xyCtlr/type", "xyCtlr/xPos",
                                   "xyCtlr/xyInitFile", "xyCtlr/yPos" };
    EXPECT_EQ(iniKeys(gsSettingsFile), expected);
    EXPECT_EQ(iniValue(gsSettingsFile, "xyCtlr/enabled").toBool(), false);
    // Index 0 is the "Select a COM port" prompt; it is saved as an empty string, not as its text.
    EXPECT_EQ(iniValue(gsSettingsFile, "xyCtlr/portX").toString(), "");
}

// Stores keys of both controller types, then checks that an ESP301 page shows its own and leaves
// the CONEX port keys alone when saving.
TEST_F(XYPageTest, Esp301HidesTheYPortAndSavesOnlyItsOwnKeys)
{
    setIniValue(gsSettingsFile, "xyCtlr/type", 0);
    setIniValue(gsSettingsFile, "xyCtlr/port", "ttyNOPE");
    setIniValue(gsSettingsFile, "xyCtlr/portX", "ttyKEEPX");
    // Five decimals, as many as the box keeps; a finer value would be rounded and fail the
    // comparison below.
    setIniValue(gsSettingsFile, "xyCtlr/backlash1", 0.01234);
    setIniValue(gsSettingsFile, "xyCtlr/speed", 7);
    setIniValue(gsSettingsFile, "xyCtlr/enabled", true);
    setIniValue(gsSettingsFile, "xyCtlr/xLimit", 50.0);
    // 40.0 lies above the default maximum of 24.0. A spin box clamps values to its range, so the
    // page must apply xLimit before xPos, or 40.0 would turn into 24.0.
    setIniValue(gsSettingsFile, "xyCtlr/xPos", 40.0);
    setIniValue(gsSettingsFile, "xyCtlr/xyInitFile", "/cfg/xy.ini");
    tcXYCtrlWidget page(&mcOwner, true);
    page.show();
    EXPECT_FALSE(page.comboBoxXYPort_Y->isVisible());
    EXPECT_FALSE(page.label_portY->isVisible());
    EXPECT_EQ(page.label_portX->text(), "Port");
    EXPECT_TRUE(page.doubleSpinBoxBacklash1->isEnabled());
    EXPECT_DOUBLE_EQ(page.doubleSpinBoxBacklash1->value(), 0.01234);
    EXPECT_EQ(page.spinBoxJogSpeed->value(), 7);
    EXPECT_TRUE(page.groupBoxXY->isChecked());
    EXPECT_EQ(page.doubleSpinBoxXPos->maximum(), 50.0);
    EXPECT_EQ(page.doubleSpinBoxXPos->value(), 40.0);
    EXPECT_EQ(page.lineEditXYInitFile->text(), "/cfg/xy.ini");
    // The stored port is not on this system.
    EXPECT_EQ(page.comboBoxXYPort_X->currentIndex(), 0);
    // Filling the widgets from the settings must not count as an edit by the user.
    EXPECT_FALSE(page.isChanged);

    page.saveSettings();
    // With the selection on the prompt, saving replaces "ttyNOPE" with an empty string.
    EXPECT_EQ(iniValue(gsSettingsFile, "xyCtlr/port").toString(), "");
    EXPECT_EQ(iniValue(gsSettingsFile, "xyCtlr/portX").toString(), "ttyKEEPX");
    // "portY" was not stored above, so finding it now would mean the ESP301 page had written a
    // CONEX key.
    EXPECT_FALSE(iniKeys(gsSettingsFile).contains("xyCtlr/portY"));
    EXPECT_EQ(iniValue(gsSettingsFile, "xyCtlr/type").toInt(), 0);
    EXPECT_EQ(iniValue(gsSettingsFile, "xyCtlr/xPos").toDouble(), 40.0);
}

// Each block makes a new page, because isChanged stays set after the first edit and would hide a
// widget that fails to report its own.
TEST_F(XYPageTest, TypedValuesMarkThePageChanged)
{
    // Type 0 makes the last block a real change: new settings open at index 1, and a combo box
    // sends no change signal when set to the index it already has.
    setIniValue(gsSettingsFile, "xyCtlr/type", 0);
    {
        tcXYCtrlWidget page(&mcOwner, true);
        ASSERT_FALSE(page.isChanged);
        page.spinBoxJogSpeed->setValue(3);
        EXPECT_TRUE(page.isChanged);
    }
    {
        tcXYCtrlWidget page(&mcOwner, true);
        page.doubleSpinBoxBacklash2->setValue(0.002);
        EXPECT_TRUE(page.isChanged);
    }
    {
        tcXYCtrlWidget page(&mcOwner, true);
        // insert() counts as an edit and emits textEdited(), which setText() does not.
        page.lineEditXYInitFile->insert("/x.ini");
        EXPECT_TRUE(page.isChanged);
    }
    {
        tcXYCtrlWidget page(&mcOwner, true);
        page.comboBoxXYType->setCurrentIndex(1);
        EXPECT_TRUE(page.isChanged);
    }
}

TEST_F(XYPageTest, NotEditablePageNeverWritesEnabled)
{
    setIniValue(gsSettingsFile, "xyCtlr/enabled", true);
    tcXYCtrlWidget page(&mcOwner, false);
    page.show();
    EXPECT_FALSE(page.groupBoxXY->isEnabled());
    EXPECT_FALSE(page.lineEditXYInitFile->isVisible());
    EXPECT_FALSE(page.toolButtonXYInitFileBrowse->isVisible());
    // Swapped in after the page has loaded. Saving the check state would leave a boolean here, so
    // the text survives only if the key isn't written at all.
    setIniValue(gsSettingsFile, "xyCtlr/enabled", "kept");
    page.saveSettings();
    EXPECT_EQ(iniValue(gsSettingsFile, "xyCtlr/enabled").toString(), "kept");
}

TEST_F(XYPageTest, ConexPageShowsTheControllersBacklashAndPartNumbers)
{
    tcSimConex x(false), y(true);
    connectConex(x, y);
    // connectConex() waits for the ids but not for the backlash, which must be in before the page
    // is built and compared.
    ASSERT_TRUE(waitUntil([this] { return mpStage->backlash(2) > 0.0; }, 15000));
    tcXYCtrlWidget page(&mcOwner, true);
    EXPECT_EQ(page.labelSNX->text(), mpStage->axisId(1));
    EXPECT_EQ(page.labelSNY->text(), mpStage->axisId(2));
    EXPECT_FALSE(page.labelSNY->text().isEmpty());
    EXPECT_NEAR(page.doubleSpinBoxBacklash2->value(), mpStage->backlash(2), 1e-6);
    EXPECT_FALSE(page.doubleSpinBoxBacklash2->isEnabled());
    // Values taken over from the controllers don't mark the page as changed either.
    EXPECT_FALSE(page.isChanged);
}

// A plain QWidget doesn't offer tcMainWindowServices, so the page has no stage. Building it and
// switching the type both ways must work with that null pointer.
TEST_F(XYPageTest, PageWithoutAStageOwnerStillEdits)
{
    QWidget plain;
    tcXYCtrlWidget page(&plain, true);
    EXPECT_EQ(page.xyInterface(), nullptr);
    // The page opens as CONEX, so going to index 0 and back to 1 runs the type change twice.
    page.comboBoxXYType->setCurrentIndex(0);
    page.comboBoxXYType->setCurrentIndex(1);
    EXPECT_TRUE(page.labelSNX->text().isEmpty());
}

// ---- the console ----

TEST_F(XYPageTest, ConsoleSendsConexCommandsToTheirControllerAndShowsTheReply)
{
    tcSimConex x(false), y(true);
    connectConex(x, y);
    // The X worker is past its start-up queries (the version query among them) once it has
    // sent its unhomed controller home: a start-up reply can no longer pass for the console's.
    ASSERT_TRUE(waitUntil([&] { return x.countReceived("1OR4") >= 1; }));
    auto* console = new tcXYDebug(mpStage.get());
    EXPECT_EQ(console->windowTitle(), "XY Controller Debug");
    EXPECT_EQ(console->comboBoxHistory->count(), 1);
    // An empty history still holds this entry, so the count is the number of commands plus one.
    EXPECT_EQ(console->comboBoxHistory->itemText(0), "Clear History");

    // The leading digit selects the axis. "2TP" goes to the Y controller as "1TP", because each
    // CONEX has address 1 on its own port, and the reply is shown with the axis number put back.
    console->lineEditCmd->setText("2TP");
    QTest::keyClick(console->lineEditCmd, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return console->lineEditResult->text().startsWith("2TP"); }, 10000))
        << console->lineEditResult->text().toStdString();
    EXPECT_GE(y.countReceived("1TP"), 1);
    EXPECT_EQ(console->comboBoxHistory->itemText(0), "2TP");

    // Start-up has already sent version queries, so the counts are taken first: one more on X and
    // none on Y shows that the command went out once, to the right controller.
    const int veX = x.countReceived("1VE?");
    const int veY = y.countReceived("1VE?");
    console->lineEditCmd->setText("1VE?");
    QTest::keyClick(console->lineEditCmd, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return console->lineEditResult->text().startsWith("1VE"); }, 10000))
        << console->lineEditResult->text().toStdString();
    EXPECT_EQ(x.countReceived("1VE?"), veX + 1);
    EXPECT_EQ(y.countReceived("1VE?"), veY);
    // The console goes before TearDown() destroys the stage it was given.
    delete console;
}

TEST_F(XYPageTest, ConsoleOnEsp301ShowsTheStatusByteAndSwitchesThePoll)
{
    tcSimEsp301 sim;
    connectEsp301(sim);
    tcXYDebug console(mpStage.get());
    EXPECT_TRUE(console.pushButtonPeriodic->isChecked());
    // The button is checkable: this click turns the stage's periodic status off, and the one at
    // the end turns it back on.
    console.pushButtonPeriodic->click();
    EXPECT_FALSE(mpStage->periodicStatus());

    console.lineEditCmd->setText("TS?");
    QTest::keyClick(console.lineEditCmd, Qt::Key_Return);
    // Waits for any text, since the status reply, unlike a CONEX reply, isn't expected to start
    // with the command.
    ASSERT_TRUE(waitUntil([&] { return !console.lineEditResult->text().isEmpty(); }, 10000));
    EXPECT_FALSE(console.lineEditResult->text().contains('\r'));
    EXPECT_GE(sim.countReceived("TS?"), 1);

    console.pushButtonPeriodic->click();
    EXPECT_TRUE(mpStage->periodicStatus());
}

TEST_F(XYPageTest, ConsoleHistoryIsKeptWithoutRepeatsAndCanBeCleared)
{
    setIniValue(gsSettingsFile, "tcXYDebug/commands", QStringList{ "1TP", "TS?" });
    {
        tcXYDebug console(mpStage.get());
        // Without workers the periodic status counts as on.
        EXPECT_TRUE(console.pushButtonPeriodic->isChecked());
        // Two stored commands plus "Clear History".
        ASSERT_EQ(console.comboBoxHistory->count(), 3);
        EXPECT_EQ(console.comboBoxHistory->itemText(0), "1TP");
        EXPECT_EQ(console.comboBoxHistory->itemText(1), "TS?");
        console.lineEditCmd->setText("TS?");
        QTest::keyClick(console.lineEditCmd, Qt::Key_Return);
        // Repeating a stored command adds nothing and leaves it in place: the list saved below
        // still has "1TP" ahead of "TS?".
        EXPECT_EQ(console.comboBoxHistory->count(), 3);
        console.lineEditCmd->setText("VE?");
        QTest::keyClick(console.lineEditCmd, Qt::Key_Return);
        EXPECT_EQ(console.comboBoxHistory->itemText(0), "VE?");
        // A result for another command is not shown.
        QMetaObject::invokeMethod(mpStage.get(), "result", Q_ARG(QString, "TB?"), Q_ARG(QString, "0, 0, NO ERROR"));
        EXPECT_TRUE(console.lineEditResult->text().isEmpty());
        // The line ending after the command doesn't prevent the match, and the one inside the
        // reply becomes a single space.
        QMetaObject::invokeMethod(mpStage.get(), "result", Q_ARG(QString, "VE?\r\n"), Q_ARG(QString, "ESP301\r\nV3"));
        EXPECT_EQ(console.lineEditResult->text(), "ESP301 V3");
    }
    // Checked after the console is gone. The newest command comes first and the "Clear History"
    // entry isn't stored.
    EXPECT_EQ(iniValue(gsSettingsFile, "tcXYDebug/commands").toStringList(), (QStringList{ "VE?", "1TP", "TS?" }));
    {
        tcXYDebug console(mpStage.get());
        // Emitted by hand because selecting an entry from code doesn't emit activated().
        emit console.comboBoxHistory->activated(QString("1TP"));
        EXPECT_EQ(console.lineEditCmd->text(), "1TP");
        emit console.comboBoxHistory->activated(QString("Clear History"));
        EXPECT_EQ(console.comboBoxHistory->count(), 1);
        // The chosen text is put in the command line even for the clear entry.
        EXPECT_EQ(console.lineEditCmd->text(), "Clear History");
    }
    EXPECT_TRUE(iniValue(gsSettingsFile, "tcXYDebug/commands").toStringList().isEmpty());
}
}
