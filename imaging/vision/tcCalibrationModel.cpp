/*
 * Models a camera looking at a flat target and converts between full-frame pixels and millimetres
 * on the target's plane. A model is made by calibrate() from an image of a grid or by fromJson()
 * from stored numbers; both fill a local model, run finish() on it and copy it to the caller only
 * on success. finish() derives the rotation, the plane's homography with its inverse, and the
 * scale, so pixelToWorld() and worldToPixel() return their input unchanged until it has succeeded.
 * save() and load() wrap the JSON form in file access.
 */
#include "tcCalibrationModel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <atomic>
#include <cmath>
#include <vector>

#include "tcGridDetector.h"
#include "tnVision.h"
#include "visionMat.h"

namespace
{
const char* const cpFormat = "quor-camera-calibration";
const int cnVersion = 1;
// 1048576 bytes; load() refuses larger files before parsing.
const qint64 cnMaxFileSize = 1 << 20;
// A fitted model whose points lie further than this from the grid is no calibration.
const double cnMaxRms = 1.0;

// Shared by all models and atomic, so models finished in different threads still get different
// serials.
std::atomic<quint64> gnSerial(0);

// Inverts a row-major 3 x 3 matrix as its adjugate divided by the determinant. The two arrays must
// not overlap, because elements of m are still read after the first results are written. On
// failure apOut is left untouched.
bool invert3(const double* m, double* apOut)
{
    const double d = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6])
                     + m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (!std::isfinite(d) || std::abs(d) < 1e-300)
        return false;
    apOut[0] = (m[4] * m[8] - m[5] * m[7]) / d;
    apOut[1] = (m[2] * m[7] - m[1] * m[8]) / d;
    apOut[2] = (m[1] * m[5] - m[2] * m[4]) / d;
    apOut[3] = (m[5] * m[6] - m[3] * m[8]) / d;
    apOut[4] = (m[0] * m[8] - m[2] * m[6]) / d;
    apOut[5] = (m[2] * m[3] - m[0] * m[5]) / d;
    apOut[6] = (m[3] * m[7] - m[4] * m[6]) / d;
    apOut[7] = (m[1] * m[6] - m[0] * m[7]) / d;
    apOut[8] = (m[0] * m[4] - m[1] * m[3]) / d;
    return true;
}

// Rodrigues' formula, so the transforms need no library call.
void rotationMatrix(const double* r, double* R)
{
    const double t = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    // The axis is r divided by its length, which a zero vector does not have; no rotation is the
    // identity.
    if (t < 1e-15)
    {
        const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(I, I + 9, R);
        return;
    }
    // The direction of r is the axis and its length the angle in radians. For r = (0, 0, pi/2), c
    // is 0 and s is 1, so R[1] is -1 and R[3] is 1: the X axis turns onto Y.
    const double x = r[0] / t, y = r[1] / t, z = r[2] / t;
    const double c = std::cos(t), s = std::sin(t), C = 1 - c;
    R[0] = c + x * x * C;
    R[1] = x * y * C - z * s;
    R[2] = x * z * C + y * s;
    R[3] = y * x * C + z * s;
    R[4] = c + y * y * C;
    R[5] = y * z * C - x * s;
    R[6] = z * x * C - y * s;
    R[7] = z * y * C + x * s;
    R[8] = c + z * z * C;
}

QJsonArray numbers(const double* ap, int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(ap[i]);
    return a;
}

// Reads exactly n finite numbers. A missing or non-array value yields an empty array and fails on
// the size. After a failure ap may be partly filled, so the caller has to discard it.
bool readNumbers(const QJsonValue& acValue, double* ap, int n)
{
    const QJsonArray a = acValue.toArray();
    if (a.size() != n)
        return false;
    for (int i = 0; i < n; ++i)
    {
        if (!a[i].isDouble() || !std::isfinite(a[i].toDouble()))
            return false;
        ap[i] = a[i].toDouble();
    }
    return true;
}

