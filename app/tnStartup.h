#ifndef TNSTARTUP_H
#define TNSTARTUP_H

#include <QString>

#include "tcSettings.h"

class tcCommandLine;

// Process-wide values set once at start-up ("-internal" and "-adddbgtid"); the application
// mode, gnAppMode, lives with the engine.
extern bool gbInternal;
extern bool gbAddDebugTaskId;

// The start-up steps that stand on their own: where the settings and the log files go, and
// how the program presents itself in each application mode.
namespace tnStartup
{
// Fixes the settings file: the default one ($PUBLIC, or the home folder when PUBLIC is not
// set, + "/Documents/Varno/quor/quor.ini"; its folder is created even when the command line
// names another file) or the command line's. Logs "Using INI file", makes it the file
// getSettings opens and the debug sources' settings provider. Returns the path.
QString useSettingsFile(const tcCommandLine& arLine);

// The application mode stored under appMode: 1 (KVT) when it holds 1, else 0 (refractive index).
int appMode(tpSettings apSettings);
// "QUOR" in mode 0, "KVT" in any other mode.
QString displayName(int anAppMode);
// The start-up picture: the KVT one only in mode 1.
QString splashPicture(int anAppMode);
// "<application name> version <version with build>".
QString splashText(const QString& arApplicationName);

// The path without a trailing "/<name>" component (case-sensitive); any other path as it is.
QString withoutTrailingComponent(const QString& arPath, const QString& arName);
// The log folder for a LogDir setting: with "/logs" appended unless it ends in "logs";
// when empty, the application-data folder without the application's own component,
// followed by "/Varno/QUOR/data/logs".
QString logFolder(const QString& arLogDir, const QString& arAppDataFolder, const QString& arApplicationName);
// The log folder of these settings for the running application, created when missing
// (a folder that cannot be made is not reported here: the log rotator reports it).
QString makeLogFolder(tpSettings apSettings);
}

#endif // TNSTARTUP_H
