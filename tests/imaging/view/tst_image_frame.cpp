// The image view: frame intake, zoom, placement and conversions, mouse gestures, the context
// menu, Save Frame and the lens searches.
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSlider>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>
#include <limits>

#include "imagingTestSupport.h"
#include "tcLensScene.h"
#include "tcImageDecorator.h"
#include "tcSettings.h"
#include "tnImageGeometry.h"

namespace
{
// Lists the labels in menu order, so a test can compare the whole menu at once. An entry that
// opens a submenu is listed by the submenu's title, which keeps "Zoom" comparable with plain
// entries.
QStringList entryTexts(QMenu* apMenu)
{
    QStringList lvTexts;
    for (QAction* lpAction : apMenu->actions())
        lvTexts << (lpAction->menu() ? lpAction->menu()->title() : lpAction->text());
    return lvTexts;
}

// Finds the first entry whose text or submenu title equals the given string exactly, or nullptr if
// there is none. Callers use the result without a check, so the string must match the menu's
// wording down to the dots in "Save Frame...".
QAction* entry(QMenu* apMenu, const QString& arText)
{
    for (QAction* lpAction : apMenu->actions())
        if (lpAction->text() == arText || (lpAction->menu() && lpAction->menu()->title() == arText))
            return lpAction;
    return nullptr;
}

// Builds a fresh context menu on each call, so the check marks reflect the zoom at that moment.
// The menu and its actions are deleted on return, which is why texts are handed back and not
// action pointers.
QStringList checkedZoomEntries(tcImageFrame& arFrame)
{
    std::unique_ptr<QMenu> lpMenu(arFrame.buildContextMenu());
    QStringList lvChecked;
    QAction* lpZoom = entry(lpMenu.get(), "Zoom");
    for (QAction* lpAction : lpZoom->menu()->actions())
        if (lpAction->isChecked())
            lvChecked << lpAction->text();
    return lvChecked;
}

// The smallest decorator that adds something to the context menu: it draws nothing and only
// supplies a checkable action. The action is a child of the decorator, so it goes when the
// decorator goes.
class tcAction : public tcImageDecorator
{
public:
    explicit tcAction(tcImageFrame* apFrame) : tcImageDecorator(apFrame)
    {
        mpAction = new QAction("Show Things", this);
        mpAction->setCheckable(true);
    }
    void paint(QPainter*) override {}
};

// A white frame with a black disk, for the lens searches.
QImage diskImage(QSize acSize, QPointF acCentre, double anRadius)
{
    QImage lcImage(acSize, QImage::Format_Grayscale8);
    lcImage.fill(255);
    QPainter lcPainter(&lcImage);
    // Smoothing gives the rim grey levels, which carry the position of the edge between whole
    // pixels. A hard black and white rim would only place it to the nearest pixel.
    lcPainter.setRenderHint(QPainter::Antialiasing);
    lcPainter.setPen(Qt::NoPen);
    lcPainter.setBrush(Qt::black);
    // The centre is in painter coordinates, where pixel 200 spans 200 to 201. A disk meant to sit
    // on the middle of pixel 200 therefore needs 200.5 here.
    lcPainter.drawEllipse(acCentre, anRadius, anRadius);
    return lcImage;
}
} // namespace

class tcImageFrameTest : public tcImagingTest
{
};

