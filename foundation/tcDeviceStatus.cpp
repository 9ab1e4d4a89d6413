/*
 * Registers the status enum with Qt under two names, so queued signals can carry it under either.
 */
#include "tcDeviceStatus.h"

void tcDeviceStatus::registerMetaType()
{
    qRegisterMetaType<tcDeviceStatus::teStatus>("tcDeviceStatus::teStatus");
    qRegisterMetaType<tcDeviceStatus::teStatus>("tcIndicator::teStatus");
}
