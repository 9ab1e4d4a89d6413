#ifndef TCROTATEDRECT_H
#define TCROTATEDRECT_H

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QRectF>

#include <algorithm>

/// An ellipse as its bounding rectangle when unrotated (centre = the ellipse's centre,
/// width = the axis along the angle, height = the axis across it) and its angle in degrees,
/// counter-clockwise as the image is shown.
class tcRotatedRect
{
public:
    tcRotatedRect() : angle(0) {}
    tcRotatedRect(const QRectF& acRect, float anAngle) : rect(acRect), angle(anAngle) {}
    tcRotatedRect(const QPointF& acTopLeft, const QPointF& acBottomRight, float anAngle)
        : rect(acTopLeft, acBottomRight), angle(anAngle)
    {
    }

    double majorAxis() const { return std::max(rect.width(), rect.height()); }
    double minorAxis() const { return std::min(rect.width(), rect.height()); }

    QRectF rect;
    float angle;
};

inline QDebug operator<<(QDebug acDebug, const tcRotatedRect& acRect)
{
    QDebugStateSaver lcSaver(acDebug);
    acDebug.nospace() << "tcRotatedRect(" << acRect.angle << ", " << acRect.rect << ")";
    return acDebug;
}

Q_DECLARE_METATYPE(tcRotatedRect)
Q_DECLARE_METATYPE(QList<tcRotatedRect>)

#endif // TCROTATEDRECT_H
