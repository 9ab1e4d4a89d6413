/*
 * Runs the slots of a TCP engine: sending, receiving, silence checks and closing. The loop itself
 * comes from the derived run(), which calls receive when data waits. closeConnection frees a slot
 * under mcLock and queues its descriptor, and closePendingSockets closes the queue later. The wake
 * descriptor interrupts the worker's polls, so that it notices a stop or a queued descriptor
 * promptly.
 */
#include "tcTcp.h"

#include "tcString.h"
#include "tcWendaroLog.h"
#include "tnPosixSocket.h"
#include "tnPosixTime.h"

#include <cerrno>

namespace {
constexpr int kReadsPerWake = 64; // chunks read per wake-up before the loop looks around again
constexpr size_t kReceiveChunk = 65536;
}

void tcTcp::tsSlot::clear(uint8_t anIndex)
{
    inUse = false;
    index = anIndex;
    lastActivity = 0;
    largestGap = 0;
    bytesSent = 0;
    bytesReceived = 0;
    sendsCompleted = 0;
    sendRetries = 0;
    connections = 0;
    socket = -1;
    serverAddress = 0;
}

// A count below 1 becomes 1, so slot 0 exists in every engine. mnSlots must stay declared before
// mvSlots, because members are initialized in declaration order and the array takes its size from
// it.
tcTcp::tcTcp(const char* apName, int anSlots)
    : mcName(apName ? apName : ""), mnSlots(size_t(anSlots > 0 ? anSlots : 1)), mvSlots(new tsSlot[mnSlots]),
      mvReceive(kReceiveChunk + 1)
{
    for (size_t i = 0; i < mnSlots; ++i)
        mvSlots[i].clear(uint8_t(i));
    mnWakeFd = tnPosixSocket::createWake();
}

tcTcp::~tcTcp()
{
    // Derived destructors have run shutdownEngine(); this only releases what is left.
    if (mcThread)
        mcThread->join();
    closePendingSockets();
    tnPosixSocket::closeFd(mnWakeFd);
}

int tcTcp::start(int)
{
    // The exchange lets a single caller create the thread, even when two call at once; later calls
    // return 0 without doing anything.
    if (mbStarted.exchange(true))
        return 0;
    mcThread.reset(new tcTcpThrd(mcName.c_str(), this));
    return mcThread->start();
}

void tcTcp::shutdownEngine()
{
    // The stop flag goes first: a worker woken by the close must not connect again
    // (that connection would be reported a second time).
    mbStop = true;
    closeAll();
    tnPosixSocket::wake(mnWakeFd);
    if (mcThread) {
        mcThread->stop();
        mcThread->join();
    }
    // Picks up descriptors queued after the worker's last pass; with the worker joined, nothing
    // polls them any more.
    closePendingSockets();
}

bool tcTcp::onWorkerThread() const { return mcThread && mcThread->isCurrentThread(); }

bool tcTcp::isConnected(int anSlot) const { return anSlot >= 0 && size_t(anSlot) < mnSlots && mvSlots[size_t(anSlot)].inUse; }

void tcTcp::closePendingSockets()
{
    std::vector<int> pending;
    {
        tcMutex::tcGuard guard(mcLock);
        // The swap empties the shared list under the lock, so each descriptor is closed once and
        // the closing itself holds up no sender.
        pending.swap(mvPendingClose);
    }
    for (int fd : pending)
        tnPosixSocket::closeFd(fd);
}

void tcTcp::idle(int anMs)
{
    // Sleeps the whole time; a wake-up only cuts it short when the engine stops.
    const uint32_t start = tnPosixTime::tickMs();
    uint32_t elapsed = 0;
    while (!mbStop && elapsed < uint32_t(anMs)) {
        if (tnPosixSocket::pollIn(-1, mnWakeFd, int(uint32_t(anMs) - elapsed)) == tnPosixSocket::eWoken)
            tnPosixSocket::drainWake(mnWakeFd);
        // Measured from the start rather than summed up: woken after 300 of 1000 ms, the next poll
        // waits the remaining 700. Unsigned subtraction also survives a wrap of the tick.
        elapsed = tnPosixTime::tickMs() - start;
    }
}

void tcTcp::closeConnection(int anSlot, const char* apReason)
{
    if (anSlot < 0 || size_t(anSlot) >= mnSlots)
        return;
    int fd;
    {
        tcMutex::tcGuard guard(mcLock);
        tsSlot& s = mvSlots[size_t(anSlot)];
        if (!s.inUse)
            return;   // another thread claimed it first
        // Must be read before clear(), which resets the socket to -1 and inUse to false; the
        // latter is what turns a second closer away.
        fd = s.socket;
        s.clear(uint8_t(anSlot));
        mvPendingClose.push_back(fd);
    }
    // Called after the guard has gone, so the hook does not run under a lock taken here.
    onDisconnected(apReason);
    tnPosixSocket::shutdownBoth(fd);
    // On the worker thread, or with no worker at all, no poll can be using the descriptor, so it
    // is closed now. Otherwise the wake gets the worker out of its poll to do it.
    if (onWorkerThread() || !mcThread)
        closePendingSockets();
    else
        tnPosixSocket::wake(mnWakeFd);
}