void setMessage(QString* apMessage, const QString& acText)
{
    if (apMessage)
        *apMessage = acText;
}
} // namespace

// Must run after the camera numbers, pose, image size and origin are set, and again after any of
// them changes, since everything it derives depends on them.
bool tcCalibrationModel::finish()
{
    mbValid = false;
    const double lvAll[] = {mnFx, mnFy, mnCx, mnCy, mnDist[0], mnDist[1], mnDist[2], mnDist[3], mnDist[4],
                            mnRvec[0], mnRvec[1], mnRvec[2], mnTvec[0], mnTvec[1], mnTvec[2]};
    // A NaN would slip through the focal length test below, because comparing it with 0 is false.
    for (double v : lvAll)
        if (!std::isfinite(v))
            return false;
    if (mnFx <= 0 || mnFy <= 0)
        return false;
    rotationMatrix(mnRvec, mnR);
    // Points of the plane Z = 0: x_n ~ [r1 r2 t] (X, Y, 1).
    const double H[9] = {mnR[0], mnR[1], mnTvec[0], mnR[3], mnR[4], mnTvec[1], mnR[6], mnR[7], mnTvec[2]};
    std::copy(H, H + 9, mnH);
    if (!invert3(mnH, mnHinv))
        return false;
    // Each pass that reaches this point gets a new serial, so a recomputed model can be told from
    // the earlier one.
    mnSerial = ++gnSerial;
    // Set before the scale is computed: pixelToWorld() returns the pixel itself for an invalid
    // model, which would make the scale come out as 1.
    mbValid = true;
    // Scale from the image's diagonal, as the operator sees it.
    const QPointF a = pixelToWorld(QPointF(mcOrigin));
    const QPointF b = pixelToWorld(QPointF(mcOrigin) + QPointF(mcImageSize.width() - 1, mcImageSize.height() - 1));
    const double lnWorld = std::hypot(b.x() - a.x(), b.y() - a.y());
    // Pixel length of the diagonal between the outer pixel centres. An image of 801 x 601 gives
    // 1000; if that spans 50 mm, the scale is 20 pixels per mm.
    const double lnPixels = std::hypot(mcImageSize.width() - 1.0, mcImageSize.height() - 1.0);
    if (lnWorld > 0 && std::isfinite(lnWorld))
        mnPixelsPerMm = lnPixels / lnWorld;
    // Written as a negated comparison so that a NaN scale is rejected as well.
    if (!(mnPixelsPerMm > 0) || !std::isfinite(mnPixelsPerMm))
        mbValid = false;
    return mbValid;
}

// Inverts the distortion that worldToPixel() applies, which has no closed inverse. The result is
// in normalised coordinates, with focal length and principal point removed, not in pixels.
QPointF tcCalibrationModel::undistort(const QPointF& acPixel) const
{
    const double x0 = (acPixel.x() - mnCx) / mnFx;
    const double y0 = (acPixel.y() - mnCy) / mnFy;
    const double k1 = mnDist[0], k2 = mnDist[1], p1 = mnDist[2], p2 = mnDist[3], k3 = mnDist[4];
    double x = x0, y = y0;
    // Fixed-point iteration; converges for the mild distortion of measuring optics.
    for (int i = 0; i < 30; ++i)
    {
        // Each round evaluates the distortion at the current guess and removes it from the
        // measured point. With k1 = 0.1, the other coefficients 0 and a start of (1.1, 0), x goes
        // to 0.9813, then 1.0034, and settles at 1.
        const double r2 = x * x + y * y;
        const double lnRadial = 1 + r2 * (k1 + r2 * (k2 + r2 * k3));
        const double dx = 2 * p1 * x * y + p2 * (r2 + 2 * x * x);
        const double dy = p1 * (r2 + 2 * y * y) + 2 * p2 * x * y;
        const double nx = (x0 - dx) / lnRadial;
        const double ny = (y0 - dy) / lnRadial;
        // Compared before x and y are overwritten. If 30 rounds do not reach the tolerance, the
        // last guess is returned.
        const bool lbDone = std::abs(nx - x) < 1e-12 && std::abs(ny - y) < 1e-12;
        x = nx;
        y = ny;
        if (lbDone)
            break;
    }
    return QPointF(x, y);
}

