/*
 * Converts between stage positions and camera pixels, using an affine transform fitted to three
 * pairs of matching points. The pairs come from the settings, from the defaults or from the
 * setters; recalculate then derives scale, flip, rotation and translation in that order and stores
 * the result with its inverse. The setters for points do not recalculate, so their callers must do
 * it. One non-recursive mutex guards the pairs, transforms, scale and temperatures, which is why
 * signals are emitted and other methods called after it is released.
 */
#include "tcPlatformData.h"

#include <QFile>
#include <QLineF>

#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "tcCameraCalibration.h"
#include "tcMilApplication.h"
#include "tcXYCtrlInterface.h"

namespace
{
const char* const cpArray = "CamOffsets";
const int cnPairs = 3;

// Text such as "nan" or "inf" converts to a double without an error, so a successful read does not
// prove a usable coordinate.
bool finitePoint(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The two pairs whose coordinate (x or y of the camera point) differ most.
void widestPair(const QVector<CalPoint>& v, bool abX, int* apA, int* apB)
{
    auto c = [&](int i) { return abX ? v[i].camera.x() : v[i].camera.y(); };
    const double d01 = std::abs(c(0) - c(1)), d02 = std::abs(c(0) - c(2)), d12 = std::abs(c(1) - c(2));
    // Ties fall through to the later tests. With camera x values 100, 100 and 1100 the differences
    // are 0, 1000 and 1000, so pair 1 and 2 is chosen. The widest gap gives the direction test the
    // least sensitivity to measuring noise.
    if (d01 > d02 && d01 > d12)
        *apA = 0, *apB = 1;
    else if (d02 > d12)
        *apA = 0, *apB = 2;
    else
        *apA = 1, *apB = 2;
}

// Whether the stage runs against the camera along one axis.
bool reversed(const QVector<CalPoint>& v, bool abX)
{
    int a = 0, b = 0;
    widestPair(v, abX, &a, &b);
    auto c = [&](int i) { return abX ? v[i].camera.x() : v[i].camera.y(); };
    auto s = [&](int i) { return abX ? v[i].stage.x() : v[i].stage.y(); };
    // h is the point with the higher camera coordinate and l the lower one. If camera x goes from
    // 100 to 1100 while stage x falls from 12 to 1, the stage value at h is the smaller one and
    // the axis counts as reversed.
    const int h = c(a) > c(b) ? a : b;
    const int l = h == a ? b : a;
    // Equal camera coordinates tell nothing: no flip.
    if (c(h) == c(l))
        return false;
    return s(h) < s(l);
}
} // namespace

tcPlatformData::tcPlatformData()
    : QObject(nullptr), tcDebugSource("platform"), mvPairs(cnPairs), mpCalibration(new tcCameraCalibration(this))
{
}

tcPlatformData::~tcPlatformData() = default;

tcPlatformData* tcPlatformData::instance()
{
    static tcPlatformData scInstance;
    return &scInstance;
}

void tcPlatformData::cleanup()
{
    tcPlatformData* lpData = instance();
    // The calibration goes before the vision layer is released. The pointer is cleared because
    // this singleton lives on and loadSettings tests it.
    delete lpData->mpCalibration;
    lpData->mpCalibration = nullptr;
    freeMilApplication();
}

quint64 tcPlatformData::totalPhysicalMemory()
{
    const long lnPages = sysconf(_SC_PHYS_PAGES);
    const long lnPageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf reports failure as -1, which would become a huge number once converted to unsigned.
    // Zero therefore means unknown.
    if (lnPages <= 0 || lnPageSize <= 0)
        return 0;
    return quint64(lnPages) * quint64(lnPageSize);
}

QString tcPlatformData::mappingFileOf(tpSettings apSettings)
{
    // An empty result means the point pairs live in the settings file itself.
    return apSettings->value(QStringLiteral("xyMappingFile")).toString();
}

void tcPlatformData::loadSettings(tpSettings apSettings)
{
    if (!apSettings)
        apSettings = getSettings();
    const QString lcName = mappingFileOf(apSettings);
    const QVariant lcScale = apSettings->value(QStringLiteral("camera/pixelsPerMm"), 154.0);
    bool lbOk = false;
    const double lnScale = lcScale.toDouble(&lbOk);
    // Text, zero, negative and non-finite values are rejected, and the previous scale stays in
    // force.
    if (lbOk && std::isfinite(lnScale) && lnScale > 0)
        setPixelsPerMm(lnScale);
    else
        qWarning() << "tcPlatformData::loadSettings" << "camera/pixelsPerMm is not a positive number:" << lcScale;

    tpSettings lpMap = lcName.isEmpty() ? apSettings : getSettings(lcName);
    // The sign of hAxis does not matter here: 1 and -1 both mean unswapped, while 2 means swapped.
    // A missing key counts as 1.
    const bool lbSwapped = std::abs(lpMap->value(QStringLiteral("hAxis"), 1).toInt()) != 1;
    QVector<CalPoint> lvRead(cnPairs);
    const int n = lpMap->beginReadArray(QLatin1String(cpArray));
    bool lbFinite = true;
    // The second bound protects lvRead when the file lists more than three positions.
    for (int i = 0; i < n && i < cnPairs; ++i)
    {
        lpMap->setArrayIndex(i);
        lvRead[i].camera = QPointF(lpMap->value("pixel_x", 0.0).toDouble(), lpMap->value("pixel_y", 0.0).toDouble());
        lvRead[i].stage = QPointF(lpMap->value("real_x", 0.0).toDouble(), lpMap->value("real_y", 0.0).toDouble());
        lbFinite = lbFinite && finitePoint(lvRead[i].camera) && finitePoint(lvRead[i].stage);
    }
    lpMap->endArray();
    {
        std::lock_guard<std::mutex> lcLocker(mcLock);
        mbAxesSwapped = lbSwapped;
        // An incomplete or non-finite set leaves three zero pairs, not a mix of old and new
        // points.
        mvPairs = QVector<CalPoint>(cnPairs);
        if (n == cnPairs && lbFinite)
            mvPairs = lvRead;
    }
    // The stage reads the flag from its own layer.
    tcXYCtrlInterface::setAxesSwapped(lbSwapped);
    // With bad pairs the transforms keep their earlier values. With good ones recalculate also
    // replaces the scale read above by the one measured from the pairs, so the stored scale
    // matters just when the pairs are unusable.
    if (n != cnPairs)
        emit error(tr("Error in %1/%2 group... only %3 of %4 positions found")
                       .arg(lpMap->fileName(), QLatin1String(cpArray))
                       .arg(n)
                       .arg(cnPairs));
    else if (!lbFinite)
        emit error(tr("Error in %1/%2 group... a position is not a number")
                       .arg(lpMap->fileName(), QLatin1String(cpArray)));
    else
        recalculate();
    if (mpCalibration)
        mpCalibration->loadSettings(apSettings);
}

void tcPlatformData::saveSettings(tpSettings apSettings)
{
    if (!apSettings)
        apSettings = getSettings();
    const QString lcName = mappingFileOf(apSettings);
    tpSettings lpMap = lcName.isEmpty() ? apSettings : getSettings(lcName);
    // The backup sits beside the file actually written, also when that is the settings file.
    const QString lcFile = lpMap->fileName();
    const QString lcBackup = lcFile + QStringLiteral(".bak");
    // QFile::copy refuses to overwrite, so the old backup has to go first.
    QFile::remove(lcBackup);
    QFile::copy(lcFile, lcBackup);
    // Taking a snapshot keeps the mutex free during the file access below.
    const QVector<CalPoint> lvPairs = calibrationPoints();
    lpMap->beginWriteArray(QLatin1String(cpArray), cnPairs);
    for (int i = 0; i < cnPairs; ++i)
    {
        lpMap->setArrayIndex(i);
        lpMap->setValue("pixel_x", lvPairs[i].camera.x());
        lpMap->setValue("pixel_y", lvPairs[i].camera.y());
        lpMap->setValue("real_x", lvPairs[i].stage.x());
        lpMap->setValue("real_y", lvPairs[i].stage.y());
    }
    lpMap->endArray();
    apSettings->setValue(QStringLiteral("camera/pixelsPerMm"), pixelsPerMm());
    lpMap->sync();
    apSettings->sync();
    if (lpMap->status() != QSettings::NoError)
        emit error(tr("Unable to write the XY mapping file %1").arg(lcFile));
    // When the pairs live in the settings file both pointers are the same, and one failure is
    // reported once.
    if (apSettings->status() != QSettings::NoError && apSettings != lpMap)
        emit error(tr("Unable to write the settings file %1").arg(apSettings->fileName()));
}

void tcPlatformData::setDefaultCalibration()
{
    {
        // The inner scope releases the mutex before recalculate locks it again. These points span
        // 1000 pixels over 10.921915 mm on both axes, which gives about 91.56 pixels per mm,
        // without flip or rotation.
        std::lock_guard<std::mutex> lcLocker(mcLock);
        mvPairs = {CalPoint{QPointF(100.0, 1100.0), QPointF(1.202435, 12.12435)},
                   CalPoint{QPointF(100.0, 100.0), QPointF(1.202435, 1.202435)},
                   CalPoint{QPointF(1100.0, 100.0), QPointF(12.12435, 1.202435)}};
    }
    recalculate();
}

void tcPlatformData::setCalibrationPoint(int anIndex, const QPoint& acCamera, const QPointF& acStage)
{
    if (anIndex < 0 || anIndex >= cnPairs)
    {
        qWarning() << "tcPlatformData::setCalibrationPoint" << "no calibration pair" << anIndex;
        return;
    }
    // The transforms still describe the old points after this. Set the pairs that changed, then
    // call recalculate once.
    std::lock_guard<std::mutex> lcLocker(mcLock);
    mvPairs[anIndex] = CalPoint{QPointF(acCamera), acStage};
}

bool tcPlatformData::setCalibrationPoints(const QVector<CalPoint>& avPairs)
{
    // Other code indexes three pairs without checking, so a list of another length is refused and
    // the old one kept.
    if (avPairs.size() != cnPairs)
    {
        qWarning() << "tcPlatformData::setCalibrationPoints" << avPairs.size() << "pairs instead of" << cnPairs;
        return false;
    }
    std::lock_guard<std::mutex> lcLocker(mcLock);
    mvPairs = avPairs;
    return true;
}

QVector<CalPoint> tcPlatformData::calibrationPoints() const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mvPairs;
}

