// Discovery and open-by-serial-number. Runs inside a private network namespace
// (run-in-netns.sh): the library broadcasts on every adapter.
#include "tcCallbackRecorder.h"
#include "tcSimGauge.h"
#include "tcSimGaugeResponder.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {
// Discovery is run against simulated responders that answer the library's broadcast query, all
// pointing to one simulated gauge at this address. The first test gives each responder a different
// way of answering and checks which serial numbers end up in the list. The second looks up one
// gauge by its serial number and connects to the address and port from its reply.
const char* kAddress = "10.9.0.1";
}

TEST(WendaroDiscovery, LocateListsEachGaugeOnceAndIgnoresBadReplies)
{
    tcSimGauge gauge;
    ASSERT_TRUE(gauge.start(0, kAddress));
    struct tsGauge {
        uint32_t serial;
        uint32_t faults;
    } gauges[] = {
        {1001, tcSimGaugeResponder::eDuplicate},
        {2002, tcSimGaugeResponder::eSecondSerial},   // also answers as 2003
        {4004, tcSimGaugeResponder::eShortReply},
        {5005, tcSimGaugeResponder::eWrongTagCase},
        {6006, tcSimGaugeResponder::eBadByte16},
        {7007, tcSimGaugeResponder::eBroadcastReply},
    };
    std::vector<std::unique_ptr<tcSimGaugeResponder>> responders;
    for (const auto& g : gauges) {
        responders.emplace_back(new tcSimGaugeResponder);
        ASSERT_TRUE(responders.back()->start(g.serial, gauge.port(), g.serial == 1001 ? "ABCDEFGH" : "OTG-S1"));
        // Set before the query goes out, so that each responder's very first answer already shows
        // its fault.
        responders.back()->setFaults(g.faults);
    }
    // The adapters found go to the log, never to the process's standard output.
    testing::internal::CaptureStdout();
    CLHandle h = CLCreateInstance();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    tcCallbackRecorder rec;
    CLCallbacks t = rec.table();
    CLRegisterCallbacks(h, &rec, &t);
    std::vector<CLDeviceInfo> list(10);
    const int n = CLLocateEthDevices(h, list.data(), int32_t(list.size()));
    std::set<uint32_t> serials;
    for (int i = 0; i < n; ++i) {
        serials.insert(list[size_t(i)].serial_number);
        EXPECT_STREQ(list[size_t(i)].ip_text, kAddress);
        // The same address as a number, first octet highest: 0A 09 00 01 is 10.9.0.1.
        EXPECT_EQ(list[size_t(i)].ip_address, 0x0A090001u);
        EXPECT_EQ(list[size_t(i)].port, gauge.port());
    }
    // 1001 answers twice but counts once, 2002 and 2003 come from one responder, and 7007 replies
    // by broadcast. The replies of 4004, 5005 and 6006 are ignored.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(serials, (std::set<uint32_t>{1001, 2002, 2003, 7007}));
    for (int i = 0; i < n; ++i) {   // a model of 8 characters keeps all 8
        if (list[size_t(i)].serial_number == 1001) {
            EXPECT_STREQ(list[size_t(i)].model, "ABCDEFGH");
        }
    }
    EXPECT_TRUE(rec.hasLog("duplicate entry discarding"));
    EXPECT_TRUE(rec.hasLog("RX Discovery Query All   Sender:10.9.0.1"));
    EXPECT_TRUE(rec.hasLog("short reply of 30 bytes ignored"));
    // One search sends the query five times, so even a flawless gauge answers repeatedly and must
    // be recognised by its serial number.
    EXPECT_EQ(responders[0]->queriesSeen(), 5);

    // A smaller array receives the first entries only.
    CLDeviceInfo one[1];
    EXPECT_EQ(CLLocateEthDevices(h, one, 1), 1);
    CLDestroyInstance(h);
}

TEST(WendaroDiscovery, OpenDeviceBySerialNumber)
{
    tcSimGauge gauge;
    ASSERT_TRUE(gauge.start(0, kAddress));
    tcSimGaugeResponder responder;
    ASSERT_TRUE(responder.start(31337, gauge.port(), "OTG-S1"));
    CLHandle h = CLCreateInstance();
    char model[16];
    std::memset(model, 'x', sizeof model);
    // No gauge has serial number 99. The failed search still clears the model buffer from the
    // first byte to the last.
    EXPECT_EQ(CLOpenDevice(h, 99, model, sizeof model), -1);
    EXPECT_EQ(model[0], 0);
    EXPECT_EQ(model[15], 0);
    EXPECT_EQ(CLOpenDevice(h, 31337, model, sizeof model), 0);
    EXPECT_STREQ(model, "OTG-S1");
    EXPECT_EQ(CLIsTCPConnected(h), 1);
    EXPECT_TRUE(gauge.waitForClient());
    CLDestroyInstance(h);
}
