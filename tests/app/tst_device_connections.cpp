// The window's handling of device connections and status against real devices: the
// simulated gauge on 127.0.0.1 (lasers, channel, gain, the start vote, the tabs, the gauge
// dropped in the middle of a run and back), the Gardasoft simulator, a temperature
// controller on a pseudo-terminal, the thermocouple readings and the camera's restart.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <cstring>

#include "pagesTestSupport.h"
#include "testWait.h"
#include "tcCamInterface.h"
#include "tcKvtImageDecorator.h"
#include "tcLightingIfaceGardasoft.h"
#include "tcPlatformData.h"
#include "tcSettings.h"
#include "tcSimGardasoft.h"
#include "tcSimGauge.h"
#include "tcTempCtlSim.h"
#include "tcTempCtrlInterface.h"
#include "windowPartsRig.h"

namespace
{
const uint8_t cnGetCommInfo = 0x62;

std::vector<uint8_t> commInfoPayload(uint32_t anAddress, uint16_t anPort)
{
    std::vector<uint8_t> lvPayload(56, 0);
    std::memcpy(lvPayload.data() + 4, &anAddress, 4);
    std::memcpy(lvPayload.data() + 16, &anPort, 2);
    return lvPayload;
}

class DeviceConnections : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mcTemp.isValid());
        useSettingsFile(mcTemp.filePath("quor.ini"));
        mpRig.reset(new tsWindowPartsRig(0));
        mpRig->mcMeasurements.enableStartButton(&mcWorkRequest, true);   // a work request is open
    }
    void TearDown() override
    {
        mpRig.reset();
        delete tcOTGInterface::instance();   // its library threads end with it
        mcGauge.stop();
        restoreSettingsFile();
    }
    void connectGauge()
    {
        ASSERT_TRUE(mcGauge.start());
        mcGauge.setReplyPayload(cnGetCommInfo, commInfoPayload(0x7F000001u, mcGauge.port()));
        tcOTGInterface::instance()->ConnectTCP(QStringLiteral("127.0.0.1"), mcGauge.port());
        ASSERT_TRUE(waitUntil([&] { return mpRig->mpIndOTG->isEnabled(); }, 15000));
    }
    int logCount(const QString& arText) const { return mpRig->log().count(arText); }
    // The monitor channel the measurement panel shows, and its limits.
    void showChannel(int anChannel, float anMin, float anMax)
    {
        mpRig->mcParts.mnShowOnMainChannel = anChannel;
        mpRig->mcParts.mnTempMin = anMin;
        mpRig->mcParts.mnTempMax = anMax;
    }

    QTemporaryDir mcTemp;
    QObject mcWorkRequest;
    tcSimGauge mcGauge;
    std::unique_ptr<tsWindowPartsRig> mpRig;
};
}

TEST_F(DeviceConnections, TheGaugeConnectsWithItsLaserChannelAndGainAndTheLightsAndVoteFollow)
{
    tpSettings lpSettings = getSettings();
    lpSettings->setValue("otg/laserOn", true);
    lpSettings->setValue("otg/channel", 2);
    lpSettings->setValue("otg/gain", 5.5);
    lpSettings->sync();
    QPushButton* lpStart = mpRig->mcMeasurements.startButton();
    mpRig->mcMeasurements.enableStartButton(tcOTGInterface::instance(), false);
    EXPECT_FALSE(lpStart->isEnabled());

    connectGauge();
    EXPECT_TRUE(mpRig->mcTabs.isEnabled());
    EXPECT_TRUE(lpStart->isEnabled());
    EXPECT_FALSE(mpRig->mpIndOTG->isFailed());
    ASSERT_TRUE(waitUntil([&] { return mcGauge.sledOn() && mcGauge.channelMask() == 2 && mcGauge.channelGain(1) == 0.5f; }));
    EXPECT_EQ(mpRig->mcEngine.channel(), 1);
    EXPECT_EQ(logCount("Starting OTG"), 1);

    // The alignment panel's laser buttons switch the lasers through the window.
    emit mpRig->mcAlign.EnableAlignment(true);
    ASSERT_TRUE(waitUntil([&] { return mcGauge.tracerOn(); }));
    EXPECT_EQ(logCount("Turning OTG alignment laser on"), 1);
    emit mpRig->mcAlign.EnableSLED(false);
    ASSERT_TRUE(waitUntil([&] { return !mcGauge.sledOn(); }));
    EXPECT_EQ(logCount("Turning OTG measurement laser off"), 1);
    EXPECT_EQ(logCount("Stopping OTG"), 1);
}

