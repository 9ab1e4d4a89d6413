/*
 * Computes the axis position on demand from a start point, a target and a start time, so no timer
 * or thread moves the axis.
 */
#include "tcSimAxis.h"

#include <cmath>

double tcSimAxis::position() const
{
    const double lnElapsed = std::chrono::duration<double>(now() - mtStart).count();
    const double lnDistance = std::fabs(mnTo - mnFrom);
    const double lnTravelled = mnSpeed * lnElapsed;
    // Returning mnTo itself, not a computed sum, lets isMoving() compare doubles exactly.
    if (lnTravelled >= lnDistance)
        return mnTo;
    return mnFrom + (mnTo > mnFrom ? lnTravelled : -lnTravelled);
}

bool tcSimAxis::isMoving() const
{
    return position() != mnTo;
}

bool tcSimAxis::moveTo(double anTarget)
{
    if (!std::isfinite(anTarget) || !inTravel(anTarget))
        return false;
    // Read before mnTo and mtStart change, so a move begun during another starts from the point
    // reached.
    mnFrom = position();
    mnTo = anTarget;
    mtStart = now();
    return true;
}

void tcSimAxis::stopHere()
{
    setPosition(position());
}

void tcSimAxis::setPosition(double anPosition)
{
    mnFrom = mnTo = anPosition;
    mtStart = now();
}

void tcSimAxis::setClock(const tcSimClock *apClock)
{
    const double lnHere = position();
    mpClock = apClock;
    setPosition(lnHere);
}

tcSimClock::tcTimePoint tcSimAxis::now() const
{
    return mpClock ? mpClock->now() : std::chrono::steady_clock::now();
}
