#ifndef TCKVTIMAGEDECORATOR_H
#define TCKVTIMAGEDECORATOR_H

#include <QPointer>

#include "tcImageDecorator.h"

class tcKvtController;

/// Overlay of the KVT measurement: the controller's state and the lens out-of-roundness.
/// It has no action, so it is always drawn.
class tcKvtImageDecorator : public tcImageDecorator
{
    Q_OBJECT
public:
    tcKvtImageDecorator(tcKvtController* apController, tcImageFrame* apFrame);
    ~tcKvtImageDecorator() override;

    /// The two lines the overlay shows.
    QStringList texts() const;

public slots:
    void paint(QPainter* apPainter) override;

private:
    QPointer<tcKvtController> mpController;
};

#endif // TCKVTIMAGEDECORATOR_H
