// The camera calibration wizard driven page by page, offscreen, on grid images the test
// draws under a known camera: setup, review with its region, runs that succeed and fail,
// and the finish page's save.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#include <cmath>

#include "imagingTestSupport.h"
#include "tcCalLabel.h"
#include "tcCamCalFinishPage.h"
#include "tcCamCalIntroPage.h"
#include "tcCamCalReviewPage.h"
#include "tcCamCalSetupPage.h"
#include "tcCameraCalSettings.h"
#include "tcCameraCalWizard.h"
#include "tcCameraCalibration.h"
#include "tcSyntheticCamera.h"

namespace
{
// Ten columns and eight rows at 1 mm span 9 x 7 mm, about 270 x 210 pixels at 30 pixels per
// millimetre. That fits inside the region of 441 x 351 pixels used later.
const int cnRows = 8, cnCols = 10;
const double cnSpacing = 1.0;

// A 640 x 512 camera at about 30 px/mm, tilted a little, with lens distortion, looking at
// the middle of the grid.
tcSyntheticCamera gridCamera()
{
    tcSyntheticCamera c;
    c.size = QSize(640, 512);
    c.f = 1200;
    // The centre of pixel indices 0 to 639 is 639 / 2 = 319.5, and for 0 to 511 it is 255.5.
    c.cx = 319.5;
    c.cy = 255.5;
    // The first circle lies at the world origin, so the middle of the grid is at (4.5, 3.5).
    c.aimAt(QPointF((cnCols - 1) * cnSpacing / 2, (cnRows - 1) * cnSpacing / 2));
    return c;
}

QImage gridImage(const tcSyntheticCamera& c)
{
    // The shade is asked for at world positions, so the drawing is defined in millimetres and the
    // camera decides where it lands in pixels. That makes the camera a reference for checking the
    // calibration.
    QImage i = c.render([](const QPointF& w) { return circleGridShade(w, cnRows, cnCols, cnSpacing, 0.25); });
    addNoise(&i, 2.0, 11);
    return i;
}

// The text of a message box and its answer.
struct tsBox
{
    // Both texts stay empty until a message box is answered, which is how a test can tell that no
    // box came up.
    QString title;
    QString text;
};
} // namespace

// Gives each test one calibration object, which the wizards it opens share by raw pointer. The
// temporary folder and the current directory are settings of the whole process, so TearDown has to
// put both back.
class tcCameraCalWizardTest : public tcImagingTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it checks the temporary folder and selects the settings
        // file, and the lines below use both.
        tcImagingTest::SetUp();
        QApplication::setApplicationDisplayName("QUOR");
        // Diagnostic images of a run go to the test's folder.
        mcOldTmp = qgetenv("TMP");
        qputenv("TMP", mcDir.path().toLocal8Bit());
        mcOldCwd = QDir::currentPath();
        QDir::setCurrent(mcDir.path());
        mpCalibration.reset(new tcCameraCalibration);
        mpCalibration->loadSettings(getSettings());
    }
    void TearDown() override
    {
        mpCalibration.reset();
        // The process leaves the temporary folder before the fixture's destructor removes it, as
        // some platforms refuse to delete a current directory.
        QDir::setCurrent(mcOldCwd);
        qputenv("TMP", mcOldTmp);
        tcImagingTest::TearDown();
    }

    // A wizard as the main window opens it.
    tcCameraCalWizard* openWizard(const QImage& acFirst)
    {
        auto* lpWizard = new tcCameraCalWizard(mpCalibration.get());
        lpWizard->loadSettings(getSettings());
        // The image is handed over before the window is shown, so a test can open the wizard with
        // a null image or with one already present.
        lpWizard->setImage(acFirst);
        // Closing destroys the wizard, so the returned pointer must not be used afterwards. The
        // tests keep it in a QPointer, which turns null at that point.
        lpWizard->setAttribute(Qt::WA_DeleteOnClose);
        lpWizard->show();
        return lpWizard;
    }

    // Answers the next message box, keeping its texts.
    void expectBox(tsBox* apBox)
    {
        // Must be called before the click that opens the box, because a modal box holds that click
        // until it is answered. The lambda keeps a raw pointer, so the tsBox has to outlive the
        // handler, even one that is not used.
        answerNextModal([apBox](QWidget* apModal) {
            if (auto* lpBox = qobject_cast<QMessageBox*>(apModal))
            {
                apBox->title = lpBox->windowTitle();
                apBox->text = lpBox->text();
                lpBox->button(QMessageBox::Ok)->click();
            }
        });
    }

    // The four values are inclusive pixel indices: left 100 and right 540 make a region 441 pixels
    // wide.
    static void setEdges(tcCamCalReviewPage* apPage, int anLeft, int anTop, int anRight, int anBottom)
    {
        apPage->spinBoxLeft->setValue(anLeft);
        apPage->spinBoxTop->setValue(anTop);
        apPage->spinBoxRight->setValue(anRight);
        apPage->spinBoxBottom->setValue(anBottom);
    }

    // Setup page: the drawn target entered as an operator would.
    void enterTarget(tcCamCalSetupPage* apSetup)
    {
        // This fills in the fields only; the values reach the settings file when the wizard moves
        // on from the setup page.
        tcCameraCalSettings* s = apSetup->settingsPage();
        s->spinBoxNumRows->setValue(cnRows);
        s->spinBoxNumColumns->setValue(cnCols);
        s->doubleSpinBoxXspacing->setValue(cnSpacing);
        s->doubleSpinBoxYspacing->setValue(cnSpacing);
    }

    // Owned by the fixture because it is used after a wizard has gone, for instance to compare it
    // with a restored calibration.
    std::unique_ptr<tcCameraCalibration> mpCalibration;
    QByteArray mcOldTmp;
    QString mcOldCwd;
};

