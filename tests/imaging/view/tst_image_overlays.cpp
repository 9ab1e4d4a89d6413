// The view's overlays drawn into images with grab(): colours at computed pixels, what a
// disabled view draws, the decorators and the visible-part drawing of the image.
#include <QAction>
#include <QMenu>
#include <QPainter>

#include <cmath>
#include <vector>

#include "imagingTestSupport.h"
#include "tcGreyReducer.h"
#include "tcImageDecorator.h"
#include "tcKvtImageDecorator.h"
#include "tnImageGeometry.h"

namespace
{
const QRgb gnRed = QColor(Qt::red).rgb();
const QRgb gnLightGreen = QColor(153, 255, 153).rgb();
const QRgb gnBlue = QColor(Qt::blue).rgb();
const QRgb gnMarker = QColor(12, 34, 56).rgb();

// True when a pixel of the colour lies within one pixel of (x, y).
bool colourNear(const QImage& arImage, QPointF acPoint, QRgb anColour)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const QPoint p(int(std::floor(acPoint.x())) + dx, int(std::floor(acPoint.y())) + dy);
            if (arImage.rect().contains(p) && arImage.pixel(p) == anColour)
                return true;
        }
    return false;
}

int countInColumn(const QImage& arImage, int x, QRgb anColour, int anSkipModulo = 0)
{
    int n = 0;
    for (int y = 0; y < arImage.height(); ++y)
    {
        if (anSkipModulo && (y % anSkipModulo <= 1 || y % anSkipModulo == anSkipModulo - 1))
            continue;
        n += arImage.pixel(x, y) == anColour;
    }
    return n;
}

// Paints one marker pixel at a fixed widget point.
class tcMarkerDecorator : public tcImageDecorator
{
public:
    tcMarkerDecorator(tcImageFrame* apFrame, bool abWithAction) : tcImageDecorator(apFrame)
    {
        if (abWithAction)
        {
            mpAction = new QAction("Marker", this);
            mpAction->setCheckable(true);
        }
    }
    void paint(QPainter* apPainter) override
    {
        ++mnPainted;
        apPainter->fillRect(QRect(5, 5, 3, 3), QColor(gnMarker));
    }
    int mnPainted = 0;
};
} // namespace

class tcImageOverlayTest : public tcImagingTest
{
};

// The red cross sits on the target's camera pixel × zoom + image origin; the position-2
// marker is blue on its own position.
TEST_F(tcImageOverlayTest, TargetCrossAndMarker)
{
    useStageScale(10);
    tcImageFrame lcFrame;
    lcFrame.resize(400, 400);
    showFrame(lcFrame, filledImage(200, 200, 0));
    lcFrame.setZoomFactor(1.0);
    lcFrame.setXYPosition(QPointF(5, 3));
    const QPointF lcOrigin(100, 100);
    const QPointF t = tcPlatformData::instance()->mapToCamera(QPointF(5, 3)) * 1.0 + lcOrigin;
    QImage lcImage = lcFrame.grab().toImage();
    for (QPointF d : {QPointF(40, 0), QPointF(-40, 0), QPointF(0, 40), QPointF(0, -40), QPointF(79, 0)})
        EXPECT_TRUE(colourNear(lcImage, t + d, gnRed)) << d.x() << "," << d.y();
    EXPECT_FALSE(colourNear(lcImage, t + QPointF(40, 10), gnRed));
    EXPECT_FALSE(colourNear(lcImage, t + QPointF(90, 0), gnRed)) << "the cross is 80 pixels each way";

    lcFrame.showPosition2Marker(true);
    lcFrame.setXYPosition(QPointF(12, 15));
    const QPointF m = tcPlatformData::instance()->mapToCamera(QPointF(12, 15)) + lcOrigin;
    lcImage = lcFrame.grab().toImage();
    EXPECT_TRUE(colourNear(lcImage, m + QPointF(30, 0), gnBlue));
    EXPECT_TRUE(colourNear(lcImage, m + QPointF(0, -30), gnBlue));
    EXPECT_TRUE(colourNear(lcImage, t + QPointF(40, 0), gnRed)) << "the target stays where it was";

    // Zoom 2 doubles the distance of the cross from the image origin.
    lcFrame.setZoomFactor(2.0);
    lcImage = lcFrame.grab().toImage();
    const QPointF lcOrigin2 = tnImageGeometry::imageOrigin(lcFrame.size(), QSize(400, 400));
    const QPointF t2 = tcPlatformData::instance()->mapToCamera(QPointF(5, 3)) * 2.0 + lcOrigin2;
    EXPECT_TRUE(colourNear(lcImage, t2 + QPointF(40, 0), gnRed));
    EXPECT_TRUE(colourNear(lcImage, t2 + QPointF(0, 40), gnRed));
}