TEST_F(DeviceConnections, TheGaugeDroppedMidRunLocksTheTabsButNotCancelAndComesBackWithoutRestartingTheLaser)
{
    getSettings()->setValue("otg/laserOn", true);
    connectGauge();
    ASSERT_TRUE(waitUntil([&] { return mcGauge.sledOn(); }));
    tcMeasurementsDisplay& lrPanel = mpRig->mcMeasurements;
    lrPanel.setMode(1);   // a run is under way
    int lnCancels = 0;
    QObject::connect(&lrPanel, &tcMeasurementsDisplay::sig_stop, [&] { ++lnCancels; });

    mcGauge.dropClient(tcSimGauge::eDropMidFrame);
    ASSERT_TRUE(waitUntil([&] { return !mpRig->mpIndOTG->isEnabled(); }, 15000));
    EXPECT_FALSE(mpRig->mcTabs.isEnabled());
    EXPECT_TRUE(lrPanel.startButton()->isEnabled());   // Cancel stays usable

    // The library connects again by itself.
    ASSERT_TRUE(waitUntil([&] { return mpRig->mpIndOTG->isEnabled(); }, 20000));
    EXPECT_TRUE(mpRig->mcTabs.isEnabled());
    // The connection report has been handled: the laser is switched on at the first one only.
    EXPECT_EQ(logCount("Starting OTG"), 1);

    answerNextModal([](QWidget* apBox) { qobject_cast<QMessageBox*>(apBox)->button(QMessageBox::Yes)->click(); });
    lrPanel.startButton()->click();
    EXPECT_EQ(lnCancels, 1);
    EXPECT_TRUE(lrPanel.startButton()->isEnabled());   // every vote is true again
}

TEST_F(DeviceConnections, GaugeErrorsMarkTheLightOnlyWhileItShowsTheGaugeEnabled)
{
    mpRig->mpIndOTG->setDeviceEnabled(false);
    mpRig->mpDevices->onOTGError("tcOTGInterface: no route");
    EXPECT_FALSE(mpRig->mpIndOTG->isFailed());
    EXPECT_EQ(mpRig->mcStatusBar.currentMessage(), "tcOTGInterface: no route");
    mpRig->mpIndOTG->setDeviceEnabled(true);
    mpRig->mpDevices->onOTGError("tcOTGInterface: no route");
    EXPECT_TRUE(mpRig->mpIndOTG->isFailed());
}

// An error keeps the status bar for its whole time; what comes meanwhile is logged at once
// and shown afterwards (the latest of it); a newer error takes the bar at once.
TEST_F(DeviceConnections, AnErrorKeepsTheStatusBarForItsTime)
{
    tcWindowMessages& lrMessages = mpRig->mcMessages;
    QStatusBar& lrBar = mpRig->mcStatusBar;
    lrMessages.flashMessage("first message");
    EXPECT_EQ(lrBar.currentMessage(), "first message");
    lrMessages.flashMessage("second message");
    EXPECT_EQ(lrBar.currentMessage(), "second message") << "messages replace each other";

    lrMessages.flashError("gauge error");
    lrMessages.flashMessage("later message");
    lrMessages.flashMessage("latest message");
    EXPECT_EQ(lrBar.currentMessage(), "gauge error");
    EXPECT_TRUE(mpRig->mpLog->text().contains("latest message")) << "logged at once";
    lrMessages.flashError("camera error");
    EXPECT_EQ(lrBar.currentMessage(), "camera error") << "a newer error is shown at once";
    lrMessages.flashMessage("after the errors");
    EXPECT_EQ(lrBar.currentMessage(), "camera error");
    ASSERT_TRUE(waitUntil([&] { return lrBar.currentMessage() == "after the errors"; }, 3 * tcWindowMessages::cnShowMs));
    // Once the error's time is over, messages are shown as they come.
    lrMessages.flashMessage("plain again");
    EXPECT_EQ(lrBar.currentMessage(), "plain again");
}

TEST_F(DeviceConnections, ChannelOutsideTheGaugesRangeFallsBackToTheFirst)
{
    getSettings()->setValue("otg/channel", 40);
    mpRig->mpDevices->startOTG(false);
    EXPECT_EQ(mpRig->mcEngine.channel(), 0);
}

