#include "tnSerialPosix.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tnSerialPosix {

namespace {

constexpr int8_t cnOpenOk = 1;
constexpr int8_t cnNotFound = -1;
constexpr int8_t cnOpenFailed = -2;
constexpr int8_t cnGetStateFailed = -3;
constexpr int8_t cnSetStateFailed = -5;

bool speedFor(int anBaudRate, speed_t &arSpeed)
{
    struct tsBaud { int mnRate; speed_t mnSpeed; };
    static const tsBaud cvTable[] = {
        {1200, B1200},       {2400, B2400},       {4800, B4800},       {9600, B9600},
        {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
        {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},
        {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {3000000, B3000000}, {4000000, B4000000},
    };
    for (const tsBaud &lrBaud : cvTable) {
        if (lrBaud.mnRate == anBaudRate) {
            arSpeed = lrBaud.mnSpeed;
            return true;
        }
    }
    return false;
}

int8_t notFoundOr(int anErrno)
{
    return (anErrno == ENOENT || anErrno == ENOTDIR) ? cnNotFound : cnOpenFailed;
}

// Milliseconds until the deadline for poll(): -1 waits for ever, 0 is due.
int pollTimeout(tcClock::time_point atDeadline, bool abForever)
{
    if (abForever)
        return -1;
    const auto lnLeft = std::chrono::ceil<std::chrono::milliseconds>(atDeadline - tcClock::now()).count();
    if (lnLeft <= 0)
        return 0;
    return lnLeft > INT_MAX ? INT_MAX : static_cast<int>(lnLeft);
}

// A terminal left with VMIN 0 (not configured by us) also reads 0 when empty.
bool hungUp(int anFd)
{
    struct pollfd lsPoll = {anFd, POLLIN, 0};
    return poll(&lsPoll, 1, 0) > 0 && (lsPoll.revents & (POLLHUP | POLLERR | POLLNVAL));
}

int8_t configure(int anFd, int anBaudRate)
{
    struct termios lsTio;
    if (tcgetattr(anFd, &lsTio) != 0)
        return cnGetStateFailed;
    speed_t lnSpeed;
    if (!speedFor(anBaudRate, lnSpeed)) {
        errno = EINVAL;
        return cnSetStateFailed;
    }
    cfmakeraw(&lsTio);
    lsTio.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    lsTio.c_cflag |= CS8 | CLOCAL | CREAD;
    // With O_NONBLOCK, VMIN 1 makes an empty read fail with EAGAIN, so a read of
    // 0 bytes means a hang-up.
    lsTio.c_cc[VMIN] = 1;
    lsTio.c_cc[VTIME] = 0;
    if (cfsetispeed(&lsTio, lnSpeed) != 0 || cfsetospeed(&lsTio, lnSpeed) != 0)
        return cnSetStateFailed;
    // TCSANOW: bytes already waiting in the driver are kept.
    if (tcsetattr(anFd, TCSANOW, &lsTio) != 0)
        return cnSetStateFailed;
    return cnOpenOk;
}

} // namespace

int8_t openDevice(const char *apPath, int anBaudRate, int &arFd)
{
    arFd = -1;
    if (!apPath || !*apPath) {
        errno = ENOENT;
        return cnNotFound;
    }
    struct stat lsStat;
    if (stat(apPath, &lsStat) != 0)
        return notFoundOr(errno);
    if (!S_ISCHR(lsStat.st_mode)) {
        errno = ENODEV;   // the reason the owner reports
        return cnOpenFailed;
    }

    const int lnFd = ::open(apPath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lnFd < 0)
        return notFoundOr(errno);
    // The path may have changed between stat and open: check what was opened.
    int lnReason = 0;
    if (fstat(lnFd, &lsStat) != 0)
        lnReason = errno;
    else if (!S_ISCHR(lsStat.st_mode))
        lnReason = ENODEV;
    else if (flock(lnFd, LOCK_EX | LOCK_NB) != 0)
        lnReason = errno == EWOULDBLOCK ? EBUSY : errno;
    if (lnReason != 0) {
        ::close(lnFd);
        errno = lnReason;   // the reason the owner reports
        return cnOpenFailed;
    }
    arFd = lnFd;
    if (!isatty(lnFd))
        return cnGetStateFailed;
    // Exclusive use for everybody else who opens the terminal without the lock.
    if (ioctl(lnFd, TIOCEXCL) != 0)
        return cnSetStateFailed;
    return configure(lnFd, anBaudRate);
}

int readUntil(int anFd, char *apBuffer, size_t anCount, tcClock::time_point atDeadline, bool abForever)
{
    size_t lnGot = 0;
    while (lnGot < anCount) {
        const ssize_t lnRead = ::read(anFd, apBuffer + lnGot, anCount - lnGot);
        if (lnRead > 0) {
            lnGot += static_cast<size_t>(lnRead);
            continue;
        }
        if ((lnRead == 0 && hungUp(anFd)) || (lnRead < 0 && errno != EAGAIN && errno != EINTR))
            return lnGot > 0 ? static_cast<int>(lnGot) : -2;   // hang-up or device error
        const int lnWait = pollTimeout(atDeadline, abForever);
        if (lnWait == 0)
            break;
        struct pollfd lsPoll = {anFd, POLLIN, 0};
        const int lnReady = poll(&lsPoll, 1, lnWait);
        if (lnReady < 0 && errno != EINTR)
            return lnGot > 0 ? static_cast<int>(lnGot) : -2;
        if (lnReady > 0 && (lsPoll.revents & POLLNVAL))
            return lnGot > 0 ? static_cast<int>(lnGot) : -2;
        // POLLIN, POLLHUP or POLLERR: the next read tells which.
    }
    return static_cast<int>(lnGot);
}

bool writeAll(int anFd, const char *apData, size_t anLength)
{
    size_t lnDone = 0;
    while (lnDone < anLength) {
        const ssize_t lnWritten = ::write(anFd, apData + lnDone, anLength - lnDone);
        if (lnWritten > 0) {
            lnDone += static_cast<size_t>(lnWritten);
            continue;
        }
        if (lnWritten < 0 && errno == EINTR)
            continue;
        if (lnWritten < 0 && errno != EAGAIN)
            return false;
        struct pollfd lsPoll = {anFd, POLLOUT, 0};
        if (poll(&lsPoll, 1, -1) < 0 && errno != EINTR)
            return false;
        if (lsPoll.revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
    }
    return true;
}

bool flush(int anFd)
{
    return tcflush(anFd, TCIOFLUSH) == 0;
}

bool closeDevice(int anFd)
{
    ioctl(anFd, TIOCNXCL);   // the flag outlives us on terminals others hold open
    return ::close(anFd) == 0;
}

} // namespace tnSerialPosix
