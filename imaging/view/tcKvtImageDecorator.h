#ifndef TCKVTIMAGEDECORATOR_H
#define TCKVTIMAGEDECORATOR_H

#include <QPointer>

#include "tcImageDecorator.h"

class tcKvtController;

/// Overlay of the KVT measurement: temperatures and the controller's state on the left,
/// OSM and the lens out-of-roundness on the right. It has no action, so it is always drawn.
class tcKvtImageDecorator : public tcImageDecorator
{
    Q_OBJECT
public:
    tcKvtImageDecorator(tcKvtController* apController, tcImageFrame* apFrame);
    ~tcKvtImageDecorator() override;

    /// The left column's three lines and the right column's two, in drawing order.
    QStringList leftTexts() const;
    QStringList rightTexts() const;
    /// A temperature controller's reading as shown: degrees with two decimals, "--" without one.
    static QString temperatureText(int anChannel);

public slots:
    void paint(QPainter* apPainter) override;

private:
    QPointer<tcKvtController> mpController;
};

#endif // TCKVTIMAGEDECORATOR_H
