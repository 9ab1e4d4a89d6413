/*
 * Paints the grid of tcGridProps over the image view, reading region, colour and line counts
 * afresh at each paint and mapping the region to widget coordinates first.
 */
#include "tcCalGridDecorator.h"

#include <QPainter>

#include "tcGridProps.h"
#include "tcImageFrame.h"

tcCalGridDecorator::tcCalGridDecorator(tcGridProps* apProps, tcImageFrame* apFrame)
    : tcImageDecorator(apFrame), mpProps(apProps)
{
    // The window owns the decorator, whatever parent the base class set.
    setParent(apProps);
}

void tcCalGridDecorator::paint(QPainter* apPainter)
{
    if (!apPainter || !mpProps || !mpFrame || !mpProps->isGridShown())
        return;
    const QRect r = mpFrame->mapRectToWidget(mpProps->roi());
    // An empty region has no lines (and a step of 0 would never end).
    if (r.width() <= 0 || r.height() <= 0)
        return;
    apPainter->setPen(QPen(QBrush(mpProps->gridColor(), Qt::SolidPattern), 1, Qt::DashDotLine, Qt::SquareCap,
                           Qt::BevelJoin));
    // A mapped region 300 wide with 10 lines gives a step of 30: lines fall at offsets 0 to 270,
    // and the right edge at 299 gets none.
    const double lnStepX = double(r.width()) / mpProps->verticalLines();
    for (double x = r.left(); x <= r.right(); x += lnStepX)
        apPainter->drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    const double lnStepY = double(r.height()) / mpProps->horizontalLines();
    for (double y = r.top(); y <= r.bottom(); y += lnStepY)
        apPainter->drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
}
