/*
 * Fills a page with a single plot and passes threshold points, channel updates and settings
 * changes straight on to it, keeping no scan data of its own.
 */
#include "tcWidgetGraph.h"

#include <QGridLayout>

#include "tcPlotWidget.h"

tcWidgetGraph::tcWidgetGraph(QWidget* apParent) : QWidget(apParent), mpGraph(nullptr)
{
    setObjectName(QStringLiteral("tcWidgetGraph"));
    setWindowTitle(tr("Graph"));
    resize(726, 675);
    QGridLayout* lpLayout = new QGridLayout(this);
    lpLayout->setObjectName(QStringLiteral("gridLayout_19"));
    // Without spacing and margins the plot reaches the edges of the page.
    lpLayout->setSpacing(0);
    lpLayout->setContentsMargins(0, 0, 0, 0);
    mpGraph = new tcPlotWidget(this);
    mpGraph->setObjectName(QStringLiteral("graph"));
    lpLayout->addWidget(mpGraph, 0, 0);
}

void tcWidgetGraph::setThresholdPoints(QVector<QPointF> avPoints)
{
    mpGraph->setThresholdPoints(avPoints);
}

void tcWidgetGraph::slot_onChannelUpdate(tpDataOtg apData)
{
    mpGraph->onChannelUpdate(apData);
}

void tcWidgetGraph::slot_updateSettings()
{
    mpGraph->updateSettings();
}
