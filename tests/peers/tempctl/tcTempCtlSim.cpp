/*
 * Simulates a temperature controller that speaks short ASCII frames with a checksum. onBytes
 * collects input and cuts it at carriage returns, handleRequest checks and logs each request, then
 * stores or reads a register, and valueReply formats the answer, bent by the current fault if one
 * is set. The temperature has no timer of its own: advance moves it towards the setpoint in
 * register 0x10 whenever it is read. mcLock guards registers, logs, fault and temperature, and is
 * released before a reply is sent.
 */
#include "tcTempCtlSim.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double kTimeConstantS = 3.0;

// Sum of the character codes, not of the hex values they spell, modulo 256. "XXXXXXXX" gives 8 *
// 88 = 704, which is 0xc0.
int checksum(const std::string& arText)
{
    int sum = 0;
    for (unsigned char c : arText)
        sum += c;
    return sum & 0xff;
}

// Codes outside these ranges are handled as reads. Keep this in step with writeCodeFor, which maps
// read codes back onto these.
bool isWriteCode(int anCode)
{
    if (anCode >= 0x10 && anCode <= 0x1e)
        return true;
    const int hi = anCode & 0xf0;
    if ((hi == 0x80 || hi == 0x90 || hi == 0xa0 || hi == 0xb0 || hi == 0xc0) && (anCode & 0x0f) <= 7)
        return true;
    return anCode == 0xd0 || anCode == 0xd2 || anCode == 0xd4 || anCode == 0x21;
}

} // namespace

tcTempCtlSim::tcTempCtlSim(bool ab912)
    : mb912(ab912), mcLastStep(mcClock.now())
{
    mvRegisters = { { 0x10, 2500 }, { 0x11, 180 }, { 0x12, 60 }, { 0x13, 1 }, { 0x16, 2500 }, { 0x1d, 0 } };
}

tcTempCtlSim::~tcTempCtlSim()
{
    stop();
}

void tcTempCtlSim::setModel912(bool ab912)
{
    std::lock_guard<std::mutex> lock(mcLock);
    mb912 = ab912;
}

// anCount is the number of well-formed requests the fault lasts for; with 0 or less it stays until
// the next setFault.
void tcTempCtlSim::setFault(teFault aeFault, int anCount)
{
    std::lock_guard<std::mutex> lock(mcLock);
    meFault = aeFault;
    mnFaultCount = anCount;
}

void tcTempCtlSim::holdNextReply()
{
    std::lock_guard<std::mutex> lock(mcLock);
    mbHoldNext = true;
}

// The swap empties the slot under the lock, so a held reply goes out once. The slot has room for
// one reply: holding another before the release overwrites it.
void tcTempCtlSim::releaseHeldReply()
{
    std::string held;
    {
        std::lock_guard<std::mutex> lock(mcLock);
        held.swap(mcHeldReply);
    }
    if (!held.empty())
        send(held);
}

void tcTempCtlSim::setTemperature(double adCelsius)
{
    std::lock_guard<std::mutex> lock(mcLock);
    mdTemp = adCelsius;
    // Restarts the clock, so that time passed before this call does not pull the new temperature
    // towards the setpoint.
    mcLastStep = mcClock.now();
}

double tcTempCtlSim::temperature()
{
    std::lock_guard<std::mutex> lock(mcLock);
    advance();
    return mdTemp;
}

void tcTempCtlSim::setAlarmWord(int32_t anWord)
{
    std::lock_guard<std::mutex> lock(mcLock);
    mnAlarmWord = anWord;
}

void tcTempCtlSim::setSecondInput(int32_t anRaw)
{
    std::lock_guard<std::mutex> lock(mcLock);
    mnSecondInput = anRaw;
}

void tcTempCtlSim::setRegister(int anWriteCode, int32_t anValue)
{
    std::lock_guard<std::mutex> lock(mcLock);
    mvRegisters[anWriteCode] = anValue;
}

