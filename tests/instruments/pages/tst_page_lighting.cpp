// Lighting settings page: controller choice, connection keys and what it writes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

#include "pagesTestSupport.h"
#include "tcLightingIfaceAdvIllum.h"
#include "tcLightingIfaceGardasoft.h"
#include "tcLightingWidget.h"
#include "tcSettings.h"

namespace
{
// Builds the real lighting page over a settings file in a temporary folder and checks the way from
// stored keys to widgets and back. Tests that need stored values write them with setIniValue
// before the page is constructed, since the page already shows them without an explicit load. They
// then change widgets, call saveSettings and read the file again with iniValue and iniKeys. A
// controller has a settings group of its own, and saving writes the chosen controller's group
// beside the shared Lighting keys. The pages are locals of the test bodies, so they are gone
// before TearDown restores the settings file and before the fixture's interface is destroyed.
class LightingPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no page is ever built
        // against a settings file in a folder that could not be created. TearDown still runs in
        // that case.
        ASSERT_TRUE(mcDir.isValid());
        useSettingsFile(mcDir.filePath("quor.ini"));
    }
    void TearDown() override
    {
        restoreSettingsFile();
        flushDeferredDeletes();
    }

    // The folder depends on the platform and the application's name, so the expected path is put
    // together at run time instead of being spelled out in the tests.
    QString defaultInitFile(const char* apName) const
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/" + apName;
    }

    QTemporaryDir mcDir;
    tcLightingIfaceGardasoft mcIface;
};

TEST_F(LightingPageTest, NewSettingsFileShowsGardasoftWithThePageDefaults)
{
    tcLightingWidget page(&mcIface, true);
    // isVisible() is true only once the page itself is shown. Without this call the checks below
    // for hidden widgets would pass whatever the page does, and the one for the Gardasoft box
    // would fail.
    page.show();
    EXPECT_EQ(page.groupBox_enable->title(), "Lighting");
    EXPECT_EQ(page.label_7->text(), "Lighting Controller: ");
    ASSERT_EQ(page.comboBox_ctrl->count(), 2);
    EXPECT_EQ(page.comboBox_ctrl->itemText(0), "Gardasoft");
    EXPECT_EQ(page.comboBox_ctrl->itemData(0).toString(), "Gardasoft");
    EXPECT_EQ(page.comboBox_ctrl->itemText(1), "Advanced Illumination");
    EXPECT_EQ(page.comboBox_ctrl->itemData(1).toString(), "AdvIllum");
    EXPECT_EQ(page.comboBox_ctrl->currentIndex(), 0);
    EXPECT_FALSE(page.groupBox_enable->isChecked());
    EXPECT_TRUE(page.groupBox_gardasoft->isVisible());
    EXPECT_FALSE(page.groupBox_advIllumination->isVisible());
    EXPECT_FALSE(page.lineEdit_ctrlInitFile->isVisible());
    EXPECT_FALSE(page.toolButton_ctrlInitFile->isVisible());
    EXPECT_EQ(page.lineEdit_ctrlInitFile->text(), defaultInitFile("LightingGardasoft.ini"));
    EXPECT_EQ(page.spinBox_gardasoftCurrentRating->value(), 350);
    EXPECT_EQ(page.spinBox_gardasoftCurrentRating->minimum(), 0);
    EXPECT_EQ(page.spinBox_gardasoftCurrentRating->maximum(), 350);
    EXPECT_EQ(page.spinBox_gardasoftCurrentRating->suffix(), " mA");
    EXPECT_EQ(page.lineEdit_gardasoftIPaddr->inputMask(), "000.000.000.000");
    EXPECT_EQ(page.comboBox_advIllumPort->itemText(0), "Select a COM port");
    // Filling the widgets during construction must not count as an edit.
    EXPECT_FALSE(page.isChanged());

    page.saveSettings();
    const QStringList expected = { "Lighting/Controller", "Lighting/enabled", "LightingGardasoft/ControllerInitFile",
                                   "LightingGardasoft/CurrentRating", "LightingGardasoft/IP" };
    // The whole list is compared, so a single stray key, for example one from the LightingAdvIllum
    // group, fails the test.
    EXPECT_EQ(iniKeys(gsSettingsFile), expected);
    EXPECT_EQ(iniValue(gsSettingsFile, "LightingGardasoft/ControllerInitFile").toString(),
              defaultInitFile("LightingGardasoft.ini"));
    // An address left empty is stored empty, not as the input mask's dots.
    EXPECT_EQ(page.lineEdit_gardasoftIPaddr->text(), "...");
    EXPECT_EQ(iniValue(gsSettingsFile, "LightingGardasoft/IP").toString(), "");
}

