// Settings pages of the imaging core, offscreen: the calibration target page and the
// generic editor of the group MIL.
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "tcCameraCalSettings.h"
#include "tcCameraCalibration.h"
#include "tcMilSettingsWidget.h"
#include "tcSettings.h"

namespace
{
// Drives two settings pages through their widgets and compares the result with the ini file. A
// test usually stores keys through getSettings(), loads a page or lets it build itself, works its
// controls and buttons, then reads the file back through raw(), apart from the page's own state.
// The fixture empties both groups before each test, so defaults and "nothing stored" can be
// checked whatever ran before. One test also feeds the stored group to the calibration, so that
// page and consumer agree on keys and values.
class tcImagingPagesTest : public ::testing::Test
{
protected:
    // The removal is synced at once, so a reader opened later on the same file finds neither
    // group.
    void SetUp() override
    {
        tpSettings s = getSettings();
        s->remove("CameraCalibration");
        s->remove("MIL");
        s->sync();
    }
    // QSettings can be neither copied nor moved; returning it by value works because C++17
    // constructs the temporary directly in the caller's object.
    static QSettings raw() { return QSettings(gsSettingsFile, QSettings::IniFormat); }
};
} // namespace

// The steps build on each other: defaults with an empty group, then loading stored values, saving,
// and finally the buttons, whose checks use the column count left by the step before.
TEST_F(tcImagingPagesTest, CalibrationPageDefaultsKeysAndTarget)
{
    tcCameraCalSettings lcPage;
    EXPECT_EQ(lcPage.windowTitle(), "Camera Calibration Settings");
    lcPage.loadSettings(getSettings());
    EXPECT_DOUBLE_EQ(lcPage.doubleSpinBoxXoff->value(), 0.0);
    EXPECT_DOUBLE_EQ(lcPage.doubleSpinBoxYoff->value(), 0.0);
    EXPECT_DOUBLE_EQ(lcPage.doubleSpinBoxZoff->value(), 0.0);
    EXPECT_DOUBLE_EQ(lcPage.doubleSpinBoxXspacing->value(), 0.6);
    EXPECT_DOUBLE_EQ(lcPage.doubleSpinBoxYspacing->value(), 0.6);
    EXPECT_EQ(lcPage.spinBoxNumRows->value(), 40);
    EXPECT_EQ(lcPage.spinBoxNumColumns->value(), 50);
    EXPECT_EQ(lcPage.comboBoxTargetType->currentText(), "Circle Grid");
    EXPECT_EQ(lcPage.labelInfo->text(), "not calibrated");
    EXPECT_EQ(lcPage.doubleSpinBoxXoff->suffix(), " mm");
    EXPECT_EQ(lcPage.doubleSpinBoxXoff->decimals(), 5);
    // The controls keep their plain ranges.
    for (QSpinBox* b : {lcPage.spinBoxNumRows, lcPage.spinBoxNumColumns})
    {
        EXPECT_EQ(b->minimum(), 0);
        EXPECT_EQ(b->maximum(), 99);
    }
    for (QDoubleSpinBox* b : {lcPage.doubleSpinBoxXoff, lcPage.doubleSpinBoxYoff, lcPage.doubleSpinBoxZoff,
                              lcPage.doubleSpinBoxXspacing, lcPage.doubleSpinBoxYspacing})
    {
        EXPECT_DOUBLE_EQ(b->minimum(), 0.0);
        EXPECT_DOUBLE_EQ(b->maximum(), 99.99);
        EXPECT_EQ(b->decimals(), 5);
        EXPECT_EQ(b->suffix(), " mm");
    }
    // Tab order through the eight controls.
    const QList<QWidget*> lvOrder = {lcPage.doubleSpinBoxXoff,     lcPage.doubleSpinBoxYoff,
                                     lcPage.doubleSpinBoxZoff,     lcPage.doubleSpinBoxXspacing,
                                     lcPage.doubleSpinBoxYspacing, lcPage.spinBoxNumColumns,
                                     lcPage.spinBoxNumRows,        lcPage.comboBoxTargetType};
    // Each control is compared with its successor, so eight controls give seven pairs and the last
    // one is not followed further.
    for (int i = 0; i + 1 < lvOrder.size(); ++i)
    {
        QWidget* lpNext = lvOrder[i]->nextInFocusChain();
        // A spin box holds an inner line edit that is itself in the focus chain. Descendants are
        // skipped, so the next control of the page is compared and not a part of the current one.
        while (lpNext && lvOrder[i]->isAncestorOf(lpNext))
            lpNext = lpNext->nextInFocusChain();
        EXPECT_EQ(lpNext, lvOrder[i + 1]) << i;
    }
    // Nothing is written by loading.
    EXPECT_FALSE(raw().childGroups().contains("CameraCalibration"));

    {
        tpSettings s = getSettings();
        // Both values differ from what the page shows after its first load (the first target type
        // and 40 rows), so loading them has to change controls.
        s->setValue("CameraCalibration/calTarget", 2);
        s->setValue("CameraCalibration/numRows", 7);
        s->setValue("CameraCalibration/calDate", "Thu Dec 17 05:00:00 2026");
    }
    // The spy is connected after the first load, so it counts only what the second load and its
    // changed controls emit.
    QSignalSpy lcDirty(&lcPage, &tcSettingsWidget::dirty);
    lcPage.loadSettings(getSettings());
    EXPECT_EQ(lcPage.comboBoxTargetType->currentText(), "Chessboard Grid");
    EXPECT_EQ(lcPage.spinBoxNumRows->value(), 7);
    EXPECT_GE(lcDirty.count(), 1) << "changed controls mark the page";
    lcPage.doubleSpinBoxYoff->setValue(1.25);
    lcPage.saveSettings(getSettings());
    QSettings r = raw();
    EXPECT_EQ(r.value("CameraCalibration/calTarget").toInt(), 2);
    EXPECT_DOUBLE_EQ(r.value("CameraCalibration/offsetY_mm").toDouble(), 1.25);
    // Only three keys were stored before the save. The column count comes from the default of 50
    // in its control, so saving writes untouched controls too.
    EXPECT_EQ(r.value("CameraCalibration/numCols").toInt(), 50);
    // The page has no editor for the date among its controls; saving must leave a stored one as it
    // was.
    EXPECT_EQ(r.value("CameraCalibration/calDate").toString(), "Thu Dec 17 05:00:00 2026");

    // OK stores and closes; the wizard hides the buttons.
    lcPage.show();
    lcPage.spinBoxNumColumns->setValue(12);
    lcPage.buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(lcPage.isVisible());
    EXPECT_EQ(raw().value("CameraCalibration/numCols").toInt(), 12);
    // Cancel closes without writing.
    lcPage.show();
    // 13 differs from the stored 12, so a write on Cancel would show in the file.
    lcPage.spinBoxNumColumns->setValue(13);
    lcPage.buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(lcPage.isVisible());
    EXPECT_EQ(raw().value("CameraCalibration/numCols").toInt(), 12);
    lcPage.setButtonsVisible(false);
    // The page is closed here, so isVisible() would be false for the buttons in any case;
    // isHidden() tells that they were hidden themselves.
    EXPECT_TRUE(lcPage.buttonBox->isHidden());
}

