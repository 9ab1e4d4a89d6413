// The three-point stage calibration dialog: pairs set from the view and the alignment panel,
// tweaks, Apply writing the mapping file with its backup, Cancel and closing restoring.
#include <QAction>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>

#include "imagingTestSupport.h"
#include "tcAlignControls.h"
#include "tcCameraCalDialog.h"

namespace
{
// A file that cannot be opened reads as an empty array, just like an empty file, so a comparison
// proves something only when the other side is known to have content, as mcOldBytes has after
// SetUp.
QByteArray readAll(const QString& arPath)
{
    QFile lcFile(arPath);
    return lcFile.open(QIODevice::ReadOnly) ? lcFile.readAll() : QByteArray();
}

// The mapping file's pairs, read by a reader of its own.
QVector<QPair<QPointF, QPointF>> filePairs(const QString& arPath)
{
    QSettings lcIni(arPath, QSettings::IniFormat);
    QVector<QPair<QPointF, QPointF>> lvPairs;
    // Without a stored array the count is 0 and the result is empty, which is why the tests assert
    // three pairs before they index into them.
    const int n = lcIni.beginReadArray("CamOffsets");
    for (int i = 0; i < n; ++i)
    {
        lcIni.setArrayIndex(i);
        lvPairs.append({QPointF(lcIni.value("pixel_x").toDouble(), lcIni.value("pixel_y").toDouble()),
                        QPointF(lcIni.value("real_x").toDouble(), lcIni.value("real_y").toDouble())});
    }
    lcIni.endArray();
    return lvPairs;
}
} // namespace

// Starts each test from a mapping file of 100 pixels per millimetre that is already loaded, and
// from a black 1200 x 1200 frame on show. The dialogs get raw pointers to the fixture's frame and
// panel, so both stay owned here.
class tcCameraCalDialogTest : public tcImagingTest
{
protected:
    void SetUp() override
    {
        tcImagingTest::SetUp();
        mcMapping = mcDir.filePath("xymap.ini");
        {
            // The inner block ends this object's life, and its destructor writes the file out.
            // Without that, the load and the byte copy below could run before the content is on
            // disk.
            QSettings lcIni(mcMapping, QSettings::IniFormat);
            lcIni.setValue("hAxis", 1);
            lcIni.setValue("x1", 12.0);
            // A key outside the mapping, there to show that Apply rewrites the pairs without
            // dropping other entries.
            lcIni.setValue("foreign", "kept");
            lcIni.beginWriteArray("CamOffsets");
            // Pixel and stage values differ by a factor of 100 on both axes, for example (200,
            // 1000) and (2, 10), so stage (5, 5) maps to pixel (500, 500).
            const QPointF lvCam[] = {{200, 1000}, {200, 200}, {1000, 200}};
            const QPointF lvStage[] = {{2, 10}, {2, 2}, {10, 2}};
            for (int i = 0; i < 3; ++i)
            {
                lcIni.setArrayIndex(i);
                lcIni.setValue("pixel_x", lvCam[i].x());
                lcIni.setValue("pixel_y", lvCam[i].y());
                lcIni.setValue("real_x", lvStage[i].x());
                lcIni.setValue("real_y", lvStage[i].y());
            }
            lcIni.endArray();
        }
        // The path has to be in the settings before loadSettings runs, as the platform data finds
        // the mapping file through it.
        setIniValue(settingsFile(), "xyMappingFile", mcMapping);
        tcPlatformData::instance()->loadSettings(getSettings());
        mcOldBytes = readAll(mcMapping);
        mpFrame.reset(new tcImageFrame);
        mpFrame->resize(400, 400);
        showFrame(*mpFrame, filledImage(1200, 1200, 0));
        // The 1200 pixel image is centred in the 400 pixel view: (400 - 1200) / 2 = -400. A widget
        // position plus 400 is therefore the frame pixel.
        mpFrame->setZoomFactor(1.0); // origin (-400, -400)
    }

    QString mcMapping;
    QByteArray mcOldBytes;
    std::unique_ptr<tcImageFrame> mpFrame;
    tcAlignControls mcAlign;
};

