#ifndef TCSIMXYCONTROLLER_H
#define TCSIMXYCONTROLLER_H

#include "tcSimClock.h"
#include "tcSimSerialPeer.h"

#include <mutex>
#include <string>
#include <vector>

// Base of the simulated motion controllers (no Qt): gathers the received bytes
// into command lines (ended by acEnd, with every acDropped character removed),
// hands each line to handleLine() and keeps the log of received lines that the
// derived class fills (under mcMutex).
class tcSimXyController : public tcSimSerialPeer
{
public:
    // Every command line received (without its end), in order.
    std::vector<std::string> received() const;
    void clearReceived();
    int countReceived(const std::string &arLine) const;
    // Answers the next line equal to arLine late and out of turn: its reply is held
    // back and sent just before the reply to the following line that gets one.
    void answerLate(const std::string &arLine);
    // Sends arBytes right after the reply to the next line equal to arLine, in the same
    // write: once the port has read that reply, the stray bytes wait in its input.
    void strayAfterReplyTo(const std::string &arLine, const std::string &arBytes);
    // Whether a reply is being held back now.
    bool holdsReply() const;
    // The controller's time: its axes move and its reset silence ends by it.
    tcSimClock &clock() { return mcClock; }

protected:
    tcSimXyController(char acEnd, char acDropped) : mcEnd(acEnd), mcDropped(acDropped) {}

    void onBytes(const char *apData, size_t anLength) override;
    virtual void handleLine(const std::string &arLine) = 0;
    // Sends the reply to arLine (call without mcMutex held), unless it is to be answered late.
    void sendReply(const std::string &arLine, const std::string &arBytes);

    // The commands of a line, split at ';' (empty ones kept).
    static std::vector<std::string> commands(const std::string &arLine);
    // The whole of arText as a number; false when it is empty or holds more.
    static bool toNumber(const std::string &arText, double &arValue);

    mutable std::mutex mcMutex;
    std::vector<std::string> mvReceived;
    tcSimClock mcClock;

private:
    const char mcEnd;
    const char mcDropped;
    std::string mcInput;
    std::string mcLateLine;
    std::string mcHeldReply;
    bool mbHolding = false;
    std::string mcStrayLine;
    std::string mcStrayBytes;
};

#endif // TCSIMXYCONTROLLER_H
