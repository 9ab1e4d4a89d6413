/*
 * Runs the program's one camera for the GUI: it opens the camera, retries failed attempts, applies
 * and saves the stored settings, and passes image and feature calls on to tcCameraData. A
 * connection goes through beginConnect, an open and finishConnect. connectCamera opens in the
 * calling thread, while requestConnect and the retry timer open in a pool job whose result comes
 * back as a queued call. A failure emits connected(false), which reaches OnConnectInternal and
 * starts the timer for the next try. mbAttemptPending and mnAttempt decide whether a result is
 * still wanted; the job only carries a copy of its number.
 */
#include "tcCamInterface.h"

#include "tcCameraControls.h"
#include "tcCameraSettings.h"

#include "tcCameraData.h"
#include "tcIMAQThread.h"
#include "tnThreadSanitizer.h"

#include <QDebug>
#include <QCoreApplication>
#include <QMetaType>
#include <QRunnable>
#include <QTimer>

namespace
{
// Loading and saving both address the camera through these names, so a changed path affects both
// directions.
const char* const kcGainAuto = "CameraAttributes::AnalogControl::GainAuto";
const char* const kcGain = "CameraAttributes::AnalogControl::Gain";
const char* const kcExposureAuto = "CameraAttributes::AcquisitionControl::ExposureAuto";
const char* const kcExposure = "CameraAttributes::AcquisitionControl::ExposureTime";
const char* const kcReverseX = "CameraAttributes::ImageFormatControl::ReverseX";
// Loading writes this value for automatic and 0 for manual; saving counts only this value as
// automatic.
const int knAutoOn = 2;  // enumeration value "Continuous" of GainAuto and ExposureAuto

// The program's camera (instance()); made and destroyed in the GUI thread.
tcCamInterface* gpInstance = nullptr;
} // namespace

// Creates the camera on first use. The post routine is registered along with it, so it is
// destroyed while the application object is being torn down.
tcCamInterface* tcCamInterface::instance()
{
    if (!gpInstance)
    {
        gpInstance = new tcCamInterface();
        // The camera's threads must have ended before the application object is gone: a
        // thread still running then would start or run its event loop without one.
        qAddPostRoutine(&tcCamInterface::destroyInstance);
    }
    return gpInstance;
}

// The global pointer is cleared first, so it never refers to an object that is already being
// destroyed.
void tcCamInterface::destroyInstance()
{
    tcCamInterface* pInstance = gpInstance;
    gpInstance = nullptr;
    delete pInstance;
}

tcCamInterface::tcCamInterface()
    : tcQuorDevice("Camera", nullptr)
    , mpCamData(nullptr)
{
    mpCamData = new tcCameraData(this);
    // Queued signals copy their arguments, which needs these types to be known to Qt by name.
    qRegisterMetaType<tcCameraInfo>("tcCameraInfo");
    qRegisterMetaType<QVector<tcCameraInfo>>("QVector<tcCameraInfo>");
    // Queued, so the reaction to a failed connection runs from the event loop after finishConnect
    // has returned, not nested inside it.
    connect(this, &tcCamInterface::connected, this, &tcCamInterface::OnConnectInternal, Qt::QueuedConnection);
    // With one thread the jobs run strictly one after the other: a job from startJob never
    // overlaps an open attempt, and two attempts never open at the same time.
    mcPool.setMaxThreadCount(1);
}

tcCamInterface::~tcCamInterface()
{
    // no job of the pool outlives the camera: a camera an attempt opened is closed again
    cancelAutoConnect();
    // cancelAutoConnect returns at once when no attempt is pending, so jobs from startJob and
    // superseded attempts still have to be waited for before mpCamData goes.
    mcPool.waitForDone();
    delete mpCamData;
}

// Queues a job behind whatever the pool is already running, including an open attempt. The release
// comes before start because the pool's thread may run the job, and by default delete it,
// immediately.
void tcCamInterface::startJob(QRunnable* apJob)
{
    tnThreadSanitizer::release(apJob);
    mcPool.start(apJob);
}

