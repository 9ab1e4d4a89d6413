/*
 * Prepares the shared platform data, runs one circle finder on the global thread pool and gathers
 * its signals into a plain result. The mapping and the calibration belong to the tcPlatformData
 * singleton, so they must be in place before a run and stay in force for later ones.
 */
#include "tnFinderRun.h"

#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tcCameraCalibration.h"
#include "tcCircleFinder.h"
#include "tcPlatformData.h"
#include "tcSettings.h"
#include "tcSyntheticCamera.h"

namespace tnFinderRun
{
void setScaleMapping(double k)
{
    tcPlatformData* p = tcPlatformData::instance();
    // Three points off a common line fix scale and axes: at k = 50, 100 pixels become 2 mm.
    p->setCalibrationPoint(0, QPoint(0, 100), QPointF(0, 100 / k));
    p->setCalibrationPoint(1, QPoint(0, 0), QPointF(0, 0));
    p->setCalibrationPoint(2, QPoint(100, 0), QPointF(100 / k, 0));
    p->recalculate();
}

tsRun run(const QImage& acImage, const QPoint& acOffset, const QRectF* apRoi, const QPointF* apClick)
{
    std::unique_ptr<tcCircleFinder> f(new tcCircleFinder(acImage, nullptr, 0, 100.0f));
    f->setAutoDelete(false);
    // The unique_ptr owns the finder; with auto-delete the pool would delete it as well.
    f->setOffset(acOffset);
    if (apRoi)
        f->setRoi(*apRoi);
    if (apClick)
        f->setClickPoint(*apClick);
    tsRun r;
    QObject::connect(f.get(), &tcCircleFinder::ellipsesFound, [&](QList<tcRotatedRect> l) { r.ellipses = l; });
    QSignalSpy lcDone(f.get(), &tcCircleFinder::circleFound);
    f->setBusy(true);
    QThreadPool::globalInstance()->start(f.get());
    // The count is looked at first because the signal may come before the wait begins, and wait
    // only notices a new one.
    EXPECT_TRUE(lcDone.count() > 0 || lcDone.wait(120000));
    // The lambda has no context object and so runs in the emitting thread; the worker must have
    // finished before r is read and the finder destroyed.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(f->isBusy());
    // Otherwise radius keeps its -1, which differs from the 0 the finder reports when it finds
    // nothing.
    if (lcDone.count() == 1)
    {
        r.centre = lcDone[0][0].toPointF();
        r.radius = lcDone[0][1].toInt();
    }
    return r;
}

double angleError(double a, double b)
{
    // 179 and 1 differ by 178, which gives 2.
    const double d = std::fmod(std::abs(a - b), 180.0);
    return std::min(d, 180.0 - d);
}
bool calibrateOnCircleGrid(const tcSyntheticCamera& c, QString* apMessage)
{
    {
        tpSettings s = getSettings();
        s->beginGroup("CameraCalibration");
        s->setValue("colSpacing_mm", 1.0);
        s->setValue("rowSpacing_mm", 1.0);
        s->setValue("numRows", 14);
        s->setValue("numCols", 18);
        s->setValue("calTarget", 1);
        s->endGroup();
    }
    // Rows, columns and spacing must agree with the settings written above.
    QImage lcGrid = c.render([](const QPointF& w) { return circleGridShade(w, 14, 18, 1.0, 0.25); });
    addNoise(&lcGrid, 3, 4);
    return tcPlatformData::instance()->cameraCalibration()->doCalibration(lcGrid, *apMessage);
}

} // namespace tnFinderRun