TEST_F(tcCameraCalDialogTest, OpenThenApplyWritesTheBuiltInPairsWithABackup)
{
    tcCameraCalDialog lcDialog(mpFrame.get(), &mcAlign);
    EXPECT_EQ(mpFrame->calibrationMenu(), lcDialog.calibrationMenu());
    EXPECT_TRUE(mpFrame->areCalMarksShown());
    // Columns 1 and 2 hold the camera pixel, 3 and 4 the stage position. These are the built-in
    // values and not the file's, whose first pair has pixel (200, 1000).
    EXPECT_EQ(lcDialog.tableWidget->item(0, 1)->text(), "100");
    EXPECT_EQ(lcDialog.tableWidget->item(0, 2)->text(), "1100");
    EXPECT_EQ(lcDialog.tableWidget->item(0, 3)->text(), "1.20243");
    EXPECT_EQ(lcDialog.tableWidget->item(2, 4)->text(), "1.20243");
    EXPECT_FALSE(lcDialog.tableWidget->item(0, 3)->flags() & Qt::ItemIsEditable);

    QSignalSpy lcClosing(&lcDialog, &tcCameraCalDialog::sig_cameraCal_closing);
    lcDialog.pushButton_apply->click();
    EXPECT_EQ(lcClosing.count(), 1);
    const auto lvPairs = filePairs(mcMapping);
    ASSERT_EQ(lvPairs.size(), 3);
    EXPECT_EQ(lvPairs[0].first, QPointF(100, 1100));
    // The table text is shortened to 1.20243, but Apply writes the full value, so the file is
    // compared with the unrounded numbers.
    EXPECT_EQ(lvPairs[0].second, QPointF(1.202435, 12.12435));
    EXPECT_EQ(lvPairs[2].first, QPointF(1100, 100));
    // The scale follows from the built-in pairs: 1000 pixels over 12.12435 - 1.202435 = 10.921915
    // mm gives about 91.559 pixels per millimetre.
    EXPECT_NEAR(iniValue(settingsFile(), "camera/pixelsPerMm").toDouble(), 91.55903520582243, 1e-9);
    EXPECT_EQ(readAll(mcMapping + ".bak"), mcOldBytes);
    EXPECT_EQ(iniValue(mcMapping, "foreign").toString(), "kept");
}

// Set point takes the pixel under the mouse when the menu opened and the panel's position;
// Apply writes that pair.
TEST_F(tcCameraCalDialogTest, SetPointFromTheViewAndThePanel)
{
    tcCameraCalDialog lcDialog(mpFrame.get(), &mcAlign);
    sendMouse(mpFrame.get(), QEvent::MouseMove, QPoint(250, 160), Qt::NoButton, Qt::NoButton);
    mpFrame->grab();
    // The mouse at (250, 160) plus the origin offset of 400 gives (650, 560). It is asserted
    // because the pair set below is built on this pixel.
    ASSERT_EQ(mpFrame->selectedPixel(), QPoint(650, 560));
    mcAlign.ui.doubleSpinBoxXPos->setValue(5.5);
    mcAlign.ui.doubleSpinBoxYPos->setValue(7.25);
    // The first action sets row 0, taking the pixel from the view and 5.5 and 7.25 from the panel
    // at this moment.
    lcDialog.calibrationMenu()->actions()[0]->trigger();
    EXPECT_EQ(lcDialog.tableWidget->item(0, 1)->text(), "650");
    EXPECT_EQ(lcDialog.tableWidget->item(0, 3)->text(), "5.5");
    EXPECT_EQ(lcDialog.tableWidget->currentRow(), 0);

    // A tweak of row 0 moves its pixel only, even after the stage moved.
    mcAlign.ui.doubleSpinBoxXPos->setValue(9.0);
    // The flag true changes the x pixel: 650 becomes 700 while y stays 560. The panel now reads
    // 9.0, so a stage value of 5.5 afterwards proves that the tweak did not read the panel again.
    lcDialog.slot_spinBox_valueChanged(700, true);
    const CalPoint lcPair = tcPlatformData::instance()->calibrationPoints()[0];
    EXPECT_EQ(lcPair.camera, QPointF(700, 560));
    EXPECT_EQ(lcPair.stage, QPointF(5.5, 7.25));

    lcDialog.pushButton_apply->click();
    const auto lvPairs = filePairs(mcMapping);
    ASSERT_EQ(lvPairs.size(), 3);
    EXPECT_EQ(lvPairs[0].first, QPointF(700, 560));
    EXPECT_EQ(lvPairs[0].second, QPointF(5.5, 7.25));
}

