// Camera-to-stage mapping: the three-point transforms against a closed form written here,
// the built-in pairs, the mapping file's keys with its backup, and the process-wide values.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

#include "tcCameraCalibration.h"
#include "tcPlatformData.h"
#include "tcSettings.h"

namespace
{
// c(s) = c1 + k R(phi) F (s - s1), as an independent reference.
struct tcClosedForm
{
    // Scale in camera pixels per stage millimetre, then a sign of +1 or -1 for each stage axis,
    // then the turn in radians.
    double k, fx, fy, phi;
    // The anchor: one pair's camera and stage positions, so map(s1) gives exactly c1 whatever the
    // scale, signs and angle are.
    QPointF c1, s1;
    QPointF map(const QPointF& s) const
    {
        // The signs go on before the rotation. A mirror and a rotation do not commute, so applying
        // them afterwards would give another mapping whenever phi is not a multiple of 180
        // degrees.
        const double x = fx * (s.x() - s1.x()), y = fy * (s.y() - s1.y());
        return c1 + k * QPointF(x * std::cos(phi) - y * std::sin(phi), x * std::sin(phi) + y * std::cos(phi));
    }
};

// Needs three pairs. Pairs 0 and 1 alone settle scale, angle and anchor; pair 2 can only influence
// the two signs. A third pair that disagrees with the others is therefore not mapped onto itself.
tcClosedForm closedForm(const QVector<CalPoint>& p)
{
    tcClosedForm f;
    // The floor keeps the division below finite when both stage points coincide.
    const double L = std::max(1e-4, std::hypot(p[0].stage.x() - p[1].stage.x(), p[0].stage.y() - p[1].stage.y()));
    f.k = std::max(0.1, std::hypot(p[0].camera.x() - p[1].camera.x(), p[0].camera.y() - p[1].camera.y()) / L);
    // Finds whether one axis runs the opposite way on the stage. It takes the two points farthest
    // apart in the camera on that axis and checks whether the one with the larger camera
    // coordinate has the smaller stage coordinate.
    auto flip = [&](bool x) {
        auto c = [&](int i) { return x ? p[i].camera.x() : p[i].camera.y(); };
        auto s = [&](int i) { return x ? p[i].stage.x() : p[i].stage.y(); };
        const double d01 = std::abs(c(0) - c(1)), d02 = std::abs(c(0) - c(2)), d12 = std::abs(c(1) - c(2));
        // Points 1 and 2 win unless another spread is strictly larger. Camera y values 100, 600,
        // 100 give spreads 500, 0 and 500, so the tie between 0-1 and 1-2 goes to 1-2.
        int a = 1, b = 2;
        if (d01 > d02 && d01 > d12)
            a = 0, b = 1;
        else if (d02 > d12)
            a = 0, b = 2;
        const int h = c(a) > c(b) ? a : b, l = h == a ? b : a;
        // Equal camera or equal stage coordinates say nothing about direction and count as not
        // mirrored. With camera y 1100, 100, 100 and stage y 0, 10, 10, points 0 and 2 are
        // compared: 1100 is higher but 0 is below 10, so the sign is -1.
        return c(h) != c(l) && s(h) < s(l) ? -1.0 : 1.0;
    };
    f.fx = flip(true);
    f.fy = flip(false);
    const QPointF u = p[0].camera - p[1].camera;
    // Uses both signs, so they must be set first: the angle is measured from the already mirrored
    // stage line to the camera line.
    const QPointF v(f.fx * (p[0].stage.x() - p[1].stage.x()), f.fy * (p[0].stage.y() - p[1].stage.y()));
    // The difference may lie outside -pi to pi, which does no harm because only its sine and
    // cosine are used.
    f.phi = std::atan2(u.y(), u.x()) - std::atan2(v.y(), v.x());
    f.c1 = p[1].camera;
    f.s1 = p[1].stage;
    return f;
}

// Stores the pairs without recalculating, so the caller must call recalculate() before reading a
// mapping. toPoint() rounds camera positions to whole pixels; closedForm gets the unrounded ones,
// so test pairs need whole pixels to be comparable.
void setPairs(const QVector<CalPoint>& avPairs)
{
    for (int i = 0; i < 3; ++i)
        tcPlatformData::instance()->setCalibrationPoint(i, avPairs[i].camera.toPoint(), avPairs[i].stage);
}

// The folder is new for each test, but the platform object is shared by the whole process and
// keeps its pairs, scale and temperatures from one test to the next. Tests that need a known start
// set it themselves.
class tcPlatformDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mcDir.isValid());
        mcMain = mcDir.filePath("quor.ini");
        mcMap = mcDir.filePath("xymap.ini");
    }
    // Stores the mapping file's name where loadSettings and saveSettings look for it; an empty
    // name is allowed and has its own test.
    tpSettings mainSettings(const QString& acMapping)
    {
        tpSettings s = getSettings(mcMain);
        s->setValue("xyMappingFile", acMapping);
        return s;
    }
    // Entries lie on one row, 500 pixels and 5 mm apart, which makes 100 pixels per mm. anBad is
    // added to the third entry's real_x only, so a NaN there spoils just that number.
    void writeMapping(int anEntries, int anHAxis, double anBad = 0)
    {
        QSettings s(mcMap, QSettings::IniFormat);
        // Removes entries left by an earlier case, so a shorter array does not leave old positions
        // behind it.
        s.clear();
        s.setValue("hAxis", anHAxis);
        s.setValue("x1", 12.0);
        s.beginWriteArray("CamOffsets", anEntries);
        for (int i = 0; i < anEntries; ++i)
        {
            s.setArrayIndex(i);
            s.setValue("pixel_x", 100.0 + 500 * i);
            s.setValue("pixel_y", 100.0);
            s.setValue("real_x", 1.0 + 5 * i + (i == 2 ? anBad : 0));
            s.setValue("real_y", 1.0);
        }
        s.endArray();
        s.sync();
    }
    QTemporaryDir mcDir;
    QString mcMain, mcMap;
};
} // namespace

