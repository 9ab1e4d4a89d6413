#ifndef TCSIMAXIS_H
#define TCSIMAXIS_H

#include "tcSimClock.h"

// One simulated stage axis that moves at a finite speed: a move takes
// distance / speed seconds of its controller's clock (real time unless the
// test holds that clock), and the position in between is interpolated.
// Not thread-safe; the simulated controllers guard it.
class tcSimAxis
{
public:
    tcSimAxis(double anMin = 0.0, double anMax = 25.0) : mnMin(anMin), mnMax(anMax) {}

    // The clock the axis moves by (its controller's); the axis stands where it is.
    void setClock(const tcSimClock *apClock);

    double position() const;
    bool isMoving() const;
    // Starts a move; false (and no motion) when the target lies outside the travel.
    bool moveTo(double anTarget);
    void stopHere();
    void setPosition(double anPosition);
    void setSpeed(double anMmPerS) { mnSpeed = anMmPerS > 0.001 ? anMmPerS : 0.001; }
    double speed() const { return mnSpeed; }
    double target() const { return mnTo; }
    bool inTravel(double anPosition) const { return anPosition >= mnMin && anPosition <= mnMax; }

private:
    tcSimClock::tcTimePoint now() const;

    double mnMin;
    double mnMax;
    double mnFrom = 0.0;
    double mnTo = 0.0;
    double mnSpeed = 1.0;
    const tcSimClock *mpClock = nullptr;
    tcSimClock::tcTimePoint mtStart = std::chrono::steady_clock::now();
};

#endif // TCSIMAXIS_H
