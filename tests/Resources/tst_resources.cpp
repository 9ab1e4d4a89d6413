// Every picture the program names loads from the compiled-in resources, as an image and as
// an icon, and looks like what its place on screen needs.
#include <gtest/gtest.h>

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QSet>

#include "tnResources.h"

namespace
{
// Share of pixels that are not fully transparent.
double coverage(const QImage& arImage)
{
    const QImage lcImage = arImage.convertToFormat(QImage::Format_ARGB32);
    qint64 lnDrawn = 0;
    for (int y = 0; y < lcImage.height(); ++y)
        for (int x = 0; x < lcImage.width(); ++x)
            lnDrawn += qAlpha(lcImage.pixel(x, y)) > 0 ? 1 : 0;
    return double(lnDrawn) / (double(lcImage.width()) * lcImage.height());
}

double lightness(const QImage& arImage, const QRect& arArea)
{
    double lnSum = 0;
    for (int y = arArea.top(); y <= arArea.bottom(); ++y)
        for (int x = arArea.left(); x <= arArea.right(); ++x)
            lnSum += QColor(arImage.pixel(x, y)).lightnessF();
    return lnSum / (double(arArea.width()) * arArea.height());
}

class ResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override { tnResources::initialize(); }
};
} // namespace

TEST_F(ResourcesTest, TheResourceFolderHoldsExactlyTheNamedPictures)
{
    QSet<QString> lcFound;
    for (const QString& lcName : QDir(":/Resources").entryList(QDir::Files))
        lcFound.insert(":/Resources/" + lcName);
    const QStringList lcNames = tnResources::pictureNames();
    const QSet<QString> lcNamed(lcNames.begin(), lcNames.end());
    EXPECT_EQ(lcNamed.size(), lcNames.size()) << "a picture is named twice";
    EXPECT_EQ(lcFound, lcNamed);
}

TEST_F(ResourcesTest, EveryPictureLoadsAsImageAndIcon)
{
    tnResources::initialize(); // a second registration changes nothing
    for (const QString& lcPath : tnResources::pictureNames())
    {
        SCOPED_TRACE(lcPath.toStdString());
        QImageReader lcReader(lcPath);
        const QImage lcImage = lcReader.read();
        ASSERT_FALSE(lcImage.isNull()) << lcReader.errorString().toStdString();
        EXPECT_GE(lcImage.width(), 12);
        EXPECT_GE(lcImage.height(), 24);
        // Something is drawn, and icons leave room around their shape.
        EXPECT_GT(coverage(lcImage), 0.05);
        EXPECT_FALSE(QPixmap(lcPath).isNull());
        const QIcon lcIcon(lcPath);
        const QPixmap lcSmall = lcIcon.pixmap(QSize(24, 24));
        ASSERT_FALSE(lcSmall.isNull());
        EXPECT_GT(coverage(lcSmall.toImage()), 0.05);
    }
}

TEST_F(ResourcesTest, SplashPicturesLeaveALightBandForTheStartUpText)
{
    const QImage lcRi(":/Resources/splash.png");
    const QImage lcKvt(":/Resources/splash_kvt.png");
    for (const QImage& lcSplash : {lcRi, lcKvt})
    {
        ASSERT_FALSE(lcSplash.isNull());
        EXPECT_GE(lcSplash.width(), 400);
        EXPECT_GE(lcSplash.height(), 250);
        EXPECT_DOUBLE_EQ(coverage(lcSplash), 1.0) << "a splash picture is opaque";
        // The version line sits 9 pixels above the bottom, the messages right-aligned at the
        // bottom: both are written in dark colours on a light band.
        const QRect lcBand(0, lcSplash.height() - 40, lcSplash.width(), 40);
        EXPECT_GT(lightness(lcSplash, lcBand), 0.85);
        EXPECT_LT(lightness(lcSplash, QRect(0, 0, lcSplash.width(), 60)), 0.35);
    }
    EXPECT_NE(lcRi, lcKvt) << "each application mode has a picture of its own";
}

TEST_F(ResourcesTest, ExclamationMarkIsANarrowUprightMark)
{
    const QImage lcMark(":/Resources/exclaim.png");
    ASSERT_FALSE(lcMark.isNull());
    // Scaled to 16 pixels high it fits the 6 x 16 corner of a status light.
    EXPECT_LE(lcMark.width() * 16, lcMark.height() * 6);
    const QImage lcScaled = lcMark.scaledToHeight(16, Qt::SmoothTransformation);
    EXPECT_LE(lcScaled.width(), 6);
}

TEST_F(ResourcesTest, LampsDifferByColour)
{
    const auto centre = [](const char* apPath) {
        return QColor(QIcon(apPath).pixmap(QSize(24, 24)).toImage().pixel(12, 12));
    };
    const QColor lcGrey = centre(":/Resources/Grey_Light_Icon.svg");
    const QColor lcBlue = centre(":/Resources/Blue_Light_Icon.svg");
    const QColor lcRed = centre(":/Resources/Red_Light_Icon.svg");
    EXPECT_LT(lcGrey.hsvSaturation(), 40);
    EXPECT_GT(lcBlue.blue(), lcBlue.red() + 60);
    EXPECT_GT(lcRed.red(), lcRed.blue() + 60);
}
