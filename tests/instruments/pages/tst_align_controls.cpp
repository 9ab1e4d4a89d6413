// The alignment panel against the XY stage interface on a simulated ESP301 controller:
// orientation, jogs (buttons and arrow keys), limits, typed positions, home, brightness,
// lasers, expert mode and its settings.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>

#include <memory>

#include "pagesTestSupport.h"
#include "tcAlignControls.h"
#include "tcCamInterface.h"
#include "tcAravisBackend.h"
#include "tcCameraControls.h"
#include "tcCameraData.h"
#include "tcImageFrame.h"
#include "tcLightingIfaceGardasoft.h"
#include "tcSettings.h"
#include "tcSimEsp301.h"
#include "tcXYCtrlInterface.h"
#include "tcXYDebug.h"
#include "tcXyCtlrWorker.h"

namespace
{
// Joins a real panel and a real stage interface, with settings in a file of the test's own. Tests
// that look at the commands sent call connectAt, which starts the simulated controller, and then
// read the lines it received; the others leave the simulator off and work on the panel alone or on
// a disabled stage.
class AlignControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mcDir.isValid());
        // Comes before the stage and the panel are made, so that whatever they read or write goes
        // to the test's file.
        useSettingsFile(mcDir.filePath("quor.ini"));
        mpStage.reset(new tcXYCtrlInterface);
        mpStage->setReadTimeout(2000);   // the controllers' 30 ms is too short for a busy test machine
        mpPanel.reset(new tcAlignControls);
        mpPanel->setXYInterface(mpStage.get());
        mpPanel->loadSettings(getSettings());
    }

    // Takes things down in order of use: the panel, which holds a plain pointer to the stage, then
    // the connection, then the stage. The settings file is switched back only when both objects
    // are gone.
    void TearDown() override
    {
        mpPanel.reset();
        mpStage->reconnect(false);
        mpStage.reset();
        // EXPECT and not ASSERT, so that the steps below still run when a worker does not finish
        // within 15 seconds.
        EXPECT_TRUE(waitUntil([] { return tcXyCtlrWorker::liveCount() == 0; }, 15000));
        // A worker object can be gone while its pool thread is still returning, so the pool is
        // waited for as well.
        tcXYCtrlInterface::workerPool()->waitForDone();
        restoreSettingsFile();
        flushDeferredDeletes();
    }

    // Writes the axes and any extra keys to an ini file and returns its path; the QSettings object
    // writes the file out when it is destroyed on return. The name comes from the axes, for
    // example xy_-1_2.ini, so a second call with the same axes adds to the same file and keeps the
    // keys already there.
    QString mappingFile(const QVariant& arH, const QVariant& arV, const QVariantMap& arMore = QVariantMap())
    {
        const QString path = mcDir.filePath(QString("xy_%1_%2.ini").arg(arH.toString(), arV.toString()));
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue("hAxis", arH);
        ini.setValue("vAxis", arV);
        for (auto it = arMore.begin(); it != arMore.end(); ++it)
            ini.setValue(it.key(), it.value());
        return path;
    }

    // An ESP301 stage at (x, y), reached at a high speed.
    void connectAt(double adX, double adY, const QVariantMap& arMore = QVariantMap())
    {
        // The simulator starts first, because its port path goes into the settings below.
        ASSERT_TRUE(mcSim.start(mcDir.path().toStdString() + "/ttyESP"));
        tpSettings settings = getSettings();
        // The group stays open until the stage has loaded, so the keys written here and those it
        // reads are both relative to xyCtlr. Entries of arMore land in the same group and can
        // replace the ones set before them.
        settings->beginGroup("xyCtlr");
        settings->setValue("type", 0);
        settings->setValue("port", QString::fromStdString(mcSim.portPath()));
        settings->setValue("speed", 50);
        for (auto it = arMore.begin(); it != arMore.end(); ++it)
            settings->setValue(it.key(), it.value());
        mpStage->loadSettings(settings);
        settings->endGroup();
        // Joined before Connect(), so that no position reported while connecting is missed.
        QObject::connect(mpStage.get(), &tcXYCtrlInterface::position, mpPanel.get(), &tcAlignControls::onXYPosition);
        mpStage->Connect();
        // Connected, and the initialisation sequence sent to its end.
        ASSERT_TRUE(waitUntil([this] { return mpStage->isConnected() && mcSim.countReceived("2BA0") == 1
                                              && mcSim.countReceived("2VA50") == 1; }));
        moveTo(adX, adY);
    }

    void moveTo(double adX, double adY)
    {
        mpStage->moveTo(QPointF(adX, adY));
        // Waits for both axes to be within 0.001 of the target and for motorStates to return
        // false. With the position alone, the next step of a test could begin while the stage
        // still counts as moving.
        ASSERT_TRUE(waitUntil([&] {
            return std::abs(mpStage->xPos() - adX) < 0.001 && std::abs(mpStage->yPos() - adY) < 0.001
                && !mpStage->motorStates(nullptr, nullptr);
        }, 15000)) << mpStage->xPos() << "," << mpStage->yPos();
    }

    // Clicks the button and returns the relative move it sent ("" when none).
    std::string moveOf(QToolButton* apButton)
    {
        // Lines received before the click are skipped, so an earlier jog cannot be taken for this
        // one.
        const size_t before = mcSim.received().size();
        apButton->click();
        // Without the barrier an empty result could simply mean that the line had not arrived yet.
        EXPECT_TRUE(barrier());
        const auto all = mcSim.received();
        for (size_t i = before; i < all.size(); ++i) {
            if (all[i].find("PR") != std::string::npos)
                return all[i];
        }
        return std::string();
    }

    // Asks the controller for its version and waits until it was asked: every line queued
    // before it has then been written.
    bool barrier()
    {
        // Counted first, so that an earlier version query does not end the wait. The method relies
        // on commands being written in the order they were queued.
        const int before = mcSim.countReceived("VE?");
        mpStage->sendCommand("VE?", 0);
        return waitUntil([&] { return mcSim.countReceived("VE?") > before; });
    }

    // Declared before the simulator, so it is destroyed after it: the simulator's port path lies
    // in this folder.
    QTemporaryDir mcDir;
    tcSimEsp301 mcSim;
    std::unique_ptr<tcXYCtrlInterface> mpStage;
    std::unique_ptr<tcAlignControls> mpPanel;
};