void tcPlatformData::applyTransform(const QTransform& acStep, QVector<CalPoint>* apPairs) const
{
    for (CalPoint& p : *apPairs)
    {
        // Just the stage side moves; the camera points are the fixed goal that the steps work
        // towards.
        p.stage = acStep.map(p.stage);
        QUOR_DEBUG(1) << "tcPlatformData::applyTransform" << p.camera << p.stage;
    }
}

QTransform tcPlatformData::calculateScaleTransform(const QVector<CalPoint>& v)
{
    const double lnCamera = QLineF(v[1].camera, v[0].camera).length();
    double lnStage = QLineF(v[1].stage, v[0].stage).length();
    if (lnStage < 1e-4)
    {
        qWarning() << "tcPlatformData::calculateScaleTransform"
                   << "Line xyp 10 length (" << lnStage << ") is too short!";
        // Coinciding stage points would otherwise divide by zero.
        lnStage = 1e-4;
    }
    setPixelPerMm(lnCamera / lnStage);
    // Reads the scale back because setPixelPerMm may have raised it to 0.1. The transform must use
    // the same value that pixelsPerMm reports.
    const double k = pixelsPerMm();
    return QTransform::fromScale(k, k);
}

// A rotation cannot undo a mirrored axis, so mirroring is settled first. All three pairs are
// needed here, as the line from pair 1 to pair 0 may run along one axis alone. The order of the
// two flips does not affect the result.
QTransform tcPlatformData::calculateRotate180Transform(const QVector<CalPoint>& v) const
{
    const bool lbX = reversed(v, true);
    const bool lbY = reversed(v, false);
    QTransform lcFlip;
    QUOR_DEBUG(1) << "180 Rotate around X " << lbY << "Pre Flip: " << lcFlip;
    // A half turn about the image's X axis mirrors y; about its Y axis it mirrors x.
    if (lbY)
    {
        lcFlip *= QTransform::fromScale(1, -1);
        QUOR_DEBUG(1) << "Flip Y";
    }
    if (lbX)
    {
        lcFlip *= QTransform::fromScale(-1, 1);
        QUOR_DEBUG(1) << "Flip X";
    }
    return lcFlip;
}

