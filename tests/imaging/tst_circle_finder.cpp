// The circle and ellipse finder on drawn frames: ellipses of known centre, axes and angle,
// two lenses, a lens on the border, an empty image, the region and offset, the scale
// passes and the circle search, the single-result selections, and the calibrated path.
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tcCameraCalibration.h"
#include "tcCircleFinder.h"
#include "tcPlatformData.h"
#include "tcSettings.h"
#include "tcSyntheticCamera.h"
#include "tnFinderRun.h"

namespace
{
using tnFinderRun::angleError;
using tnFinderRun::setScaleMapping;
using tcRun = tnFinderRun::tsRun;

tcRun runFinder(const QImage& acImage, const QPoint& acOffset = QPoint(), const QRectF* apRoi = nullptr)
{
    return tnFinderRun::run(acImage, acOffset, apRoi);
}

// The search sizes are kept in the application settings and the mapping in the shared platform
// data, so each test begins by writing both. TearDown removes the settings groups but leaves the
// mapping, which the next setRange replaces. The default 15 mm at 100 px/mm is 1500 px, close to
// the axes drawn in the first test.
class tcCircleFinderTest : public ::testing::Test
{
protected:
    void SetUp() override { setRange(15.0, 16.0, 100.0); }
    void TearDown() override
    {
        tpSettings s = getSettings();
        s->remove("CircleFinder");
        s->remove("tcCircleFinder");
    }
    // Ellipse search sizes (mm) over a mapping of k px/mm.
    static void setRange(double anMin, double anMax, double k)
    {
        tpSettings s = getSettings();
        s->setValue("CircleFinder/MIN_RAD", anMin);
        s->setValue("CircleFinder/MAX_RAD", anMax);
        setScaleMapping(k);
    }
};
} // namespace

TEST_F(tcCircleFinderTest, EllipsesOfKnownGeometry)
{
    struct tcCase
    {
        const char* name;
        QSize size;
        tcDrawnEllipse e;
        int background, foreground;
        double noise;
        bool gradient;
    };
    // The centres are off the pixel grid, so whole-pixel results do not pass: 1224.37 rounded to
    // 1224 is already 0.37 px off, against a tolerance of 0.2.
    const QVector<tcCase> lvCases = {
        {"5 MP light on dark, 23 degrees", {2448, 2048}, {{1224.37, 1019.81}, 1700, 1500, 23}, 40, 200, 12, false},
        {"5 MP dark on light, -61 degrees", {2448, 2048}, {{1180.6, 1050.25}, 1680, 1540, -61}, 210, 50, 12, false},
        {"5 MP circle", {2448, 2048}, {{1300.5, 990.125}, 1600, 1600, 0}, 40, 200, 8, false},
        {"5 MP on a gradient", {2448, 2048}, {{1224.2, 1024.9}, 1650, 1520, 75}, 30, 220, 8, true},
    };
    for (const tcCase& c : lvCases)
    {
        QImage lcImage = drawEllipses(c.size, {c.e}, c.background, c.foreground);
        // The ramp adds 0 at the left edge and 29 at the right. The foreground of 220 therefore
        // stays at 249 or below, and min guards brighter cases. It goes in before the noise, so
        // the noise is not distorted by it.
        if (c.gradient)
            for (int y = 0; y < lcImage.height(); ++y)
                for (int x = 0; x < lcImage.width(); ++x)
                    lcImage.scanLine(y)[x] = uchar(std::min(255, lcImage.scanLine(y)[x] + x * 30 / lcImage.width()));
        addNoise(&lcImage, c.noise, 3);
        const tcRun r = runFinder(lcImage);
        // ASSERT leaves the test on failure, so first() is not reached with an empty list.
        ASSERT_EQ(r.ellipses.size(), 1) << c.name;
        const tcRotatedRect& f = r.ellipses.first();
        EXPECT_NEAR(f.rect.center().x(), c.e.centre.x(), 0.2) << c.name;
        EXPECT_NEAR(f.rect.center().y(), c.e.centre.y(), 0.2) << c.name;
        EXPECT_NEAR(f.majorAxis(), c.e.major, 0.005 * c.e.major) << c.name;
        EXPECT_NEAR(f.minorAxis(), c.e.minor, 0.005 * c.e.minor) << c.name;
        // A circle has no major direction, so its angle is expected to be exactly 0 instead of
        // being compared with a drawn one.
        if (c.e.major != c.e.minor)
        {
            EXPECT_NEAR(f.rect.width(), c.e.major, 0.005 * c.e.major) << c.name << ": width along the angle";
            EXPECT_LT(angleError(f.angle, c.e.angle), 0.5) << c.name << ": " << f.angle;
        }
        else
        {
            EXPECT_EQ(f.angle, 0.0f) << c.name;
        }
        EXPECT_NEAR(r.centre.x(), c.e.centre.x(), 0.2) << c.name;
        // The radius is half the width cut to a whole number, not rounded.
        EXPECT_EQ(r.radius, int(f.rect.width() * 0.5)) << c.name;
    }
}