TEST_F(AlignControlsTest, OrientationTableWiresButtonsAndBoxes)
{
    // From the middle of the travel no jog runs into a limit. Each case presses left and right,
    // then up and down, so the stage ends where it began.
    connectAt(5.0, 5.0);
    tcAlignControls& panel = *mpPanel;
    // The expected lines below are written for this step.
    EXPECT_EQ(panel.ui.doubleSpinBoxMmPS->value(), 0.1);

    // The number of h and v picks the stage axis, and a minus sign turns its direction round. The
    // strings are the lines each button must send: axis, PR, signed distance.
    struct tsCase
    {
        int h, v;
        const char *left, *right, *up, *down;
    };
    // For hAxis -2, the left button means -0.1 across the screen; the minus sign turns that into
    // +0.1 on axis 2, hence 2PR0.1.
    const tsCase cases[] = {
        { 1, 2, "1PR-0.1", "1PR0.1", "2PR0.1", "2PR-0.1" },
        { -1, 2, "1PR0.1", "1PR-0.1", "2PR0.1", "2PR-0.1" },
        { 1, -2, "1PR-0.1", "1PR0.1", "2PR-0.1", "2PR0.1" },
        { 2, 1, "2PR-0.1", "2PR0.1", "1PR0.1", "1PR-0.1" },
        { -2, -1, "2PR0.1", "2PR-0.1", "1PR-0.1", "1PR0.1" },
    };
    for (const tsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "hAxis " << c.h << " vAxis " << c.v);
        ASSERT_TRUE(panel.setupOrientation(mappingFile(c.h, c.v)));
        EXPECT_TRUE(panel.ui.widgetXYControls->isEnabled());
        EXPECT_EQ(moveOf(panel.ui.toolButtonLeft), c.left);
        EXPECT_EQ(moveOf(panel.ui.toolButtonRight), c.right);
        EXPECT_EQ(moveOf(panel.ui.toolButtonUp), c.up);
        EXPECT_EQ(moveOf(panel.ui.toolButtonDown), c.down);
    }

    // hAxis 2, vAxis 1: the X box shows and moves stage Y, the Y box stage X.
    ASSERT_TRUE(panel.setupOrientation(mappingFile(2, 1)));
    EXPECT_EQ(panel.horizontalRow()[1], 1.0);
    EXPECT_EQ(panel.verticalRow()[0], 1.0);
    EXPECT_EQ(panel.mapPosition(QPointF(3.0, 7.0)), QPointF(7.0, 3.0));
    // Stage X goes to 4 and stage Y to 6, two different values, so a panel that did not swap the
    // axes would show them in the wrong boxes.
    moveTo(4.0, 6.0);
    EXPECT_NEAR(panel.ui.doubleSpinBoxXPos->value(), 6.0, 1e-4);
    EXPECT_NEAR(panel.ui.doubleSpinBoxYPos->value(), 4.0, 1e-4);
    // setValue does not emit editingFinished, which normally follows Enter or the loss of focus,
    // so the test emits it. The X box then sends an absolute move to axis 2.
    panel.ui.doubleSpinBoxXPos->setValue(6.5);
    emit panel.ui.doubleSpinBoxXPos->editingFinished();
    ASSERT_TRUE(waitUntil([&] { return mcSim.countReceived("2PA6.5") == 1; }));
    panel.ui.doubleSpinBoxYPos->setValue(3.5);
    emit panel.ui.doubleSpinBoxYPos->editingFinished();
    ASSERT_TRUE(waitUntil([&] { return mcSim.countReceived("1PA3.5") == 1; }));
}

