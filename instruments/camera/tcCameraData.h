#ifndef TCCAMERADATA_H
#define TCCAMERADATA_H

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QVector>
#include <atomic>

#include "tcCameraBackend.h"
#include "tcDebugSource.h"

class QObject;
class QThread;
class QTimer;
class tcIMAQThread;

// State and operations of the one camera: its session, attributes, region of interest,
// acquisition and frame queue. Lives in the GUI thread; the acquisition worker reads the
// session and the vertical mirror flag and fills the frame queue under gcImageMutex.
class tcCameraData : public tcDebugSource
{
    friend class tcCamInterface;
    friend class tcIMAQThread;

public:
    // What opening a camera by name gave: the layer's status, the session and, when the
    // camera list has it, the camera's record.
    struct tsOpenResult
    {
        QString mcName;
        int32_t mnStatus = -1;
        uint32_t mnSession = 0;
        bool mbHasInfo = false;
        tcCameraBackend::tcCameraRecord mcInfo {};
    };

    explicit tcCameraData(QObject* apOwner);
    ~tcCameraData() override;

    int GetFeature(const QString& arName, QVariant& arValue);
    int GetFeatureMin(const QString& arName, QVariant& arValue);
    int GetFeatureMax(const QString& arName, QVariant& arValue);
    int GetFeatureIncrement(const QString& arName, QVariant& arValue);
    int SetFeature(const QString& arName, const QVariant& arValue);

    void initCamera();
    int openCamera();
    // The layer's part of an open (discovery, open, camera record): safe in any thread.
    static tsOpenResult openSession(const QString& arGuid);
    // Takes an opened session as the camera's (or reports the failed open); the status of
    // the open, or of the packet size write that follows it.
    int adoptSession(const tsOpenResult& arOpen);
    int disconnect();
    int enumerateCameras(QVector<tcCameraBackend::tcCameraRecord>& arCameras);
    QString serialNumber() const;

    QRect setROI(const QRect& arRoi);
    QRect readROI();
    bool startAcquire();
    bool stopAcquire(const QString& arMessage = QStringLiteral("IMAQdxUnconfigureAcquisition"));
    bool checkStatus(int anStatus, const QString& arMessage);
    QImage takeImage();

    QString errorText(int anStatus) const;
    uint32_t sessionId() const { return mnSessionId.load(); }
    tcIMAQThread* worker() const { return mpWorker; }
    int droppedFrames() const;

    // Value type code of a QVariant type (-1: none) and the QVariant type an attribute
    // type is read in.
    static int variantTypeToImaqdxType(int anVariantType);
    static int imaqdxTypeToVariantType(int anAttributeType);
    // The serial text of a camera record: both serial words in lower-case hexadecimal.
    static QString serialText(const tcCameraBackend::tcCameraRecord& arRecord);

private:
    int readFeature(const char* apCaller, tcCameraBackend::teValueKind aeKind, const QString& arName,
                    QVariant& arValue);
    void releaseWorker();
    static tcCameraBackend* layer() { return tcCameraBackend::instance(); }

    QObject* mpOwner;
    tcCameraBackend::tcCameraRecord mcCameraInfo;
    QString mcGuid;
    QTimer* mpAutoConnectTimer;
    std::atomic<int32_t> mnStatus;
    std::atomic<uint32_t> mnSessionId;
    uint32_t mbContinuous;
    uint32_t mnBufferCount;
    QList<QImage> mvImages;
    int32_t mnMaxImages;
    int32_t mnDroppedFrames;
    QThread* mpAcqThread;
    tcIMAQThread* mpWorker;
    bool mbFlipX;
    std::atomic<bool> mbFlipY;
    int32_t mnPacketSize;
};

#endif // TCCAMERADATA_H