TEST_F(DeviceConnections, TheLightingControllerReportsSuccessOrItsFailureOnTheLight)
{
    tcSimGardasoft lcSim;
    ASSERT_TRUE(lcSim.listen());
    getSettings()->setValue("LightingGardasoft/IP", "127.0.0.1");
    mpRig->mcExpert.setChecked(true);
    auto* lpLighting = new tcLightingIfaceGardasoft(mpRig->mpDevices.get());
    lpLighting->setPort(lcSim.port());
    lpLighting->setIntervals(60000, 5000);
    mpRig->mpDevices->setLighting(lpLighting);
    lpLighting->open();
    const QString lcOk = "Connect to Gardasoft Lighting Controller Success";
    ASSERT_TRUE(waitUntil([&] { return mpRig->log().contains(lcOk); }));
    EXPECT_FALSE(mpRig->mpIndLighting->isFailed());
    EXPECT_EQ(mpRig->mcStatusBar.currentMessage(), lcOk);
    // Then the controller's brightness: shown in expert mode, and as the light's tool tip.
    ASSERT_TRUE(waitUntil([&] { return mpRig->mpIndLighting->toolTip() == "Brightness: 50%"; }))
        << mpRig->mpIndLighting->toolTip().toStdString();
    EXPECT_FALSE(mpRig->mcAlign.ui.groupBox_brightness->isHidden());
    lpLighting->close();

    // Refused: the light says why; nothing in the status bar.
    mpRig->mcStatusBar.clearMessage();
    lcSim.refuse();
    lpLighting = new tcLightingIfaceGardasoft(mpRig->mpDevices.get());
    lpLighting->setPort(lcSim.port());
    lpLighting->setIntervals(60000, 5000);
    mpRig->mpDevices->setLighting(lpLighting);
    lpLighting->open();
    ASSERT_TRUE(waitUntil([&] { return mpRig->mpIndLighting->isFailed(); }));
    EXPECT_TRUE(mpRig->mpIndLighting->toolTip().startsWith("Connect to Gardasoft Lighting Controller Failed: "))
        << mpRig->mpIndLighting->toolTip().toStdString();
    EXPECT_TRUE(mpRig->mcStatusBar.currentMessage().isEmpty());
    lpLighting->close();
}

TEST_F(DeviceConnections, ThermocoupleReadingsReachThePanelTheTableAndTheEngine)
{
    showChannel(2, 20.0f, 25.0f);
    mpRig->mpIndTemp->setEnabled(true);
    auto lfUpdate = [](float anShown) {
        tpTemperatureUpdate lpUpdate(new tcTempUpdate);
        lpUpdate->mcTime = QDateTime::currentDateTime();
        lpUpdate->mvSamples = {{1, "Bath", 22.5f}, {2, "Cuvette", anShown}};
        return lpUpdate;
    };
    QLineEdit* lpField = mpRig->mcMeasurements.findChild<QLineEdit*>();
    ASSERT_TRUE(lpField);

    struct tsCase { float mnValue; const char* mpText; bool mbInRange; };
    const tsCase cvCases[] = {
        {22.0f, " 22.000\u00B0C  ", true},
        {25.5f, " 25.500\u00B0C  ", false},
        {-273.0f, "----  ", false},
        {20.0f, " 20.000\u00B0C  ", true},   // the limits themselves are in range
    };
    for (const tsCase& lrCase : cvCases) {
        mpRig->mpDevices->OnTempMonitorData(lfUpdate(lrCase.mnValue));
        EXPECT_EQ(lpField->text(), QString::fromUtf8(lrCase.mpText)) << lrCase.mnValue;
        EXPECT_EQ(lpField->palette().color(QPalette::Active, QPalette::Text),
                  lrCase.mbInRange ? QColor(51, 153, 51) : QColor(255, 51, 0)) << lrCase.mnValue;
        EXPECT_EQ(lpField->palette().color(QPalette::Inactive, QPalette::Text),
                  lpField->palette().color(QPalette::Active, QPalette::Text));
        EXPECT_TRUE(lpField->isEnabled());
        EXPECT_EQ(tcPlatformData::instance()->temperatures().value(2), double(lrCase.mnValue));
    }
    EXPECT_EQ(tcPlatformData::instance()->temperatures().value(1), 22.5);
    EXPECT_EQ(mpRig->mpIndTemp->toolTip(), QString::fromUtf8("Bath: 22.500\u00B0C\nCuvette: 20.000\u00B0C\n"));
    EXPECT_FALSE(mpRig->mpIndTemp->isFailed());

    mpRig->mpDevices->onTempError("Unable to connect to MCC unit id 0");
    EXPECT_TRUE(mpRig->mpIndTemp->isFailed());
    EXPECT_EQ(mpRig->mpIndTemp->toolTip(), "Unable to connect to MCC unit id 0");
    EXPECT_FALSE(lpField->isEnabled());

    // Lost while enabled: warning; a new reading clears it.
    mpRig->mpDevices->OnTempMonitorConnect(false);
    EXPECT_FALSE(mpRig->mpIndTemp->isEnabled());
    EXPECT_EQ(mpRig->mpIndTemp->toolTip(), "Temperature sensors not connected");
    mpRig->mpDevices->OnTempMonitorConnect(true);
    EXPECT_FALSE(mpRig->mpIndTemp->isFailed());
    EXPECT_EQ(mpRig->mpIndTemp->toolTip(), "Temperature sensors connected");
}

