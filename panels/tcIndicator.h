#ifndef TCINDICATOR_H
#define TCINDICATOR_H

#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "tcStatusDisplay.h"

class QAction;

// A device's status light: its icon, greyed and crossed out while the device is disabled,
// a moving dot while it connects, an exclamation mark on alarm or error, blinking on
// request, a short overlay text, the latest status text as tool tip and a menu of actions.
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
    bool dotPhase() const { return mbDotPhase; }
    QString text() const { return mcText; }
    QList<QAction*> actions() const { return mvActions; }

    static void registerMetaType();

    void showStatus(tcDeviceStatus::teStatus aeStatus, const QString& arText) override { setStatus(aeStatus, arText); }

public slots:
    void setStatus(tcIndicator::teStatus aeStatus, QString arText);
    void setDeviceEnabled(bool abEnabled);
    void setWarning(bool abWarning);
    void setBlinking(bool abBlink);
    void setActions(const QList<QAction*>& arActions);
    void setText(const QString& arText);

protected:
    void timerEvent(QTimerEvent* apEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* apEvent) override;
    void paintEvent(QPaintEvent* apEvent) override;
    void contextMenuEvent(QContextMenuEvent* apEvent) override;

private:
    void startTimerIfIdle();
    void stopTimer();
    void paintIcon(QPaintEvent* apEvent);

    QPixmap mcExclaim;
    teStatus meStatus;
    bool mbEnabledLook;
    bool mbWarning;
    bool mbVisiblePhase;
    int mnTimerId;
    QString mcText;
    QList<QAction*> mvActions;
    bool mbDotPhase;
};

#endif // TCINDICATOR_H
