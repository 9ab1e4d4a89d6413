// The program's pictures read by the reader their suffix names, and no other image-format
// plug-in loaded for them.
#include "tnPicture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
const char* const cpSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10' viewBox='0 0 20 10'>"
    "<rect x='0' y='0' width='10' height='10' fill='#ff0000'/><rect x='10' y='0' width='10' height='10' fill='#0000ff'/>"
    "</svg>";

// A 7 x 5 PNG, transparent but for one green pixel at (2, 3), written out here: Qt's own
// PNG writer would ask every image-format plug-in first.
const QByteArray cvPng("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x07\x00\x00\x00\x05"
                       "\x08\x06\x00\x00\x00\x89\x9a\xf6\xd8\x00\x00\x00\x12\x49\x44\x41\x54\x78\xda\x63\x60\xa0\x2d\xe0"
                       "\x3a\x21\xf7\x9f\x24\x0d\x00\x5b\x4f\x01\xf0\x5b\x2d\x35\xa4\x00\x00\x00\x00\x49\x45\x4e\x44\xae"
                       "\x42\x60\x82",
                       75);

bool writeFile(const QString& acPath, const QByteArray& acBytes)
{
    QFile lcFile(acPath);
    return lcFile.open(QIODevice::WriteOnly) && lcFile.write(acBytes) == acBytes.size();
}

// The image-format plug-ins this process has loaded, by file name.
QStringList loadedImagePlugins()
{
    QFile lcMaps(QStringLiteral("/proc/self/maps"));
    QStringList lvPlugins;
    if (!lcMaps.open(QIODevice::ReadOnly))
        return lvPlugins;
    for (const QByteArray& lcLine : lcMaps.readAll().split('\n'))
    {
        const int lnAt = lcLine.indexOf("/imageformats/");
        if (lnAt >= 0)
        {
            const QString lcName = QString::fromLocal8Bit(lcLine.mid(lnAt + 14));
            if (!lvPlugins.contains(lcName))
                lvPlugins << lcName;
        }
    }
    return lvPlugins;
}
} // namespace

TEST(Picture, ReadByTheSuffixReaderOnly)
{
    QTemporaryDir lcDir;
    QImage lcDrawn(7, 5, QImage::Format_ARGB32);
    lcDrawn.fill(Qt::transparent);
    lcDrawn.setPixel(2, 3, qRgba(10, 200, 30, 255));
    for (const char* lpName : {"drawn.png", "upper.PNG", "png-inside.svg"})
        ASSERT_TRUE(writeFile(lcDir.filePath(QString::fromLatin1(lpName)), cvPng));
    ASSERT_TRUE(writeFile(lcDir.filePath("two.svg"), cpSvg));
    ASSERT_TRUE(writeFile(lcDir.filePath("svg-inside.png"), cpSvg));

    const struct
    {
        const char* mpName;
        QSize mcSize;   // 0 x 0: no picture
    } lvCases[] = {
        {"drawn.png", QSize(7, 5)},
        {"upper.PNG", QSize(7, 5)},
        {"two.svg", QSize(20, 10)},
        {"svg-inside.png", QSize(0, 0)},   // the content is not looked at to find another reader
        {"png-inside.svg", QSize(0, 0)},
        {"missing.png", QSize(0, 0)},
    };
    for (const auto& lcCase : lvCases)
    {
        SCOPED_TRACE(lcCase.mpName);
        const QString lcPath = lcDir.filePath(QString::fromLatin1(lcCase.mpName));
        const QImage lcImage = tnPicture::image(lcPath);
        EXPECT_EQ(lcImage.size(), lcCase.mcSize);
        EXPECT_EQ(tnPicture::pixmap(lcPath).size(), lcCase.mcSize);
        EXPECT_EQ(tnPicture::icon(lcPath).isNull(), lcCase.mcSize.isEmpty());
    }
    const QImage lcPngBack = tnPicture::image(lcDir.filePath("drawn.png")).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(lcPngBack, lcDrawn);
    const QImage lcSvgBack = tnPicture::image(lcDir.filePath("two.svg"));
    EXPECT_EQ(QColor(lcSvgBack.pixel(4, 5)), QColor(Qt::red));
    EXPECT_EQ(QColor(lcSvgBack.pixel(15, 5)), QColor(Qt::blue));

    // An SVG icon stays scalable; a PNG icon gives its pixels.
    const QImage lcLarge = tnPicture::icon(lcDir.filePath("two.svg")).pixmap(QSize(80, 40)).toImage();
    ASSERT_EQ(lcLarge.size(), QSize(80, 40));
    EXPECT_EQ(QColor(lcLarge.pixel(70, 20)), QColor(Qt::blue));
    EXPECT_EQ(tnPicture::icon(lcDir.filePath("drawn.png")).pixmap(QSize(7, 5)).toImage().convertToFormat(QImage::Format_ARGB32),
              lcDrawn);

    for (const QString& lcPlugin : loadedImagePlugins())
        EXPECT_TRUE(lcPlugin.contains(QLatin1String("svg"))) << "loaded: " << lcPlugin.toStdString();
}
