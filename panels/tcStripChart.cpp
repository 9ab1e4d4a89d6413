/*
 * Assembles a Qwt plot, a checkable legend, a grid, a zoomer and a wheel magnifier into one panel.
 * Attaching a curve makes the plot announce its legend data, from which the legend builds a label;
 * ticking that label comes back through slot_LegendItemChecked() to showCurve(). The axis limits
 * live in the plot, where setXRange(), setYRange(), the zoomer, the magnifier and resizeEvent()
 * all change them. Menu actions reach the plot through the lambdas of connectActions().
 */
#include "tcStripChart.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QResizeEvent>
#include <limits>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_widget.h>

#include "TimeScaleDraw.h"
#include "tcStripCurve.h"
#include "tcStripMagnifier.h"

namespace
{
    // Time labels and the three-tick value axis of a short chart appear above this height.
    const int cnLabelHeight = 200;
}

tcStripChart::tcStripChart(QWidget* apParent)
    : QFrame(apParent), mpGroupBoxLegend(nullptr), mpPlot(nullptr), mpActionGrid(nullptr), mpActionZoomOut(nullptr),
      mpActionAutoScaleY(nullptr), mpActionMinorGrid(nullptr), mpActionShowXAxis(nullptr), mnMaxPoints(100),
      mpLegend(nullptr), mpGrid(nullptr), mpZoomer(nullptr), mpMagnifier(nullptr)
{
    // The order is fixed: buildPlotItems() uses the group box, plot and actions made by
    // buildForm(), and connectActions() needs the legend made by buildPlotItems().
    buildForm();
    buildPlotItems();
    connectActions();
    // A minimum of our own, so the layout does not raise it to the plot's and short charts stay possible.
    setMinimumSize(minimumSizeHint());
}

tcStripChart::~tcStripChart() = default;

QSize tcStripChart::minimumSizeHint() const
{
    // The height of 120 lies below cnLabelHeight, so a chart can shrink into the short form that
    // resizeEvent() sets up.
    return QSize(250, 120);
}

QAction* tcStripChart::makeAction(const char* apName, const QString& acText, const QString& acTip, bool abCheckable, bool abOn)
{
    // The chart is the action's parent and deletes it; an empty tip falls back to the menu text.
    QAction* lpAction = new QAction(acText, this);
    lpAction->setObjectName(QLatin1String(apName));
    lpAction->setToolTip(acTip.isEmpty() ? acText : acTip);
    lpAction->setCheckable(abCheckable);
    lpAction->setChecked(abCheckable && abOn);
    return lpAction;
}

void tcStripChart::buildForm()
{
    resize(1003, 450);
    QHBoxLayout* lpLayout = new QHBoxLayout(this);
    lpLayout->setObjectName(QStringLiteral("horizontalLayout"));
    mpGroupBoxLegend = new QGroupBox(tr("Items"), this);
    mpGroupBoxLegend->setObjectName(QStringLiteral("groupBoxLegend"));
    mpGroupBoxLegend->setMinimumWidth(120);
    QGridLayout* lpGrid = new QGridLayout(mpGroupBoxLegend);
    lpGrid->setObjectName(QStringLiteral("gridLayout"));
    lpLayout->addWidget(mpGroupBoxLegend);

    mpPlot = new QwtPlot(this);
    mpPlot->setObjectName(QStringLiteral("qwtPlot"));
    QSizePolicy lcPolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // The stretch gives the plot the spare width, while the legend box keeps at least its 120
    // pixels.
    lcPolicy.setHorizontalStretch(1);
    mpPlot->setSizePolicy(lcPolicy);
    mpPlot->setCanvasBackground(QBrush(Qt::black));
    lpLayout->addWidget(mpPlot);

    mpActionGrid = makeAction("actionGrid", tr("Grid"), tr("Show/Hide the grid"), true, true);
    mpActionZoomOut = makeAction("actionZoom_Out", tr("Zoom Out"), QString(), false, false);
    mpActionAutoScaleY = makeAction("actionAutoScale_Y", tr("AutoScale Y"), tr("Set Y extents based on displayed curves"), false, false);
    mpActionMinorGrid = makeAction("actionMinor_Grid", tr("Minor Grid"), tr("Show the grid minor ticks"), true, false);
    mpActionShowXAxis = makeAction("actionShow_X_Axis", tr("Show X Axis"), QString(), true, true);
}

