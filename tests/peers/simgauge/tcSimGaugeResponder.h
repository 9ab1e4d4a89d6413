// tcSimGaugeResponder: the discovery side of a simulated gauge. It listens on UDP
// port 2898 (all addresses) and answers a "query all" with a 36-byte reply that
// names the gauge's serial number, TCP port and model. Meant to run inside a
// private network namespace (the port is shared with the library under test).
//
//   tcSimGaugeResponder responder;
//   responder.start(12345, gauge.port(), "OTG-S1", "10.9.0.2");  // replies leave from 10.9.0.2
//   responder.setFaults(tcSimGaugeResponder::eDuplicate);
//   responder.queriesSeen();     // number of valid queries received
#ifndef TCSIMGAUGERESPONDER_H
#define TCSIMGAUGERESPONDER_H

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class tcSimGaugeResponder
{
public:
    enum teFault : uint32_t {
        eBroadcastReply = 1u << 0,  // reply to 255.255.255.255 instead of the sender
        eShortReply = 1u << 1,      // reply of 30 bytes only
        eWrongTagCase = 1u << 2,    // tag in lower case
        eBadByte16 = 1u << 3,       // byte 16 is 1
        eDuplicate = 1u << 4,       // every reply sent twice
        eSecondSerial = 1u << 5,    // a second reply with serial number + 1
        eSilent = 1u << 6,          // no reply at all
    };

    tcSimGaugeResponder() = default;
    ~tcSimGaugeResponder();
    tcSimGaugeResponder(const tcSimGaugeResponder&) = delete;
    tcSimGaugeResponder& operator=(const tcSimGaugeResponder&) = delete;

    // arReplyFrom: source address of replies (empty: chosen by the system).
    bool start(uint32_t anSerial, uint16_t anTcpPort, const std::string& arModel,
               const std::string& arReplyFrom = std::string(), uint16_t anUdpPort = 2898);
    void stop();
    void setFaults(uint32_t anMask) { mnFaults = anMask; }
    int queriesSeen() const { return mnQueries; }
    static std::vector<uint8_t> replyBytes(uint32_t anSerial, uint16_t anTcpPort, const std::string& arModel);

private:
    void run();
    void answer(uint32_t anSenderAddr, uint16_t anSenderPort);

    int mnFd = -1;
    int mnReplyFd = -1;
    int mnWake[2] = {-1, -1};
    uint32_t mnSerial = 0;
    uint16_t mnTcpPort = 0;
    uint16_t mnUdpPort = 2898;
    std::string mcModel;
    std::thread mcThread;
    std::atomic<bool> mbStop{false};
    std::atomic<uint32_t> mnFaults{0};
    std::atomic<int> mnQueries{0};
};

#endif // TCSIMGAUGERESPONDER_H
