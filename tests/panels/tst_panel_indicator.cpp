// Status light and splash screen, judged by their pixels.
#include <QAction>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "panelsTestSupport.h"
#include "tcIndicator.h"
#include "tcSplashScreen.h"

namespace
{
    // Pure blue has no red and no green, so orange, black, grey and green paint can each be told
    // apart from the bare icon by comparing channels.
    const QColor cnIcon(0, 0, 255);

    // Each test gets its own picture file and a shown indicator, then drives that indicator and
    // reads back single pixels.
    class tcIndicatorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A failed ASSERT here makes gtest skip the test body but still run TearDown, where
            // resetting an empty pointer does no harm.
            ASSERT_TRUE(mcDir.isValid());
            msPicture = mcDir.filePath("icon.png");
            QImage lcImage(24, 24, QImage::Format_RGB32);
            lcImage.fill(cnIcon);
            ASSERT_TRUE(lcImage.save(msPicture));
            // Picture, maximum size and widget are all 24 x 24, so a picture pixel lands on the
            // widget pixel with the same coordinates and no scaling blends its colour.
            mpIndicator.reset(new tcIndicator(msPicture, QSize(24, 24)));
            mpIndicator->resize(24, 24);
            mpIndicator->show();
        }
        void TearDown() override
        {
            mpIndicator.reset();
            flushEvents();
        }
        // Renders the widget into an image on the spot. Callers that read several pixels of one
        // state keep the returned image, the others take a new shot per pixel.
        QImage shot() { return mpIndicator->grab().toImage(); }
        QColor at(const QImage& arImage, int anX, int anY) { return QColor(arImage.pixel(anX, anY)); }
        // Accepts red 201 to 255, green 121 to 199 and blue 0 to 59. An orange such as (255, 165,
        // 0) passes, while the icon's (0, 0, 255) already fails on red.
        bool isOrange(const QColor& arColour) { return arColour.red() > 200 && arColour.green() > 120 && arColour.green() < 200 && arColour.blue() < 60; }

        QTemporaryDir mcDir;
        QString msPicture;
        std::unique_ptr<tcIndicator> mpIndicator;
    };
}

TEST_F(tcIndicatorTest, NewIndicatorShowsItsIconPlainly)
{
    const QImage lcImage = shot();
    EXPECT_EQ(lcImage.size(), QSize(24, 24));
    // The last two points are where other statuses paint: (21, 20) lies in the box of the alarm
    // mark and (8, 21) is the centre of the first connecting dot. A new indicator must show
    // neither.
    for (const QPoint& lcPoint : { QPoint(1, 1), QPoint(12, 12), QPoint(22, 22), QPoint(21, 20), QPoint(8, 21) })
        EXPECT_EQ(at(lcImage, lcPoint.x(), lcPoint.y()), cnIcon) << lcPoint.x() << "," << lcPoint.y();
    EXPECT_EQ(mpIndicator->status(), tcIndicator::eDisconnected);
}

TEST_F(tcIndicatorTest, DisabledIsGreyedAndCrossedUntilAnotherStatus)
{
    mpIndicator->setStatus(tcIndicator::eDisabled, "off");
    QImage lcImage = shot();
    EXPECT_EQ(at(lcImage, 12, 12), QColor(Qt::black)) << "the cross runs through the centre";
    EXPECT_EQ(at(lcImage, 2, 2), QColor(Qt::black));
    // Column 12 meets both diagonals at row 12, so row 4 is well clear of the cross and shows the
    // icon underneath it.
    const QColor lcGrey = at(lcImage, 12, 4);
    EXPECT_NE(lcGrey, cnIcon) << "the icon is greyed";
    // For the plain icon this difference is 255. The limit of 60 leaves room for a tint, which the
    // check for mere inequality above would not judge.
    EXPECT_LT(qAbs(lcGrey.red() - lcGrey.blue()), 60) << "greyed means close to grey";
    EXPECT_TRUE(mpIndicator->isEnabled()) << "the widget itself stays enabled";

    mpIndicator->setStatus(tcIndicator::eConnected, "up");
    lcImage = shot();
    EXPECT_EQ(at(lcImage, 12, 12), cnIcon);
    EXPECT_EQ(at(lcImage, 12, 4), cnIcon);

    // The device switch has to give the same cross as eDisabled and, when switched back, the plain
    // icon again, without a new setStatus call.
    mpIndicator->setDeviceEnabled(false);
    EXPECT_EQ(at(shot(), 12, 12), QColor(Qt::black));
    mpIndicator->setDeviceEnabled(true);
    EXPECT_EQ(at(shot(), 12, 12), cnIcon);
}

