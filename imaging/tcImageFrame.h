/*
 * A widget that keeps non-owning pointers to overlays and a zoom factor that its users set and
 * read.
 */
#ifndef TCIMAGEFRAME_H
#define TCIMAGEFRAME_H

#include <QList>
#include <QPointer>
#include <QWidget>

#include "tcDebugSource.h"

class tcImageDecorator;

/// The camera image view. Holds the overlays that measurement controllers add to it.
class tcImageFrame : public QWidget, public tcDebugSource
{
    Q_OBJECT
public:
    explicit tcImageFrame(QWidget* apParent = nullptr);
    ~tcImageFrame() override;

    void addDecorator(tcImageDecorator* apDecorator);
    void removeDecorator(tcImageDecorator* apDecorator);
    // Returns a copy, so a caller may add or remove overlays while looping over it.
    QList<tcImageDecorator*> decorators() const { return mvDecorators; }
    double zoomFactor() const { return mnZoomFactor; }
    // Stores the value without requesting a repaint.
    void setZoomFactor(double anZoom) { mnZoomFactor = anZoom; }

signals:
    void roiSelected(QRect acRect);

protected:
    void paintEvent(QPaintEvent* apEvent) override;

private:
    // Not owned: destroying the frame leaves the overlays alive.
    QList<tcImageDecorator*> mvDecorators;
    double mnZoomFactor = 1.0;
};

#endif // TCIMAGEFRAME_H
