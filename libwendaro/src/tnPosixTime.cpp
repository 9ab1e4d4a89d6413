#include "tnPosixTime.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<uint32_t (*)()> gpSource{nullptr};
}

uint32_t tnPosixTime::tickMs()
{
    if (auto source = gpSource.load())
        return source();
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

uint32_t tnPosixTime::tickSeconds()
{
    if (auto source = gpSource.load())
        return source() / 1000u;
    // Read for every frame received: whole seconds need no fine clock, and the coarse one
    // costs a fraction of it.
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return uint32_t(uint64_t(ts.tv_sec));
}

void tnPosixTime::sleepMs(uint32_t anMs)
{
    timespec ts{time_t(anMs / 1000u), long(anMs % 1000u) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0) {
    }
}

void tnPosixTime::setTickSource(uint32_t (*apSource)()) { gpSource = apSource; }
