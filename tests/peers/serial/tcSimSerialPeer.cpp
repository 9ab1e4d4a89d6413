/*
 * Runs a thread that polls the device end of a pseudo-terminal pair and passes what it reads to
 * the virtual hooks. stop() ends the thread but leaves the pair open; unplug() stops first and
 * closes afterwards, because serve() works on a copied descriptor without the lock. The mutex
 * covers the pair, the link path and writes, and the hooks run outside it, so they may call
 * send().
 */
#include "tcSimSerialPeer.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

tcSimSerialPeer::tcSimSerialPeer() = default;

tcSimSerialPeer::~tcSimSerialPeer()
{
    stop();
}

bool tcSimSerialPeer::start(const std::string &arLinkPath)
{
    stop();
    {
        std::lock_guard<std::mutex> lcLock(mcMutex);
        mcLinkPath = arLinkPath;
        mcPair.reset(new tcPtyPair(arLinkPath));
        if (!mcPair->isValid())
            return false;
    }
    mbRunning = true;
    mcThread = std::thread(&tcSimSerialPeer::serve, this);
    return true;
}

void tcSimSerialPeer::stop()
{
    mbRunning = false;
    // Not joinable means never started or already joined, so stop() can be called repeatedly.
    if (mcThread.joinable())
        mcThread.join();
}

void tcSimSerialPeer::unplug()
{
    stop();
    std::lock_guard<std::mutex> lcLock(mcMutex);
    if (mcPair)
        mcPair->unplug();
}

bool tcSimSerialPeer::plugIn()
{
    std::string lcLink;
    {
        std::lock_guard<std::mutex> lcLock(mcMutex);
        lcLink = mcLinkPath;
    }
    return start(lcLink);
}

std::string tcSimSerialPeer::portPath() const
{
    std::lock_guard<std::mutex> lcLock(mcMutex);
    return mcPair ? mcPair->portPath() : mcLinkPath;
}

int tcSimSerialPeer::waitingAtPort() const
{
    std::lock_guard<std::mutex> lcLock(mcMutex);
    return mcPair ? mcPair->waitingAtTerminal() : 0;
}

bool tcSimSerialPeer::waitUntilPortHasRead(int anLimitMs) const
{
    const auto ltEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(anLimitMs);
    // The lock is let go between rounds so that send() can get in; a peer without a pair counts as
    // read.
    while (mbRunning && std::chrono::steady_clock::now() < ltEnd) {
        {
            std::lock_guard<std::mutex> lcLock(mcMutex);
            if (!mcPair || mcPair->waitingAtTerminalAfterArrival() == 0)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void tcSimSerialPeer::send(const std::string &arBytes)
{
    if (mbSilent)
        return;
    std::lock_guard<std::mutex> lcLock(mcMutex);
    if (!mcPair || !mcPair->isValid())
        return;
    size_t lnDone = 0;
    // A write may take only part of the bytes. When the terminal is full this waits up to 10 ms
    // and tries again; other errors drop the rest.
    while (lnDone < arBytes.size()) {
        const ssize_t lnWritten = ::write(mcPair->peerFd(), arBytes.data() + lnDone, arBytes.size() - lnDone);
        if (lnWritten > 0) {
            lnDone += static_cast<size_t>(lnWritten);
        } else if (lnWritten < 0 && (errno == EAGAIN || errno == EINTR)) {
            struct pollfd lsPoll = {mcPair->peerFd(), POLLOUT, 0};
            poll(&lsPoll, 1, 10);
        } else {
            return;
        }
    }
}

void tcSimSerialPeer::serve()
{
    int lnFd;
    {
        std::lock_guard<std::mutex> lcLock(mcMutex);
        lnFd = mcPair->peerFd();
    }
    char lcBuffer[512];
    while (mbRunning) {
        struct pollfd lsPoll = {lnFd, POLLIN, 0};
        // The 2 ms limit paces onTick() while the line is quiet; arriving data makes it run
        // sooner.
        const int lnReady = poll(&lsPoll, 1, 2);
        if (lnReady > 0 && (lsPoll.revents & POLLIN)) {
            const ssize_t lnRead = ::read(lnFd, lcBuffer, sizeof lcBuffer);
            if (lnRead > 0)
                onBytes(lcBuffer, static_cast<size_t>(lnRead));
        }
        onTick();
    }
}
