#include "tcCircleFinder.h"

#include <QMutexLocker>

#include "tcEllipseSearch.h"

namespace
{
void registerFinderTypes()
{
    static bool sbDone = false;
    if (sbDone)
        return;
    sbDone = true;
    qRegisterMetaType<tcRotatedRect>("tcRotatedRect");
    qRegisterMetaType<QList<tcRotatedRect>>("QList<tcRotatedRect>");
}
} // namespace

tcCircleFinder::tcCircleFinder(QObject* apParent)
    : QObject(apParent), tcDebugSource("tcCircleFinder"), mnBlurType(0), mbBusy(false)
{
    registerFinderTypes();
    setAutoDelete(false);
}

tcCircleFinder::~tcCircleFinder() = default;

void tcCircleFinder::setRoi(const QRectF& acRoi)
{
    QMutexLocker lcLock(&mcRoiLock);
    mcRoi = acRoi;
}

QRectF tcCircleFinder::roi() const
{
    QMutexLocker lcLock(&mcRoiLock);
    return mcRoi;
}

QList<tcRotatedRect> tcCircleFinder::findEllipses(const QImage& acImage, const QRectF& acRoi, int anBlurType,
                                                  double anMinSize)
{
    Q_UNUSED(anBlurType);
    QList<tcRotatedRect> lvFound;
    if (acImage.isNull())
        return lvFound;
    const double lnMax = 2.0 * std::max(acImage.width(), acImage.height());
    for (const tcFoundEllipse& f : tcEllipseSearch::find(acImage, anMinSize, lnMax))
    {
        if (!acRoi.isEmpty() && !acRoi.contains(f.centre))
            continue;
        const QRectF lcRect(f.centre.x() - f.major / 2, f.centre.y() - f.minor / 2, f.major, f.minor);
        lvFound.append(tcRotatedRect(lcRect, float(f.angle)));
    }
    return lvFound;
}

void tcCircleFinder::run()
{
    const QImage lcImage = mcImage;
    const QList<tcRotatedRect> lvEllipses = findEllipses(lcImage, roi(), mnBlurType.load());
    QUOR_DEBUG(1) << "tcCircleFinder::run" << lvEllipses.size() << "ellipses";
    emit ellipsesFound(lvEllipses);
    if (lvEllipses.isEmpty())
    {
        emit circleFound(QPointF(), 0);
    }
    else
    {
        const tcRotatedRect& e = lvEllipses.first();
        emit circleFound(e.rect.center(), int((e.majorAxis() + e.minorAxis()) / 4.0));
    }
    // Last: once it is clear, the owner may start the finder again or delete it.
    mbBusy.store(false);
}
