// The lighting page's choice reaches a serial lighting controller (simulated on a
// pseudo-terminal pair), and the alignment panel's brightness controls drive it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

#include "pagesTestSupport.h"
#include "tcAlignControls.h"
#include "tcLightingIfaceAdvIllum.h"
#include "tcLightingWidget.h"
#include "tcPtyPair.h"
#include "tcSettings.h"
#include "tcSimAdvIllum.h"

namespace
{
// The page saves the sim's port, a new interface opens it, the panel drives it.
void runPageToPanel(tcSimAdvIllum& sim)
{
    sim.setBrightness(500);
    const QString port = QString::fromStdString(sim.portPath());

    {
        tcLightingIfaceAdvIllum current;
        tcLightingWidget page(&current, true);
        page.comboBox_ctrl->setCurrentIndex(page.comboBox_ctrl->findData("AdvIllum"));
        page.comboBox_advIllumPort->addItem(port + ":sim", port);
        page.comboBox_advIllumPort->setCurrentIndex(page.comboBox_advIllumPort->count() - 1);
        page.groupBox_enable->setChecked(true);
        ASSERT_TRUE(page.isChanged());
        page.saveSettings();
    }
    EXPECT_EQ(iniValue(gsSettingsFile, "Lighting/Controller").toString(), "AdvIllum");
    EXPECT_EQ(iniValue(gsSettingsFile, "LightingAdvIllum/Port").toString(), port);

    // The interface the main window makes next reads what the page wrote.
    auto lighting = std::make_unique<tcLightingIfaceAdvIllum>();
    lighting->setIntervals(60000, 60000);
    lighting->setEnabled(true);
    lighting->open();
    ASSERT_TRUE(waitUntil([&] { return lighting->isConnected(); }, 10000));

    tcAlignControls panel;
    panel.setLightingInterface(lighting.get());
    panel.setExpert(true);
    panel.ui.verticalSlider_brightness->setValue(37);
    ASSERT_TRUE(waitUntil([&] { return sim.count("S00370") == 1; }, 10000));
    EXPECT_EQ(sim.brightness(), 370);

    // The up button steps from the brightness the interface knows.
    const int stepped = tcLightingIface::steppedBrightness(lighting->brightness(), lighting->brightnessStep(), true);
    const std::string command = QString("S0%1").arg(stepped, 4, 10, QChar('0')).toStdString();
    const int before = sim.count(command);
    panel.ui.toolButton_brightnessUp->click();
    ASSERT_TRUE(waitUntil([&] { return sim.count(command) == before + 1; }, 10000)) << command;
    lighting->close();
}

TEST(LightingAlign, PageChoosesTheSerialControllerAndThePanelSetsItsBrightness)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    useSettingsFile(dir.filePath("quor.ini"));
    tcSimAdvIllum sim;
    ASSERT_TRUE(sim.start(tcPtyPair::makeTempDir() + "/ttyLight"));
    runPageToPanel(sim);
    sim.stop();
    restoreSettingsFile();
    flushDeferredDeletes();
}
}
