#ifndef TCSIMCLOCK_H
#define TCSIMCLOCK_H

#include <chrono>
#include <mutex>

// The time of a simulated device (no Qt). It runs with the steady clock until a test
// holds it; from then on it stands still and moves only when the test advances it, so
// whatever the device does over time (motion, heating) happens exactly when the test
// says and not at the pace of a busy machine. Thread-safe.
class tcSimClock
{
public:
    using tcTimePoint = std::chrono::steady_clock::time_point;

    tcTimePoint now() const;
    // Stops the clock at its current time.
    void hold();
    // Moves a held clock on by anStep (a running clock is not changed).
    void advance(std::chrono::milliseconds anStep);
    bool isHeld() const;

private:
    mutable std::mutex mcMutex;
    bool mbHeld = false;
    tcTimePoint mtHeldAt;
};

#endif // TCSIMCLOCK_H
