// Transport reassembly of one message from its blocks.
#include "tcTransportTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
std::vector<uint8_t> block(uint32_t anIdWord, uint16_t anTransfer, uint16_t anIndex, uint16_t anCount,
                           const std::vector<uint8_t>& acData, int anClaimedBytes = -1)
{
    std::vector<uint8_t> b(14 + acData.size(), 0);
    const uint16_t bytes = uint16_t(anClaimedBytes < 0 ? int(acData.size()) : anClaimedBytes);
    std::memcpy(b.data(), &anIdWord, 4);
    std::memcpy(b.data() + 6, &anTransfer, 2);
    std::memcpy(b.data() + 8, &anIndex, 2);
    std::memcpy(b.data() + 10, &anCount, 2);
    std::memcpy(b.data() + 12, &bytes, 2);
    if (!acData.empty())
        std::memcpy(b.data() + 14, acData.data(), acData.size());
    return b;
}

bool feed(tcTransportTransfer& t, const std::vector<uint8_t>& b)
{
    const auto parsed = tcTransportTransfer::parseBlock(tcWireView(b.data(), b.size()));
    if (parsed.index == 0) {
        t.begin(parsed);
        return t.active();
    }
    return t.append(parsed);
}
} // namespace

TEST(WendaroTransport, InOrderOutOfOrderAndRestart)
{
    const uint32_t id = (0xA7u << 24) | 30u;
    const std::vector<uint8_t> d0(10, 1), d1(10, 2), d2(10, 3);
    tcTransportTransfer t;
    EXPECT_FALSE(feed(t, block(id, 4, 1, 3, d1)));   // no transfer yet
    feed(t, block(id, 4, 0, 3, d0));
    EXPECT_FALSE(feed(t, block(id, 4, 2, 3, d2)));   // waits for block 1
    EXPECT_FALSE(feed(t, block(id, 5, 1, 3, d1)));   // foreign transfer id
    EXPECT_FALSE(feed(t, block(id + 1, 4, 1, 3, d1)));
    EXPECT_TRUE(feed(t, block(id, 4, 1, 3, d1)));
    EXPECT_FALSE(t.complete());
    EXPECT_TRUE(feed(t, block(id, 4, 2, 3, d2)));
    ASSERT_TRUE(t.complete());
    ASSERT_EQ(t.received(), 30u);
    EXPECT_EQ(t.data()[25], 3);

    // A second block 0 starts over; a one-block transfer completes at once.
    feed(t, block(id, 4, 0, 3, d0));
    feed(t, block((0xA9u << 24) | 10u, 9, 0, 1, d0));
    EXPECT_TRUE(t.complete());
    EXPECT_EQ(t.innerId(), 0xA9);
}

TEST(WendaroTransport, HostileBlockHeaders)
{
    tcTransportTransfer t;
    // Count 65535 with a tiny inner length reserves only what the length announces.
    feed(t, block((0xA7u << 24) | 8u, 1, 0, 65535, std::vector<uint8_t>(8, 0)));
    EXPECT_TRUE(t.active());
    EXPECT_EQ(t.received(), 8u);
    // Data beyond the announced inner length is accepted as a block but not kept.
    EXPECT_TRUE(feed(t, block((0xA7u << 24) | 8u, 1, 1, 65535, std::vector<uint8_t>(4, 0))));
    EXPECT_EQ(t.received(), 8u);
    EXPECT_EQ(t.blocksReceived(), 2);
    // A last block padded past the inner length still completes the message.
    tcTransportTransfer padded;
    std::vector<uint8_t> data(20, 9);
    feed(padded, block((0xA7u << 24) | 12u, 2, 0, 1, data));
    ASSERT_TRUE(padded.complete());
    EXPECT_EQ(padded.received(), 12u);
    // A byte count larger than the frame carries is refused (no stale bytes).
    tcTransportTransfer u;
    feed(u, block((0xA7u << 24) | 100u, 1, 0, 2, std::vector<uint8_t>(10, 0), 50));
    EXPECT_EQ(u.received(), 0u);
    // More than 16320 bytes in one block is refused.
    tcTransportTransfer v;
    feed(v, block((0xA7u << 24) | 20000u, 1, 0, 2, std::vector<uint8_t>(16321, 0)));
    EXPECT_EQ(v.received(), 0u);
    // A block 0 with count 0 starts nothing; a header shorter than 14 bytes is no block.
    tcTransportTransfer w;
    feed(w, block((0xA7u << 24) | 8u, 1, 0, 0, {}));
    EXPECT_FALSE(w.active());
    std::vector<uint8_t> shortHeader(10, 0);
    EXPECT_FALSE(tcTransportTransfer::parseBlock(tcWireView(shortHeader.data(), shortHeader.size())).valid);
}