// Connects in the calling thread and blocks until the open has finished. An empty name means the
// stored one; without either, -1 is returned and the auto-connect mode stays untouched. A return
// of -1 after a failed open does not stop the retries: with auto-connect on and the camera
// enabled, the queued connected(false) starts the timer.
int tcCamInterface::connectCamera(const QString& arName, bool abAutoConnect)
{
    if (arName.isEmpty() && mpCamData->mcGuid.isEmpty())
        return -1;
    // Set before the shortcut below, so the mode also changes when the wanted camera is already
    // open.
    setAutoConnect(abAutoConnect);
    if (mpCamData->mnSessionId.load() != 0 && arName == mpCamData->mcGuid)
        return 0;
    if (!arName.isEmpty())
        mpCamData->mcGuid = arName;
    emit debug(QStringLiteral("Connecting to SN %1").arg(arName));
    connectInternal();
    return mpCamData->mnSessionId.load() != 0 ? 0 : -1;
}

// Starts connecting without waiting for the open. True means that the camera is already open or an
// attempt was started, not that it succeeded; the outcome arrives through the connected signal. On
// false, nothing has been changed and the reason is in apWhyNot, if given.
bool tcCamInterface::requestConnect(const QString& arName, bool abAutoConnect, QString* apWhyNot)
{
    QString lcWhyNot;
    if (!isEnabled())
        lcWhyNot = tr("The camera is disabled in the settings (Setup > Settings... > Camera).");
    else if (arName.isEmpty() && mpCamData->mcGuid.isEmpty())
        lcWhyNot = tr("No camera serial number is set (Setup > Settings... > Camera).");
    if (!lcWhyNot.isEmpty())
    {
        if (apWhyNot)
            *apWhyNot = lcWhyNot;
        return false;
    }
    setAutoConnect(abAutoConnect);
    if (mpCamData->mnSessionId.load() != 0 && arName == mpCamData->mcGuid)
        return true;
    if (!arName.isEmpty())
        mpCamData->mcGuid = arName;
    emit debug(QStringLiteral("Connecting to SN %1").arg(arName));
    // A retry still waiting would only repeat the attempt started here. If this one fails,
    // OnConnectInternal starts the timer again.
    if (mpCamData->mpAutoConnectTimer)
        mpCamData->mpAutoConnectTimer->stop();
    startAttempt();
    return true;
}

void tcCamInterface::connectInternal()
{
    // An attempt in flight may hold the same camera, so its session is closed before this thread
    // opens one.
    cancelAutoConnect();
    beginConnect();
    finishConnect(mpCamData->openCamera());
}

void tcCamInterface::beginConnect()
{
    QString cText = QStringLiteral("Conneceting to camera GUID ") + mpCamData->mcGuid;
    emit status(tcDeviceStatus::eConnecting, cText);
    mpCamData->initCamera();
}

// Common end of both ways to connect; anything but 0 is a failure. The session is dropped before
// connected(false) goes out, so receivers find the camera closed.
void tcCamInterface::finishConnect(int anStatus)
{
    if (anStatus != 0)
    {
        mpCamData->disconnect();
        emit connected(false);
        emit status(tcDeviceStatus::eDisconnected, tr("Disconnected"));
        return;
    }
    QUOR_DEBUG(1) << "Conneceted to camera GUID =" << mpCamData->mcGuid;
    // The settings are applied before connected(true), so receivers find a configured camera.
    // Through setFlipX this also starts the acquisition.
    loadSettings(tpSettings());
    emit status(tcDeviceStatus::eConnected, QStringLiteral("Conneceting to camera GUID ") + mpCamData->mcGuid);
    emit connected(true);
}

void tcCamInterface::slot_autoConnect()
{
    // The attempt in flight reports its own result, and a failure starts the timer again.
    if (mbAttemptPending)
        return;
    startAttempt();
}

