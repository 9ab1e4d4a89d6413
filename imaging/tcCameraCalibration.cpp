/*
 * Holds the current calibration model as a shared pointer to const, guarded by a mutex together
 * with the target, the file path and the scale. Loading and calibrating fill a new model outside
 * the lock and swap it in on success, so a thread that already fetched the old one can finish with
 * it. Mapping and correction fetch the pointer once per call and pass their input through
 * unchanged when there is no model. A fresh calibration lives in memory until saveCalibration
 * writes the model file and then the matching scale.
 */
#include "tcCameraCalibration.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "tcCalibrationModel.h"
#include "tcCorrectionFrame.h"
#include "tcImageCorrector.h"
#include "tcMilApplication.h"
#include "tnVision.h"

namespace
{
const char* const cpGroup = "CameraCalibration";
// The status the imaging core reports for a usable calibration.
const int cnCalibrated = 768;
} // namespace

bool milImageHasCalibration(const QImage& acImage)
{
    // The world frame attached to the image is the sole evidence; pixel content is not examined.
    return tcCorrectionFrame::of(acImage).isValid();
}

tcCameraCalibration::tcCameraCalibration(QObject* apParent)
    : QObject(apParent), tcDebugSource("CamCal"), mpCorrector(new tcImageCorrector)
{
    // Asking for the id creates the vision context on first use. A failure is just logged here,
    // and doCalibration checks the id again before it works.
    if (tcMilApplication::applicationId() == 0)
        qWarning() << "tcCameraCalibration::tcCameraCalibration"
                   << "MIL Application initialization failed:" << tcMilApplication::errorString();
}

// Defined here because the unique_ptr to tcImageCorrector needs the complete type to delete it,
// and the header merely declares that class.
tcCameraCalibration::~tcCameraCalibration()
{
    QUOR_DEBUG(1) << "tcCameraCalibration::~tcCameraCalibration";
}

std::shared_ptr<const tcCalibrationModel> tcCameraCalibration::model() const
{
    // The lock covers the pointer copy alone. The caller's copy keeps the model alive even if
    // another thread replaces it meanwhile.
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mpModel;
}

void tcCameraCalibration::setModel(std::shared_ptr<const tcCalibrationModel> apModel)
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    mpModel = std::move(apModel);
}

bool tcCameraCalibration::isCalibrated() const
{
    return model() != nullptr;
}

QString tcCameraCalibration::calibrationFile() const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mcFile;
}

double tcCameraCalibration::pixelsPerMm() const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mnPixelsPerMm;
}

tcGridSpec tcCameraCalibration::target() const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mcTarget;
}

void tcCameraCalibration::loadSettings(tpSettings apSettings)
{
    if (!apSettings)
        apSettings = getSettings();
    // The target is read into a local first, so the mutex is not held during settings access.
    // Missing keys give zero.
    tcGridSpec t;
    apSettings->beginGroup(QLatin1String(cpGroup));
    t.offsetX = apSettings->value("offsetX_mm").toDouble();
    t.offsetY = apSettings->value("offsetY_mm").toDouble();
    t.offsetZ = apSettings->value("offsetZ_mm").toDouble();
    t.colSpacing = apSettings->value("colSpacing_mm").toDouble();
    t.rowSpacing = apSettings->value("rowSpacing_mm").toDouble();
    t.rows = apSettings->value("numRows").toInt();
    t.cols = apSettings->value("numCols").toInt();
    t.kind = apSettings->value("calTarget").toInt();
    apSettings->endGroup();
    const QString lcFile = QFileInfo(apSettings->fileName()).absolutePath() + QStringLiteral("/camera_calibration.dat");
    {
        // This scope must close before setModel below, which locks the same non-recursive mutex.
        std::lock_guard<std::mutex> lcLocker(mcLock);
        mcTarget = t;
        mcFile = lcFile;
    }
    bool lbRestored = false;
    // A missing file is no error: the model in memory, if there is one, stays in place.
    if (QFile::exists(lcFile))
    {
        // Loading into a new object means a damaged file leaves the current model untouched.
        auto lpModel = std::make_shared<tcCalibrationModel>();
        QString lcWhy;
        if (tcCalibrationModel::load(lcFile, lpModel.get(), &lcWhy))
        {
            setModel(lpModel);
            lbRestored = true;
            QUOR_DEBUG(0) << "Loaded camera calibration from " << lcFile;
        }
        else
        {
            qWarning() << "tcCameraCalibration::loadSettings"
                       << "Unable to load calibration file " << lcFile << lcWhy;
        }
    }
    // The stored scale pairs with the stored model; a model made since keeps its own.
    if (lbRestored)
    {
        const double lnScale = apSettings->value(QStringLiteral("camera/pixelsPerMm"), 1.0).toDouble();
        std::lock_guard<std::mutex> lcLocker(mcLock);
        mnPixelsPerMm = lnScale;
    }
}

