// Cuts the byte stream received from the gauge into frames and hands every frame
// that passes the version check to onMessage.
//
// feed() runs on one thread only (the TCP thread). reset() belongs to that thread
// too; any other thread asks for a reset with requestReset(), which the feeding
// thread carries out before it looks at another byte, so a reset never races a feed.
#ifndef TCWENDAROIDDPARSER_H
#define TCWENDAROIDDPARSER_H

#include "tnWendaroProtocol.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class tcWendaroIddParser
{
public:
    enum teState { eHuntM, eExpectH, eHeader, ePayload };

    tcWendaroIddParser() = default;
    virtual ~tcWendaroIddParser() = default;

    void feed(const uint8_t* apBytes, int anLength);
    void reset();
    void requestReset() { mbResetPending = true; }
    int checkAndDispatch();
    int state() const { return mnState; }

protected:
    virtual void onMessage(const uint8_t* apFrame) = 0;
    virtual void onReset() {}

private:
    bool applyPendingReset();
    int checkAndDispatch(const uint8_t* apFrame);
    // The size of the frame starting with 'M' at p when all of it lies before end and the
    // state machine would take it as it is; 0 otherwise.
    static size_t wholeFrameAt(const uint8_t* p, const uint8_t* end);
    void frameDone();
    void headerComplete();

    int mnState = eHuntM;
    size_t mnExpected = 0;
    size_t mnCount = 0;
    std::atomic<bool> mbResetPending{false};
    alignas(8) uint8_t mvFrame[tnWendaroProtocol::kFrameBufferSize];
};

#endif // TCWENDAROIDDPARSER_H
