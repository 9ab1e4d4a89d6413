#ifndef TCPLOTWIDGET_H
#define TCPLOTWIDGET_H

#include <QPair>
#include <QPointF>
#include <QVector>
#include <QWidget>

#include "tpDataOtg.h"

class tcOtgPlot;

/// Keeps the latest OTG record and draws it on a 50 ms timer, however many records arrive
/// in between; builds the threshold staircase from the settings.
class tcPlotWidget : public QWidget
{
    Q_OBJECT
public:
    /// Redraw period: at most 20 redraws a second.
    static const int cnRedrawMs = 50;

    explicit tcPlotWidget(QWidget* apParent = nullptr);

    tcOtgPlot* plot() const { return mpPlot; }
    /// Redraws made so far.
    qint64 redrawCount() const { return mnRedraws; }
    /// Staircase points over [x_lo, x_hi] from (offset, value) entries; entries with offset
    /// -1 or value 0 are skipped.
    static QVector<QPointF> thresholdStaircase(const QVector<QPair<float, float>>& arEntries, float anXLo, float anXHi);

public slots:
    void onChannelUpdate(tpDataOtg apData);
    void updateSettings();
    void setThresholdPoints(const QVector<QPointF>& arPoints);

protected:
    void timerEvent(QTimerEvent* apEvent) override;

private:
    tpDataOtg mpLatest;
    int mnTimerId;
    tcOtgPlot* mpPlot;
    qint64 mnRedraws;
};

#endif // TCPLOTWIDGET_H