void tcTcp::closeAll()
{
    for (size_t i = 0; i < mnSlots; ++i)
        closeConnection(int(i), "destructor");
}

// Returns -2 for a slot not in use, -1 when it closed a silent connection and 0 otherwise. A
// time-out of 0 turns the check off. With 5000 ms and the last activity at tick 1000, tick 6000
// still passes and tick 6001 closes.
int tcTcp::checkActivity(int anSlot)
{
    if (!isConnected(anSlot))
        return -2;
    tsSlot& s = mvSlots[size_t(anSlot)];
    const uint32_t gap = tnPosixTime::tickMs() - s.lastActivity;
    if (mnActivityTimeout != 0 && gap > mnActivityTimeout) {
        closeConnection(anSlot, "Activity Timeout Expired");
        return -1;
    }
    if (gap > s.largestGap)
        s.largestGap = gap;
    return 0;
}

int tcTcp::send(int anSlot, const void* apData, int anLength)
{
    std::string reason;
    // An empty reason with a failure means that the slot was not connected, so there is nothing to
    // close.
    const int result = trySend(anSlot, apData, anLength, reason);
    if (result != 0 && !reason.empty())
        closeConnection(anSlot, reason.c_str());   // outside the engine lock
    return result;
}

int tcTcp::trySend(int anSlot, const void* apData, int anLength, std::string& arReason)
{
    arReason.clear();
    // Held for the whole message, waits included, so that two threads cannot mix their bytes on
    // the stream.
    tcMutex::tcGuard guard(mcLock);
    if (anSlot < 0 || size_t(anSlot) >= mnSlots || !mvSlots[size_t(anSlot)].inUse
        || mvSlots[size_t(anSlot)].index != anSlot)
        return -1;
    tsSlot& s = mvSlots[size_t(anSlot)];
    const uint8_t* p = static_cast<const uint8_t*>(apData);
    size_t left = anLength > 0 ? size_t(anLength) : 0;
    // Set in advance for the case that the loop runs out of tries; the other exits replace or
    // clear it.
    arReason = "Send Failed Too Many Retries";
    // A pass that sent only part of the data also uses up a try. With the defaults, 100 waits of
    // at most 50 ms add up to about 5 s.
    for (int tries = 0; tries < mnSendTries; ++tries) {
        if (left > 0) {
            const ssize_t n = tnPosixSocket::sendNoSignal(s.socket, p, left);
            if (n < 0 && !tnPosixSocket::wouldBlock(errno)) {
                arReason = tcString::format("Send Failed Socket Error - %X", unsigned(errno));
                return -1;
            }
            if (n > 0) {
                s.bytesSent += uint32_t(n);
                p += n;
                left -= size_t(n);
            }
        }
        if (left == 0) {
            s.sendsCompleted++;
            arReason.clear();
            return 0;
        }
        s.sendRetries++;
        // Waits until the socket takes data again, at most one retry interval.
        tnPosixSocket::pollOut(s.socket, mnSendRetryInterval);
    }
    return -1;
}

void tcTcp::receive(int anSlot)
{
    tsSlot& s = mvSlots[size_t(anSlot)];
    int fd;
    {
        tcMutex::tcGuard guard(mcLock);
        fd = s.socket;
    }
    // inUse is read again before each chunk, because another thread may close the slot meanwhile.
    // The copied fd stays valid even then, as its closing is left to this worker.
    for (int k = 0; k < kReadsPerWake && s.inUse && !mbStop; ++k) {
        const ssize_t n = tnPosixSocket::receive(fd, mvReceive.data(), kReceiveChunk);
        if (n < 0) {
            // Would-block after a successful read only means that the socket is drained. On the
            // first read nothing had arrived, so the silence is checked instead.
            if (!tnPosixSocket::wouldBlock(errno))
                closeConnection(anSlot, tcString::format("Receive Failed - %X", unsigned(errno)).c_str());
            else if (k == 0)
                checkActivity(anSlot);
            return;
        }
        // Zero bytes from a stream socket mean that the peer has ended its side.
        if (n == 0) {
            closeConnection(anSlot, "Server Closed");
            return;
        }
        s.bytesReceived += uint32_t(n);
        const uint32_t now = tnPosixTime::tickMs();
        const uint32_t gap = now - s.lastActivity;
        if (gap > s.largestGap)
            s.largestGap = gap;
        s.lastActivity = now;
        // With a full chunk, n is 65536 and this writes the spare byte at the end of mvReceive.
        mvReceive[size_t(n)] = 0;
        if (onData(anSlot, mvReceive.data(), int(n)) != 0) {
            closeConnection(anSlot, "Derived Class Closed After RX Data Processing");
            return;
        }
    }
}
