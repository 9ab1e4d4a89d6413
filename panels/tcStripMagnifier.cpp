/*
 * Makes the wheel zoom around the mouse position. eventFilter() first has panBy() shift the
 * enabled axes until the point under the cursor lies at the canvas centre, then lets Qwt rescale
 * about that centre.
 */
#include "tcStripMagnifier.h"

#include <QWheelEvent>
#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>

tcStripMagnifier::tcStripMagnifier(QWidget* apCanvas) : QwtPlotMagnifier(apCanvas), tcDebugSource("tcStripMagnifier")
{
}

bool tcStripMagnifier::eventFilter(QObject* apObject, QEvent* apEvent)
{
    // A wheel factor of 0 turns wheel zooming off in Qwt, so the panning is left out too.
    if (apObject && apObject == parent() && apEvent->type() == QEvent::Wheel && wheelFactor() != 0.0)
    {
        const QPoint lcPos = static_cast<QWheelEvent*>(apEvent)->position().toPoint();
        const QPoint lcCentre = parentWidget()->contentsRect().center();
        // With the centre at y 99 and the cursor at y 40 the shift is 59 pixels, which brings the
        // value from 40 down to 99.
        panBy(lcCentre.x() - lcPos.x(), lcCentre.y() - lcPos.y());
    }
    return QwtPlotMagnifier::eventFilter(apObject, apEvent);
}

void tcStripMagnifier::panBy(int anDx, int anDy)
{
    QwtPlot* lpPlot = plot();
    if ((anDx == 0 && anDy == 0) || !lpPlot)
        return;
    const bool lbAutoReplot = lpPlot->autoReplot();
    // Stops the plot from redrawing after each changed axis; the old setting returns below,
    // followed by a single replot.
    lpPlot->setAutoReplot(false);
    const int lvAxes[] = { QwtPlot::yLeft, QwtPlot::yRight, QwtPlot::xBottom, QwtPlot::xTop };
    for (int lnAxis : lvAxes)
    {
        if (!isAxisEnabled(lnAxis))
        {
            QUOR_DEBUG(1) << QStringLiteral("Axis %1").arg(lnAxis) << "not enabled";
            continue;
        }
        const QwtScaleMap lcMap = lpPlot->canvasMap(lnAxis);
        // The limits are shifted as pixels and then converted back to values, so the shift is also
        // right on a scale that is not linear.
        const double lnP1 = lcMap.transform(lpPlot->axisScaleDiv(lnAxis).lowerBound());
        const double lnP2 = lcMap.transform(lpPlot->axisScaleDiv(lnAxis).upperBound());
        const int lnD = (lnAxis == QwtPlot::xBottom || lnAxis == QwtPlot::xTop) ? anDx : anDy;
        const double lnD1 = lcMap.invTransform(lnP1 - lnD);
        const double lnD2 = lcMap.invTransform(lnP2 - lnD);
        lpPlot->setAxisScale(lnAxis, lnD1, lnD2);
        QUOR_DEBUG(1) << QStringLiteral("Axis %1").arg(lnAxis) << "dx=" << anDx << "dy=" << anDy << "p1=" << lnP1
                      << "p2=" << lnP2 << "d1=" << lnD1 << "d2=" << lnD2;
    }
    lpPlot->setAutoReplot(lbAutoReplot);
    lpPlot->replot();
}