TEST_F(tcCircleFinderTest, TwoLensesComeOrderedByScoreAndABorderLensIsFound)
{
    // One whole lens and one cut by the right border: both in the same scale pass.
    const tcDrawnEllipse lcWhole{{700.3, 1020.6}, 1000, 980, 10};
    // The right edge of this lens would lie near x = 2600, but the last column is 2447, so about
    // 150 px of it are missing.
    const tcDrawnEllipse lcCut{{2100.2, 1000.4}, 1000, 980, 10};
    QImage lcImage = drawEllipses({2448, 2048}, {lcCut, lcWhole}, 40, 200);
    addNoise(&lcImage, 8, 9);
    // 9.7 mm at 100 px/mm is 970 px, close enough to 1000 for both lenses to be searched at the
    // same scale.
    setRange(9.7, 10.0, 100.0);
    const tcRun r = runFinder(lcImage);
    ASSERT_EQ(r.ellipses.size(), 2);
    EXPECT_NEAR(r.ellipses[0].rect.center().x(), lcWhole.centre.x(), 0.2) << "the whole lens scores higher";
    // The tolerance is wider than for the whole lens because part of the outline is not there to
    // fit.
    EXPECT_NEAR(r.ellipses[1].rect.center().x(), lcCut.centre.x(), 0.5) << "the cut lens is still fitted";
    EXPECT_NEAR(r.ellipses[1].rect.center().y(), lcCut.centre.y(), 0.5);
    EXPECT_NEAR(r.ellipses[1].majorAxis(), 1000, 5);
}

TEST_F(tcCircleFinderTest, EmptyAndNullImagesGiveNoResult)
{
    QImage lcNoise(1280, 1024, QImage::Format_Grayscale8);
    lcNoise.fill(100);
    addNoise(&lcNoise, 12, 1);
    for (const QImage& i : {lcNoise, QImage()})
    {
        const tcRun r = runFinder(i);
        EXPECT_TRUE(r.ellipses.isEmpty());
        // A zero centre and radius show that circleFound was still emitted exactly once; without
        // it the radius would be -1. Callers waiting for that signal depend on it even for a null
        // image.
        EXPECT_EQ(r.centre, QPointF(0, 0));
        EXPECT_EQ(r.radius, 0);
    }
}

