#include "tcCircleFinder.h"

#include <QMutexLocker>

#include <opencv2/imgproc.hpp>

#include <vector>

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

cv::Mat greyMat(const QImage& acImage)
{
    const QImage lcGrey = acImage.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat lcView(lcGrey.height(), lcGrey.width(), CV_8UC1, const_cast<uchar*>(lcGrey.constBits()),
                   size_t(lcGrey.bytesPerLine()));
    return lcView.clone();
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
    QList<tcRotatedRect> lvFound;
    if (acImage.isNull())
        return lvFound;
    cv::Mat lcGrey = greyMat(acImage);
    if (anBlurType == 1)
        cv::GaussianBlur(lcGrey, lcGrey, cv::Size(5, 5), 0);
    else if (anBlurType == 2)
        cv::medianBlur(lcGrey, lcGrey, 5);
    cv::Mat lcBinary;
    cv::threshold(lcGrey, lcBinary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> lvContours;
    cv::findContours(lcBinary, lvContours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    const QRectF lcImageRect(0, 0, acImage.width(), acImage.height());
    for (const std::vector<cv::Point>& lvContour : lvContours)
    {
        if (lvContour.size() < 5)
            continue;
        const cv::RotatedRect e = cv::fitEllipse(lvContour);
        if (std::min(e.size.width, e.size.height) < anMinSize)
            continue;
        const QRectF lcRect(e.center.x - e.size.width / 2.0, e.center.y - e.size.height / 2.0, e.size.width,
                            e.size.height);
        // Outlines that touch the image border are the border itself or cut-off objects.
        const cv::Rect lcBox = cv::boundingRect(lvContour);
        if (lcBox.x <= 0 || lcBox.y <= 0 || lcBox.x + lcBox.width >= acImage.width()
            || lcBox.y + lcBox.height >= acImage.height())
            continue;
        if (!acRoi.isEmpty() && !acRoi.contains(lcRect.center()))
            continue;
        if (!lcImageRect.contains(lcRect.center()))
            continue;
        lvFound.append(tcRotatedRect(lcRect, e.angle));
    }
    // A filled outline gives an outer and an inner contour of nearly the same ellipse: keep one.
    QList<tcRotatedRect> lvUnique;
    for (const tcRotatedRect& e : lvFound)
    {
        bool lbDuplicate = false;
        for (const tcRotatedRect& u : lvUnique)
        {
            const QPointF d = e.rect.center() - u.rect.center();
            if (std::abs(d.x()) < 3 && std::abs(d.y()) < 3 && std::abs(e.majorAxis() - u.majorAxis()) < 6)
                lbDuplicate = true;
        }
        if (!lbDuplicate)
            lvUnique.append(e);
    }
    return lvUnique;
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
