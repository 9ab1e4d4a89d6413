/*
 * Turns the program's arguments into a tcCommandLine object. The argv form decodes the strings and
 * passes them to the list form, which walks through them once; a later path option replaces an
 * earlier one.
 */
#include "tcCommandLine.h"

#include <QDebug>
#include <QFileInfo>

tcCommandLine tcCommandLine::parse(int anArgc, const char* const* apArgv)
{
    QStringList lcArgs;
    // Stops at the count or at the first null pointer, so a null array gives the defaults.
    for (int i = 0; i < anArgc && apArgv && apArgv[i]; ++i)
    {
        // The program's own name is taken as Latin-1; paths as the system encodes file names.
        lcArgs << (i == 0 ? QString::fromLatin1(apArgv[i]) : QString::fromLocal8Bit(apArgv[i]));
    }
    return parse(lcArgs);
}

tcCommandLine tcCommandLine::parse(const QStringList& arArgs)
{
    tcCommandLine lcLine;
    // baseName() ends at the first dot: "quor.test.exe" gives "quor".
    if (!arArgs.isEmpty())
        lcLine.msBaseName = QFileInfo(arArgs.first()).baseName();
    const int lnCount = arArgs.size();
    for (int i = 1; i < lnCount; ++i)
    {
        const QString& lcArg = arArgs.at(i);
        const bool lbHasNext = i + 1 < lnCount;
        if (lcArg.startsWith(QLatin1String("-internal")))
        {
            lcLine.mbInternal = true;
            qDebug() << "Internal user selected...";
        }
        else if (lcArg == QLatin1String("-adddbgtid"))
        {
            lcLine.mbAddDebugTaskId = true;
            qDebug() << "Adding Task ID to debug context info...";
        }
        else if (lcArg.startsWith(QLatin1String("-inifile")) && lbHasNext)
        {
            // The increment consumes the path, so it is not examined as an option, even if it
            // begins with a dash.
            lcLine.msIniFile = arArgs.at(++i);
        }
        else if (lcArg.startsWith(QLatin1String("-pbfile")) && lbHasNext)
        {
            lcLine.msPlaybackFile = arArgs.at(++i);
            qDebug() << "Using Playback file" << lcLine.msPlaybackFile;
        }
    }
    return lcLine;
}
