/*
 * Talks to the controller in request and reply frames over one serial port. transact() does one
 * exchange; poll() and readRegisters() call it in a loop and check the generation before each
 * exchange, while writeCmd() sends its own frame and uses transact() only to collect the echo.
 * connectPort() chains open, probe and the planned writes. The port pointer, its open result and
 * the failure count are shared by these methods, and a close caused by failures is reported
 * upwards through the mbClosed flags.
 */
#include "tcTempCtrlWorker.h"

#include <cstdint>
#include <cstring>

#include "tcDebugSource.h"
#include "tcSerialPort.h"
#include "tcTempCtrlInterface.h"

namespace
{
// The star, the eight value digits and three more characters that parseValueField() does not look
// at.
constexpr int kReplyLength = 12;
constexpr int kMaxFailures = 5;

bool isHexDigit(char acChar)
{
    return (acChar >= '0' && acChar <= '9') || (acChar >= 'a' && acChar <= 'f') || (acChar >= 'A' && acChar <= 'F');
}

// The value field of a reply: eight hex digits (either case) read as a 32-bit
// two's-complement value. False for anything else.
bool parseValueField(const char* apField, int& arValue)
{
    // Unsigned, so that shifting into the top bit is well defined; "FFFFFFFE" gathers to
    // 0xFFFFFFFE and becomes -2 in the final conversion.
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = apField[i];
        if (!isHexDigit(c))
            return false;
        // Setting bit 0x20 turns an upper-case letter into lower case: 'B' becomes 'b', which
        // gives 1 + 10 = 11.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = (value << 4) | uint32_t(digit);
    }
    arValue = int32_t(value);
    return true;
}
} // namespace

tcTempCtrlWorker::tcTempCtrlWorker(const tcDebugSource& arDebug)
    : mrDebug(arDebug)
{
}

tcTempCtrlWorker::~tcTempCtrlWorker()
{
    delete mpPort;
}

int tcTempCtrlWorker::openPort(const QByteArray& arDevicePath, int anBaudRate)
{
    // The new port stays in place even when its open fails, so a non-null mpPort does not mean a
    // working one; portUsable() also checks the result.
    delete mpPort;
    mpPort = new tcSerialPort();
    mnPortResult = mpPort->open(arDevicePath.constData(), anBaudRate);
    return mnPortResult;
}

void tcTempCtrlWorker::closePort()
{
    delete mpPort;
    mpPort = nullptr;
    mnPortResult = 0;
}

bool tcTempCtrlWorker::probe()
{
    if (!portUsable())
        return false;
    mpPort->purge();
    // One element more than the reply and zero-filled, so a full reply is still a terminated
    // string.
    char reply[kReplyLength + 1] = {};
    int count = 0;
    if (mpPort->write(tcTempCtrlInterface::buildFrame("05", 0).toLatin1().constData()) == 1)
        count = mpPort->readLine(reply, '^', kReplyLength, mnReplyTimeoutMs.load());
    // Only length and star count here, so an answer with an unreadable value still proves that a
    // device is present. The failure count is not touched.
    return count == kReplyLength && reply[0] == '*';
}

bool tcTempCtrlWorker::portUsable() const
{
    // A port whose open failed half-way is never written to.
    return mpPort != nullptr && mnPortResult == 1;
}

bool tcTempCtrlWorker::isCommandCode(const char* apCmd)
{
    return apCmd != nullptr && std::strlen(apCmd) == 2 && isHexDigit(apCmd[0]) && isHexDigit(apCmd[1]);
}

bool tcTempCtrlWorker::sendFrame(const char* apCmd, int anValue)
{
    // Bytes still waiting (a reply that came after its time-out) would be taken
    // for the answer to this request.
    mpPort->purge();
    const QByteArray frame = tcTempCtrlInterface::buildFrame(apCmd, anValue).toLatin1();
    const bool ok = mpPort->write(frame.constData()) == 1;
    QUOR_DEBUG_OF(mrDebug, 2) << "tcTempCtrlInterface::sendFrame" << apCmd << anValue << frame.left(15) << ok;
    return ok;
}

// True when this call closed the port.
bool tcTempCtrlWorker::closeAfterFailures()
{
    // Five failures in a row are tolerated; at a count of 6 the port goes. The null test makes a
    // later call return false once the port is gone.
    if (mnFailCount.load() <= kMaxFailures || mpPort == nullptr)
        return false;
    closePort();
    return true;
}

