/*
 * Thin wrappers over Linux socket calls that take addresses and ports in host order and convert
 * them at the system call. A TCP descriptor goes through createTcp, setNonBlocking and
 * connectWait, and then pollIn with receive or pollOut with sendNoSignal. An eventfd can be polled
 * beside the socket, so another thread can end a wait through wake. Failures come back as return
 * values, with errno left for the caller to read.
 */
#include "tnPosixSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
sockaddr_in makeAddress(uint32_t anAddress, uint16_t anPort)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(anPort);
    a.sin_addr.s_addr = htonl(anAddress);
    return a;
}
} // namespace

uint32_t tnPosixSocket::parseIPv4(const char* apText)
{
    if (!apText)
        return 0;
    const in_addr_t a = ::inet_addr(apText);
    return a == INADDR_NONE ? 0 : ntohl(a);
}

int tnPosixSocket::createTcp() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

bool tnPosixSocket::setOption(int anFd, int anLevel, int anName, int anValue)
{
    return ::setsockopt(anFd, anLevel, anName, &anValue, sizeof anValue) == 0;
}

// With linger on and a time of zero, close drops unsent data and resets the connection instead of
// going through the normal TCP shutdown.
bool tnPosixSocket::setLingerReset(int anFd)
{
    linger l{1, 0};
    return ::setsockopt(anFd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

bool tnPosixSocket::setNonBlocking(int anFd)
{
    const int flags = ::fcntl(anFd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(anFd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The descriptor must already be non-blocking, or connect itself blocks and anTimeoutMs has no
// effect.
int tnPosixSocket::connectWait(int anFd, uint32_t anAddress, uint16_t anPort, int anTimeoutMs, int anWakeFd)
{
    sockaddr_in a = makeAddress(anAddress, anPort);
    if (::connect(anFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        return 0;
    if (errno != EINPROGRESS && errno != EINTR)
        return -1;
    // The wake entry is passed to poll only when anWakeFd is valid. If both descriptors are ready,
    // the socket's outcome decides; a wake alone returns -1.
    pollfd fds[2] = {{anFd, POLLOUT, 0}, {anWakeFd, POLLIN, 0}};
    int r;
    // A signal restarts the wait with the full timeout, so the total can exceed anTimeoutMs.
    do {
        r = ::poll(fds, anWakeFd >= 0 ? 2 : 1, anTimeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0 || !(fds[0].revents & (POLLOUT | POLLERR | POLLHUP)))
        return -1;
    // Linux reports a refused connect as writable: the outcome is in SO_ERROR.
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(anFd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
        return -1;
    return 0;
}

// An interrupted wait counts as a timeout, so callers simply loop. Input wins over a simultaneous
// wake, and the wake stays pending until drainWake. An error or hang-up on anFd also gives eReady;
// the next receive then tells what happened.
tnPosixSocket::tePoll tnPosixSocket::pollIn(int anFd, int anWakeFd, int anTimeoutMs)
{
    pollfd fds[2] = {{anWakeFd, POLLIN, 0}, {anFd, POLLIN, 0}};
    const int r = ::poll(fds, anFd >= 0 ? 2 : 1, anTimeoutMs);
    if (r < 0)
        return errno == EINTR ? eTimeout : eError;
    if (r == 0)
        return eTimeout;
    if (anFd >= 0 && fds[1].revents)
        return eReady;
    return eWoken;
}

bool tnPosixSocket::pollOut(int anFd, int anTimeoutMs)
{
    pollfd fd{anFd, POLLOUT, 0};
    return ::poll(&fd, 1, anTimeoutMs) > 0;
}

// May send fewer bytes than asked. A closed peer gives EPIPE instead of a SIGPIPE that would end
// the process.
ssize_t tnPosixSocket::sendNoSignal(int anFd, const void* apData, size_t anLength)
{
    return ::send(anFd, apData, anLength, MSG_NOSIGNAL | MSG_DONTWAIT);
}

ssize_t tnPosixSocket::receive(int anFd, void* apData, size_t anLength)
{
    return ::recv(anFd, apData, anLength, MSG_DONTWAIT);
}

void tnPosixSocket::shutdownBoth(int anFd)
{
    if (anFd >= 0)
        ::shutdown(anFd, SHUT_RDWR);
}

void tnPosixSocket::closeFd(int anFd)
{
    if (anFd >= 0)
        ::close(anFd);
}

// EINTR is included because it too means that the call may be tried again.
bool tnPosixSocket::wouldBlock(int anErrno) { return anErrno == EAGAIN || anErrno == EWOULDBLOCK || anErrno == EINTR; }

int tnPosixSocket::createWake() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

// Wakes add up in the eventfd counter, so several of them before a drain are cleared by one
// drainWake.
void tnPosixSocket::wake(int anWakeFd)
{
    const uint64_t one = 1;
    if (anWakeFd >= 0)
        (void)!::write(anWakeFd, &one, sizeof one);
}

void tnPosixSocket::drainWake(int anWakeFd)
{
    uint64_t value;
    if (anWakeFd >= 0)
        (void)!::read(anWakeFd, &value, sizeof value);
}

int tnPosixSocket::createUdpBound(uint32_t anAddress, uint16_t anPort)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a = makeAddress(anAddress, anPort);
    // SO_REUSEADDR must be set before bind to affect it.
    if (!setOption(fd, SOL_SOCKET, SO_REUSEADDR, 1) || !setOption(fd, SOL_SOCKET, SO_BROADCAST, 1)
        || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

ssize_t tnPosixSocket::sendBroadcast(int anFd, int anIfIndex, uint32_t anSource, uint16_t anPort,
                                     const void* apData, size_t anLength)
{
    sockaddr_in to = makeAddress(INADDR_BROADCAST, anPort);
    iovec iov{const_cast<void*>(apData), anLength};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr msg{};
    msg.msg_name = &to;
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // The limited broadcast leaves through the adapter this socket belongs to, not the default route.
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    // ipi_ifindex selects the outgoing interface and ipi_spec_dst the source address of the
    // datagram.
    in_pktinfo info{};
    info.ipi_ifindex = anIfIndex;
    info.ipi_spec_dst.s_addr = htonl(anSource);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    return ::sendmsg(anFd, &msg, MSG_NOSIGNAL);
}

// apSender may be null; on failure it receives 0. A datagram longer than anLength is cut to fit
// and the rest is lost.
ssize_t tnPosixSocket::receiveFrom(int anFd, void* apData, size_t anLength, uint32_t* apSender)
{
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(anFd, apData, anLength, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    if (apSender)
        *apSender = n >= 0 ? ntohl(from.sin_addr.s_addr) : 0;
    return n;
}
