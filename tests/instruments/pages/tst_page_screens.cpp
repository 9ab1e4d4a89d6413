// Every page and window at its design size: no caption or button text is cut off. With
// QUOR_SCREENSHOT_DIR set, each one is also saved there as a picture to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThreadPool>

#include <functional>
#include <memory>

#include "pagesTestSupport.h"
#include "tcAlignControls.h"
#include "tcCameraControls.h"
#include "tcCameraSettings.h"
#include "tcLightingIfaceGardasoft.h"
#include "tcLightingWidget.h"
#include "tcReportForm.h"
#include "tcSettings.h"
#include "tcTempCtrlInterface.h"
#include "tcTempCtrlWidget.h"
#include "tcXYCtrlWidget.h"
#include "tcXYDebug.h"
#include "tcXYCtrlInterface.h"

namespace
{
// Texts of the visible captions and buttons that do not fit their widgets.
QStringList clippedTexts(QWidget* apPage)
{
    QStringList lvClipped;
    for (QLabel* lpLabel : apPage->findChildren<QLabel*>()) {
        // A label narrower than its minimum size hint cannot show its text in full. Hidden labels
        // are passed over, so the page has to be shown before this is called.
        if (lpLabel->isVisible() && !lpLabel->text().isEmpty() && lpLabel->width() < lpLabel->minimumSizeHint().width())
            lvClipped << lpLabel->text();
    }
    for (QAbstractButton* lpButton : apPage->findChildren<QAbstractButton*>()) {
        // Texts of up to three characters are exempt, so a browse button captioned "..." is not
        // reported, while a four-letter caption such as "Read" is checked.
        if (lpButton->isVisible() && lpButton->text().size() > 3 && lpButton->width() < lpButton->minimumSizeHint().width())
            lvClipped << lpButton->text();
    }
    return lvClipped;
}

// Shows the page, lets its layout settle, checks the widths, optionally saves a picture and hides
// the page again. The failures are non-fatal, so one bad page does not keep the later ones from
// being checked.
void checkPage(QWidget* apPage, const QString& arName)
{
    apPage->show();
    // Pending layout and show events are handled here; before that the child widgets may not have
    // their final widths.
    QCoreApplication::processEvents();
    EXPECT_GE(apPage->width(), apPage->minimumSizeHint().width()) << arName.toStdString();
    EXPECT_TRUE(clippedTexts(apPage).isEmpty()) << arName.toStdString() << ": "
                                                << clippedTexts(apPage).join(", ").toStdString();
    // An unset variable gives an empty string and no picture is taken. If it is set, the folder
    // must exist: save() does not create it, returns false and so fails the test.
    const QString lcDir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
    if (!lcDir.isEmpty())
        EXPECT_TRUE(apPage->grab().save(QDir(lcDir).filePath(arName + ".png")));
    apPage->hide();
}

class ScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mcDir.isValid());
        useSettingsFile(mcDir.filePath("quor.ini"));
    }
    void TearDown() override
    {
        restoreSettingsFile();
        flushDeferredDeletes();
    }
    QTemporaryDir mcDir;
};

TEST_F(ScreensTest, EveryPageShowsItsTextsWhole)
{
    // The interfaces are declared before the pages that point to them, so they are destroyed after
    // them.
    tcTempCtrlInterface temp(tnSystem::eWetCellTempCtrl);
    tcTempCtrlWidget tempPage(&temp, true);
    checkPage(&tempPage, "temperature");

    tcXYCtrlInterface stage;
    QWidget window;
    tcXYCtrlWidget xyPage(&window, true);
    // The outer window is never shown, and a child of a hidden widget is not visible, so
    // clippedTexts would pass over all its captions. As a window of its own the page can be shown
    // alone.
    xyPage.setWindowFlags(Qt::Window);
    checkPage(&xyPage, "xy");
    tcXYDebug console(&stage);
    checkPage(&console, "xydebug");

    tcLightingIfaceGardasoft lighting;
    tcLightingWidget lightingPage(&lighting, true);
    checkPage(&lightingPage, "lighting");

    tcCameraSettings cameraPage(nullptr, true);
    cameraPage.loadSettings(getSettings());
    checkPage(&cameraPage, "camera");
    tcCameraControls controls(nullptr);
    checkPage(&controls, "cameracontrols");

    tcAlignControls align;
    align.setExpert(true);
    align.setBrightness(true, 1000);
    checkPage(&align, "alignment");
    // clippedTexts looks at labels and buttons only, so the width of the brightness field is
    // compared with its text here, using the four-digit value set above.
    EXPECT_GE(align.ui.lineEdit_brightness->width(),
              align.ui.lineEdit_brightness->fontMetrics().horizontalAdvance(align.ui.lineEdit_brightness->text()));

    tcReportForm report;
    report.SetTitle("Report");
    report.SetText("text");
    checkPage(&report, "report");
    // Blocks until the global thread pool has no task left, before the interfaces and pages of
    // this test are destroyed.
    QThreadPool::globalInstance()->waitForDone();
}

