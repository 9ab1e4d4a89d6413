#ifndef TCLOGEVENT_H
#define TCLOGEVENT_H

// Kinds of a log window message.
class tcLogEvent
{
public:
    enum teEventLogType
    {
        eDebug = 0,
        eJournal = 1,
        eError = 2,
        eEvent = 3
    };
};

#endif // TCLOGEVENT_H