// Vertical XY-grid lines run from stage x = -24 to 23: the last one is at 23 mm, none at 24.
TEST_F(tcImageOverlayTest, XYGridEndsAtTwentyThree)
{
    useStageScale(10);
    tcImageFrame lcFrame;
    lcFrame.resize(500, 500);
    showFrame(lcFrame, filledImage(300, 300, 0));
    lcFrame.setZoomFactor(1.0); // origin (100, 100)
    std::unique_ptr<QMenu> lpMenu(lcFrame.buildContextMenu());
    for (QAction* lpAction : lpMenu->actions())
        if (lpAction->text() == "Show XY Grid")
            lpAction->trigger();
    ASSERT_TRUE(lcFrame.isXYGridShown());
    const QImage lcImage = lcFrame.grab().toImage();
    const auto lfColumn = [](double anStageX) { return int(anStageX * 10 + 100); };
    // Rows near the horizontal lines (every 10 pixels) are left out.
    EXPECT_GT(countInColumn(lcImage, lfColumn(23), gnLightGreen, 10), 20);
    EXPECT_GT(countInColumn(lcImage, lfColumn(-5), gnLightGreen, 10), 20);
    EXPECT_EQ(countInColumn(lcImage, lfColumn(24), gnLightGreen, 10), 0);
    EXPECT_EQ(countInColumn(lcImage, lfColumn(23.5), gnLightGreen, 10), 0);
}

TEST_F(tcImageOverlayTest, CameraGridSpacing)
{
    tcImageFrame lcFrame;
    lcFrame.resize(400, 400);
    lcFrame.setPixelPerMm(100.0);
    showFrame(lcFrame, filledImage(400, 400, 0));
    lcFrame.setZoomFactor(1.0); // origin (0, 0); the target at camera (0, 0)
    std::unique_ptr<QMenu> lpMenu(lcFrame.buildContextMenu());
    for (QAction* lpAction : lpMenu->actions())
        if (lpAction->text() == "Show Camera Grid")
            lpAction->trigger();
    const QImage lcImage = lcFrame.grab().toImage();
    const QRgb lnCyan = QColor(Qt::cyan).rgb();
    // Vertical lines every 20 pixels up to half the widget's width; nothing in between.
    for (int x = 20; x < 200; x += 20)
    {
        EXPECT_GT(countInColumn(lcImage, x, lnCyan, 20), 10) << x;
        EXPECT_EQ(countInColumn(lcImage, x + 10, lnCyan, 20), 0) << x + 10;
    }
    EXPECT_EQ(countInColumn(lcImage, 220, lnCyan, 20), 0) << "lines stop at half the width";
}

// Grids and ticks whose step is below one pixel are not drawn at all (the paint ends).
TEST_F(tcImageOverlayTest, SubPixelStepsDrawNothing)
{
    tcImageFrame lcFrame;
    lcFrame.resize(300, 300);
    lcFrame.setPixelPerMm(0.1);
    showFrame(lcFrame, filledImage(2000, 2000, 0));
    lcFrame.setZoomFactor(0.1);
    std::unique_ptr<QMenu> lpMenu(lcFrame.buildContextMenu());
    for (QAction* lpAction : lpMenu->actions())
        if (lpAction->text() == "Show Ticks" || lpAction->text() == "Show Camera Grid")
            lpAction->trigger();
    const QImage lcImage = lcFrame.grab().toImage();
    EXPECT_EQ(countInColumn(lcImage, 250, QColor(Qt::cyan).rgb()), 0);
}

