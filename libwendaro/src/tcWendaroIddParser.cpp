#include "tcWendaroIddParser.h"

#include <algorithm>
#include <cstring>

using namespace tnWendaroProtocol;

bool tcWendaroIddParser::applyPendingReset()
{
    if (!mbResetPending.load(std::memory_order_acquire))
        return false;
    mbResetPending = false;
    reset();
    return true;
}

void tcWendaroIddParser::reset()
{
    mnState = eHuntM;
    mnExpected = 0;
    mnCount = 0;
    onReset();
}

int tcWendaroIddParser::checkAndDispatch()
{
    return checkAndDispatch(mvFrame);
}

int tcWendaroIddParser::checkAndDispatch(const uint8_t* apFrame)
{
    uint8_t major = 0;
    uint8_t minMinor = 0;
    messageVersion(apFrame[2], &major, &minMinor);
    if (apFrame[4] != major)
        return -1;
    if (apFrame[5] < minMinor)
        return -2;
    onMessage(apFrame);
    return 0;
}

size_t tcWendaroIddParser::wholeFrameAt(const uint8_t* p, const uint8_t* end)
{
    if (size_t(end - p) < kHeaderSize || p[1] != 'H')
        return 0;
    const size_t payload = size_t(p[6]) | (size_t(p[7]) << 8);
    if (payload > kMaxPayload || size_t(end - p) < kHeaderSize + payload)
        return 0;
    return kHeaderSize + payload;
}

void tcWendaroIddParser::frameDone()
{
    mnState = eHuntM;
    mnExpected = 0;
    mnCount = 0;
}

void tcWendaroIddParser::headerComplete()
{
    const size_t payload = size_t(mvFrame[6]) | (size_t(mvFrame[7]) << 8);
    if (payload > kMaxPayload) {
        frameDone();
    } else if (payload == 0) {
        checkAndDispatch();
        frameDone();
    } else {
        mnExpected = payload + kHeaderSize;
        mnState = ePayload;
    }
}

// Byte-wise state machine, with bulk copies where a whole run of bytes has one fate:
// the payload is copied at once and junk before the next 'M' is skipped with memchr. A
// frame that lies whole inside the bytes fed (most of them, with large receives) is
// handed on where it lies, without a copy; the rest go through the state machine.
void tcWendaroIddParser::feed(const uint8_t* apBytes, int anLength)
{
    if (anLength <= 0 || !apBytes)
        return;
    applyPendingReset();
    const uint8_t* p = apBytes;
    const uint8_t* end = apBytes + anLength;
    while (p < end) {
        switch (mnState) {
        case eHuntM: {
            const void* m = std::memchr(p, 'M', size_t(end - p));
            if (!m)
                return;
            p = static_cast<const uint8_t*>(m);
            if (const size_t whole = wholeFrameAt(p, end)) {
                checkAndDispatch(p);
                p += whole;
                // A connection closed by a handler drops the rest of this chunk.
                if (applyPendingReset())
                    return;
                break;
            }
            ++p;
            mvFrame[0] = 'M';
            mnCount = 1;
            mnExpected = 0;
            mnState = eExpectH;
            break;
        }
        case eExpectH:
            if (*p++ == 'H') {
                mvFrame[1] = 'H';
                mnCount = 2;
                mnState = eHeader;
            } else {
                frameDone();
            }
            break;
        case eHeader:
            mvFrame[mnCount++] = *p++;
            if (mnCount == kHeaderSize) {
                headerComplete();
                if (applyPendingReset())
                    return;
            }
            break;
        case ePayload: {
            const size_t n = std::min(mnExpected - mnCount, size_t(end - p));
            std::memcpy(mvFrame + mnCount, p, n);
            mnCount += n;
            p += n;
            if (mnCount == mnExpected) {
                checkAndDispatch();
                frameDone();
                // A connection closed by a handler drops the rest of this chunk.
                if (applyPendingReset())
                    return;
            }
            break;
        }
        }
    }
}
