/*
 * Searches a camera image for the outline of a lens and signals what it finds. A run copies its
 * inputs under mcLock into a tsSearch, has the image corrected when a calibration is present, then
 * tries findEllipsesMod and, only if that reports nothing, findEllipses. Both turn found ellipses
 * into results with toResult, filter them by region and click with keep, narrow them with
 * aroundClick and signal through emitResults. Image, region, offset and click have to be set
 * before the run starts; mbRunning stays set until the results are out.
 */
#include "tcCircleFinder.h"


#include <QLineF>

#include <cmath>
#include <memory>

#include "tcCalibrationModel.h"
#include "tcCameraCalibration.h"
#include "tcEllipseSearch.h"
#include "tcMilApplication.h"
#include "tcPlatformData.h"
#include "tcSettings.h"
#include "tnThreadSanitizer.h"

namespace
{
// Both searches treat more results than this as a failed search and report none of them.
const int cnMaxResults = 500;

void registerFinderTypes()
{
    // exchange returns the old value, so only the first caller goes on to register.
    static std::atomic<bool> sbDone(false);
    if (sbDone.exchange(true))
        return;
    // Queued connections copy the arguments by type name, so these types must be registered before
    // a result crosses threads.
    qRegisterMetaType<tcRotatedRect>("tcRotatedRect");
    qRegisterMetaType<QList<tcRotatedRect>>("QList<tcRotatedRect>");
}

bool validRange(double anMin, double anMax)
{
    // isfinite also rejects NaN from a bad setting; equal limits are allowed.
    return std::isfinite(anMin) && std::isfinite(anMax) && anMin > 0 && anMax >= anMin;
}

tcRotatedRect rectAround(const QPointF& c, double anWidth, double anHeight, double anAngle)
{
    // Width and height are full axes, so half of each is taken off the centre to get the corner.
    return tcRotatedRect(QRectF(c.x() - anWidth / 2, c.y() - anHeight / 2, anWidth, anHeight), float(anAngle));
}
} // namespace

// What one run searches: the image (corrected when a calibration applies) and how its
// pixels relate to raw pixels and to the world.
struct tcCircleFinder::tsSearch
{
    QImage image;
    tcCorrectionFrame frame;
    std::shared_ptr<const tcCalibrationModel> model;
    QPoint offset;
    QRectF roi;
    bool hasClick = false;
    QPointF click;
    // The part of a corrected image that shows camera pixels; empty: all of it.
    QPolygonF valid;
    // Both are needed: the frame leads from corrected pixels to millimetres, the model from there
    // back to raw pixels.
    bool calibrated() const { return frame.isValid() && model; }
};

tcCircleFinder::tcCircleFinder(QObject* apParent)
    : QObject(apParent), tcDebugSource("tcCircleFinder"), mnBlurType(0), mbRunning(false)
{
    // The thread pool must not delete the finder after a run, so the same object can be started
    // again.
    setAutoDelete(false);
    initMil();
}

tcCircleFinder::tcCircleFinder(QImage acImage, QObject* apParent, int anRadius, float anTolerance)
    : QObject(apParent), tcDebugSource("tcCircleFinder"), mnRadius(anRadius), mnTolerance(anTolerance),
      mnBlurType(0), mbRunning(false), mcImage(acImage)
{
    initMil();
}

tcCircleFinder::~tcCircleFinder()
{
    QUOR_DEBUG(0) << "tcCircleFinder::~tcCircleFinder";
}

void tcCircleFinder::initMil()
{
    registerFinderTypes();
    QUOR_DEBUG(1) << "tcCircleFinder::initMil"
                  << "sys_id=" << tcMilApplication::systemId() << "app_id=" << tcMilApplication::applicationId();
    std::lock_guard<std::mutex> lcLocker(mcLock);
    // Without an image the region is null, which keep() takes as no limit.
    mcRoi = mcImage.isNull() ? QRectF() : QRectF(mcImage.rect());
}

bool tcCircleFinder::setImage(const QImage& acImage)
{
    if (mbRunning.load())
    {
        QUOR_DEBUG(1) << "tcCircleFinder::setImage" << "refused while a search runs";
        return false;
    }
    std::lock_guard<std::mutex> lcLocker(mcLock);
    mcImage = acImage;
    return true;
}

QImage tcCircleFinder::image() const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mcImage;
}

void tcCircleFinder::setClickPoint(const QPointF& acPoint)
{
    // A separate flag is needed because (0, 0) is a valid click.
    std::lock_guard<std::mutex> lcLocker(mcLock);
    mbHasClick = true;
    mcClick = acPoint;
}

