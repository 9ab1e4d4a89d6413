/*
 * Runs one camera through the tcCameraBackend layer: it opens a session, reads and writes
 * attributes, sets the region of interest and starts or stops acquisition. An open goes through
 * openSession, which talks to the layer without touching members, and adoptSession, which stores
 * the result; the other operations then use the stored session id, where zero means no camera.
 * startAcquire hands a worker to a separate thread, and takeImage hands out queued frames from
 * behind gcImageMutex. A non-null mpWorker marks a running acquisition, so the worker has to be
 * released before the session is unconfigured or closed.
 */
#include "tcCameraData.h"

#include "tcIMAQThread.h"
#include "tnThreadSanitizer.h"

#include <QDebug>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <cstring>

tcCameraData::tcCameraData(QObject* apOwner)
    : tcDebugSource("CamData")
    , mpOwner(apOwner)
    , mpAutoConnectTimer(nullptr)
    , mnStatus(0)
    , mnSessionId(0)
    , mbContinuous(1)
    , mnBufferCount(3)
    , mnMaxImages(10)
    , mnDroppedFrames(0)
    , mpAcqThread(new QThread(apOwner))
    , mpWorker(nullptr)
    , mbFlipX(false)
    , mbFlipY(false)
    , mnPacketSize(4000)
{
    // Until an open finds a matching record both serial words are zero, so serialNumber() gives
    // "00".
    std::memset(&mcCameraInfo, 0, sizeof(mcCameraInfo));
    mpAcqThread->setObjectName(QStringLiteral("CameraAcquisition"));
}

tcCameraData::~tcCameraData()
{
    QUOR_DEBUG(1) << "tcCameraData::~tcCameraData";
    // The worker goes first because it uses the session, the image lock and the frame queue of
    // this object.
    releaseWorker();
    delete mpAutoConnectTimer;
    mpAutoConnectTimer = nullptr;
    disconnect();
    // the thread ends here; released workers waiting for deletion go with it
    mpAcqThread->quit();
    // A QThread must not be deleted while it runs, so the wait has to come before the delete. Both
    // quit and wait are harmless if no acquisition ever started the thread.
    mpAcqThread->wait();
    tnThreadSanitizer::acquire(mpAcqThread);
    // The thread was created as a child of the owner. Deleting it here takes it off the owner's
    // child list, so this object must be destroyed before the owner deletes its children.
    delete mpAcqThread;
    std::lock_guard<std::mutex> cLock(gcImageMutex);
    mvImages.clear();
}

// Signed and unsigned types of the same width share one code, so the code alone does not tell how
// the caller will read the number.
int tcCameraData::variantTypeToImaqdxType(int anVariantType)
{
    switch (anVariantType)
    {
    case QMetaType::Int:
    case QMetaType::UInt: return tcCameraBackend::eValueU32;
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return tcCameraBackend::eValueI64;
    case QMetaType::Double: return tcCameraBackend::eValueF64;
    case QMetaType::QString: return tcCameraBackend::eValueString;
    case QMetaType::Bool: return tcCameraBackend::eValueBool;
    default: return tcCameraBackend::eValueNone;
    }
}

// Enum and command attributes are handled as plain integers: eAttrEnum gives Int, which
// variantTypeToImaqdxType turns into eValueU32. An unknown attribute type gives UnknownType, which
// maps on to eValueNone.
int tcCameraData::imaqdxTypeToVariantType(int anAttributeType)
{
    switch (anAttributeType)
    {
    case tcCameraBackend::eAttrU32:
    case tcCameraBackend::eAttrEnum:
    case tcCameraBackend::eAttrCommand: return QMetaType::Int;
    case tcCameraBackend::eAttrI64: return QMetaType::LongLong;
    case tcCameraBackend::eAttrF64: return QMetaType::Double;
    case tcCameraBackend::eAttrString: return QMetaType::QString;
    case tcCameraBackend::eAttrBool: return QMetaType::Bool;
    default: return QMetaType::UnknownType;
    }
}