TEST_F(AlignControlsTest, UnknownOrientationShowsTheConfigurationError)
{
    tcAlignControls& panel = *mpPanel;
    // Each pair has one valid axis and one invalid one; only 1 and 2, with either sign, are
    // accepted. Both places are tried, so neither axis can go unchecked.
    for (const auto& hv : { std::make_pair(0, 2), std::make_pair(3, 2), std::make_pair(1, 0), std::make_pair(1, -3) }) {
        QString text;
        // Queued before the call, because the message box blocks inside setupOrientation until it
        // is answered.
        answerNextModal([&](QWidget* apModal) {
            if (auto* box = qobject_cast<QMessageBox*>(apModal))
                text = box->text();
        });
        EXPECT_FALSE(panel.setupOrientation(mappingFile(hv.first, hv.second)));
        EXPECT_EQ(text, "Configuration error.. unable to\ndetermine XY controller orientation!");
        EXPECT_FALSE(panel.ui.widgetXYControls->isEnabled());
        // These two values tell the refused state from the default one, where element 0 of the row
        // is 1.0.
        EXPECT_EQ(panel.horizontalRow()[0], 0.0);
        EXPECT_EQ(panel.horizontalRow()[2], 1.0);
    }
    // No mapping file: the default orientation.
    EXPECT_TRUE(panel.setupOrientation(mcDir.filePath("missing.ini")));
    // The same result as hAxis 1 and vAxis 2: a missing file is not an error, while a file with
    // wrong axes is.
    EXPECT_EQ(panel.horizontalRow()[0], 1.0);
    EXPECT_EQ(panel.verticalRow()[1], 1.0);
}

