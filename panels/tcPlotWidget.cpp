/*
 * Frames an OTG plot and redraws it at a timer's pace instead of once per scan. onChannelUpdate
 * just keeps the newest record, and timerEvent hands it to the plot, so a scan replaced before the
 * next tick is never drawn. updateSettings turns the stored thresholds into a staircase over the
 * visible x axis.
 */
#include "tcPlotWidget.h"

#include <QHBoxLayout>
#include <QTimerEvent>
#include <qwt_scale_widget.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>

#include "tcOtgPlot.h"
#include "tcSettings.h"

tcPlotWidget::tcPlotWidget(QWidget* apParent) : QWidget(apParent), mnTimerId(0), mpPlot(nullptr), mnRedraws(0)
{
    setObjectName(QStringLiteral("PlotWidget"));
    QHBoxLayout* lpLayout = new QHBoxLayout(this);
    lpLayout->setContentsMargins(0, 0, 0, 0);
    mpPlot = new tcOtgPlot(this);
    lpLayout->addWidget(mpPlot);
    mpPlot->setCanvasBackground(QBrush(Qt::black));

    const QFont lcFont(QStringLiteral("Times"), 8);
    QwtText lcYTitle(tr("Amplitude (counts)"));
    lcYTitle.setFont(lcFont);
    QwtText lcXTitle(tr("Optical Path Length (mm)"));
    lcXTitle.setFont(lcFont);
    mpPlot->setAxisTitle(QwtPlot::yLeft, lcYTitle);
    mpPlot->setAxisTitle(QwtPlot::xBottom, lcXTitle);
    mpPlot->setAxisFont(QwtPlot::yLeft, lcFont);
    mpPlot->setAxisFont(QwtPlot::xBottom, lcFont);
    mpPlot->xThresholdMarker()->show();
    mpPlot->yThresholdMarker()->hide();

    QwtPlotGrid* lpGrid = new QwtPlotGrid();
    lpGrid->enableX(true);
    lpGrid->enableY(true);
    lpGrid->setMajorPen(QColor(96, 96, 96), 0, Qt::DashDotLine);
    lpGrid->attach(mpPlot);
    mpPlot->replot();
    mnTimerId = startTimer(cnRedrawMs, Qt::CoarseTimer);
}

void tcPlotWidget::onChannelUpdate(tpDataOtg apData)
{
    mpLatest = apData;
}

void tcPlotWidget::setThresholdPoints(const QVector<QPointF>& arPoints)
{
    mpPlot->setThresholdPoints(arPoints);
}

// Each entry holds its value up to its offset, and the last value runs on to anXHi. Entries (10,
// 500) and (20, 300) over 0 to 50 give (0, 500), (10, 500), (10, 300), (20, 300), (50, 300).
QVector<QPointF> tcPlotWidget::thresholdStaircase(const QVector<QPair<float, float>>& arEntries, float anXLo, float anXHi)
{
    QVector<QPointF> lvPoints;
    QPointF lcPen(anXLo, 0.0);
    float lnLast = 0.0f;
    for (const QPair<float, float>& lcEntry : arEntries)
    {
        // These are the defaults updateSettings fills in for missing keys, so an incomplete entry
        // is skipped. If none is left, the result is the single point (anXHi, 0).
        if (lcEntry.first == -1.0f || lcEntry.second == 0.0f)
            continue;
        lvPoints.append(QPointF(lcPen.x(), lcEntry.second));
        lvPoints.append(QPointF(lcEntry.first, lcEntry.second));
        lcPen = lvPoints.last();
        lnLast = lcEntry.second;
    }
    lvPoints.append(QPointF(anXHi, lnLast));
    return lvPoints;
}

void tcPlotWidget::updateSettings()
{
    QVector<QPair<float, float>> lvEntries;
    tpSettings lpSettings = getSettings();
    lpSettings->beginGroup(QStringLiteral("otg"));
    const int lnCount = lpSettings->beginReadArray(QStringLiteral("threshold"));
    for (int i = 0; i < lnCount; ++i)
    {
        lpSettings->setArrayIndex(i);
        lvEntries.append(qMakePair(lpSettings->value(QStringLiteral("offset"), -1.0f).toFloat(),
                                   lpSettings->value(QStringLiteral("value"), 0.0f).toFloat()));
    }
    // The array was opened inside the group, so it has to be closed first.
    lpSettings->endArray();
    lpSettings->endGroup();
    const QwtInterval lcX = mpPlot->axisInterval(QwtPlot::xBottom);
    mpPlot->setThresholdPoints(thresholdStaircase(lvEntries, static_cast<float>(lcX.minValue()), static_cast<float>(lcX.maxValue())));
    mpPlot->replot();
}

void tcPlotWidget::timerEvent(QTimerEvent* apEvent)
{
    // Passes over other timers, and ticks before the first scan.
    if (apEvent->timerId() != mnTimerId || !mpLatest)
        return;
    ++mnRedraws;
    // The record is kept after drawing, so it is drawn again at each tick until a newer one
    // arrives.
    mpPlot->setData(mpLatest);
}