TEST_F(tcPlatformDataTest, BuiltInPairsGiveThePublishedMapping)
{
    tcPlatformData* p = tcPlatformData::instance();
    // The spy must exist before the call, since it records only signals emitted after its
    // construction.
    QSignalSpy lcChanged(p, &tcPlatformData::calibrationChanged);
    p->setDefaultCalibration();
    EXPECT_EQ(lcChanged.count(), 2) << "once for the scale, once for the transforms";
    EXPECT_NEAR(p->pixelsPerMm(), 91.55903520582243, 1e-9);
    const QTransform t = p->stageToCamera();
    EXPECT_NEAR(t.dx(), -10.093788497713078, 1e-9);
    EXPECT_NEAR(t.dy(), -10.093788497713078, 1e-9);
    EXPECT_NEAR(t.m12(), 0, 1e-12);
    // With no rotation each axis is scale times position plus offset: 12 x 91.559035 - 10.093788 =
    // 1088.614634.
    const QPointF c = p->mapToCamera(QPointF(12, 12));
    EXPECT_NEAR(c.x(), 1088.6146339722, 1e-6);
    EXPECT_NEAR(c.y(), 1088.6146339722, 1e-6);
    // The third pair takes no part in the scale, so mapping it onto itself as well shows that the
    // built-in pairs agree with each other.
    for (const CalPoint& q : p->calibrationPoints())
    {
        const QPointF m = p->mapToCamera(q.stage);
        EXPECT_NEAR(m.x(), q.camera.x(), 1e-9);
        EXPECT_NEAR(m.y(), q.camera.y(), 1e-9);
        const QPointF s = p->mapToStage(q.camera);
        EXPECT_NEAR(s.x(), q.stage.x(), 1e-9);
        EXPECT_NEAR(s.y(), q.stage.y(), 1e-9);
    }
}