TEST_F(AlignControlsTest, CtrlJogsFiveStepsUntilTheNextPlainKeyAndRepeatsAreIgnored)
{
    connectAt(5.0, 5.0);
    tcAlignControls& panel = *mpPanel;
    ASSERT_TRUE(panel.setupOrientation(mappingFile(1, 2)));

    // The event is given straight to the panel, so the test does not depend on keyboard focus.
    // Ctrl makes five steps of 0.1, hence 1PR0.5.
    QKeyEvent ctrlRight(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
    panel.keyPressEvent(&ctrlRight);
    ASSERT_TRUE(waitUntil([&] { return mcSim.countReceived("1PR0.5") == 1; }));
    EXPECT_EQ(panel.jogMultiplier(), 5);
    // A mouse jog keeps the five-fold step.
    EXPECT_EQ(moveOf(panel.ui.toolButtonUp), "2PR0.5");

    // The last argument marks the event as an auto-repeat, as sent while a key is held down. If it
    // were acted on with the old multiplier, the controller would receive 1PR-0.5.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    panel.keyPressEvent(&repeated);
    QKeyEvent plainLeft(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    panel.keyPressEvent(&plainLeft);
    ASSERT_TRUE(waitUntil([&] { return mcSim.countReceived("1PR-0.1") == 1; }));
    // A count of zero proves something only once every line queued so far has been written.
    ASSERT_TRUE(barrier());
    EXPECT_EQ(mcSim.countReceived("1PR-0.5"), 0);
    EXPECT_EQ(panel.jogMultiplier(), 1);
}

TEST_F(AlignControlsTest, JogsStopAtTheTravelLimitsAndTypedPositionsAreBounded)
{
    // X stands at its lower end and Y at its upper limit of 10, so one step left would lead to
    // -0.1 and one step up to 10.1.
    connectAt(0.0, 10.0, { { "xLimit", 30.0 }, { "yLimit", 10.0 } });
    tcAlignControls& panel = *mpPanel;
    ASSERT_TRUE(panel.setupOrientation(mappingFile(1, 2)));
    // Hands the panel the present position directly, so the button states below do not depend on
    // which report came last.
    mpPanel->onXYPosition(QPointF(mpStage->xPos(), mpStage->yPos()));
    EXPECT_FALSE(panel.ui.toolButtonLeft->isEnabled());
    EXPECT_FALSE(panel.ui.toolButtonUp->isEnabled());
    EXPECT_TRUE(panel.ui.toolButtonRight->isEnabled());
    EXPECT_TRUE(panel.ui.toolButtonDown->isEnabled());
    const size_t before = mcSim.received().size();
    // Calls the slots by name, past the disabled buttons: the slots themselves have to refuse the
    // move, since a jog can also come from the keyboard.
    QMetaObject::invokeMethod(&panel, "jogXYLeft");
    QMetaObject::invokeMethod(&panel, "jogXYUp");
    ASSERT_TRUE(barrier());
    for (size_t i = before; i < mcSim.received().size(); ++i)
        EXPECT_EQ(mcSim.received()[i].find("PR"), std::string::npos) << mcSim.received()[i];

    // Each box reaches only the travel of the axis it drives.
    EXPECT_EQ(panel.ui.doubleSpinBoxXPos->maximum(), 30.0);
    EXPECT_EQ(panel.ui.doubleSpinBoxYPos->maximum(), 10.0);
    // The box cuts 80 down to its maximum, so a typed position beyond the travel never becomes a
    // move.
    panel.ui.doubleSpinBoxYPos->setValue(80.0);
    EXPECT_EQ(panel.ui.doubleSpinBoxYPos->value(), 10.0);
    // With the axes swapped the limits swap too: the X box now drives stage Y, with 10, and the Y
    // box stage X, with 30.
    ASSERT_TRUE(panel.setupOrientation(mappingFile(2, 1)));
    EXPECT_EQ(panel.ui.doubleSpinBoxXPos->maximum(), 10.0);
    EXPECT_EQ(panel.ui.doubleSpinBoxYPos->maximum(), 30.0);
}

TEST_F(AlignControlsTest, HomeAsksAndMovesToTheViewsHomeOrTheDefault)
{
    mpStage->setEnabled(false);   // moves are taken as done at once
    tcAlignControls& panel = *mpPanel;
    // Queues the answer to the next question, so it has to be called before the click that opens
    // the box. The text is written through apText while the box is open, so the string must live
    // until then.
    auto answer = [](QMessageBox::StandardButton aeButton, QString* apText) {
        answerNextModal([aeButton, apText](QWidget* apModal) {
            auto* box = qobject_cast<QMessageBox*>(apModal);
            ASSERT_NE(box, nullptr);
            *apText = box->text();
            // The click closes the box itself, so answerQueuedModal finds it answered and does not
            // reject it, which would spoil a Yes.
            box->button(aeButton)->click();
        });
    };
    ASSERT_TRUE(panel.setupOrientation(mappingFile(1, 2)));
    QString text;
    answer(QMessageBox::No, &text);
    panel.ui.toolButtonHome->click();
    EXPECT_EQ(text, "Move to Home Position?");
    EXPECT_EQ(mpStage->xPos(), 0.0f);

    // No view and no home in the mapping file, so the default home of 12, 12 is used.
    answer(QMessageBox::Yes, &text);
    panel.ui.toolButtonHome->click();
    EXPECT_EQ(mpStage->xPos(), 12.0f);
    EXPECT_EQ(mpStage->yPos(), 12.0f);

    tcImageFrame frame;
    // The frame has to be attached before setupOrientation, which stores the home position from
    // the mapping file in it.
    panel.setImageFrame(&frame);
    // The same axes as before, so x1 and x2 are added to the file already written. They become the
    // X and Y of the home position.
    ASSERT_TRUE(panel.setupOrientation(mappingFile(1, 2, { { "x1", 3.0 }, { "x2", 4.5 } })));
    EXPECT_EQ(frame.homePosition(), QPointF(3.0, 4.5));
    answer(QMessageBox::Yes, &text);
    panel.ui.toolButtonHome->click();
    EXPECT_EQ(mpStage->xPos(), 3.0f);
    EXPECT_EQ(mpStage->yPos(), 4.5f);
    panel.onXYPosition(QPointF(3.0, 4.5));
    EXPECT_EQ(frame.xyPosition(), QPointF(3.0, 4.5));
}

TEST_F(AlignControlsTest, BrightnessDisplayAndSlider)
{
    tcAlignControls& panel = *mpPanel;
    tcLightingIfaceGardasoft lighting;
    panel.setLightingInterface(&lighting);
    QSignalSpy sent(&panel, &tcAlignControls::sig_lightingCtrlBrightness_set);

    // Brightness counts tenths of a percent. The text shows them exactly, while the slider rounds
    // to whole percent and stays within 0 to 100: 505 reads 50.5% and puts the slider at 51, and
    // -1 reads -0.1% with the slider at 0.
    struct { int brightness; const char* text; int slider; } cases[] = {
        { 505, "50.5%", 51 }, { 504, "50.4%", 50 }, { -1, "-0.1%", 0 }, { 1000, "100%", 100 }, { 0, "0%", 0 } };
    for (const auto& c : cases) {
        panel.setBrightness(true, c.brightness);
        EXPECT_EQ(panel.ui.lineEdit_brightness->text(), c.text) << c.brightness;
        EXPECT_EQ(panel.ui.verticalSlider_brightness->value(), c.slider) << c.brightness;
    }
    EXPECT_EQ(sent.count(), 0);   // shown values are not sent back
    // A change made on the slider is sent, in tenths again: 37 becomes 370.
    panel.ui.verticalSlider_brightness->setValue(37);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).toInt(), 370);
    EXPECT_EQ(panel.ui.verticalSlider_brightness->maximum(), 100);
}

