#ifndef TCOTGPLOT_H
#define TCOTGPLOT_H

#include <QPointF>
#include <QVector>
#include <qwt_plot.h>

#include "tpDataOtg.h"

class QAction;
class QwtPlotCurve;
class QwtPlotMarker;
class tcPlotZoomer;

/// The waveform of one OTG scan over optical path length, with the peak threshold staircase.
class tcOtgPlot : public QwtPlot
{
    Q_OBJECT
public:
    /// Amplitude above which a scan counts as saturated (drawn red).
    static const int cnSaturation = 29500;
    /// The gauge record holds at most this many samples.
    static const int cnMaxSamples = CL_OTG_MAX_SAMPLES;

    explicit tcOtgPlot(QWidget* apParent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /// Draws one record; a record without usable samples empties the curve.
    void setData(tpDataOtg apData);
    void setThresholdPoints(const QVector<QPointF>& arPoints);
    /// The points of the record as drawn: (i * scaling, sample i) for at most 4096 samples;
    /// none when the scaling is not a positive finite number.
    static QVector<QPointF> waveformPoints(const CLOtgData& arData);

    QwtPlotCurve* waveformCurve() const { return mpCurve; }
    QwtPlotCurve* thresholdCurve() const { return mpThresholds; }
    QwtPlotMarker* yThresholdMarker() const { return mpYMarker; }
    QwtPlotMarker* xThresholdMarker() const { return mpXMarker; }
    tcPlotZoomer* zoomer() const { return mpZoomer; }
    QList<QAction*> menuActions() const;

public slots:
    void AutoScale();
    void ZoomOutFull();
    void ZoomOutStep();

protected slots:
    void zoomed(const QRectF& arRect);

protected:
    void contextMenuEvent(QContextMenuEvent* apEvent) override;
    void showEvent(QShowEvent* apEvent) override;

private:
    void createMarkers();
    QwtPlotMarker* createMarker(int anStyle, const QColor& arLineColor, const QSize& arSymbolSize);

    QwtPlotCurve* mpCurve;
    QwtPlotCurve* mpThresholds;
    QwtPlotMarker* mpYMarker;
    QwtPlotMarker* mpXMarker;
    tcPlotZoomer* mpZoomer;
    int mnAmplitudeMax;
    QAction* mpActionAutoScale;
    QAction* mpActionZoomOutFull;
    QAction* mpActionZoomOutStep;
};

#endif // TCOTGPLOT_H