// Expects full-frame pixels, not pixels of the calibrated crop. The lens distortion is removed
// first, because the homography only describes the straight-line projection.
QPointF tcCalibrationModel::pixelToWorld(const QPointF& acPixel) const
{
    if (!mbValid)
        return acPixel;
    const QPointF n = undistort(acPixel);
    const double* h = mnHinv;
    // The homography is defined up to a factor, so its third component has to be divided out.
    const double w = h[6] * n.x() + h[7] * n.y() + h[8];
    return QPointF((h[0] * n.x() + h[1] * n.y() + h[2]) / w, (h[3] * n.x() + h[4] * n.y() + h[5]) / w);
}

QPointF tcCalibrationModel::worldToPixel(const QPointF& acWorld) const
{
    if (!mbValid)
        return acWorld;
    const double* R = mnR;
    const double X = acWorld.x(), Y = acWorld.y();
    // The point lies at Z = 0, so the third column of R drops out.
    const double xc = R[0] * X + R[1] * Y + mnTvec[0];
    const double yc = R[3] * X + R[4] * Y + mnTvec[1];
    const double zc = R[6] * X + R[7] * Y + mnTvec[2];
    // The perspective division comes before the distortion, whose coefficients apply to normalised
    // coordinates.
    const double x = xc / zc, y = yc / zc;
    const double k1 = mnDist[0], k2 = mnDist[1], p1 = mnDist[2], p2 = mnDist[3], k3 = mnDist[4];
    const double r2 = x * x + y * y;
    const double lnRadial = 1 + r2 * (k1 + r2 * (k2 + r2 * k3));
    const double xd = x * lnRadial + 2 * p1 * x * y + p2 * (r2 + 2 * x * x);
    const double yd = y * lnRadial + p1 * (r2 + 2 * y * y) + 2 * p2 * x * y;
    return QPointF(mnFx * xd + mnCx, mnFy * yd + mnCy);
}