int32_t tcTempCtlSim::registerValue(int anWriteCode)
{
    std::lock_guard<std::mutex> lock(mcLock);
    auto it = mvRegisters.find(anWriteCode);
    return it == mvRegisters.end() ? 0 : it->second;
}

std::map<int, int32_t> tcTempCtlSim::registers()
{
    std::lock_guard<std::mutex> lock(mcLock);
    return mvRegisters;
}

std::vector<std::string> tcTempCtlSim::requests()
{
    std::lock_guard<std::mutex> lock(mcLock);
    return mvRequests;
}

std::vector<std::pair<int, int32_t>> tcTempCtlSim::writes()
{
    std::lock_guard<std::mutex> lock(mcLock);
    return mvWrites;
}

int tcTempCtlSim::readCount(int anCode)
{
    std::lock_guard<std::mutex> lock(mcLock);
    return mvReadCounts[anCode];
}

void tcTempCtlSim::clearLog()
{
    std::lock_guard<std::mutex> lock(mcLock);
    mvRequests.clear();
    mvWrites.clear();
    mvReadCounts.clear();
}

// Builds a request as a client would send it: code 0x10 with 2500 (0x9c4) gives "*0010000009c481"
// and a carriage return.
std::string tcTempCtlSim::frame(int anCode, int32_t anValue)
{
    char body[16];
    std::snprintf(body, sizeof body, "00%02x%08x", anCode & 0xff, uint32_t(anValue));
    char out[24];
    std::snprintf(out, sizeof out, "*%s%02x\r", body, checksum(body));
    return out;
}

// A request may arrive in pieces or several in one call; the unfinished tail stays in mcPending.
// That buffer is used here without mcLock, so calls must not overlap.
void tcTempCtlSim::onBytes(const char* apData, size_t anLength)
{
    mcPending.append(apData, anLength);
    size_t cr;
    while ((cr = mcPending.find('\r')) != std::string::npos) {
        const std::string request = mcPending.substr(0, cr);
        mcPending.erase(0, cr + 1);
        handleRequest(request);
    }
    // Bounds input that never brings a carriage return.
    if (mcPending.size() > 1024)
        mcPending.clear();
}

void tcTempCtlSim::handleRequest(const std::string& arRequest)
{
    std::string reply;
    {
        std::lock_guard<std::mutex> lock(mcLock);
        mvRequests.push_back(arRequest);
        // A stray byte before "*" (left over from an earlier frame) is skipped.
        const size_t star = arRequest.rfind('*');
        // 15 is the star, 12 body characters and 2 checksum digits. Other lengths get no reply and
        // do not use up a fault count, though they are already in the request log.
        if (star == std::string::npos || arRequest.size() - star != 15)
            return;
        const std::string body = arRequest.substr(star + 1, 12);
        const std::string sum = arRequest.substr(star + 13, 2);
        teFault fault = meFault;
        // The fault was copied first, so the request that brings the count to zero still suffers
        // it.
        if (mnFaultCount > 0 && --mnFaultCount == 0)
            meFault = eNone;
        if (fault == eSilent)
            return;
        char expect[3];
        // The comparison is by text, so a request with upper-case checksum digits is refused.
        std::snprintf(expect, sizeof expect, "%02x", checksum(body));
        if (sum != expect || fault == eChecksumError) {
            // The refusal is "*XXXXXXXXc0^"; no register changes and no read or write is logged.
            reply = "*XXXXXXXX";
            char cs[3];
            std::snprintf(cs, sizeof cs, "%02x", checksum("XXXXXXXX"));
            reply += cs;
            reply += "^";
        } else {
            const int code = int(std::strtol(body.substr(2, 2).c_str(), nullptr, 16));
            // Parsed as unsigned so that negative values survive: fffffff6 becomes -10.
            const int32_t value = int32_t(uint32_t(std::strtoul(body.substr(4, 8).c_str(), nullptr, 16)));
            int32_t answer;
            if (isWriteCode(code)) {
                mvRegisters[code] = value;
                mvWrites.emplace_back(code, value);
                // The register and the write log keep the true value; just the echo is off by one.
                answer = fault == eWrongEcho ? value + 1 : value;
            } else {
                ++mvReadCounts[code];
                answer = readRegister(code);
            }
            reply = valueReply(answer, fault);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mcLock);
        if (mbHoldNext) {
            mbHoldNext = false;
            mcHeldReply = reply;
            return;
        }
    }
    send(reply);
}

