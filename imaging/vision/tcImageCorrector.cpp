#include "tcImageCorrector.h"

#include <QMutexLocker>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "tcCalibrationModel.h"
#include "tnVision.h"
#include "visionMat.h"

struct tcImageCorrector::tsMaps
{
    quint64 serial = 0;
    QSize size;
    QPoint origin;
    cv::Mat map1;
    cv::Mat map2;
};

tcImageCorrector::tcImageCorrector() = default;

tcImageCorrector::~tcImageCorrector() = default;

tcCorrectionFrame tcImageCorrector::frameFor(const tcCalibrationModel& acModel, const QSize& acSize,
                                             const QPoint& acOrigin)
{
    tcCorrectionFrame f;
    if (!acModel.isValid() || acSize.isEmpty())
        return f;
    f.size = acSize;
    f.pixelsPerMm = acModel.pixelsPerMm();
    f.worldCentre = acModel.pixelToWorld(QPointF(acOrigin) + QPointF(acSize.width() / 2.0, acSize.height() / 2.0));
    return f;
}

QImage tcImageCorrector::correct(const tcCalibrationModel& acModel, const QImage& acImage, const QPoint& acOrigin)
{
    if (!acModel.isValid() || acImage.isNull())
    {
        tnVision::setLastError(QStringLiteral("correct: no calibration or no image"));
        return QImage();
    }
    QImage lcSource = acImage;
    if (lcSource.format() == QImage::Format_Indexed8)
        lcSource = tnVision::toGray8(lcSource);
    const cv::Mat lcIn = tnVision::wrapConst(lcSource);
    if (lcIn.empty())
    {
        tnVision::setLastError(QStringLiteral("correct: image format %1 cannot be corrected").arg(int(acImage.format())));
        return QImage();
    }
    const tcCorrectionFrame lcFrame = frameFor(acModel, acImage.size(), acOrigin);
    std::shared_ptr<tsMaps> lpMaps;
    {
        QMutexLocker lcLocker(&mcLock);
        lpMaps = mpMaps;
    }
    if (!lpMaps || lpMaps->serial != acModel.serial() || lpMaps->size != acImage.size() || lpMaps->origin != acOrigin)
    {
        auto lpNew = std::make_shared<tsMaps>();
        lpNew->serial = acModel.serial();
        lpNew->size = acImage.size();
        lpNew->origin = acOrigin;
        const int w = acImage.width(), h = acImage.height();
        VISION_TRY("correction maps", QImage(), {
            cv::Mat lcX(h, w, CV_32FC1), lcY(h, w, CV_32FC1);
            cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& acRows) {
                for (int v = acRows.start; v < acRows.end; ++v)
                {
                    float* px = lcX.ptr<float>(v);
                    float* py = lcY.ptr<float>(v);
                    for (int u = 0; u < w; ++u)
                    {
                        const QPointF s = acModel.worldToPixel(lcFrame.pixelToWorld(QPointF(u, v))) - QPointF(acOrigin);
                        px[u] = float(s.x());
                        py[u] = float(s.y());
                    }
                }
            });
            cv::convertMaps(lcX, lcY, lpNew->map1, lpNew->map2, CV_16SC2);
        })
        lpMaps = lpNew;
        QMutexLocker lcLocker(&mcLock);
        mpMaps = lpMaps;
    }
    QImage lcOut(lcSource.size(), lcSource.format());
    cv::Mat lcOutMat = tnVision::wrap(lcOut);
    VISION_TRY("correct", QImage(), {
        cv::remap(lcIn, lcOutMat, lpMaps->map1, lpMaps->map2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    })
    lcFrame.attachTo(&lcOut);
    return lcOut;
}
