#ifndef TCMAPDECORATOR_H
#define TCMAPDECORATOR_H

#include <QPointF>
#include <QPointer>
#include <QVector>

#include "tcImageDecorator.h"

class tcMapController;

/// Draws the grid points of a cuvette map on the camera image, filled once measured.
class tcMapDecorator : public tcImageDecorator
{
    Q_OBJECT
public:
    struct tcPoint
    {
        QPointF position; ///< stage millimetres
        bool done;
    };

    tcMapDecorator(tcMapController* apController, tcImageFrame* apFrame);
    ~tcMapDecorator() override;

    void setPoints(const QVector<QPointF>& avPoints);
    void markDone(int anIndex);
    QVector<tcPoint> points() const { return mvPoints; }
    /// Radius in pixels of the circles for the current points and camera scale.
    int circleRadius() const;

public slots:
    void paint(QPainter* apPainter) override;
    void loadSettings(tpSettings apSettings) override;
    void saveSettings(tpSettings apSettings) override;

private:
    QVector<tcPoint> mvPoints;
    QPointer<tcMapController> mpController;
};

#endif // TCMAPDECORATOR_H