void tcCircleFinder::setOffset(const QPoint& acOffset)
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    mcOffset = acOffset;
}

void tcCircleFinder::setRoi(const QRectF& acRoi)
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    mcRoi = acRoi;
}

QRectF tcCircleFinder::roi() const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mcRoi;
}

bool tcCircleFinder::debugFlag(const QString& acName) const
{
    // Read from the settings on each call, so a change takes effect without a new finder.
    return getSettings()->value(QStringLiteral("tcCircleFinder/%1").arg(acName), false).toBool();
}

void tcCircleFinder::run()
{
    tnThreadSanitizer::acquire(this);   // what the controller set before starting the search
    mbRunning.store(true);
    tsSearch s;
    QImage lcImage;
    {
        // The lock covers only the copying, so callers of the setters do not wait for the whole
        // search.
        std::lock_guard<std::mutex> lcLocker(mcLock);
        s.offset = mcOffset;
        s.roi = mcRoi;
        s.hasClick = mbHasClick;
        s.click = mcClick;
        lcImage = mcImage;
    }
    tcCameraCalibration* lpCalibration = tcPlatformData::instance()->cameraCalibration();
    s.model = lpCalibration ? lpCalibration->model() : nullptr;
    // An image that came corrected keeps its frame; any other is corrected here (a crop
    // with its own origin in the full frame).
    s.image = lpCalibration && !lcImage.isNull() ? lpCalibration->calibrateImage(lcImage, s.offset) : lcImage;
    s.frame = tcCorrectionFrame::of(s.image);
    if (s.calibrated())
        s.valid = validArea(s);
    // Each search emits its own results before it returns true, so the second runs only when
    // nothing has been emitted yet.
    const bool lbFound = !s.image.isNull() && (findEllipsesMod(s) || findEllipses(s));
    if (!lbFound)
    {
        QUOR_DEBUG(0) << "Did not find any circles :( blur=" << mnBlurType.load();
        // Receivers are told about a failed run too: an empty list, then a circle of radius 0 at
        // (0, 0).
        emitResults(QList<tsResult>());
    }
    // Last: once clear, the owner may start the finder again or delete it.
    mbRunning.store(false);
}

tcCircleFinder::tsResult tcCircleFinder::toResult(const tcFoundEllipse& f, const tsSearch& s) const
{
    tsResult r;
    r.score = f.score;
    if (s.calibrated())
    {
        // Found in the corrected image: world millimetres, and back to raw pixels for the
        // region, the selections and circleFound.
        const QPointF w = s.frame.pixelToWorld(f.centre);
        const double k = s.frame.pixelsPerMm;
        r.reported = rectAround(w, f.major / k, f.minor / k, f.angle);
        // The model gives full-frame pixels; taking the offset off makes them pixels of the crop,
        // as raw requires.
        const QPointF lcRaw = s.model->worldToPixel(w) - QPointF(s.offset);
        // Corrected pixels to raw pixels. With k = 20 and a model scale of 25 pixels per
        // millimetre, a 200 pixel axis is 10 mm in reported and 200 * 1.25 = 250 pixels in raw.
        const double lnScale = s.model->pixelsPerMm() / k;
        r.raw = rectAround(lcRaw, f.major * lnScale, f.minor * lnScale, f.angle);
    }
    else
    {
        r.raw = rectAround(f.centre, f.major, f.minor, f.angle);
        // Only reported gets the offset; raw stays in crop pixels because keep() and emitResults()
        // deal with the offset themselves.
        r.reported = rectAround(f.centre + QPointF(s.offset), f.major, f.minor, f.angle);
    }
    return r;
}

QPolygonF tcCircleFinder::validArea(const tsSearch& s)
{
    // The border of the raw image (pixel centres), every few pixels, where the corrected
    // image shows it.
    QPolygonF lcArea;
    const double w = s.image.width() - 1, h = s.image.height() - 1;
    const int lnStep = 16;
    const QPointF lvCorners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (int i = 0; i < 4; ++i)
    {
        const QPointF a = lvCorners[i], b = lvCorners[(i + 1) % 4];
        // A side of 639 pixels gives ceil(39.9) = 40 steps. At least one step keeps a side of
        // length 0 from dividing by zero below.
        const int n = std::max(1, int(std::ceil(QLineF(a, b).length() / lnStep)));
        // k stops short of n because the end corner is the first point of the next side.
        for (int k = 0; k < n; ++k)
        {
            const QPointF lcRaw = a + (b - a) * (double(k) / n) + QPointF(s.offset);
            lcArea << s.frame.worldToPixel(s.model->pixelToWorld(lcRaw));
        }
    }
    return lcArea;
}

