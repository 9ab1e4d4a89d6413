#ifndef TCWIDGETGRAPH_H
#define TCWIDGETGRAPH_H

#include <QPointF>
#include <QVector>
#include <QWidget>

#include "tpDataOtg.h"

class tcPlotWidget;

/// The "Graph" page: the waveform of the latest OTG scan.
class tcWidgetGraph : public QWidget
{
    Q_OBJECT
public:
    explicit tcWidgetGraph(QWidget* apParent = nullptr);

    void setThresholdPoints(QVector<QPointF> avPoints);
    tcPlotWidget* plotWidget() const { return mpGraph; }

public slots:
    void slot_onChannelUpdate(tpDataOtg apData);
    void slot_updateSettings();

private:
    tcPlotWidget* mpGraph;
};

#endif // TCWIDGETGRAPH_H