// From the introduction to Finish on a drawn grid: the region kept across live images, an
// odd region calibrated one pixel smaller, frame pixels kept, Original and Calibrated, and
// the saved calibration with its scale.
TEST_F(tcCameraCalWizardTest, GridImageThroughEveryPage)
{
    // Kept for the whole test, as the true camera is needed again to judge the calibrated model.
    const tcSyntheticCamera c = gridCamera();
    const QImage lcGrid = gridImage(c);
    QPointer<tcCameraCalWizard> lpWizard = openWizard(QImage());
    EXPECT_EQ(lpWizard->windowTitle(), "Camera Calibration Wizard");
    EXPECT_EQ(lpWizard->currentId(), tcCameraCalWizard::eIntroPage);
    EXPECT_EQ(lpWizard->introPage()->subTitle(), "Calibration has not been run");
    EXPECT_EQ(lpWizard->introPage()->title(), "Introduction");
    EXPECT_EQ(lpWizard->introPage()->pixmap(QWizard::WatermarkPixmap).width(), 100);
    EXPECT_EQ(lpWizard->setupPage()->pixmap(QWizard::WatermarkPixmap).width(), 100);
    EXPECT_TRUE(lpWizard->windowFlags() & Qt::WindowMinimizeButtonHint);

    lpWizard->next();
    ASSERT_EQ(lpWizard->currentId(), tcCameraCalWizard::eSetupPage);
    tcCamCalSetupPage* lpSetup = lpWizard->setupPage();
    EXPECT_EQ(lpSetup->settingsPage()->spinBoxNumRows->value(), 40) << "the page's defaults";
    EXPECT_FALSE(lpSetup->settingsChanged());
    // The settings form brings its own buttons, which stay hidden here because the wizard's
    // buttons do the navigating.
    EXPECT_TRUE(lpSetup->settingsPage()->buttonBox->isHidden());
    enterTarget(lpSetup);
    EXPECT_TRUE(lpSetup->settingsChanged());
    // Leaving the page with changed settings stores them and marks the calibration as not done,
    // which the date entry below shows.
    lpWizard->next();
    ASSERT_EQ(lpWizard->currentId(), tcCameraCalWizard::eReviewPage);
    EXPECT_EQ(iniValue(settingsFile(), "CameraCalibration/numRows").toInt(), cnRows);
    EXPECT_EQ(iniValue(settingsFile(), "CameraCalibration/numCols").toInt(), cnCols);
    EXPECT_EQ(iniValue(settingsFile(), "CameraCalibration/calDate").toString(), "not calibrated");

    tcCamCalReviewPage* lpReview = lpWizard->reviewPage();
    EXPECT_FALSE(lpReview->pushButton->isEnabled()) << "no image yet";
    EXPECT_FALSE(lpReview->groupBoxImage->isEnabled());
    lpWizard->setImage(lcGrid);
    EXPECT_TRUE(lpReview->pushButton->isEnabled());
    // The limits are the last pixel indices, 640 - 1 and 512 - 1, and the region starts as the
    // whole image.
    EXPECT_EQ(lpReview->spinBoxRight->maximum(), 639);
    EXPECT_EQ(lpReview->spinBoxBottom->maximum(), 511);
    EXPECT_EQ(lpReview->spinBoxRight->value(), 639);
    EXPECT_EQ(lpReview->roi(), QRect(0, 0, 640, 512));

    // The operator's region (441 x 351) survives the next live frame of the same size.
    setEdges(lpReview, 100, 80, 540, 430);
    // Both edges count: 540 - 100 + 1 = 441 and 430 - 80 + 1 = 351. The odd sizes are chosen for
    // the rounding checked after the run.
    EXPECT_EQ(lpReview->roi(), QRect(100, 80, 441, 351));
    EXPECT_EQ(lpReview->imageLabel->roi(), lpReview->roi());
    lpWizard->setImage(lcGrid);
    EXPECT_EQ(lpReview->roi(), QRect(100, 80, 441, 351));
    EXPECT_EQ(lpReview->spinBoxLeft->value(), 100);

    // The run is finished when click returns, so its results can be read straight away.
    lpReview->pushButton->click();
    EXPECT_EQ(lpReview->infoLabel->text(), "Calibration successful.");
    EXPECT_FALSE(lpReview->isLive());
    EXPECT_EQ(lpReview->roi(), QRect(100, 80, 440, 350)) << "even sizes, same corner";
    // The diagnostic image lands in the test's folder through TMP, and its size shows that the run
    // used the cropped region.
    EXPECT_EQ(QImage(mcDir.filePath("calimg.png")).size(), QSize(440, 350));
    ASSERT_TRUE(mpCalibration->isCalibrated());
    // The model maps frame pixels, not the crop's.
    for (const QPointF& p : {QPointF(200, 150), QPointF(450, 380)})
    {
        QPointF lcTrue;
        ASSERT_TRUE(c.unproject(p, &lcTrue));
        // The error in millimetres times 30 is the error in pixels, so the limit is half a pixel,
        // about 0.017 mm. A model in crop coordinates would be off by the corner (100, 80), about
        // 128 pixels.
        const QPointF e = mpCalibration->pixelToWorld(p) - lcTrue;
        EXPECT_LT(std::hypot(e.x(), e.y()) * 30.0, 0.5) << p.x() << "," << p.y();
    }
    EXPECT_FALSE(iniValue(settingsFile(), "CameraCalibration/calDate").toString().isEmpty());
    EXPECT_NE(iniValue(settingsFile(), "CameraCalibration/calDate").toString(), "not calibrated");

    // The frozen image ignores live frames; the two buttons switch what is shown.
    lpWizard->setImage(filledImage(640, 512, 255));
    // The white frame just sent must not replace the calibrated one, or the two buttons would
    // switch between images that do not belong together.
    EXPECT_EQ(lpReview->image(), lcGrid);
    EXPECT_TRUE(lpReview->groupBoxImage->isEnabled());
    lpReview->pushButtonCalibratedImage->click();
    EXPECT_EQ(lpReview->imageLabel->image(), lpReview->calibratedImage());
    EXPECT_NE(lpReview->calibratedImage(), lcGrid);
    lpReview->pushButtonOriginalImage->click();
    EXPECT_EQ(lpReview->imageLabel->image(), lcGrid);
    EXPECT_EQ(lpReview->imageLabel->roi(), QRect(100, 80, 440, 350)) << "the region stays";

    lpWizard->next();
    ASSERT_EQ(lpWizard->currentId(), tcCameraCalWizard::eFinishPage);
    EXPECT_EQ(lpWizard->finishPage()->label()->text(), "Click Finish to save the calibration.");
    // Checked before the click, so that the file found afterwards can only come from Finish.
    EXPECT_FALSE(QFile::exists(mcDir.filePath("camera_calibration.dat"))) << "nothing saved before Finish";
    lpWizard->button(QWizard::FinishButton)->click();
    EXPECT_TRUE(QFile::exists(mcDir.filePath("camera_calibration.dat")));
    EXPECT_NEAR(iniValue(settingsFile(), "camera/pixelsPerMm").toDouble(), mpCalibration->pixelsPerMm(), 1e-9);
    EXPECT_NEAR(mpCalibration->pixelsPerMm(), 30.0, 1.5);
    // The deletion on close is deferred, so events have to be processed before the QPointer turns
    // null.
    EXPECT_TRUE(waitUntil([&] { return lpWizard.isNull(); })) << "the wizard closes and goes";

    // A fresh calibration object restores the saved one.
    tcCameraCalibration lcRestored;
    lcRestored.loadSettings(getSettings());
    ASSERT_TRUE(lcRestored.isCalibrated());
    // The same pixel goes through both models, so a difference below 1e-9 mm shows that the file
    // keeps practically full precision.
    const QPointF d = lcRestored.pixelToWorld(QPointF(320, 256)) - mpCalibration->pixelToWorld(QPointF(320, 256));
    EXPECT_LT(std::hypot(d.x(), d.y()), 1e-9);

    // The next wizard shows the date of this run.
    QPointer<tcCameraCalWizard> lpNext = openWizard(QImage());
    EXPECT_TRUE(lpNext->introPage()->subTitle().startsWith("Last Calibration run "));
    EXPECT_NE(lpNext->introPage()->subTitle(), "Last Calibration run not calibrated");
    lpNext->close();
}