TEST_F(tcCircleFinderTest, RegionOffsetScalePassesAndTheCircleSearch)
{
    const tcDrawnEllipse e{{640.25, 500.75}, 300, 300, 0};
    QImage lcImage = drawEllipses({1280, 1024}, {e}, 30, 220);
    addNoise(&lcImage, 6, 2);
    // Nominal 200 px (4 mm at 50 px/mm): the 1.5 pass finds the 300-px lens.
    setRange(4.0, 400.0, 50.0);
    // Both signals carry the offset, so the ellipse and the circle centre are checked for it.
    tcRun r = runFinder(lcImage, QPoint(1000, 2000));
    ASSERT_EQ(r.ellipses.size(), 1);
    EXPECT_NEAR(r.ellipses[0].rect.center().x(), 1640.25, 0.2) << "the offset is added";
    EXPECT_NEAR(r.ellipses[0].rect.center().y(), 2500.75, 0.2);
    EXPECT_NEAR(r.centre.x(), 1640.25, 0.2);
    EXPECT_EQ(r.radius, 150);

    // A region that excludes the lens: both searches drop it.
    const QRectF lcRoi(0, 0, 300, 300);
    // The lens spans about 490 to 790 in x and 351 to 651 in y, wholly outside the 300 x 300
    // region.
    r = runFinder(lcImage, QPoint(), &lcRoi);
    EXPECT_TRUE(r.ellipses.isEmpty());
    EXPECT_EQ(r.radius, 0);

    // 2.5 times nominal is beyond the passes: the circle search (radius 4..400 px) finds it.
    setRange(4.0, 400.0, 30.0);
    // The nominal size is now 4 * 30 = 120 px, and 300 / 120 = 2.5. The same two settings serve as
    // millimetres for the ellipse passes and as pixel radii for the circle search, where the lens
    // radius of 150 is within 4 to 400.
    r = runFinder(lcImage);
    ASSERT_EQ(r.ellipses.size(), 1);
    // A result of the circle search comes through the same ellipse list, as a square rectangle at
    // angle 0.
    EXPECT_EQ(r.ellipses[0].angle, 0.0f);
    EXPECT_NEAR(r.ellipses[0].rect.width(), 300, 1.5);
    EXPECT_NEAR(r.ellipses[0].rect.center().x(), e.centre.x(), 0.2);
}

TEST_F(tcCircleFinderTest, InvalidRadiiGiveNoResults)
{
    const QImage lcImage = drawEllipses({640, 480}, {{{320, 240}, 200, 200, 0}}, 30, 220);
    // Zero, a negative size, a text that reads as NaN, a maximum below the minimum, and a text
    // that is no number. NaN matters because every ordered comparison with it is false, so a test
    // such as "at most 0" lets it through. The values are written directly because setRange takes
    // only doubles.
    const QVector<QPair<QVariant, QVariant>> lvBad = {
        {0.0, 16.0}, {-5.0, 16.0}, {QString("nan"), 16.0}, {15.0, 10.0}, {QString("abc"), 5.0}};
    for (const auto& b : lvBad)
    {
        tpSettings s = getSettings();
        s->setValue("CircleFinder/MIN_RAD", b.first);
        s->setValue("CircleFinder/MAX_RAD", b.second);
        const tcRun r = runFinder(lcImage);
        EXPECT_TRUE(r.ellipses.isEmpty()) << b.first.toString().toStdString() << " " << b.second.toString().toStdString();
        // Rejected sizes must still end in one circleFound with radius 0, despite a clear lens in
        // the image.
        EXPECT_EQ(r.radius, 0);
    }
}

