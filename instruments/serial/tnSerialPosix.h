#ifndef TNSERIALPOSIX_H
#define TNSERIALPOSIX_H

#include <chrono>
#include <cstddef>
#include <cstdint>

// POSIX termios layer under tcSerialPort: opening and configuring a terminal
// device, reads against a monotonic deadline, complete writes, flushing.
// File descriptors are non-blocking; every wait is a poll().
namespace tnSerialPosix {

using tcClock = std::chrono::steady_clock;

// Opens and configures the device; returns tcSerialPort's open codes and stores
// the descriptor in arFd (-1 when nothing stays open).
int8_t openDevice(const char *apPath, int anBaudRate, int &arFd);

// Reads until anCount bytes arrived or the deadline passed (abForever: no
// deadline). Returns the bytes read, or -2 when the device failed before any
// byte arrived.
int readUntil(int anFd, char *apBuffer, size_t anCount, tcClock::time_point atDeadline, bool abForever);

// Writes every byte, waiting while the driver's buffer is full; false on failure.
bool writeAll(int anFd, const char *apData, size_t anLength);

// Discards the bytes the driver holds in both directions; false on failure.
bool flush(int anFd);

// Releases the exclusive use and closes the descriptor; false on failure.
bool closeDevice(int anFd);

} // namespace tnSerialPosix

#endif // TNSERIALPOSIX_H
