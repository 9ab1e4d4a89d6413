// Millisecond tick of the library: CLOCK_MONOTONIC truncated to 32 bits, so it
// wraps like a system tick counter. Tests may install their own tick source.
#ifndef TNPOSIXTIME_H
#define TNPOSIXTIME_H

#include <cstdint>

namespace tnPosixTime
{
uint32_t tickMs();
// Whole seconds of the monotonic clock (of the tick source when one is installed).
uint32_t tickSeconds();
void sleepMs(uint32_t anMs);
// Replaces the tick source (null restores the monotonic clock). For tests only.
void setTickSource(uint32_t (*apSource)());
}

#endif // TNPOSIXTIME_H
