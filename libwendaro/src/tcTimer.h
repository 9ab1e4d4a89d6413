// Deadline timer on the wrapping millisecond tick; deadlines are at most one day ahead.
#ifndef TCTIMER_H
#define TCTIMER_H

#include <cstdint>

class tcTimer
{
public:
    static constexpr uint32_t kMaxMs = 86400000u;

    void start(uint32_t anMs);
    bool expired(uint32_t* apRemaining = nullptr) const;
    bool enabled() const { return mbEnabled; }
    uint32_t deadline() const { return mnDeadline; }

private:
    bool mbEnabled = false;
    uint32_t mnDeadline = 0;
};

#endif // TCTIMER_H
