#ifndef TCSTATUSDISPLAY_H
#define TCSTATUSDISPLAY_H

#include <QString>

#include "tcDeviceStatus.h"

// A widget that shows a device's status (the status indicator). tcQuorDevice::connectIndicator
// feeds it the device's status signal.
class tcStatusDisplay
{
public:
    virtual ~tcStatusDisplay();

    virtual void showStatus(tcDeviceStatus::teStatus aeStatus, const QString& arText) = 0;
};

#endif // TCSTATUSDISPLAY_H
