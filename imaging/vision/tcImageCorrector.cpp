#include "tcImageCorrector.h"


#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/core.hpp>

#include "tcCalibrationModel.h"
#include "tnVision.h"
#include "visionMat.h"

namespace
{
// Sampling positions are kept in 16 bits.
constexpr int cnMaxSide = std::numeric_limits<qint16>::max();

// Where one output pixel samples the source: the top-left of its 2 x 2 neighbourhood and
// the position inside it in 1/256 pixel. A neighbourhood entirely outside the source has
// x == cnOutside and gives 0.
struct tsSample
{
    qint16 x;
    qint16 y;
    quint8 fx;
    quint8 fy;
};
constexpr qint16 cnOutside = std::numeric_limits<qint16>::min();
constexpr int cnFractionBits = 8;
constexpr int cnOne = 1 << cnFractionBits;

tsSample sampleAt(const QPointF& acSource, const QSize& acSize)
{
    tsSample s{cnOutside, 0, 0, 0};
    const double x = acSource.x(), y = acSource.y();
    // Not a number, or no neighbour inside: nothing to sample.
    if (!(x > -1.0 && y > -1.0 && x < acSize.width() && y < acSize.height()))
        return s;
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    int fx = int(std::lround((x - ix) * cnOne)), fy = int(std::lround((y - iy) * cnOne));
    if (fx == cnOne)
    {
        fx = 0;
        ++ix;
    }
    if (fy == cnOne)
    {
        fy = 0;
        ++iy;
    }
    if (ix >= acSize.width() || iy >= acSize.height())
        return s;
    s.x = qint16(ix);
    s.y = qint16(iy);
    s.fx = quint8(fx);
    s.fy = quint8(fy);
    return s;
}

// Bilinear blend of the four neighbours in fixed point, rounded to the nearest value.
template <typename T>
T blend(qint64 p00, qint64 p01, qint64 p10, qint64 p11, int fx, int fy)
{
    const qint64 t = (p00 << cnFractionBits) + (p01 - p00) * fx;
    const qint64 b = (p10 << cnFractionBits) + (p11 - p10) * fx;
    return T(((t << cnFractionBits) + (b - t) * fy + (qint64(1) << (2 * cnFractionBits - 1))) >> (2 * cnFractionBits));
}

// The same for 8-bit samples in 32-bit arithmetic (the camera's pixels: the hot path).
template <>
quint8 blend<quint8>(qint64 ap00, qint64 ap01, qint64 ap10, qint64 ap11, int fx, int fy)
{
    const int p00 = int(ap00), p01 = int(ap01), p10 = int(ap10), p11 = int(ap11);
    const int t = (p00 << cnFractionBits) + (p01 - p00) * fx;
    const int b = (p10 << cnFractionBits) + (p11 - p10) * fx;
    return quint8(((t << cnFractionBits) + (b - t) * fy + (1 << (2 * cnFractionBits - 1))) >> (2 * cnFractionBits));
}

// One row of the output. T is the sample type, CN the samples per pixel.
template <typename T, int CN>
void correctRow(const uchar* apSource, qsizetype anStep, int w, int h, const tsSample* apSamples, uchar* apOut)
{
    T* lpOut = reinterpret_cast<T*>(apOut);
    for (int u = 0; u < w; ++u, lpOut += CN)
    {
        const tsSample s = apSamples[u];
        if (unsigned(s.x) < unsigned(w - 1) && unsigned(s.y) < unsigned(h - 1))
        {
            const T* p0 = reinterpret_cast<const T*>(apSource + s.y * anStep) + s.x * CN;
            const T* p1 = reinterpret_cast<const T*>(reinterpret_cast<const uchar*>(p0) + anStep);
            for (int c = 0; c < CN; ++c)
                lpOut[c] = blend<T>(p0[c], p0[CN + c], p1[c], p1[CN + c], s.fx, s.fy);
            continue;
        }
        // At the border: neighbours outside the source count as 0.
        for (int c = 0; c < CN; ++c)
        {
            qint64 p[2][2] = {{0, 0}, {0, 0}};
            if (s.x != cnOutside)
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                    {
                        const int x = s.x + dx, y = s.y + dy;
                        if (x >= 0 && y >= 0 && x < w && y < h)
                            p[dy][dx] = reinterpret_cast<const T*>(apSource + y * anStep)[x * CN + c];
                    }
            lpOut[c] = blend<T>(p[0][0], p[0][1], p[1][0], p[1][1], s.fx, s.fy);
        }
    }
}

using tfRow = void (*)(const uchar*, qsizetype, int, int, const tsSample*, uchar*);

tfRow rowFunction(int anMatType)
{
    switch (anMatType)
    {
    case CV_8UC1:
        return &correctRow<quint8, 1>;
    case CV_8UC3:
        return &correctRow<quint8, 3>;
    case CV_8UC4:
        return &correctRow<quint8, 4>;
    case CV_16UC1:
        return &correctRow<quint16, 1>;
    default:
        return nullptr;
    }
}
} // namespace