bool tcCameraCalibration::doCalibration(QImage acImage, QString& arMessage, const QPoint& acOrigin)
{
    // Rereads the target, so grid settings changed since the last load take effect in this run.
    loadSettings(getSettings());
    if (tcMilApplication::applicationId() == 0)
    {
        arMessage = tr("Failed to allocate Calibration context");
        return false;
    }
    QUOR_DEBUG(0) << "tcCameraCalibration::doCalibration" << acImage.size() << "format" << acImage.format()
                  << "origin" << acOrigin;
    QString lcTemp = qEnvironmentVariable("TMP");
    if (lcTemp.isEmpty())
        lcTemp = QDir::tempPath();
    acImage.save(QStringLiteral("%1/calimg.png").arg(lcTemp), "PNG");
    if (acImage.isNull())
    {
        arMessage = tr("Failed to allocate Image buffer for calibration");
        return false;
    }
    // Both TIFF files are diagnostic copies with relative names, so they land in the working
    // directory. A failed write is logged and does not stop the calibration.
    if (!tnVision::writeTiff(acImage, QStringLiteral("rawimg.tif")))
    {
        QUOR_DEBUG(0) << "rawimg.tif" << tnVision::lastError();
    }
    auto lpModel = std::make_shared<tcCalibrationModel>();
    QString lcDetail;
    // acOrigin places a cropped image in the full frame, so the resulting model works in
    // full-frame pixels.
    const tcCalibrationModel::teResult leResult =
        tcCalibrationModel::calibrate(acImage, target(), acOrigin, lpModel.get(), &lcDetail);
    if (leResult != tcCalibrationModel::eCalibrated)
    {
        arMessage = tr("Calibration Failed.. status = %1\n%2").arg(int(leResult)).arg(lcDetail);
        qWarning() << "tcCameraCalibration::doCalibration" << arMessage;
        return false;
    }
    if (!tnVision::writeTiff(acImage, QStringLiteral("calimg.tif")))
    {
        QUOR_DEBUG(0) << "calimg.tif" << tnVision::lastError();
    }
    tpSettings lpSettings = getSettings();
    lpSettings->setValue(QStringLiteral("%1/calDate").arg(QLatin1String(cpGroup)),
                         QDateTime::currentDateTime().toString(Qt::TextDate));
    {
        // Model and scale change under one lock, so no thread can get in between the two
        // assignments. Calling setModel here would deadlock.
        std::lock_guard<std::mutex> lcLocker(mcLock);
        mpModel = lpModel;
        mnPixelsPerMm = lpModel->pixelsPerMm();
    }
    QUOR_DEBUG(1) << "status" << cnCalibrated << lcDetail << "pixelsPerMm" << lpModel->pixelsPerMm();
    arMessage = tr("Calibration successful.");
    return true;
}

QString tcCameraCalibration::saveError() const
{
    std::lock_guard<std::mutex> lcLocker(mcLock);
    return mcSaveError;
}

bool tcCameraCalibration::saveCalibration()
{
    // One pointer is held for the whole save, so the model that was checked is the model that is
    // written.
    const std::shared_ptr<const tcCalibrationModel> lpModel = model();
    QString lcWhy;
    bool lbOk = false;
    // The save itself runs inside the last condition of this chain, so the final branch is reached
    // only once the model file has been written. The scale follows the file because loadSettings
    // pairs the two on the next start.
    if (!lpModel)
        lcWhy = tr("There is no calibration to save.");
    else if (calibrationFile().isEmpty())
        lcWhy = tr("No calibration file is set.");
    else if (!lpModel->save(calibrationFile(), &lcWhy))
        qWarning() << "tcCameraCalibration::saveCalibration" << "Unable to save calibration file"
                   << calibrationFile() << lcWhy;
    else
    {
        tpSettings lpSettings = getSettings();
        lpSettings->setValue(QStringLiteral("camera/pixelsPerMm"), pixelsPerMm());
        // Without the sync, status() would not yet reflect a failed write to disk.
        lpSettings->sync();
        lbOk = lpSettings->status() == QSettings::NoError;
        if (!lbOk)
            lcWhy = tr("Unable to write the settings file %1").arg(lpSettings->fileName());
    }
    std::lock_guard<std::mutex> lcLocker(mcLock);
    mcSaveError = lbOk ? QString() : lcWhy;
    return lbOk;
}

QImage tcCameraCalibration::calibrateImage(QImage acImage, const QPoint& acOrigin) const
{
    const std::shared_ptr<const tcCalibrationModel> lpModel = model();
    // An image that already carries a world frame is returned as it is, because a second
    // correction would distort it again.
    if (!lpModel || acImage.isNull() || milImageHasCalibration(acImage))
        return acImage;
    const QImage lcOut = mpCorrector->correct(*lpModel, acImage, acOrigin);
    if (lcOut.isNull())
    {
        qWarning() << "tcCameraCalibration::calibrateImage"
                   << "Failed to allocate Image buffer for calibration" << tnVision::lastError();
        return acImage;
    }
    return lcOut;
}

QPointF tcCameraCalibration::pixelToWorld(const QPointF& acPixel) const
{
    const std::shared_ptr<const tcCalibrationModel> lpModel = model();
    // Without a model the pixel comes back unchanged: (10, 20) gives (10, 20), which is then not
    // millimetres. Callers that need real units should check isCalibrated first.
    return lpModel ? lpModel->pixelToWorld(acPixel) : acPixel;
}

QPointF tcCameraCalibration::worldToPixel(const QPointF& acWorld) const
{
    const std::shared_ptr<const tcCalibrationModel> lpModel = model();
    return lpModel ? lpModel->worldToPixel(acWorld) : acWorld;
}

QRectF tcCameraCalibration::worldToPixel(const QRectF& acWorld) const
{
    const std::shared_ptr<const tcCalibrationModel> lpModel = model();
    if (!lpModel)
        return acWorld;
    // The corners are not normalised: if the mapping reverses an axis, the width or height comes
    // out negative. With a rotated mapping the result is not the bounding box of the mapped
    // rectangle.
    return QRectF(lpModel->worldToPixel(acWorld.topLeft()), lpModel->worldToPixel(acWorld.bottomRight()));
}