// Leaving the setup page untouched writes nothing; a stored "not calibrated" is shown as a
// date text by the next wizard.
TEST_F(tcCameraCalWizardTest, UntouchedSetupWritesNothing)
{
    QPointer<tcCameraCalWizard> lpWizard = openWizard(QImage());
    // The first step leads to the setup page and the second leaves it with nothing changed.
    lpWizard->next();
    lpWizard->next();
    EXPECT_EQ(lpWizard->currentId(), tcCameraCalWizard::eReviewPage);
    EXPECT_TRUE(iniKeys(settingsFile()).filter("CameraCalibration/").isEmpty());

    lpWizard->back();
    // Entry 1 of the list is stored as target type 2. This single change is enough to have the
    // settings written, with the date reset along with them.
    lpWizard->setupPage()->settingsPage()->comboBoxTargetType->setCurrentIndex(1);
    lpWizard->next();
    EXPECT_EQ(iniValue(settingsFile(), "CameraCalibration/calTarget").toInt(), 2);
    EXPECT_EQ(iniValue(settingsFile(), "CameraCalibration/calDate").toString(), "not calibrated");
    lpWizard->close();
    EXPECT_TRUE(waitUntil([&] { return lpWizard.isNull(); }));

    QPointer<tcCameraCalWizard> lpNext = openWizard(QImage());
    // With no date entry the page says that calibration has not been run. Here the entry exists,
    // so its text is shown after the usual prefix although it is not a date.
    EXPECT_EQ(lpNext->introPage()->subTitle(), "Last Calibration run not calibrated");
    lpNext->close();
}