tcTempCtrlWorker::tsExchange tcTempCtrlWorker::transact(const char* apCmd)
{
    tsExchange result;
    if (!portUsable())
        return result;
    if (apCmd != nullptr && !isCommandCode(apCmd)) {
        qWarning() << "tcTempCtrlInterface::readCmd" << "invalid command code" << apCmd;
        return result;
    }
    // Counted in advance, so every failing path below leaves its mark without code of its own; a
    // good reply sets the count back to 0. An unusable port or a bad code returns before this and
    // counts nothing.
    ++mnFailCount;
    if (apCmd != nullptr && !sendFrame(apCmd, 0)) {
        result.mbClosed = closeAfterFailures();
        return result;
    }
    char reply[kReplyLength + 1] = {};
    const int count = mpPort->readLine(reply, '^', kReplyLength, mnReplyTimeoutMs.load());
    if (count == kReplyLength && reply[0] == '*') {
        const char* field = reply + 1;
        // The checksum-error answer shows that the controller is alive, so it clears the failures,
        // yet mbValid stays false because there is no value.
        if (std::strncmp(field, "XXX", 3) == 0) {
            tcTempCtrlInterface::convertStr(field); // logs the checksum error
            mnFailCount.store(0);
        } else if (parseValueField(field, result.mnValue)) {
            result.mbValid = true;
            mnFailCount.store(0);
            QUOR_DEBUG_OF(mrDebug, 2) << "tcTempCtrlInterface::readCmd" << (apCmd ? apCmd : "none") << reply << result.mnValue;
        }
    }
    result.mbClosed = closeAfterFailures();
    return result;
}

tcTempCtrlWorker::tsExchange tcTempCtrlWorker::writeCmd(const char* apCmd, int anValue)
{
    tsExchange result;
    if (!portUsable())
        return result;
    if (!isCommandCode(apCmd)) {
        qWarning() << "tcTempCtrlInterface::writeCmd" << "invalid command code" << (apCmd ? apCmd : "");
        return result;
    }
    if (!sendFrame(apCmd, anValue))
        return result;
    // A null command reads without sending. Going through sendFrame() again would purge the echo
    // that is awaited here.
    result = transact(nullptr);
    result.mbValid = result.mbValid && result.mnValue == anValue;
    return result;
}

tcTempCtrlWorker::tsPoll tcTempCtrlWorker::poll(quint64 anGeneration)
{
    static const char* const kCodes[tsPoll::knReads] = { "05", "01", "02", "04" };
    tsPoll result;
    // Tested again before each read: if the second one closes the port, the last two keep their
    // default, invalid results.
    for (int i = 0; i < tsPoll::knReads && portUsable() && isLive(anGeneration); ++i) {
        result.mvReads[i] = transact(kCodes[i]);
        result.mbClosed = result.mbClosed || result.mvReads[i].mbClosed;
    }
    result.mbHasPort = mpPort != nullptr;
    return result;
}

tcTempCtrlWorker::tsConnect tcTempCtrlWorker::connectPort(const tsConnectPlan& arPlan)
{
    tsConnect result;
    result.mnOpenResult = openPort(arPlan.mcDevicePath, arPlan.mnBaudRate);
    // closePort() also clears mnPortResult, but the copy in the result stays 1, so the caller can
    // tell a silent device from a port that did not open.
    if (result.mnOpenResult == 1 && !probe()) {
        closePort();
        result.mbNoDevice = true;
        return result;
    }
    if (!arPlan.mbEnabled)
        return result;
    result.mbClosed = sendWrites(arPlan.mvWrites);
    // Unanswered writes have raised the count; a port that survived them starts its normal work
    // from 0.
    if (portUsable())
        resetFailures();
    return result;
}

bool tcTempCtrlWorker::sendWrites(const tvWrites& arWrites)
{
    bool closed = false;
    // writeCmd() stands left of the "||" so that it runs for each entry, even when closed is
    // already true.
    for (const auto& write : arWrites)
        closed = writeCmd(write.first.constData(), write.second).mbClosed || closed;
    return closed;
}

QList<tcTempCtrlWorker::tsExchange> tcTempCtrlWorker::readRegisters(const QList<QByteArray>& arCommands,
                                                                    quint64 anGeneration)
{
    QList<tsExchange> results;
    // Skipped registers get an empty result, which keeps the list as long as arCommands and lets
    // the caller match entries by index.
    for (const QByteArray& command : arCommands)
        results.append(isLive(anGeneration) ? transact(command.constData()) : tsExchange());
    return results;
}