// Closes the present session and opens the camera in the pool. It may be called while an older
// attempt is running: the new number makes that one outdated. With attempt 4 in flight, a new call
// makes mnAttempt 5; result 4 then no longer matches and finishAutoConnect closes its session.
void tcCamInterface::startAttempt()
{
    beginConnect();
    mpCamData->disconnect();
    if (mpCamData->mcGuid.isEmpty())
    {
        // Without a name there is nothing to open, but the failure is still reported like any
        // other.
        finishConnect(-1);
        return;
    }
    mbAttemptPending = true;
    const quint64 nAttempt = ++mnAttempt;
    // Copied here because mcGuid may change in this thread while the job runs.
    const QString cGuid = mpCamData->mcGuid;
    mcPool.start(tnThreadSanitizer::handOver([this, nAttempt, cGuid] {
        const tcCameraData::tsOpenResult cOpen = tcCameraData::openSession(cGuid);
        // The result is posted to this object's thread, since adopting the session and emitting
        // the signals belong there. The captured pointer stays valid because the destructor waits
        // for the pool.
        QMetaObject::invokeMethod(this, tnThreadSanitizer::handOver([this, nAttempt, cOpen] {
            finishAutoConnect(nAttempt, cOpen);
        }), Qt::QueuedConnection);
    }));
}

// Receives each attempt's result in the object's thread, and either adopts the session or closes
// it. A result is wanted only while an attempt is pending and its number is the latest.
void tcCamInterface::finishAutoConnect(quint64 anAttempt, const tcCameraData::tsOpenResult& arOpen)
{
    if (!mbAttemptPending || anAttempt != mnAttempt)
    {
        // given up meanwhile (auto-connect off, camera disabled or connected by hand)
        if (arOpen.mnStatus == 0 && arOpen.mnSession != 0)
            tcCameraBackend::instance()->closeCamera(arOpen.mnSession);
        return;
    }
    mbAttemptPending = false;
    finishConnect(mpCamData->adoptSession(arOpen));
}