// The conversions with the numbers worked out by hand: band to image, image to widget, the
// zoomed size, the fit, the camera-grid spacing and the zoom the view accepts.
TEST_F(tcImageFrameTest, ConversionTable)
{
    // QRect corners are inclusive, so this band is 100 x 100. The expected values fit an origin
    // rounded to (10, 10): (110 - 10) / 0.5 = 200 and (60 - 10) / 0.5 = 100, and the size doubles
    // to 200. With the unrounded origin, x would be 199.2 and y 100.8.
    EXPECT_EQ(tnImageGeometry::bandToImage(QRect(QPoint(110, 60), QPoint(209, 159)), QPointF(10.4, 9.6), 0.5),
              QRect(200, 100, 200, 200));
    EXPECT_EQ(tnImageGeometry::bandToImage(QRect(20, 30, 10, 10), QPointF(0, 0), 0.0), QRect(20, 30, 10, 10))
        << "a zoom of 0 counts as 1";
    // The reverse direction multiplies and then adds the origin: 10 * 0.5 + 10 = 15, 1270 * 0.5 =
    // 635 and 1014 * 0.5 = 507.
    EXPECT_EQ(tnImageGeometry::imageToWidget(QRect(10, 10, 1270, 1014), QPointF(10.4, 9.6), 0.5),
              QRect(15, 15, 635, 507));
    EXPECT_EQ(tnImageGeometry::imageToWidget(QRect(3, 4, 5, 6), QPointF(0, 0), 0.0), QRect(3, 4, 5, 6));
    // The result stays fractional and may be negative just outside the image: (9.5 - 10) / 1 =
    // -0.5. Turning it into a whole pixel is a separate step, covered by the mouse pixel test.
    EXPECT_EQ(tnImageGeometry::mouseToImage(QPointF(9.5, 20), QPointF(10, 10), 1.0), QPointF(-0.5, 10));

    struct tcSizeCase { QSize image; double zoom; QSize scaled; };
    // In the first row 2448 * 0.1 = 244.8 truncates to 244 and is expected as 243, while the
    // height 204.8 simply becomes 204. The rows with whole products come out exact.
    const tcSizeCase lvSizes[] = {
        {{2448, 2048}, 0.1, {243, 204}},   // one pixel below trunc(w * z)
        {{2448, 2048}, 1.0, {2448, 2048}},
        {{1280, 1024}, 0.5, {640, 512}},
        {{100, 100}, 4.0, {400, 400}},
    };
    for (const tcSizeCase& c : lvSizes)
        EXPECT_EQ(tnImageGeometry::scaledSize(c.image, c.zoom), c.scaled) << c.image.width() << " at " << c.zoom;
    // Half the widget keeps its fraction, 501 / 2 = 250.5, but half the scaled image is a whole
    // number, 243 / 2 = 121. The origin is thus (129.5, 98).
    EXPECT_EQ(tnImageGeometry::imageOrigin(QSize(501, 400), QSize(243, 204)), QPointF(250.5 - 121, 200 - 102));

    // The tighter side decides: 500 / 2000 = 0.25 against 500 / 1000 = 0.5. A widget without width
    // gives 0, a value that usableZoom would replace by 0.1.
    EXPECT_DOUBLE_EQ(tcImageFrame::fitZoom(QSize(500, 500), QSize(2000, 1000)), 0.25);
    EXPECT_DOUBLE_EQ(tcImageFrame::fitZoom(QSize(0, 500), QSize(2000, 1000)), 0.0);

    struct tcGridCase { double zoom, ppm, spacing; };
    // Zoom times pixels per millimetre is the size of a millimetre on screen, and the spacing is a
    // whole fraction of it: 100 / 5 = 20, 150 / 5 = 30, 30 / 1 = 30, 400 / 10 = 40 and 50 / 2 =
    // 25. In the last row a millimetre is only 0.01 pixels, and 0 stands for no grid.
    const tcGridCase lvGrids[] = {{1, 100, 20}, {1, 150, 30}, {1, 30, 30}, {1, 400, 40}, {0.5, 100, 25},
                                  {0.1, 0.1, 0} /* below one pixel: no grid */};
    for (const tcGridCase& c : lvGrids)
        EXPECT_DOUBLE_EQ(tcImageFrame::cameraGridSpacing(c.zoom, c.ppm), c.spacing) << c.zoom << " " << c.ppm;

    const double lnNaN = std::numeric_limits<double>::quiet_NaN();
    const double lnInf = std::numeric_limits<double>::infinity();
    struct tcZoomCase { double in, out; };
    // Only values that are not positive or not finite are replaced. 0.05 passes although the wheel
    // stops at 0.1. NaN needs its own row because every ordered comparison with it is false, so a
    // test such as "z <= 0" does not catch it.
    const tcZoomCase lvZooms[] = {{0, 0.1}, {-1, 0.1}, {lnNaN, 0.1}, {lnInf, 0.1}, {0.05, 0.05}, {2.5, 2.5}};
    for (const tcZoomCase& c : lvZooms)
        EXPECT_DOUBLE_EQ(tcImageFrame::usableZoom(c.in), c.out) << c.in;
}

// The stored zoom has to be in the settings file before the view is constructed, since the value
// is checked straight after construction. Each case therefore writes the file first and makes a
// new view.
TEST_F(tcImageFrameTest, StoredZoomIsReadAndUnusableOnesAreClamped)
{
    struct tcCase { const char* stored; double zoom; };
    const tcCase lvCases[] = {{"0", 0.1}, {"-3", 0.1}, {"nan", 0.1}, {"inf", 0.1}, {"x", 0.1}, {"0.5", 0.5}};
    for (const tcCase& c : lvCases)
    {
        setIniValue(settingsFile(), "zoomFactor", c.stored);
        tcImageFrame lcFrame;
        EXPECT_DOUBLE_EQ(lcFrame.zoomFactor(), c.zoom) << c.stored;
        lcFrame.resize(200, 200);
        lcFrame.onShowCalMarksAction(true);
        showFrame(lcFrame, filledImage(100, 100, 0)); // paints with every grid loop: must end
    }
    setIniValue(settingsFile(), "showTicks", true);
    setIniValue(settingsFile(), "showInfo", true);
    setIniValue(settingsFile(), "showXYGrid", true);
    tcImageFrame lcFrame;
    EXPECT_TRUE(lcFrame.areTicksShown());
    EXPECT_TRUE(lcFrame.isInfoShown());
    // This test never writes the key for the calibration marks itself. The expectation rests on
    // the loop above, where switching the marks on also stored them.
    EXPECT_TRUE(lcFrame.areCalMarksShown());
    EXPECT_FALSE(lcFrame.isXYGridShown()) << "grids start hidden whatever was stored";
}

