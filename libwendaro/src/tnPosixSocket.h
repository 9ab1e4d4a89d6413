// POSIX socket layer of the library: poll (never select), MSG_NOSIGNAL on every
// send, SO_ERROR read after a non-blocking connect, an eventfd to wake pollers.
#ifndef TNPOSIXSOCKET_H
#define TNPOSIXSOCKET_H

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace tnPosixSocket
{
enum tePoll { eTimeout = 0, eReady = 1, eWoken = 2, eError = -1 };

// inet_addr semantics: dotted IPv4 text to a host-order address, 0 for anything else.
uint32_t parseIPv4(const char* apText);

int createTcp();
bool setOption(int anFd, int anLevel, int anName, int anValue);
bool setLingerReset(int anFd);
bool setNonBlocking(int anFd);
// Starts a non-blocking connect and waits until it is writable, then reads SO_ERROR.
// Returns 0 when connected; -1 on refusal, error, time-out or wake-up.
int connectWait(int anFd, uint32_t anAddress, uint16_t anPort, int anTimeoutMs, int anWakeFd);
// Waits for input on anFd (or the wake fd); anFd may be -1 to only sleep.
tePoll pollIn(int anFd, int anWakeFd, int anTimeoutMs);
bool pollOut(int anFd, int anTimeoutMs);
ssize_t sendNoSignal(int anFd, const void* apData, size_t anLength);
ssize_t receive(int anFd, void* apData, size_t anLength);
void shutdownBoth(int anFd);
void closeFd(int anFd);
bool wouldBlock(int anErrno);

int createWake();
void wake(int anWakeFd);
void drainWake(int anWakeFd);

// UDP: a socket with SO_REUSEADDR and SO_BROADCAST bound to anAddress:anPort (host order).
int createUdpBound(uint32_t anAddress, uint16_t anPort);
// Sends to 255.255.255.255:anPort out of the interface anIfIndex with source anSource.
ssize_t sendBroadcast(int anFd, int anIfIndex, uint32_t anSource, uint16_t anPort, const void* apData,
                      size_t anLength);
ssize_t receiveFrom(int anFd, void* apData, size_t anLength, uint32_t* apSender);
}

#endif // TNPOSIXSOCKET_H