void tcStripChart::buildPlotItems()
{
    mpLegend = new QwtLegend(mpGroupBoxLegend);
    mpLegend->setObjectName(QStringLiteral("Legend"));
    mpGroupBoxLegend->layout()->addWidget(mpLegend);
    mpLegend->setMaxColumns(1);
    mpLegend->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Checkable labels emit checked(), the signal that shows and hides curves here. The mode is
    // set before any curve is attached because it applies when a label is created.
    mpLegend->setDefaultItemMode(QwtLegendData::Checkable);
    mpLegend->show();

    mpZoomer = new QwtPlotZoomer(mpPlot->canvas(), true);
    mpZoomer->setTrackerPen(QPen(Qt::white));
    mpZoomer->setRubberBandPen(QPen(Qt::white));
    mpZoomer->setAxis(QwtPlot::xBottom, QwtPlot::yLeft);
    // Returning to the zoom base takes Shift with the right button, since the plain right button
    // opens the context menu.
    mpZoomer->setMousePattern(QwtEventPattern::MouseSelect2, Qt::RightButton, Qt::ShiftModifier);

    mpGrid = new QwtPlotGrid();
    mpGrid->enableX(true);
    mpGrid->enableY(true);
    mpGrid->enableXMin(false);
    mpGrid->enableYMin(false);
    mpGrid->setMajorPen(Qt::gray, 0, Qt::DashDotLine);
    mpGrid->setMinorPen(Qt::lightGray, 0, Qt::DotLine);
    // A plot deletes its attached items by default, so the grid needs no delete of its own.
    mpGrid->attach(mpPlot);
    mpActionGrid->setChecked(true);

    mpMagnifier = new tcStripMagnifier(mpPlot->canvas());
    // With the left axis alone enabled, the wheel changes the value range and never the time
    // range; tcStripMagnifier::panBy() honours the same switches.
    mpMagnifier->setAxisEnabled(QwtPlot::yLeft, true);
    mpMagnifier->setAxisEnabled(QwtPlot::yRight, false);
    mpMagnifier->setAxisEnabled(QwtPlot::xBottom, false);
    mpMagnifier->setAxisEnabled(QwtPlot::xTop, false);

    setXRange(0, 100);
    QFont lcFont = mpPlot->axisFont(QwtPlot::xBottom);
    lcFont.setPixelSize(9);
    mpPlot->setAxisFont(QwtPlot::xBottom, lcFont);
    // The plot takes ownership of the new scale draw. Label rotation and alignment are stored in
    // the scale draw, so setting them before this line would lose them.
    mpPlot->setAxisScaleDraw(QwtPlot::xBottom, new TimeScaleDraw());
    mpPlot->setAxisLabelRotation(QwtPlot::xBottom, -50.0);
    mpPlot->setAxisLabelAlignment(QwtPlot::xBottom, Qt::AlignLeft | Qt::AlignBottom);
    mpActionShowXAxis->setChecked(true);
}

