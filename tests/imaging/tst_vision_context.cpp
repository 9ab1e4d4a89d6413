// The vision layer's process-wide context: made once, released once; its TIFF files.
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tcMilApplication.h"
#include "tnVision.h"

// Checks the vision layer from outside: the life of its shared context, how failures are reported,
// and the bytes of the TIFF files it writes. The context test relies on order, since it first sees
// the context ready, then releases it twice and expects both ids to stay 0. For the files,
// patterned makes an image, writeTiff saves it, and readTiff parses the result without using the
// layer's own code. The parsed fields and strips are then compared with the case table and with
// the bytes expectedPixels takes from the same image.
TEST(tcMilApplicationTest, ReadyOnFirstUseAndReleasedOnce)
{
    EXPECT_EQ(tcMilApplication::applicationId(), 1);
    EXPECT_EQ(tcMilApplication::systemId(), 1);
    EXPECT_EQ(tcMilApplication::instance(), tcMilApplication::instance());
    freeMilApplication();
    EXPECT_EQ(tcMilApplication::applicationId(), 0);
    EXPECT_EQ(tcMilApplication::systemId(), 0);
    freeMilApplication();
    EXPECT_EQ(tcMilApplication::applicationId(), 0);
}

TEST(tcVisionLayerTest, FailuresAreTextsNotExceptions)
{
    // Clearing the text first means the non-empty check below can only be met by the failed write.
    tnVision::setLastError(QString());
    EXPECT_FALSE(tnVision::writeTiff(QImage(), "never.tif"));
    EXPECT_FALSE(tnVision::lastError().isEmpty());
    // A valid image leaves the path as the reason for the next failure, and the error text must
    // name that file.
    QImage lcImage(16, 16, QImage::Format_Grayscale8);
    lcImage.fill(7);
    EXPECT_FALSE(tnVision::writeTiff(lcImage, "/proc/no/such/folder/x.tif"));
    EXPECT_TRUE(tnVision::lastError().contains("x.tif")) << tnVision::lastError().toStdString();
    // The text belongs to the thread that failed.
    QString lcOther = "unset";
    // Starting from "unset" shows that the empty text really came from the new thread. The join
    // must come before the check because the lambda writes lcOther by reference.
    std::thread t([&] { lcOther = tnVision::lastError(); });
    t.join();
    EXPECT_TRUE(lcOther.isEmpty());
}

