/*
 * Keeps one connection to the configured server alive. On the worker thread, run closes queued
 * descriptors, pauses, connects, and then polls the socket and hands waiting data to receive.
 * setServer may be called from another thread: it stores the new target and closes the connection,
 * and the loop then reconnects. An address of 0 keeps the loop idling.
 */
#include "tcTcpClient.h"

#include "tcString.h"
#include "tcWendaroLog.h"
#include "tnPosixSocket.h"
#include "tnPosixTime.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
constexpr int kRetrySleepMs = 1000;
constexpr int kConnectWaitMs = 5000;
constexpr int kIdleWaitMs = 3000;
}

tcTcpClient::tcTcpClient(const char* apName) : tcTcp(apName, 1) {}

void tcTcpClient::setServer(const char* apHost, uint16_t anPort)
{
    const uint32_t address = tnPosixSocket::parseIPv4(apHost);
    if (!stopping() && isConnected(0) && (address != mnServerAddress || anPort != mnServerPort)) {
        tcWendaroLog::write(2, "Interface %s server change: %d.%d.%d.%d:%d\n", name().c_str(),
                            int(address >> 24), int((address >> 16) & 0xFF), int((address >> 8) & 0xFF),
                            int(address & 0xFF), int(anPort));
        // Stored before the close, so that the worker finds the new target once it sees the slot
        // free.
        mnServerAddress = address;
        mnServerPort = anPort;
        closeConnection(0, "Server Change");
        return;
    }
    mnServerAddress = address;
    mnServerPort = anPort;
}

void tcTcpClient::run()
{
    while (!stopping()) {
        closePendingSockets();
        if (mnServerAddress == 0) {
            idle(kRetrySleepMs);
            continue;
        }
        if (!isConnected(0)) {
            // The pause comes before each attempt, the first included, so a server that refuses is
            // tried at most about once a second.
            idle(kRetrySleepMs);
            if (stopping())
                break;
            if (mnServerAddress == 0)
                continue;
            if (connectToServer()) {
                if (!stopping())
                    onConnected();
            }
            continue;
        }
        int fd;
        {
            tcMutex::tcGuard guard(mcLock);
            // If another thread has closed the slot since the check above, this is -1 and the poll
            // waits on the wake descriptor alone, as in idle().
            fd = slot(0).socket;
        }
        switch (tnPosixSocket::pollIn(fd, wakeFd(), kIdleWaitMs)) {
        case tnPosixSocket::eReady:
            receive(0);
            break;
        case tnPosixSocket::eWoken:
            tnPosixSocket::drainWake(wakeFd());
            break;
        default:
            checkActivity(0);
            break;
        }
    }
}

bool tcTcpClient::connectToServer()
{
    if (isConnected(0))
        closeConnection(0, "Reconnect");
    onConnecting();
    const int fd = tnPosixSocket::createTcp();
    if (fd < 0)
        return false;
    tnPosixSocket::setOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
    tnPosixSocket::setLingerReset(fd);
    tnPosixSocket::setOption(fd, IPPROTO_TCP, TCP_NODELAY, mbNoDelay ? 1 : 0);
    // A size of 0 keeps the system's default, and a refused size is logged without giving up the
    // connection.
    if (mnReceiveBufferSize && !tnPosixSocket::setOption(fd, SOL_SOCKET, SO_RCVBUF, mnReceiveBufferSize))
        tcWendaroLog::write(2, "setsockopt (SO_RCVBUF  %d) Failed\n", mnReceiveBufferSize);
    if (mnSendBufferSize && !tnPosixSocket::setOption(fd, SOL_SOCKET, SO_SNDBUF, mnSendBufferSize))
        tcWendaroLog::write(2, "setsockopt (SO_SNDBUF  %d) Failed\n", mnSendBufferSize);
    // Copied once, so the slot records the address really used even if setServer changes it during
    // the wait.
    const uint32_t address = mnServerAddress;
    const bool ok = tnPosixSocket::setNonBlocking(fd)
                    && tnPosixSocket::connectWait(fd, address, mnServerPort, kConnectWaitMs, wakeFd()) == 0;
    tcMutex::tcGuard guard(mcLock);
    // Tested under the lock because the connect may take up to 5 s. A shutdown that began
    // meanwhile may already have passed this slot in closeAll, and a socket stored now would stay
    // open.
    if (!ok || stopping() || slot(0).inUse) {
        guard.unlock();
        if (!stopping())
            tcWendaroLog::write(2, "Connect Failed\n");
        // This descriptor never entered the slot, so it is closed directly instead of being
        // queued.
        tnPosixSocket::shutdownBoth(fd);
        tnPosixSocket::closeFd(fd);
        return false;
    }
    tsSlot& s = slot(0);
    s.socket = fd;
    s.serverAddress = address;
    s.lastActivity = tnPosixTime::tickMs();
    s.connections++;
    // Set last, because isConnected reads it without the lock and the other fields must be
    // complete by then.
    s.inUse = true;
    return true;
}