void tcStripChart::connectActions()
{
    // Has to be connected before the first addCurve(), or the legend would miss that curve's data
    // and show no label for it.
    connect(mpPlot, &QwtPlot::legendDataChanged, mpLegend, &QwtLegend::updateLegend);
    connect(mpLegend, &QwtLegend::checked, this, &tcStripChart::slot_LegendItemChecked);
    connect(mpLegend, &QwtLegend::clicked, this, &tcStripChart::slot_LegendItemClicked);
    mpPlot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mpPlot, &QWidget::customContextMenuRequested, this, &tcStripChart::slot_CustomContextMenu);

    // triggered() follows the user's choice and not setChecked(), so the setChecked() calls during
    // construction do not run these lambdas.
    connect(mpActionGrid, &QAction::triggered, this, [this](bool abOn) {
        mpGrid->setVisible(abOn);
        mpPlot->replot();
    });
    connect(mpActionMinorGrid, &QAction::triggered, this, [this](bool abOn) {
        mpGrid->enableXMin(abOn);
        mpGrid->enableYMin(abOn);
        mpPlot->replot();
    });
    connect(mpActionZoomOut, &QAction::triggered, this, [this] {
        // Index 0 is the bottom of the zoom stack, which after autoScaleY() is the range fitted
        // there.
        mpZoomer->zoom(0);
        mpPlot->replot();
    });
    connect(mpActionAutoScaleY, &QAction::triggered, this, [this] {
        autoScaleY();
        mpPlot->replot();
    });
    connect(mpActionShowXAxis, &QAction::triggered, this, [this](bool abOn) {
        showXLabels(abOn);
        mpPlot->replot();
    });
}

void tcStripChart::addCurve(tcStripCurve* apCurve)
{
    if (!apCurve)
        return;
    // This also empties the curve, so points must be added after addCurve(); those added earlier
    // are lost.
    apCurve->setMaxPoints(mnMaxPoints);
    // Attaching makes the plot emit legendDataChanged(), so the label already exists when
    // showCurve() ticks it below.
    apCurve->attach(mpPlot);
    const QRectF lcBounds = apCurve->boundingRect();
    if (lcBounds.isValid())
    {
        const QwtInterval lcX = mpPlot->axisInterval(QwtPlot::xBottom);
        setXRange(qMin(lcX.minValue(), lcBounds.left()), qMax(lcX.maxValue(), lcBounds.right()));
    }
    showCurve(apCurve, true);
    mpPlot->replot();
}

void tcStripChart::showCurve(QwtPlotItem* apItem, bool abVisible)
{
    if (!apItem)
        return;
    apItem->setVisible(abVisible);
    const QList<QWidget*> lvWidgets = mpLegend->legendWidgets(mpPlot->itemToInfo(apItem));
    if (lvWidgets.size() == 1)
    {
        // Ticking the label from code emits no checked() signal, so this does not loop back
        // through slot_LegendItemChecked().
        if (QwtLegendLabel* lpLabel = qobject_cast<QwtLegendLabel*>(lvWidgets.first()))
            lpLabel->setChecked(abVisible);
    }
    mpPlot->replot();
}

void tcStripChart::setExtraActions(const QList<QAction*>& arActions)
{
    // Replaces the earlier extras. The chart stores bare pointers and does not delete the actions,
    // so they must stay alive while the menu can be opened.
    mvExtraActions = arActions;
}

void tcStripChart::setTitle(const QString& acTitle)
{
    mpGroupBoxLegend->setTitle(acTitle);
}

void tcStripChart::setXRange(double anMin, double anMax)
{
    mpPlot->setAxisScale(QwtPlot::xBottom, anMin, anMax);
    // setAxisScale() merely records the limits; updateAxes() computes the tick division that the
    // grid receives next.
    mpPlot->updateAxes();
    mpGrid->setXDiv(mpPlot->axisScaleDiv(QwtPlot::xBottom));
}

void tcStripChart::setYRange(double anMin, double anMax)
{
    mpPlot->setAxisScale(QwtPlot::yLeft, anMin, anMax);
    mpPlot->updateAxes();
    mpGrid->setYDiv(mpPlot->axisScaleDiv(QwtPlot::yLeft));
}

void tcStripChart::replot()
{
    mpPlot->replot();
}

