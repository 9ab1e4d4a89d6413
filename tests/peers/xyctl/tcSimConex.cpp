/*
 * Answers the single-axis protocol line by line. handleLine() logs a line, drops it during the
 * silence after a reset, and passes its commands to handleCommand(), which fills in a reply or
 * changes the mode, the axis or the error letter. No timer ends a motion: currentState() does so
 * when it finds the axis at rest, so the mode has to be read through it. mcMutex guards this
 * state; the private helpers lock nothing and need it held by the caller.
 */
#include "tcSimConex.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int cnStateNotReferenced = 0x0a;
constexpr int cnStateHoming = 0x1e;
constexpr int cnStateMoving = 0x28;
constexpr int cnStateReadyHomed = 0x32;
constexpr int cnStateReadyMoved = 0x33;
constexpr int cnStateDisabled = 0x3c;

std::string format(const char *apFormat, double anValue)
{
    char lcText[48];
    std::snprintf(lcText, sizeof lcText, apFormat, anValue);
    return lcText;
}

} // namespace

tcSimConex::tcSimConex(bool abReferenced)
    : tcSimXyController('\n', '\r')
    , meMode(abReferenced ? eReady : eNotReferenced)
{
    mcAxis.setClock(&mcClock);
    mtSilentUntil = mcClock.now();
}

tcSimConex::~tcSimConex()
{
    // Runs while the members that handleLine() uses still exist; they are gone before the base
    // class destructor starts.
    stop();
}

void tcSimConex::setGarbage(bool abOn) { std::lock_guard<std::mutex> l(mcMutex); mbGarbage = abOn; }
void tcSimConex::setResetSilenceMs(int anMs) { std::lock_guard<std::mutex> l(mcMutex); mnResetSilenceMs = anMs; }

void tcSimConex::powerCycle()
{
    std::lock_guard<std::mutex> l(mcMutex);
    // Ends a move at the point reached, so the position outlives the reference. Unlike RS, this
    // also clears the error letter and starts no silence.
    mcAxis.setPosition(mcAxis.position());
    meMode = eNotReferenced;
    mcError = '@';
}

void tcSimConex::setPosition(double anPosition)
{
    std::lock_guard<std::mutex> l(mcMutex);
    mcAxis.setPosition(anPosition);
}

double tcSimConex::position() const { std::lock_guard<std::mutex> l(mcMutex); return mcAxis.position(); }
bool tcSimConex::isMoving() const { std::lock_guard<std::mutex> l(mcMutex); return mcAxis.isMoving(); }
double tcSimConex::velocity() const { std::lock_guard<std::mutex> l(mcMutex); return mcAxis.speed(); }
int tcSimConex::homingCount() const { std::lock_guard<std::mutex> l(mcMutex); return mnHomings; }

int tcSimConex::state() const
{
    std::lock_guard<std::mutex> l(mcMutex);
    // currentState() may write meMode, so even this const read can turn a finished move into
    // ready.
    return const_cast<tcSimConex *>(this)->currentState();
}

// Mode from time: homing and moves end by themselves.
int tcSimConex::currentState()
{
    // Homing from 5 mm at 1 mm/s reports 1E for five seconds, then 32 on the next call.
    if ((meMode == eHoming || meMode == eMoving) && !mcAxis.isMoving())
        meMode = eReady;
    switch (meMode) {
    case eNotReferenced: return cnStateNotReferenced;
    case eHoming: return cnStateHoming;
    case eMoving: return cnStateMoving;
    case eDisabled: return cnStateDisabled;
    case eReady: break;
    }
    return mbMovedSinceHome ? cnStateReadyMoved : cnStateReadyHomed;
}

void tcSimConex::startMove(double anTarget)
{
    const int lnState = currentState();
    if (lnState == cnStateNotReferenced || lnState == cnStateDisabled || lnState == cnStateHoming) {
        mcError = 'H';
        return;
    }
    // A refused target leaves a move in progress running to its old target. An accepted one may
    // interrupt a move and starts from the point reached.
    if (!mcAxis.moveTo(anTarget)) {
        mcError = 'C';
        return;
    }
    meMode = eMoving;
    mbMovedSinceHome = true;
}

void tcSimConex::handleLine(const std::string &arLine)
{
    std::vector<std::string> lvReplies;
    {
        std::lock_guard<std::mutex> l(mcMutex);
        if (arLine.empty())
            return;
        mvReceived.push_back(arLine);
        // Lines that arrive during the silence are logged above but neither run nor answered.
        if (mcClock.now() < mtSilentUntil)
            return;
        for (const std::string &lrCommand : commands(arLine)) {
            std::string lcReply;
            if (handleCommand(lrCommand, lcReply))
                lvReplies.push_back(lcReply);
        }
    }
    for (const std::string &lrReply : lvReplies)
        sendReply(arLine, lrReply + "\r\n");
}

