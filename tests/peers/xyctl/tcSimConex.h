#ifndef TCSIMCONEX_H
#define TCSIMCONEX_H

#include "tcSimAxis.h"
#include "tcSimXyController.h"

#include <mutex>
#include <string>
#include <vector>

// A simulated CONEX single-axis controller (address 1) on a pseudo-terminal
// (no Qt). Commands and replies end in CR LF; replies echo address and
// mnemonic ("1TP12.500000"). One axis, 0 to 25 mm, moving at its velocity
// ("1VA", 1 mm/s at first), so moves and homing take time: real time, or the
// time of clock() once the test holds it and advances it.
//
// Queries: 1TP, 1TS ("1TS" + 4 hex error digits + 2 hex state: 0A not
// referenced, 1E homing, 28 moving, 32 ready after homing, 33 ready after a
// move, 3C disabled), 1TE ("1TE@" or an error letter, cleared by reading),
// 1TB, 1VE, 1ID?, 1BA?, 1VA?, 1MM?. Silent commands: 1PA<v>, 1PR<v>, 1VA<v>,
// 1BA<v>, 1OR[n] (home to 0), 1MM0/1MM1, 1RS and RS (reset: not referenced,
// silent for a while). A move while not referenced or disabled is refused
// (error H), a target outside the travel too (error C), an unknown command
// gives error A.
//
// Fault switches: setSilent, setGarbage (malformed replies), unplug()/plugIn()
// (the port vanishes and comes back; the axis keeps its state), powerCycle()
// (the controller loses its reference).
class tcSimConex : public tcSimXyController
{
public:
    explicit tcSimConex(bool abReferenced = false);
    ~tcSimConex() override;

    void setGarbage(bool abOn);
    void setResetSilenceMs(int anMs);
    void powerCycle();
    void setPosition(double anPosition);

    double position() const;
    bool isMoving() const;
    int state() const;
    double velocity() const;
    int homingCount() const;

protected:
    void handleLine(const std::string &arLine) override;

private:
    bool handleCommand(const std::string &arCmd, std::string &arReply);
    int currentState();
    void startMove(double anTarget);

    enum teMode { eNotReferenced, eHoming, eReady, eMoving, eDisabled };

    tcSimAxis mcAxis;
    teMode meMode;
    bool mbMovedSinceHome = false;
    char mcError = '@';
    double mnBacklash = 0.001;
    int mnHomings = 0;
    bool mbGarbage = false;
    int mnResetSilenceMs = 2000;
    tcSimClock::tcTimePoint mtSilentUntil;
};

#endif // TCSIMCONEX_H