// Follows the handshake between a frame source and the view: a frame is accepted, further ones are
// refused until it has been painted, and "ready" is emitted once on acceptance and once after the
// paint. Two frames therefore end at a count of four.
TEST_F(tcImageFrameTest, FramesAreTakenOnlyAfterThePreviousOneWasPainted)
{
    tcImageFrame lcFrame;
    lcFrame.resize(100, 100);
    QLabel lcCaption;
    lcFrame.setLabel(&lcCaption);
    QSignalSpy lcNew(&lcFrame, &tcImageFrame::newImage);
    QSignalSpy lcReady(&lcFrame, &tcImageFrame::ready);
    lcFrame.setEllipses({tcRotatedRect(QRectF(1, 1, 5, 5), 0)});

    ASSERT_TRUE(lcFrame.setImage(filledImage(40, 30, 9), "camera 1"));
    EXPECT_FALSE(lcFrame.setImage(filledImage(40, 30, 10), "camera 2")) << "the first is not painted yet";
    EXPECT_EQ(lcNew.count(), 1);
    EXPECT_EQ(lcReady.count(), 1);
    EXPECT_EQ(lcFrame.frameCount(), 1);
    // The refused frame must leave no trace: the grey value is still 9 and not 10, and neither the
    // signal count nor the caption moves.
    EXPECT_EQ(lcFrame.image().pixelColor(0, 0).red(), 9);
    EXPECT_EQ(qvariant_cast<QImage>(lcNew.first().first()).pixelColor(0, 0).red(), 9);
    EXPECT_EQ(lcCaption.text(), "camera 1");
    EXPECT_TRUE(lcFrame.ellipses().isEmpty()) << "a captioned frame drops the old ellipses";

    // Once painted, the re-check says ready a second time, and the next frame is taken.
    // Not painted: the re-check has run (the first of two ticks handled in full) and kept still.
    auto* lpCheck = lcFrame.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(lpCheck, nullptr);
    tcTimerEventCounter lcChecks;
    lpCheck->installEventFilter(&lcChecks);
    // An event filter sees an event before its receiver does, so the first count only shows that a
    // tick is about to be handled. At the second count the first tick has been dealt with
    // completely.
    ASSERT_TRUE(waitUntil([&] { return lcChecks.mnEvents >= 2; }));
    EXPECT_EQ(lcReady.count(), 1) << "not painted: no second ready";
    lpCheck->removeEventFilter(&lcChecks);
    // grab() renders the widget at once, without it being shown on screen, and this counts as the
    // paint the view is waiting for.
    lcFrame.grab();
    EXPECT_TRUE(waitUntil([&] { return lcReady.count() == 2; }));
    EXPECT_TRUE(lcFrame.setImage(filledImage(40, 30, 11), QString()));
    EXPECT_EQ(lcCaption.text(), "camera 1") << "an empty caption leaves the label";
    EXPECT_EQ(lcNew.count(), 2);
    lcFrame.grab();
    EXPECT_TRUE(waitUntil([&] { return lcReady.count() == 4; }));
    // every re-check has ended with its one ready: nothing is left to say it again
    EXPECT_TRUE(waitUntil([&] { return lcFrame.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly).isEmpty(); }));
    EXPECT_EQ(lcReady.count(), 4) << "ready comes once per frame and once per paint of it";
}

