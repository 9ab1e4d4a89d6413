// The serial port against a pseudo-terminal pair: open errors, time-outs, line
// reads, complete writes and a peer that goes away.
#include "tcPtyPair.h"
#include "tcSerialPort.h"
#include "testWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using tcClock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time can't upset the time-out checks.
long msSince(tcClock::time_point atStart)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(tcClock::now() - atStart).count());
}

// Expects a single write() to take all the bytes; a short write fails the test. Returns void
// because ASSERT macros require it.
void peerWrite(const tcPtyPair &arPair, const std::string &arBytes)
{
    ASSERT_EQ(::write(arPair.peerFd(), arBytes.data(), arBytes.size()), static_cast<ssize_t>(arBytes.size()));
}

// Everything the port side wrote, collected until anExpected bytes or 5 s.
std::string peerRead(const tcPtyPair &arPair, size_t anExpected)
{
    std::string lcGot;
    const auto ltStart = tcClock::now();
    // With anExpected at 0 the loop is skipped and nothing is read. The result may also be longer
    // than asked for, as a read takes up to 4096 bytes, so callers compare the whole text.
    while (lcGot.size() < anExpected && msSince(ltStart) < 5000) {
        struct pollfd lsPoll = {arPair.peerFd(), POLLIN, 0};
        // Waits in slices of 50 ms so that the 5 s limit is checked even when the port side stays
        // silent.
        if (poll(&lsPoll, 1, 50) > 0) {
            char lcBuf[4096];
            const ssize_t lnRead = ::read(arPair.peerFd(), lcBuf, sizeof lcBuf);
            if (lnRead > 0)
                lcGot.append(lcBuf, static_cast<size_t>(lnRead));
        }
    }
    return lcGot;
}

// Gives each test a port already opened at 19200 baud on one end of a pseudo-terminal pair; the
// test plays the device through the other end.
class SerialPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mcDir = tcPtyPair::makeTempDir();
        ASSERT_FALSE(mcDir.empty());
        mcPair.reset(new tcPtyPair(mcDir + "/ttySIM"));
        ASSERT_TRUE(mcPair->isValid());
        ASSERT_EQ(mcPort.open(mcPair->portPath().c_str(), 19200), tcSerialPort::eOpenOk);
    }
    // The port is closed before its pair goes, and the pair goes before the directory: rmdir()
    // removes only an empty one, and the pair was given a path inside it.
    void TearDown() override
    {
        mcPort.close();
        mcPair.reset();
        if (!mcDir.empty())
            ::rmdir(mcDir.c_str());
    }

    std::string mcDir;
    std::unique_ptr<tcPtyPair> mcPair;
    tcSerialPort mcPort;
};

} // namespace

// A bare name gets "/dev/" in front, so "COM3" becomes "/dev/COM3", while a full path is passed
// through unchanged.
TEST(SerialPortPath, NamesBecomeDevicesUnderDevAndPathsStay)
{
    EXPECT_EQ(tcSerialPort::devicePath("COM3"), QString("/dev/COM3"));
    EXPECT_EQ(tcSerialPort::devicePath("ttyUSB0"), QString("/dev/ttyUSB0"));
    EXPECT_EQ(tcSerialPort::devicePath("/tmp/x/ttyA"), QString("/tmp/x/ttyA"));
}

