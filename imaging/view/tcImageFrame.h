#ifndef TCIMAGEFRAME_H
#define TCIMAGEFRAME_H

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include "tcDebugSource.h"
#include "tcSettings.h"

class QLabel;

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
    QList<tcImageDecorator*> decorators() const { return mvDecorators; }
    double zoomFactor() const { return mnZoomFactor; }
    void setZoomFactor(double anZoom) { mnZoomFactor = anZoom; }

    // Takes the image as the current frame only when the previous one has been painted;
    // a non-empty label becomes the caption's text. Emits newImage and ready.
    bool setImage(QImage acImage, QString acLabel);
    QImage image() const { return mcImage; }
    // The caption label its owner gave the view (may be null).
    QLabel* label() const { return mpLabel; }
    void setLabel(QLabel* apLabel) { mpLabel = apLabel; }
    // Starts the search for the lens centre in the current image.
    void locateCenter();
    // Home of the stage (mm): x1 and x2 of the XY mapping file.
    QPointF homePosition() const { return mcHome; }
    void setXYPosition(QPointF acPos);
    QPointF xyPosition() const { return mcXYPosition; }
    void setPixelPerMm(double anPixelPerMm);
    double pixelPerMm() const { return mnPixelPerMm; }
    // hPixel, vPixel, x1 and x2 at the root of the XY mapping file.
    void readCalibrationSettings(tpSettings apSettings);
    QSize calibrationPixels() const { return mcCalibrationPixels; }
    void setAxisDirections(double anHorizontal, double anVertical);
    QPointF axisDirections() const { return mcAxisDirections; }
    void clearCircles();

signals:
    void roiSelected(QRect acRect);
    void newImage(QImage acImage);
    void ready();
    // The operator asked for the lens centre (the search runs where this is connected).
    void sig_locateCenter();

protected:
    void paintEvent(QPaintEvent* apEvent) override;
    void timerEvent(QTimerEvent* apEvent) override;

private:
    QList<tcImageDecorator*> mvDecorators;
    double mnZoomFactor = 1.0;
    QImage mcImage;
    bool mbPainted = true;        // the current frame has been painted
    bool mbReadySent = true;      // ready was sent again for the painted frame
    int mnReadyTimer = 0;
    QLabel* mpLabel = nullptr;
    QPointF mcHome{12.0, 12.0};
    QPointF mcXYPosition;
    double mnPixelPerMm = 1.0;
    QSize mcCalibrationPixels{1024, 1024};
    QPointF mcAxisDirections{1.0, 1.0};
    double mnLensCircleRadius = 0.0;
    double mnFoundCircleRadius = 0.0;
};

#endif // TCIMAGEFRAME_H