TEST_F(AlignControlsTest, LaserButtonsSignalAndFollowTheGauge)
{
    tcAlignControls& panel = *mpPanel;
    QSignalSpy align(&panel, &tcAlignControls::EnableAlignment);
    QSignalSpy sled(&panel, &tcAlignControls::EnableSLED);
    panel.ui.toolButtonAlignOn->click();
    panel.ui.toolButtonLaserOn->click();
    ASSERT_EQ(align.count(), 1);
    EXPECT_TRUE(align.at(0).at(0).toBool());
    ASSERT_EQ(sled.count(), 1);
    EXPECT_TRUE(sled.at(0).at(0).toBool());

    tpDataOtg record(new CLOtgData());
    // Bit 4 of the status is the measurement laser and bit 5 the alignment laser. Each record here
    // sets just one of them, so mixed-up bits would show.
    record->status = 1u << 4;   // measurement laser on, alignment laser off
    panel.onOtgData(record);
    EXPECT_FALSE(panel.ui.toolButtonAlignOn->isChecked());
    EXPECT_TRUE(panel.ui.toolButtonLaserOn->isChecked());
    record->status = 1u << 5;
    panel.onOtgData(record);
    EXPECT_TRUE(panel.ui.toolButtonAlignOn->isChecked());
    EXPECT_FALSE(panel.ui.toolButtonLaserOn->isChecked());
    // Still one signal each, from the clicks. A button that follows the gauge must not send a
    // command back, or each record could switch the lasers.
    EXPECT_EQ(align.count(), 1);
    EXPECT_EQ(sled.count(), 1);
}