TEST(SerialPortOpen, ErrorsAreReportedWithTheirCodes)
{
    const std::string lcDir = tcPtyPair::makeTempDir();
    ASSERT_FALSE(lcDir.empty());
    const std::string lcFile = lcDir + "/plain.txt";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the port tries to open it.
    std::ofstream(lcFile) << "not a port";

    // mbStaysOpen is the expected isOpen() after the failure. A path that can't be opened or is
    // refused leaves the port closed, but an error while reading the terminal state leaves it
    // open.
    struct tsCase { std::string mcPath; int mnBaud; int mnCode; bool mbStaysOpen; };
    const tsCase cvCases[] = {
        {lcDir + "/missing", 19200, tcSerialPort::eOpenNotFound, false},
        {"/dev/COM_does_not_exist", 19200, tcSerialPort::eOpenNotFound, false},
        {lcFile, 19200, tcSerialPort::eOpenFailed, false},               // regular file refused
        {lcDir, 19200, tcSerialPort::eOpenFailed, false},                // a folder
        {"/dev/null", 19200, tcSerialPort::eOpenGetStateFailed, true},   // character device, not a terminal
        {"", 19200, tcSerialPort::eOpenNotFound, false},
    };
    for (const tsCase &lrCase : cvCases) {
        // A new port for each case, so that none starts with the state left by the one before.
        tcSerialPort lcPort;
        EXPECT_EQ(lcPort.open(lrCase.mcPath.c_str(), lrCase.mnBaud), lrCase.mnCode) << lrCase.mcPath;
        EXPECT_EQ(lcPort.isOpen(), lrCase.mbStaysOpen) << lrCase.mcPath;
    }
    // The regular file was never written through.
    std::ifstream lcIn(lcFile);
    std::string lcText;
    std::getline(lcIn, lcText);
    EXPECT_EQ(lcText, "not a port");
    ::unlink(lcFile.c_str());
    ::rmdir(lcDir.c_str());
}

TEST(SerialPortOpen, UnsupportedBaudRateFailsToApplySettings)
{
    tcPtyPair lcPair;
    ASSERT_TRUE(lcPair.isValid());
    tcSerialPort lcPort;
    // The terminal opens and its state can be read; only applying 12345 baud fails. The port
    // therefore stays open after the error and the caller has to close it.
    EXPECT_EQ(lcPort.open(lcPair.portPath().c_str(), 12345), tcSerialPort::eOpenSetStateFailed);
    EXPECT_TRUE(lcPort.isOpen());
    EXPECT_EQ(lcPort.close(), 1);
    EXPECT_EQ(lcPort.close(), 0);   // closed once only
}

// The first port holds the terminal exclusively, even against a second open in the same process,
// and close() gives it up.
TEST_F(SerialPortTest, ABusyPortCannotBeOpenedAgainUntilReleased)
{
    tcSerialPort lcSecond;
    EXPECT_EQ(lcSecond.open(mcPair->portPath().c_str(), 19200), tcSerialPort::eOpenFailed);
    EXPECT_FALSE(lcSecond.isOpen());
    mcPort.close();
    EXPECT_EQ(lcSecond.open(mcPair->portPath().c_str(), 921600), tcSerialPort::eOpenOk);
}

TEST_F(SerialPortTest, ReadLineReturnsTheWholeReplyWithTerminatorAndNul)
{
    peerWrite(*mcPair, "*00000a1b2c^");
    // The maximum of 12 doesn't include the NUL, so readLine() needs room for 13 characters. The
    // 'x' filling makes a missing NUL show up as a longer string.
    char lcBuf[13 + 4];
    std::memset(lcBuf, 'x', sizeof lcBuf);
    EXPECT_EQ(mcPort.readLine(lcBuf, '^', 12, 2000), 12);
    EXPECT_STREQ(lcBuf, "*00000a1b2c^");
}

// A time-out returns 0, not the number of bytes, yet the five received are left in the buffer with
// a NUL after them.
TEST_F(SerialPortTest, ReadLineWithPartialReplyThenSilenceTimesOutKeepingTheBytes)
{
    peerWrite(*mcPair, "*0000");
    char lcBuf[13];
    const auto ltStart = tcClock::now();
    EXPECT_EQ(mcPort.readLine(lcBuf, '^', 12, 2000), 0);
    const long lnElapsed = msSince(ltStart);
    // 10 ms of slack below the 2000 ms asked for allows for timer rounding; the upper bound is
    // wide for a busy machine.
    EXPECT_GE(lnElapsed, 1990);
    EXPECT_LT(lnElapsed, 10000);
    EXPECT_STREQ(lcBuf, "*0000");
}