// Once the thermocouple monitor is lost (gone, or its readings fail) its last readings are
// no longer the sample's: scans get none, the panel shows none and the temperature gate is
// closed until the shown channel reads again. The controllers' temperatures stay.
TEST_F(DeviceConnections, ALostThermocoupleMonitorLeavesNoStaleTemperaturesAndClosesTheGate)
{
    showChannel(2, 20.0f, 25.0f);
    mpRig->mpIndTemp->setEnabled(true);
    tcPlatformData* lpPlatform = tcPlatformData::instance();
    lpPlatform->setControllerTemperature(9, 36.0);
    auto lfReadings = [] {
        tpTemperatureUpdate lpUpdate(new tcTempUpdate);
        lpUpdate->mcTime = QDateTime::currentDateTime();
        lpUpdate->mvSamples = {{1, "Bath", 22.5f}, {2, "Cuvette", 21.0f}};
        return lpUpdate;
    };
    QLineEdit* lpField = mpRig->mcMeasurements.findChild<QLineEdit*>("lineEditTemp");
    ASSERT_TRUE(lpField);
    struct tsCase
    {
        const char* mpName;
        std::function<void()> mfLose;
    };
    const tsCase cvCases[] = {
        {"monitor gone", [this] { mpRig->mpDevices->OnTempMonitorConnect(false); }},
        {"readings fail", [this] { mpRig->mpDevices->onTempError("Error 5 (no device) reading temperatures"); }},
    };
    for (const tsCase& lrCase : cvCases) {
        SCOPED_TRACE(lrCase.mpName);
        mpRig->mpDevices->OnTempMonitorData(lfReadings());
        mpRig->mcEngine.setTemperatures(lpPlatform->temperatures());   // the window's tick
        ASSERT_TRUE(mpRig->mcEngine.temperatureOk());
        ASSERT_EQ(mpRig->mcEngine.temperatures().value(2), 21.0);
        ASSERT_TRUE(lpField->isEnabled());

        lrCase.mfLose();
        EXPECT_FALSE(lpPlatform->temperatures().contains(1));
        EXPECT_FALSE(lpPlatform->temperatures().contains(2));
        EXPECT_EQ(lpPlatform->temperatures().value(9), 36.0) << "the vial controller's reading stays";
        EXPECT_FALSE(mpRig->mcEngine.temperatures().contains(2)) << "scans are stamped with no stale reading";
        EXPECT_FALSE(mpRig->mcEngine.temperatureOk());
        EXPECT_EQ(lpField->text(), "----  ");
        EXPECT_FALSE(lpField->isEnabled());

        // A new reading of the shown channel opens the gate again.
        mpRig->mpDevices->OnTempMonitorData(lfReadings());
        EXPECT_TRUE(mpRig->mcEngine.temperatureOk());
        EXPECT_EQ(lpPlatform->temperatures().value(2), 21.0);
        EXPECT_TRUE(lpField->isEnabled());
    }
}