// The settings dialog holds its pages as settings pages: loading and saving through the
// base reaches each page's own keys, in the settings object it is given.
TEST_F(ScreensTest, EveryPageLoadsAndSavesThroughTheBase)
{
    // A second file beside the fixture's quor.ini, which the pages use when no settings object is
    // named. Keeping the two apart shows whether a page really uses the object it is handed.
    const QString lcOther = mcDir.filePath("other.ini");
    setIniValue(lcOther, "TempCtrlCuvette/Model", "5R6-900");
    setIniValue(lcOther, "TempCtrlCuvette/SetTemp", 31.5);
    setIniValue(lcOther, "xyCtlr/speed", 7);
    setIniValue(lcOther, "Lighting/Controller", "Gardasoft");
    setIniValue(lcOther, "LightingGardasoft/CurrentRating", 300);
    setIniValue(lcOther, "camera/PacketSize", 1500);

    tcTempCtrlInterface temp(tnSystem::eCuvetteTempCtrl);
    tcTempCtrlWidget tempPage(&temp, true);
    tcXYCtrlInterface stage;
    QWidget window;
    tcXYCtrlWidget xyPage(&window, true);
    tcLightingIfaceGardasoft lighting;
    tcLightingWidget lightingPage(&lighting, true);
    tcCameraSettings cameraPage(nullptr, true);

    struct tsCase
    {
        // Held as a pointer to the base class, so the calls in the loop go through the interface
        // the dialog uses. The lambdas capture the pages by reference, which is fine because the
        // pages outlive the list.
        tcSettingsWidget* mpPage;
        const char* mpKey;
        std::function<QVariant()> mfShown;
        std::function<void()> mfEdit;
        QVariant mcEdited;
    };
    const std::vector<tsCase> lvCases = {
        { &tempPage, "TempCtrlCuvette/SetTemp", [&] { return tempPage.doubleSpinBox_setTemp->value(); },
          [&] { tempPage.doubleSpinBox_setTemp->setValue(28.25); }, 28.25 },
        { &xyPage, "xyCtlr/speed", [&] { return xyPage.spinBoxJogSpeed->value(); },
          [&] { xyPage.spinBoxJogSpeed->setValue(3); }, 3 },
        { &lightingPage, "LightingGardasoft/CurrentRating", [&] { return lightingPage.spinBox_gardasoftCurrentRating->value(); },
          [&] { lightingPage.spinBox_gardasoftCurrentRating->setValue(200); }, 200 },
        { &cameraPage, "camera/PacketSize", [&] { return cameraPage.ui.spinBoxPacketSize->value(); },
          [&] { cameraPage.ui.spinBoxPacketSize->setValue(2000); }, 2000 },
    };
    tpSettings lpOther = getSettings(lcOther);
    for (const tsCase& lrCase : lvCases) {
        SCOPED_TRACE(lrCase.mpKey);
        lrCase.mpPage->loadSettings(lpOther);
        // An ini file gives its values back as text, so both sides are compared as strings: the
        // box's 31.5 against the stored "31.5".
        EXPECT_EQ(lrCase.mfShown().toString(), iniValue(lcOther, lrCase.mpKey).toString());
        lrCase.mfEdit();
        lrCase.mpPage->saveSettings(lpOther);
        // QSettings may hold changes back in memory. sync() writes them to the file, so that the
        // edited value can be read from there.
        lpOther->sync();
        EXPECT_EQ(iniValue(lcOther, lrCase.mpKey).toString(), lrCase.mcEdited.toString());
    }
    EXPECT_EQ(tempPage.comboBox_model->currentText(), "5R6-900");
    // The file the pages would use by default must have stayed empty through construction, loading
    // and saving.
    EXPECT_TRUE(iniKeys(gsSettingsFile).isEmpty()) << iniKeys(gsSettingsFile).join(", ").toStdString();
}
}