// The checksum is taken after the upper-case and garbage changes, so it matches the altered field
// and those replies fail on content alone. eShortReply drops a digit but keeps the checksum of all
// eight. Without a fault, -1 gives "*ffffffff30^".
std::string tcTempCtlSim::valueReply(int32_t anValue, teFault aeFault) const
{
    char digits[12];
    std::snprintf(digits, sizeof digits, "%08x", uint32_t(anValue));
    std::string field = digits;
    if (aeFault == eUpperCase)
        std::transform(field.begin(), field.end(), field.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (aeFault == eGarbageValue)
        field = "zz00qq11";
    char cs[3];
    std::snprintf(cs, sizeof cs, "%02x", checksum(field));
    switch (aeFault) {
    case eShortReply:
        return "*" + field.substr(1) + cs + "^";
    case eNoCaret:
        return "*" + field + cs;
    case eNoStar:
        return "#" + field + cs + "^";
    default:
        return "*" + field + cs + "^";
    }
}

// Maps a read code to the register it reports, such as 0x40 to 0x10, 0x88 to 0x80 and 0xd1 to
// 0xd0; -1 means there is none, and readRegister then answers 0.
int tcTempCtlSim::writeCodeFor(int anReadCode)
{
    if (anReadCode >= 0x40 && anReadCode <= 0x4e)
        return anReadCode - 0x30;
    if (anReadCode == 0x51)
        return 0x21;
    if (anReadCode == 0xd1 || anReadCode == 0xd3 || anReadCode == 0xd5)
        return anReadCode - 1;
    const int hi = anReadCode & 0xf0;
    if ((hi == 0x80 || hi == 0x90 || hi == 0xa0 || hi == 0xb0 || hi == 0xc0) && (anReadCode & 0x0f) >= 8)
        return anReadCode - 8;
    return -1;
}

// The caller must hold mcLock. The model changes the scale of the reading, not of the setpoint: 25
// degrees reads as 25000 with mb912 and 2500 without, while register 0x10 is in hundredths for
// both.
int32_t tcTempCtlSim::readRegister(int anCode)
{
    advance();
    const double tempScale = mb912 ? 1000.0 : 100.0;
    const int32_t fullOutput = mb912 ? 5461 : 683;
    switch (anCode) {
    case 0x01:
        return int32_t(std::lround(mdTemp * tempScale));
    case 0x02:
        return mnSecondInput;
    case 0x04: {
        // Output is proportional to the error and reaches its limit at 2 degrees either way. One
        // degree below the setpoint gives half of 683, rounded to 342; above the setpoint the
        // value is negative.
        const double error = mvRegisters[0x10] / 100.0 - mdTemp;
        const double raw = std::max(-1.0, std::min(1.0, error / 2.0)) * fullOutput;
        return int32_t(std::lround(raw));
    }
    case 0x05:
        return mnAlarmWord;
    default:
        break;
    }
    const int writeCode = writeCodeFor(anCode);
    if (writeCode < 0)
        return 0;
    auto it = mvRegisters.find(writeCode);
    return it == mvRegisters.end() ? 0 : it->second;
}

// The caller must hold mcLock. The exponential step makes the result independent of how often it
// is called: after 3 s about 63 % of the gap is closed, whether in one step or many.
void tcTempCtlSim::advance()
{
    const auto now = mcClock.now();
    const double dt = std::chrono::duration<double>(now - mcLastStep).count();
    mcLastStep = now;
    const double target = mvRegisters[0x10] / 100.0;
    mdTemp += (target - mdTemp) * (1.0 - std::exp(-dt / kTimeConstantS));
}