namespace
{
// A reader of its own for what writeTiff must produce: a little-endian baseline TIFF with
// uncompressed strips. Fields left 0 when the file is not such a TIFF.
struct tsTiff
{
    quint32 mnWidth = 0;
    quint32 mnHeight = 0;
    std::vector<quint32> mvBits;
    quint32 mnSamples = 1;
    quint32 mnCompression = 0;
    // 0 is a valid photometric value in TIFF, so the default is one that cannot be mistaken for a
    // tag that was read.
    quint32 mnPhotometric = 99;
    QByteArray mcPixels;
};

// Copies with memcpy because a file offset need not be aligned for T. Bytes are taken in host
// order, which matches the file on a little-endian machine. On failure the target keeps its old
// value.
template <typename T>
bool readAt(const QByteArray& acData, quint64 anAt, T* apValue)
{
    if (anAt + sizeof(T) > quint64(acData.size()))
        return false;
    std::memcpy(apValue, acData.constData() + anAt, sizeof(T));
    return true;
}

// The values of one directory entry (SHORT or LONG), inline or at their offset.
std::vector<quint32> entryValues(const QByteArray& acData, quint64 anEntry)
{
    quint16 lnType = 0;
    quint32 lnCount = 0;
    // The count is capped before the loop, so a damaged entry cannot ask for billions of values.
    if (!readAt(acData, anEntry + 2, &lnType) || !readAt(acData, anEntry + 4, &lnCount) || lnCount > 1u << 20)
        return {};
    const quint64 lnSize = lnType == 3 ? 2 : lnType == 4 ? 4 : 0;
    if (lnSize == 0)
        return {};
    quint64 lnAt = anEntry + 8;
    // Four bytes fit in the entry itself; more are stored elsewhere and the field holds their
    // offset. The bit depths of an RGB image are three SHORTs, 6 bytes, so they take this path,
    // while a single grey depth is read inline.
    if (lnSize * lnCount > 4)
    {
        quint32 lnOffset = 0;
        readAt(acData, lnAt, &lnOffset);
        lnAt = lnOffset;
    }
    std::vector<quint32> lvValues;
    for (quint32 i = 0; i < lnCount; ++i, lnAt += lnSize)
    {
        quint16 lnShort = 0;
        quint32 lnLong = 0;
        // One value beyond the end of the data discards the whole list, so callers never get a
        // partial one.
        if (lnSize == 2 ? !readAt(acData, lnAt, &lnShort) : !readAt(acData, lnAt, &lnLong))
            return {};
        lvValues.push_back(lnSize == 2 ? lnShort : lnLong);
    }
    return lvValues;
}

tsTiff readTiff(const QString& acPath)
{
    tsTiff lcTiff;
    QFile lcFile(acPath);
    if (!lcFile.open(QIODevice::ReadOnly))
        return lcTiff;
    const QByteArray lcData = lcFile.readAll();
    quint32 lnDirectory = 0;
    quint16 lnEntries = 0;
    // The explicit length 4 is needed because the signature ends in a zero byte, where a plain C
    // string would stop.
    if (!lcData.startsWith(QByteArray("II*\0", 4)) || !readAt(lcData, 4, &lnDirectory)
        || !readAt(lcData, lnDirectory, &lnEntries))
        return lcTiff;
    std::vector<quint32> lvOffsets, lvCounts;
    for (quint16 e = 0; e < lnEntries; ++e)
    {
        // Entries are 12 bytes each and follow the 2-byte entry count. With the directory at 8,
        // entry 2 starts at 8 + 2 + 24 = 34.
        const quint64 lnEntry = quint64(lnDirectory) + 2 + 12 * quint64(e);
        quint16 lnTag = 0;
        readAt(lcData, lnEntry, &lnTag);
        const std::vector<quint32> lvValues = entryValues(lcData, lnEntry);
        const quint32 lnFirst = lvValues.empty() ? 0 : lvValues.front();
        switch (lnTag)
        {
        case 256: lcTiff.mnWidth = lnFirst; break;
        case 257: lcTiff.mnHeight = lnFirst; break;
        case 258: lcTiff.mvBits = lvValues; break;
        case 259: lcTiff.mnCompression = lnFirst; break;
        case 262: lcTiff.mnPhotometric = lnFirst; break;
        case 273: lvOffsets = lvValues; break;
        case 277: lcTiff.mnSamples = lnFirst; break;
        case 279: lvCounts = lvValues; break;
        default: break;
        }
    }
    // Strips are paired by index and joined in order, so the result does not depend on how many
    // rows the writer puts in a strip.
    for (size_t i = 0; i < lvOffsets.size() && i < lvCounts.size(); ++i)
        lcTiff.mcPixels += lcData.mid(int(lvOffsets[i]), int(lvCounts[i]));
    return lcTiff;
}

// The pixel bytes a TIFF of the image must hold, row after row without padding.
QByteArray expectedPixels(const QImage& acImage)
{
    QByteArray lcBytes;
    for (int y = 0; y < acImage.height(); ++y)
        for (int x = 0; x < acImage.width(); ++x)
        {
            // Read from the scan line because pixel() would reduce the value to 8 bits. The low
            // byte goes first: 1700 is 0x06A4 and becomes A4, 06.
            if (acImage.format() == QImage::Format_Grayscale16)
            {
                const quint16 lnValue = reinterpret_cast<const quint16*>(acImage.constScanLine(y))[x];
                lcBytes.append(char(lnValue & 0xff)).append(char(lnValue >> 8));
            }
            else if (acImage.format() == QImage::Format_Grayscale8 || acImage.format() == QImage::Format_Indexed8)
                lcBytes.append(char(qGray(acImage.pixel(x, y))));
            else
                lcBytes.append(char(qRed(acImage.pixel(x, y)))).append(char(qGreen(acImage.pixel(x, y))))
                    .append(char(qBlue(acImage.pixel(x, y))));
        }
    return lcBytes;
}

QImage patterned(QImage::Format aeFormat)
{
    // In memory QImage aligns rows to 4 bytes, so a 37-byte grey row takes 40. A writer that
    // copied whole scan lines would fail the comparison.
    const int w = 37, h = 23;   // odd sizes: rows are not padded in the file
    if (aeFormat == QImage::Format_Indexed8)
    {
        QImage lcImage(w, h, aeFormat);
        QVector<QRgb> lvGreys;
        for (int i = 0; i < 256; ++i)
            lvGreys.append(qRgb(255 - i, 255 - i, 255 - i));   // a reversed grey palette
        // The colour table is set before the pixels, because for this format setPixel takes an
        // index into it.
        lcImage.setColorTable(lvGreys);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                lcImage.setPixel(x, y, uint((x * 7 + y * 13) & 0xff));
        return lcImage;
    }
    QImage lcImage(w, h, aeFormat);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // The factors keep values in range without wrapping: the last pixel, x 36 and y 22,
            // gives 61200 + 2134 = 63334 in 16 bits, and the colour channels peak at 216, 242 and
            // 255.
            if (aeFormat == QImage::Format_Grayscale16)
                reinterpret_cast<quint16*>(lcImage.scanLine(y))[x] = quint16(x * 1700 + y * 97);
            else
                lcImage.setPixel(x, y, aeFormat == QImage::Format_Grayscale8 ? qRgb(x * 6, x * 6, x * 6)
                                                                          : qRgba(x * 6, y * 11, 255 - x * 3, 40));
        }
    return lcImage;
}
} // namespace

