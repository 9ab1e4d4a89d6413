/*
 * Counts messages into a ring of one-second slots and averages the finished ones. Both count and
 * rate hold mcLock and call advance first, which moves the ring to the current second and zeroes
 * the slots it passes, so a quiet row fades out without a timer.
 */
#include "tcMsgRateStats.h"

#include "tnPosixTime.h"

tcMsgRateStats::tcMsgRateStats() : mnSecond(tnPosixTime::tickSeconds()) {}

void tcMsgRateStats::advance()
{
    const uint32_t now = tnPosixTime::tickSeconds();
    const uint32_t gap = now - mnSecond;
    if (gap == 0)
        return;
    // A gap of a full ring or more (or a tick that went backwards) clears every slot at once.
    if (gap >= uint32_t(kSlots)) {
        for (auto& row : mvCounts)
            for (float& slot : row)
                slot = 0;
        // Lands where single steps would have: slot 14 with a gap of 20 gives 34 % 16 = 2.
        mnSlot = int((uint32_t(mnSlot) + gap) % uint32_t(kSlots));
        mnSecond = now;
        return;
    }
    while (mnSecond != now) {
        mnSlot = (mnSlot + 1) % kSlots;
        for (auto& row : mvCounts)
            row[mnSlot] = 0;
        ++mnSecond;
    }
}

void tcMsgRateStats::count(int anRow)
{
    if (anRow < 0 || anRow >= eRows)
        return;
    tcMutex::tcGuard guard(mcLock);
    advance();
    mvCounts[anRow][mnSlot] += 1.0f;
}

float tcMsgRateStats::rate(int anRow)
{
    if (anRow < 0 || anRow >= eRows)
        return 0.0f;
    tcMutex::tcGuard guard(mcLock);
    float sum = 0;
    // Offset 0 is the second still being filled and would pull the average down; 30 messages in
    // the other 15 slots give 2.0.
    for (int k = 1; k < kSlots; ++k)
        sum += mvCounts[anRow][(mnSlot + k) % kSlots];
    return sum / float(kSlots - 1);
}
