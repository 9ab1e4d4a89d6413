/*
 * Finds gauges on the local networks by UDP broadcast. Opening binds one socket per IPv4 adapter
 * plus a receive-only one, then starts a thread that polls them all. Queries leave through the
 * adapter sockets; the thread parses the replies and gathers them in a device list, which callers
 * read as a copy. A lock guards that list, and a wake descriptor lets closing interrupt the poll.
 */
#include "tcDiscovery.h"

#include "tcString.h"
#include "tcWendaroLog.h"
#include "tnPosixAdapters.h"
#include "tnPosixSocket.h"

#include <netinet/in.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

namespace {
// Exactly 16 characters with no terminating zero, so it is copied and compared by length, not as a
// string.
const char kTag[16] = {'D', 'A', 'Z', 'E', 'V', 'I', 'Z', 'I', 'V', 'O', 'R', 'O', 'R', 'U', 'D', 'O'};
constexpr int kMaxSockets = 64;
constexpr int kWaitMs = 3000;
}

tcDiscovery::tcDiscovery() = default;

tcDiscovery::~tcDiscovery() { close(); }

// All or nothing: one failed bind closes every socket made so far. With no adapters it still
// succeeds, leaving only the wake descriptor to poll.
int tcDiscovery::open()
{
    if (mbOpen)
        return 0;
    std::vector<tsSocket> sockets;
    for (const auto& a : tnPosixAdapters::ipv4Adapters()) {
        tcWendaroLog::write(0, "Adding addr %s\n", tcString::dottedAddress(a.address).c_str());
        sockets.push_back({-1, a.index, a.address});
    }
    // Gauges may answer by broadcast, which a socket bound to one address never sees.
    if (!sockets.empty())
        sockets.push_back({-1, 0, 0});
    for (auto& s : sockets) {
        s.fd = tnPosixSocket::createUdpBound(s.address, kPort);
        if (s.fd < 0) {
            // errno is read before the cleanup below, whose calls could overwrite it.
            tcWendaroLog::write(0, errno == EADDRINUSE || errno == EACCES ? "Bind failed\n" : "Invalid Socket\n");
            for (auto& c : sockets)
                tnPosixSocket::closeFd(c.fd);
            return -1;
        }
    }
    // The loop reads the sockets, the wake descriptor and mcThread itself, so all are set before
    // the thread starts.
    mvSockets = sockets;
    mnWakeFd = tnPosixSocket::createWake();
    mbClosing = false;
    mbOpen = true;
    mcThread.reset(new tcDiscoveryThrd(this));
    mcThread->start();
    return 0;
}

void tcDiscovery::close()
{
    mbClosing = true;
    if (mcThread) {
        mcThread->stop();
        tnPosixSocket::wake(mnWakeFd);
        // Joined before the sockets close, so the loop cannot poll closed descriptors, and without
        // mcLock, which onDatagram may be waiting for.
        mcThread->join();
        mcThread.reset();
    }
    closeSockets();
    mbOpen = false;
    tcMutex::tcGuard guard(mcLock);
    mvDevices.clear();
}

void tcDiscovery::closeSockets()
{
    for (auto& s : mvSockets)
        tnPosixSocket::closeFd(s.fd);
    mvSockets.clear();
    tnPosixSocket::closeFd(mnWakeFd);
    mnWakeFd = -1;
}

int tcDiscovery::clearAndQuery()
{
    // Held across clearing and sending, so a quick reply waits in onDatagram and lands in the
    // emptied list.
    tcMutex::tcGuard guard(mcLock);
    mvDevices.clear();
    return sendQueryAll();
}

int tcDiscovery::sendQueryAll()
{
    if (!mbOpen)
        return -1;
    // Bytes 0-15 hold the tag, byte 16 stays 0 as onDatagram demands, and byte 17 is the message
    // type, 2 for "Query All".
    uint8_t query[18] = {};
    std::memcpy(query, kTag, 16);
    query[17] = 2;
    return broadcast(query, sizeof query);
}