// The words are joined without padding: 0xb09 and 0x1a2 give "b091a2". openSession compares the
// camera's configured name with this text, so both must use the same unpadded form.
QString tcCameraData::serialText(const tcCameraBackend::tcCameraRecord& arRecord)
{
    return QString::number(arRecord.mnSerialHi, 16) + QString::number(arRecord.mnSerialLo, 16);
}

// When the layer has no text for the code, the status is shown as unsigned hexadecimal, so -1
// becomes "0xffffffff".
QString tcCameraData::errorText(int anStatus) const
{
    std::string cText;
    if (layer()->errorString(anStatus, cText) != 0)
        return QStringLiteral("0x%1").arg(uint32_t(anStatus), 0, 16);
    return QString::fromStdString(cText);
}

// The type arValue has on entry selects the type requested from the layer, so callers must preset
// it, for example with QVariant(int(0)). That one is read as eValueU32 and comes back as a uint.
// On failure arValue keeps its old content, and unlike SetFeature this leaves mnStatus alone.
int tcCameraData::readFeature(const char* apCaller, tcCameraBackend::teValueKind aeKind, const QString& arName,
                              QVariant& arValue)
{
    uint32_t nSession = mnSessionId.load();
    if (nSession == 0)
        return tcCameraBackend::eErrNoCamera;
    int nType = variantTypeToImaqdxType(arValue.userType());
    tcCameraBackend::tcValue cValue;
    int nStatus = layer()->getAttribute(nSession, arName.toLocal8Bit().toStdString(), aeKind, nType, cValue);
    if (nStatus != 0)
    {
        qWarning() << apCaller << arName << arValue << errorText(nStatus);
        return nStatus;
    }
    switch (nType)
    {
    case tcCameraBackend::eValueU32: arValue = QVariant(uint(cValue.mnU32)); break;
    case tcCameraBackend::eValueI64: arValue = QVariant(qulonglong(cValue.mnI64)); break;
    case tcCameraBackend::eValueF64: arValue = QVariant(cValue.mnF64); break;
    case tcCameraBackend::eValueString: arValue = QVariant(QString::fromUtf8(cValue.mcText.c_str())); break;
    case tcCameraBackend::eValueBool: arValue = QVariant(cValue.mbBool); break;
    // Reached when arValue came in with a type that has no value code, such as an empty QVariant.
    default: return tcCameraBackend::eErrBadValueType;
    }
    return 0;
}

int tcCameraData::GetFeature(const QString& arName, QVariant& arValue)
{
    return readFeature("tcCameraData::GetFeature", tcCameraBackend::eKindValue, arName, arValue);
}

int tcCameraData::GetFeatureMin(const QString& arName, QVariant& arValue)
{
    return readFeature("tcCameraData::GetFeatureMin", tcCameraBackend::eKindMinimum, arName, arValue);
}

int tcCameraData::GetFeatureMax(const QString& arName, QVariant& arValue)
{
    return readFeature("tcCameraData::GetFeatureMax", tcCameraBackend::eKindMaximum, arName, arValue);
}

int tcCameraData::GetFeatureIncrement(const QString& arName, QVariant& arValue)
{
    return readFeature("tcCameraData::GetFeatureIncrement", tcCameraBackend::eKindIncrement, arName, arValue);
}