TEST_F(tcPlatformDataTest, PairSetsMatchTheClosedForm)
{
    struct tcCase
    {
        const char* name;
        QVector<CalPoint> pairs;
    };
    // Rounds to whole pixels because setPairs would do so anyway. At 30 degrees the first two
    // points become (68, 701) and (318, 268), 499.989 pixels apart over 10 mm, so the scale is
    // 49.9989 and not 50; hence the comparison with the closed form.
    auto rotated = [](double deg) {
        const double a = deg * M_PI / 180;
        QVector<CalPoint> v;
        for (QPointF s : {QPointF(1, 11), QPointF(1, 1), QPointF(11, 1)})
        {
            const QPointF c(50 * (s.x() * std::cos(a) - s.y() * std::sin(a)) + 300,
                            50 * (s.x() * std::sin(a) + s.y() * std::cos(a)) + 200);
            v.append(CalPoint{QPointF(std::round(c.x()), std::round(c.y())), s});
        }
        return v;
    };
    const QVector<tcCase> lvCases = {
        {"y flipped (the published example)",
         {{QPointF(100, 1100), QPointF(1, 0)}, {QPointF(100, 100), QPointF(1, 10)}, {QPointF(1100, 100), QPointF(11, 10)}}},
        {"x flipped",
         {{QPointF(100, 1100), QPointF(11, 11)}, {QPointF(100, 100), QPointF(11, 1)}, {QPointF(1100, 100), QPointF(1, 1)}}},
        {"both flipped",
         {{QPointF(100, 1100), QPointF(11, 1)}, {QPointF(100, 100), QPointF(11, 11)}, {QPointF(1100, 100), QPointF(1, 11)}}},
        {"rotated 30 degrees", rotated(30)},
        {"camera spreads tie",
         {{QPointF(100, 100), QPointF(1, 1)}, {QPointF(600, 600), QPointF(6, 6)}, {QPointF(1100, 100), QPointF(11, 1)}}},
        {"inconsistent third pair",
         {{QPointF(100, 1100), QPointF(1, 11)}, {QPointF(100, 100), QPointF(1, 1)}, {QPointF(1000, 300), QPointF(12, 3)}}},
    };
    tcPlatformData* p = tcPlatformData::instance();
    for (const tcCase& c : lvCases)
    {
        setPairs(c.pairs);
        p->recalculate();
        const tcClosedForm f = closedForm(c.pairs);
        EXPECT_NEAR(p->pixelsPerMm(), f.k, 1e-9) << c.name;
        // Includes positions outside the pairs' area and a negative one, where an error in angle
        // or scale grows with distance.
        for (QPointF s : {QPointF(0, 0), QPointF(12, 12), QPointF(-3, 7.5), QPointF(24, 1)})
        {
            const QPointF m = p->mapToCamera(s), e = f.map(s);
            EXPECT_NEAR(m.x(), e.x(), 1e-6) << c.name;
            EXPECT_NEAR(m.y(), e.y(), 1e-6) << c.name;
            const QPointF back = p->mapToStage(m);
            EXPECT_NEAR(back.x(), s.x(), 1e-9) << c.name;
            EXPECT_NEAR(back.y(), s.y(), 1e-9) << c.name;
        }
    }
    // The published example: scale 100, y mirrored, (dx, dy) = (0, 1100).
    setPairs(lvCases[0].pairs);
    // The last case left its own transforms behind, so the first one is computed again. Its dy is
    // 100 + 100 x 10 = 1100, from camera y 100 at stage y 10.
    p->recalculate();
    const QTransform t = p->stageToCamera();
    EXPECT_NEAR(t.m11(), 100, 1e-9);
    EXPECT_NEAR(t.m22(), -100, 1e-9);
    EXPECT_NEAR(t.dx(), 0, 1e-9);
    EXPECT_NEAR(t.dy(), 1100, 1e-9);
}