TEST_F(tcImagingPagesTest, TheCalibrationRunsWithWhatThePageStored)
{
    // Before the page was ever saved, the calibration reads no target at all.
    tcCameraCalibration lcCal;
    lcCal.loadSettings(getSettings());
    EXPECT_EQ(lcCal.target().rows, 0);
    EXPECT_EQ(lcCal.target().kind, 0);

    // The combo index counts from 0 and the stored kind from 1: entry 0 is stored as 1, entry 1 as
    // 2. That leaves 0 for "no target", as read above from the empty group.
    struct
    {
        int combo;
        int kind;
    } const lvTargets[] = {{0, 1}, {1, 2}};
    for (const auto& t : lvTargets)
    {
        tcCameraCalSettings lcPage;
        lcPage.loadSettings(getSettings());
        lcPage.comboBoxTargetType->setCurrentIndex(t.combo);
        lcPage.doubleSpinBoxXoff->setValue(-1.0); // clamped to the page's range
        // Uses all five decimals of the control; fewer decimals there would round the value before
        // it is stored.
        lcPage.doubleSpinBoxZoff->setValue(0.12345);
        // Rows and columns get different numbers, so a mix-up of the two keys would be noticed.
        lcPage.spinBoxNumRows->setValue(7);
        lcPage.spinBoxNumColumns->setValue(9);
        lcPage.saveSettings(getSettings());
        lcCal.loadSettings(getSettings());
        const tcGridSpec g = lcCal.target();
        EXPECT_EQ(g.kind, t.kind);
        EXPECT_EQ(g.rows, 7);
        EXPECT_EQ(g.cols, 9);
        EXPECT_DOUBLE_EQ(g.offsetX, 0.0);
        EXPECT_DOUBLE_EQ(g.offsetZ, 0.12345);
        EXPECT_DOUBLE_EQ(g.colSpacing, 0.6);
        EXPECT_DOUBLE_EQ(g.rowSpacing, 0.6);
        EXPECT_EQ(raw().value("CameraCalibration/calTarget").toInt(), t.kind);
        // No date was stored in this test, so the page's save writes the placeholder text.
        EXPECT_EQ(raw().value("CameraCalibration/calDate").toString(), "not calibrated");
    }
}