// The type of arValue decides which member of the value is filled and which type code the layer
// gets. The result also goes into mnStatus, except when there is no camera.
int tcCameraData::SetFeature(const QString& arName, const QVariant& arValue)
{
    uint32_t nSession = mnSessionId.load();
    if (nSession == 0)
        return tcCameraBackend::eErrNoCamera;
    int nType = variantTypeToImaqdxType(arValue.userType());
    tcCameraBackend::tcValue cValue;
    switch (nType)
    {
    case tcCameraBackend::eValueU32: cValue.mnU32 = static_cast<uint32_t>(arValue.toInt()); break;
    case tcCameraBackend::eValueI64: cValue.mnI64 = arValue.toLongLong(); break;
    case tcCameraBackend::eValueF64: cValue.mnF64 = arValue.toDouble(); break;
    case tcCameraBackend::eValueString: cValue.mcText = arValue.toString().toLatin1().toStdString(); break;
    case tcCameraBackend::eValueBool: cValue.mbBool = arValue.toBool(); break;
    default: break;
    }
    int nStatus = layer()->setAttribute(nSession, arName.toLocal8Bit().toStdString(), nType, cValue);
    if (nStatus != 0)
        qWarning() << "tcCameraData::SetFeature" << arName << arValue << errorText(nStatus);
    mnStatus = nStatus;
    return nStatus;
}

void tcCameraData::initCamera()
{
    QUOR_DEBUG(1) << "tcCameraData::initCamera" << mcGuid;
    setKey(mcGuid);
}

// The old session is closed before the name is checked, so an empty name still leaves the camera
// disconnected.
int tcCameraData::openCamera()
{
    disconnect();
    if (mcGuid.isEmpty())
        return -1;
    return adoptSession(openSession(mcGuid));
}

tcCameraData::tsOpenResult tcCameraData::openSession(const QString& arGuid)
{
    tsOpenResult cResult;
    // A name such as "cam0" is passed on as it is; anything else is taken as a serial text, so
    // "b091a2" is opened as "UUID:b091a2".
    cResult.mcName = arGuid.startsWith(QLatin1String("cam")) ? arGuid : QStringLiteral("UUID:%1").arg(arGuid);
    cResult.mnStatus = layer()->openCamera(cResult.mcName.toLocal8Bit().toStdString(), cResult.mnSession);
    if (cResult.mnStatus != 0)
        return cResult;
    std::vector<tcCameraBackend::tcCameraRecord> vCameras;
    // The camera is already open here, so a failed listing does not fail the open; the result just
    // carries no record.
    if (layer()->enumerateCameras(vCameras) != 0)
        return cResult;
    qDebug() << "\n\n" << int(vCameras.size()) << "NI Vision cameras found:";
    for (const tcCameraBackend::tcCameraRecord& rRecord : vCameras)
    {
        // A name starting with "cam" never matches, because "m" is not a hexadecimal digit.
        if (serialText(rRecord).compare(arGuid, Qt::CaseInsensitive) == 0)
        {
            cResult.mcInfo = rRecord;
            cResult.mbHasInfo = true;
            break;
        }
    }
    return cResult;
}

int tcCameraData::adoptSession(const tsOpenResult& arOpen)
{
    mnStatus = arOpen.mnStatus;
    if (mnStatus != 0)
    {
        qWarning().noquote() << QStringLiteral("Unable to open camera \"%1\" status = %2 (%3)")
                                    .arg(arOpen.mcName, QString::number(mnStatus.load()), errorText(mnStatus));
        return mnStatus;
    }
    // Must be set before the packet size write, since SetFeature refuses to work with a zero
    // session.
    mnSessionId = arOpen.mnSession;
    QUOR_DEBUG(1) << "Camera open " << "camName=" << arOpen.mcName << "mnSessionId=" << arOpen.mnSession;
    if (arOpen.mbHasInfo)
        mcCameraInfo = arOpen.mcInfo;
    int nStatus = SetFeature(QStringLiteral("PacketSize"), QVariant(int(mnPacketSize)));
    if (nStatus != 0)
        qWarning() << QStringLiteral("Set packet size to %1").arg(mnPacketSize) << errorText(nStatus);
    // SetFeature has overwritten mnStatus by now. A nonzero result here means the packet size was
    // refused, while the session stays open.
    return mnStatus;
}

