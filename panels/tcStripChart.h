#ifndef TCSTRIPCHART_H
#define TCSTRIPCHART_H

#include <QFrame>
#include <QList>
#include <QVariant>

class QAction;
class QGroupBox;
class QwtLegend;
class QwtPlot;
class QwtPlotGrid;
class QwtPlotItem;
class QwtPlotZoomer;
class tcStripCurve;
class tcStripMagnifier;

/// A panel that plots several time series against clock time: checkable legend, grid,
/// rubber-band zoom, wheel zoom of the value axis and a context menu.
class tcStripChart : public QFrame
{
    Q_OBJECT
public:
    explicit tcStripChart(QWidget* apParent = nullptr);
    ~tcStripChart() override;

    QSize minimumSizeHint() const override;

    /// Attaches the curve (the caller keeps it; deleting it detaches it) and shows it.
    void addCurve(tcStripCurve* apCurve);
    void showCurve(QwtPlotItem* apItem, bool abVisible);
    void setExtraActions(const QList<QAction*>& arActions);
    void setTitle(const QString& acTitle);
    void setXRange(double anMin, double anMax);
    void setYRange(double anMin, double anMax);
    int maxPoints() const { return mnMaxPoints; }
    void replot();
    /// Fits the value axis to the visible curves and makes that the zoom base.
    void autoScaleY();

    QwtPlot* plot() const { return mpPlot; }
    QwtPlotZoomer* zoomer() const { return mpZoomer; }
    QwtLegend* legend() const { return mpLegend; }
    /// The context menu's actions in their order.
    QList<QAction*> menuActions() const;

public slots:
    void slot_LegendItemChecked(const QVariant& arItemInfo, bool abOn, int anIndex);
    void slot_LegendItemClicked(const QVariant& arItemInfo, int anIndex);
    void slot_CustomContextMenu(const QPoint& arPos);

protected:
    void resizeEvent(QResizeEvent* apEvent) override;

private:
    QAction* makeAction(const char* apName, const QString& acText, const QString& acTip, bool abCheckable, bool abOn);
    void buildForm();
    void buildPlotItems();
    void connectActions();
    void showXLabels(bool abShow);

    QGroupBox* mpGroupBoxLegend;
    QwtPlot* mpPlot;
    QAction* mpActionGrid;
    QAction* mpActionZoomOut;
    QAction* mpActionAutoScaleY;
    QAction* mpActionMinorGrid;
    QAction* mpActionShowXAxis;
    int mnMaxPoints;
    QwtLegend* mpLegend;
    QwtPlotGrid* mpGrid;
    QwtPlotZoomer* mpZoomer;
    tcStripMagnifier* mpMagnifier;
    QList<QAction*> mvExtraActions;
};

#endif // TCSTRIPCHART_H
