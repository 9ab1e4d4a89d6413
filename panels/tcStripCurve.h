#ifndef TCSTRIPCURVE_H
#define TCSTRIPCURVE_H

#include <QVector>
#include <qwt_plot_curve.h>

/// One time series of a strip chart: (milliseconds since the epoch, value) pairs, bounded
/// to its most recent points.
class tcStripCurve : public QwtPlotCurve
{
public:
    enum { eRtti = QwtPlotItem::Rtti_PlotUserItem };

    tcStripCurve();

    int rtti() const override { return eRtti; }

    /// Appends a point; once the curve holds more than maxPoints, the oldest one leaves first.
    void addPoint(qint64 anMsSinceEpoch, double anValue);
    /// Sets the maximum and empties the curve.
    void setMaxPoints(int anMax);
    int maxPoints() const { return mnMaxPoints; }
    /// Pen colour, and a 3 x 3 rectangle symbol in that colour.
    void setColor(const QColor& arColor);
    /// Mean spacing of the points in milliseconds (0 when empty).
    qint64 meanInterval() const;

    const QVector<double>& xValues() const { return mvX; }
    const QVector<double>& yValues() const { return mvY; }

private:
    void updateSamples();

    QVector<double> mvX;
    QVector<double> mvY;
    int mnMaxPoints;
};

#endif // TCSTRIPCURVE_H