QTransform tcPlatformData::calculateRotationTransform(const QVector<CalPoint>& v) const
{
    const QLineF lcLineX(0, 0, 10, 0);
    const QLineF lcCam(v[1].camera, v[0].camera);
    const QLineF lcStage(v[1].stage, v[0].stage);
    // angleTo measures anticlockwise as seen on screen, whereas a positive QTransform::rotate
    // turns clockwise with y pointing down, hence a - b. If the camera line points down (a = 90)
    // and the stage line points right (b = 0), rotating by 90 turns right into down.
    const double a = lcCam.angleTo(lcLineX);
    const double b = lcStage.angleTo(lcLineX);
    QUOR_DEBUG(1) << "Rotation: " << a - b << "LineX:" << lcLineX << "line_cam_10:" << lcCam
                  << "line_xyp_10:" << lcStage << "Cam Angle to X" << a << "xyp Angle to X" << b;
    QTransform t;
    t.rotate(a - b);
    return t;
}

QTransform tcPlatformData::calculateTranslateTransform(const QVector<CalPoint>& v) const
{
    // Pair 1 ends up exactly on its camera point. With the default pairs the scaled stage point is
    // about (110.09, 110.09) and the camera point (100, 100), so the shift is about -10.09 on both
    // axes.
    const QPointF d = v[1].camera - v[1].stage;
    QUOR_DEBUG(1) << "Translate: " << d.x() << d.y() << " Cam: " << v[1].camera << " XYP: " << v[1].stage;
    return QTransform::fromTranslate(d.x(), d.y());
}