// A blank image fails with the box and the message; the region follows a new image size
// only, and going back and forward takes live images again.
TEST_F(tcCameraCalWizardTest, BlankImageFailsAndTheRegionFollowsTheImageSize)
{
    QPointer<tcCameraCalWizard> lpWizard = openWizard(filledImage(400, 300, 200));
    tcCamCalReviewPage* lpReview = lpWizard->reviewPage();
    lpWizard->next();
    enterTarget(lpWizard->setupPage());
    lpWizard->next();
    ASSERT_EQ(lpWizard->currentId(), tcCameraCalWizard::eReviewPage);
    EXPECT_TRUE(lpReview->pushButton->isEnabled()) << "the image given on opening";
    setEdges(lpReview, 10, 20, 300, 250);
    lpWizard->setImage(filledImage(400, 300, 190));
    // The size is unchanged, so the entered edges hold: 300 - 10 + 1 = 291 and 250 - 20 + 1 = 231.
    EXPECT_EQ(lpReview->roi(), QRect(10, 20, 291, 231));
    lpWizard->setImage(filledImage(320, 240, 200));
    EXPECT_EQ(lpReview->roi(), QRect(0, 0, 320, 240)) << "a new size starts from the whole image";
    EXPECT_EQ(lpReview->spinBoxRight->maximum(), 319);
    EXPECT_EQ(lpReview->spinBoxBottom->value(), 239);
    lpWizard->setImage(QImage());
    EXPECT_FALSE(lpReview->pushButton->isEnabled());
    // The null image disabled the button, and a click on a disabled button does nothing, so a real
    // image has to return before the run.
    lpWizard->setImage(filledImage(320, 240, 200));

    tsBox lcBox;
    expectBox(&lcBox);
    lpReview->pushButton->click();
    EXPECT_EQ(lcBox.title, "QUOR");
    // Only the fixed start is compared, since the status number after it depends on how the
    // calibration failed.
    EXPECT_TRUE(lcBox.text.startsWith("Unable to calibrate with this image.\nCalibration Failed.. status = "))
        << lcBox.text.toStdString();
    EXPECT_TRUE(lpReview->infoLabel->text().startsWith("Calibration Failed.. status = "));
    EXPECT_FALSE(mpCalibration->isCalibrated());
    EXPECT_FALSE(lpReview->groupBoxImage->isEnabled());
    // Any busy cursor has to be taken off on the failure path as well, or it would stay for the
    // whole application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // A failed run freezes the image just as a successful one does.
    EXPECT_FALSE(lpReview->isLive());

    // Entering the review page again makes it live and clears the old message. The 200 x 100 frame
    // sent next proves that images are taken once more.
    lpWizard->back();
    lpWizard->next();
    EXPECT_TRUE(lpReview->isLive());
    EXPECT_TRUE(lpReview->infoLabel->text().isEmpty());
    lpWizard->setImage(filledImage(200, 100, 0));
    EXPECT_EQ(lpReview->roi(), QRect(0, 0, 200, 100));
    lpWizard->close();
}