// Checks the target and image, finds the grid, fits the camera and lets finish() judge the result.
// acOrigin is the position of acImage within the full frame. *apModel is written only when
// eCalibrated is returned, so a failed attempt keeps the caller's earlier model; apMessage may be
// null.
tcCalibrationModel::teResult tcCalibrationModel::calibrate(const QImage& acImage, const tcGridSpec& acGrid,
                                                           const QPoint& acOrigin, tcCalibrationModel* apModel,
                                                           QString* apMessage)
{
    if (!acGrid.isValid())
    {
        setMessage(apMessage, QStringLiteral("Invalid calibration target: %1 rows, %2 columns, spacings %3 x %4 mm, kind %5")
                                  .arg(acGrid.rows)
                                  .arg(acGrid.cols)
                                  .arg(acGrid.colSpacing)
                                  .arg(acGrid.rowSpacing)
                                  .arg(acGrid.kind));
        return eBadParameters;
    }
    if (acImage.isNull() || !apModel)
    {
        setMessage(apMessage, QStringLiteral("No image to calibrate from"));
        return eBadParameters;
    }
    QVector<QPointF> lvPoints;
    QString lcMessage;
    if (!tcGridDetector::find(acImage, acGrid, &lvPoints, &lcMessage))
    {
        // The detector's own message takes precedence; the general vision error serves only when
        // it gave none.
        setMessage(apMessage, lcMessage.isEmpty() ? tnVision::lastError() : lcMessage);
        return eGridNotFound;
    }
    std::vector<cv::Point3f> lvObject;
    std::vector<cv::Point2f> lvImage;
    for (int r = 0; r < acGrid.rows; ++r)
        for (int c = 0; c < acGrid.cols; ++c)
        {
            // Places each grid point in millimetres on the plane Z = 0. Both vectors are filled in
            // the same order, as the solver pairs them by index.
            lvObject.emplace_back(float(acGrid.offsetX + c * acGrid.colSpacing),
                                  float(acGrid.offsetY + r * acGrid.rowSpacing), 0.f);
            // The found points are taken row by row: with 7 columns, row 2 and column 3 is entry
            // 17.
            const QPointF& p = lvPoints[r * acGrid.cols + c];
            lvImage.emplace_back(float(p.x()), float(p.y()));
        }
    const cv::Size lcSize(acImage.width(), acImage.height());
    // Declared outside the solver block because both are read after it.
    tcCalibrationModel m;
    double lnRms = 0;
    VISION_TRY("calibration", eSolverFailed, {
        const std::vector<std::vector<cv::Point3f>> lvObjects{lvObject};
        const std::vector<std::vector<cv::Point2f>> lvImages{lvImage};
        cv::Mat K = cv::initCameraMatrix2D(lvObjects, lvImages, lcSize, 1.0);
        K.at<double>(0, 2) = (lcSize.width - 1) * 0.5;
        K.at<double>(1, 2) = (lcSize.height - 1) * 0.5;
        K.at<double>(1, 1) = K.at<double>(0, 0);
        cv::Mat D = cv::Mat::zeros(5, 1, CV_64F);
        std::vector<cv::Mat> lvR, lvT;
        const cv::TermCriteria lcStop(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-12);
        const int lnFlags = cv::CALIB_USE_INTRINSIC_GUESS | cv::CALIB_FIX_ASPECT_RATIO | cv::CALIB_ZERO_TANGENT_DIST
                            | cv::CALIB_FIX_K3;
        // First with the principal point at the image centre; then, from there, with it free.
        // One view of a flat target places it through the distortion, whose centre it is;
        // it is kept when that fit holds and the point stays well inside the image.
        lnRms = cv::calibrateCamera(lvObjects, lvImages, lcSize, K, D, lvR, lvT, lnFlags | cv::CALIB_FIX_PRINCIPAL_POINT,
                                    lcStop);
        cv::Mat K2 = K.clone(), D2 = D.clone();
        std::vector<cv::Mat> lvR2, lvT2;
        const double lnRms2 = cv::calibrateCamera(lvObjects, lvImages, lcSize, K2, D2, lvR2, lvT2, lnFlags, lcStop);
        const double lnOffX = K2.at<double>(0, 2) - (lcSize.width - 1) * 0.5;
        const double lnOffY = K2.at<double>(1, 2) - (lcSize.height - 1) * 0.5;
        if (std::isfinite(lnRms2) && lnRms2 <= lnRms && cv::checkRange(K2) && cv::checkRange(D2)
            && std::abs(lnOffX) < 0.25 * lcSize.width && std::abs(lnOffY) < 0.25 * lcSize.height)
        {
            // Intrinsics, distortion and pose belong to one fit and must be replaced together. In
            // an image 1000 pixels wide, the free principal point has to stay less than 250 pixels
            // from the centre; otherwise the first fit is kept.
            K = K2;
            D = D2;
            lvR = lvR2;
            lvT = lvT2;
            lnRms = lnRms2;
        }
        // The crop's pixels are full-frame pixels shifted by its origin.
        m.mnFx = K.at<double>(0, 0);
        m.mnFy = K.at<double>(1, 1);
        m.mnCx = K.at<double>(0, 2) + acOrigin.x();
        m.mnCy = K.at<double>(1, 2) + acOrigin.y();
        for (int i = 0; i < 5; ++i)
            m.mnDist[i] = D.at<double>(i);
        for (int i = 0; i < 3; ++i)
        {
            // Only one view was given, so its pose is entry 0.
            m.mnRvec[i] = lvR.at(0).at<double>(i);
            m.mnTvec[i] = lvT.at(0).at<double>(i);
        }
    })
    m.mcImageSize = acImage.size();
    // finish() measures the scale from this origin and size, so both are set before it is called.
    m.mcOrigin = acOrigin;
    m.mcGrid = acGrid;
    m.mnRms = lnRms;
    m.mcCreated = QDateTime::currentDateTime();
    // Shifted into the full frame, to match the principal point and what pixelToWorld() expects.
    for (const QPointF& p : lvPoints)
        m.mvPoints.append(p + QPointF(acOrigin));
    // The finite test is needed because NaN is not greater than the limit. finish() comes last and
    // is skipped once the error has ruled the fit out.
    if (!std::isfinite(lnRms) || lnRms > cnMaxRms || !m.finish())
    {
        setMessage(apMessage, QStringLiteral("The camera model does not fit the grid (RMS error %1 px)").arg(lnRms));
        return eSolverFailed;
    }
    *apModel = m;
    setMessage(apMessage, QStringLiteral("%1 grid points, RMS error %2 px").arg(lvPoints.size()).arg(lnRms, 0, 'f', 3));
    return eCalibrated;
}

