#ifndef TCINDICATOR_H
#define TCINDICATOR_H

#include <QLabel>
#include <QSize>
#include <QString>

#include "tcStatusDisplay.h"

// A device's status light: its icon, greyed while the device is disabled, blinking while it
// connects, marked on alarm or error, with the latest status text as tool tip.
class tcIndicator : public QLabel, public tcStatusDisplay
{
    Q_OBJECT
public:
    using teStatus = tcDeviceStatus::teStatus;
    static constexpr teStatus eDisabled = tcDeviceStatus::eDisabled;
    static constexpr teStatus eConnecting = tcDeviceStatus::eConnecting;
    static constexpr teStatus eConnected = tcDeviceStatus::eConnected;
    static constexpr teStatus eDisconnected = tcDeviceStatus::eDisconnected;
    static constexpr teStatus eAlarm = tcDeviceStatus::eAlarm;
    static constexpr teStatus eError = tcDeviceStatus::eError;

    explicit tcIndicator(const QString& arPicture = QString(), const QSize& arMaxSize = QSize(), QWidget* apParent = nullptr);
    ~tcIndicator() override;

    teStatus status() const { return meStatus; }
    bool isActive() const { return mbEnabledLook; }
    bool isFailed() const { return mbWarning; }
    bool isBlinking() const { return mnTimerId != 0; }
    bool isVisiblePhase() const { return mbVisiblePhase; }

    static void registerMetaType();

    void showStatus(tcDeviceStatus::teStatus aeStatus, const QString& arText) override { setStatus(aeStatus, arText); }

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

#endif // TCINDICATOR_H