// Does nothing without a worker, so the paths that stop, restart and disconnect can call it
// freely, even twice in a row.
void tcCameraData::releaseWorker()
{
    if (!mpWorker)
        return;
    mpWorker->stop();
    // deleted in its own thread, after anything still queued for it
    tnThreadSanitizer::release(mpWorker);
    mpWorker->deleteLater();
    mpWorker = nullptr;
}

// Can be called without an open camera and then returns 0. The session id is cleared even if the
// close fails, so the session is not used again.
int tcCameraData::disconnect()
{
    releaseWorker();
    int nResult = 0;
    uint32_t nSession = mnSessionId.load();
    if (nSession != 0)
    {
        nResult = layer()->closeCamera(nSession);
        mnSessionId = 0;
        QUOR_DEBUG(1) << "tcCameraData::disconnect" << "mnSessionId=" << nSession << "rv=" << nResult;
    }
    return nResult;
}

// On failure arCameras is left as it was; on success its old content is replaced.
int tcCameraData::enumerateCameras(QVector<tcCameraBackend::tcCameraRecord>& arCameras)
{
    std::vector<tcCameraBackend::tcCameraRecord> vCameras;
    mnStatus = layer()->enumerateCameras(vCameras);
    if (mnStatus != 0)
        return mnStatus;
    arCameras = QVector<tcCameraBackend::tcCameraRecord>(vCameras.begin(), vCameras.end());
    qDebug() << "\n\n" << arCameras.size() << "NI Vision cameras found:";
    return 0;
}

QString tcCameraData::serialNumber() const
{
    return serialText(mcCameraInfo);
}

// Rounds the wanted rectangle down to the camera's increments, writes it and returns what the
// camera then reports, which may differ from the request. Without a camera the result is a null
// rectangle.
QRect tcCameraData::setROI(const QRect& arRoi)
{
    if (mnSessionId.load() == 0)
        return QRect();
    // Noted before stopAcquire, which clears mpWorker.
    bool bWasAcquiring = mpWorker != nullptr;
    if (bWasAcquiring)
        stopAcquire();
    // With the offsets at zero the new size is not limited by the old position, where a camera
    // ties the largest size to the offset. For the same reason the size is written before the new
    // offsets below.
    SetFeature(QStringLiteral("OffsetX"), QVariant(0));
    SetFeature(QStringLiteral("OffsetY"), QVariant(0));
    const char* vNames[] = {"OffsetX", "OffsetY", "Width", "Height"};
    int vIncrements[4];
    for (int i = 0; i < 4; ++i)
    {
        QVariant cValue(uint(0));
        int nStatus = GetFeatureIncrement(QLatin1String(vNames[i]), cValue);
        if (nStatus != 0)
        {
            qWarning() << "tcCameraData::setROI" << "GetFeatureIncrement" << vNames[i] << errorText(nStatus);
            vIncrements[i] = 4;
        }
        else
            vIncrements[i] = cValue.toInt() == 0 ? 1 : cValue.toInt();
    }
    // Increments are stored offsets first, sizes second, hence the crossed indices. A width of 643
    // with increment 8 becomes 643 - 3 = 640, and an x of 10 with increment 4 becomes 8.
    const int vValues[] = {arRoi.width() - arRoi.width() % vIncrements[2],
                           arRoi.height() - arRoi.height() % vIncrements[3],
                           arRoi.x() - arRoi.x() % vIncrements[0], arRoi.y() - arRoi.y() % vIncrements[1]};
    const char* vWrite[] = {"Width", "Height", "OffsetX", "OffsetY"};
    for (int i = 0; i < 4; ++i)
    {
        int nStatus = SetFeature(QLatin1String(vWrite[i]), QVariant(vValues[i]));
        if (nStatus != 0)
        {
            qWarning() << "tcCameraData::setROI" << errorText(nStatus);
            // The first refused write ends the sequence, but acquisition is still restarted and
            // the actual region read back.
            break;
        }
    }
    if (bWasAcquiring)
        startAcquire();
    QRect cResult = readROI();
    QUOR_DEBUG(1) << "tcCameraData::setROI" << "acROI=" << arRoi << "rv=" << cResult;
    return cResult;
}

