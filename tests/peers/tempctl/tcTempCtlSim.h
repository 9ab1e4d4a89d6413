#ifndef TCTEMPCTLSIM_H
#define TCTEMPCTLSIM_H

#include "tcSimClock.h"
#include "tcSimSerialPeer.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <thread>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Simulated temperature controller (models "5R6-900" and "5R6-912") on the
// device end of a pseudo-terminal pair (tcSimSerialPeer: start() makes the pair,
// portPath() is what the code under test opens). It answers the ASCII register
// protocol from a register table:
//   request  "*" "00" CC VVVVVVVV SS CR  (16 bytes; SS = low byte of the sum of
//            the 12 characters after "*")
//   reply    "*" VVVVVVVV SS "^"          (12 bytes)
// A request with a bad checksum gets "*XXXXXXXX" SS "^". Writes store the value
// and echo it; reads of 40-4e, 51, 88-cf (+8), d1/d3/d5 (+1) return the
// register of the matching write code. Registers 01 (temperature), 02 (second
// input), 04 (output) and 05 (alarm word) are live: the temperature moves
// toward the set point (register 10, hundredths of a degree) with a time
// constant of a few seconds of clock() (real time unless the test holds it).
class tcTempCtlSim : public tcSimSerialPeer
{
public:
    enum teFault {
        eNone,
        eSilent,        // no reply at all
        eShortReply,    // 11 characters ending in "^"
        eNoCaret,       // 11 characters and no "^"
        eNoStar,        // 12 characters that do not begin with "*"
        eChecksumError, // "*XXXXXXXX..^" to every request
        eWrongEcho,     // writes are stored but echoed with value + 1
        eUpperCase,     // value digits in upper case
        eGarbageValue   // value field that is not hexadecimal
    };

    explicit tcTempCtlSim(bool ab912 = true);
    ~tcTempCtlSim() override;

    void setModel912(bool ab912);
    // A fault for the next anCount replies (-1: until changed).
    void setFault(teFault aeFault, int anCount = -1);
    // The next reply is held back until releaseHeldReply() sends it.
    void holdNextReply();
    void releaseHeldReply();
    void setTemperature(double adCelsius);
    double temperature();
    void setAlarmWord(int32_t anWord);
    void setSecondInput(int32_t anRaw);
    void setRegister(int anWriteCode, int32_t anValue);
    int32_t registerValue(int anWriteCode);
    std::map<int, int32_t> registers();

    // Every request received (16 characters without the carriage return).
    std::vector<std::string> requests();
    // Every accepted write as (code, value), in order.
    std::vector<std::pair<int, int32_t>> writes();
    int readCount(int anCode);
    void clearLog();

    static std::string frame(int anCode, int32_t anValue);

    // The controller's time: the temperature moves by it.
    tcSimClock& clock() { return mcClock; }

protected:
    void onBytes(const char* apData, size_t anLength) override;

private:
    void handleRequest(const std::string& arRequest);
    std::string valueReply(int32_t anValue, teFault aeFault) const;
    int32_t readRegister(int anCode);
    void advance();
    static int writeCodeFor(int anReadCode);

    std::string mcPending;
    std::mutex mcLock;
    bool mb912;
    teFault meFault = eNone;
    int mnFaultCount = -1;
    bool mbHoldNext = false;
    std::string mcHeldReply;
    double mdTemp = 22.0;
    int32_t mnAlarmWord = 0x0a;
    int32_t mnSecondInput = 12000;
    std::map<int, int32_t> mvRegisters;
    std::vector<std::string> mvRequests;
    std::vector<std::pair<int, int32_t>> mvWrites;
    std::map<int, int> mvReadCounts;
    tcSimClock mcClock;
    tcSimClock::tcTimePoint mcLastStep;
};

#endif // TCTEMPCTLSIM_H
