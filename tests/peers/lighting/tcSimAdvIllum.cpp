/*
 * Plays the device end of a serial light controller: onBytes cuts the incoming stream into
 * commands, replyTo records each one and works out its answer, and reply sends it whole, late or
 * in two parts. The mutex guards the command log and the scripted answers, which tests set and
 * read through the public methods while commands are being answered. It is released before
 * anything is sent, so a slow or split reply does not block those methods.
 */
#include "tcSimAdvIllum.h"

#include <cstdio>
#include <cstdlib>

tcSimAdvIllum::tcSimAdvIllum()
    : mcIds("\x01\x2a\x00\xff", 4)
    , mcModel("C1.23")
{
}

// Stops while the members used by onBytes still exist; a base class destructor would run only
// after they are gone.
tcSimAdvIllum::~tcSimAdvIllum()
{
    stop();
}

void tcSimAdvIllum::setIds(const std::string& arIds)
{
    std::lock_guard<std::mutex> lcLock(mcMutex);
    mcIds = arIds;
}

void tcSimAdvIllum::setModelReply(const std::string& arModel)
{
    std::lock_guard<std::mutex> lcLock(mcMutex);
    mcModel = arModel;
}

void tcSimAdvIllum::setSilentFor(const std::string& arCommand)
{
    std::lock_guard<std::mutex> lcLock(mcMutex);
    mcSilentFor = arCommand;
}

std::vector<std::string> tcSimAdvIllum::commands() const
{
    std::lock_guard<std::mutex> lcLock(mcMutex);
    return mvCommands;
}

int tcSimAdvIllum::count(const std::string& arCommand) const
{
    std::lock_guard<std::mutex> lcLock(mcMutex);
    int lnCount = 0;
    for (const std::string& lrCommand : mvCommands)
        if (lrCommand == arCommand)
            ++lnCount;
    return lnCount;
}

void tcSimAdvIllum::clearCommands()
{
    std::lock_guard<std::mutex> lcLock(mcMutex);
    mvCommands.clear();
}

void tcSimAdvIllum::onBytes(const char* apData, size_t anLength)
{
    mcBuffer.append(apData, anLength);
    while (mcBuffer.size() >= 2) {
        // "S0" carries four more characters, while other commands are the bare two-letter code.
        // With "R0S012" in the buffer, "R0" is answered and "S012" waits for two more bytes.
        const size_t lnLength = mcBuffer.compare(0, 2, "S0") == 0 ? 6 : 2;
        if (mcBuffer.size() < lnLength)
            return;
        const std::string lcCommand = mcBuffer.substr(0, lnLength);
        mcBuffer.erase(0, lnLength);
        handle(lcCommand);
    }
}

std::string tcSimAdvIllum::replyTo(const std::string& arCommand)
{
    std::lock_guard<std::mutex> lcLock(mcMutex);
    // Logged before the silence check, so commands() and count() include commands that get no
    // answer.
    mvCommands.push_back(arCommand);
    // Matches by prefix, so "S0" silences that command for any brightness value.
    if (!mcSilentFor.empty() && arCommand.compare(0, mcSilentFor.size(), mcSilentFor) == 0)
        return std::string();
    const std::string lcCode = arCommand.substr(0, 2);
    if (lcCode == "ID")
        return lcCode + mcIds;
    if (lcCode == "IV")
        return lcCode + "V2.0";
    if (lcCode == "IF")
        return lcCode + mcModel;
    if (lcCode == "IC")
        return lcCode + "OK";
    if (lcCode == "R0") {
        if (mbMalformed)
            return lcCode + "x?z";
        char lcDigits[16];
        std::snprintf(lcDigits, sizeof lcDigits, "%d", mnBrightness.load());
        return lcCode + lcDigits;
    }
    if (lcCode == "S0") {
        // "S00100" stores 100 and is echoed unchanged; a later "R0" answers "R0100", without the
        // leading zero.
        mnBrightness = std::atoi(arCommand.c_str() + 2);
        return arCommand;
    }
    return std::string();
}

void tcSimAdvIllum::handle(const std::string& arCommand)
{
    const std::string lcReply = replyTo(arCommand);
    if (!lcReply.empty())
        reply(lcReply + '\r');
}

void tcSimAdvIllum::reply(const std::string& arBytes)
{
    // exchange() clears the request as it reads it, so one reply is held back; it is then sent in
    // front of the next one, in the same bytes.
    if (mbHoldNext.exchange(false)) {
        mcHeld = arBytes;
        return;
    }
    const std::string lcBytes = mcHeld + arBytes;
    mcHeld.clear();
    if (!mbSplit || lcBytes.size() < 2) {
        send(lcBytes);
        return;
    }
    const size_t lnHalf = lcBytes.size() / 2;
    send(lcBytes.substr(0, lnHalf));
    // the port reads the first part and waits for more before the rest is written
    if (waitUntilPortHasRead())
        ++mnSplitReplies;
    // Sent even if the wait failed, so the reply is complete either way; mnSplitReplies counts
    // only the splits the port really saw as two reads.
    send(lcBytes.substr(lnHalf));
}
