/*
 * Buffers a time series in two parallel vectors and passes them to the Qwt curve after each
 * change; mvX and mvY must stay equally long, since equal indexes form one point.
 */
#include "tcStripCurve.h"

#include <QPen>
#include <qwt_symbol.h>

tcStripCurve::tcStripCurve() : QwtPlotCurve(QString()), mnMaxPoints(100)
{
    setRenderHint(QwtPlotItem::RenderAntialiased, true);
    updateSamples();
}

void tcStripCurve::addPoint(qint64 anMsSinceEpoch, double anValue)
{
    // The test comes before the append: a full curve holds maxPoints + 1 points.
    if (mvY.size() > mnMaxPoints && !mvY.isEmpty())
    {
        mvX.removeFirst();
        mvY.removeFirst();
    }
    mvX.append(static_cast<double>(anMsSinceEpoch));
    mvY.append(anValue);
    updateSamples();
}

void tcStripCurve::setMaxPoints(int anMax)
{
    mnMaxPoints = anMax;
    mvX.clear();
    mvY.clear();
    updateSamples();
}

void tcStripCurve::setColor(const QColor& arColor)
{
    QPen lcPen = pen();
    lcPen.setColor(arColor);
    setPen(lcPen);
    // The curve owns its symbol and deletes the previous one, so repeated colour changes do not
    // leak.
    setSymbol(new QwtSymbol(QwtSymbol::Rect, brush(), lcPen, QSize(3, 3)));
}

qint64 tcStripCurve::meanInterval() const
{
    if (mvX.isEmpty())
        return 0;
    const qint64 lnSpan = static_cast<qint64>(mvX.last() - mvX.first());
    return lnSpan / mvX.size();
}

void tcStripCurve::updateSamples()
{
    // The curve draws from the samples set here, so a change to the vectors stays invisible until
    // this call.
    setSamples(mvX, mvY);
}