TEST_F(tcPlatformDataTest, DegenerateLinesAndScaleLimits)
{
    tcPlatformData* p = tcPlatformData::instance();
    // Stage points 0 and 1 equal: the stage line is taken as 1e-4 mm.
    setPairs({{QPointF(100, 1100), QPointF(5, 5)}, {QPointF(100, 100), QPointF(5, 5)}, {QPointF(1100, 100), QPointF(9, 5)}});
    p->recalculate();
    // 1000 pixels over the least length of 1e-4 mm make 1e7 pixels per mm.
    EXPECT_NEAR(p->pixelsPerMm(), 1000.0 * 1e4, 1e-3);
    // Camera points 0 and 1 equal: the scale falls to 0.1 and the mapping stays invertible.
    setPairs({{QPointF(100, 100), QPointF(1, 11)}, {QPointF(100, 100), QPointF(1, 1)}, {QPointF(1100, 100), QPointF(11, 1)}});
    p->recalculate();
    EXPECT_DOUBLE_EQ(p->pixelsPerMm(), 0.1);
    EXPECT_TRUE(p->cameraToStage().isInvertible());
    p->setPixelPerMm(0.05);
    EXPECT_DOUBLE_EQ(p->pixelsPerMm(), 0.1);
    p->setPixelPerMm(std::nan(""));
    EXPECT_DOUBLE_EQ(p->pixelsPerMm(), 0.1);
    // A pair set changes nothing until recalculated; a fourth pair does not exist.
    p->setDefaultCalibration();
    // A copy, so later calls on the object cannot change what is compared.
    const QTransform lcBefore = p->stageToCamera();
    p->setCalibrationPoint(0, QPoint(7, 7), QPointF(3, 3));
    p->setCalibrationPoint(3, QPoint(7, 7), QPointF(3, 3));
    EXPECT_EQ(p->stageToCamera(), lcBefore);
    EXPECT_EQ(p->calibrationPoints().size(), 3);
    EXPECT_EQ(p->calibrationPoints()[0].camera, QPointF(7, 7));

    // All three pairs go back exactly as taken, fractional pixels included; any other count
    // is refused and changes nothing.
    const QVector<CalPoint> lvTaken = {{QPointF(100.25, 1100.5), QPointF(1.5, 12)},
                                       {QPointF(100.75, 100.5), QPointF(1.5, 1.5)},
                                       {QPointF(1100.125, 99.5), QPointF(12, 1.5)}};
    // Takes fractional camera positions, unlike setCalibrationPoint, whose QPoint argument holds
    // whole pixels only.
    EXPECT_TRUE(p->setCalibrationPoints(lvTaken));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(p->calibrationPoints()[i].camera, lvTaken[i].camera);
        EXPECT_EQ(p->calibrationPoints()[i].stage, lvTaken[i].stage);
    }
    EXPECT_FALSE(p->setCalibrationPoints(lvTaken.mid(0, 2)));
    // Six pairs are refused although the first three would be valid; the list is not cut to
    // length.
    EXPECT_FALSE(p->setCalibrationPoints(lvTaken + lvTaken));
    EXPECT_EQ(p->calibrationPoints()[2].camera, lvTaken[2].camera);
}