// Runs one command; true with the reply text when it answers.
bool tcSimConex::handleCommand(const std::string &arCmd, std::string &arReply)
{
    std::string lcCmd = arCmd;
    lcCmd.erase(std::remove(lcCmd.begin(), lcCmd.end(), ' '), lcCmd.end());
    if (lcCmd.empty())
        return false;
    if (lcCmd == "RS") {
        lcCmd = "1RS";
    }
    if (lcCmd[0] != '1' || lcCmd.size() < 3)
        return false;   // another address: not for this controller
    std::string lcMnemonic = lcCmd.substr(1, 2);
    for (char &lrChar : lcMnemonic)
        lrChar = static_cast<char>(std::toupper(static_cast<unsigned char>(lrChar)));
    const std::string lcArg = lcCmd.substr(3);
    const bool lbQuestion = lcArg == "?";
    const std::string lcEcho = "1" + lcMnemonic;
    double lnValue = 0.0;
    const bool lbNumber = toNumber(lcArg, lnValue);

    // The five listed mnemonics ask with or without "?"; the others need it, so "1VA?" reads and
    // "1VA2" sets. "1TP5" is no query and ends in error A.
    const bool lbQuery = (lcMnemonic == "TP" || lcMnemonic == "TS" || lcMnemonic == "TE" || lcMnemonic == "TB"
                          || lcMnemonic == "VE") ? (lcArg.empty() || lbQuestion) : lbQuestion;
    // Comes before the mnemonic is looked at, so unknown queries get the malformed reply too, and
    // TE does not clear the error letter.
    if (lbQuery && mbGarbage) {
        arReply = "\x02" + lcEcho + "#!?";
        return true;
    }
    if (lbQuery) {
        if (lcMnemonic == "TP") {
            arReply = lcEcho + format("%.6f", mcAxis.position());
        } else if (lcMnemonic == "TS") {
            char lcText[16];
            std::snprintf(lcText, sizeof lcText, "0000%02X", currentState());
            arReply = lcEcho + lcText;
        } else if (lcMnemonic == "TE") {
            arReply = lcEcho + std::string(1, mcError);
            // Only TE clears the letter; TB reports it and leaves it for the next query.
            mcError = '@';
        } else if (lcMnemonic == "TB") {
            arReply = lcEcho + (mcError == '@' ? std::string("@ No error") : std::string(1, mcError) + " Error");
        } else if (lcMnemonic == "VE") {
            arReply = lcEcho + " CONEX-CC 2.0.1 SIM";
        } else if (lcMnemonic == "ID") {
            arReply = lcEcho + "CONEX-SIM SN A0001_PN:LTA-HS";
        } else if (lcMnemonic == "BA") {
            arReply = lcEcho + format("%g", mnBacklash);
        } else if (lcMnemonic == "VA") {
            arReply = lcEcho + format("%.1f", mcAxis.speed());
        } else if (lcMnemonic == "MM") {
            char lcText[8];
            std::snprintf(lcText, sizeof lcText, "%02X", currentState());
            arReply = lcEcho + lcText;
        } else {
            mcError = 'A';
            return false;
        }
        return true;
    }
    if (lcMnemonic == "PA" && lbNumber) {
        startMove(lnValue);
    } else if (lcMnemonic == "PR" && lbNumber) {
        // Counts from the target, not the current position: from rest at 5 mm, two quick "1PR1"
        // end at 7 mm even if the second arrives during the first move.
        startMove(mcAxis.target() + lnValue);
    } else if (lcMnemonic == "VA" && lbNumber) {
        mcAxis.setSpeed(lnValue);
    } else if (lcMnemonic == "BA" && lbNumber) {
        mnBacklash = lnValue;
    } else if (lcMnemonic == "OR") {
        const int lnState = currentState();
        // Homing is allowed while not referenced, since it is the command that gives a reference.
        // Repeated during homing, it is accepted and counted again.
        if (lnState == cnStateDisabled || lnState == cnStateMoving) {
            mcError = 'H';
        } else {
            mcAxis.moveTo(0.0);
            meMode = eHoming;
            mbMovedSinceHome = false;
            ++mnHomings;
        }
    } else if (lcMnemonic == "MM" && (lcArg == "0" || lcArg == "1")) {
        const int lnState = currentState();
        // MM1 leads only from disabled to ready, so it cannot replace homing. Where MM0 or MM1
        // does not apply, the mode stays and no error is set.
        if (lcArg == "0" && lnState != cnStateNotReferenced)
            meMode = eDisabled;
        else if (lcArg == "1" && lnState == cnStateDisabled)
            meMode = eReady;
    } else if (lcMnemonic == "RS") {
        mcAxis.stopHere();
        meMode = eNotReferenced;
        // Measured on mcClock, so while a test holds the clock the silence lasts until the test
        // advances it. The error letter survives the reset.
        mtSilentUntil = mcClock.now() + std::chrono::milliseconds(mnResetSilenceMs);
    } else {
        mcError = 'A';
    }
    return false;
}