// Gives up the attempt in flight: waits for its job and closes what it opened.
void tcCamInterface::cancelAutoConnect()
{
    if (!mbAttemptPending)
        return;
    // Cleared before the result is delivered; this is what makes finishAutoConnect close the
    // session instead of adopting it.
    mbAttemptPending = false;
    // Blocks until the open returns, and also until other jobs in the pool are done.
    mcPool.waitForDone();
    // The finished job has only posted its result. Delivering it now closes the session before
    // this method returns; in the destructor a posted call would otherwise be discarded with the
    // object. Other queued calls to this object are delivered as well, OnConnectInternal among
    // them.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void tcCamInterface::OnConnectInternal(bool abConnected)
{
    // a disabled camera stays closed: the timer only runs for an enabled one
    if (abConnected || !mpCamData->mpAutoConnectTimer || !isEnabled())
        return;
    QUOR_DEBUG(1) << "tcCamInterface::OnConnectInternal" << "Auto connect enabled... starting timer";
    mpCamData->mpAutoConnectTimer->start();
}

// The existence of the timer is the auto-connect state: null means off. Switching on only creates
// it; it starts running after a failed connection.
void tcCamInterface::setAutoConnect(bool abOn)
{
    QUOR_DEBUG(2) << "tcCamInterface::setAutoConnect" << abOn;
    if (abOn)
    {
        if (mpCamData->mpAutoConnectTimer)
            return;
        mpCamData->mpAutoConnectTimer = new QTimer();
        // Single shot, so the one-second pause counts from the failure of an attempt and not from
        // its start, however long an open takes.
        mpCamData->mpAutoConnectTimer->setSingleShot(true);
        mpCamData->mpAutoConnectTimer->setInterval(1000);
        connect(mpCamData->mpAutoConnectTimer, &QTimer::timeout, this, &tcCamInterface::slot_autoConnect);
    }
    else
    {
        // Comes before the delete, because delivering the queued calls may run OnConnectInternal,
        // which uses the timer and could start it once more.
        cancelAutoConnect();
        delete mpCamData->mpAutoConnectTimer;
        mpCamData->mpAutoConnectTimer = nullptr;
    }
}

// Enabling opens nothing by itself. Disabling ends the retries, any attempt in flight and the
// session, then reports connected(false).
void tcCamInterface::setEnabled(bool abEnabled)
{
    // The state changes first, so an OnConnectInternal delivered during cancelAutoConnect finds
    // the camera disabled and leaves the timer stopped.
    tcQuorDevice::setEnabled(abEnabled);
    if (abEnabled)
        return;
    if (mpCamData->mpAutoConnectTimer)
        mpCamData->mpAutoConnectTimer->stop();
    cancelAutoConnect();
    mpCamData->disconnect();
    emit connected(false);
}

// True both while an open is running and during the pause before the next one.
bool tcCamInterface::isAutoConnectPending() const
{
    return mbAttemptPending || (mpCamData->mpAutoConnectTimer && mpCamData->mpAutoConnectTimer->isActive());
}

bool tcCamInterface::isAcquiring() const
{
    return mpCamData->mpWorker != nullptr;
}

uint32_t tcCamInterface::sessionId() const
{
    return mpCamData->mnSessionId.load();
}

bool tcCamInterface::startAcquisition()
{
    return mpCamData->startAcquire();
}

bool tcCamInterface::stopAcquisition()
{
    return mpCamData->stopAcquire(QStringLiteral("Unable to stop camera acquire"));
}

// Does nothing when no acquisition is running.
void tcCamInterface::continueAcq()
{
    if (mpCamData->mpWorker)
        mpCamData->mpWorker->continueAcq();
}

QImage tcCamInterface::takeImage()
{
    return mpCamData->takeImage();
}

QRect tcCamInterface::setROI(const QRect& arRoi)
{
    return mpCamData->setROI(arRoi);
}

bool tcCamInterface::flipX() const
{
    return mpCamData->mbFlipX;
}

bool tcCamInterface::flipY() const
{
    return mpCamData->mbFlipY.load();
}

// The camera does this mirroring itself, through ReverseX. Without a session only the flag is
// kept, and loadSettings sets the feature from the stored settings at the next connection.
void tcCamInterface::setFlipX(bool abOn)
{
    mpCamData->mbFlipX = abOn;
    if (mpCamData->mnSessionId.load() == 0)
        return;
    // The feature is changed between stop and start. The start does not depend on an earlier run,
    // so the acquisition is also started if it was idle before; loadSettings relies on this.
    mpCamData->stopAcquire();
    mpCamData->SetFeature(QLatin1String(kcReverseX), QVariant(abOn));
    mpCamData->startAcquire();
}

// Sends nothing to the camera, so unlike setFlipX it leaves a running acquisition alone.
void tcCamInterface::setFlipY(bool abOn)
{
    mpCamData->mbFlipY = abOn;
}

int tcCamInterface::getFeature(const QString& arName, QVariant& arValue)
{
    return mpCamData->GetFeature(arName, arValue);
}

int tcCamInterface::getFeatureMin(const QString& arName, QVariant& arValue)
{
    return mpCamData->GetFeatureMin(arName, arValue);
}

int tcCamInterface::getFeatureMax(const QString& arName, QVariant& arValue)
{
    return mpCamData->GetFeatureMax(arName, arValue);
}

int tcCamInterface::getFeatureIncrement(const QString& arName, QVariant& arValue)
{
    return mpCamData->GetFeatureIncrement(arName, arValue);
}

int tcCamInterface::setFeature(const QString& arName, const QVariant& arValue)
{
    return mpCamData->SetFeature(arName, arValue);
}

QString tcCamInterface::errorText(int anStatus) const
{
    return mpCamData->errorText(anStatus);
}

QString tcCamInterface::lastErrorText() const
{
    return mpCamData->errorText(mpCamData->mnStatus.load());
}

int tcCamInterface::variantTypeToImaqdxType(int anVariantType)
{
    return tcCameraData::variantTypeToImaqdxType(anVariantType);
}

int tcCamInterface::imaqdxTypeToVariantType(int anAttributeType)
{
    return tcCameraData::imaqdxTypeToVariantType(anAttributeType);
}

// Lists the Ethernet and USB3 cameras only. An empty list can mean that none was found or that the
// enumeration failed.
QVector<tcCameraInfo> tcCamInterface::cameraList()
{
    QVector<tcCameraInfo> vList;
    QVector<tcCameraBackend::tcCameraRecord> vCameras;
    if (mpCamData->enumerateCameras(vCameras) != 0)
        return vList;
    for (int i = 0; i < vCameras.size(); ++i)
    {
        const tcCameraBackend::tcCameraRecord& rRecord = vCameras[i];
        if (rRecord.mnBusType == tcCameraBackend::eBusEthernet || rRecord.mnBusType == tcCameraBackend::eBusUsb3)
        {
            vList.append(tcCameraInfo{QString::fromLocal8Bit(rRecord.mcInterfaceName),
                                      tcCameraData::serialText(rRecord)});
            qDebug() << "Adding device" << i << rRecord.mcInterfaceName << rRecord.mcCameraFileName;
        }
        else
            qDebug() << "Skipping device" << i << rRecord.mcInterfaceName << "Bus type =" << rRecord.mnBusType;
    }
    return vList;
}

QString tcCamInterface::statusText()
{
    if (mpCamData->mnSessionId.load() == 0)
        return tr("Not connected");
    const tcCameraBackend::tcCameraRecord& r = mpCamData->mcCameraInfo;
    // Reads at most the size of the field, so a text that fills its array without a terminating
    // zero is not read past the end.
    auto text = [](const char* apField, size_t anSize) { return QString::fromLocal8Bit(apField, int(qstrnlen(apField, uint(anSize)))); };
    QString cText;
    cText += QStringLiteral("Type          : %1\n").arg(r.mnType);
    cText += QStringLiteral("Version       : %1\n").arg(r.mnVersion);
    cText += QStringLiteral("Flags         : %1\n").arg(r.mnFlags);
    cText += QStringLiteral("Bus Type      : %1\n").arg(r.mnBusType);
    // Each half is printed in hexadecimal, padded with spaces to eight characters: 0x1a and 0x2b
    // give six spaces, 1a, six spaces, 2b.
    cText += QStringLiteral("Serial number : %1%2\n").arg(r.mnSerialHi, 8, 16, QLatin1Char(' ')).arg(r.mnSerialLo, 8, 16, QLatin1Char(' '));
    cText += QStringLiteral("Camera model  : %1\n").arg(text(r.mcModelName, sizeof(r.mcModelName)));
    cText += QStringLiteral("Camera vendor : %1\n").arg(text(r.mcVendorName, sizeof(r.mcVendorName)));
    cText += QStringLiteral("Interface     : %1\n").arg(text(r.mcInterfaceName, sizeof(r.mcInterfaceName)));
    cText += QStringLiteral("Camera File   : %1\n").arg(text(r.mcCameraFileName, sizeof(r.mcCameraFileName)));
    cText += QStringLiteral("Attribute URL : %1\n").arg(text(r.mcAttributeUrl, sizeof(r.mcAttributeUrl)));
    return cText;
}

QWidget* tcCamInterface::createControlsWidget(QWidget* apParent)
{
    // an empty window: showControls fills one with the attributes
    return new tcCameraControls(this, apParent);
}

// Opens the attribute window, or returns null with the reason in the log and in apWhyNot, if
// given. The window is made only for an enabled, connected camera and is dropped again when its
// attributes cannot be read.
tcCameraControls* tcCamInterface::showControls(QWidget* apParent, bool abExpert, QString* apWhyNot)
{
    QString lcWhyNot;
    if (!isEnabled())
        lcWhyNot = tr("The camera is disabled in the settings (Setup > Settings... > Camera).");
    else if (mpCamData->mnSessionId.load() == 0)
        lcWhyNot = tr("No camera is connected (camera %1).").arg(mpCamData->mcGuid);
    auto* pControls = lcWhyNot.isEmpty() ? new tcCameraControls(this, apParent) : nullptr;
    QString lcError;
    if (pControls && !pControls->enumerate(&lcError)) {
        lcWhyNot = tr("The camera's settings cannot be read: %1").arg(lcError);
        delete pControls;
        pControls = nullptr;
    }
    if (!pControls) {
        qWarning().noquote() << "tcCamInterface::showControls" << lcWhyNot;
        if (apWhyNot)
            *apWhyNot = tr("Camera controls: %1").arg(lcWhyNot);
        return nullptr;
    }
    // The window deletes itself when closed, so a caller must not use the returned pointer after
    // that.
    pControls->setAttribute(Qt::WA_DeleteOnClose);
    // Makes it a separate window even with a parent. This comes before show because setWindowFlags
    // hides a widget.
    pControls->setWindowFlags(pControls->windowFlags() | Qt::Window);
    pControls->setWindowTitle(tr("%1 Camera Settings...").arg(mpCamData->name()));
    pControls->setExpert(abExpert);
    pControls->show();
    pControls->raise();
    return pControls;
}

tcSettingsWidget* tcCamInterface::createSettingsWidget(bool abEditable, QWidget* apParent)
{
    return new tcCameraSettings(this, abEditable, apParent);
}

// Reads the camera group and writes it to the camera; null stands for the device's own settings.
// The results of SetFeature are ignored, so one refused feature does not keep the rest from being
// applied.
void tcCamInterface::loadSettings(tpSettings apSettings)
{
    if (!apSettings)
        apSettings = getSettings();
    apSettings->beginGroup(QStringLiteral("camera"));
    QRect cRoi(apSettings->value(QStringLiteral("x"), 200).toInt(), apSettings->value(QStringLiteral("y"), 0).toInt(),
               apSettings->value(QStringLiteral("width"), 2048).toInt(),
               apSettings->value(QStringLiteral("height"), 2048).toInt());
    mpCamData->setROI(cRoi);
    mpCamData->mnPacketSize = apSettings->value(QStringLiteral("PacketSize"), 4000).toInt();
    mpCamData->SetFeature(QStringLiteral("PacketSize"), QVariant(int(mpCamData->mnPacketSize)));

    bool bAutoGain = apSettings->value(QStringLiteral("autoGain"), true).toBool();
    mpCamData->SetFeature(QLatin1String(kcGainAuto), QVariant(bAutoGain ? knAutoOn : 0));
    double nGain = apSettings->value(QStringLiteral("gainValue"), 0.0).toDouble();
    // A manual value is written only with the automatic off and a value above 0. With autoGain
    // false and no gainValue stored, the default 0.0 leaves the camera's present gain as it is.
    if (!bAutoGain && nGain > 0.0)
        mpCamData->SetFeature(QLatin1String(kcGain), QVariant(nGain));

    bool bAutoExposure = apSettings->value(QStringLiteral("autoExposure"), true).toBool();
    mpCamData->SetFeature(QLatin1String(kcExposureAuto), QVariant(bAutoExposure ? knAutoOn : 0));
    double nExposure = apSettings->value(QStringLiteral("exposureValue"), 0.0).toDouble();
    if (!bAutoExposure && nExposure > 0.0)
        mpCamData->SetFeature(QLatin1String(kcExposure), QVariant(nExposure));

    // Placed after the features above because it restarts the acquisition on an open camera, which
    // then runs with the new values.
    setFlipX(apSettings->value(QStringLiteral("flipX"), false).toBool());
    mpCamData->mbFlipY = apSettings->value(QStringLiteral("flipY"), false).toBool();
    apSettings->endGroup();
}

// Writes the camera group; null stands for the device's own settings. Flips and packet size come
// from this program's own fields, so they are saved without a camera too.
void tcCamInterface::saveSettings(tpSettings apSettings)
{
    if (!apSettings)
        apSettings = getSettings();
    apSettings->beginGroup(QStringLiteral("camera"));
    // gain and exposure come from the camera: without one, or when a read fails, the
    // stored values stay as they are
    if (mpCamData->mnSessionId.load() != 0)
    {
        QVariant cGainAuto(int(0));
        if (mpCamData->GetFeature(QLatin1String(kcGainAuto), cGainAuto) == 0)
            apSettings->setValue(QStringLiteral("autoGain"), cGainAuto.toInt() == knAutoOn);
        QVariant cGain(0.0);
        if (mpCamData->GetFeature(QLatin1String(kcGain), cGain) == 0)
            apSettings->setValue(QStringLiteral("gainValue"), cGain.toDouble());
        QVariant cExposureAuto(int(0));
        if (mpCamData->GetFeature(QLatin1String(kcExposureAuto), cExposureAuto) == 0)
            apSettings->setValue(QStringLiteral("autoExposure"), cExposureAuto.toInt() == knAutoOn);
        QVariant cExposure(0.0);
        if (mpCamData->GetFeature(QLatin1String(kcExposure), cExposure) == 0)
            apSettings->setValue(QStringLiteral("exposureValue"), cExposure.toDouble());
    }
    apSettings->setValue(QStringLiteral("flipX"), mpCamData->mbFlipX);
    apSettings->setValue(QStringLiteral("flipY"), mpCamData->mbFlipY.load());
    apSettings->setValue(QStringLiteral("PacketSize"), mpCamData->mnPacketSize);
    apSettings->endGroup();
}