// Both ways out must restore the pairs in memory and leave the mapping file byte for byte as it
// was.
TEST_F(tcCameraCalDialogTest, CancelAndClosingPutBackThePairsFoundOnOpening)
{
    const QPointF lcProbe(5, 5);
    const QPointF lcBefore = tcPlatformData::instance()->mapToCamera(lcProbe);
    ASSERT_EQ(lcBefore, QPointF(500, 500)) << "100 px/mm from the file's pairs";
    for (int lnWay = 0; lnWay < 2; ++lnWay)
    {
        // Created on the heap so that the test decides when it dies: the pairs are checked while
        // the dialog still exists, the marks switch and the frame's menu after the delete.
        auto* lpDialog = new tcCameraCalDialog(mpFrame.get(), &mcAlign);
        EXPECT_NE(tcPlatformData::instance()->mapToCamera(lcProbe), lcBefore) << "opening starts from the built-in pairs";
        if (lnWay == 0)
            lpDialog->pushButton_cancel->click();
        else
            lpDialog->close(); // the title bar
        EXPECT_EQ(tcPlatformData::instance()->mapToCamera(lcProbe), lcBefore);
        EXPECT_EQ(tcPlatformData::instance()->calibrationPoints()[0].camera, QPointF(200, 1000));
        EXPECT_EQ(readAll(mcMapping), mcOldBytes) << "nothing written";
        delete lpDialog;
        EXPECT_FALSE(iniValue(settingsFile(), "showCalMarks").toBool());
        EXPECT_EQ(mpFrame->calibrationMenu(), nullptr);
    }
}

TEST_F(tcCameraCalDialogTest, TweaksWithoutARowDoNothingAndTheEditorStaysInRange)
{
    tcCameraCalDialog lcDialog(mpFrame.get(), &mcAlign);
    // Clears the current cell, so the tweak that follows has no row to apply to and the value 42
    // must not reach a pair.
    lcDialog.tableWidget->setCurrentCell(-1, -1);
    const QVector<CalPoint> lvBefore = tcPlatformData::instance()->calibrationPoints();
    lcDialog.slot_spinBox_valueChanged(42, true);
    EXPECT_EQ(tcPlatformData::instance()->calibrationPoints()[0].camera, lvBefore[0].camera);
    EXPECT_EQ(tcPlatformData::instance()->calibrationPoints()[1].camera, lvBefore[1].camera);

    QAbstractItemDelegate* lpDelegate = lcDialog.tableWidget->itemDelegateForColumn(1);
    ASSERT_NE(lpDelegate, nullptr);
    // The editor is a child of the table but owned by this pointer. Declared after the dialog, it
    // is destroyed first and leaves its parent, so it is not deleted twice.
    std::unique_ptr<QWidget> lpEditor(
        lpDelegate->createEditor(lcDialog.tableWidget, QStyleOptionViewItem(), lcDialog.tableWidget->model()->index(1, 1)));
    auto* lpSpin = qobject_cast<QSpinBox*>(lpEditor.get());
    ASSERT_NE(lpSpin, nullptr);
    EXPECT_EQ(lpSpin->minimum(), 1);
    EXPECT_EQ(lpSpin->maximum(), 5000);

    // The view may go before the dialog.
    mpFrame.reset();
    // This call and the dialog's destructor both run with the frame already deleted, so neither
    // may rely on the pointer given to the constructor.
    lcDialog.slot_reset();
}