TEST_F(SerialPortTest, ReadLineOverflowAndZeroMaximum)
{
    char lcBuf[16];
    std::memset(lcBuf, 'x', sizeof lcBuf);
    const auto ltStart = tcClock::now();
    EXPECT_EQ(mcPort.readLine(lcBuf, '^', 0, 2000), -3);    // at once, nothing read
    EXPECT_LT(msSince(ltStart), 1000);
    // A time-out of 0 means no limit, but a maximum of 0 is refused before any waiting starts.
    EXPECT_EQ(mcPort.readLine(lcBuf, '^', 0, 0), -3);
    EXPECT_EQ(mcPort.readLine(lcBuf, '^', 12, -1), 0);    // a time-out that has passed: at once
    // The buffer becomes an empty string even though nothing arrived.
    EXPECT_EQ(lcBuf[0], '\0');
    EXPECT_LT(msSince(ltStart), 1000);

    // 13 bytes against a maximum of 12: the buffer fills up before '^' is reached, which gives -3
    // and leaves '^' in the terminal for the next call.
    peerWrite(*mcPair, "0123456789AB^");
    EXPECT_EQ(mcPort.readLine(lcBuf, '^', 12, 2000), -3);
    // Built with an explicit length because the overflow case stores no NUL.
    EXPECT_EQ(std::string(lcBuf, 12), "0123456789AB");
    EXPECT_EQ(lcBuf[12], 'x');                                 // no NUL stored
    EXPECT_EQ(mcPort.readLine(lcBuf, '^', 12, 2000), 1);      // the terminator is still there
}

TEST_F(SerialPortTest, ReadLineSplitReplyAndUntimedForm)
{
    // The rest comes only once the port has taken the first part in.
    peerWrite(*mcPair, "1TP1");
    ASSERT_TRUE(waitUntil([this] { return mcPair->waitingAtTerminal() == 4; }));
    // The second part is sent only when the terminal is empty again, so readLine() has to join two
    // separate reads: 4 bytes, then 5, making the 9 it returns.
    std::thread lcPeer([this] {
        if (waitUntil([this] { return mcPair->waitingAtTerminal() == 0; }))
            peerWrite(*mcPair, "2.5\r\n");
    });
    char lcBuf[129];
    EXPECT_EQ(mcPort.readLine(lcBuf, '\n', 128, 0), 9);   // waits for the terminator
    EXPECT_STREQ(lcBuf, "1TP12.5\r\n");
    lcPeer.join();
}

// A read that times out returns the bytes it has, which may be 0, and not an error.
TEST_F(SerialPortTest, SilentReadReturnsShortAfterItsTimeOut)
{
    char lcBuf[32];
    auto ltStart = tcClock::now();
    EXPECT_EQ(mcPort.read(lcBuf, 32, 1000), 0);
    EXPECT_GE(msSince(ltStart), 990);

    // 40 bytes for two reads of 32: the first is filled at once, the second gets the remaining 8
    // after waiting out its 200 ms.
    peerWrite(*mcPair, std::string(40, 'a'));
    peerRead(*mcPair, 0);
    ltStart = tcClock::now();
    EXPECT_EQ(mcPort.read(lcBuf, 32, 1000), 32);   // at once when enough is waiting
    EXPECT_LT(msSince(ltStart), 900);
    EXPECT_EQ(mcPort.read(lcBuf, 32, 200), 8);
}

// As with readLine(), a time-out of 0 waits without limit: read() must not return with the first 3
// bytes but go on until it has 6.
TEST_F(SerialPortTest, ReadWithoutTimeOutWaitsForTheFullCount)
{
    peerWrite(*mcPair, "abc");
    ASSERT_TRUE(waitUntil([this] { return mcPair->waitingAtTerminal() == 3; }));
    std::thread lcPeer([this] {
        if (waitUntil([this] { return mcPair->waitingAtTerminal() == 0; }))
            peerWrite(*mcPair, "def");
    });
    char lcBuf[6];
    EXPECT_EQ(mcPort.read(lcBuf, 6, 0), 6);
    EXPECT_EQ(std::string(lcBuf, 6), "abcdef");
    lcPeer.join();
}