// The KVT overlay's wet-cell temperature is the wet-cell controller's, never a thermocouple
// reading that uses the same channel number.
TEST_F(DeviceConnections, TheWetCellTemperatureIsTheControllersNotAThermocouplesOnItsChannel)
{
    tcTempCtlSim lcSim(false);   // the model the interface reads by default
    ASSERT_TRUE(lcSim.start(mcTemp.filePath("ttyWC").toStdString()));
    tcTempCtrlInterface lcCtrl(tnSystem::eWetCellTempCtrl);
    tcMainWindowParts lcParts = mpRig->bareParts();
    lcParts.mpTempCtrlWetCell = &lcCtrl;
    lcParts.mpIndTB = mpRig->mpIndTB;
    tcDeviceConnections lcDevices(lcParts);
    lcDevices.connectDevices();
    ASSERT_TRUE(lcCtrl.setPort(QString::fromStdString(lcSim.portPath())));
    lcSim.setTemperature(35.5);
    lcCtrl.slot_timeout();
    WAIT_TRUE(!lcCtrl.isPolling());
    tcKvtImageDecorator lcOverlay(nullptr, &mpRig->mcFrame);
    const QString lcWetCell = QString("Wetcell Temp = %1 C").arg(lcCtrl.temperature(), 0, 'f', 2);
    ASSERT_EQ(lcOverlay.leftTexts().value(0), lcWetCell);

    tpTemperatureUpdate lpUpdate(new tcTempUpdate);
    lpUpdate->mcTime = QDateTime::currentDateTime();
    lpUpdate->mvSamples = {{8, "CH: 9", 61.25f}};
    lcDevices.OnTempMonitorData(lpUpdate);
    EXPECT_EQ(lcOverlay.leftTexts().value(0), lcWetCell);
    EXPECT_NEAR(tcPlatformData::instance()->temperatures().value(8), lcCtrl.temperature(), 1e-9);
    lcCtrl.closePort();
}

TEST_F(DeviceConnections, ATemperatureControllerAlarmMarksItsLight)
{
    tcTempCtlSim lcSim;
    ASSERT_TRUE(lcSim.start(mcTemp.filePath("ttyTB").toStdString()));
    tcTempCtrlInterface lcCtrl(tnSystem::eCuvetteTempCtrl);
    tcMainWindowParts lcParts = mpRig->bareParts();
    lcParts.mpTempCtrlCuvette = &lcCtrl;
    lcParts.mpIndTB = mpRig->mpIndTB;
    lcParts.mpIndVW = mpRig->mpIndVW;
    tcDeviceConnections lcDevices(lcParts);
    lcDevices.connectDevices();
    ASSERT_TRUE(lcCtrl.setPort(QString::fromStdString(lcSim.portPath())));
    lcSim.setTemperature(35.5);

    lcSim.setAlarmWord(0x10);
    lcCtrl.slot_timeout();
    WAIT_TRUE(!lcCtrl.isPolling());
    EXPECT_TRUE(mpRig->mpIndTB->isFailed());
    EXPECT_FALSE(mpRig->mpIndVW->isFailed());
    EXPECT_EQ(mpRig->mpIndTB->toolTip(), lcCtrl.statusText());
    EXPECT_NEAR(tcPlatformData::instance()->temperatures().value(8), lcCtrl.temperature(), 1e-9);

    lcSim.setAlarmWord(0);
    lcCtrl.slot_timeout();
    WAIT_TRUE(!lcCtrl.isPolling());
    EXPECT_FALSE(mpRig->mpIndTB->isFailed());
    lcCtrl.closePort();
}

TEST_F(DeviceConnections, TheCameraRestartStopsWhenTheCameraGoesOrIsDisabled)
{
    tcCamInterface lcCamera;
    tcMainWindowParts lcParts = mpRig->bareParts();
    lcParts.mpCamera = &lcCamera;
    lcParts.mpIndCamera = mpRig->mpIndCamera;
    tcDeviceConnections lcDevices(lcParts);
    lcCamera.setEnabled(true);

    // No camera is open here, so acquisition cannot start: it is tried again every 100 ms.
    lcDevices.OnCamConnect(true);
    EXPECT_EQ(mpRig->mcStatusBar.currentMessage(), "Failed to start camera");
    EXPECT_TRUE(lcDevices.cameraRetryPending());
    EXPECT_TRUE(mpRig->mpIndCamera->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return mpRig->log().count("Failed to start camera") >= 3; }));

    // The camera is gone: no more attempts.
    mpRig->mpIndCamera->setDeviceEnabled(true);
    lcDevices.OnCamConnect(false);
    EXPECT_FALSE(lcDevices.cameraRetryPending());
    EXPECT_TRUE(mpRig->mpIndCamera->isFailed());
    EXPECT_EQ(mpRig->mpIndCamera->toolTip(), "Camera not connected");

    // A disabled camera is not restarted either.
    lcDevices.OnCamConnect(true);
    ASSERT_TRUE(lcDevices.cameraRetryPending());
    lcCamera.setEnabled(false);
    // The attempt already due finds the camera disabled and arms no other.
    const int lnBefore = mpRig->log().count("Failed to start camera");
    ASSERT_TRUE(waitUntil([&] { return !lcDevices.cameraRetryPending(); }));
    EXPECT_EQ(mpRig->log().count("Failed to start camera"), lnBefore);
}