TEST_F(AlignControlsTest, IconButtonsShowTheirPicturesAndTheLampsLightWhenOn)
{
    tcAlignControls& panel = *mpPanel;
    // Counts the pixels that are not fully transparent, so a missing icon gives 0. The check below
    // asks for more than 30 of the at most 256.
    const auto drawn = [](const QIcon& arIcon, QIcon::State aeState) {
        const QImage lcImage = arIcon.pixmap(QSize(16, 16), QIcon::Normal, aeState).toImage();
        int lnDrawn = 0;
        for (int y = 0; y < lcImage.height(); ++y)
            for (int x = 0; x < lcImage.width(); ++x)
                lnDrawn += qAlpha(lcImage.pixel(x, y)) > 0 ? 1 : 0;
        return lnDrawn;
    };
    for (QAbstractButton* lpButton : std::initializer_list<QAbstractButton*>{
             panel.ui.toolButtonUp, panel.ui.toolButtonDown, panel.ui.toolButtonLeft, panel.ui.toolButtonRight,
             panel.ui.toolButtonHome, panel.ui.mirrorHorizPB, panel.ui.mirrorVertPB, panel.ui.toolButtonAlignOn,
             panel.ui.toolButtonLaserOn})
    {
        SCOPED_TRACE(lpButton->objectName().toStdString());
        EXPECT_GT(drawn(lpButton->icon(), QIcon::Off), 30);
    }
    // Each lamp: grey while off, its own colour while on.
    const auto centre = [](QAbstractButton* apButton, QIcon::State aeState) {
        return QColor(apButton->icon().pixmap(QSize(16, 16), QIcon::Normal, aeState).toImage().pixel(8, 8));
    };
    const QColor lcAlignOff = centre(panel.ui.toolButtonAlignOn, QIcon::Off);
    const QColor lcAlignOn = centre(panel.ui.toolButtonAlignOn, QIcon::On);
    const QColor lcLaserOn = centre(panel.ui.toolButtonLaserOn, QIcon::On);
    EXPECT_EQ(lcAlignOff, centre(panel.ui.toolButtonLaserOn, QIcon::Off));
    // Saturation runs from 0 to 255, so a value below 40 is close to grey. The margins of 60 in
    // the next two checks ask for a clear blue and a clear red without fixing the exact shade.
    EXPECT_LT(lcAlignOff.hsvSaturation(), 40);
    EXPECT_GT(lcAlignOn.blue(), lcAlignOn.red() + 60);
    EXPECT_GT(lcLaserOn.red(), lcLaserOn.blue() + 60);

    // On screen the checked lamp button looks different from the unchecked one.
    panel.ui.toolButtonLaserOn->resize(panel.ui.toolButtonLaserOn->sizeHint());
    const QImage lcOff = panel.ui.toolButtonLaserOn->grab().toImage();
    panel.ui.toolButtonLaserOn->setChecked(true);
    EXPECT_NE(panel.ui.toolButtonLaserOn->grab().toImage(), lcOff);
}