// Writes the numbers finish() starts from, but not the matrices it derives. The scale is written
// too, though fromJson() does not read it back: finish() computes it again.
QByteArray tcCalibrationModel::toJson() const
{
    QJsonObject o;
    o["format"] = QLatin1String(cpFormat);
    o["version"] = cnVersion;
    o["model"] = QStringLiteral("pinhole-radial");
    o["imageWidth"] = mcImageSize.width();
    o["imageHeight"] = mcImageSize.height();
    o["originX"] = mcOrigin.x();
    o["originY"] = mcOrigin.y();
    QJsonObject g;
    g["offsetX"] = mcGrid.offsetX;
    g["offsetY"] = mcGrid.offsetY;
    g["offsetZ"] = mcGrid.offsetZ;
    g["colSpacing"] = mcGrid.colSpacing;
    g["rowSpacing"] = mcGrid.rowSpacing;
    g["rows"] = mcGrid.rows;
    g["cols"] = mcGrid.cols;
    g["kind"] = mcGrid.kind;
    o["grid"] = g;
    const double K[4] = {mnFx, mnFy, mnCx, mnCy};
    o["camera"] = numbers(K, 4);
    o["distortion"] = numbers(mnDist, 5);
    o["rotation"] = numbers(mnRvec, 3);
    o["translation"] = numbers(mnTvec, 3);
    o["pixelsPerMm"] = mnPixelsPerMm;
    o["rmsPx"] = mnRms;
    // Qt::ISODate has no milliseconds, so a reloaded time is cut to the second.
    o["created"] = mcCreated.toString(Qt::ISODate);
    QJsonArray lvPoints;
    for (const QPointF& p : mvPoints)
        lvPoints.append(QJsonArray{p.x(), p.y()});
    o["points"] = lvPoints;
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Parses into a local model and copies it out at the end, so *apModel stays unchanged on every
// failure.
bool tcCalibrationModel::fromJson(const QByteArray& acJson, tcCalibrationModel* apModel, QString* apMessage)
{
    QJsonParseError lcError;
    const QJsonDocument d = QJsonDocument::fromJson(acJson, &lcError);
    if (lcError.error != QJsonParseError::NoError || !d.isObject())
    {
        setMessage(apMessage, QStringLiteral("not a calibration file (%1)").arg(lcError.errorString()));
        return false;
    }
    const QJsonObject o = d.object();
    // A missing entry reads as an empty string or 0 and so fails here; the version must match
    // exactly.
    if (o["format"].toString() != QLatin1String(cpFormat) || o["version"].toInt() != cnVersion)
    {
        setMessage(apMessage, QStringLiteral("unknown format or version"));
        return false;
    }
    tcCalibrationModel m;
    const int w = o["imageWidth"].toInt(), h = o["imageHeight"].toInt();
    // Missing or non-numeric sizes read as 0 and are refused along with oversized ones.
    if (w < 1 || h < 1 || w > 65535 || h > 65535)
    {
        setMessage(apMessage, QStringLiteral("image size %1 x %2 out of range").arg(w).arg(h));
        return false;
    }
    m.mcImageSize = QSize(w, h);
    m.mcOrigin = QPoint(o["originX"].toInt(), o["originY"].toInt());
    const QJsonObject g = o["grid"].toObject();
    m.mcGrid.offsetX = g["offsetX"].toDouble();
    m.mcGrid.offsetY = g["offsetY"].toDouble();
    m.mcGrid.offsetZ = g["offsetZ"].toDouble();
    m.mcGrid.colSpacing = g["colSpacing"].toDouble();
    m.mcGrid.rowSpacing = g["rowSpacing"].toDouble();
    m.mcGrid.rows = g["rows"].toInt();
    m.mcGrid.cols = g["cols"].toInt();
    m.mcGrid.kind = g["kind"].toInt();
    double K[4];
    // The chain stops at the first bad array, which leaves m half filled; it is dropped by the
    // return below.
    const bool lbNumbers = readNumbers(o["camera"], K, 4) && readNumbers(o["distortion"], m.mnDist, 5)
                           && readNumbers(o["rotation"], m.mnRvec, 3) && readNumbers(o["translation"], m.mnTvec, 3);
    if (!lbNumbers)
    {
        setMessage(apMessage, QStringLiteral("missing or invalid camera numbers"));
        return false;
    }
    m.mnFx = K[0];
    m.mnFy = K[1];
    m.mnCx = K[2];
    m.mnCy = K[3];
    m.mnRms = o["rmsPx"].toDouble();
    m.mcCreated = QDateTime::fromString(o["created"].toString(), Qt::ISODate);
    const QJsonArray lvPoints = o["points"].toArray();
    for (const QJsonValue& v : lvPoints)
    {
        const QJsonArray p = v.toArray();
        // A malformed point is skipped without failing the load, since finish() does not use the
        // points.
        if (p.size() == 2 && std::isfinite(p[0].toDouble()) && std::isfinite(p[1].toDouble()))
            m.mvPoints.append(QPointF(p[0].toDouble(), p[1].toDouble()));
    }
    // Rebuilds the derived matrices and the scale, and sets the model valid.
    if (!m.finish())
    {
        setMessage(apMessage, QStringLiteral("the camera numbers describe no usable camera"));
        return false;
    }
    *apModel = m;
    return true;
}

bool tcCalibrationModel::save(const QString& acPath, QString* apMessage) const
{
    if (!mbValid)
    {
        setMessage(apMessage, QStringLiteral("no valid calibration to save"));
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so an
    // existing calibration survives a failed save.
    QSaveFile f(acPath);
    if (!f.open(QIODevice::WriteOnly))
    {
        setMessage(apMessage, f.errorString());
        return false;
    }
    const QByteArray lcData = toJson();
    // After a short write commit() is not reached, and the temporary file is discarded when f is
    // destroyed.
    if (f.write(lcData) != lcData.size() || !f.commit())
    {
        setMessage(apMessage, f.errorString());
        return false;
    }
    return true;
}

bool tcCalibrationModel::load(const QString& acPath, tcCalibrationModel* apModel, QString* apMessage)
{
    QFile f(acPath);
    if (!f.open(QIODevice::ReadOnly))
    {
        setMessage(apMessage, f.errorString());
        return false;
    }
    if (f.size() > cnMaxFileSize)
    {
        setMessage(apMessage, QStringLiteral("file larger than %1 bytes").arg(cnMaxFileSize));
        return false;
    }
    // The read is bounded as well, so a file that grows after the size check cannot bring in more
    // than one byte beyond the limit.
    return fromJson(f.read(cnMaxFileSize + 1), apModel, apMessage);
}