void tcPlatformData::recalculate()
{
    // Works on a copy whose stage points are moved after each step, so the next step measures just
    // what is left to correct. QTransform multiplies so that the left factor acts first, which is
    // why T *= step appends the step. Swapping steps would change the outcome, since later ones
    // are computed from the points the earlier ones produced.
    QVector<CalPoint> w = calibrationPoints();
    QTransform T;
    applyTransform(T, &w);
    const QTransform S = calculateScaleTransform(w);
    T *= S;
    applyTransform(S, &w);
    const QTransform F = calculateRotate180Transform(w);
    T *= F;
    applyTransform(F, &w);
    const QTransform R = calculateRotationTransform(w);
    T *= R;
    applyTransform(R, &w);
    const QTransform D = calculateTranslateTransform(w);
    T *= D;
    applyTransform(D, &w);
    bool lbInvertible = false;
    const QTransform lcInverse = T.inverted(&lbInvertible);
    {
        // Both directions are stored under one lock, so they belong to the same fit. A transform
        // without an inverse leaves the stage direction as identity.
        std::lock_guard<std::mutex> lcLocker(mcLock);
        mcStageToCamera = T;
        mcCameraToStage = lbInvertible ? lcInverse : QTransform();
    }
    // Emitted without the lock, because a directly connected slot may call the mapping methods,
    // which take it.
    emit calibrationChanged();
}

QPointF tcPlatformData::mapToCamera(const QPointF& acStage) const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mcStageToCamera.map(acStage);
}

QPointF tcPlatformData::mapToStage(const QPointF& acCamera) const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mcCameraToStage.map(acCamera);
}

QRectF tcPlatformData::mapRectToStage(const QRectF& acCamera) const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    // Yields the upright bounding box of the mapped corners, so a rotated fit returns a larger
    // area than the camera rectangle covers.
    return mcCameraToStage.mapRect(acCamera);
}

QTransform tcPlatformData::stageToCamera() const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mcStageToCamera;
}

QTransform tcPlatformData::cameraToStage() const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mcCameraToStage;
}

double tcPlatformData::pixelsPerMm() const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mnPixelsPerMm;
}

void tcPlatformData::setPixelPerMm(double anValue)
{
    // Written so that NaN also fails the comparison and becomes 0.1. Unlike the similarly named
    // setPixelsPerMm, this method limits the value and emits the signal.
    const double lnValue = anValue > 0.1 ? anValue : 0.1;
    setPixelsPerMm(lnValue);
    QUOR_DEBUG(1) << "SCALE: " << lnValue;
    emit calibrationChanged();
}

void tcPlatformData::setPixelsPerMm(double anValue)
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    mnPixelsPerMm = anValue;
}

bool tcPlatformData::axesSwapped() const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mbAxesSwapped;
}

void tcPlatformData::setTemperature(int anChannel, double anDegrees)
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    mvTemperatures[anChannel] = anDegrees;
}

void tcPlatformData::setControllerTemperature(int anChannel, double anDegrees)
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    // Kept apart from the sensor readings so that clearSensorTemperatures leaves these values in
    // place.
    mvControllerTemperatures[anChannel] = anDegrees;
}

void tcPlatformData::clearSensorTemperatures()
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    mvTemperatures.clear();
}

QMap<int, double> tcPlatformData::temperatures() const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    // Controller values are inserted last and win on a shared channel: sensor 3 at 21.5 and
    // controller 3 at 40.0 give 40.0.
    QMap<int, double> lvAll = mvTemperatures;
    for (auto lcIt = mvControllerTemperatures.cbegin(); lcIt != mvControllerTemperatures.cend(); ++lcIt)
        lvAll.insert(lcIt.key(), lcIt.value());
    return lvAll;
}

bool tcPlatformData::controllerTemperature(int anChannel, double* apDegrees) const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    const auto lcIt = mvControllerTemperatures.constFind(anChannel);
    if (lcIt == mvControllerTemperatures.cend())
        return false;
    // A null pointer is allowed when the caller merely wants to know whether a reading exists.
    // Without a reading the target is left untouched.
    if (apDegrees)
        *apDegrees = lcIt.value();
    return true;
}