int tcDiscovery::broadcast(const uint8_t* apData, size_t anLength)
{
    tcWendaroLog::write(0, "TX Discovery msg %d\n", int(apData[17]));
    for (const auto& s : mvSockets) {
        if (s.address == 0)
            continue;   // the receive-only socket
        const ssize_t n = tnPosixSocket::sendBroadcast(s.fd, s.ifIndex, s.address, kPort, apData, anLength);
        // The first failure ends the round: if the second of three adapters fails, the third sends
        // nothing.
        if (n != ssize_t(anLength)) {
            mnSendFailures++;
            return -1;
        }
    }
    mnSent++;
    return 0;
}

std::vector<tcDiscovery::tsDevice> tcDiscovery::snapshot()
{
    tcMutex::tcGuard guard(mcLock);
    return mvDevices;
}

void tcDiscovery::receiveLoop()
{
    std::vector<pollfd> fds;
    fds.push_back({mnWakeFd, POLLIN, 0});
    for (const auto& s : mvSockets)
        if (fds.size() <= size_t(kMaxSockets))
            fds.push_back({s.fd, POLLIN, 0});
    while (!mcThread->stopRequested() && !mbClosing) {
        for (auto& f : fds)
            f.revents = 0;
        // A timeout or error goes back to the loop condition, so the stop flags are checked at
        // least every 3 seconds even without a wake.
        const int r = ::poll(fds.data(), fds.size(), kWaitMs);
        if (r <= 0 || mbClosing)
            continue;
        if (fds[0].revents)
            tnPosixSocket::drainWake(mnWakeFd);
        for (size_t i = 1; i < fds.size() && !mbClosing; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            uint32_t sender = 0;
            const ssize_t n = tnPosixSocket::receiveFrom(fds[i].fd, mvReceive, sizeof mvReceive, &sender);
            if (n < 0) {
                // Nothing to read moves on to the next socket; another error abandons this pass
                // and polls again.
                if (tnPosixSocket::wouldBlock(errno))
                    continue;
                tcWendaroLog::write(0, "Error Reading on UDP socket, Error Code: %d.\n", errno);
                mnReceiveErrors++;
                break;
            }
            mnReceived++;
            onDatagram(mvReceive, size_t(n), sender);
        }
    }
}

void tcDiscovery::onDatagram(const uint8_t* apData, size_t anLength, uint32_t anSender)
{
    tcMutex::tcGuard guard(mcLock);
    if (anLength < 18 || std::memcmp(apData, kTag, 16) != 0 || apData[16] != 0)
        return;
    const std::string sender = tcString::dottedAddress(anSender);
    // Only type 1 goes on to be parsed; queries, including our own broadcasts heard back, are just
    // logged.
    switch (apData[17]) {
    case 1: tcWendaroLog::write(0, "RX Discovery Reply       Sender:%s\n", sender.c_str()); break;
    case 2: tcWendaroLog::write(0, "RX Discovery Query All   Sender:%s\n", sender.c_str()); return;
    case 3: tcWendaroLog::write(0, "RX Discovery Query Model Sender:%s\n", sender.c_str()); return;
    case 4: tcWendaroLog::write(0, "RX Discovery Query S/N   Sender:%s\n", sender.c_str()); return;
    default: return;
    }
    // A reply must carry its port, serial number and model: a shorter one is ignored.
    if (anLength < kReplySize) {
        tcWendaroLog::write(0, "             short reply of %u bytes ignored\n", unsigned(anLength));
        return;
    }
    tsDevice d;
    // Copied bytewise because the packet gives no alignment: port at 18-19, serial number at
    // 24-27, model at 28-35.
    std::memcpy(&d.port, apData + 18, 2);
    std::memcpy(&d.serial, apData + 24, 4);
    std::memcpy(d.model, apData + 28, 8);
    d.sender = anSender;
    tcWendaroLog::write(0, "             S/N: %u  Port: %u  Model: \"%s\"\n", d.serial, unsigned(d.port), d.model);
    for (const auto& e : mvDevices) {
        // A reply heard on two sockets is stored once, but one serial number answering from two
        // addresses gives two entries.
        if (e.serial == d.serial && e.sender == d.sender) {
            tcWendaroLog::write(0, "             duplicate entry discarding...\n");
            return;
        }
    }
    mvDevices.push_back(d);
}