// Walks through the ways to change the zoom and their limits. One wheel notch is a delta of 120
// and changes the zoom by 0.1, within 0.1 to 4.0.
TEST_F(tcImageFrameTest, WheelKeysAndMenuZoom)
{
    tcImageFrame lcFrame;
    lcFrame.resize(500, 500);
    sendWheel(&lcFrame, 120);
    EXPECT_DOUBLE_EQ(lcFrame.zoomFactor(), 0.1) << "no image: the wheel does nothing";
    showFrame(lcFrame, filledImage(2000, 1000, 50));

    lcFrame.setZoomFactor(4.0);
    // The marker makes a write visible. Had the view stored 4.0 again, the text would be gone,
    // whereas comparing zoom values could not tell a second write from none.
    setIniValue(settingsFile(), "zoomFactor", "marker");
    sendWheel(&lcFrame, 120);
    EXPECT_DOUBLE_EQ(lcFrame.zoomFactor(), 4.0);
    EXPECT_EQ(iniValue(settingsFile(), "zoomFactor").toString(), "marker") << "an unchanged zoom is not stored";
    sendWheel(&lcFrame, -120);
    // A tolerance is used because steps of 0.1 are not exact in binary floating point. The stored
    // value has also been through the settings file.
    EXPECT_NEAR(lcFrame.zoomFactor(), 3.9, 1e-12);
    EXPECT_NEAR(iniValue(settingsFile(), "zoomFactor").toDouble(), 3.9, 1e-12);
    lcFrame.setZoomFactor(0.1);
    sendWheel(&lcFrame, -120);
    EXPECT_DOUBLE_EQ(lcFrame.zoomFactor(), 0.1);

    const int lnThreshold = lcFrame.edgeThreshold();
    sendWheel(&lcFrame, 120, Qt::ControlModifier);
    EXPECT_EQ(lcFrame.edgeThreshold(), lnThreshold + 15);
    EXPECT_DOUBLE_EQ(lcFrame.zoomFactor(), 0.1) << "Ctrl + wheel is the edge threshold, not the zoom";

    // The menu offers tenths only, so 0.25 must leave every entry unchecked instead of marking a
    // neighbour. The next case needs care in the view, because 3 * 0.1 is not the same double as
    // 0.3 and an exact comparison could miss it.
    lcFrame.setZoomFactor(0.25);
    EXPECT_TRUE(checkedZoomEntries(lcFrame).isEmpty());
    lcFrame.setZoomFactor(0.3);
    EXPECT_EQ(checkedZoomEntries(lcFrame), QStringList{"0.3"});
    {
        std::unique_ptr<QMenu> lpMenu(lcFrame.buildContextMenu());
        QMenu* lpZoom = entry(lpMenu.get(), "Zoom")->menu();
        ASSERT_EQ(lpZoom->actions().size(), 40);
        EXPECT_EQ(lpZoom->actions().first()->text(), "0.1");
        EXPECT_EQ(lpZoom->actions().last()->text(), "4");
        // Entries start at 0.1, so index 14 is the fifteenth tenth, 1.5.
        lpZoom->actions()[14]->trigger();
        EXPECT_DOUBLE_EQ(lcFrame.zoomFactor(), 1.5);
    }

    // Drag to pan, then "F" fits the image and centres it; "1" and a double click set 1.
    sendMouse(&lcFrame, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    sendMouse(&lcFrame, QEvent::MouseMove, QPoint(130, 90), Qt::NoButton, Qt::LeftButton);
    sendMouse(&lcFrame, QEvent::MouseButtonRelease, QPoint(130, 90), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(lcFrame.panOffset(), QPointF(30, -10));
    sendKeyRelease(&lcFrame, Qt::Key_F);
    // The view is 500 x 500 and the image 2000 x 1000, so the width decides: 500 / 2000 = 0.25.
    // The pan of (30, -10) has to be cleared as well, or the fitted image would stand off centre.
    EXPECT_DOUBLE_EQ(lcFrame.zoomFactor(), 0.25);
    EXPECT_EQ(lcFrame.panOffset(), QPointF(0, 0));
    sendKeyRelease(&lcFrame, Qt::Key_1);
    EXPECT_DOUBLE_EQ(lcFrame.zoomFactor(), 1.0);
    // The zoom is moved away from 1 first. Otherwise the double click could do nothing and the
    // check would still pass.
    lcFrame.setZoomFactor(2.0);
    sendMouse(&lcFrame, QEvent::MouseButtonDblClick, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(lcFrame.zoomFactor(), 1.0);
}

// The mouse pixel is truncated toward zero; a band is released as the image rectangle it covers.
TEST_F(tcImageFrameTest, MousePixelAndBandSelection)
{
    tcImageFrame lcFrame;
    lcFrame.resize(300, 300);
    showFrame(lcFrame, patternImage(100, 100));
    lcFrame.setZoomFactor(2.0); // 200 x 200 at (50, 50)
    sendMouse(&lcFrame, QEvent::MouseMove, QPoint(49, 60), Qt::NoButton, Qt::NoButton);
    // The tests paint between a mouse move and reading the selected pixel, and the later ones keep
    // the same order. Here (49 - 50) / 2 = -0.5 and (60 - 50) / 2 = 5.
    lcFrame.grab();
    EXPECT_EQ(lcFrame.imageOrigin(), QPointF(50, 50));
    EXPECT_EQ(lcFrame.selectedPixel(), QPoint(0, 5)) << "p.x = -0.5 is pixel 0";
    // The last widget pixel on the image: (249 - 50) / 2 = 99.5, truncated to 99, which is still
    // inside the 100 pixel wide image.
    sendMouse(&lcFrame, QEvent::MouseMove, QPoint(249, 249), Qt::NoButton, Qt::NoButton);
    lcFrame.grab();
    EXPECT_EQ(lcFrame.selectedPixel(), QPoint(99, 99));

    QSignalSpy lcRoi(&lcFrame, &tcImageFrame::roiSelected);
    QSignalSpy lcInfo(&lcFrame, &tcImageFrame::info);
    // With inclusive corners the band is 60 x 80 widget pixels. In the image that is (70 - 50) / 2
    // = 10, (90 - 50) / 2 = 20, and 30 x 40 in size.
    sendMouse(&lcFrame, QEvent::MouseButtonPress, QPoint(70, 90), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    sendMouse(&lcFrame, QEvent::MouseMove, QPoint(129, 169), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_GE(lcInfo.count(), 1);
    // The info text gives the band in widget pixels, size first and then position. Only the start
    // is compared, so the part in brackets is free to change.
    EXPECT_TRUE(lcInfo.last().first().toString().startsWith("60x80 70+90 [")) << lcInfo.last().first().toString().toStdString();
    // Ctrl is absent on release, and in the next drag on the move too. The press alone decides
    // that the gesture is a band and not a pan.
    sendMouse(&lcFrame, QEvent::MouseButtonRelease, QPoint(129, 169), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(lcRoi.count(), 1);
    EXPECT_EQ(lcRoi.first().first().toRect(), QRect(10, 20, 30, 40));
    EXPECT_EQ(lcFrame.panOffset(), QPointF(0, 0)) << "a band does not pan";

    // A band dragged up and left is the same rectangle; with Shift it goes to the camera instead.
    sendMouse(&lcFrame, QEvent::MouseButtonPress, QPoint(129, 169), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    sendMouse(&lcFrame, QEvent::MouseMove, QPoint(70, 90), Qt::NoButton, Qt::LeftButton);
    sendMouse(&lcFrame, QEvent::MouseButtonRelease, QPoint(70, 90), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(lcRoi.count(), 2);
    EXPECT_EQ(lcRoi.last().first().toRect(), QRect(10, 20, 30, 40));
    sendMouse(&lcFrame, QEvent::MouseButtonPress, QPoint(70, 90), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    sendMouse(&lcFrame, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::LeftButton);
    // Shift is held only at the release, so that is where the band's destination is chosen. The
    // count of ROI signals must stay at two.
    sendMouse(&lcFrame, QEvent::MouseButtonRelease, QPoint(100, 100), Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(lcRoi.count(), 2);
}

// Alt + click asks for a stage move to the position under the mouse and searches the square
// around it; on a blank frame that ends in the alert.
TEST_F(tcImageFrameTest, AltClickOnABlankFrame)
{
    // The check below that the target differs from (120, 60) needs a mapping that really changes
    // the point, so a stage scale is set first.
    useStageScale(10);
    tcImageFrame lcFrame;
    lcFrame.resize(300, 300);
    showFrame(lcFrame, filledImage(200, 200, 128));
    lcFrame.setZoomFactor(1.0); // origin (50, 50)
    QSignalSpy lcMove(&lcFrame, &tcImageFrame::moveRequested);
    QSignalSpy lcAlert(&lcFrame, &tcImageFrame::alert);
    QSignalSpy lcFound(&lcFrame, &tcImageFrame::lensCenterFound);
    sendMouse(&lcFrame, QEvent::MouseMove, QPoint(170, 110), Qt::NoButton, Qt::NoButton);
    lcFrame.grab();
    EXPECT_EQ(lcFrame.selectedPixel(), QPoint(120, 60));
    sendMouse(&lcFrame, QEvent::MouseButtonPress, QPoint(170, 110), Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
    sendMouse(&lcFrame, QEvent::MouseButtonRelease, QPoint(170, 110), Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
    // The move request is checked without waiting, because it is emitted while the release is
    // handled. The outcome of the search arrives later through the event loop and has to be waited
    // for.
    ASSERT_EQ(lcMove.count(), 1);
    const QPointF lcTarget = lcMove.first().first().toPointF();
    EXPECT_EQ(lcTarget, tnImageGeometry::cameraToStage(QPointF(120, 60)));
    EXPECT_NE(lcTarget, QPointF(120, 60)) << "a pixel is never sent to the stage as millimetres";
    ASSERT_TRUE(waitUntil([&] { return lcAlert.count() == 1; }));
    EXPECT_EQ(lcAlert.first().first().toString(), "Lens circle not found.");
    EXPECT_EQ(lcFound.count(), 0);

    // Without Alt a click is a pan step, not a move.
    sendMouse(&lcFrame, QEvent::MouseButtonPress, QPoint(170, 110), Qt::LeftButton, Qt::LeftButton);
    sendMouse(&lcFrame, QEvent::MouseButtonRelease, QPoint(170, 110), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(lcMove.count(), 1);
}

// A found lens centre is a frame pixel; it reaches the stage mapped once.
TEST_F(tcImageFrameTest, LensSearchesMapTheCentreOnce)
{
    useStageScale(10);
    tcImageFrame lcFrame;
    lcFrame.resize(400, 400);
    lcFrame.setPixelPerMm(10.0);
    lcFrame.setTargetDiameter(12.0);
    EXPECT_EQ(lcFrame.targetDiameterPixels(), 120);
    // The finder's size range (millimetres at 10 px/mm) fits the drawn disc.
    const auto lfRange = [](double anMin, double anMax) {
        tpSettings s = getSettings();
        s->setValue("CircleFinder/MIN_RAD", anMin);
        s->setValue("CircleFinder/MAX_RAD", anMax);
    };
    // Despite their key names, the limits act as diameters: 12 to 16 mm at 10 px/mm is 120 to 160
    // pixels, and the disk of radius 60 is 120 pixels across. Read as radii they would exclude it.
    lfRange(12.0, 16.0);
    QSignalSpy lcFound(&lcFrame, &tcImageFrame::lensCenterFound);
    lcFrame.locateCenter();
    // Search results come through the event loop, so a count of 0 read straight after the call
    // would prove nothing.
    spinFor(50);
    EXPECT_EQ(lcFound.count(), 0) << "no image: no search";

    showFrame(lcFrame, diskImage(QSize(400, 300), QPointF(200.5, 150.5), 60));
    lcFrame.locateCenter();
    ASSERT_TRUE(waitUntil([&] { return lcFound.count() == 1; }));
    // Drawn around the middle of pixel (200, 150).
    const QPointF lcExpected = tnImageGeometry::cameraToStage(QPointF(200, 150));
    EXPECT_NEAR(lcFound.first().first().toPointF().x(), lcExpected.x(), 0.05);
    EXPECT_NEAR(lcFound.first().first().toPointF().y(), lcExpected.y(), 0.05);
    // The view keeps the centre in frame pixels while the signal carries stage coordinates.
    // Checking both shows that the mapping is applied on the way out and not to the stored value.
    EXPECT_NEAR(lcFrame.lensCenter().x(), 200, 0.5);
    EXPECT_NEAR(lcFrame.lensRadius(), 60, 2);

    // Alt-click: the lens around the mouse is found and its centre given in frame pixels.
    lfRange(4.0, 8.0);
    QImage lcSmall = diskImage(QSize(400, 300), QPointF(300.5, 80.5), 20);
    showFrame(lcFrame, lcSmall);
    lcFrame.setZoomFactor(1.0); // origin (0, 50)
    sendMouse(&lcFrame, QEvent::MouseMove, QPoint(300, 130), Qt::NoButton, Qt::NoButton);
    lcFrame.grab();
    ASSERT_EQ(lcFrame.selectedPixel(), QPoint(300, 80));
    // The release with Alt is enough to start the search; no press is sent. A centre left relative
    // to the searched square, without that square's offset, would not map to the position expected
    // for (300, 80).
    sendMouse(&lcFrame, QEvent::MouseButtonRelease, QPoint(300, 130), Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return lcFound.count() == 2; }));
    const QPointF lcSecond = tnImageGeometry::cameraToStage(QPointF(300, 80));
    EXPECT_NEAR(lcFound.last().first().toPointF().x(), lcSecond.x(), 0.05);
    EXPECT_NEAR(lcFound.last().first().toPointF().y(), lcSecond.y(), 0.05);
}

// Alt + click on a lens rim far larger than the click's neighbourhood: the lens around the
// click is found, not its neighbour; a click beside both lenses finds none.
TEST_F(tcImageFrameTest, AltClickFindsTheLensAroundTheClick)
{
    useStageScale(10);
    tcImageFrame lcFrame;
    lcFrame.resize(640, 480);
    {
        // Lenses of 19 to 38 mm at 10 px/mm.
        tpSettings s = getSettings();
        s->setValue("CircleFinder/MIN_RAD", 19.0);
        s->setValue("CircleFinder/MAX_RAD", 40.0);
    }
    tcLensScene lcScene;
    lcScene.size = QSize(640, 480);
    lcScene.readNoise = 3;
    tcLensScene::tsOutline e;
    e.bandWidth = 3;
    e.bandContrast = -40;
    e.centre = QPointF(165.4, 240.6);
    e.major = 260;
    e.minor = 250;
    lcScene.lenses << e;
    // Appending stored a copy, so the outline can be reused. Band width and contrast carry over,
    // and only the centre and axes change. The first lens reaches at most x = 295.4 and the second
    // begins at 335.2, which leaves about 40 pixels between them.
    e.centre = QPointF(470.2, 235.3);
    e.major = e.minor = 270;
    lcScene.lenses << e;
    showFrame(lcFrame, lcScene.render());
    lcFrame.setZoomFactor(1.0); // origin (0, 0)
    QSignalSpy lcFound(&lcFrame, &tcImageFrame::lensCenterFound);
    QSignalSpy lcAlert(&lcFrame, &tcImageFrame::alert);
    // Moves, paints, confirms the pixel and then releases with Alt. The check holds only at zoom 1
    // with the origin at (0, 0), where widget and image positions coincide. ASSERT returns from
    // this lambda only, not from the test.
    const auto lfAltClick = [&](const QPoint& acAt) {
        sendMouse(&lcFrame, QEvent::MouseMove, acAt, Qt::NoButton, Qt::NoButton);
        lcFrame.grab();
        ASSERT_EQ(lcFrame.selectedPixel(), acAt);
        sendMouse(&lcFrame, QEvent::MouseButtonRelease, acAt, Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
    };
    // This point is about 82 pixels from the second centre, inside its radius of 135, and about
    // 261 from the first, well outside that lens.
    lfAltClick(QPoint(420, 300));
    // Waits for either outcome, so a failed search is reported at once with the alert's own text
    // instead of running into the timeout.
    ASSERT_TRUE(waitUntil([&] { return lcFound.count() + lcAlert.count() == 1; }));
    ASSERT_EQ(lcFound.count(), 1) << (lcAlert.isEmpty() ? QString() : lcAlert.first().first().toString()).toStdString();
    const QPointF lcSecond = tnImageGeometry::cameraToStage(QPointF(470.2, 235.3));
    EXPECT_NEAR(lcFound.first().first().toPointF().x(), lcSecond.x(), 0.03);
    EXPECT_NEAR(lcFound.first().first().toPointF().y(), lcSecond.y(), 0.03);
    EXPECT_NEAR(lcFrame.lensRadius(), 135, 1);

    // About 77 pixels from the first centre, inside even its shorter half axis of 125, so now the
    // other lens must be chosen.
    lfAltClick(QPoint(100, 200));
    ASSERT_TRUE(waitUntil([&] { return lcFound.count() == 2; }));
    const QPointF lcFirst = tnImageGeometry::cameraToStage(QPointF(165.4, 240.6));
    EXPECT_NEAR(lcFound.last().first().toPointF().x(), lcFirst.x(), 0.03);
    EXPECT_NEAR(lcFound.last().first().toPointF().y(), lcFirst.y(), 0.03);

    // Below the gap: about 252 pixels from the first centre and 254 from the second, outside both
    // rims.
    lfAltClick(QPoint(320, 440));
    ASSERT_TRUE(waitUntil([&] { return lcAlert.count() == 1; }));
    EXPECT_EQ(lcAlert.first().first().toString(), "Lens circle not found.");
    EXPECT_EQ(lcFound.count(), 2);
    getSettings()->remove("CircleFinder");
}

// Compares the bare menu with the one after a calibration menu, an ROI, expert mode, a decorator
// and an image have been added. Order matters in both lists, since they are compared whole.
TEST_F(tcImageFrameTest, ContextMenuEntries)
{
    tcImageFrame lcFrame;
    lcFrame.resize(200, 200);
    const QStringList lvPlain = {"Zoom", "Re-center", "Show Info", "Show Ticks", "Show XY Grid", "Show Camera Grid",
                                 "Show Calibration Points"};
    std::unique_ptr<QMenu> lpMenu(lcFrame.buildContextMenu());
    EXPECT_EQ(entryTexts(lpMenu.get()), lvPlain);

    QMenu lcCalibration("Calibration");
    lcFrame.setCalibrationMenu(&lcCalibration);
    lcFrame.setROI(QRectF(1, 1, 2, 2));
    lcFrame.setExpertMode(true);
    tcAction lcDecorator(&lcFrame);
    lcFrame.addDecorator(&lcDecorator);
    showFrame(lcFrame, filledImage(20, 20, 0));
    lpMenu.reset(lcFrame.buildContextMenu());
    EXPECT_EQ(entryTexts(lpMenu.get()),
              QStringList({"Calibration", "Zoom", "Re-center", "Show Info", "Show ROI", "Show Ticks", "Show XY Grid",
                           "Show Camera Grid", "Show Calibration Points", "Calibration Grid", "Show Alignment Markers",
                           "Show Things", "Save Frame...", "Edge Detect"}));

    // Each switch is stored under its key; the alignment markers are not stored.
    const QVector<QPair<QString, QString>> lvSwitches = {{"Show Info", "showInfo"}, {"Show ROI", "showROI"},
        {"Show Ticks", "showTicks"}, {"Show XY Grid", "showXYGrid"}, {"Show Camera Grid", "showCamGrid"},
        {"Show Calibration Points", "showCalMarks"}};
    for (const auto& s : lvSwitches)
    {
        // The switches start off, so one trigger turns each on. A second would turn it off again
        // and fail the check on the stored value.
        entry(lpMenu.get(), s.first)->trigger();
        EXPECT_TRUE(iniValue(settingsFile(), s.second).toBool()) << s.second.toStdString();
    }
    EXPECT_TRUE(lcFrame.isInfoShown() && lcFrame.isROIShown() && lcFrame.areTicksShown() && lcFrame.isXYGridShown()
                && lcFrame.isCamGridShown() && lcFrame.areCalMarksShown());
    entry(lpMenu.get(), "Show Alignment Markers")->trigger();
    EXPECT_TRUE(lcFrame.areAlignmentMarkersShown());
    // The calibration menu lives on the stack and is only borrowed as a submenu. If deleting the
    // context menu deleted it too, this would free an object that was never allocated with new.
    lpMenu.reset();
    EXPECT_EQ(lcFrame.calibrationMenu(), &lcCalibration) << "the menu is not the view's to delete";
    EXPECT_TRUE(lcDecorator.action() != nullptr);

    // The calibration menu may go first.
    {
        QMenu* lpShortLived = new QMenu("Calibration");
        lcFrame.setCalibrationMenu(lpShortLived);
        delete lpShortLived;
        // The view must notice that the menu it was given no longer exists. The rebuilt menu then
        // starts with "Zoom", with no calibration entry and no access to the deleted object.
        lpMenu.reset(lcFrame.buildContextMenu());
        EXPECT_EQ(entryTexts(lpMenu.get()).first(), "Zoom");
    }
}

// Saves twice, once with a format that can be written and once without. Triggering the entry
// blocks in a modal dialog, so the answer has to be set up before each trigger.
TEST_F(tcImageFrameTest, SaveFrame)
{
    tcImageFrame lcFrame;
    lcFrame.resize(100, 100);
    const QImage lcPicture = patternImage(30, 20);
    showFrame(lcFrame, lcPicture);
    std::unique_ptr<QMenu> lpMenu(lcFrame.buildContextMenu());

    auto lfAnswerFile = [](const QString& arPath, QString* apSuggested) {
        // The path is captured by value because the callback runs after this lambda has returned.
        // The string behind apSuggested is written at that time too, so it must outlive the
        // dialog.
        answerNextModal([arPath, apSuggested](QWidget* apModal) {
            auto* lpDialog = qobject_cast<QFileDialog*>(apModal);
            ASSERT_NE(lpDialog, nullptr);
            EXPECT_EQ(lpDialog->windowTitle(), "Select File to save frame to...");
            *apSuggested = lpDialog->findChild<QLineEdit*>("fileNameEdit")->text();
            lpDialog->selectFile(arPath);
            // The full path typed into the name field, as an operator would type it.
            lpDialog->findChild<QLineEdit*>("fileNameEdit")->setText(arPath);
            // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call
            // is virtual and still runs the file dialog's own version.
            static_cast<QDialog*>(lpDialog)->accept();
        });
    };

    // A PNG is written and reads back the same.
    const QString lcPng = mcDir.filePath("shot.png");
    QString lcSuggested;
    lfAnswerFile(lcPng, &lcSuggested);
    entry(lpMenu.get(), "Save Frame...")->trigger();
    EXPECT_EQ(lcSuggested, "frame_1.png");
    QImage lcBack(lcPng);
    ASSERT_FALSE(lcBack.isNull());
    // The reader may choose another pixel format, and images of different formats need not compare
    // equal. Both sides are therefore brought to 8 bit grey.
    EXPECT_EQ(lcBack.convertToFormat(QImage::Format_Grayscale8), lcPicture);

    // No writer knows ".img": the error box names the file, which still becomes the last one.
    const QString lcRaw = mcDir.filePath("shot.img");
    lfAnswerFile(lcRaw, &lcSuggested);
    QString lcError;
    // The file dialog's answer is set up first. The zero timer fires only once an event loop runs,
    // so the answer for the error box is queued behind it.
    QTimer::singleShot(0, [&] {
        answerNextModal([&](QWidget* apModal) {
            if (auto* lpBox = qobject_cast<QMessageBox*>(apModal))
                lcError = lpBox->text();
        });
    });
    entry(lpMenu.get(), "Save Frame...")->trigger();
    EXPECT_EQ(lcSuggested, "frame_1.png") << "the folder and suffix of the last file";
    ASSERT_TRUE(waitUntil([&] { return !lcError.isEmpty(); }));
    EXPECT_EQ(lcError, "Error trying to save\n" + lcRaw);
    EXPECT_FALSE(QFileInfo::exists(lcRaw));
    EXPECT_EQ(lcFrame.lastSavedFile(), lcRaw);
}

// Covers the slider's life, which begins and ends with the edge detect action, followed by the
// limits and special cases of the small setters.
TEST_F(tcImageFrameTest, EdgeDetectSliderAndSmallSetters)
{
    tcImageFrame lcFrame;
    lcFrame.resize(300, 400);
    EXPECT_EQ(lcFrame.edgeSlider(), nullptr);
    lcFrame.edgeDetectAction()->trigger();
    ASSERT_NE(lcFrame.edgeSlider(), nullptr);
    // In a 300 x 400 view the slider touches the right edge, 280 + 20 = 300, and is centred
    // vertically with 90 pixels above and 400 - 310 = 90 below.
    EXPECT_EQ(lcFrame.edgeSlider()->geometry(), QRect(280, 90, 20, 220));
    EXPECT_EQ(lcFrame.edgeSlider()->minimum(), 20);
    EXPECT_EQ(lcFrame.edgeSlider()->maximum(), 240);
    EXPECT_EQ(lcFrame.edgeSlider()->value(), 50);
    lcFrame.edgeSlider()->setValue(77);
    EXPECT_EQ(lcFrame.edgeThreshold(), 77);
    lcFrame.edgeDetectAction()->trigger();
    EXPECT_EQ(lcFrame.edgeSlider(), nullptr);

    lcFrame.setPixelPerMm(0.05);
    EXPECT_DOUBLE_EQ(lcFrame.pixelPerMm(), 0.1);
    lcFrame.setTargetDiameter(-1);
    EXPECT_DOUBLE_EQ(lcFrame.targetDiameter(), 0.1);
    lcFrame.setXYPosition(QPointF(1, 2));
    lcFrame.showPosition2Marker(true);
    // While the marker is shown, a new position leaves xyPosition() at (1, 2). Once it is hidden,
    // positions are taken over again.
    lcFrame.setXYPosition(QPointF(3, 4));
    EXPECT_EQ(lcFrame.xyPosition(), QPointF(1, 2)) << "the marker moves while it is shown";
    lcFrame.showPosition2Marker(false);
    lcFrame.setXYPosition(QPointF(5, 6));
    EXPECT_EQ(lcFrame.xyPosition(), QPointF(5, 6));
    EXPECT_EQ(lcFrame.heightForWidth(120), 120);
    lcFrame.setHasHeightForWidth(false);
    // The view asks for a square by default, and -1 is Qt's answer for a widget whose height does
    // not depend on its width.
    EXPECT_EQ(lcFrame.heightForWidth(120), -1);
    EXPECT_FALSE(lcFrame.hasHeightForWidth());

    // The mapping file's home position.
    const QString lcMapping = mcDir.filePath("xymap.ini");
    setIniValue(lcMapping, "x1", 3.5);
    setIniValue(lcMapping, "x2", 7.25);
    setIniValue(settingsFile(), "xyMappingFile", lcMapping);
    // The view already exists, so the new mapping file takes effect only by loading the settings
    // again. The keys x1 and x2 become the x and y of the home position.
    lcFrame.loadSettings();
    EXPECT_EQ(lcFrame.homePosition(), QPointF(3.5, 7.25));
}
