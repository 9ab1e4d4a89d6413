#ifndef TCNITEMPTHREAD_H
#define TCNITEMPTHREAD_H

#include "tcTempMonitorWorker.h"

class tcNI9211DevData;

// Worker of the NI 9211 module in the monitor's thread.
class tcNITempThread : public tcTempMonitorWorker
{
    Q_OBJECT
public:
    explicit tcNITempThread(tcNI9211DevData* apData);
};

#endif // TCNITEMPTHREAD_H
