/*
 * Answers the two-axis protocol line by line. handleLine() logs a line, drops it during the
 * silence after a reset, runs its commands through handleCommand() and joins the replies into one
 * line. handleCommand() answers controller-wide queries itself, leaves axis queries to queryAxis()
 * and passes other axis commands to setAxis(). Commands that fail put a number in mvErrors, where
 * it stays until TE or TB fetches it. mcMutex guards this state; the private helpers lock nothing
 * and need it held by the caller.
 */
#include "tcSimEsp301.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

std::string formatMm(double anValue)
{
    char lcText[32];
    std::snprintf(lcText, sizeof lcText, "%.5f", anValue);
    return lcText;
}

std::string upper(std::string arText)
{
    // The cast to unsigned char is needed because toupper() is undefined for negative char values
    // other than EOF.
    for (char &lrChar : arText)
        lrChar = static_cast<char>(std::toupper(static_cast<unsigned char>(lrChar)));
    return arText;
}

const char *errorText(int anCode)
{
    switch (anCode) {
    case 6: return "COMMAND DOES NOT EXIST";
    case 7: return "PARAMETER OUT OF RANGE";
    default: return "ERROR";
    }
}

} // namespace

tcSimEsp301::tcSimEsp301()
    : tcSimXyController('\r', '\n')
{
    for (tcSimAxis &lrAxis : mvAxes)
        lrAxis.setClock(&mcClock);
    // The present time means no silence at first, since handleLine() drops lines only while the
    // clock is earlier than this.
    mtSilentUntil = mcClock.now();
}

tcSimEsp301::~tcSimEsp301()
{
    stop();
}

void tcSimEsp301::setGarbage(bool abOn) { std::lock_guard<std::mutex> l(mcMutex); mbGarbage = abOn; }
void tcSimEsp301::setOverlong(bool abOn) { std::lock_guard<std::mutex> l(mcMutex); mbOverlong = abOn; }
void tcSimEsp301::setReplyCrLf(bool abOn) { std::lock_guard<std::mutex> l(mcMutex); mbCrLf = abOn; }
void tcSimEsp301::setResetSilenceMs(int anMs) { std::lock_guard<std::mutex> l(mcMutex); mnResetSilenceMs = anMs; }
void tcSimEsp301::queueError(int anCode) { std::lock_guard<std::mutex> l(mcMutex); mvErrors.push_back(anCode); }

void tcSimEsp301::setPosition(int anAxis, double anPosition)
{
    std::lock_guard<std::mutex> l(mcMutex);
    // Axis numbers start at 1 and index two-element arrays, so other numbers are ignored here, and
    // the getters below return 0 or false for them.
    if (validAxis(anAxis))
        mvAxes[anAxis - 1].setPosition(anPosition);
}

double tcSimEsp301::position(int anAxis) const
{
    std::lock_guard<std::mutex> l(mcMutex);
    return validAxis(anAxis) ? mvAxes[anAxis - 1].position() : 0.0;
}

bool tcSimEsp301::isMoving(int anAxis) const
{
    std::lock_guard<std::mutex> l(mcMutex);
    return validAxis(anAxis) && mvAxes[anAxis - 1].isMoving();
}

bool tcSimEsp301::isMotorOn(int anAxis) const
{
    std::lock_guard<std::mutex> l(mcMutex);
    return validAxis(anAxis) && mvMotorOn[anAxis - 1];
}

double tcSimEsp301::velocity(int anAxis) const
{
    std::lock_guard<std::mutex> l(mcMutex);
    return validAxis(anAxis) ? mvAxes[anAxis - 1].speed() : 0.0;
}

double tcSimEsp301::backlash(int anAxis) const
{
    std::lock_guard<std::mutex> l(mcMutex);
    return validAxis(anAxis) ? mvBacklash[anAxis - 1] : 0.0;
}

void tcSimEsp301::handleLine(const std::string &arLine)
{
    std::string lcReplies;
    bool lbAnyReply = false;
    std::string lcEnd;
    bool lbOverlong = false;
    {
        std::lock_guard<std::mutex> l(mcMutex);
        if (arLine.empty())
            return;   // a bare terminator (a line that was only a wait)
        mvReceived.push_back(arLine);
        if (mcClock.now() < mtSilentUntil)
            return;
        for (const std::string &lrCommand : commands(arLine)) {
            std::string lcReply;
            if (handleCommand(lrCommand, lcReply)) {
                // The comma goes in from the second reply on: "1TP?;2TP?" with the axes at 5 and 0
                // mm gives "5.00000,0.00000".
                lcReplies += (lbAnyReply ? "," : "") + lcReply;
                lbAnyReply = true;
            }
        }
        // The switches are copied under the lock because the reply is sent after its release, when
        // a setter may already be changing them.
        lcEnd = mbCrLf ? "\r\n" : "\r";
        lbOverlong = mbOverlong;
    }
    if (lbAnyReply && lbOverlong)
        send(std::string(200, '9'));
    else if (lbAnyReply)
        sendReply(arLine, lcReplies + lcEnd);
}