// A typed address is stored with decimal octets; a stored padded one is shown the same way.
TEST_F(LightingPageTest, TypedAddressIsStoredWithDecimalOctets)
{
    setIniValue(gsSettingsFile, "Lighting/enabled", true);
    setIniValue(gsSettingsFile, "LightingGardasoft/IP", "010.000.001.002");
    tcLightingWidget page(&mcIface, true);
    page.show();
    // The mask accepts digits but does not require all three places, so the shorter octets fit:
    // 010 is shown as 10 and 000 as 0.
    EXPECT_EQ(page.lineEdit_gardasoftIPaddr->text(), "10.0.1.2");
    page.lineEdit_gardasoftIPaddr->clear();
    page.lineEdit_gardasoftIPaddr->setFocus();
    // In a masked field typing starts at the cursor, so it has to stand at the first octet. The
    // mask steps over the dots, which is why the twelve digits are typed without them.
    page.lineEdit_gardasoftIPaddr->setCursorPosition(0);
    QTest::keyClicks(page.lineEdit_gardasoftIPaddr, "192168001010");
    EXPECT_EQ(page.lineEdit_gardasoftIPaddr->text(), "192.168.001.010");
    page.saveSettings();
    // The padding stays on the screen and is dropped on saving: 001 becomes 1 and 010 becomes 10.
    // Reading 010 as an octal number would give 8 instead.
    EXPECT_EQ(iniValue(gsSettingsFile, "LightingGardasoft/IP").toString(), "192.168.1.10");
}

TEST_F(LightingPageTest, UnknownStoredControllerFallsBackToTheDefault)
{
    setIniValue(gsSettingsFile, "Lighting/Controller", "Halogen");
    setIniValue(gsSettingsFile, "LightingGardasoft/IP", "10.0.0.7");
    tcLightingWidget page(&mcIface, true);
    page.show();
    EXPECT_EQ(page.comboBox_ctrl->currentData().toString(), "Gardasoft");
    EXPECT_TRUE(page.groupBox_gardasoft->isVisible());
    EXPECT_EQ(page.lineEdit_gardasoftIPaddr->text(), "10.0.0.7");
    // Falling back to the default controller is not an edit either: the stored "Halogen" stays in
    // the file until something else is changed and the page is saved.
    EXPECT_FALSE(page.isChanged());

    page.spinBox_gardasoftCurrentRating->setValue(200);
    EXPECT_TRUE(page.isChanged());
    page.saveSettings();
    EXPECT_EQ(iniValue(gsSettingsFile, "Lighting/Controller").toString(), "Gardasoft");
    EXPECT_EQ(iniValue(gsSettingsFile, "LightingGardasoft/CurrentRating").toInt(), 200);
    for (const QString& key : iniKeys(gsSettingsFile))
        EXPECT_TRUE(key == "Lighting/Controller" || key == "Lighting/enabled" || key.startsWith("LightingGardasoft/"))
            << key.toStdString();
}