// One failed read gives a null rectangle rather than a partly filled one.
QRect tcCameraData::readROI()
{
    const char* vNames[] = {"Width", "Height", "OffsetX", "OffsetY"};
    int vValues[4];
    for (int i = 0; i < 4; ++i)
    {
        QVariant cValue(int(0));
        if (GetFeature(QLatin1String(vNames[i]), cValue) != 0)
            return QRect();
        vValues[i] = cValue.toInt();
    }
    return QRect(vValues[2], vValues[3], vValues[0], vValues[1]);
}

bool tcCameraData::checkStatus(int anStatus, const QString& arMessage)
{
    if (anStatus != 0)
        qWarning() << arMessage << errorText(anStatus);
    return anStatus == 0;
}

bool tcCameraData::startAcquire()
{
    uint32_t nSession = mnSessionId.load();
    if (nSession == 0)
    {
        qWarning() << "tcCameraData::startAcquire" << "startAcquire called when camera not connected!";
        return false;
    }
    // mpWorker is null from here until both layer calls succeed, so a failed start counts as not
    // acquiring.
    releaseWorker();
    QUOR_DEBUG(1) << "tcCameraData::startAcquire" << "mnSessionId=" << nSession;
    // configuring again replaces a configured acquisition (the layer unconfigures first)
    mnStatus = layer()->configureAcquisition(nSession, mbContinuous != 0, mbContinuous ? mnBufferCount : 1);
    if (!checkStatus(mnStatus, QStringLiteral("Unable to configure camera acquire")))
        return false;
    mnStatus = layer()->startAcquisition(nSession);
    if (!checkStatus(mnStatus, QStringLiteral("Unable to start camera acquire")))
        return false;
    mpWorker = new tcIMAQThread(this);
    mpWorker->moveToThread(mpAcqThread);
    // The thread keeps running between acquisitions, and starting it again then has no effect.
    mpAcqThread->start();
    // Signal names given as text are matched at run time, hence the check. If it fails,
    // acquisition goes on but worker errors do not reach the owner.
    if (!QObject::connect(mpWorker, SIGNAL(error(QString)), mpOwner, SIGNAL(error(QString))))
        qWarning() << "tcCameraData::startAcquire" << "Error connecting tcIMAQThread::error";
    // the loop starts 10 ms later; its timer is made in the acquisition thread, so a thread
    // that ends before it fires takes the timer with it
    tcIMAQThread* pWorker = mpWorker;
    // The lambda runs later in the acquisition thread, so it holds its own copy of the pointer;
    // releaseWorker may have cleared mpWorker by then.
    QMetaObject::invokeMethod(mpWorker, tnThreadSanitizer::handOver([pWorker] {
        QTimer::singleShot(10, pWorker, &tcIMAQThread::start);
    }), Qt::QueuedConnection);
    QUOR_DEBUG(1) << "tcCameraData::startAcquire" << "finished... mpWorker->startAcquire called";
    return true;
}

bool tcCameraData::stopAcquire(const QString& arMessage)
{
    releaseWorker();
    // without a camera the layer refuses the session: the status says why
    mnStatus = layer()->unconfigureAcquisition(mnSessionId.load());
    return checkStatus(mnStatus, arMessage);
}

// Removes the frame at the front of the queue, so each one is handed out once. A null image means
// the queue is empty.
QImage tcCameraData::takeImage()
{
    std::lock_guard<std::mutex> cLock(gcImageMutex);
    return mvImages.isEmpty() ? QImage() : mvImages.takeFirst();
}

int tcCameraData::droppedFrames() const
{
    // The counter is a plain integer, so reading it needs the lock too.
    std::lock_guard<std::mutex> cLock(gcImageMutex);
    return mnDroppedFrames;
}