// The sampling table of one model, image size and origin: a tsSample per output pixel.
struct tcImageCorrector::tsMaps
{
    quint64 serial = 0;
    QSize size;
    QPoint origin;
    std::vector<tsSample> samples;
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
    const tfRow lfRow = rowFunction(lcIn.type());
    if (!lfRow || acImage.width() > cnMaxSide || acImage.height() > cnMaxSide)
    {
        tnVision::setLastError(QStringLiteral("correct: image format %1 or size %2 x %3 cannot be corrected")
                                   .arg(int(acImage.format()))
                                   .arg(acImage.width())
                                   .arg(acImage.height()));
        return QImage();
    }
    const int w = acImage.width(), h = acImage.height();
    const tcCorrectionFrame lcFrame = frameFor(acModel, acImage.size(), acOrigin);
    std::shared_ptr<tsMaps> lpMaps;
    {
        std::lock_guard<std::mutex> lcLocker(mcLock);
        lpMaps = mpMaps;
    }
    if (!lpMaps || lpMaps->serial != acModel.serial() || lpMaps->size != acImage.size() || lpMaps->origin != acOrigin)
    {
        auto lpNew = std::make_shared<tsMaps>();
        lpNew->serial = acModel.serial();
        lpNew->size = acImage.size();
        lpNew->origin = acOrigin;
        VISION_TRY("correction maps", QImage(), {
            lpNew->samples.resize(size_t(w) * size_t(h));
            cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& acRows) {
                for (int v = acRows.start; v < acRows.end; ++v)
                {
                    tsSample* lpRow = lpNew->samples.data() + size_t(v) * size_t(w);
                    for (int u = 0; u < w; ++u)
                        lpRow[u] = sampleAt(acModel.worldToPixel(lcFrame.pixelToWorld(QPointF(u, v))) - QPointF(acOrigin),
                                            acImage.size());
                }
            });
        })
        lpMaps = lpNew;
        std::lock_guard<std::mutex> lcLocker(mcLock);
        mpMaps = lpMaps;
    }
    QImage lcOut(lcSource.size(), lcSource.format());
    if (lcOut.isNull())
    {
        tnVision::setLastError(QStringLiteral("correct: no memory for a %1 x %2 image").arg(w).arg(h));
        return QImage();
    }
    const uchar* lpSource = lcSource.constBits();
    const qsizetype lnSourceStep = lcSource.bytesPerLine();
    uchar* lpOut = lcOut.bits();
    const qsizetype lnOutStep = lcOut.bytesPerLine();
    const tsSample* lpSamples = lpMaps->samples.data();
    // Row bands on the library's worker threads; each band reads the shared table and the
    // source and writes its own rows.
    VISION_TRY("correct", QImage(), {
        cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& acRows) {
            for (int v = acRows.start; v < acRows.end; ++v)
                lfRow(lpSource, lnSourceStep, w, h, lpSamples + size_t(v) * size_t(w), lpOut + v * lnOutStep);
        }, 16);
    })
    lcFrame.attachTo(&lcOut);
    return lcOut;
}