TEST_F(LightingPageTest, SwitchingControllerReloadsItsKeysAndSavesOnlyThem)
{
    setIniValue(gsSettingsFile, "Lighting/enabled", true);
    setIniValue(gsSettingsFile, "LightingGardasoft/IP", "192.168.1.10");
    setIniValue(gsSettingsFile, "LightingGardasoft/CurrentRating", 100);
    // The two groups are seeded differently on purpose. LightingGardasoft/ControllerInitFile is
    // left out, so its absence after the save shows that the group of the controller not chosen
    // was left alone.
    setIniValue(gsSettingsFile, "LightingAdvIllum/Port", "ttyGONE");
    setIniValue(gsSettingsFile, "LightingAdvIllum/ControllerInitFile", "/cfg/ai.ini");
    tcLightingWidget page(&mcIface, true);
    page.show();
    EXPECT_TRUE(page.groupBox_enable->isChecked());
    EXPECT_EQ(page.spinBox_gardasoftCurrentRating->value(), 100);
    page.spinBox_gardasoftCurrentRating->setValue(120);   // typed, then abandoned

    page.comboBox_ctrl->setCurrentIndex(1);
    EXPECT_TRUE(page.isChanged());
    EXPECT_FALSE(page.groupBox_gardasoft->isVisible());
    EXPECT_TRUE(page.groupBox_advIllumination->isVisible());
    EXPECT_EQ(page.lineEdit_ctrlInitFile->text(), "/cfg/ai.ini");
    // The stored port is not on this system.
    EXPECT_EQ(page.comboBox_advIllumPort->currentIndex(), 0);
    page.saveSettings();
    EXPECT_EQ(iniValue(gsSettingsFile, "Lighting/Controller").toString(), "AdvIllum");
    // The entry at index 0 stands for no port, so saving replaces the stored "ttyGONE" with an
    // empty value.
    EXPECT_EQ(iniValue(gsSettingsFile, "LightingAdvIllum/Port").toString(), "");
    EXPECT_EQ(iniValue(gsSettingsFile, "LightingAdvIllum/ControllerInitFile").toString(), "/cfg/ai.ini");
    // Still the seeded 100: the 120 set before the switch was neither saved by the switch nor by
    // saveSettings, which wrote the other controller's group.
    EXPECT_EQ(iniValue(gsSettingsFile, "LightingGardasoft/CurrentRating").toInt(), 100);
    EXPECT_FALSE(iniKeys(gsSettingsFile).contains("LightingGardasoft/ControllerInitFile"));

    // Back to Gardasoft: the stored values replace the abandoned ones.
    page.comboBox_ctrl->setCurrentIndex(0);
    EXPECT_EQ(page.spinBox_gardasoftCurrentRating->value(), 100);
    EXPECT_EQ(page.lineEdit_gardasoftIPaddr->text(), "192.168.1.10");
}

TEST_F(LightingPageTest, NotEditablePageDoesNotWriteEnabled)
{
    setIniValue(gsSettingsFile, "Lighting/enabled", true);
    tcLightingIfaceAdvIllum iface;
    tcLightingWidget page(&iface, false);
    EXPECT_FALSE(page.groupBox_enable->isEnabled());
    EXPECT_TRUE(page.groupBox_enable->isChecked());
    // The value is changed behind the page's back to a text that is not a boolean. Had
    // saveSettings written the key, either true or false would have replaced "kept".
    setIniValue(gsSettingsFile, "Lighting/enabled", "kept");
    page.saveSettings();
    EXPECT_EQ(iniValue(gsSettingsFile, "Lighting/enabled").toString(), "kept");
}

TEST_F(LightingPageTest, TheInterfaceGivesThisPageAsItsSettingsPage)
{
    // The page is created without a parent, so the unique_ptr is its only owner and deletes it at
    // the end of the test.
    std::unique_ptr<tcSettingsWidget> page(mcIface.createSettingsWidget(true, nullptr));
    ASSERT_NE(page, nullptr);
    auto* lighting = qobject_cast<tcLightingWidget*>(page.get());
    ASSERT_NE(lighting, nullptr);
    EXPECT_TRUE(lighting->groupBox_enable->isEnabled());
}

TEST_F(LightingPageTest, EditsMarkThePageChanged)
{
    {
        // Each block builds a page of its own, so that the changed flag starts clear and only the
        // edit of that block can set it.
        tcLightingWidget page(&mcIface, true);
        page.groupBox_enable->setChecked(false);
        // A check box or group box emits clicked for a user's action and not for setChecked(), so
        // the signal is emitted by hand to stand for the click.
        emit page.groupBox_enable->clicked(true);
        EXPECT_TRUE(page.isChanged());
    }
    {
        tcLightingWidget page(&mcIface, true);
        emit page.lineEdit_gardasoftIPaddr->editingFinished();
        EXPECT_TRUE(page.isChanged());
    }
    {
        tcLightingWidget page(&mcIface, true);
        page.comboBox_advIllumPort->addItem("ttyS9:sim", "ttyS9");
        // Any move away from the placeholder at index 0 is a change; the added entry makes sure
        // that index 1 exists on a machine without serial ports.
        page.comboBox_advIllumPort->setCurrentIndex(1);
        EXPECT_TRUE(page.isChanged());
    }
}
}
