/*
 * Draws a scan as a curve, with a threshold curve and two markers, and lets a zoomer choose the
 * visible part. setData turns a record into points; while the view is at its zoom base it also
 * fits the axes to the record and makes them the new base, so a zoomed view stays put as scans
 * arrive. The menu actions go through the zoomer, whose zoomed signal puts the marker symbols back
 * at the edges of the visible axes.
 */
#include "tcOtgPlot.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <cmath>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>
#include <qwt_symbol.h>

#include "tcPlotZoomer.h"

namespace
{
    const QColor ccWaveColor(0, 179, 242);
    const QColor ccMarkerColor(240, 240, 240);
}

tcOtgPlot::tcOtgPlot(QWidget* apParent)
    : QwtPlot(apParent), mpCurve(new QwtPlotCurve(tr("Peaks"))), mpThresholds(nullptr), mpYMarker(nullptr),
      mpXMarker(nullptr), mpZoomer(nullptr), mnAmplitudeMax(5000)
{
    mpCurve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    mpCurve->setPen(ccWaveColor);
    mpCurve->attach(this);
    setAxisScale(xBottom, 0, 4200);
    // axisInterval gives the new scale only after this update, and createMarkers reads it below.
    updateAxes();

    mpThresholds = new QwtPlotCurve(tr("Thresholds"));
    mpThresholds->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    mpThresholds->setPen(QColor(Qt::yellow));
    mpThresholds->attach(this);
    createMarkers();

    mpZoomer = new tcPlotZoomer(canvas());
    mpActionAutoScale = new QAction(tr("Vertical Autoscale"), this);
    mpActionZoomOutFull = new QAction(tr("Zoom out Full"), this);
    mpActionZoomOutStep = new QAction(tr("Zoom out Step"), this);
    connect(mpZoomer, &QwtPlotZoomer::zoomed, this, &tcOtgPlot::zoomed);
    connect(mpActionAutoScale, &QAction::triggered, this, &tcOtgPlot::AutoScale);
    connect(mpActionZoomOutFull, &QAction::triggered, this, &tcOtgPlot::ZoomOutFull);
    connect(mpActionZoomOutStep, &QAction::triggered, this, &tcOtgPlot::ZoomOutStep);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

QwtPlotMarker* tcOtgPlot::createMarker(int anStyle, const QColor& arLineColor, const QSize& arSymbolSize)
{
    QwtPlotMarker* lpMarker = new QwtPlotMarker();
    lpMarker->setLineStyle(static_cast<QwtPlotMarker::LineStyle>(anStyle));
    lpMarker->setLinePen(arLineColor, 0, Qt::DashDotLine);
    // The marker takes ownership of the symbol, and the plot deletes its attached items, so
    // neither needs a delete here.
    lpMarker->setSymbol(new QwtSymbol(QwtSymbol::Rect, QBrush(Qt::white), QPen(ccMarkerColor), arSymbolSize));
    lpMarker->setLabelAlignment(Qt::AlignRight | Qt::AlignBottom);
    lpMarker->attach(this);
    return lpMarker;
}

void tcOtgPlot::createMarkers()
{
    mpYMarker = createMarker(QwtPlotMarker::HLine, QColor(Qt::yellow), QSize(15, 8));
    // For a horizontal line, y places the line and x just its symbol and label, here at the right
    // edge.
    mpYMarker->setValue(axisInterval(xBottom).maxValue(), 0.0);
    mpYMarker->hide();
    mpXMarker = createMarker(QwtPlotMarker::VLine, ccMarkerColor, QSize(8, 15));
    mpXMarker->setValue(0.0, axisInterval(yLeft).maxValue());
}

void tcOtgPlot::showEvent(QShowEvent* apEvent)
{
    QwtPlot::showEvent(apEvent);
    // Scales changed while the plot was hidden (its page not shown) asked for no new layout:
    // the axis would keep the room of its old labels and its title would lie under the new ones.
    updateLayout();
}

QSize tcOtgPlot::sizeHint() const
{
    // An invalid size states no preference, so the surrounding layout decides.
    return QSize();
}

QSize tcOtgPlot::minimumSizeHint() const
{
    return QSize();
}

QVector<QPointF> tcOtgPlot::waveformPoints(const CLOtgData& arData)
{
    QVector<QPointF> lvPoints;
    const double lnScaling = arData.scaling;
    // Capped while still unsigned, so that a huge count can neither turn negative in the cast nor
    // run past the record.
    const int lnCount = static_cast<int>(qMin<quint32>(arData.num_samples, cnMaxSamples));
    // A scale of zero, a negative one or not a number gives no usable x axis.
    if (!std::isfinite(lnScaling) || lnScaling <= 0.0 || lnCount == 0 || !std::isfinite(lnScaling * (lnCount - 1)))
        return lvPoints;
    lvPoints.resize(lnCount);
    QPointF* lpPoint = lvPoints.data();
    // The sample bits are read as signed 16-bit numbers, so 0xFFFF is drawn at -1. With a scaling
    // of 0.5, sample 2 lies at x = 1.0.
    for (int i = 0; i < lnCount; ++i)
        lpPoint[i] = QPointF(i * lnScaling, static_cast<qint16>(arData.samples[i]));
    return lvPoints;
}

void tcOtgPlot::setData(tpDataOtg apData)
{
    // A null record leaves the last scan on display, unlike a record without usable samples, which
    // empties the curve.
    if (!apData)
        return;
    const QVector<QPointF> lvPoints = waveformPoints(*apData);
    mpCurve->setSamples(lvPoints);
    if (lvPoints.isEmpty())
    {
        replot();
        return;
    }
    // Has to follow setSamples, as the maximum comes from the new points. A peak of 29500 keeps
    // the normal colour, 29501 turns the curve red.
    mpCurve->setPen(mpCurve->maxYValue() > cnSaturation ? QColor(Qt::red) : ccWaveColor);
    if (mpZoomer->zoomRectIndex() == 0)
    {
        // A single sample sits at 0: keep one sample step of axis so the scale has a width.
        const double lnLastX = qMax(lvPoints.last().x(), apData->scaling);
        setAxisScale(xBottom, 0, lnLastX);
        setAxisScale(yLeft, 0, mnAmplitudeMax);
        updateAxes();
        // Takes the current axes as zoom base, so it has to follow updateAxes. False leaves the
        // drawing to the replot below.
        mpZoomer->setZoomBase(false);
    }
    replot();
}

void tcOtgPlot::setThresholdPoints(const QVector<QPointF>& arPoints)
{
    // Does not redraw by itself; tcPlotWidget::updateSettings calls replot afterwards.
    mpThresholds->setSamples(arPoints);
}

QList<QAction*> tcOtgPlot::menuActions() const
{
    return { mpActionAutoScale, mpActionZoomOutFull, mpActionZoomOutStep };
}

void tcOtgPlot::zoomed(const QRectF& arRect)
{
    Q_UNUSED(arRect);
    updateAxes();
    mpYMarker->setXValue(axisInterval(xBottom).maxValue());
    mpXMarker->setYValue(axisInterval(yLeft).maxValue());
    replot();
}

void tcOtgPlot::AutoScale()
{
    const float lnLo = static_cast<float>(axisInterval(xBottom).minValue());
    const float lnHi = static_cast<float>(axisInterval(xBottom).maxValue());
    float lnMin = 0.0f;
    float lnMax = 0.0f;
    // 0 stands for "not set yet", as a scan never reads exactly 0 at a peak.
    for (size_t i = 0; i < mpCurve->dataSize(); ++i)
    {
        const QPointF lcPoint = mpCurve->sample(static_cast<int>(i));
        // Points outside the visible x range do not count, so the result fits the part on display.
        if (lcPoint.x() < lnLo || lcPoint.x() > lnHi)
            continue;
        const float lnY = static_cast<float>(lcPoint.y());
        if (lnMin == 0.0f || lnY < lnMin)
            lnMin = lnY;
        if (lnMax == 0.0f || lnY > lnMax)
            lnMax = lnY;
    }
    // Leaves room around the extremes: amplitudes from 400 to 2000 give an axis from 300 to 2500.
    // As this zoom leaves the base, setData stops rescaling until the view is zoomed out again.
    const float lnBottom = lnMin * 0.75f;
    mpZoomer->zoom(QRectF(lnLo, lnBottom, lnHi - lnLo, lnMax * 1.25f - lnBottom));
}

void tcOtgPlot::ZoomOutFull()
{
    // For the zoomer, 0 means the base and not "no step"; a negative number, as in ZoomOutStep,
    // goes back that many steps.
    mpZoomer->zoom(0);
}

void tcOtgPlot::ZoomOutStep()
{
    mpZoomer->zoom(-1);
}

void tcOtgPlot::contextMenuEvent(QContextMenuEvent* apEvent)
{
    // The menu lives just for this call, but the actions belong to the plot and survive it.
    QMenu lcMenu(this);
    lcMenu.addActions(menuActions());
    lcMenu.exec(apEvent->globalPos());
}