// Runs one command; true with the reply text when it is a query.
bool tcSimEsp301::handleCommand(const std::string &arCmd, std::string &arReply)
{
    std::string lcCmd = arCmd;
    lcCmd.erase(std::remove(lcCmd.begin(), lcCmd.end(), ' '), lcCmd.end());
    if (lcCmd.empty())
        return false;
    int lnAxis = 0;
    size_t lnAt = 0;
    // Only one digit counts as the axis: "12TP?" becomes axis 1 with mnemonic "2T" and ends in
    // error 6. Without a digit the axis stays 0, which only the controller-wide commands accept.
    if (std::isdigit(static_cast<unsigned char>(lcCmd[0]))) {
        lnAxis = lcCmd[0] - '0';
        lnAt = 1;
    }
    if (lcCmd.size() < lnAt + 2) {
        mvErrors.push_back(6);
        return false;
    }
    const std::string lcMnemonic = upper(lcCmd.substr(lnAt, 2));
    const std::string lcArg = lcCmd.substr(lnAt + 2);
    const bool lbQuery = lcArg == "?";
    // Comes before the mnemonic is looked at, so TE? and TB? leave the error queue untouched while
    // this is on.
    if (lbQuery && mbGarbage) {
        arReply = "\x01#?garbage";
        return true;
    }
    if (lbQuery) {
        if (lcMnemonic == "VE") {
            arReply = "ESP301 Version 3.09 SIM";
        } else if (lcMnemonic == "TS") {
            // With only axis 2 moving the character is 0x32, with both moving 0x33.
            int lnBits = (mvAxes[0].isMoving() ? 1 : 0) | (mvAxes[1].isMoving() ? 2 : 0);
            arReply = std::string(1, static_cast<char>(0x30 + lnBits));
        } else if (lcMnemonic == "TE") {
            // TE? gives the newest error and empties the queue, while TB? takes only the oldest.
            // With 6 and then 7 queued, TE? answers 7 and nothing is left; TB? answers with 6 and
            // leaves 7.
            arReply = std::to_string(mvErrors.empty() ? 0 : mvErrors.back());
            mvErrors.clear();
        } else if (lcMnemonic == "TB") {
            if (mvErrors.empty()) {
                arReply = "0, 0, NO ERROR DETECTED";
            } else {
                const int lnCode = mvErrors.front();
                mvErrors.pop_front();
                arReply = std::to_string(lnCode) + ", 0, " + errorText(lnCode);
            }
        } else if (validAxis(lnAxis)) {
            arReply = queryAxis(lnAxis, lcMnemonic);
            // Empty text is how queryAxis() reports an unknown mnemonic, so a query added there
            // must not answer with an empty string.
            if (arReply.empty()) {
                mvErrors.push_back(6);
                return false;
            }
        } else {
            mvErrors.push_back(6);
            return false;
        }
        return true;
    }
    // Only RS without an axis digit resets; "1RS" goes on to setAxis() and queues error 6. Queued
    // errors and axis positions survive the reset.
    if (lcMnemonic == "RS" && lnAxis == 0) {
        mvAxes[0].stopHere();
        mvAxes[1].stopHere();
        mvMotorOn[0] = mvMotorOn[1] = false;
        mtSilentUntil = mcClock.now() + std::chrono::milliseconds(mnResetSilenceMs);
        return false;
    }
    // Accepted with or without an axis and without effect here, so they queue no error 6.
    if (lcMnemonic == "WS" || lcMnemonic == "WP" || lcMnemonic == "WT")
        return false;
    if (!validAxis(lnAxis)) {
        mvErrors.push_back(6);
        return false;
    }
    setAxis(lnAxis, lcMnemonic, lcArg);
    return false;
}

std::string tcSimEsp301::queryAxis(int anAxis, const std::string &arMnemonic)
{
    tcSimAxis &lrAxis = mvAxes[anAxis - 1];
    if (arMnemonic == "TP")
        return formatMm(lrAxis.position());
    if (arMnemonic == "MD")
        return lrAxis.isMoving() ? "0" : "1";
    if (arMnemonic == "MO")
        return mvMotorOn[anAxis - 1] ? "1" : "0";
    if (arMnemonic == "BA")
        return formatMm(mvBacklash[anAxis - 1]);
    if (arMnemonic == "VA")
        return formatMm(lrAxis.speed());
    if (arMnemonic == "ID")
        return anAxis == 1 ? "UTS100CC SN B00101_PN:UTS100CC" : "UTS50CC SN B00202_PN:UTS50CC";
    return std::string();
}

void tcSimEsp301::setAxis(int anAxis, const std::string &arMnemonic, const std::string &arArg)
{
    // Needs an axis of 1 or 2, which handleCommand() has checked.
    tcSimAxis &lrAxis = mvAxes[anAxis - 1];
    double lnValue = 0.0;
    const bool lbNumber = toNumber(arArg, lnValue);
    if (arMnemonic == "MO") {
        mvMotorOn[anAxis - 1] = true;
    } else if (arMnemonic == "MF") {
        mvMotorOn[anAxis - 1] = false;
        // Stopping also makes the point reached the new target, so a later PR counts from there.
        lrAxis.stopHere();
    } else if (arMnemonic == "OR") {
        lrAxis.moveTo(0.0);
    } else if (arMnemonic == "VA" && lbNumber) {
        lrAxis.setSpeed(lnValue);
    } else if (arMnemonic == "BA" && lbNumber) {
        mvBacklash[anAxis - 1] = lnValue;
    } else if ((arMnemonic == "PA" || arMnemonic == "PR") && lbNumber) {
        // PR counts from the target, so steps sent during a move add up: from rest at 5 mm, two
        // quick "1PR1" end at 7 mm.
        const double lnTarget = arMnemonic == "PA" ? lnValue : lrAxis.target() + lnValue;
        // A refused target queues error 7 and leaves a move in progress running to its old target.
        if (!lrAxis.moveTo(lnTarget))
            mvErrors.push_back(7);
    } else {
        // Also reached when a known mnemonic such as PA or VA has an argument that toNumber()
        // rejects.
        mvErrors.push_back(6);
    }
}
