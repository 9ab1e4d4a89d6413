/*
 * Tells by unsigned subtraction whether a deadline on the wrapping tick has passed.
 */
#include "tcTimer.h"

#include "tnPosixTime.h"

void tcTimer::start(uint32_t anMs)
{
    if (anMs > kMaxMs)
        anMs = kMaxMs;
    mnDeadline = tnPosixTime::tickMs() + anMs;
    mbEnabled = true;
}

bool tcTimer::expired(uint32_t* apRemaining) const
{
    uint32_t remaining = 0;
    bool result = false;
    if (mbEnabled) {
        remaining = mnDeadline - tnPosixTime::tickMs();
        // One millisecond late, the difference wraps to 4294967295, far above kMaxMs; the cap in
        // start() keeps pending deadlines below that.
        result = remaining == 0 || remaining > kMaxMs;
    }
    if (apRemaining)
        *apRemaining = result ? 0 : remaining;
    return result;
}