// Among the 256 values are CR, LF and the control characters that a terminal in its normal mode
// would translate or act on.
TEST_F(SerialPortTest, RawModeKeepsEveryByteValue)
{
    std::string lcAll;
    for (int i = 0; i < 256; ++i)
        lcAll.push_back(static_cast<char>(i));
    peerWrite(*mcPair, lcAll);
    char lcBuf[256];
    ASSERT_EQ(mcPort.read(lcBuf, 256, 3000), 256);
    // The length is given because the first byte is 0 and would end a C string.
    EXPECT_EQ(std::string(lcBuf, 256), lcAll);

    // write() returns 1 for success, not the number of bytes written.
    EXPECT_EQ(mcPort.write("1TP?\r"), 1);
    EXPECT_EQ(peerRead(*mcPair, 5), "1TP?\r");              // CR is not turned into LF
}

TEST_F(SerialPortTest, WritesEverythingAndEmptyWritesNothing)
{
    EXPECT_EQ(mcPort.write(""), 1);
    // Far more than the terminal buffer holds: the write has to loop and wait.
    std::string lcBig(256 * 1024, 'z');
    // A different last byte shows that the end of the data really arrived at the end.
    lcBig.back() = '!';
    std::string lcGot;
    // The peer has to read while the port writes, since the write can't finish once the terminal
    // buffer is full. lcGot is looked at only after join(), when the thread no longer touches it.
    std::thread lcPeer([&] { lcGot = peerRead(*mcPair, lcBig.size()); });
    EXPECT_EQ(mcPort.write(lcBig.c_str()), 1);
    lcPeer.join();
    EXPECT_EQ(lcGot, lcBig);
}

TEST_F(SerialPortTest, PurgeDiscardsWaitingInput)
{
    // One write: once its first byte has been read, the rest waits in the driver.
    peerWrite(*mcPair, "Xstale");
    char lcBuf[8];
    ASSERT_EQ(mcPort.read(lcBuf, 1, 5000), 1);
    EXPECT_NE(mcPort.purge(), 0);
    // The five bytes of "stale" would have satisfied this read; with them discarded it times out
    // empty.
    EXPECT_EQ(mcPort.read(lcBuf, 5, 200), 0);
}

// A lost peer gives -2 from both read functions, apart from the 0 of a time-out and the -1 of a
// port that isn't open; write() reports it as -1.
TEST_F(SerialPortTest, APeerThatGoesAwayFailsReadsAndWritesPromptly)
{
    mcPair->unplug();
    char lcBuf[32];
    const auto ltStart = tcClock::now();
    EXPECT_EQ(mcPort.read(lcBuf, 32, 5000), -2);
    EXPECT_EQ(mcPort.readLine(lcBuf, '\r', 31, 5000), -2);
    EXPECT_EQ(mcPort.readLine(lcBuf, '\r', 31, 0), -2);
    // The two timed calls alone could take 10 s and the untimed one has no limit, so staying below
    // 4 s shows that the hang-up itself ended them.
    EXPECT_LT(msSince(ltStart), 4000);   // no waiting out the time-outs
    EXPECT_EQ(mcPort.write("1TS\r\n"), -1);
}

TEST(SerialPortClosed, OperationsOnAPortThatIsNotOpenFail)
{
    tcSerialPort lcPort;
    char lcBuf[8];
    EXPECT_EQ(lcPort.read(lcBuf, 8, 10), -1);
    EXPECT_EQ(lcPort.readLine(lcBuf, '\r', 7, 10), -1);
    EXPECT_EQ(lcPort.write("x"), -1);
    // For purge() and close() 0 means that nothing was done, while the read and write functions
    // use -1.
    EXPECT_EQ(lcPort.purge(), 0);
    EXPECT_EQ(lcPort.close(), 0);
}

TEST(SerialPortClock, CurrentTimeOfDayIsWallClockSecondsAndWholeMilliseconds)
{
    // Start values that fail the checks below if the call leaves either element unwritten.
    int lnTime[2] = {0, -1};
    EXPECT_EQ(currentTimeOfDay(lnTime, nullptr), 0);
    // Two seconds of slack, as the clock may move on to the next second between the two calls.
    EXPECT_LE(std::abs(static_cast<long>(lnTime[0]) - static_cast<long>(std::time(nullptr))), 2);
    EXPECT_GE(lnTime[1], 0);
    EXPECT_LT(lnTime[1], 1000000);
    // The second element counts microseconds but has millisecond resolution: 123000 can occur,
    // 123456 can't.
    EXPECT_EQ(lnTime[1] % 1000, 0);
}
