// Frame parser: framing, resynchronisation, version checks and resets.
#include "tcWendaroIddParser.h"
#include "tnWendaroProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Feeds hand-built byte streams to the frame parser and compares the frames it hands on. A frame
// has 8 header bytes, 'M', 'H', id, sequence, major, minor and the payload length with its low
// byte first, followed by the payload. frame() builds one, cat() joins several into a stream, and
// tcRecordingParser keeps a copy of each frame passed to onMessage(). The tests vary the contents,
// the size of the pieces and the moment of a reset. The last one checks the table of message names
// and versions.
std::vector<uint8_t> frame(uint8_t anId, uint8_t anMajor, const std::vector<uint8_t>& acPayload, uint8_t anMinor = 0)
{
    std::vector<uint8_t> f = {'M', 'H', anId, 7, anMajor, anMinor, uint8_t(acPayload.size() & 0xFF),
                              uint8_t(acPayload.size() >> 8)};
    f.insert(f.end(), acPayload.begin(), acPayload.end());
    return f;
}

class tcRecordingParser : public tcWendaroIddParser
{
public:
    std::vector<std::vector<uint8_t>> mvFrames;

protected:
    void onMessage(const uint8_t* apFrame) override
    {
        // Length bytes 0x3C 0x00 mean 60 payload bytes, so 68 are copied. The copy is needed
        // because the pointer may lead into the buffer of the current feed.
        const size_t n = 8 + (apFrame[6] | (size_t(apFrame[7]) << 8));
        mvFrames.emplace_back(apFrame, apFrame + n);
    }
};

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> al)
{
    std::vector<uint8_t> all;
    for (const auto& v : al)
        all.insert(all.end(), v.begin(), v.end());
    return all;
}

} // namespace

