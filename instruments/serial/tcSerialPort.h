#ifndef TCSERIALPORT_H
#define TCSERIALPORT_H

#include <QString>
#include <cstdint>

// Blocking serial port: one open device, no thread, no signals, no buffering.
// Every call blocks the calling thread until the device answers or its time-out
// passes; time-outs are measured on a monotonic clock. One object is used by one
// thread at a time; delete it (or call close) to release the port.
//
// Users build the device path with devicePath(): a name beginning with "/" is a
// path as it stands (a pseudo-terminal or a link to one), any other name (COM3,
// ttyUSB0) is a device under /dev. Only character devices are opened, and the
// port is held exclusively (TIOCEXCL and an advisory lock), so a second open of
// the same port, in this or another process, fails with eOpenFailed.
//
// Result codes of open():
//   eOpenOk (1)                 opened and configured (raw 8N1, the given baud rate)
//   eOpenNotFound (-1)          the device does not exist
//   eOpenFailed (-2)            any other open failure: busy, access denied, not a
//                               character device (a regular file is refused)
//   eOpenGetStateFailed (-3)    reading the current settings failed (not a terminal);
//                               the port stays open until close or destruction
//   eOpenSetStateFailed (-5)    applying the settings failed, or the baud rate is not
//                               supported; the port stays open
//   eOpenSetTimeoutsFailed (-6) applying the time-outs failed (kept for callers' tables;
//                               the termios layer has no separate step that can fail)
// read():     bytes read (0..count; fewer when the time-out passed), -1 when the
//             port is not open, -2 when the device fails (unplugged, closed peer).
//             A time-out of 0 waits until the full count has arrived.
// readLine(): bytes stored including the terminator (the buffer, which must hold
//             the maximum count plus one, is then NUL-terminated); 0 on time-out,
//             with the bytes received so far NUL-terminated in the buffer; -1 when
//             the port is not open; -2 when the device fails; -3 when the maximum
//             count is 0 or was filled without the terminator (no NUL stored).
//             A time-out of 0 waits for the terminator without limit; a
//             negative one returns 0 at once.
// readAvailable(): the bytes that have arrived already (0..count), without
//             waiting; -1 when the port is not open, -2 when the device fails.
// write():    1 when every byte of the text was written, -1 otherwise.
class tcSerialPort
{
public:
    enum teOpenResult : int8_t {
        eOpenOk = 1,
        eOpenNotFound = -1,
        eOpenFailed = -2,
        eOpenGetStateFailed = -3,
        eOpenSetStateFailed = -5,
        eOpenSetTimeoutsFailed = -6
    };
    enum teIoResult {
        eLineTimeout = 0,
        eIoNotOpen = -1,
        eIoFailed = -2,
        eLineOverflow = -3
    };

    tcSerialPort();
    ~tcSerialPort();
    tcSerialPort(const tcSerialPort &) = delete;
    tcSerialPort &operator=(const tcSerialPort &) = delete;

    static QString devicePath(const QString &arPortName);

    int8_t open(const char *apDevicePath, int anBaudRate);
    int close();
    int purge();
    int read(char *apBuffer, unsigned anCount, int anTimeoutMs);
    int readLine(char *apBuffer, char acTerminator, unsigned anMaxCount, int anTimeoutMs);
    int readAvailable(char *apBuffer, unsigned anCount);
    int write(const char *apText);
    bool isOpen() const;

private:
    int mnFd = -1;
};

// Seconds since 1970-01-01 00:00 UTC in apTime[0] and the microseconds of the
// current millisecond in apTime[1]; the second argument is ignored. Returns 0.
int currentTimeOfDay(int *apTime, void *apIgnored);

#endif // TCSERIALPORT_H