TEST(tcVisionLayerTest, TiffFilesHoldThePixelsUncompressed)
{
    QTemporaryDir lcDir;
    const struct
    {
        QImage::Format meFormat;
        quint32 mnBits;
        quint32 mnSamples;
        quint32 mnPhotometric;   // 1: grey, 0 is white; 2: RGB
    } lvCases[] = {
        {QImage::Format_Grayscale8, 8, 1, 1},
        {QImage::Format_Indexed8, 8, 1, 1},
        {QImage::Format_Grayscale16, 16, 1, 1},
        {QImage::Format_RGB32, 8, 3, 2},
        {QImage::Format_ARGB32, 8, 3, 2},   // alpha is not written
        {QImage::Format_RGB888, 8, 3, 2},
    };
    for (const auto& lcCase : lvCases)
    {
        const QImage lcImage = patterned(lcCase.meFormat);
        const QString lcPath = lcDir.filePath(QStringLiteral("image%1.tif").arg(int(lcCase.meFormat)));
        ASSERT_TRUE(tnVision::writeTiff(lcImage, lcPath)) << tnVision::lastError().toStdString();
        const tsTiff lcTiff = readTiff(lcPath);
        // Names the format in any later failure of this round, as the checks are the same for each
        // case.
        SCOPED_TRACE(int(lcCase.meFormat));
        EXPECT_EQ(lcTiff.mnWidth, 37u);
        EXPECT_EQ(lcTiff.mnHeight, 23u);
        EXPECT_EQ(lcTiff.mnCompression, 1u) << "uncompressed";
        EXPECT_EQ(lcTiff.mnSamples, lcCase.mnSamples);
        // One depth is expected per sample, so RGB needs 8, 8, 8 and grey a single value.
        EXPECT_EQ(lcTiff.mvBits, std::vector<quint32>(lcCase.mnSamples, lcCase.mnBits));
        EXPECT_EQ(lcTiff.mnPhotometric, lcCase.mnPhotometric);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both pixel buffers.
        EXPECT_TRUE(lcTiff.mcPixels == expectedPixels(lcImage)) << "pixels differ";
    }
    // The image is not null and the folder exists, so the refusal must come from the format.
    EXPECT_FALSE(tnVision::writeTiff(QImage(4, 4, QImage::Format_Mono), lcDir.filePath("mono.tif")))
        << "a format the layer does not handle";
}
