#include "tnVision.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "tnTiffFile.h"
#include "visionMat.h"

namespace
{
std::mutex gcInitLock;
bool gbInitialised = false;
bool gbTried = false;
std::atomic<bool> gbFailHook(false);
thread_local QString tsLastError;
} // namespace

namespace tnVision
{
bool initialise()
{
    std::lock_guard<std::mutex> lcLock(gcInitLock);
    if (gbTried)
        return gbInitialised;
    gbTried = true;
    if (gbFailHook.load())
    {
        setLastError(QStringLiteral("The vision library could not be initialised (disabled for a test)"));
        gbInitialised = false;
        return false;
    }
    try
    {
        // Whole-frame work (correction, calibration) may use two cores, never all of a
        // machine that also runs the camera and the gauge. More would shorten a frame's
        // correction a little and cost more processor time than they save: the workers
        // compete for memory and each one woken spins for work before it sleeps.
        cv::setNumThreads(std::min(2, std::max(1, cv::getNumberOfCPUs())));
        gbInitialised = true;
    }
    catch (const cv::Exception& e)
    {
        recordException("initialise", e);
        gbInitialised = false;
    }
    return gbInitialised;
}

bool isInitialised()
{
    std::lock_guard<std::mutex> lcLock(gcInitLock);
    return gbInitialised;
}

void shutdown()
{
    std::lock_guard<std::mutex> lcLock(gcInitLock);
    gbInitialised = false;
    gbTried = false;
}

QString lastError()
{
    return tsLastError;
}

void setLastError(const QString& acText)
{
    tsLastError = acText;
}

void setInitialiseFails(bool abFails)
{
    gbFailHook.store(abFails);
}

void recordException(const char* apWhere, const cv::Exception& acError)
{
    setLastError(QStringLiteral("%1: %2").arg(QLatin1String(apWhere), QString::fromStdString(acError.err)));
}

void recordException(const char* apWhere, const std::exception& acError)
{
    setLastError(QStringLiteral("%1: %2").arg(QLatin1String(apWhere), QString::fromLocal8Bit(acError.what())));
}

// The matrix type of an image format; -1 for formats without a direct counterpart.
int matType(const QImage& acImage)
{
    switch (acImage.format())
    {
    case QImage::Format_Grayscale8:
        return CV_8UC1;
    case QImage::Format_Indexed8:
        return acImage.isGrayscale() ? CV_8UC1 : -1;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return CV_8UC4;
    case QImage::Format_RGB888:
        return CV_8UC3;
    case QImage::Format_Grayscale16:
        return CV_16UC1;
    default:
        return -1;
    }
}

cv::Mat wrap(QImage& acImage)
{
    const int lnType = acImage.isNull() ? -1 : matType(acImage);
    if (lnType < 0)
        return cv::Mat();
    return cv::Mat(acImage.height(), acImage.width(), lnType, acImage.bits(), size_t(acImage.bytesPerLine()));
}

cv::Mat wrapConst(const QImage& acImage)
{
    // Read-only: constBits() keeps a shared image shared (no copy).
    const int lnType = acImage.isNull() ? -1 : matType(acImage);
    if (lnType < 0)
        return cv::Mat();
    return cv::Mat(acImage.height(), acImage.width(), lnType, const_cast<uchar*>(acImage.constBits()),
                   size_t(acImage.bytesPerLine()));
}

QImage toGray8(const QImage& acImage)
{
    if (acImage.isNull())
        return QImage();
    if (acImage.format() == QImage::Format_Grayscale8)
        return acImage;
    // A grey palette may be in any order: conversion maps through it.
    return acImage.convertToFormat(QImage::Format_Grayscale8);
}

bool writeTiff(const QImage& acImage, const QString& acPath)
{
    // Grey stays grey (8 or 16 bits; a palette image is made grey through its palette),
    // colour is written as 8-bit RGB without alpha.
    QImage lcImage = acImage.format() == QImage::Format_Indexed8 ? toGray8(acImage) : acImage;
    if (lcImage.isNull() || matType(lcImage) < 0)
    {
        setLastError(QStringLiteral("writeTiff: no image to write to %1").arg(acPath));
        return false;
    }
    if (matType(lcImage) == CV_8UC4)
        lcImage = lcImage.convertToFormat(QImage::Format_RGB888);
    QString lcError;
    if (!tnTiffFile::write(lcImage, acPath, &lcError))
    {
        setLastError(QStringLiteral("writeTiff: could not write %1: %2").arg(acPath, lcError));
        return false;
    }
    return true;
}
} // namespace tnVision
