#include "tcTransportTransfer.h"

#include <algorithm>

tcTransportTransfer::tsBlock tcTransportTransfer::parseBlock(const tcWireView& w)
{
    tsBlock b;
    if (!w.has(0, kBlockHeader))
        return b;
    b.idWord = w.at<uint32_t>(0);
    b.transferId = w.at<uint16_t>(6);
    b.index = w.at<uint16_t>(8);
    b.count = w.at<uint16_t>(10);
    b.bytes = w.at<uint16_t>(12);
    // The byte count must lie inside this frame's payload, not beyond it.
    b.valid = w.has(kBlockHeader, b.bytes);
    b.data = w.data() + kBlockHeader;
    return b;
}

void tcTransportTransfer::release()
{
    mbActive = false;
    mnIdWord = 0;
    mnTransferId = 0;
    mnCount = 0;
    mnReceived = 0;
    std::vector<uint8_t>().swap(mvBuffer);
}

void tcTransportTransfer::begin(const tsBlock& b)
{
    release();
    if (b.count < 1)
        return;
    mnIdWord = b.idWord;
    mnTransferId = b.transferId;
    mnCount = b.count;
    mbActive = true;
    mvBuffer.reserve(std::min<uint64_t>(uint64_t(b.count) * kMaxBlockBytes, innerLength()));
    append(b);
}

bool tcTransportTransfer::append(const tsBlock& b)
{
    if (!mbActive || !b.valid || b.idWord != mnIdWord || b.transferId != mnTransferId || b.count != mnCount
        || b.index != mnReceived || b.bytes > kMaxBlockBytes)
        return false;
    // Data beyond the announced inner length is never looked at, so it is not kept either.
    const size_t take = std::min<size_t>(b.bytes, innerLength() - mvBuffer.size());
    mvBuffer.insert(mvBuffer.end(), b.data, b.data + take);
    ++mnReceived;
    return true;
}
