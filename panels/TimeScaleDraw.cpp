/*
 * Formats axis values as clock-time labels, one for each value the scale asks for.
 */
#include "TimeScaleDraw.h"

#include <QDateTime>
#include <cmath>

QwtText TimeScaleDraw::label(double anValue) const
{
    return QwtText(timeText(anValue));
}

QString TimeScaleDraw::timeText(double anMsSinceEpoch)
{
    // Converting NaN or infinity to qint64 is undefined, so they give an empty label.
    if (!std::isfinite(anMsSinceEpoch))
        return QString();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(anMsSinceEpoch)).toString(QStringLiteral("hh:mm:ss.zzz"));
}
