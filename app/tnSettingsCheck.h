#ifndef TNSETTINGSCHECK_H
#define TNSETTINGSCHECK_H

#include <QList>
#include <QString>

#include "tcSettings.h"

// The start-up check of the settings file's root values that the program reads as numbers or
// switches (appMode, the scan counts and their maxima, the measurement numbers, logAll,
// startMaximized). A value that is not a number (or a switch), or lies outside its range, is
// replaced in the file by the value the program uses instead, so that every part of the
// program reads the same value; what was replaced is named once, in a box and in the log.
namespace tnSettingsCheck
{
struct tsFinding
{
    QString mcKey;
    QString mcStored;   ///< the value as the file held it
    QString mcUsed;     ///< the value used instead (now stored)
    QString mcWhy;      ///< "not a number", "out of range (1 to 100000)"...
};

// Checks and mends the values; empty when every value was usable.
QList<tsFinding> mendValues(tpSettings apSettings);
// One line for each finding, for the box and the log.
QString findingLine(const tsFinding& arFinding);
// The box's text: the settings file and a line per finding.
QString reportText(const QString& arSettingsFile, const QList<tsFinding>& arFindings);
}

#endif // TNSETTINGSCHECK_H
