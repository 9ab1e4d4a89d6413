#ifndef TCSIMSERIALPEER_H
#define TCSIMSERIALPEER_H

#include "tcPtyPair.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Base of the simulated serial devices (no Qt): a thread of its own serves the
// device end of a tcPtyPair and hands every received chunk to onBytes(); onTick()
// runs about every 2 ms for devices whose state changes with time (motion).
//
//   class tcMySim : public tcSimSerialPeer {
//   public:
//       ~tcMySim() override { stop(); }            // derived classes stop first
//   protected:
//       void onBytes(const char *ap, size_t an) override { ...; send("reply\r"); }
//   };
//   tcMySim lcSim;  lcSim.start(tcPtyPair::makeTempDir() + "/ttyA");
//   tcSerialPort lcPort;  lcPort.open(lcSim.portPath().c_str(), 19200);
//
// unplug() closes the pair (the port sees a hang-up and the link vanishes);
// plugIn() makes a fresh pair under the same link and serves it again.
// setSilent(true) drops every reply until it is switched off again.
class tcSimSerialPeer
{
public:
    tcSimSerialPeer();
    virtual ~tcSimSerialPeer();
    tcSimSerialPeer(const tcSimSerialPeer &) = delete;
    tcSimSerialPeer &operator=(const tcSimSerialPeer &) = delete;

    bool start(const std::string &arLinkPath = std::string());
    void stop();
    void unplug();
    bool plugIn();
    std::string portPath() const;
    void setSilent(bool abSilent) { mbSilent = abSilent; }
    bool isSilent() const { return mbSilent; }

    // Writes to the port side (thread-safe); dropped while silent or unplugged.
    void send(const std::string &arBytes);
    // Bytes sent that the port has not read yet (in its input, not on the way).
    int waitingAtPort() const;
    // Waits until the port has read everything sent so far (also from onBytes); false
    // when the peer stops or the limit passes first (a port that no longer reads).
    bool waitUntilPortHasRead(int anLimitMs = 30000) const;

protected:
    virtual void onBytes(const char *apData, size_t anLength) = 0;
    virtual void onTick() {}

private:
    void serve();

    mutable std::mutex mcMutex;   // guards the pair against unplug while writing
    std::unique_ptr<tcPtyPair> mcPair;
    std::string mcLinkPath;
    std::thread mcThread;
    std::atomic<bool> mbRunning{false};
    std::atomic<bool> mbSilent{false};
};

#endif // TCSIMSERIALPEER_H
