#ifndef TCXYCTRLINTERFACE_H
#define TCXYCTRLINTERFACE_H

#include "tcQuorDevice.h"
#include "tcXYDirection.h"

#include <QHash>
#include <QPointF>
#include <QSharedPointer>
#include <QStringList>

class QThreadPool;
class tcXYCtrlConfig;
class tcXyCtlrWorker;

// The XY stage: one ESP301 controller (one port, both axes) or two CONEX
// controllers (X on the first port, Y on the second). The interface builds the
// command lines, queues them on its controller workers and turns their replies
// into the position (mm), motor activity and error signals. It never blocks:
// every exchange runs on the workers' threads.
//
// The workers run on a thread pool of their own (workerPool()), not on Qt's
// global pool: each holds a thread for as long as it runs, and the global pool's
// threads are needed by the gauge connector, the circle finder and the scanner.
class tcXYCtrlInterface : public tcQuorDevice
{
    Q_OBJECT
public:
    enum teType : int { eESP301 = 0, eConex = 1 };   // other values from the settings start no worker
    Q_ENUM(teType)
    using teDirection = tcXYDirection::teDirection;
    static constexpr teDirection eXMinus = tcXYDirection::eXMinus;
    static constexpr teDirection eXPlus = tcXYDirection::eXPlus;
    static constexpr teDirection eYMinus = tcXYDirection::eYMinus;
    static constexpr teDirection eYPlus = tcXYDirection::eYPlus;

    explicit tcXYCtrlInterface(QObject *apParent = nullptr);
    ~tcXYCtrlInterface() override;

    QWidget *createControlsWidget(QWidget *apParent) override;
    tcSettingsWidget *createSettingsWidget(bool abEditable, QWidget *apParent) override;
    void loadSettings(tpSettings apSettings) override;
    QString statusText() override;
    void setEnabled(bool abEnabled) override;

    // Whether the stage's axes are swapped against the camera's: moveTo then gives X the
    // target's Y and Y its X. Process-wide; the camera-to-stage mapping sets it when it loads.
    static void setAxesSwapped(bool abSwapped);
    static bool axesSwapped();

    void reconnect(bool abRestart);
    QString statusHtml();
    bool isConnected() const;
    bool isEnabled() const;
    bool motorStates(bool *apXOn, bool *apYOn) const;
    int moveTimeout() const;
    float xPos() const;
    float yPos() const;
    double xLimit() const;
    double yLimit() const;
    double backlash(int anAxis) const;
    QString axisId(int anAxis) const;
    // The configured serial port names (empty settings left out).
    QStringList ports() const;
    // Every port the controller type needs is named.
    bool isConfigured() const;
    void sendCommand(QString arCmd, int anWorker);
    void setSpeed(int anSpeed);
    void setPolling(bool abOn);
    bool periodicStatus() const;
    void resetControllers();
    bool loadInitCmds(const QString &arPath);
    QStringList initCmds() const;

    // Longest wait of a move on the controller before the worker gives up and
    // reopens its port (60 s); applies to workers made afterwards.
    void setWaitLimit(int anMs);
    // Longest wait for one reply of a controller (30 ms); applies to workers made afterwards.
    void setReadTimeout(int anMs);
    // The pool the controller workers run on.
    static QThreadPool *workerPool();

    QString formatCommand(int anAxis, const QString &arMnemonic, double anValue) const;
    QString formatCommand(int anAxis, const QString &arMnemonic, int anValue) const;
    QString appendWaitCommand(QString arCmd, const QString &arWait) const;

public slots:
    int Connect();
    void move(tcXYCtrlInterface::teDirection aeDir, float anMM);
    void moveXToPos(float anPosition);
    void moveYToPos(float anPosition);
    void moveTo(QPointF acPos);
    tcXYCtrlInterface::teType controllerType() const;

signals:
    void connected(bool connected);
    void position(QPointF acPos);
    void result(QString arCmd, QString arResult);
    void xyStatus(uchar anByte);
    void motorOn(int anCh, bool abOn);

private slots:
    void onIoStatus(int anCh, QString arCmd, QString arResult, int anStatus);
    void onConnectInternal(bool abConnected);
    void onWorkerMotorOn(int anCh, bool abOn);
    void onWorkerError(QString arMsg);

private:
    void startWorkers();
    void stopWorkers();
    tcXyCtlrWorker *currentWorker(QObject *apSender) const;
    void onESP301IoStatus(int anCh, QString arCmd, QString arResult);
    void onConexIoStatus(int anCh, QString arCmd, QString arResult);
    void queueEsp301Init();
    void queueConexInit(tcXyCtlrWorker *apWorker, bool abReopened);
    void sendConexRouted(const QString &arCmd, int anOnlyWorker);
    bool targetAllowed(const char *apWhere, float anPosition, float anLimit);
    // A disabled stage answers a move at once with the position (a target that is no
    // number is refused and the unchanged position echoed), so no caller waits in vain.
    void echoDisabledMove(double &arAxis, float anPosition);
    void checkReference(int anChannel, int anState);

    QSharedPointer<tcXYCtrlConfig> mpConfig;
    QHash<tcXyCtlrWorker *, int> mvOpenings;   // port openings per running worker
    bool mvCheckReference[2] = {false, false};  // CONEX channel reopened: home only if not referenced
    int mnWaitLimitMs = 60000;
    int mnReadTimeoutMs = 30;
};

#endif // TCXYCTRLINTERFACE_H
