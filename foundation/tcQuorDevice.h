#ifndef TCQUORDEVICE_H
#define TCQUORDEVICE_H

#include <QAbstractSocket>
#include <QObject>
#include <QString>

#include "tcDebugSource.h"
#include "tcDeviceStatus.h"
#include "tcSettings.h"

class QWidget;
class tcSettingsWidget;

// Base of every device interface: state, debug and error signals, the enabled flag and
// the operations the main window calls on any device.
class tcQuorDevice : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    tcQuorDevice(const char* apSourceName, QObject* apParent = nullptr);
    ~tcQuorDevice() override;

    virtual QWidget* createControlsWidget(QWidget* apParent) = 0;
    virtual tcSettingsWidget* createSettingsWidget(bool abEditable, QWidget* apParent) = 0;
    virtual void connectIndicator(QWidget* apIndicator);
    virtual void loadSettings(tpSettings apSettings);
    virtual void saveSettings(tpSettings apSettings);
    virtual QString statusText() = 0;
    virtual void setEnabled(bool abEnabled);

    bool isEnabled() const { return mbEnabled; }

    static QString socketStateText(QAbstractSocket::SocketState aeState);

signals:
    void status(tcDeviceStatus::teStatus aeStatus, QString arMsg);
    void debug(QString arMsg);
    void error(QString arMsg);
    void showSettings(QString arName);

private:
    bool mbEnabled;
};

#endif // TCQUORDEVICE_H
