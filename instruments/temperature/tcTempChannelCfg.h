#ifndef TCTEMPCHANNELCFG_H
#define TCTEMPCHANNELCFG_H

#include <QString>

// One entry of a thermocouple monitor's channel table (settings array "sensor").
// The thresholds and the enabled flag serve other readers of the settings.
struct tcTempChannelCfg
{
    int mnChannel = 0;
    bool mbEnabled = false;
    float mnOffset = 0;      // degrees C added to the reading
    QString mcLabel;
    float mnMinThresh = 0;
    float mnMaxThresh = 99.9f;
};

#endif // TCTEMPCHANNELCFG_H
