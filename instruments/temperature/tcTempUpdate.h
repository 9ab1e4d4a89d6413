#ifndef TCTEMPUPDATE_H
#define TCTEMPUPDATE_H

#include <QDateTime>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QVector>

// One channel reading of a thermocouple monitor.
struct tcTempSample
{
    int mnChannel = 0;   // 0-based
    QString mcLabel;     // configured label, else "CH: <channel + 1>"
    float mnValue = 0;   // degrees C: reading plus the channel's offset
};

// One read of all reported channels; filled once by the acquisition loop, then only read.
class tcTempUpdate
{
public:
    QDateTime mcTime;                 // local time just after the device was read
    QVector<tcTempSample> mvSamples;  // ascending channel order; may be empty
};

typedef QSharedPointer<tcTempUpdate> tpTemperatureUpdate;
Q_DECLARE_METATYPE(tpTemperatureUpdate)

#endif // TCTEMPUPDATE_H