TEST_F(tcImageOverlayTest, LensCircleAndEllipses)
{
    tcImageFrame lcFrame;
    lcFrame.resize(400, 400);
    showFrame(lcFrame, filledImage(400, 400, 0));
    lcFrame.setZoomFactor(1.0); // origin (0, 0)
    // An ellipse 160 wide and 100 high centred at (200, 250), axis-aligned.
    lcFrame.setEllipses({tcRotatedRect(QRectF(120, 200, 160, 100), 0)});
    const QImage lcImage = lcFrame.grab().toImage();
    EXPECT_TRUE(colourNear(lcImage, QPointF(120, 250), gnRed)) << "left end of the ellipse";
    EXPECT_TRUE(colourNear(lcImage, QPointF(200, 300), gnRed)) << "bottom of the ellipse";
    EXPECT_TRUE(colourNear(lcImage, QPointF(230, 250), gnRed)) << "first axis: a quarter of the width";
    EXPECT_FALSE(colourNear(lcImage, QPointF(260, 250), gnRed));
}

// A disabled view draws the image and the decorators, no built-in overlay.
TEST_F(tcImageOverlayTest, DisabledViewDrawsDecoratorsOnly)
{
    useStageScale(10);
    tcImageFrame lcFrame;
    lcFrame.resize(300, 300);
    showFrame(lcFrame, filledImage(300, 300, 0));
    lcFrame.setZoomFactor(1.0);
    lcFrame.setXYPosition(QPointF(10, 10));
    lcFrame.onShowCalMarksAction(true);
    tcMarkerDecorator lcAlways(&lcFrame, false);
    tcMarkerDecorator lcSwitched(&lcFrame, true);
    lcFrame.addDecorator(&lcAlways);
    lcFrame.addDecorator(&lcSwitched);

    QImage lcImage = lcFrame.grab().toImage();
    EXPECT_TRUE(colourNear(lcImage, QPointF(140, 100), gnRed));
    lcFrame.setEnabled(false);
    lcImage = lcFrame.grab().toImage();
    EXPECT_FALSE(colourNear(lcImage, QPointF(140, 100), gnRed)) << "no target while disabled";
    EXPECT_EQ(lcImage.pixel(6, 6), gnMarker);
    EXPECT_EQ(lcAlways.mnPainted, 2);
    EXPECT_EQ(lcSwitched.mnPainted, 0) << "unchecked: not drawn";
    EXPECT_EQ(lcFrame.decorators().size(), 2) << "and not removed";
    lcSwitched.action()->trigger();
    lcFrame.grab();
    EXPECT_EQ(lcSwitched.mnPainted, 1);
}

// Drawing only the visible part puts every image pixel where the whole zoomed image would be.
TEST_F(tcImageOverlayTest, VisiblePartMatchesTheWholeZoomedImage)
{
    const QImage lcSource = patternImage(160, 120);
    struct tcCase { double zoom; QPoint drag; };
    const tcCase lvCases[] = {{4.0, {0, 0}}, {4.0, {-157, 93}}, {3.0, {300, -150}}, {1.0, {31, 17}}, {0.5, {0, 0}}};
    for (const tcCase& c : lvCases)
    {
        tcImageFrame lcFrame;
        lcFrame.resize(320, 240);
        showFrame(lcFrame, lcSource);
        lcFrame.setZoomFactor(c.zoom);
        sendMouse(&lcFrame, QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton, Qt::LeftButton);
        sendMouse(&lcFrame, QEvent::MouseMove, QPoint(200, 200) + c.drag, Qt::NoButton, Qt::LeftButton);
        sendMouse(&lcFrame, QEvent::MouseButtonRelease, QPoint(200, 200) + c.drag, Qt::LeftButton, Qt::NoButton);
        lcFrame.setEnabled(false); // the image only
        const QImage lcShown = lcFrame.grab().toImage();
        const QPointF o = lcFrame.imageOrigin();
        const QSize s = tnImageGeometry::scaledSize(lcSource.size(), c.zoom);
        EXPECT_EQ(o, tnImageGeometry::imageOrigin(lcFrame.size(), s) + QPointF(c.drag));
        int lnChecked = 0;
        // The middle of every image pixel's block in the widget shows that pixel.
        for (int y = 0; y < lcSource.height(); ++y)
            for (int x = 0; x < lcSource.width(); ++x)
            {
                const QPoint w(int(std::floor(o.x() + (x + 0.5) * s.width() / lcSource.width())),
                               int(std::floor(o.y() + (y + 0.5) * s.height() / lcSource.height())));
                if (c.zoom < 1.0 || !lcShown.rect().contains(w))
                    continue;
                const int lnGrey = lcSource.constScanLine(y)[x];
                ASSERT_EQ(qGray(lcShown.pixel(w)), lnGrey) << "zoom " << c.zoom << " pixel " << x << "," << y;
                ++lnChecked;
            }
        if (c.zoom >= 1.0)
            EXPECT_GT(lnChecked, 100) << c.zoom << " drag " << c.drag.x();
        else
            EXPECT_EQ(qGray(lcShown.pixel(int(o.x()) + 1, int(o.y()) + 1)), qGray(lcSource.pixel(2, 2)));
    }
}