TEST_F(AlignControlsTest, ExpertModeGuardsTheConsoleAndTheTestImage)
{
    tcAlignControls& panel = *mpPanel;
    // Wide enough for the camera group to show. The panel must also be shown, since isVisible() is
    // false for all children of a hidden window.
    panel.resize(693, 203);
    panel.show();
    auto consoles = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<tcXYDebug*>(widget) && widget->isVisible() ? 1 : 0;
        return count;
    };
    EXPECT_FALSE(panel.ui.pushButtonXYDebug->isVisible());
    EXPECT_FALSE(panel.ui.groupBox_brightness->isVisible());
    // Calls the slot although its button is hidden: the slot has to check expert mode itself.
    QMetaObject::invokeMethod(&panel, "on_pushButtonXYDebug_clicked");
    EXPECT_EQ(consoles(), 0);

    panel.setExpert(true);
    EXPECT_TRUE(panel.ui.pushButtonXYDebug->isVisible());
    panel.ui.pushButtonXYDebug->click();
    ASSERT_EQ(consoles(), 1);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<tcXYDebug*>(widget))
            widget->close();
    }
    EXPECT_TRUE(waitUntil([&] { return consoles() == 0; }));

    // The test image takes the place of the live one. Leaving expert mode must clear the box, or
    // the user would be left with a still picture and no visible way to turn it off.
    panel.ui.groupBoxCamFake->setChecked(true);
    EXPECT_FALSE(panel.isLiveImageEnabled());
    panel.setExpert(false);
    EXPECT_FALSE(panel.ui.groupBoxCamFake->isChecked());
    EXPECT_TRUE(panel.isLiveImageEnabled());
    panel.ui.pushButtonPause->setChecked(true);
    EXPECT_FALSE(panel.isLiveImageEnabled());

    // The camera group shows only while the panel is wide enough (none attached: disabled).
    EXPECT_FALSE(panel.ui.groupBoxCamera->isEnabled());
    // Only the event is sent and the window keeps its real size, so the panel has to go by the
    // size in the event. The limit lies somewhere between 380 and 693.
    QResizeEvent narrow(QSize(380, 203), panel.size());
    QApplication::sendEvent(&panel, &narrow);
    EXPECT_FALSE(panel.ui.groupBoxCamera->isVisible());
    QResizeEvent wide(QSize(693, 203), QSize(380, 203));
    QApplication::sendEvent(&panel, &wide);
    EXPECT_TRUE(panel.ui.groupBoxCamera->isVisible());
}

