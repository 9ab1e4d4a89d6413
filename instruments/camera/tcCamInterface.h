#ifndef TCCAMINTERFACE_H
#define TCCAMINTERFACE_H

#include <QImage>
#include <QRect>
#include <QString>
#include <QThreadPool>
#include <QVariant>
#include <QVector>

#include "tcCameraData.h"
#include "tcCameraInfo.h"
#include "tcQuorDevice.h"

class QRunnable;
class tcCameraControls;

// The camera device: opens one GigE Vision or USB3 Vision camera, applies the "camera"
// settings group, gives access to its attributes, region of interest and mirroring, and
// runs the acquisition whose frames wait in a queue of at most 10 for takeImage.
// Lives in the GUI thread; the acquisition worker has a thread of its own, and the attempts
// of the auto-connect (camera discovery and open) and the camera scans run in the camera's
// own pool, so they never hold up the GUI thread; the interface waits for them before the
// camera goes away.
class tcCamInterface : public tcQuorDevice
{
    Q_OBJECT
public:
    // The program's camera, made at the first call. It is destroyed as the application object
    // goes (before it is gone), so the acquisition thread and the pool have ended by then.
    static tcCamInterface* instance();

    tcCamInterface();
    ~tcCamInterface() override;

    int connectCamera(const QString& arName, bool abAutoConnect);
    // The same request answered without waiting: the camera is looked for and opened in the
    // camera's pool, and the outcome arrives as connected() and status(). False, with the
    // reason, when there is nothing to open (no camera named, or the camera is disabled);
    // true when an attempt is under way or the named camera is open already.
    bool requestConnect(const QString& arName, bool abAutoConnect, QString* apWhyNot = nullptr);
    void setAutoConnect(bool abOn);
    // Whether an automatic connection is due: its timer runs or its attempt is under way.
    bool isAutoConnectPending() const;
    bool isAcquiring() const;
    uint32_t sessionId() const;
    bool startAcquisition();
    bool stopAcquisition();
    QImage takeImage();

    QRect setROI(const QRect& arRoi);
    bool flipX() const;
    bool flipY() const;
    void setFlipX(bool abOn);
    void setFlipY(bool abOn);

    int getFeature(const QString& arName, QVariant& arValue);
    int getFeatureMin(const QString& arName, QVariant& arValue);
    int getFeatureMax(const QString& arName, QVariant& arValue);
    int getFeatureIncrement(const QString& arName, QVariant& arValue);
    int setFeature(const QString& arName, const QVariant& arValue);

    QString errorText(int anStatus) const;
    QString lastErrorText() const;
    QVector<tcCameraInfo> cameraList();

    // Runs a job that uses this camera (a camera scan) in the camera's own pool, which the
    // interface waits for before it goes away. The pool deletes jobs set to auto-delete.
    void startJob(QRunnable* apJob);

    // The camera's state, for diagnostics and tests.
    tcCameraData* cameraData() const { return mpCamData; }

    static int variantTypeToImaqdxType(int anVariantType);
    static int imaqdxTypeToVariantType(int anAttributeType);

    // Opens a new camera controls window over every attribute (top level without a parent,
    // deleted when closed), titled "CamData Camera Settings..."; attribute writes in it need
    // expert mode. With the camera disabled or not open, or when the attributes cannot be
    // enumerated, no window opens and null is returned, with the reason for the operator.
    tcCameraControls* showControls(QWidget* apParent = nullptr, bool abExpert = false, QString* apWhyNot = nullptr);

    QWidget* createControlsWidget(QWidget* apParent) override;
    tcSettingsWidget* createSettingsWidget(bool abEditable, QWidget* apParent) override;
    void loadSettings(tpSettings apSettings) override;
    void saveSettings(tpSettings apSettings) override;
    QString statusText() override;
    void setEnabled(bool abEnabled) override;

signals:
    void connected(bool abConnected);
    void sig_imageReady();

public slots:
    void continueAcq();

protected slots:
    void connectInternal();
    void OnConnectInternal(bool abConnected);
    // An auto-connect attempt: the camera is looked for and opened in the camera's pool.
    void slot_autoConnect();

private:
    void beginConnect();
    // Closes the camera and opens mcGuid in the pool; an attempt still under way is
    // superseded (what it opens is closed again).
    void startAttempt();
    void finishConnect(int anStatus);
    void finishAutoConnect(quint64 anAttempt, const tcCameraData::tsOpenResult& arOpen);
    void cancelAutoConnect();
    static void destroyInstance();

    tcCameraData* mpCamData;
    QThreadPool mcPool;
    quint64 mnAttempt = 0;          // the attempt in flight (automatic or asked for), when mbAttemptPending
    bool mbAttemptPending = false;
};

#endif // TCCAMINTERFACE_H
