#ifndef TCLOGMSG_H
#define TCLOGMSG_H

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include "tcLogEvent.h"

// One message on its way into the log window. The text field holds what the list shows
// (Latin-1, at most 255 characters); the full text is kept for the program's log.
class tcLogMsg
{
public:
    enum { ecSourceSize = 16, ecTextSize = 256 };

    tcLogMsg();
    // A record of the current local time, source "INTERNAL" and the current errno.
    static tcLogMsg make(int anType, const QString& arText, const QString& arSender);

    void setTime(const QDateTime& arTime);
    void setText(const QString& arText);

    // "<sender>:<ISO local time>.<ms>:<code>:<text>" without line breaks; the full text
    // when abFull is set, else the shortened text the list shows.
    QString line(bool abFull = false) const;
    static QString typeCode(int anType);

    int mnType;
    qint64 mnTime;
    int mnMillis;
    int mnReserved;
    int mnErrno;
    char macSource[ecSourceSize];
    char macText[ecTextSize];
    QString msSender;
    QString msFullText;
};

Q_DECLARE_METATYPE(tcLogMsg)

#endif // TCLOGMSG_H