TEST_F(AlignControlsTest, CameraControlsOpenOnceAndOnlyForExperts)
{
    tcAlignControls& panel = *mpPanel;
    auto windows = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<tcCameraControls*>(widget) && widget->isVisible() ? 1 : 0;
        return count;
    };
    // The controls window lists the open camera's attributes: the library's in-process fake.
    tcAravisBackend lcLayer(tcAravisBackend::eIfFake);
    // Set before the camera interface is used, so that it finds the fake camera and no real one.
    tcCameraBackend::setInstance(&lcLayer);
    tcCamInterface* lpCam = tcCamInterface::instance();
    lpCam->setEnabled(true);
    lpCam->setAutoConnect(false);
    // The main window may attach the camera more than once.
    panel.setCamera(lpCam);
    // If a second attach wired the button up again, one click could open two windows; the count of
    // 1 below guards against that.
    panel.setCamera(lpCam);
    EXPECT_TRUE(panel.ui.groupBoxCamera->isEnabled());
    panel.setExpert(true);
    panel.ui.pushButtonCamControls->click();
    EXPECT_EQ(windows(), 0);   // no camera open: nothing to show
    ASSERT_EQ(lpCam->connectCamera("cam0", false), 0);

    panel.setExpert(false);
    panel.ui.pushButtonCamControls->click();
    EXPECT_EQ(windows(), 0);
    panel.setExpert(true);
    panel.ui.pushButtonCamControls->click();
    EXPECT_EQ(windows(), 1);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<tcCameraControls*>(widget))
            widget->close();
    }
    EXPECT_TRUE(waitUntil([&] { return windows() == 0; }));
    if (lpCam->isAcquiring())
        lpCam->stopAcquisition();
    // Takes the images still waiting until a null one comes. The interface is shared and outlives
    // this test, so none may be left behind for a later one.
    for (QImage image = lpCam->takeImage(); !image.isNull(); image = lpCam->takeImage()) {
    }
    lpCam->cameraData()->disconnect();
    // The backend is a local object, so it is taken out, after the camera has let go of it, before
    // it is destroyed at the end of the test.
    tcCameraBackend::setInstance(nullptr);
}

TEST_F(AlignControlsTest, SettingsRoundTripAndTheTestImage)
{
    tcAlignControls& panel = *mpPanel;
    tcImageFrame frame;
    QLabel caption;
    frame.setLabel(&caption);
    panel.setImageFrame(&frame);
    panel.onCameraConnected(false);
    EXPECT_EQ(caption.text(), "Alignment Image");

    // The unusual size of 8 by 6 identifies this picture when it is loaded again below.
    QImage picture(8, 6, QImage::Format_Grayscale8);
    picture.fill(100);
    const QString path = mcDir.filePath("test.png");
    ASSERT_TRUE(picture.save(path));
    // Differs from the default of 0.1, so the new panel can only have it from the file.
    panel.ui.doubleSpinBoxMmPS->setValue(0.25);
    panel.ui.groupBoxCamFake->setChecked(true);
    panel.saveSettings(getSettings());
    EXPECT_EQ(iniValue(gsSettingsFile, "jogStep").toDouble(), 0.25);
    EXPECT_EQ(iniValue(gsSettingsFile, "FakeImageGroup/FakeImageChecked").toBool(), true);
    // Exactly these two keys: the panel does not write the picture's path, so the test adds it by
    // hand before the next panel loads.
    EXPECT_EQ(iniKeys(gsSettingsFile), (QStringList{ "FakeImageGroup/FakeImageChecked", "jogStep" }));
    setIniValue(gsSettingsFile, "FakeImageGroup/FakeImagePath", path);

    tcImageFrame other;
    QLabel otherCaption;
    other.setLabel(&otherCaption);
    tcAlignControls again;
    // Attached before loadSettings, which loads the test image and shows it in this frame, with
    // its path as the caption.
    again.setImageFrame(&other);
    again.loadSettings(getSettings());
    EXPECT_EQ(again.ui.doubleSpinBoxMmPS->value(), 0.25);
    EXPECT_TRUE(again.ui.groupBoxCamFake->isChecked());
    EXPECT_EQ(again.testImage().size(), QSize(8, 6));
    EXPECT_EQ(other.image().size(), QSize(8, 6));
    EXPECT_EQ(otherCaption.text(), path);
}
}
