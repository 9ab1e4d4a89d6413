#ifndef TCCALGRIDDECORATOR_H
#define TCCALGRIDDECORATOR_H

#include <QPointer>

#include "tcImageDecorator.h"

class tcGridProps;

/// Draws the calibration grid of its window over the image view: dash-dot lines from the
/// region's left and top edges, the given number each way.
class tcCalGridDecorator : public tcImageDecorator
{
    Q_OBJECT
public:
    tcCalGridDecorator(tcGridProps* apProps, tcImageFrame* apFrame);

public slots:
    void paint(QPainter* apPainter) override;

private:
    QPointer<tcGridProps> mpProps;
};

#endif // TCCALGRIDDECORATOR_H
