#ifndef TCINDICATOR_H
#define TCINDICATOR_H

#include <QLabel>
#include <QSize>
#include <QString>

// A device's status light: its icon, greyed while the device is disabled, blinking while it
// connects, marked on alarm or error, with the latest status text as tool tip.
class tcIndicator : public QLabel
{
    Q_OBJECT
public:
    enum teStatus
    {
        eDisabled = 0,
        eConnecting = 1,
        eConnected = 2,
        eDisconnected = 3,
        eAlarm = 4,
        eError = 5
    };
    Q_ENUM(teStatus)

    explicit tcIndicator(const QString& arPicture = QString(), const QSize& arMaxSize = QSize(), QWidget* apParent = nullptr);
    ~tcIndicator() override;

    teStatus status() const { return meStatus; }
    bool isActive() const { return mbEnabledLook; }
    bool isFailed() const { return mbWarning; }
    bool isBlinking() const { return mnTimerId != 0; }
    bool isVisiblePhase() const { return mbVisiblePhase; }

    static void registerMetaType();

public slots:
    void setStatus(tcIndicator::teStatus aeStatus, QString arText);
    void setBlinking(bool abBlink);

protected:
    void timerEvent(QTimerEvent* apEvent) override;
    void paintEvent(QPaintEvent* apEvent) override;

private:
    teStatus meStatus;
    bool mbEnabledLook;
    bool mbWarning;
    bool mbVisiblePhase;
    int mnTimerId;
    bool mbDotPhase;
};

Q_DECLARE_METATYPE(tcIndicator::teStatus)

#endif // TCINDICATOR_H
