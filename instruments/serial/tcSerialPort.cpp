/*
 * Forwards requests to the tnSerialPosix functions and keeps the one descriptor they work on.
 * open() fills mnFd, close() resets it to -1, and the transfers in between return an error code
 * while it is negative. A time-out becomes one absolute deadline per call, so the partial reads of
 * a line share a single time budget.
 */
#include "tcSerialPort.h"
#include "tnSerialPosix.h"

#include <cstring>
#include <sys/time.h>

using tnSerialPosix::tcClock;

tcSerialPort::tcSerialPort() = default;

tcSerialPort::~tcSerialPort()
{
    close();
}

QString tcSerialPort::devicePath(const QString &arPortName)
{
    if (arPortName.startsWith(QLatin1Char('/')))
        return arPortName;
    return QStringLiteral("/dev/") + arPortName;
}

int8_t tcSerialPort::open(const char *apDevicePath, int anBaudRate)
{
    // Without this, the object's own lock would make reopening the same device fail.
    close();
    // mnFd is set through the reference and can be valid after a failure code, so isOpen() does
    // not tell whether open() succeeded.
    return tnSerialPosix::openDevice(apDevicePath, anBaudRate, mnFd);
}

int tcSerialPort::close()
{
    if (mnFd < 0)
        return 0;
    const bool lbClosed = tnSerialPosix::closeDevice(mnFd);
    mnFd = -1;
    return lbClosed ? 1 : 0;
}

int tcSerialPort::purge()
{
    if (mnFd < 0)
        return 0;
    return tnSerialPosix::flush(mnFd) ? 1 : 0;
}

bool tcSerialPort::isOpen() const
{
    return mnFd >= 0;
}

int tcSerialPort::read(char *apBuffer, unsigned anCount, int anTimeoutMs)
{
    if (mnFd < 0 || !apBuffer)
        return eIoNotOpen;
    const bool lbForever = anTimeoutMs <= 0;
    const auto ltDeadline = tcClock::now() + std::chrono::milliseconds(lbForever ? 0 : anTimeoutMs);
    return tnSerialPosix::readUntil(mnFd, apBuffer, anCount, ltDeadline, lbForever);
}

int tcSerialPort::readAvailable(char *apBuffer, unsigned anCount)
{
    if (mnFd < 0 || !apBuffer)
        return eIoNotOpen;
    // A deadline already due lets readUntil drain the waiting bytes and stop at the first empty
    // read.
    return tnSerialPosix::readUntil(mnFd, apBuffer, anCount, tcClock::now(), false);
}

int tcSerialPort::readLine(char *apBuffer, char acTerminator, unsigned anMaxCount, int anTimeoutMs)
{
    if (anMaxCount == 0)
        return eLineOverflow;
    if (mnFd < 0 || !apBuffer)
        return eIoNotOpen;
    // 0 waits without limit; a negative time-out has passed already.
    const bool lbForever = anTimeoutMs == 0;
    const auto ltDeadline = tcClock::now() + std::chrono::milliseconds(anTimeoutMs > 0 ? anTimeoutMs : 0);
    unsigned lnStored = 0;
    while (lnStored < anMaxCount) {
        if (!lbForever && tcClock::now() >= ltDeadline) {
            apBuffer[lnStored] = '\0';
            return eLineTimeout;
        }
        // One byte at a time, so nothing behind the terminator is taken from the driver and lost
        // to the next call.
        const int lnRead = tnSerialPosix::readUntil(mnFd, apBuffer + lnStored, 1, ltDeadline, lbForever);
        if (lnRead < 0)
            return eIoFailed;
        if (lnRead == 0)
            continue;   // deadline passed; the check above ends the call
        if (apBuffer[lnStored++] == acTerminator) {
            apBuffer[lnStored] = '\0';
            return static_cast<int>(lnStored);
        }
    }
    return eLineOverflow;
}

int tcSerialPort::write(const char *apText)
{
    if (mnFd < 0 || !apText)
        return -1;
    return tnSerialPosix::writeAll(mnFd, apText, std::strlen(apText)) ? 1 : -1;
}

int currentTimeOfDay(int *apTime, void *)
{
    struct timeval lsNow;
    gettimeofday(&lsNow, nullptr);
    apTime[0] = static_cast<int>(lsNow.tv_sec);
    // Cuts to whole milliseconds: 123456 becomes 123000.
    apTime[1] = static_cast<int>(lsNow.tv_usec / 1000) * 1000;
    return 0;
}