bool tcCircleFinder::keep(const tsResult& r, const tsSearch& s) const
{
    const QPointF c = r.raw.rect.center();
    // The centre is cut to whole pixels first, so a centre at x = 100.9 still counts as inside a
    // region that ends at 100.
    if (!s.roi.isNull() && !s.roi.contains(QPointF(std::trunc(c.x()), std::trunc(c.y()))))
        return false;
    if (!s.hasClick)
        return true;
    // The click inside the outline (raw pixels of the searched image).
    const QPointF d = s.click - QPointF(s.offset) - c;
    // Turns the click into the ellipse's own axes. With angle 90, a 40 by 20 outline and a click
    // 15 below the centre, u = -15 and v = 0, so (15 / 20)² = 0.56 and the click is inside;
    // unrotated it would be 2.25 and outside.
    const double t = -r.raw.angle * M_PI / 180.0;
    const double u = d.x() * std::cos(t) + d.y() * std::sin(t), v = -d.x() * std::sin(t) + d.y() * std::cos(t);
    const double a = 0.5 * r.raw.rect.width(), b = 0.5 * r.raw.rect.height();
    // The axis checks come first to keep an outline without extent from dividing by zero; a click
    // exactly on the outline counts as inside.
    return a > 0 && b > 0 && (u / a) * (u / a) + (v / b) * (v / b) <= 1.0;
}

QList<tcCircleFinder::tsResult> tcCircleFinder::aroundClick(const QList<tsResult>& av, const tsSearch& s) const
{
    if (!s.hasClick || av.size() < 2)
        return av;
    int lnNearest = 0;
    const QPointF lcClick = s.click - QPointF(s.offset);
    // The strict comparison leaves a tie with the earlier result.
    for (int i = 1; i < av.size(); ++i)
        if (QLineF(av[i].raw.rect.center(), lcClick).length() < QLineF(av[lnNearest].raw.rect.center(), lcClick).length())
            lnNearest = i;
    return {av[lnNearest]};
}

bool tcCircleFinder::findEllipsesMod(const tsSearch& s)
{
    tpSettings lpSettings = getSettings();
    double lnMin = lpSettings->value("CircleFinder/MIN_RAD", 11.0).toDouble();
    double lnMax = lpSettings->value("CircleFinder/MAX_RAD", 16.0).toDouble();
    if (!validRange(lnMin, lnMax))
    {
        qWarning() << "tcCircleFinder::findEllipsesMod" << "invalid radius range" << lnMin << lnMax;
        return false;
    }
    // Millimetres; the search works in pixels of the searched image.
    const double k = s.calibrated() ? s.frame.pixelsPerMm : tcPlatformData::instance()->pixelsPerMm();
    if (!(k > 0) || !std::isfinite(k))
        return false;
    // One search covers the sizes of all passes, from 0.975 to 1.95 * 1.025 times nominal; for 200
    // pixels that is 195 to 399.75. The passes below only sort its finds by size.
    const double lnNominal = lnMin * k;
    const QVector<tcFoundEllipse> lvAll =
        tcEllipseSearch::find(s.image, 0.975 * lnNominal, 1.95 * 1.025 * lnNominal, s.valid);
    QList<tsResult> lvKept;
    double lnScale = 1.0;
    // Passes at scale 1 and 1.05 ... 1.95; the first with results ends the search. Around
    // a click, only outlines around it are results.
    for (int lnPass = 0; lnPass < 20 && lvKept.isEmpty(); ++lnPass)
    {
        lnScale = 1.0 + 0.05 * lnPass;
        QList<tsResult> lvPass;
        for (const tcFoundEllipse& f : lvAll)
        {
            const double lnMean = 0.5 * (f.major + f.minor);
            const tsResult r = toResult(f, s);
            // With nominal 200, pass 0 takes means of 195 to 205 and pass 1 takes 204.75 to
            // 215.25. The windows overlap, so no size falls between them, and the smaller scale
            // wins.
            if (std::abs(lnMean - lnScale * lnNominal) <= 0.025 * lnScale * lnNominal && (!s.hasClick || keep(r, s)))
                lvPass.append(r);
        }
        if (lvPass.size() > cnMaxResults)
        {
            qWarning() << "tcCircleFinder::findEllipsesMod" << "Number of results incorrect" << "NumResults=" << lvPass.size();
            return false;
        }
        for (const tsResult& r : lvPass)
        {
            if (keep(r, s))
            {
                QUOR_DEBUG(1) << "Adding rotated rect" << r.reported.rect;
                lvKept.append(r);
            }
        }
        // Without a click, lvPass is filled before the region is applied, so a pass whose outlines
        // all lie outside the region also ends the loop, and run() goes on to findEllipses.
        if (!lvPass.isEmpty())
            break;
    }
    lvKept = aroundClick(lvKept, s);
    QUOR_DEBUG(1) << "tcCircleFinder::findEllipsesMod"
                  << "scale=" << lnScale << "min_rad=" << lnMin * k << "max_rad=" << lnMax * k;
    if (!lvKept.isEmpty())
        emitResults(lvKept);
    return !lvKept.isEmpty();
}

