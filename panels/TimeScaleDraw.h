#ifndef TIMESCALEDRAW_H
#define TIMESCALEDRAW_H

#include <qwt_scale_draw.h>

/// Labels an axis whose values are milliseconds since the epoch with the local clock time.
class TimeScaleDraw : public QwtScaleDraw
{
public:
    TimeScaleDraw() = default;

    QwtText label(double anValue) const override;
    /// "hh:mm:ss.zzz" of the value in local time.
    static QString timeText(double anMsSinceEpoch);
};

#endif // TIMESCALEDRAW_H
