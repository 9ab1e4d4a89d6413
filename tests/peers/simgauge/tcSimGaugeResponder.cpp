/*
 * Answers UDP discovery queries on a background thread. start opens the sockets and a wake pipe
 * before it launches run; run waits in poll and checks each datagram, then answer builds the reply
 * with replyBytes, alters it according to the fault mask and sends it. Serial, port and model are
 * plain members, written before the thread exists, while the stop flag, fault mask and query
 * counter are atomic because they are used across threads during a run.
 */
#include "tcSimGaugeResponder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {
const char kTag[] = "DAZEVIZIVORORUDO";

// anAddr is in network byte order, anPort in host order. SO_REUSEADDR must be set before bind, so
// that the query and reply sockets can share one port.
int udpSocket(uint32_t anAddr, uint16_t anPort)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(anPort);
    a.sin_addr.s_addr = anAddr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

tcSimGaugeResponder::~tcSimGaugeResponder() { stop(); }

std::vector<uint8_t> tcSimGaugeResponder::replyBytes(uint32_t anSerial, uint16_t anTcpPort, const std::string& arModel)
{
    // The zero fill covers byte 16 and the gaps. Port and serial are copied in host byte order:
    // port 2898 (0x0b52) becomes 52 0b on a little-endian machine. A model of 8 or more characters
    // fills its field without a terminator.
    std::vector<uint8_t> r(36, 0);
    std::memcpy(r.data(), kTag, 16);
    r[17] = 1;
    std::memcpy(r.data() + 18, &anTcpPort, 2);
    std::memcpy(r.data() + 24, &anSerial, 4);
    std::memcpy(r.data() + 28, arModel.data(), std::min<size_t>(8, arModel.size()));
    return r;
}

bool tcSimGaugeResponder::start(uint32_t anSerial, uint16_t anTcpPort, const std::string& arModel,
                                const std::string& arReplyFrom, uint16_t anUdpPort)
{
    if (mcThread.joinable())
        return false;
    mnSerial = anSerial;
    mnTcpPort = anTcpPort;
    mcModel = arModel;
    mnUdpPort = anUdpPort;
    mnFd = udpSocket(htonl(INADDR_ANY), anUdpPort);
    if (mnFd < 0)
        return false;
    if (!arReplyFrom.empty()) {
        in_addr a{};
        if (::inet_pton(AF_INET, arReplyFrom.c_str(), &a) != 1 || (mnReplyFd = udpSocket(a.s_addr, anUdpPort)) < 0) {
            stop();
            return false;
        }
    }
    if (::pipe2(mnWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        stop();
        return false;
    }
    mbStop = false;
    mcThread = std::thread(&tcSimGaugeResponder::run, this);
    return true;
}

// Also cleans up after a start that failed halfway: descriptors at -1 are skipped, and closed ones
// return to -1, so a repeated call is harmless. The join comes before the closes because run still
// polls these descriptors.
void tcSimGaugeResponder::stop()
{
    mbStop = true;
    if (mnWake[1] >= 0) {
        char c = 1;
        (void)!::write(mnWake[1], &c, 1);
    }
    if (mcThread.joinable())
        mcThread.join();
    for (int* fd : {&mnFd, &mnReplyFd, &mnWake[0], &mnWake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void tcSimGaugeResponder::run()
{
    while (!mbStop) {
        pollfd fds[2] = {{mnWake[0], POLLIN, 0}, {mnFd, POLLIN, 0}};
        if (::poll(fds, 2, 1000) <= 0 || mbStop)
            continue;
        if (!(fds[1].revents & POLLIN))
            continue;
        uint8_t buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(mnFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // Byte 17 is 2 in a query but 1 in a reply, so a broadcast reply that comes back here is
        // not answered again. A recvfrom error (-1) fails the length test too.
        if (n < 18 || std::memcmp(buf, kTag, 16) != 0 || buf[16] != 0 || buf[17] != 2)
            continue;
        mnQueries++;
        answer(from.sin_addr.s_addr, ntohs(from.sin_port));
    }
}

void tcSimGaugeResponder::answer(uint32_t anSenderAddr, uint16_t anSenderPort)
{
    const uint32_t faults = mnFaults;
    if (faults & eSilent)
        return;
    std::vector<uint8_t> r = replyBytes(mnSerial, mnTcpPort, mcModel);
    // Keeps the serial whole but leaves just two bytes of the model.
    if (faults & eShortReply)
        r.resize(30);
    if (faults & eWrongTagCase)
        for (int i = 0; i < 16; ++i)
            r[size_t(i)] = uint8_t(r[size_t(i)] | 0x20);
    if (faults & eBadByte16)
        r[16] = 1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(anSenderPort);
    to.sin_addr.s_addr = (faults & eBroadcastReply) ? htonl(INADDR_BROADCAST) : anSenderAddr;
    const int fd = mnReplyFd >= 0 ? mnReplyFd : mnFd;
    const int times = (faults & eDuplicate) ? 2 : 1;
    for (int i = 0; i < times; ++i)
        ::sendto(fd, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (faults & eSecondSerial) {
        // Built afresh, so the tag, length and byte 16 faults do not touch it.
        std::vector<uint8_t> r2 = replyBytes(mnSerial + 1, mnTcpPort, mcModel);
        ::sendto(fd, r2.data(), r2.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
}
