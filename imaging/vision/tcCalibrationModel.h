#ifndef TCCALIBRATIONMODEL_H
#define TCCALIBRATIONMODEL_H

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QVector>

#include "tcGridSpec.h"

// A camera calibrated from one image of a flat grid: a pinhole camera with radial
// distortion looking at the grid's plane. Square pixels; the principal point (the centre of
// the distortion) is fitted, anywhere within a quarter of the image size from its centre. Pixels are full-frame camera pixels (a crop's
// origin is added), pixel centres at integer coordinates; world points are millimetres on
// the grid's plane.
class tcCalibrationModel
{
public:
    enum teResult
    {
        eCalibrated,
        eBadParameters,
        eGridNotFound,
        eSolverFailed
    };

    // Finds the grid in the image (a crop whose top-left is acOrigin in the full frame)
    // and fits the model. On anything but eCalibrated apModel is left unchanged and
    // apMessage says why.
    static teResult calibrate(const QImage& acImage, const tcGridSpec& acGrid, const QPoint& acOrigin,
                              tcCalibrationModel* apModel, QString* apMessage);

    bool isValid() const { return mbValid; }
    QPointF pixelToWorld(const QPointF& acPixel) const;
    QPointF worldToPixel(const QPointF& acWorld) const;
    // Length of the image diagonal in pixels over its length in millimetres.
    double pixelsPerMm() const { return mnPixelsPerMm; }
    double rmsPixels() const { return mnRms; }
    QSize imageSize() const { return mcImageSize; }
    QPoint origin() const { return mcOrigin; }
    const tcGridSpec& grid() const { return mcGrid; }
    QDateTime created() const { return mcCreated; }
    // Grid points found, full-frame pixels, row by row.
    const QVector<QPointF>& points() const { return mvPoints; }
    // Changes whenever the model's numbers change (cached correction maps follow it).
    quint64 serial() const { return mnSerial; }

    QByteArray toJson() const;
    static bool fromJson(const QByteArray& acJson, tcCalibrationModel* apModel, QString* apMessage);
    // Written atomically: the old file stays whole when writing fails.
    bool save(const QString& acPath, QString* apMessage) const;
    static bool load(const QString& acPath, tcCalibrationModel* apModel, QString* apMessage);

    // Camera numbers, for tests and for the correction maps.
    double mnFx = 0, mnFy = 0, mnCx = 0, mnCy = 0;
    double mnDist[5] = {0, 0, 0, 0, 0};
    double mnRvec[3] = {0, 0, 0};
    double mnTvec[3] = {0, 0, 0};

    // Recomputes the derived transforms and the scale after the numbers were set; false
    // when they do not describe a usable camera.
    bool finish();

private:
    QPointF undistort(const QPointF& acPixel) const;

    bool mbValid = false;
    double mnPixelsPerMm = 0;
    double mnRms = 0;
    QSize mcImageSize;
    QPoint mcOrigin;
    tcGridSpec mcGrid;
    QDateTime mcCreated;
    QVector<QPointF> mvPoints;
    quint64 mnSerial = 0;
    // World plane to normalised image plane, and back.
    double mnH[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double mnHinv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Rotation matrix of mnRvec.
    double mnR[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

#endif // TCCALIBRATIONMODEL_H
