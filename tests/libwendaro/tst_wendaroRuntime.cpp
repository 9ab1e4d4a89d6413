// Timer, text formatting and message-rate statistics on an injected tick.
#include "tcMsgRateStats.h"
#include "tcString.h"
#include "tcTimer.h"
#include "tnPosixTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {
// Shared by all tests of this file and not reset between them, so a test that depends on the time
// sets it first.
std::atomic<uint32_t> gnTick{0};
uint32_t fakeTick() { return gnTick; }

class WendaroRuntime : public ::testing::Test
{
protected:
    void SetUp() override { tnPosixTime::setTickSource(fakeTick); }
    // Takes the fake tick out again, so that code run after the test does not stay on a clock that
    // stands still.
    void TearDown() override { tnPosixTime::setTickSource(nullptr); }
};
} // namespace

TEST_F(WendaroRuntime, TimerClampAndWrap)
{
    gnTick = 1000;
    tcTimer t;
    EXPECT_FALSE(t.expired());   // not started
    // The request is cut to 86400000 ms, which is 24 hours.
    t.start(100000000);
    EXPECT_EQ(t.deadline(), 1000u + 86400000u);

    // The tick is 0xFFFFFFF6, and adding 10 wraps the deadline to 0. Comparing tick and deadline
    // directly would report the timer as expired at once, so the check has to work on their
    // wrapped difference.
    gnTick = 0xFFFFFFFFu - 9;   // 10 ms before the tick wraps
    t.start(10);
    uint32_t remaining = 0;
    EXPECT_FALSE(t.expired(&remaining));
    EXPECT_EQ(remaining, 10u);
    gnTick = 0xFFFFFFFFu;
    EXPECT_FALSE(t.expired());
    gnTick = 0;   // wrapped: the deadline has just passed
    EXPECT_TRUE(t.expired());
    gnTick = 5000;
    EXPECT_TRUE(t.expired());
}

TEST_F(WendaroRuntime, FormatGrowsAndDottedAddress)
{
    int tries = 0;
    std::string big(1000, 'x');
    const std::string text = tcString::format("%s", big.c_str());
    EXPECT_EQ(text, big);
    // vformat takes a va_list, which can only be made inside a variadic function; this lambda
    // serves as one and leaves the number of attempts in tries.
    auto tryFormat = [&](const char* f, ...) {
        va_list a;
        va_start(a, f);
        std::string s = tcString::vformat(f, a, &tries);
        va_end(a);
        return s;
    };
    EXPECT_EQ(tryFormat("%s", big.c_str()).size(), 1000u);
    EXPECT_EQ(tries, 3);   // 400, 800, 1600
    EXPECT_EQ(tryFormat(""), "");
    // The highest byte comes first: C0, A8, 00, 01 give 192, 168, 0, 1.
    EXPECT_EQ(tcString::dottedAddress(0xC0A80001u), "192.168.0.1");
}

TEST_F(WendaroRuntime, RateStatistics)
{
    gnTick = 5000;
    tcMsgRateStats s;
    // One message in each second, with the tick moved on after each count, so the last message
    // already lies in a finished second when the rate is read.
    for (int i = 0; i < 20; ++i) {
        s.count(tcMsgRateStats::eOtg);
        gnTick += 1000;
    }
    EXPECT_FLOAT_EQ(s.rate(tcMsgRateStats::eOtg), 1.0f);

    tcMsgRateStats burst;
    for (int i = 0; i < 30; ++i)
        burst.count(tcMsgRateStats::eRaw);
    EXPECT_FLOAT_EQ(burst.rate(tcMsgRateStats::eRaw), 0.0f);   // the second in progress never counts
    // The 30 messages are averaged over 15 seconds, which gives 2.0 for as long as their second is
    // in the window. The eAll counts move the time on without adding to eRaw.
    for (int k = 0; k < 15; ++k) {
        gnTick += 1000;
        burst.count(tcMsgRateStats::eAll);
        EXPECT_FLOAT_EQ(burst.rate(tcMsgRateStats::eRaw), 2.0f) << k;
    }
    // The sixteenth step pushes the burst's second out of the window, and the rate drops from 2 to
    // 0 in one go.
    gnTick += 1000;
    burst.count(tcMsgRateStats::eAll);
    EXPECT_FLOAT_EQ(burst.rate(tcMsgRateStats::eRaw), 0.0f);

    // A long silence (or a tick that went backwards) clears everything at once.
    gnTick += 100000;
    burst.count(tcMsgRateStats::eAll);
    EXPECT_FLOAT_EQ(burst.rate(tcMsgRateStats::eAll), 0.0f);
    gnTick -= 50000;
    burst.count(tcMsgRateStats::eAll);
    EXPECT_FLOAT_EQ(burst.rate(tcMsgRateStats::eAll), 0.0f);
    // An index far outside the kinds used above must give 0.
    EXPECT_FLOAT_EQ(burst.rate(99), 0.0f);
}