void tcStripChart::autoScaleY()
{
    // Starts at the largest double so that the first sample replaces it; the upper limit starts at
    // zero.
    double lnLower = std::numeric_limits<double>::max();
    double lnUpper = 0.0;
    int lnCurves = 0;
    for (QwtPlotItem* lpItem : mpPlot->itemList())
    {
        // Selects by C++ type because tcStripCurve reports a user-item rtti, so a search for Qwt's
        // curve rtti would miss it. The grid and other items drop out here.
        const QwtPlotCurve* lpCurve = dynamic_cast<const QwtPlotCurve*>(lpItem);
        if (!lpCurve || !lpCurve->isVisible())
            continue;
        ++lnCurves;
        for (size_t i = 0; i < lpCurve->dataSize(); ++i)
        {
            const double lnY = lpCurve->sample(static_cast<int>(i)).y();
            lnLower = qMin(lnLower, lnY);
            lnUpper = qMax(lnUpper, lnY);
        }
    }
    if (lnCurves == 0)
        return;
    // For positive data this leaves a margin: samples from 20 to 50 give an axis from 18 to 55.
    lnUpper *= 1.1;
    lnLower *= 0.9;
    // Also catches visible curves without samples: the lower limit is then still huge and the
    // upper one zero, so the axis stays as it is.
    if (lnUpper <= lnLower)
        return;
    const QwtInterval lcX = mpPlot->axisInterval(QwtPlot::xBottom);
    // Keeps the current time range and changes the value range alone.
    mpZoomer->zoom(QRectF(lcX.minValue(), lnLower, lcX.width(), lnUpper - lnLower));
    // Restarts the zoom stack at this range, so Zoom Out returns here and earlier zoom steps are
    // forgotten.
    mpZoomer->setZoomBase(true);
}

QList<QAction*> tcStripChart::menuActions() const
{
    // The list order is the menu order, with the extra actions last.
    QList<QAction*> lvActions { mpActionGrid, mpActionMinorGrid, mpActionZoomOut, mpActionAutoScaleY, mpActionShowXAxis };
    lvActions.append(mvExtraActions);
    return lvActions;
}

void tcStripChart::slot_LegendItemChecked(const QVariant& arItemInfo, bool abOn, int anIndex)
{
    Q_UNUSED(anIndex);
    // Information that does not hold a plot item converts to null and is ignored.
    if (QwtPlotItem* lpItem = mpPlot->infoToItem(arItemInfo))
        showCurve(lpItem, abOn);
}

void tcStripChart::slot_LegendItemClicked(const QVariant& arItemInfo, int anIndex)
{
    Q_UNUSED(arItemInfo);
    Q_UNUSED(anIndex);
}

void tcStripChart::slot_CustomContextMenu(const QPoint& arPos)
{
    QMenu lcMenu(mpPlot);
    lcMenu.addActions(menuActions());
    // The position is relative to the plot, which sent the signal. The chosen action runs through
    // its own triggered() connection, so the result of exec() is not needed.
    lcMenu.exec(mpPlot->mapToGlobal(arPos));
}

void tcStripChart::showXLabels(bool abShow)
{
    QwtScaleWidget* lpAxis = mpPlot->axisWidget(QwtPlot::xBottom);
    lpAxis->scaleDraw()->enableComponent(QwtAbstractScaleDraw::Labels, abShow);
    lpAxis->update();
    // Labels change the room the axis needs, so the canvas has to be laid out anew.
    mpPlot->updateLayout();
}

void tcStripChart::resizeEvent(QResizeEvent* apEvent)
{
    QFrame::resizeEvent(apEvent);
    // A height of exactly 200 still counts as short.
    const bool lbTall = apEvent->size().height() > cnLabelHeight;
    showXLabels(lbTall);
    const QwtInterval lcY = mpPlot->axisInterval(QwtPlot::yLeft);
    // Keeps the limits and changes the tick step: 0.0 lets Qwt choose it, while half the width
    // gives three ticks. An axis from 0 to 10 in a chart 150 high gets a step of 5 and ticks at 0,
    // 5 and 10.
    mpPlot->setAxisScale(QwtPlot::yLeft, lcY.minValue(), lcY.maxValue(), lbTall ? 0.0 : lcY.width() / 2.0);
    mpPlot->updateAxes();
    mpGrid->setYDiv(mpPlot->axisScaleDiv(QwtPlot::yLeft));
    mpPlot->replot();
}
