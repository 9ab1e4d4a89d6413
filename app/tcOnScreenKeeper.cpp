/*
 * An event filter on the whole application catches the Show event of a top-level window and
 * corrects the window's geometry before the widget itself handles the event. eventFilter() picks
 * the window types, keepOnScreen() works out the frame with frameMargins() and chooses a screen,
 * and fitted() computes the target frame. The window is touched only when that target differs from
 * the frame it has. The calculations are static and share no state, so they also work without an
 * installed filter.
 */
#include "tcOnScreenKeeper.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>

// The application object must exist before this one, because qApp is used here without a check.
tcOnScreenKeeper::tcOnScreenKeeper(QObject* apParent)
    : QObject(apParent)
{
    qApp->installEventFilter(this);
}

tcOnScreenKeeper::~tcOnScreenKeeper()
{
    // qApp is null once the application object is gone, and then there is no filter left to
    // remove.
    if (qApp)
        qApp->removeEventFilter(this);
}

QRect tcOnScreenKeeper::fitted(const QRect& arFrame, const QSize& arMinimumFrame, const QRect& arAvailable)
{
    QRect lcFrame = arFrame;
    // The minimum is applied last and so wins: a width of 1200 in an area of 1000 becomes 1000,
    // but with a minimum of 1100 it stays at 1100.
    lcFrame.setWidth(qMax(qMin(lcFrame.width(), arAvailable.width()), arMinimumFrame.width()));
    lcFrame.setHeight(qMax(qMin(lcFrame.height(), arAvailable.height()), arMinimumFrame.height()));
    // Right and bottom edges in first, then the top left corner, which wins when it is too big.
    if (lcFrame.right() > arAvailable.right())
        lcFrame.moveRight(arAvailable.right());
    if (lcFrame.bottom() > arAvailable.bottom())
        lcFrame.moveBottom(arAvailable.bottom());
    // A frame 1100 wide in an area from 0 to 999 was put at -100 by moveRight() and comes back to
    // 0 here.
    if (lcFrame.left() < arAvailable.left())
        lcFrame.moveLeft(arAvailable.left());
    if (lcFrame.top() < arAvailable.top())
        lcFrame.moveTop(arAvailable.top());
    return lcFrame;
}

QMargins tcOnScreenKeeper::frameMargins(const QWidget* apWindow)
{
    auto lfMargins = [](const QWidget* apShown) {
        const QRect lcFrame = apShown->frameGeometry();
        const QRect lcInner = apShown->geometry();
        // QRect's right() and bottom() lie one pixel inside the true edge, in both rectangles
        // alike, so the differences come out exact.
        return QMargins(lcInner.left() - lcFrame.left(), lcInner.top() - lcFrame.top(), lcFrame.right() - lcInner.right(),
                        lcFrame.bottom() - lcInner.bottom());
    };
    // Equal rectangles mean that no frame is known for this window yet.
    if (apWindow->testAttribute(Qt::WA_WState_Created) && apWindow->frameGeometry() != apWindow->geometry())
        return lfMargins(apWindow);
    for (const QWidget* lpOther : QApplication::topLevelWidgets())
        if (lpOther != apWindow && lpOther->isVisible() && lpOther->frameGeometry() != lpOther->geometry())
            return lfMargins(lpOther);
    // Before any window has its frame: a title bar above the contents.
    return QMargins(0, apWindow->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, apWindow), 0, 0);
}

void tcOnScreenKeeper::keepOnScreen(QWidget* apWindow)
{
    if (!apWindow || !apWindow->isWindow() || (apWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QMargins lcMargins = frameMargins(apWindow);
    QRect lcFrame = apWindow->geometry().marginsAdded(lcMargins);
    QScreen* lpScreen = QGuiApplication::screenAt(lcFrame.center());
    const bool lbPlaced = apWindow->testAttribute(Qt::WA_Moved);
    if (!lbPlaced && QApplication::activeWindow() && QApplication::activeWindow() != apWindow)
        lpScreen = QApplication::activeWindow()->screen();
    if (!lpScreen)
        lpScreen = apWindow->screen();
    if (!lpScreen)
        return;
    // A window nobody placed opens in the middle of the screen the program works on.
    if (!lbPlaced)
        lcFrame.moveCenter(lpScreen->availableGeometry().center());
    // fitted() compares whole frames, so the margins are added to the contents' minimum.
    const QSize lcMinimum = apWindow->minimumSize().expandedTo(apWindow->minimumSizeHint())
                            + QSize(lcMargins.left() + lcMargins.right(), lcMargins.top() + lcMargins.bottom());
    const QRect lcTarget = fitted(lcFrame, lcMinimum, lpScreen->availableGeometry());
    if (lcTarget == lcFrame)
        return;
    // resize() takes the size of the contents, so the margins come off again.
    apWindow->resize(lcTarget.size().shrunkBy(lcMargins));
    // A window's position is that of its frame.
    apWindow->move(lcTarget.topLeft());
}

bool tcOnScreenKeeper::eventFilter(QObject* apWatched, QEvent* apEvent)
{
    if (apEvent->type() == QEvent::Show && apWatched->isWidgetType())
    {
        auto* lpWidget = static_cast<QWidget*>(apWatched);
        switch (lpWidget->windowType())
        {
        case Qt::Window:
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Drawer:
        case Qt::Tool:
            keepOnScreen(lpWidget);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(apWatched, apEvent);
}
