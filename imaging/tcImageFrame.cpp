/*
 * Paints a list of overlays on top of a widget, in the order they were added, so later ones cover
 * earlier ones. An overlay with a checkable action is painted while that action is checked, and
 * triggering the action repaints the view.
 */
#include "tcImageFrame.h"

#include <QAction>
#include <QPainter>

#include "tcImageDecorator.h"

tcImageFrame::tcImageFrame(QWidget* apParent) : QWidget(apParent), tcDebugSource("ImgFrame")
{
}

tcImageFrame::~tcImageFrame() = default;

void tcImageFrame::addDecorator(tcImageDecorator* apDecorator)
{
    // Rejecting duplicates keeps an overlay from being painted and connected twice.
    if (!apDecorator || mvDecorators.contains(apDecorator))
        return;
    mvDecorators.append(apDecorator);
    // Also an overlay made for another view leaves this list when it is destroyed.
    connect(apDecorator, &QObject::destroyed, this, [this, apDecorator] { mvDecorators.removeAll(apDecorator); });
    if (QAction* lpAction = apDecorator->action())
        connect(lpAction, &QAction::triggered, this, QOverload<>::of(&QWidget::update));
}

void tcImageFrame::removeDecorator(tcImageDecorator* apDecorator)
{
    mvDecorators.removeAll(apDecorator);
}

void tcImageFrame::paintEvent(QPaintEvent*)
{
    QPainter lcPainter(this);
    for (tcImageDecorator* lpDecorator : mvDecorators)
    {
        QAction* lpAction = lpDecorator->action();
        if (lpAction && !lpAction->isChecked())
            continue;
        // Saving and restoring stops one overlay's pen or transform from leaking into the next.
        lcPainter.save();
        lpDecorator->paint(&lcPainter);
        lcPainter.restore();
    }
}