TEST_F(tcPlatformDataTest, MappingFileEntriesAndAxes)
{
    tcPlatformData* p = tcPlatformData::instance();
    struct tcCase
    {
        int entries;
        int hAxis;
        double bad;
        bool loaded;
        bool swapped;
        const char* error;
    };
    const QVector<tcCase> lvCases = {
        {3, 1, 0, true, false, nullptr},
        {3, -1, 0, true, false, nullptr},
        {3, 2, 0, true, true, nullptr},
        {2, 1, 0, false, false, "only 2 of 3 positions found"},
        {4, 1, 0, false, false, "only 4 of 3 positions found"},
        {3, 1, std::nan(""), false, false, "is not a number"},
    };
    for (const tcCase& c : lvCases)
    {
        // Gives each case the same transforms to start from, which a refused file must then leave
        // in place.
        p->setDefaultCalibration();
        const QTransform lcOld = p->stageToCamera();
        writeMapping(c.entries, c.hAxis, c.bad);
        QSignalSpy lcErrors(p, &tcPlatformData::error);
        p->loadSettings(mainSettings(mcMap));
        // Checked for refused files too: the swapped case comes just before the first of them, and
        // the flag must be false again afterwards.
        EXPECT_EQ(p->axesSwapped(), c.swapped) << c.entries << " " << c.hAxis;
        if (c.loaded)
        {
            EXPECT_EQ(lcErrors.count(), 0);
            EXPECT_EQ(p->calibrationPoints()[2].camera, QPointF(1100, 100));
            EXPECT_NEAR(p->pixelsPerMm(), 100, 1e-9);
        }
        else
        {
            // Stops here if nothing was reported, because the next lines index the first signal.
            ASSERT_EQ(lcErrors.count(), 1);
            EXPECT_TRUE(lcErrors[0][0].toString().contains(c.error)) << lcErrors[0][0].toString().toStdString();
            EXPECT_TRUE(lcErrors[0][0].toString().contains(mcMap + "/CamOffsets"));
            for (const CalPoint& q : p->calibrationPoints())
                EXPECT_EQ(q.camera, QPointF());
            // After a refusal the pairs are all zero while the transforms still hold the earlier
            // calibration, so the two no longer belong together.
            EXPECT_EQ(p->stageToCamera(), lcOld) << "the transforms keep their values";
            EXPECT_DOUBLE_EQ(p->pixelsPerMm(), 154) << "the stored default scale, unchanged";
        }
    }
}

