/*
 * Turns a serial byte stream into command lines and sends the replies to them, with optional
 * faults in their timing. Bytes enter at onBytes(), complete lines go to the derived class's
 * handleLine(), and its answers leave through sendReply(), which can hold one back or add stray
 * bytes. One mutex guards the input, the log and the armed faults. It is not recursive, so it is
 * released before handleLine() and send() run.
 */
#include "tcSimXyController.h"

#include <algorithm>
#include <cstdlib>

std::vector<std::string> tcSimXyController::received() const
{
    std::lock_guard<std::mutex> l(mcMutex);
    return mvReceived;
}

void tcSimXyController::clearReceived()
{
    std::lock_guard<std::mutex> l(mcMutex);
    mvReceived.clear();
}

int tcSimXyController::countReceived(const std::string &arLine) const
{
    std::lock_guard<std::mutex> l(mcMutex);
    return static_cast<int>(std::count(mvReceived.begin(), mvReceived.end(), arLine));
}

void tcSimXyController::answerLate(const std::string &arLine)
{
    std::lock_guard<std::mutex> l(mcMutex);
    mcLateLine = arLine;
}

void tcSimXyController::strayAfterReplyTo(const std::string &arLine, const std::string &arBytes)
{
    std::lock_guard<std::mutex> l(mcMutex);
    mcStrayLine = arLine;
    mcStrayBytes = arBytes;
}

bool tcSimXyController::holdsReply() const
{
    std::lock_guard<std::mutex> l(mcMutex);
    return mbHolding;
}

void tcSimXyController::sendReply(const std::string &arLine, const std::string &arBytes)
{
    std::string lcOut;
    {
        std::lock_guard<std::mutex> l(mcMutex);
        // Arming works once: the match clears the line. With "1" held back, a next reply "2" goes
        // out as "12" in one write. A line armed for both faults keeps its stray bytes armed, as
        // this branch returns first.
        if (!mcLateLine.empty() && arLine == mcLateLine) {
            mcLateLine.clear();
            mcHeldReply += arBytes;
            mbHolding = true;
            return;
        }
        lcOut.swap(mcHeldReply);
        mbHolding = false;
        lcOut += arBytes;
        if (!mcStrayLine.empty() && arLine == mcStrayLine) {
            mcStrayLine.clear();
            lcOut += mcStrayBytes;
        }
    }
    send(lcOut);
}

void tcSimXyController::onBytes(const char *apData, size_t anLength)
{
    std::vector<std::string> lvLines;
    {
        std::lock_guard<std::mutex> l(mcMutex);
        mcInput.append(apData, anLength);
        size_t lnEnd;
        while ((lnEnd = mcInput.find(mcEnd)) != std::string::npos) {
            std::string lcLine = mcInput.substr(0, lnEnd);
            mcInput.erase(0, lnEnd + 1);
            lcLine.erase(std::remove(lcLine.begin(), lcLine.end(), mcDropped), lcLine.end());
            lvLines.push_back(lcLine);
        }
        // Only an unfinished line is left here, so complete lines are never lost to this limit.
        if (mcInput.size() > 4096)
            mcInput.clear();
    }
    for (const std::string &lrLine : lvLines)
        handleLine(lrLine);
}

std::vector<std::string> tcSimXyController::commands(const std::string &arLine)
{
    std::vector<std::string> lvCommands;
    size_t lnStart = 0;
    // The <= keeps a trailing empty command: "A;" gives "A" and "".
    while (lnStart <= arLine.size()) {
        size_t lnEnd = arLine.find(';', lnStart);
        if (lnEnd == std::string::npos)
            lnEnd = arLine.size();
        lvCommands.push_back(arLine.substr(lnStart, lnEnd - lnStart));
        lnStart = lnEnd + 1;
    }
    return lvCommands;
}

bool tcSimXyController::toNumber(const std::string &arText, double &arValue)
{
    if (arText.empty())
        return false;
    char *lpEnd = nullptr;
    // "12x" stops at x and fails, yet arValue is already overwritten with 12.
    arValue = std::strtod(arText.c_str(), &lpEnd);
    return lpEnd && *lpEnd == '\0';
}
