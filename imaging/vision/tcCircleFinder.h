#ifndef TCCIRCLEFINDER_H
#define TCCIRCLEFINDER_H

#include <QImage>
#include <QList>
#include <mutex>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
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
// The outline: the centre line of the lens's rim. A lens that shows as a thin band, dark or
// bright, is reported at the middle of the band whatever its width and contrast; a lens that
// shows as a filled shape at its border (half-way between the grey of the inside and of the
// outside). The KVT diameter and out-of-roundness, the overlay and its "Radius=" all come
// from this outline.
//
// Pixel coordinates: the centre of the image's top-left pixel is (0, 0); a pixel covers the
// square of side 1 around its centre.
//
// Units: ellipsesFound carries world millimetres when the searched image is calibrated
// (the camera calibration corrects it first, or it came corrected), raw image pixels plus
// the offset otherwise. circleFound always carries raw-frame pixels: the centre (offset
// added) and the radius. The finder maps nothing to the stage.
//
// Sizes, settings group "CircleFinder":
// - the ellipse search: MIN_RAD is the nominal full axis (diameter) of the lens in
//   millimetres, world millimetres for a calibrated image and otherwise converted with the
//   camera-to-stage scale (pixels per millimetre); outlines whose mean full axis lies within
//   2.5 % of 1.0, 1.05, ... 1.95 times that nominal size are looked for, the smallest scale
//   with results being reported. MAX_RAD only appears in the debug line.
// - the circle search: MIN_RAD and MAX_RAD are the smallest and largest radius in pixels of
//   the searched image.
// Nothing outside these windows is reported: not the rim of a cuvette or wet cell, a bubble,
// a highlight or the edge of a wall.
//
// A corrected image: the pixels outside the area that shows the camera's pixels (filled
// with 0 by the correction) play no part. A corrected image handed over is taken to have
// been corrected with the finder's offset as its origin in the full frame.
class tcCircleFinder : public QObject, public tcDebugSource, public QRunnable
{
    Q_OBJECT
public:
    explicit tcCircleFinder(QObject* apParent = nullptr);
    tcCircleFinder(QImage acImage, QObject* apParent, int anRadius, float anTolerance);
    ~tcCircleFinder() override;

    // The image the next run searches; refused (false, the image kept) while a search is
    // under way or set to start.
    bool setImage(const QImage& acImage);
    QImage image() const;
    void setBlurType(int anType) { mnBlurType = anType; }
    int blurType() const { return mnBlurType; }
    // Added to every result: the top-left of the searched crop in the full frame.
    void setOffset(const QPoint& acOffset);
    // Results whose centre (searched image's raw pixels) lies outside are dropped; a null
    // rectangle keeps all.
    void setRoi(const QRectF& acRoi);
    QRectF roi() const;
    // Only the lens around this point (full-frame raw pixels) is reported: the one whose
    // outline encloses it, the nearest centre when several do.
    void setClickPoint(const QPointF& acPoint);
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
    bool keep(const tsResult& acResult, const tsSearch& acSearch) const;
    QList<tsResult> aroundClick(const QList<tsResult>& avResults, const tsSearch& acSearch) const;
    static QPolygonF validArea(const tsSearch& acSearch);

    int mnRadius = 0;
    float mnTolerance = 100.0f;
    std::atomic<int> mnBlurType;
    std::atomic<bool> mbRunning;
    mutable std::mutex mcLock;
    QImage mcImage;
    QRectF mcRoi;
    QPoint mcOffset;
    bool mbHasClick = false;
    QPointF mcClick;
};

// The image view's edge view: the image itself (the threshold is not used).
QImage edgeDetect(QImage acImage, int anThreshold);

#endif // TCCIRCLEFINDER_H