TEST_F(tcIndicatorTest, AlarmMarkAcknowledgedByDoubleClickAndShownAgainOnError)
{
    mpIndicator->setStatus(tcIndicator::eConnected, "first");
    mpIndicator->setStatus(tcIndicator::eAlarm, "too hot");
    EXPECT_EQ(mpIndicator->toolTip(), "too hot");
    // The mark sits in the 6 x 16 box at the bottom right corner.
    auto markPixels = [this] {
        // One grab serves the whole count, so the 6 x 16 = 96 pixels belong to the same moment.
        // Without a mark the count is 0.
        const QImage lcImage = shot();
        int lnCount = 0;
        for (int x = 18; x < 24; ++x)
            for (int y = 8; y < 24; ++y)
                lnCount += at(lcImage, x, y) != cnIcon ? 1 : 0;
        return lnCount;
    };
    EXPECT_GT(markPixels(), 10);
    EXPECT_EQ(at(shot(), 4, 4), cnIcon) << "nothing else changes";

    // The click is at the centre, outside the box of the mark, so acknowledging does not depend on
    // hitting the mark itself.
    QMouseEvent lcDouble(QEvent::MouseButtonDblClick, QPointF(12, 12), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the mark and the tool tip can be checked without
    // waiting.
    QCoreApplication::sendEvent(mpIndicator.get(), &lcDouble);
    EXPECT_EQ(markPixels(), 0);
    EXPECT_TRUE(mpIndicator->toolTip().isEmpty());

    // The double click emptied the tool tip and an empty text does not replace it, so it is still
    // empty here although the mark is back.
    mpIndicator->setStatus(tcIndicator::eError, QString());
    EXPECT_GT(markPixels(), 10);
    EXPECT_TRUE(mpIndicator->toolTip().isEmpty()) << "an empty text keeps the tool tip as it was";
    mpIndicator->setStatus(tcIndicator::eError, "lost");
    // Same rule with a text in place: "lost" survives the change to eConnected, while the mark
    // goes.
    mpIndicator->setStatus(tcIndicator::eConnected, QString());
    EXPECT_EQ(mpIndicator->toolTip(), "lost");
    EXPECT_EQ(markPixels(), 0);
}

TEST_F(tcIndicatorTest, ConnectingDotAlternatesBetweenThirdsUntilConnected)
{
    mpIndicator->setStatus(tcIndicator::eConnecting, "connecting");
    // Box left edge at w/3 - 2 = 6 or 2w/3 - 2 = 14, top edge at h - 5 = 19: centres (8, 21) and (16, 21).
    auto dotAtFirst = [this] { return isOrange(at(shot(), 8, 21)); };
    auto dotAtSecond = [this] { return isOrange(at(shot(), 16, 21)); };
    EXPECT_NE(dotAtFirst(), dotAtSecond()) << "exactly one dot";
    // The phase at the start is not assumed. The test notes which third holds the dot and then
    // waits for the change away from it and back.
    const bool lbFirst = dotAtFirst();
    ASSERT_TRUE(waitUntil([&] { return dotAtFirst() != lbFirst; }, 5000)) << "the dot moves with the timer";
    EXPECT_NE(dotAtFirst(), dotAtSecond());
    ASSERT_TRUE(waitUntil([&] { return dotAtFirst() == lbFirst; }, 5000)) << "and moves back";
    EXPECT_TRUE(mpIndicator->isVisiblePhase()) << "connecting never hides the icon";

    mpIndicator->setStatus(tcIndicator::eConnected, "up");
    EXPECT_FALSE(mpIndicator->isBlinking());
    EXPECT_FALSE(dotAtFirst());
    EXPECT_FALSE(dotAtSecond());
}

TEST_F(tcIndicatorTest, BlinkingHidesEverythingInItsHiddenPhaseAndStatusChangeEndsIt)
{
    mpIndicator->setStatus(tcIndicator::eConnected, "up");
    mpIndicator->setBlinking(true);
    // In the hidden phase the widget's own window colour is expected at the centre, so it is read
    // from the palette and not written down as a constant.
    const QColor lcWindow = mpIndicator->palette().window().color();
    ASSERT_TRUE(waitUntil([&] { return !mpIndicator->isVisiblePhase(); }, 5000));
    EXPECT_EQ(at(shot(), 12, 12), lcWindow);
    mpIndicator->setStatus(tcIndicator::eAlarm, "alarm");
    EXPECT_FALSE(mpIndicator->isBlinking());
    // Ending the blinking must also bring back the visible phase. Stopped in the hidden phase, the
    // indicator would otherwise stay blank and the alarm would go unseen.
    EXPECT_TRUE(mpIndicator->isVisiblePhase());
    EXPECT_EQ(at(shot(), 12, 12), cnIcon);
}

TEST_F(tcIndicatorTest, OverlayTextIsDrawnInDarkGreen)
{
    mpIndicator->setText("VW");
    const QImage lcImage = shot();
    int lnGreen = 0;
    // The plain icon has green 0 and blue 255 and adds nothing. A pixel counts once green
    // outweighs blue, so faint smoothed edges of the letters drop out. Asking for more than 5
    // leaves room for different fonts.
    for (int x = 0; x < 24; ++x)
        for (int y = 10; y < 24; ++y)
            lnGreen += QColor(lcImage.pixel(x, y)).green() > QColor(lcImage.pixel(x, y)).blue() ? 1 : 0;
    EXPECT_GT(lnGreen, 5);
    EXPECT_EQ(mpIndicator->text(), "VW");
}

TEST_F(tcIndicatorTest, ContextMenuOnlyWithActions)
{
    QContextMenuEvent lcEvent(QContextMenuEvent::Mouse, QPoint(5, 5), mpIndicator->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(mpIndicator.get(), &lcEvent);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    QAction lcReconnect("Reconnect");
    QAction lcSettings("Settings...");
    mpIndicator->setActions({ &lcReconnect, &lcSettings });
    // A new event is built because the accepted flag of the first one was settled by its own
    // delivery.
    QContextMenuEvent lcSecond(QContextMenuEvent::Mouse, QPoint(5, 5), mpIndicator->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(mpIndicator.get(), &lcSecond);
    EXPECT_TRUE(lcSecond.isAccepted());
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    // QPointer turns null when the menu is destroyed, which lets the last check see the deletion.
    // A plain pointer would be left dangling.
    QPointer<QMenu> lpMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(lpMenu);
    ASSERT_EQ(lpMenu->actions().size(), 2);
    EXPECT_EQ(lpMenu->actions().at(0)->text(), "Reconnect");
    EXPECT_EQ(lpMenu->actions().at(1)->text(), "Settings...");
    lpMenu->close();
    EXPECT_TRUE(waitUntil([&] { return lpMenu.isNull(); })) << "the menu deletes itself when it closes";
}

TEST(tcIndicatorSize, InvalidMaximumGives24By24)
{
    // QSize(-1, -1) is invalid in Qt's sense and falls back to 24 x 24. The valid 32 x 16 below is
    // kept as given, not made square.
    tcIndicator lcIndicator(QString(), QSize(-1, -1));
    EXPECT_EQ(lcIndicator.maximumSize(), QSize(24, 24));
    tcIndicator lcLarger(QString(), QSize(32, 16));
    EXPECT_EQ(lcLarger.maximumSize(), QSize(32, 16));
    EXPECT_EQ(lcLarger.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_TRUE(lcLarger.hasScaledContents());
}

TEST(tcSplashScreenTest, TextLineNearTheBottomLeftInTheMessageColour)
{
    QPixmap lcPicture(300, 120);
    // On a black picture any light pixel must come from drawn text.
    lcPicture.fill(Qt::black);
    tcSplashScreen lcSplash("quor version 2018.8.2", lcPicture);
    EXPECT_EQ(lcSplash.palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::white));
    lcSplash.show();
    // The message asks for the top right corner, yet the light pixels are looked for at the bottom
    // left, where the version line belongs.
    lcSplash.showMessage("Connecting...", Qt::AlignRight | Qt::AlignTop, Qt::white);
    const QImage lcImage = lcSplash.grab().toImage();
    int lnLeftBottom = 0;
    int lnElsewhere = 0;
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 120; ++y)
        {
            if (QColor(lcImage.pixel(x, y)).lightness() < 128)
                continue;
            // With h = 120 the baseline is at row 111, so rows 90 to 116 hold the letters and
            // their descenders. Light pixels below row 116 or left of column 8 count as stray.
            // Those above the band or to its right count in neither sum.
            if (x >= 8 && x < 200 && y >= 90 && y <= 116)
                ++lnLeftBottom;
            else if (y > 116 || x < 8)
                ++lnElsewhere;
        }
    EXPECT_GT(lnLeftBottom, 20) << "the version line is drawn with its baseline at (10, h - 9)";
    EXPECT_EQ(lnElsewhere, 0);
}
