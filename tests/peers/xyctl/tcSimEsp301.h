#ifndef TCSIMESP301_H
#define TCSIMESP301_H

#include "tcSimAxis.h"
#include "tcSimXyController.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

// A simulated ESP301 motion controller on a pseudo-terminal (no Qt).
// Commands end in CR; a line may hold several commands separated by ";", and
// the replies of its queries come back as one line, joined by ",", ending in
// CR (or CR LF with setReplyCrLf). Two axes, 0 to 25 mm, moving at their
// velocity ("nVA", 1 mm/s at first), so moves take time: real time, or the
// time of clock() once the test holds it and advances it.
//
// Queries: VE?, nID?, nTP?, nMO?, nBA?/nba?, nVA?, nMD? (0 moving, 1 done),
// TS? (one character: 0x30 plus bit 0 for axis 1 and bit 1 for axis 2 moving),
// TE? (last error number, 0 when none), TB? ("0, 0, NO ERROR DETECTED" or the
// oldest error). Silent commands: nMO, nMF, nOR[n] (home to 0), nVA<v>, nBA<v>,
// nPA<v>, nPR<v>, RS (reset: silent for a while), and the wait mnemonics.
// Unknown commands queue error 6, targets outside the travel error 7.
//
// Fault switches: setSilent (no replies), setGarbage (queries get malformed
// replies), setOverlong (replies with no end), unplug()/plugIn() (the port vanishes and comes back; the axes keep
// their state).
class tcSimEsp301 : public tcSimXyController
{
public:
    tcSimEsp301();
    ~tcSimEsp301() override;

    void setGarbage(bool abOn);
    // Queries get 200 bytes without a terminator.
    void setOverlong(bool abOn);
    void setReplyCrLf(bool abOn);
    void setResetSilenceMs(int anMs);
    void queueError(int anCode);
    void setPosition(int anAxis, double anPosition);

    double position(int anAxis) const;
    bool isMoving(int anAxis) const;
    bool isMotorOn(int anAxis) const;
    double velocity(int anAxis) const;
    double backlash(int anAxis) const;

protected:
    void handleLine(const std::string &arLine) override;

private:
    bool handleCommand(const std::string &arCmd, std::string &arReply);
    std::string queryAxis(int anAxis, const std::string &arMnemonic);
    void setAxis(int anAxis, const std::string &arMnemonic, const std::string &arArg);
    bool validAxis(int anAxis) const { return anAxis == 1 || anAxis == 2; }

    tcSimAxis mvAxes[2];
    bool mvMotorOn[2] = {false, false};
    double mvBacklash[2] = {0.0, 0.0};
    std::deque<int> mvErrors;
    bool mbGarbage = false;
    bool mbOverlong = false;
    bool mbCrLf = false;
    int mnResetSilenceMs = 2000;
    tcSimClock::tcTimePoint mtSilentUntil;
};

#endif // TCSIMESP301_H