TEST(tcCircleFinderSelection, CenterAndLargestRules)
{
    // Only the raw rectangle is filled in, so the choice has to rest on that alone.
    auto results = [](const QVector<QRectF>& av) {
        QList<tcCircleFinder::tsResult> l;
        for (const QRectF& r : av)
        {
            tcCircleFinder::tsResult x;
            x.raw = tcRotatedRect(r, 0);
            l.append(x);
        }
        return l;
    };
    // Image 1000 x 800: centre (499, 399) as an integer rectangle's centre.
    const QSize lcSize(1000, 800);
    // A 20 px square whose centre lies d pixels to the right of the image centre.
    auto at = [](double d) { return QRectF(499 + d - 10, 399 - 10, 20, 20); };
    struct tcCase
    {
        QVector<QRectF> rects;
        QSize size;
        double maxRad;
        bool center, largest;
        int expected;
    };
    // In order: the one nearer the centre wins, 20 against 30; with both beyond the limit of 1200
    // the first is taken, although the second is nearer; a width of 600 is passed over at limit
    // 300 and 200 wins, whichever comes first; with both flags set the nearer one is expected;
    // with neither, -1 means no selection.
    const QVector<tcCase> lvCases = {
        {{at(30), at(20)}, lcSize, 1200, true, false, 1},
        {{at(1300), at(1250)}, lcSize, 1200, true, false, 0},
        {{QRectF(0, 0, 200, 10), QRectF(0, 0, 600, 10)}, QSize(1600, 800), 300, false, true, 0},
        {{QRectF(0, 0, 600, 10), QRectF(0, 0, 200, 10)}, QSize(1600, 800), 300, false, true, 1},
        {{at(30), at(20)}, lcSize, 1200, true, true, 1},
        {{at(30), at(20)}, lcSize, 1200, false, false, -1},
    };
    for (const tcCase& c : lvCases)
        EXPECT_EQ(tcCircleFinder::selectResult(results(c.rects), c.size, c.maxRad, c.center, c.largest), c.expected);
    // Only the size is checked: the pixels of this image are never set, so their values mean
    // nothing.
    EXPECT_EQ(edgeDetect(QImage(4, 4, QImage::Format_Grayscale8), 50).size(), QSize(4, 4));
}

TEST_F(tcCircleFinderTest, CalibratedImagesGiveWorldMillimetresAndRawPixelCentres)
{
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    // From here, files written to TMP or by a relative path land in the temporary directory, which
    // goes away with lcDir.
    qputenv("TMP", lcDir.path().toLocal8Bit());
    const QString lcOldCwd = QDir::currentPath();
    QDir::setCurrent(lcDir.path());
    tcSyntheticCamera c;
    // The middle of the grid: 18 columns at 0 to 17 mm and 14 rows at 0 to 13 mm.
    c.aimAt(QPointF(8.5, 6.5));
    QString lcMessage;
    ASSERT_TRUE(tnFinderRun::calibrateOnCircleGrid(c, &lcMessage)) << lcMessage.toStdString();

    // A lens of 10 mm diameter on the target's plane, centred at (8.2, 6.9) mm.
    const QPointF lcLens(8.2, 6.9);
    QImage lcImage = c.render([&](const QPointF& w) { return std::hypot(w.x() - lcLens.x(), w.y() - lcLens.y()) <= 5.0 ? 0.0 : 1.0; });
    addNoise(&lcImage, 4, 6);
    setRange(9.8, 12.0, 60.0);
    const tcRun r = runFinder(lcImage);
    // Restored before the next ASSERT, which may return at once, and before lcDir deletes the
    // directory.
    QDir::setCurrent(lcOldCwd);
    ASSERT_EQ(r.ellipses.size(), 1);
    // aimAt has changed tz from 40 to about 39.3, so this is near 61 px/mm and not 60. It is an
    // average figure, because the tilted plane is not equally far from the camera everywhere.
    const double lnPpm = c.f / c.tz;
    // The tolerance is 0.4 px turned into millimetres, about 0.0066 mm.
    EXPECT_NEAR(r.ellipses[0].rect.center().x(), lcLens.x(), 0.2 / lnPpm * 2) << "world millimetres";
    EXPECT_NEAR(r.ellipses[0].rect.center().y(), lcLens.y(), 0.2 / lnPpm * 2);
    EXPECT_NEAR(r.ellipses[0].majorAxis(), 10.0, 0.05);
    const QPointF lcRaw = c.project(lcLens);
    EXPECT_NEAR(r.centre.x(), lcRaw.x(), 0.5) << "circleFound in raw pixels";
    EXPECT_NEAR(r.centre.y(), lcRaw.y(), 0.5);
    // Five per cent of about 305 px, or 15 px, leaves room for the change of scale across the
    // tilted plane.
    EXPECT_NEAR(r.radius, 5.0 * lnPpm, 0.05 * 5.0 * lnPpm) << "about the lens radius in raw pixels";
}