// The view keeps the zoomed picture of the frame between paints. Whatever it shows must be
// the frame drawn straight into the view, pixel for pixel, on the first paint and on the
// repaints after it; and a new frame, another zoom or a pan must show at once, not the
// picture kept from before. Zooms below, at and above one with the image's edges at
// fractions of a pixel, panned so that the view's border cuts the image or the background
// shows.
TEST_F(tcImageOverlayTest, RepaintsShowTheFrameAsDrawnStraightIntoTheView)
{
    const QImage lcFirst = patternImage(400, 300);
    QImage lcSecond = lcFirst;
    lcSecond.invertPixels();
    tcImageFrame lcFrame;
    lcFrame.resize(320, 240);
    // The frame drawn straight into what the view shows, over it.
    auto lfDrawnStraight = [&lcFrame](const QImage& acShown, const QImage& acImage, double anZoom) {
        QImage lcExpected = acShown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QRectF lcTarget;
        QRect lcSource;
        if (tnImageGeometry::visiblePart(acImage.size(), tnImageGeometry::scaledSize(acImage.size(), anZoom),
                                         lcFrame.imageOrigin(), lcFrame.rect(), &lcTarget, &lcSource))
        {
            QPainter p(&lcExpected);
            p.drawImage(lcTarget, acImage, lcSource);
        }
        return lcExpected;
    };
    auto lfPan = [&lcFrame](QPoint acDrag) {
        sendMouse(&lcFrame, QEvent::MouseButtonPress, QPoint(160, 120), Qt::LeftButton, Qt::LeftButton);
        sendMouse(&lcFrame, QEvent::MouseMove, QPoint(160, 120) + acDrag, Qt::NoButton, Qt::LeftButton);
        sendMouse(&lcFrame, QEvent::MouseButtonRelease, QPoint(160, 120) + acDrag, Qt::LeftButton, Qt::NoButton);
    };
    lcFrame.setEnabled(false); // the image only
    showFrame(lcFrame, lcFirst);
    struct tcCase { double zoom; QPoint drag; };
    const tcCase lvCases[] = {{0.1, {0, 0}},  {0.3, {17, -9}},  {0.7, {-41, 23}}, {1.0, {13, 7}},
                              {1.3, {-150, 60}}, {2.7, {33, -71}}, {4.0, {-123, 77}}};
    for (const tcCase& c : lvCases)
    {
        SCOPED_TRACE(c.zoom);
        lcFrame.setZoomFactor(c.zoom);
        lfPan(c.drag);
        const QImage lcShown = lcFrame.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(lcShown, lfDrawnStraight(lcShown, lcFirst, c.zoom)) << "drag " << c.drag.x() << "," << c.drag.y();
        EXPECT_EQ(lcFrame.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), lcShown) << "repainted";

        showFrame(lcFrame, lcSecond);
        const QImage lcNew = lcFrame.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_NE(lcNew, lcShown) << "the new frame shows";
        EXPECT_EQ(lcNew, lfDrawnStraight(lcNew, lcSecond, c.zoom));
        showFrame(lcFrame, lcFirst);
        EXPECT_EQ(lcFrame.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), lcShown);
    }
}