// An empty list also gives index 0, so the caller must check for that first, as findEllipses does.
int tcCircleFinder::selectResult(const QList<tsResult>& av, const QSize& acImageSize, double anMaxRad, bool abCenter,
                                 bool abLargest)
{
    if (!abCenter && !abLargest)
        return -1;
    int lnBest = int(anMaxRad);
    int lnIndex = 0;
    const QPointF lcCentre = QRect(QPoint(0, 0), acImageSize).center();
    for (int i = 0; i < av.size(); ++i)
    {
        const QRectF& r = av[i].raw.rect;
        if (abCenter)
        {
            // Horizontal plus vertical distance, cut to an integer. Only a result nearer than
            // anMaxRad can replace index 0, and of equal distances the earlier result stays.
            const int d = int((r.center() - lcCentre).manhattanLength());
            if (d < lnBest)
                lnBest = d, lnIndex = i;
        }
        else
        {
            const int w = int(acImageSize.width() / 2 - r.width() * 0.5);
            if (w > 0 && w > lnBest)
                lnBest = w, lnIndex = i;
        }
    }
    return lnIndex;
}

bool tcCircleFinder::findEllipses(const tsSearch& s)
{
    tpSettings lpSettings = getSettings();
    // The same keys as in findEllipsesMod but other defaults and no conversion: a stored 11 is an
    // 11 mm full axis there and a radius of 11 pixels here.
    const double lnMin = lpSettings->value("CircleFinder/MIN_RAD", 700.0).toDouble();
    const double lnMax = lpSettings->value("CircleFinder/MAX_RAD", 1200.0).toDouble();
    if (!validRange(lnMin, lnMax))
    {
        qWarning() << "tcCircleFinder::findEllipses" << "invalid radius range" << lnMin << lnMax;
        return false;
    }
    const QVector<tcFoundEllipse> lvAll = tcEllipseSearch::findCircles(s.image, lnMin, lnMax, s.valid);
    if (lvAll.size() > cnMaxResults)
    {
        qWarning() << "tcCircleFinder::findEllipses" << "Number of results incorrect" << "NumResults=" << lvAll.size();
        return false;
    }
    QList<tsResult> lvKept;
    for (const tcFoundEllipse& f : lvAll)
    {
        const tsResult r = toResult(f, s);
        if (!keep(r, s))
            continue;
        QUOR_DEBUG(1) << "Adding rotated rect" << r.reported.rect;
        lvKept.append(r);
    }
    lvKept = aroundClick(lvKept, s);
    if (lvKept.isEmpty())
        return false;
    // Chosen after the region and click filters, so the index refers to lvKept, not lvAll.
    const int lnChosen = selectResult(lvKept, s.image.size(), lnMax, debugFlag("CENTER_RESULTS"),
                                      debugFlag("LARGEST_RESULTS"));
    if (lnChosen >= 0)
        lvKept = {lvKept[lnChosen]};
    emitResults(lvKept);
    return true;
}

void tcCircleFinder::emitResults(const QList<tsResult>& av)
{
    QList<tcRotatedRect> lvReported;
    for (const tsResult& r : av)
        lvReported.append(r.reported);
    // Emitted without holding mcLock, so a directly connected slot can call roi() or setRoi()
    // without a deadlock.
    emit ellipsesFound(lvReported);
    QPointF lcCentre(0, 0);
    int lnRadius = 0;
    if (!av.isEmpty())
    {
        QPoint lcOffset;
        {
            std::lock_guard<std::mutex> lcLocker(mcLock);
            lcOffset = mcOffset;
        }
        // Only the first result feeds circleFound, taken from raw so that the signal stays in
        // full-frame pixels even when reported is in millimetres.
        lcCentre = av.first().raw.rect.center() + QPointF(lcOffset);
        // Half the full width, cut to whole pixels: 41.8 gives 20.
        lnRadius = int(av.first().raw.rect.width() * 0.5);
    }
    emit circleFound(lcCentre, lnRadius);
}

QImage edgeDetect(QImage acImage, int anThreshold)
{
    Q_UNUSED(anThreshold);
    // QImage shares its data implicitly, so returning it copies no pixels.
    return acImage;
}
