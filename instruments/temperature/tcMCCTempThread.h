#ifndef TCMCCTEMPTHREAD_H
#define TCMCCTEMPTHREAD_H

#include "tcTempMonitorWorker.h"

class tcMccDevData;

// Worker of the Measurement Computing board in the monitor's thread.
class tcMCCTempThread : public tcTempMonitorWorker
{
    Q_OBJECT
public:
    explicit tcMCCTempThread(tcMccDevData* apData);
};

#endif // TCMCCTEMPTHREAD_H