// Reduced grey frames are looked up, not drawn by the painter; the pixels must be the
// painter's all the same, for zooms all through below one, targets at fractions of a pixel
// cut by the picture's border or inside it, source parts off the image's origin and frames
// wider than 256 and 2048 pixels.
TEST_F(tcImageOverlayTest, ReducedGreyFramesShowThePaintersPixels)
{
    struct tcCase { QSize image; QRect source; double zoom; QPointF at; QSize picture; };
    std::vector<tcCase> lvCases = {
        {{2448, 2048}, {0, 0, 2448, 2048}, 1080.0 / 2048, {0.25, 0}, {1291, 1080}},
        {{2448, 2048}, {301, 17, 2000, 1900}, 0.93, {-0.4, -0.7}, {1920, 1080}},
        {{640, 480}, {0, 0, 640, 480}, 0.1, {3.5, 2.25}, {80, 60}},
    };
    for (int k = 5; k < 100; k += 6)
        lvCases.push_back({{1000, 700}, {k, 2 * k, 1000 - 2 * k, 700 - 3 * k}, k / 100.0, {k / 37.0, -k / 53.0}, {700, 500}});
    const QImage lcLarge = patternImage(2448, 2048);
    tcGreyReducer lcReducer;
    for (const tcCase& c : lvCases)
    {
        SCOPED_TRACE(c.zoom);
        const QImage lcImage = c.image == lcLarge.size() ? lcLarge : patternImage(c.image.width(), c.image.height());
        const QRectF lcTarget(c.at, QSizeF(c.source.size()) * c.zoom);
        QImage lcExpected(c.picture, QImage::Format_ARGB32_Premultiplied);
        lcExpected.fill(Qt::transparent);
        {
            QPainter p(&lcExpected);
            p.drawImage(lcTarget, lcImage, c.source);
        }
        QImage lcGot(c.picture, QImage::Format_ARGB32_Premultiplied);
        lcGot.fill(Qt::transparent);
        lcReducer.draw(lcImage, lcTarget, c.source, &lcGot);
        EXPECT_TRUE(lcGot == lcExpected);
        // Kept between frames: another frame of the same geometry.
        QImage lcInverted = lcImage;
        lcInverted.invertPixels();
        {
            QPainter p(&lcExpected);
            p.drawImage(lcTarget, lcInverted, c.source);
        }
        lcReducer.draw(lcInverted, lcTarget, c.source, &lcGot);
        EXPECT_TRUE(lcGot == lcExpected) << "second frame";
    }
}

TEST_F(tcImageOverlayTest, KvtOverlayShowsNoMadeUpTemperatures)
{
    tcImageFrame lcFrame;
    lcFrame.resize(300, 200);
    tcKvtImageDecorator lcOverlay(nullptr, &lcFrame);
    EXPECT_EQ(lcOverlay.leftTexts(), QStringList({"Wetcell Temp = --", "Air Temp = --", ""}));
    EXPECT_EQ(lcOverlay.rightTexts(), QStringList({"OSM = 0.002", "Out Of Round = 1.000"}));
    EXPECT_EQ(lcOverlay.action(), nullptr);
    // The wet cell's controller is channel 8; the air has no channel of its own. A
    // thermocouple on channel 8 is another sensor, not the wet cell.
    tcPlatformData::instance()->setTemperature(7, 19.0);
    tcPlatformData::instance()->setTemperature(8, 61.0);
    EXPECT_EQ(lcOverlay.leftTexts(), QStringList({"Wetcell Temp = --", "Air Temp = --", ""}));
    tcPlatformData::instance()->setControllerTemperature(8, 35.254);
    EXPECT_EQ(lcOverlay.leftTexts(), QStringList({"Wetcell Temp = 35.25 C", "Air Temp = --", ""}));
    tcPlatformData::instance()->setTemperature(8, 62.0);
    EXPECT_EQ(lcOverlay.leftTexts(), QStringList({"Wetcell Temp = 35.25 C", "Air Temp = --", ""}));
    lcFrame.addDecorator(&lcOverlay);
    const QImage lcImage = lcFrame.grab().toImage();
    int lnRed = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x)
            lnRed += lcImage.pixel(x, y) == gnRed;
    EXPECT_GT(lnRed, 20) << "its texts are drawn in red";
}

// A decorator and its view may go in either order.
TEST_F(tcImageOverlayTest, DecoratorsAndViewsDieInEitherOrder)
{
    auto* lpFrame = new tcImageFrame;
    auto* lpDecorator = new tcMarkerDecorator(lpFrame, false);
    lpFrame->addDecorator(lpDecorator);
    delete lpFrame;
    EXPECT_EQ(lpDecorator->frame(), nullptr);
    delete lpDecorator;

    tcImageFrame lcFrame;
    auto* lpSecond = new tcMarkerDecorator(&lcFrame, false);
    lcFrame.addDecorator(lpSecond);
    lcFrame.addDecorator(lpSecond);
    delete lpSecond;
    EXPECT_TRUE(lcFrame.decorators().isEmpty()) << "every occurrence leaves";
    lcFrame.grab();
}
