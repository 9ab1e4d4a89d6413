#ifndef TCPTYPAIR_H
#define TCPTYPAIR_H

#include <string>

// A pseudo-terminal pair that stands in for a serial cable in tests (no Qt).
//
//   tcPtyPair lcPair("/tmp/quor-test-XXXX/ttyX");   // link path optional
//   lcPair.isValid();      // false when no pair could be made
//   lcPair.portPath();     // what the code under test opens: the link, else /dev/pts/N
//   lcPair.peerFd();       // the simulated device's end: raw, non-blocking
//   lcPair.unplug();       // closes both ends and removes the link: the port sees a hang-up
//
// Both ends are raw from the start (no echo, no CR/LF translation), set with
// TCSANOW so nothing queued is discarded. The pair keeps its own descriptor of
// the terminal side open, so the device end never sees a hang-up while the code
// under test closes and reopens the port. A link lets a test "plug in" a fresh
// pair under the same name after unplug(): make a new tcPtyPair with that path.
class tcPtyPair
{
public:
    explicit tcPtyPair(const std::string &arLinkPath = std::string());
    ~tcPtyPair();
    tcPtyPair(const tcPtyPair &) = delete;
    tcPtyPair &operator=(const tcPtyPair &) = delete;

    bool isValid() const { return mnMasterFd >= 0; }
    int peerFd() const { return mnMasterFd; }
    const std::string &portPath() const { return mcLinkPath.empty() ? mcSlavePath : mcLinkPath; }
    const std::string &terminalPath() const { return mcSlavePath; }
    // Bytes the device end sent that wait, unread, in the terminal side's input.
    int waitingAtTerminal() const;
    // The same once everything the device end wrote so far has reached that input (the
    // kernel passes writes on in the background): 0 means the port has read it all.
    int waitingAtTerminalAfterArrival() const;
    void unplug();

    // A fresh directory under $TMPDIR (or /tmp) for link paths; empty on failure.
    static std::string makeTempDir();

private:
    int mnMasterFd = -1;
    int mnSlaveFd = -1;
    std::string mcSlavePath;
    std::string mcLinkPath;
};

#endif // TCPTYPAIR_H
