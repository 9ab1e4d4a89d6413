#ifndef TCROTATEDRECT_H
#define TCROTATEDRECT_H

#include <QList>
#include <QMetaType>
#include <QRectF>

#include <algorithm>

/// An ellipse as its bounding rectangle and its angle in degrees.
class tcRotatedRect
{
public:
    tcRotatedRect() : angle(0) {}
    tcRotatedRect(const QRectF& acRect, float anAngle) : rect(acRect), angle(anAngle) {}

    double majorAxis() const { return std::max(rect.width(), rect.height()); }
    double minorAxis() const { return std::min(rect.width(), rect.height()); }

    QRectF rect;
    float angle;
};

Q_DECLARE_METATYPE(tcRotatedRect)
Q_DECLARE_METATYPE(QList<tcRotatedRect>)

#endif // TCROTATEDRECT_H