TEST_F(tcImagingPagesTest, MilPageShowsTheGroupTreeAndStoresEditedValues)
{
    {
        tpSettings s = getSettings();
        s->setValue("MIL/x", 1);
        s->setValue("MIL/A/b", 2);
        s->setValue("MIL/list", QStringList{"a", "b"});
    }
    {
        tcMilSettingsWidget lcPage;
        EXPECT_EQ(lcPage.windowTitle(), "MIL Settings");
        QLineEdit* lpX = lcPage.findEditor("MIL/x");
        QLineEdit* lpB = lcPage.findEditor("MIL/A/b");
        ASSERT_NE(lpX, nullptr);
        ASSERT_NE(lpB, nullptr);
        EXPECT_EQ(lpX->text(), "1");
        EXPECT_EQ(lpB->text(), "2");
        EXPECT_EQ(lpB->toolTip(), "MIL/A/b");
        EXPECT_EQ(lcPage.findEditor("MIL/list")->text(), "a, b");
        EXPECT_EQ(lcPage.findEditor("MIL/none"), nullptr);
        // Rows: header, bold MIL, x, bold A, then A's keys.
        QGridLayout* lpGrid = lcPage.findChild<QGridLayout*>("gridLayout");
        ASSERT_NE(lpGrid, nullptr);
        // An empty cell or one without a label gives an empty string, so a wrong layout fails the
        // comparison instead of dereferencing null.
        auto textAt = [lpGrid](int r, int c) {
            QLayoutItem* lpItem = lpGrid->itemAtPosition(r, c);
            QLabel* lpLabel = lpItem ? qobject_cast<QLabel*>(lpItem->widget()) : nullptr;
            return lpLabel ? lpLabel->text() : QString();
        };
        EXPECT_EQ(textAt(0, 0), "Parameter");
        EXPECT_EQ(textAt(0, 1), "Value");
        EXPECT_EQ(textAt(1, 0), "MIL");
        EXPECT_TRUE(lpGrid->itemAtPosition(1, 0)->widget()->font().bold());
        // The two keys directly under MIL may come in either order; only their place before the
        // subgroup A is fixed.
        const QStringList lvLabels = {textAt(2, 0), textAt(3, 0)};
        EXPECT_TRUE(lvLabels.contains("x") && lvLabels.contains("list"));
        EXPECT_EQ(textAt(4, 0), "A");
        EXPECT_EQ(textAt(5, 0), "b");
        EXPECT_EQ(lpGrid->itemAtPosition(5, 1)->widget(), lpB);

        lpB->setText("5");
        // setText() does not emit textEdited, which Qt reserves for user input, so the signal is
        // emitted by hand to count as an edit.
        emit lpB->textEdited("5");
        QSignalSpy lcSaved(&lcPage, &tcSettingsWidget::setttingsSaved);
        lcPage.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Apply)->click();
        EXPECT_EQ(lcSaved.count(), 1);
        EXPECT_EQ(raw().value("MIL/A/b").toString(), "5");

        // Reset puts the stored values back and adds a key stored meanwhile.
        lpX->setText("99");
        // Stored past the page, which learns of the key only when Reset reads the settings again.
        getSettings()->setValue("MIL/A/c", "new");
        lcPage.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Reset)->click();
        // lpX is used again after Reset, so existing editors have to be kept and refilled, not
        // replaced.
        EXPECT_EQ(lpX->text(), "1");
        ASSERT_NE(lcPage.findEditor("MIL/A/c"), nullptr);
        EXPECT_EQ(lcPage.findEditor("MIL/A/c")->text(), "new");
        // The four are x, list, A/b and the new A/c.
        EXPECT_EQ(lcPage.findChildren<QLineEdit*>().size(), 4) << "no editor twice";
    }
    // Closing stores too, but nothing unedited is rewritten: the list survives.
    EXPECT_EQ(raw().value("MIL/list").toStringList(), (QStringList{"a", "b"}));
}

