/*
 * Switches between the running steady clock and a stored instant; one mutex covers the flag and
 * the instant, and a second hold() keeps the instant already stored.
 */
#include "tcSimClock.h"

tcSimClock::tcTimePoint tcSimClock::now() const
{
    std::lock_guard<std::mutex> l(mcMutex);
    return mbHeld ? mtHeldAt : std::chrono::steady_clock::now();
}

void tcSimClock::hold()
{
    std::lock_guard<std::mutex> l(mcMutex);
    if (!mbHeld) {
        mtHeldAt = std::chrono::steady_clock::now();
        mbHeld = true;
    }
}

void tcSimClock::advance(std::chrono::milliseconds anStep)
{
    std::lock_guard<std::mutex> l(mcMutex);
    if (mbHeld)
        mtHeldAt += anStep;
}

bool tcSimClock::isHeld() const
{
    std::lock_guard<std::mutex> l(mcMutex);
    return mbHeld;
}
