#ifndef TCCIRCLEFINDER_H
#define TCCIRCLEFINDER_H

#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QRunnable>

#include <atomic>

#include "tcDebugSource.h"
#include "tcRotatedRect.h"

/// Searches an image for closed outlines and fits an ellipse to each. Runs on a thread pool;
/// the caller puts the image into mcImage and starts it while it is not busy.
class tcCircleFinder : public QObject, public tcDebugSource, public QRunnable
{
    Q_OBJECT
public:
    explicit tcCircleFinder(QObject* apParent = nullptr);
    ~tcCircleFinder() override;

    void setBlurType(int anType) { mnBlurType = anType; }
    int blurType() const { return mnBlurType; }
    /// Rectangle of the image to search; an empty one searches the whole image.
    void setRoi(const QRectF& acRoi);
    QRectF roi() const;
    /// Set while a search is queued or running.
    bool isBusy() const { return mbBusy.load(); }
    void setBusy(bool abBusy) { mbBusy.store(abBusy); }

    void run() override;

    /// Ellipses found in an image (outlines smaller than anMinSize pixels are skipped).
    static QList<tcRotatedRect> findEllipses(const QImage& acImage, const QRectF& acRoi, int anBlurType,
                                             double anMinSize = 20.0);

    QImage mcImage;

signals:
    void ellipsesFound(QList<tcRotatedRect> alEllipses);
    void circleFound(QPointF acCenter, int anRadius);

private:
    std::atomic<int> mnBlurType;
    std::atomic<bool> mbBusy;
    mutable QMutex mcRoiLock;
    QRectF mcRoi;
};

#endif // TCCIRCLEFINDER_H
