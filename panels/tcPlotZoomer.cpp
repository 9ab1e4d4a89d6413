/*
 * Draws the zoomer in white and leaves Qwt's jump back to the zoom base without a mouse button.
 */
#include "tcPlotZoomer.h"

#include <QPen>

tcPlotZoomer::tcPlotZoomer(QWidget* apCanvas) : QwtPlotZoomer(apCanvas, true)
{
    setMousePattern(QwtEventPattern::MouseSelect2, Qt::NoButton);
    setRubberBandPen(QPen(Qt::white));
    setTrackerPen(QPen(Qt::white));
}
