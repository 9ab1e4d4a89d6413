// The lens finder on drawn scenes of lenses in saline as the instrument's camera sees them:
// thin rims of either polarity and filled shapes, under uneven light, blur and noise, with
// the rim of the cuvette or wet cell, bubbles, highlights and a wall edge in view, on 5 and
// 1 megapixel frames. Every lens must be reported once, on its rim's centre line, and nothing
// else at all. The drawing itself is checked against its own geometry first.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include "tcCameraCalibration.h"
#include "tcLensScene.h"
#include "tcPlatformData.h"
#include "tcSettings.h"
#include "tcSyntheticCamera.h"
#include "tnFinderRun.h"

namespace
{
typedef tcLensScene::tsOutline tsOutline;

// Perimeter of an ellipse by numerical integration.
double perimeter(double a, double b)
{
    const int n = 20000;
    double s = 0;
    for (int i = 0; i < n; ++i)
    {
        const double t = 2 * M_PI * (i + 0.5) / n;
        s += std::hypot(a * std::sin(t), b * std::cos(t));
    }
    return s * 2 * M_PI / n;
}

tsOutline outline(const QPointF& c, double anMajor, double anMinor, double anAngle, double anWidth, double anBand,
                  double anInside = 0)
{
    tsOutline e;
    e.centre = c;
    e.major = anMajor;
    e.minor = anMinor;
    e.angle = anAngle;
    e.bandWidth = anWidth;
    e.bandContrast = anBand;
    e.insideContrast = anInside;
    return e;
}

tsOutline circle(const QPointF& c, double anDiameter, double anWidth, double anBand, double anInside = 0)
{
    return outline(c, anDiameter, anDiameter, 0, anWidth, anBand, anInside);
}

tcLensScene frame(const QSize& acSize, double anLevel = 190, double anBlur = 1.2)
{
    tcLensScene s;
    s.size = acSize;
    s.level = anLevel;
    s.blur = anBlur;
    return s;
}

const QSize cc5MP(2448, 2048);
const QSize cc1MP(1280, 1024);

tcLensScene noisy(tcLensScene s, double anRead = 3, double anElectrons = 8, unsigned anSeed = 1)
{
    s.readNoise = anRead;
    s.electronsPerLevel = anElectrons;
    s.seed = anSeed;
    return s;
}

// What the camera sees besides lenses: the rim of the cuvette or wet cell (inside brighter),
// bubbles (small dark rings), highlights and the edge of a wall.
void addSurroundings(tcLensScene* s, const QPointF& acCell, double anCellDiameter, const QPointF& acWallPoint,
                     double anWallAngle)
{
    s->rings << circle(acCell, anCellDiameter, 18, -70, 15);
    const double w = s->size.width(), h = s->size.height();
    s->rings << circle(QPointF(0.11 * w, 0.14 * h), 0.025 * h, 4, -90, 20)
             << circle(QPointF(0.83 * w, 0.71 * h), 0.04 * h, 5, -80, 10)
             << circle(QPointF(0.35 * w, 0.88 * h), 0.015 * h, 3, -70);
    s->highlights << tcLensScene::tsHighlight{QPointF(0.3 * w, 0.2 * h), 6, 70}
                  << tcLensScene::tsHighlight{QPointF(0.65 * w, 0.85 * h), 4, 60};
    tcLensScene::tsWall lcWall;
    lcWall.point = acWallPoint;
    lcWall.angle = anWallAngle;
    s->walls << lcWall;
}

struct tsScene
{
    const char* name;
    tcLensScene scene;
    // Camera-to-stage scale: the ellipse search looks for 11 mm (its default) and up to
    // twice that.
    double pixelsPerMm;
};

std::ostream& operator<<(std::ostream& acOut, const tsScene& s)
{
    return acOut << s.name;
}

// Lenses of 1 MP frames: 536 to 1099 px at 50 px/mm.
QVector<tsScene> scenes1MP()
{
    QVector<tsScene> v;
    {
        tcLensScene s = frame(cc1MP, 190, 1.0);
        s.lenses << outline({641.3, 508.7}, 820, 800, 35, 3, -40);
        v << tsScene{"1 MP dark rim 3 px, clean", s, 50};
    }
    {
        tcLensScene s = frame(cc1MP, 120, 1.0);
        s.lenses << outline({630.8, 515.2}, 790, 760, -20, 3, 30);
        v << tsScene{"1 MP bright rim 3 px, clean", s, 50};
    }
    {
        tcLensScene s = noisy(frame(cc1MP, 200, 1.1), 3, 8, 2);
        s.vignetting = 0.4;
        s.slope = QPointF(0.15, -0.1);
        s.lenses << outline({655.4, 500.6}, 800, 770, 70, 2.5, -16);
        v << tsScene{"1 MP rim 2.5 px only 16 levels deep, 40 % vignetting, slope, noise", s, 50};
    }
    {
        tcLensScene s = noisy(frame(cc1MP, 180, 1.3), 2, 12, 3);
        s.lenses << outline({620.2, 530.9}, 840, 820, -45, 8, -35, 12);
        v << tsScene{"1 MP ring 8 px wide, inside 12 levels brighter than outside", s, 50};
    }
    {
        tcLensScene s = noisy(frame(cc1MP, 40, 1.2), 8, 0, 4);
        s.lenses << outline({640.6, 505.1}, 830, 760, 23, 0, 0, 160);
        v << tsScene{"1 MP filled ellipse, light on dark, noise", s, 50};
    }
    {
        tcLensScene s = noisy(frame(cc1MP, 210, 1.2), 4, 0, 5);
        s.slope = QPointF(0.3, 0.05);
        s.lenses << outline({600.9, 520.3}, 800, 780, -61, 0, 0, -160);
        v << tsScene{"1 MP filled ellipse, dark on light, sloping background", s, 50};
    }
    {
        tcLensScene s = noisy(frame(cc1MP, 190, 1.2), 3, 8, 6);
        s.vignetting = 0.25;
        s.lenses << outline({600.3, 520.4}, 810, 790, 12, 4, -30);
        // A wall edge cutting across the lens's right side, a bubble on the rim, highlights.
        tcLensScene::tsWall lcWall;
        lcWall.point = QPointF(940, 0);
        lcWall.angle = -80;
        s.walls << lcWall;
        s.rings << circle({600.3 - 405, 520.4}, 40, 4, -90, 20);
        s.highlights << tcLensScene::tsHighlight{QPointF(600.3, 520.4 - 395), 5, 80};
        v << tsScene{"1 MP rim crossed by a wall edge, a bubble and a highlight on it", s, 50};
    }
    {
        tcLensScene s = noisy(frame(cc1MP, 190, 1.2), 3, 8, 7);
        s.lenses << outline({330.4, 512.3}, 570, 560, 10, 3, -30) << outline({950.7, 505.6}, 580, 565, -30, 4, -25);
        v << tsScene{"1 MP two lenses side by side", s, 50};
    }
    {
        tcLensScene s = noisy(frame(cc1MP, 190, 1.2), 3, 8, 8);
        s.vignetting = 0.3;
        addSurroundings(&s, {660, 500}, 1300, {1100, 0}, -75);
        v << tsScene{"1 MP no lens: cell rim, bubbles, highlights, wall edge, noise", s, 50};
    }
    {
        tcLensScene s = noisy(frame(cc1MP, 190, 3.0), 2, 10, 9);
        s.lenses << outline({610.1, 490.7}, 800, 760, 50, 6, -20);
        v << tsScene{"1 MP heavily blurred rim 6 px, 20 levels", s, 50};
    }
    {
        tcLensScene s = noisy(frame(cc1MP, 190, 1.2), 3, 8, 10);
        s.vignetting = 0.3;
        s.lenses << outline({650.5, 515.5}, 780, 765, 80, 3, -28);
        addSurroundings(&s, {640, 512}, 1300, {1230, 0}, -85);
        v << tsScene{"1 MP lens in a cell whose rim is in view, bubbles, highlights, wall edge", s, 50};
    }
    return v;
}

// Lenses of 5 MP frames: 1072 to 2198 px at 100 px/mm.
QVector<tsScene> scenes5MP()
{
    QVector<tsScene> v;
    {
        tcLensScene s = frame(cc5MP, 190, 1.2);
        s.lenses << outline({1224.37, 1019.81}, 1700, 1640, 23, 4, -40);
        v << tsScene{"5 MP dark rim 4 px, clean", s, 100};
    }
    {
        tcLensScene s = noisy(frame(cc5MP, 200, 1.2), 3, 8, 11);
        s.vignetting = 0.4;
        s.slope = QPointF(0.1, -0.05);
        s.lenses << outline({1180.6, 1050.25}, 1700, 1650, -61, 2.5, -16);
        v << tsScene{"5 MP rim 2.5 px only 16 levels deep, 40 % vignetting, slope, noise", s, 100};
    }
    {
        tcLensScene s = noisy(frame(cc5MP, 110, 1.4), 3, 8, 14);
        s.vignetting = 0.35;
        s.lenses << outline({1250.7, 1000.4}, 1720, 1690, -35, 3, 24);
        v << tsScene{"5 MP bright rim 3 px, 35 % vignetting, noise", s, 100};
    }
    {
        tcLensScene s = noisy(frame(cc5MP, 205, 1.2), 4, 0, 15);
        s.vignetting = 0.2;
        s.slope = QPointF(-0.08, 0.12);
        s.lenses << outline({1210.2, 1030.8}, 1660, 1600, 72, 0, 0, -150);
        v << tsScene{"5 MP filled ellipse, dark on light, vignetting, slope, noise", s, 100};
    }
    {
        tcLensScene s = noisy(frame(cc5MP, 190, 1.2), 3, 8, 12);
        s.vignetting = 0.3;
        s.lenses << outline({1300.5, 990.125}, 1690, 1660, 40, 8, -30, 5);
        addSurroundings(&s, {1200, 1000}, 2700, {2300, 0}, -80);
        v << tsScene{"5 MP ring 8 px in a wet cell: cell rim, bubbles, highlights, wall edge", s, 100};
    }
    {
        tcLensScene s = noisy(frame(cc5MP, 190, 1.2), 3, 8, 13);
        s.vignetting = 0.3;
        addSurroundings(&s, {1224, 1024}, 2700, {2000, 0}, -70);
        v << tsScene{"5 MP no lens: wet-cell rim, bubbles, highlights, wall edge", s, 100};
    }
    return v;
}

bool isClean(const tcLensScene& s)
{
    return s.readNoise == 0 && s.electronsPerLevel == 0;
}

class tcLensSceneTest : public ::testing::TestWithParam<tsScene>
{
protected:
    void TearDown() override { getSettings()->remove("CircleFinder"); }
};

// Each lens reported once, where it is drawn: centre within 0.1 px (clean) or 0.3 px (noise),
// both full axes within 0.5 px, the angle of the major axis within half a degree when the
// outline is more than 2 % out of round; and nothing else reported.
TEST_P(tcLensSceneTest, EachLensOnceAndNothingElse)
{
    const tsScene& c = GetParam();
    getSettings()->remove("CircleFinder");
    tnFinderRun::setScaleMapping(c.pixelsPerMm);
    const QImage lcImage = c.scene.render();
    const tnFinderRun::tsRun r = tnFinderRun::run(lcImage);
    const double lnCentreTol = isClean(c.scene) ? 0.1 : 0.3;
    QVector<int> lvMatched(r.ellipses.size(), 0);
    for (const tsOutline& e : c.scene.lenses)
    {
        int lnHits = 0;
        for (int i = 0; i < r.ellipses.size(); ++i)
        {
            const tcRotatedRect& f = r.ellipses[i];
            if (QLineF(f.rect.center(), e.centre).length() > 0.25 * e.minor)
                continue;
            ++lnHits;
            ++lvMatched[i];
            EXPECT_NEAR(f.rect.center().x(), e.centre.x(), lnCentreTol);
            EXPECT_NEAR(f.rect.center().y(), e.centre.y(), lnCentreTol);
            EXPECT_NEAR(f.majorAxis(), e.major, 0.5);
            EXPECT_NEAR(f.minorAxis(), e.minor, 0.5);
            if (e.major > 1.02 * e.minor)
            {
                EXPECT_NEAR(f.rect.width(), e.major, 0.5) << "width along the angle";
                EXPECT_LT(tnFinderRun::angleError(f.angle, e.angle), 0.5) << f.angle << " against " << e.angle;
            }
        }
        EXPECT_EQ(lnHits, 1) << "the lens at " << e.centre.x() << ", " << e.centre.y() << " reported once";
    }
    for (int i = 0; i < r.ellipses.size(); ++i)
    {
        const QPointF c = r.ellipses[i].rect.center();
        EXPECT_EQ(lvMatched[i], 1) << "reported, but no lens: " << c.x() << ", " << c.y() << ", "
                                   << r.ellipses[i].rect.width() << " x " << r.ellipses[i].rect.height();
    }
    EXPECT_EQ(r.ellipses.size(), c.scene.lenses.size());
    if (c.scene.lenses.isEmpty())
    {
        EXPECT_EQ(r.radius, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(OneMegapixel, tcLensSceneTest, ::testing::ValuesIn(scenes1MP()));
INSTANTIATE_TEST_SUITE_P(FiveMegapixel, tcLensSceneTest, ::testing::ValuesIn(scenes5MP()));

// The drawing against its own definition: the light taken away by a band and an inside adds
// up to their areas (the band's is its centre line's length times its width), with or without
// blur, and its centre and angle are those of the outline.
TEST(tcLensSceneDrawing, BandsAndInsidesHaveTheirAreasCentresAndAngles)
{
    struct tcCase
    {
        double blur, angle, width;
    };
    for (const tcCase& k : {tcCase{0.0, 23, 4}, tcCase{1.3, -61, 2.5}, tcCase{2.5, 80, 8}})
    {
        tcLensScene s = frame(QSize(700, 600), 200, k.blur);
        const tsOutline e = outline({350.3, 290.7}, 500, 440, k.angle, k.width, -40, 10);
        s.lenses << e;
        const double a = 250, b = 220, P = perimeter(a, b), h = 0.5 * k.width;
        const double lnIn = 10.0 / 200, lnBand = -40.0 / 200;
        const double lnExpected = -(lnIn * M_PI * a * b + lnBand * P * k.width + lnIn * lnBand * (P * h - M_PI * h * h));
        const QVector<float> T = s.transmission();
        double lnSum = 0;
        for (float t : T)
            lnSum += 1 - t;
        // Outlines are taken as straight across each pixel and its blur: off by the square
        // of blur over radius of curvature, a few parts in ten thousand here.
        EXPECT_NEAR(lnSum, lnExpected, 3e-4 * std::abs(lnExpected)) << "blur " << k.blur;

        s.lenses[0].insideContrast = 0;
        const QVector<float> B = s.transmission();
        double m = 0, mx = 0, my = 0, sxx = 0, syy = 0, sxy = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 700; ++x)
            {
                const double v = 1 - B[y * 700 + x];
                m += v;
                mx += v * x;
                my += v * y;
                sxx += v * (x - e.centre.x()) * (x - e.centre.x());
                syy += v * (y - e.centre.y()) * (y - e.centre.y());
                sxy += v * (x - e.centre.x()) * (y - e.centre.y());
            }
        EXPECT_NEAR(m, -lnBand * P * k.width, 3e-4 * m);
        EXPECT_NEAR(mx / m, e.centre.x(), 1e-3);
        EXPECT_NEAR(my / m, e.centre.y(), 1e-3);
        // Counter-clockwise as shown is clockwise in image coordinates.
        const double lnAngle = -0.5 * std::atan2(2 * sxy, sxx - syy) * 180 / M_PI;
        EXPECT_LT(tnFinderRun::angleError(lnAngle, k.angle), 0.01) << "blur " << k.blur;
    }
}

// The distance to an outline: zero on it, the band's half width at its edges, negative
// inside, and the normal pointing out.
TEST(tcLensSceneDrawing, DistancesToAnOutline)
{
    const tsOutline e = outline({100, 80}, 60, 40, 30, 4, -30);
    const double t = 30 * M_PI / 180;
    const QPointF lcMajor(std::cos(t), -std::sin(t)), lcMinor(-std::sin(t), -std::cos(t));
    QPointF n;
    EXPECT_NEAR(tcLensScene::ellipseDistance(e, e.centre + 30 * lcMajor, &n), 0, 1e-9);
    EXPECT_NEAR(n.x(), lcMajor.x(), 1e-9);
    EXPECT_NEAR(n.y(), lcMajor.y(), 1e-9);
    EXPECT_NEAR(tcLensScene::ellipseDistance(e, e.centre + 22 * lcMinor, &n), 2, 1e-9);
    EXPECT_NEAR(tcLensScene::ellipseDistance(e, e.centre + 18 * lcMinor, &n), -2, 1e-9);
    EXPECT_NEAR(tcLensScene::ellipseDistance(e, e.centre, &n), -20, 1e-9);
    // A pixel straddling a straight edge, unblurred: half of it on each side; blurred too.
    for (double lnBlur : {0.0, 1.5})
    {
        EXPECT_NEAR(tcLensScene::coverage(0, QPointF(0.6, 0.8), lnBlur, -1e9, 0), 0.5, 1e-12);
        EXPECT_NEAR(tcLensScene::coverage(0.2, QPointF(1, 0), 0, -1e9, 0), 0.3, 1e-12);
    }
}

// A corrected frame: the lens in world millimetres through the camera model, and the black
// fill that the correction leaves where the camera has no pixels playing no part although
// the lens comes close to it.
TEST(tcLensSceneWorld, CalibratedFrameGivesTheLensInMillimetres)
{
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    qputenv("TMP", lcDir.path().toLocal8Bit());
    const QString lcOldCwd = QDir::currentPath();
    QDir::setCurrent(lcDir.path());
    tcSyntheticCamera c;
    // Pincushion distortion and a turned camera: the corrected frame has no pixels along its
    // borders and in wedges at its corners.
    c.k1 = 0.25;
    c.k2 = 0;
    c.rz = 0.12;
    c.aimAt(QPointF(8.5, 6.5));
    QString lcMessage;
    ASSERT_TRUE(tnFinderRun::calibrateOnCircleGrid(c, &lcMessage)) << lcMessage.toStdString();

    // A lens of 11.2 mm, its rim 0.08 mm wide and 24 grey levels deep, some 40 pixels from
    // the frame's left edge.
    const QPointF lcLens(4.2, 6.6);
    const double lnRadius = 5.6, lnHalf = 0.04;
    QImage lcImage = c.render([&](const QPointF& w) {
        return std::abs(std::hypot(w.x() - lcLens.x(), w.y() - lcLens.y()) - lnRadius) <= lnHalf ? 0.7 : 0.82;
    });
    addNoise(&lcImage, 3, 6);
    const double lnPpm = c.f / c.tz;
    {
        tpSettings s = getSettings();
        s->setValue("CircleFinder/MIN_RAD", 11.0);
    }
    tnFinderRun::setScaleMapping(lnPpm);
    const tnFinderRun::tsRun r = tnFinderRun::run(lcImage);
    QDir::setCurrent(lcOldCwd);
    getSettings()->remove("CircleFinder");
    getSettings()->remove("CameraCalibration");
    // The calibration goes with the program's imaging state: tests after this one in the
    // same program search uncorrected frames.
    tcPlatformData::cleanup();
    ASSERT_EQ(r.ellipses.size(), 1);
    // The calibration's own error is up to 0.2 px.
    EXPECT_NEAR(r.ellipses[0].rect.center().x(), lcLens.x(), 0.4 / lnPpm) << "world millimetres";
    EXPECT_NEAR(r.ellipses[0].rect.center().y(), lcLens.y(), 0.4 / lnPpm);
    EXPECT_NEAR(r.ellipses[0].majorAxis(), 2 * lnRadius, 1.0 / lnPpm);
    EXPECT_NEAR(r.ellipses[0].minorAxis(), 2 * lnRadius, 1.0 / lnPpm);
    const QPointF lcRaw = c.project(lcLens);
    EXPECT_NEAR(r.centre.x(), lcRaw.x(), 0.5) << "circleFound in raw pixels";
    EXPECT_NEAR(r.centre.y(), lcRaw.y(), 0.5);
}
} // namespace
