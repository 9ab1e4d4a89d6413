/*
 * Reads the system's local date and time afresh on each call.
 */
#include "tcClock.h"

tcClock::~tcClock() = default;

QDateTime tcClock::now() const
{
    return QDateTime::currentDateTime();
}
