// Reassembly of one message cut into TRANSPORT_MSG blocks.
//
// Block payload: +0 id word (inner id in bits 24-31, inner length in bits 0-23),
// +6 transfer id, +8 block index, +10 block count, +12 data bytes (<= 16320), +14 data.
// The buffer never grows beyond the inner length announced by block 0 (at most
// 16 MiB), whatever the block count claims; block data past it is accepted but not kept.
#ifndef TCTRANSPORTTRANSFER_H
#define TCTRANSPORTTRANSFER_H

#include "tcWireView.h"

#include <cstdint>
#include <vector>

class tcTransportTransfer
{
public:
    static constexpr uint32_t kMaxBlockBytes = 16320;
    static constexpr size_t kBlockHeader = 14;

    struct tsBlock {
        uint32_t idWord = 0;
        uint16_t transferId = 0;
        uint16_t index = 0;
        uint16_t count = 0;
        uint16_t bytes = 0;
        const uint8_t* data = nullptr;
        bool valid = false;   // header present and data inside the frame
    };

    static tsBlock parseBlock(const tcWireView& acPayload);

    bool active() const { return mbActive; }
    void release();
    // Starts a transfer from block 0 (count >= 1). May throw std::bad_alloc.
    void begin(const tsBlock& acBlock);
    // Appends the next block; false when it is not the expected one (dropped).
    bool append(const tsBlock& acBlock);
    bool complete() const { return mbActive && mnReceived == mnCount; }

    uint8_t innerId() const { return uint8_t(mnIdWord >> 24); }
    uint32_t innerLength() const { return mnIdWord & 0xFFFFFFu; }
    size_t received() const { return mvBuffer.size(); }
    const uint8_t* data() const { return mvBuffer.data(); }
    uint16_t blocksReceived() const { return mnReceived; }

private:
    bool mbActive = false;
    uint32_t mnIdWord = 0;
    uint16_t mnTransferId = 0;
    uint16_t mnCount = 0;
    uint16_t mnReceived = 0;
    std::vector<uint8_t> mvBuffer;
};

#endif // TCTRANSPORTTRANSFER_H
