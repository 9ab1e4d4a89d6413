/*
 * Turns a log text, its kind and its sender into a record and renders that record as one line.
 * make takes errno and the clock, then setText stores the text twice: in full, and cut to the
 * fixed-size Latin-1 field. line chooses between the two and joins the parts.
 */
#include "tcLogMsg.h"

#include <cerrno>
#include <cstring>

namespace
{
    // anSize counts the terminator and must be at least 1. With 256 and a text of 300 bytes, 255
    // bytes are copied and the zero goes to index 255; a shorter text leaves the bytes behind its
    // zero as they were.
    void copyTerminated(char* apTarget, int anSize, const QByteArray& arBytes)
    {
        const int lnCount = qMin(anSize - 1, arBytes.size());
        std::memcpy(apTarget, arBytes.constData(), static_cast<size_t>(lnCount));
        apTarget[lnCount] = '\0';
    }

    // Local time text of a second; converting to local time looks up the time zone, so the
    // text of the last second is kept (lines arrive many per second).
    QString localSecondText(qint64 anSeconds)
    {
        thread_local qint64 tnCachedSeconds = -1;
        thread_local QString tcCachedText;
        if (anSeconds != tnCachedSeconds)
        {
            tcCachedText = QDateTime::fromSecsSinceEpoch(anSeconds).toString(Qt::ISODate);
            tnCachedSeconds = anSeconds;
        }
        return tcCachedText;
    }

    QString withoutBreaks(QString arText)
    {
        arText.remove(QLatin1Char('\r'));
        arText.remove(QLatin1Char('\n'));
        return arText;
    }
}

tcLogMsg::tcLogMsg()
    : mnType(tcLogEvent::eDebug), mnTime(0), mnMillis(0), mnReserved(0), mnErrno(0)
{
    macSource[0] = '\0';
    macText[0] = '\0';
}

tcLogMsg tcLogMsg::make(int anType, const QString& arText, const QString& arSender)
{
    // Read first, since the calls below may change errno.
    const int lnErrno = errno;
    tcLogMsg lcMsg;
    lcMsg.mnType = anType;
    const qint64 lnNowMs = QDateTime::currentMSecsSinceEpoch();
    lcMsg.mnTime = lnNowMs / 1000;
    lcMsg.mnMillis = static_cast<int>(lnNowMs % 1000);
    lcMsg.mnErrno = lnErrno;
    copyTerminated(lcMsg.macSource, ecSourceSize, QByteArrayLiteral("INTERNAL"));
    lcMsg.setText(arText);
    lcMsg.msSender = arSender;
    return lcMsg;
}

void tcLogMsg::setTime(const QDateTime& arTime)
{
    mnTime = arTime.toSecsSinceEpoch();
    mnMillis = arTime.time().msec();
}

void tcLogMsg::setText(const QString& arText)
{
    msFullText = arText;
    // toLatin1 puts "?" for every character outside Latin-1.
    copyTerminated(macText, ecTextSize, arText.toLatin1());
}

QString tcLogMsg::typeCode(int anType)
{
    switch (anType)
    {
    case tcLogEvent::eDebug: return QStringLiteral("DBG");
    case tcLogEvent::eJournal: return QStringLiteral("JNL");
    case tcLogEvent::eError: return QStringLiteral("ERR");
    case tcLogEvent::eEvent: return QStringLiteral("EVT");
    default: return QStringLiteral("UNK");
    }
}

QString tcLogMsg::line(bool abFull) const
{
    // Milliseconds are padded to three digits: 7 gives ".007".
    const QString lcTime = QStringLiteral("%1.%2")
                               .arg(localSecondText(mnTime))
                               .arg(mnMillis, 3, 10, QLatin1Char('0'));
    const QString lcText = abFull ? msFullText : QString::fromLatin1(macText);
    // The arg call with several strings replaces the markers in one pass, so a "%1" inside the
    // sender or the text is left as it is. Breaks are removed last, which covers the sender too.
    return withoutBreaks(QStringLiteral("%1:%2:%3:%4").arg(msSender, lcTime, typeCode(mnType), lcText));
}
