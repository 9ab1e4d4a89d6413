/*
 * Settles at start-up which settings file and log folder are used and which name and pictures go
 * with the application mode. useSettingsFile() has to run before settings are fetched through
 * getSettings, since it sets the file which that opens. makeLogFolder() gathers the inputs from
 * the settings and the system and leaves the path rules to logFolder(), which works on text alone.
 */
#include "tnStartup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QObject>
#include <QStandardPaths>

#include "tcCommandLine.h"
#include "tcDebugSource.h"
#include "tnSystem.h"

bool gbInternal = false;
bool gbAddDebugTaskId = false;

QString tnStartup::useSettingsFile(const tcCommandLine& arLine)
{
    const QString lcDefault = tcSettings::defaultSettingsFile();
    const QString lcPath = arLine.iniFile().isEmpty() ? lcDefault : arLine.iniFile();
    qDebug() << "Using INI file" << lcPath;
    tcSettings::setSettingsFile(lcPath);
    // The cast selects the getSettings overload that takes no arguments.
    tcDebugSource::setSettingsProvider(static_cast<tpSettings (*)()>(&getSettings));
    return lcPath;
}

int tnStartup::appMode(tpSettings apSettings)
{
    // Mode 1 only when the file says 1: any other value is the refractive-index mode.
    return apSettings && apSettings->value(QStringLiteral("appMode"), 0).toInt() == 1 ? 1 : 0;
}

QString tnStartup::displayName(int anAppMode)
{
    return anAppMode != 0 ? QObject::tr("KVT") : QObject::tr("QUOR");
}

QString tnStartup::splashPicture(int anAppMode)
{
    return anAppMode == 1 ? QStringLiteral(":/Resources/splash_kvt.png") : QStringLiteral(":/Resources/splash.png");
}

QString tnStartup::splashText(const QString& arApplicationName)
{
    return QStringLiteral("%1 version %2").arg(arApplicationName, versionString(true));
}

QString tnStartup::withoutTrailingComponent(const QString& arPath, const QString& arName)
{
    // The slash belongs to the tail, so only a whole component matches: for the name "quor",
    // "/data/quor" becomes "/data" but "/data/myquor" stays. An empty name would leave just "/" as
    // the tail and cut a closing slash, hence the test below.
    const QString lcTail = QLatin1Char('/') + arName;
    if (arName.isEmpty() || !arPath.endsWith(lcTail))
        return arPath;
    return arPath.left(arPath.size() - lcTail.size());
}

QString tnStartup::logFolder(const QString& arLogDir, const QString& arAppDataFolder, const QString& arApplicationName)
{
    if (arLogDir.isEmpty())
        return withoutTrailingComponent(arAppDataFolder, arApplicationName) + QStringLiteral("/Varno/QUOR/data/logs");
    // Compares the end of the text, not a component: "/data/mylogs" is kept, while "/data" becomes
    // "/data/logs".
    if (arLogDir.endsWith(QLatin1String("logs")))
        return arLogDir;
    return arLogDir + QStringLiteral("/logs");
}

QString tnStartup::makeLogFolder(tpSettings apSettings)
{
    // Null settings count as an empty LogDir and so lead to the default folder.
    const QString lcLogDir = apSettings ? apSettings->folderValue(QStringLiteral("LogDir")) : QString();
    const QString lcFolder = logFolder(lcLogDir, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                       QCoreApplication::applicationName());
    if (!QDir(lcFolder).exists())
        QDir().mkpath(lcFolder);
    return lcFolder;
}