TEST_F(tcPlatformDataTest, SavingKeepsForeignKeysAndABackup)
{
    tcPlatformData* p = tcPlatformData::instance();
    writeMapping(3, 1);
    {
        QSettings s(mcMap, QSettings::IniFormat);
        s.setValue("Other/keep", "me");
    }
    QFile lcFile(mcMap);
    ASSERT_TRUE(lcFile.open(QIODevice::ReadOnly));
    // The exact bytes before saving, since the backup must be a plain copy and not a rewritten
    // settings file.
    const QByteArray lcOld = lcFile.readAll();
    lcFile.close();
    // Makes the pairs to be saved differ from those in the file: the first pixel_y goes from 100
    // to 1100, so an unwritten file would show.
    p->setDefaultCalibration();
    tpSettings lpMain = mainSettings(mcMap);
    QSignalSpy lcErrors(p, &tcPlatformData::error);
    p->saveSettings(lpMain);
    EXPECT_EQ(lcErrors.count(), 0);
    QFile lcBackup(mcMap + ".bak");
    ASSERT_TRUE(lcBackup.open(QIODevice::ReadOnly));
    EXPECT_EQ(lcBackup.readAll(), lcOld);
    QSettings r(mcMap, QSettings::IniFormat);
    EXPECT_EQ(r.value("Other/keep").toString(), "me");
    EXPECT_EQ(r.value("x1").toDouble(), 12.0);
    // QSettings numbers array entries from 1, so CamOffsets/1 is pair 0 and CamOffsets/3 is pair
    // 2.
    EXPECT_EQ(r.value("CamOffsets/size").toInt(), 3);
    EXPECT_DOUBLE_EQ(r.value("CamOffsets/1/pixel_x").toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(r.value("CamOffsets/1/pixel_y").toDouble(), 1100.0);
    EXPECT_DOUBLE_EQ(r.value("CamOffsets/3/real_x").toDouble(), 12.12435);
    // The scale is kept in the main settings file, not beside the pairs in the mapping file.
    EXPECT_DOUBLE_EQ(QSettings(mcMain, QSettings::IniFormat).value("camera/pixelsPerMm").toDouble(),
                     p->pixelsPerMm());
    // Loading what was saved gives the same mapping.
    p->loadSettings(getSettings(mcMain));
    EXPECT_NEAR(p->mapToCamera(QPointF(12, 12)).x(), 1088.6146339722, 1e-6);
}

TEST_F(tcPlatformDataTest, EmptyMappingNameUsesTheSettingsFileAndItsBackup)
{
    tcPlatformData* p = tcPlatformData::instance();
    p->setDefaultCalibration();
    tpSettings lpMain = mainSettings(QString());
    // QSettings may delay writing; this puts the file on disk first, so that there is something to
    // back up.
    lpMain->sync();
    p->saveSettings(lpMain);
    EXPECT_TRUE(QFile::exists(mcMain + ".bak")) << "the backup sits beside the file written";
    // Appending the suffix to the empty name would put a stray .bak in the working directory.
    EXPECT_FALSE(QFile::exists(".bak"));
    EXPECT_EQ(QSettings(mcMain, QSettings::IniFormat).value("CamOffsets/size").toInt(), 3);
}

TEST_F(tcPlatformDataTest, UnwritableMappingFileIsReported)
{
    tcPlatformData* p = tcPlatformData::instance();
    p->setDefaultCalibration();
    QSignalSpy lcErrors(p, &tcPlatformData::error);
    // A folder where the file should be: nothing can write it, not even the superuser.
    ASSERT_TRUE(QDir(mcDir.path()).mkdir("xymap.ini"));
    p->saveSettings(mainSettings(mcDir.filePath("xymap.ini")));
    // More than one report is accepted; only the first one's text is checked.
    ASSERT_GE(lcErrors.count(), 1);
    EXPECT_TRUE(lcErrors[0][0].toString().contains("Unable to write the XY mapping file"));
}

TEST_F(tcPlatformDataTest, TemperaturesMemoryAndCleanup)
{
    tcPlatformData* p = tcPlatformData::instance();
    p->setTemperature(8, 22.5);
    p->setTemperature(0, 19.0);
    p->setTemperature(8, 23.0);
    const QMap<int, double> t = p->temperatures();
    // The second reading on channel 8 replaces the first. The count also relies on no earlier test
    // having left temperatures in the shared object.
    EXPECT_EQ(t.size(), 2);
    EXPECT_DOUBLE_EQ(t.value(8), 23.0);
    // A controller's reading and the thermocouples' are kept apart: the controller's stands
    // on its channel, and the thermocouples' go when the monitor does.
    double lnDegrees = 0.0;
    // A thermocouple reading on channel 8 does not count as a controller reading.
    EXPECT_FALSE(p->controllerTemperature(8, &lnDegrees));
    p->setControllerTemperature(8, 36.5);
    // This later thermocouple value must not displace the controller's 36.5 in the combined map.
    p->setTemperature(8, 24.0);
    EXPECT_TRUE(p->controllerTemperature(8, &lnDegrees));
    EXPECT_DOUBLE_EQ(lnDegrees, 36.5);
    EXPECT_DOUBLE_EQ(p->temperatures().value(8), 36.5);
    p->clearSensorTemperatures();
    // Channel 0 had only a thermocouple reading and disappears; channel 8 stays with the
    // controller's value.
    EXPECT_EQ(p->temperatures(), (QMap<int, double>{{8, 36.5}}));
    EXPECT_GT(tcPlatformData::totalPhysicalMemory(), quint64(64) << 20);
    ASSERT_NE(p->cameraCalibration(), nullptr);
    // As its QObject parent, the platform object deletes the calibration object, so callers must
    // not.
    EXPECT_EQ(p->cameraCalibration()->parent(), p);
}