TEST(WendaroParser, FrameSplitAtEveryPositionGivesOneMessage)
{
    const auto f = frame(0x91, 1, std::vector<uint8_t>(60, 0xAB));
    // Runs from 0 to 68 inclusive, so at both ends one of the two feeds is empty and must change
    // nothing.
    for (size_t cut = 0; cut <= f.size(); ++cut) {
        tcRecordingParser p;
        p.feed(f.data(), int(cut));
        p.feed(f.data() + cut, int(f.size() - cut));
        ASSERT_EQ(p.mvFrames.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(p.mvFrames[0], f);
    }
    tcRecordingParser bytewise;
    for (uint8_t b : f)
        bytewise.feed(&b, 1);
    EXPECT_EQ(bytewise.mvFrames.size(), 1u);
}

TEST(WendaroParser, TableOfStreams)
{
    const auto hb = frame(0x00, 1, {});
    const auto unit = frame(0x91, 1, std::vector<uint8_t>(50, 1));
    // A header whose payload of 50 takes in most of the frame after it.
    const auto overlapping = cat({{'M', 'H', 0x91, 7, 1, 0, 50, 0, 9}, unit, hb});
    // The major version must be the one listed for the id, while the minor is not checked. After
    // an 'M' only an 'H' continues a frame; a second 'M' is not taken as a new start, so that
    // frame is lost. The largest payload is 16376; 0x3FF9 is 16377 and is given up right after the
    // header, so the frames behind it survive.
    struct tsCase {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::vector<uint8_t>> expected;
    } cases[] = {
        {"two frames in one feed", cat({hb, unit}), {hb, unit}},
        {"junk before a frame", cat({{1, 2, 3, 'H', 0}, unit}), {unit}},
        {"M M H loses the frame", cat({{'M'}, unit, hb}), {hb}},
        {"zero-length heartbeat major 1", hb, {hb}},
        {"heartbeat with major 2 dropped", cat({frame(0x00, 2, {}), hb}), {hb}},
        {"unnamed id with major 1 dropped", cat({frame(0x10, 1, {5}), hb}), {hb}},
        {"unnamed id with major 0 passes", frame(0x10, 0, {5}), {frame(0x10, 0, {5})}},
        {"minor 5 passes", frame(0x91, 1, {1}, 5), {frame(0x91, 1, {1}, 5)}},
        {"major-2 id with major 1 dropped", cat({frame(0x94, 1, std::vector<uint8_t>(10)), hb}), {hb}},
        {"largest payload", frame(0xA6, 1, std::vector<uint8_t>(16376, 'M')), {frame(0xA6, 1, std::vector<uint8_t>(16376, 'M'))}},
        {"oversized length, then frames", cat({{'M', 'H', 0xA6, 0, 1, 0, 0xF9, 0x3F}, unit, hb}), {unit, hb}},
        {"a frame's length runs into the next", overlapping, {std::vector<uint8_t>(overlapping.begin(), overlapping.begin() + 58), hb}},
    };
    // Whole frames in one feed are handed on where they lie, frames across feeds are
    // gathered: both give the same frames, whatever the pieces.
    for (const auto& c : cases)
        for (const size_t piece : {size_t(1), size_t(3), size_t(8), size_t(9), size_t(61), size_t(2048), c.bytes.size()}) {
            tcRecordingParser p;
            for (size_t off = 0; off < c.bytes.size(); off += piece)
                p.feed(c.bytes.data() + off, int(std::min(piece, c.bytes.size() - off)));
            EXPECT_EQ(p.mvFrames, c.expected) << c.name << ", pieces of " << piece;
        }
}

// A handler that closes the connection (asks for a reset) drops the rest of what was fed
// with its frame; the next feed starts afresh.
TEST(WendaroParser, ResetAskedByAHandlerDropsTheRestOfTheFeed)
{
    class tcClosingParser : public tcRecordingParser
    {
    protected:
        void onMessage(const uint8_t* apFrame) override
        {
            tcRecordingParser::onMessage(apFrame);
            requestReset();
        }
    };
    const auto hb = frame(0x00, 1, {});
    const auto unit = frame(0x91, 1, std::vector<uint8_t>(50, 1));
    const auto both = cat({unit, hb});
    // The unit frame has 58 bytes and the heartbeat 8. Feeding 66 drops the heartbeat with its
    // predecessor; feeding 61 drops its first three bytes, and the other five contain no frame
    // start. With 20 the unit frame is completed by the second feed, which then loses the
    // heartbeat.
    for (const size_t first : {both.size(), unit.size() + 3, size_t(20)}) {
        tcClosingParser p;
        p.feed(both.data(), int(first));
        p.feed(both.data() + first, int(both.size() - first));
        EXPECT_EQ(p.mvFrames, std::vector<std::vector<uint8_t>>{unit}) << "first feed of " << first;
        p.feed(hb.data(), int(hb.size()));
        EXPECT_EQ(p.mvFrames.back(), hb);
    }
}

TEST(WendaroParser, OversizedLengthReturnsToHunting)
{
    std::vector<uint8_t> bad = {'M', 'H', 0xA6, 0, 1, 0, 0xF9, 0x3F};   // 16377
    tcRecordingParser p;
    p.feed(bad.data(), int(bad.size()));
    // The parser is hunting again as soon as the header is complete, without waiting for any
    // payload.
    EXPECT_EQ(p.state(), tcWendaroIddParser::eHuntM);
    const auto hb = frame(0x00, 1, {});
    p.feed(hb.data(), int(hb.size()));
    EXPECT_EQ(p.mvFrames.size(), 1u);
}

TEST(WendaroParser, ResetDiscardsPartialFrame)
{
    const auto f = frame(0x91, 1, std::vector<uint8_t>(60, 0));
    tcRecordingParser p;
    p.feed(f.data(), 20);
    p.reset();
    p.feed(f.data(), int(f.size()));
    EXPECT_EQ(p.mvFrames.size(), 1u);

    // A reset asked for from another thread is carried out before the next byte.
    tcRecordingParser q;
    q.feed(f.data(), 20);
    q.requestReset();
    // These 48 bytes would complete the frame if the first 20 were still held. They are all zero,
    // so after the reset no frame can start in them.
    q.feed(f.data() + 20, int(f.size() - 20));
    EXPECT_TRUE(q.mvFrames.empty());
}

TEST(WendaroParser, ResetRequestsFromAnotherThreadDoNotRaceTheFeed)
{
    const auto f = frame(0xA6, 1, std::vector<uint8_t>(8424, 3));
    tcRecordingParser p;
    std::atomic<bool> done{false};
    // Only requestReset() is called from the second thread; reset() and feed() stay on the test's
    // own thread.
    std::thread closer([&] {
        while (!done)
            p.requestReset();
    });
    // Any of these frames may be cut short by a reset, so their number is not checked.
    for (int i = 0; i < 2000; ++i)
        p.feed(f.data(), int(f.size()));
    done = true;
    closer.join();
    // Runs after the thread has been joined and clears what is left of the last request, so the
    // next feed must yield its frame whole.
    p.reset();
    p.feed(f.data(), int(f.size()));
    ASSERT_FALSE(p.mvFrames.empty());
    EXPECT_EQ(p.mvFrames.back(), f);
}

TEST(WendaroProtocol, NamesAndVersions)
{
    EXPECT_STREQ(tnWendaroProtocol::messageName(0xA6), "OTG_DATA_RESP");
    EXPECT_STREQ(tnWendaroProtocol::messageName(0x10), "UNKNOWN");
    // Only the low eight bits of the id count: 0x1A6 is looked up as 0xA6.
    EXPECT_STREQ(tnWendaroProtocol::messageName(0x1A6), "OTG_DATA_RESP");
    const struct {
        uint8_t id, major;
    } table[] = {{0x45, 2}, {0x53, 2}, {0x94, 2}, {0xA3, 2}, {0xA9, 2}, {0xAC, 2}, {0x00, 1}, {0xFE, 1}, {0x58, 0}, {0x66, 0}};
    for (const auto& t : table) {
        // Preset to 99 so that a value the function failed to write would be noticed.
        uint8_t major = 99, minor = 99;
        tnWendaroProtocol::messageVersion(t.id, &major, &minor);
        EXPECT_EQ(major, t.major) << int(t.id);
        EXPECT_EQ(minor, 0);
    }
    // GET_ ids bear the names of the SET_ ids 0x0E below them.
    EXPECT_STREQ(tnWendaroProtocol::messageName(0x6B), "GET_CFG_SCANNING");
    EXPECT_STREQ(tnWendaroProtocol::messageName(0x5D), "SET_CFG_SCANNING");
}
