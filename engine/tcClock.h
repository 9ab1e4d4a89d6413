#ifndef TCCLOCK_H
#define TCCLOCK_H

#include <QDateTime>

/// Source of the current time for run timing; tests install a clock they drive.
class tcClock
{
public:
    virtual ~tcClock();
    virtual QDateTime now() const;
};

#endif // TCCLOCK_H