// A save that fails is reported once per press of Finish and keeps the wizard open;
// "Save... if finish broken" saves once the way is clear.
TEST_F(tcCameraCalWizardTest, FailedSavesAreReportedOncePerPress)
{
    const QString lcFile = mcDir.filePath("camera_calibration.dat");
    // An empty reason means that the end of the message is not compared, because it is not fixed
    // for that case.
    struct
    {
        const char* name;
        bool calibrated;
        const char* reason;
    } const lvCases[] = {{"no calibration yet", false, "There is no calibration to save."},
                         {"a folder where the file goes", true, ""}};
    // The order matters, as both cases share one calibration object: the first needs it without a
    // result, the second calibrates it.
    for (const auto& t : lvCases)
    {
        SCOPED_TRACE(t.name);
        if (t.calibrated)
        {
            // The target goes directly into the settings file, because this case calibrates
            // without passing through the setup page. The sync puts the values on disk before the
            // run.
            QSettings s(settingsFile(), QSettings::IniFormat);
            s.setValue("CameraCalibration/numRows", cnRows);
            s.setValue("CameraCalibration/numCols", cnCols);
            s.setValue("CameraCalibration/rowSpacing_mm", cnSpacing);
            s.setValue("CameraCalibration/colSpacing_mm", cnSpacing);
            s.setValue("CameraCalibration/calTarget", 1);
            s.sync();
            QString lcMessage;
            ASSERT_TRUE(mpCalibration->doCalibration(gridImage(gridCamera()), lcMessage)) << lcMessage.toStdString();
            // A folder with the file's own name makes the save fail while the calibration itself
            // is valid.
            ASSERT_TRUE(QDir().mkpath(lcFile));
        }
        QPointer<tcCameraCalWizard> lpWizard = openWizard(QImage());
        // Introduction, setup, review, finish: the last page can be reached without a calibration,
        // which the first case relies on.
        for (int i = 0; i < 3; ++i)
            lpWizard->next();
        ASSERT_EQ(lpWizard->currentId(), tcCameraCalWizard::eFinishPage);
        tsBox lcFirst, lcSecond;
        // Two answers are queued for one press. The second should stay unused, and its empty text
        // then proves that only one box appeared.
        expectBox(&lcFirst);
        expectBox(&lcSecond);
        lpWizard->button(QWizard::FinishButton)->click();
        EXPECT_TRUE(lcFirst.text.startsWith("Unable to save Calibration File.\n" + lcFile + "\n"))
            << lcFirst.text.toStdString();
        if (*t.reason)
        {
            EXPECT_TRUE(lcFirst.text.endsWith(t.reason)) << lcFirst.text.toStdString();
        }
        EXPECT_EQ(lcFirst.title, "QUOR");
        EXPECT_TRUE(lcSecond.text.isEmpty()) << "one box for one press";
        // The unused handler still points to lcSecond, which ends with this pass of the loop, and
        // it would otherwise answer a later box.
        modalAnswers().mvHandlers.clear();
        EXPECT_TRUE(lpWizard->isVisible());
        EXPECT_EQ(lpWizard->currentId(), tcCameraCalWizard::eFinishPage);
        // The scale must not be stored when the file could not be written, or the settings would
        // describe a calibration that was not saved.
        EXPECT_FALSE(iniKeys(settingsFile()).contains("camera/pixelsPerMm"));
        if (!t.calibrated)
        {
            lpWizard->close();
            continue;
        }
        // With the folder gone the path is free, and the finish page's own button can save from
        // the wizard that stayed open.
        ASSERT_TRUE(QDir(lcFile).removeRecursively());
        lpWizard->finishPage()->saveButton()->click();
        EXPECT_TRUE(QFileInfo(lcFile).isFile());
        EXPECT_TRUE(iniKeys(settingsFile()).contains("camera/pixelsPerMm"));
        EXPECT_TRUE(waitUntil([&] { return lpWizard.isNull(); }));
    }
}

