// Message rates over the last 15 completed seconds, one row per message kind,
// kept in a ring of 16 one-second slots.
#ifndef TCMSGRATESTATS_H
#define TCMSGRATESTATS_H

#include "tcMutex.h"

#include <cstdint>

class tcMsgRateStats
{
public:
    enum teRow { eAll, eSpectrum, eRaw, eOtg, eMeasurement, eWaveList, eTransport, eRows };
    static constexpr int kSlots = 16;

    tcMsgRateStats();
    void count(int anRow);
    float rate(int anRow);

private:
    void advance();

    tcMutex mcLock;
    float mvCounts[eRows][kSlots] = {};
    int mnSlot = 0;
    uint32_t mnSecond;
};

#endif // TCMSGRATESTATS_H
