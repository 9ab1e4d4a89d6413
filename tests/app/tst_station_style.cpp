// The program's style and the shared libraries its start-up loads: the window built, shown
// and painted on the demo workspace (expert mode, its recording played back) has loaded no
// image-format plug-in but the SVG one its own pictures need, and what the style draws with
// the pictures it reads itself is Qt's own, pixel for pixel. The first case must run in a
// process of its own (Qt keeps a plug-in loaded once, and the others ask Qt's style, which
// loads them all).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>

#include <memory>

#include "demoStartRig.h"
#include "tcMainWindow.h"
#include "tcStationStyle.h"
#include "testWait.h"

namespace
{
// The image-format plug-ins mapped into this process but the SVG one (the program's
// indicator pictures are SVG files).
QStringList loadedImagePlugins()
{
    QStringList lvPlugins;
    QFile lcMaps(QStringLiteral("/proc/self/maps"));
    if (!lcMaps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(/proc/self/maps cannot be read)")};
    for (const QByteArray& lcLine : lcMaps.readAll().split('\n'))
    {
        const int lnPath = lcLine.indexOf('/');
        const QString lcPath = lnPath < 0 ? QString() : QString::fromLocal8Bit(lcLine.mid(lnPath));
        if (lcPath.contains(QLatin1String("/imageformats/")) && !lcPath.endsWith(QLatin1String("/libqsvg.so"))
            && !lvPlugins.contains(lcPath))
            lvPlugins << lcPath;
    }
    return lvPlugins;
}

// The name of Qt's style under the application's (the program's style once a start ran).
QString qtStyleName()
{
    auto* lpProxy = qobject_cast<QProxyStyle*>(QApplication::style());
    return lpProxy ? lpProxy->baseStyle()->objectName() : QApplication::style()->objectName();
}

using StationStyleStart = tcDemoStartFixture;

TEST_F(StationStyleStart, TheShownWindowHasLoadedNoImageFormatPlugin)
{
    ASSERT_TRUE(loadedImagePlugins().isEmpty()) << "before the start: " << loadedImagePlugins().join(", ").toStdString();
    tcMainWindow* lpWindow = startOnDemo({"-internal", "-pbfile", mpDemo->playbackFile()});
    ASSERT_TRUE(lpWindow);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lpWindow));
    ASSERT_TRUE(waitUntil([lpWindow] { return !lpWindow->isStarting(); }));
    // Whatever the first paint and the queued start-up work bring in.
    lpWindow->grab();
    spinFor(200);
    EXPECT_TRUE(qobject_cast<tcStationStyle*>(QApplication::style()));
    EXPECT_TRUE(loadedImagePlugins().isEmpty()) << loadedImagePlugins().join(", ").toStdString();
}

TEST(StationStyle, IconsItReadsItselfAreQtsOwnPictureForPicture)
{
    const QString lcBase = qtStyleName();
    const std::unique_ptr<QStyle> lpQt(QStyleFactory::create(lcBase));
    ASSERT_TRUE(lpQt) << lcBase.toStdString();
    tcStationStyle lcOurs(lcBase);
    struct tsCase
    {
        QStyle::StandardPixmap mnIcon;
        Qt::LayoutDirection mnDirection;
    };
    const tsCase lvCases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft},
        {QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight},
        {QStyle::SP_LineEditClearButton, Qt::LeftToRight},
    };
    for (const tsCase& lrCase : lvCases)
    {
        SCOPED_TRACE(testing::Message() << "icon " << int(lrCase.mnIcon) << ", direction " << int(lrCase.mnDirection));
        EXPECT_FALSE(tcStationStyle::pictures(lrCase.mnIcon, lrCase.mnDirection == Qt::RightToLeft).isEmpty());
        QStyleOption lcOption;
        lcOption.direction = lrCase.mnDirection;
        const QIcon lcExpected = lpQt->standardIcon(lrCase.mnIcon, &lcOption);
        const QIcon lcIcon = lcOurs.standardIcon(lrCase.mnIcon, &lcOption);
        ASSERT_FALSE(lcExpected.availableSizes().isEmpty());
        EXPECT_EQ(lcIcon.availableSizes(), lcExpected.availableSizes());
        for (const QSize& lcSize : lcExpected.availableSizes())
        {
            const QImage lcWant = lcExpected.pixmap(lcSize).toImage().convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(lcIcon.pixmap(lcSize).toImage().convertToFormat(QImage::Format_ARGB32), lcWant)
                << lcSize.width() << " x " << lcSize.height();
        }
    }
    // Every other icon is the style's own.
    EXPECT_TRUE(tcStationStyle::pictures(QStyle::SP_DialogOkButton, false).isEmpty());
    EXPECT_EQ(lcOurs.standardIcon(QStyle::SP_DialogOkButton).availableSizes(),
              lpQt->standardIcon(QStyle::SP_DialogOkButton).availableSizes());
}

TEST(StationStyle, GroupBoxesLookAsInQtsStyle)
{
    const QString lcBase = qtStyleName();
    struct tsCase
    {
        const char* mpTitle;
        bool mbCheckable;
        bool mbFlat;
    };
    const tsCase lvCases[] = {{"Temperature", false, false}, {"", false, false}, {"", true, false},
                              {"Stage", true, false}, {"Flat", false, true}};
    for (const tsCase& lrCase : lvCases)
    {
        SCOPED_TRACE(testing::Message() << "title \"" << lrCase.mpTitle << "\", checkable " << lrCase.mbCheckable
                                        << ", flat " << lrCase.mbFlat);
        QImage lvImages[2];
        for (int i = 0; i < 2; ++i)
        {
            std::unique_ptr<QStyle> lpStyle(i == 0 ? QStyleFactory::create(lcBase) : new tcStationStyle(lcBase));
            ASSERT_TRUE(lpStyle);
            QGroupBox lcBox(QString::fromLatin1(lrCase.mpTitle));
            lcBox.setStyle(lpStyle.get());
            lcBox.setCheckable(lrCase.mbCheckable);
            lcBox.setFlat(lrCase.mbFlat);
            lcBox.resize(160, 90);
            lvImages[i] = lcBox.grab().toImage();
        }
        EXPECT_FALSE(lvImages[0].isNull());
        EXPECT_EQ(lvImages[1], lvImages[0]);
    }
}
} // namespace
