#ifndef TCDEVICESTATUS_H
#define TCDEVICESTATUS_H

#include <QMetaType>

// A device's state as its status light shows it. Devices report it with their status
// signal; the status indicator (tcIndicator::teStatus) shows it.
class tcDeviceStatus
{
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

    // Registers the type under "tcDeviceStatus::teStatus" and "tcIndicator::teStatus".
    static void registerMetaType();
};

Q_DECLARE_METATYPE(tcDeviceStatus::teStatus)

#endif // TCDEVICESTATUS_H