TEST_F(tcImagingPagesTest, EmptyMilGroupSaysSo)
{
    tcMilSettingsWidget lcPage;
    bool lbNone = false;
    for (QLabel* l : lcPage.findChildren<QLabel*>())
        lbNone = lbNone || l->text() == "No Settings defined";
    EXPECT_TRUE(lbNone);
    bool lbGroup = false;
    for (QLabel* l : lcPage.findChildren<QLabel*>())
        lbGroup = lbGroup || (l->text() == "MIL" && l->font().bold());
    EXPECT_TRUE(lbGroup);

    // A key stored meanwhile appears on Reset, and the empty note goes.
    getSettings()->setValue("MIL/y", 3);
    lcPage.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Reset)->click();
    ASSERT_NE(lcPage.findEditor("MIL/y"), nullptr);
    EXPECT_EQ(lcPage.findEditor("MIL/y")->text(), "3");
    // findChildren() returns hidden labels too, so merely hiding the note would not pass.
    for (QLabel* l : lcPage.findChildren<QLabel*>())
        EXPECT_NE(l->text(), "No Settings defined");
}

TEST_F(tcImagingPagesTest, MilPageIsAToolWindowThatSavesOnClose)
{
    getSettings()->setValue("MIL/x", 1);
    QWidget lcOwner;
    auto* lpPage = new tcMilSettingsWidget(&lcOwner);
    EXPECT_TRUE(lpPage->isEditable());
    // The page drops the parent it was given, so lcOwner will not delete it; WA_DeleteOnClose
    // below does.
    EXPECT_EQ(lpPage->parentWidget(), nullptr) << "a window of its own";
    EXPECT_FALSE(lpPage->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(lpPage->windowFlags() & Qt::WindowMaximizeButtonHint);
    lpPage->setAttribute(Qt::WA_DeleteOnClose);
    lpPage->show();
    QLineEdit* lpX = lpPage->findEditor("MIL/x");
    ASSERT_NE(lpX, nullptr);
    lpX->clear();
    // Real key events make the line edit emit textEdited, which setText() and clear() do not.
    QTest::keyClicks(lpX, "42");
    lpPage->close();
    // No event loop runs here, so the deletion posted by close() is delivered explicitly. lpPage
    // and lpX must not be used after this.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(raw().value("MIL/x").toString(), "42");
}
