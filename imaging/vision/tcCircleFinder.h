#ifndef TCCIRCLEFINDER_H
#define TCCIRCLEFINDER_H

#include <QImage>
#include <QList>
#include <mutex>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QRunnable>

#include <atomic>

#include "tcCorrectionFrame.h"
#include "tcDebugSource.h"
#include "tcRotatedRect.h"

struct tcFoundEllipse;

// Finds the outline of a lens in a camera image as ellipses (the ellipse search, its
// scale widened step by step) or, when that finds none, as circles (the circle search).
// Runs as a QRunnable on the global thread pool; results reach receivers queued.
//
// Units: ellipsesFound carries world millimetres when the searched image is calibrated
// (the camera calibration corrects it first, or it came corrected), raw image pixels plus
// the offset otherwise. circleFound always carries raw-frame pixels: the centre (offset
// added) and the radius. The finder maps nothing to the stage.
class tcCircleFinder : public QObject, public tcDebugSource, public QRunnable
{
    Q_OBJECT
public:
    explicit tcCircleFinder(QObject* apParent = nullptr);
    tcCircleFinder(QImage acImage, QObject* apParent, int anRadius, float anTolerance);
    ~tcCircleFinder() override;

    void setBlurType(int anType) { mnBlurType = anType; }
    int blurType() const { return mnBlurType; }
    // Added to every result: the top-left of the searched crop in the full frame.
    void setOffset(const QPoint& acOffset);
    // Results whose centre (searched image's raw pixels) lies outside are dropped; a null
    // rectangle keeps all.
    void setRoi(const QRectF& acRoi);
    QRectF roi() const;
    // Set by the owner before it starts the finder and cleared when a run ends.
    bool isBusy() const { return mbRunning.load(); }
    void setBusy(bool abBusy) { mbRunning.store(abBusy); }

    void run() override;
    // The key "tcCircleFinder/<name>", default false.
    bool debugFlag(const QString& acName) const;

    // One result in both units, for the selections and the signals.
    struct tsResult
    {
        tcRotatedRect reported;
        tcRotatedRect raw; // raw pixels of the searched image, offset not added
        double score = 0;
    };
    // The single result the marker search reports under CENTER_RESULTS / LARGEST_RESULTS,
    // or -1 when both are off (every result is reported).
    static int selectResult(const QList<tsResult>& avResults, const QSize& acImageSize, double anMaxRad,
                            bool abCenter, bool abLargest);

    QImage mcImage;

signals:
    void ellipsesFound(QList<tcRotatedRect> alEllipses);
    void circleFound(QPointF acCenter, int anRadius);

private:
    struct tsSearch;
    void initMil();
    bool findEllipsesMod(const tsSearch& acSearch);
    bool findEllipses(const tsSearch& acSearch);
    void emitResults(const QList<tsResult>& avResults);
    tsResult toResult(const tcFoundEllipse& acFound, const tsSearch& acSearch) const;
    bool keep(const tsResult& acResult) const;

    int mnRadius = 0;
    float mnTolerance = 100.0f;
    std::atomic<int> mnBlurType;
    std::atomic<bool> mbRunning;
    mutable std::mutex mcLock;
    QRectF mcRoi;
    QPoint mcOffset;
};

// The image view's edge view: the image itself (the threshold is not used).
QImage edgeDetect(QImage acImage, int anThreshold);

#endif // TCCIRCLEFINDER_H