// The label draws the region over the scaled image, edges scaled and truncated.
TEST_F(tcCameraCalWizardTest, LabelDrawsTheRegionScaled)
{
    tcCalLabel lcLabel;
    lcLabel.setScaledContents(true);
    // Both directions scale by 1.5 here: 300 / 200 and 150 / 100.
    lcLabel.setFixedSize(300, 150);
    lcLabel.setImage(filledImage(200, 100, 0));
    const QRgb lnRed = QColor(Qt::red).rgb();
    // This is where the region's corner will be drawn, so a red pixel now would make the later
    // check worthless.
    EXPECT_NE(lcLabel.grab().toImage().pixel(15, 30), lnRed) << "no region, no frame";
    lcLabel.setRoi(QRect(QPoint(10, 20), QPoint(109, 69)));
    // The corners are scaled one by one and truncated: 109 x 1.5 = 163.5 gives 163, and 69 x 1.5 =
    // 103.5 gives 103.
    EXPECT_EQ(lcLabel.roiInLabel(), QRect(QPoint(15, 30), QPoint(163, 103)));
    const QImage lcShot = lcLabel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Two opposite corners, one point on the top edge and one on the left edge.
    for (const QPoint& p : {QPoint(15, 30), QPoint(163, 103), QPoint(90, 30), QPoint(15, 60)})
        EXPECT_EQ(lcShot.pixel(p), lnRed) << p.x() << "," << p.y();
    EXPECT_EQ(lcShot.pixel(90, 60), QColor(Qt::black).rgb()) << "the image inside";
    EXPECT_NE(lcShot.pixel(164, 60), lnRed) << "nothing beyond the right edge";
    // Without an image there is no scale, so the label reports a null rectangle although a region
    // is still set.
    lcLabel.setImage(QImage());
    EXPECT_TRUE(lcLabel.roiInLabel().isNull());
}
