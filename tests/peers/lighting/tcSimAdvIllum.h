#ifndef TCSIMADVILLUM_H
#define TCSIMADVILLUM_H

#include "tcSimSerialPeer.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// Simulated Advanced Illumination lighting controller on a pseudo-terminal pair
// (no Qt). Commands carry no terminator: two characters, or six for "S0dddd".
// Every reply is the two-character command echo followed by its data and a
// carriage return:
//   ID -> 4 ID bytes   IV -> version text   IF -> model letter + firmware
//   IC -> text         R0 -> brightness in tenths of a percent   S0dddd -> echo
// Fault knobs: silence (base), silence for one command only, malformed brightness
// replies, replies split in two writes, and a reply held back and sent together
// with the next one.
class tcSimAdvIllum : public tcSimSerialPeer
{
public:
    tcSimAdvIllum();
    ~tcSimAdvIllum() override;

    void setIds(const std::string& arIds);
    void setModelReply(const std::string& arModel);
    void setBrightness(int anTenths) { mnBrightness = anTenths; }
    int brightness() const { return mnBrightness; }
    // No reply to this command (empty: answer every command).
    void setSilentFor(const std::string& arCommand);
    // "R0" answered with text that is not a number.
    void setMalformed(bool abMalformed) { mbMalformed = abMalformed; }
    // Each reply is written in two parts, the second once the port has read the first.
    void setSplit(bool abSplit) { mbSplit = abSplit; }
    // Replies written so, their first part read by the port before the second was written.
    int splitReplies() const { return mnSplitReplies; }
    // The next reply is held back and written together with the one after it.
    void holdNextReply() { mbHoldNext = true; }

    std::vector<std::string> commands() const;
    int count(const std::string& arCommand) const;
    void clearCommands();

protected:
    void onBytes(const char* apData, size_t anLength) override;

private:
    void handle(const std::string& arCommand);
    std::string replyTo(const std::string& arCommand);
    void reply(const std::string& arBytes);

    mutable std::mutex mcMutex;
    std::string mcBuffer;
    std::string mcIds;
    std::string mcModel;
    std::string mcSilentFor;
    std::string mcHeld;
    std::vector<std::string> mvCommands;
    std::atomic<int> mnBrightness{500};
    std::atomic<bool> mbMalformed{false};
    std::atomic<bool> mbSplit{false};
    std::atomic<bool> mbHoldNext{false};
    std::atomic<int> mnSplitReplies{0};
};

#endif // TCSIMADVILLUM_H
