/*
 * Derives the folder and file names of one work request from its name and two root folders, and
 * tests whether the system can hold them. The static name methods build single names, the instance
 * methods put them under the work-request root or the data root, and allPaths gathers them for
 * problem. Call problem before using a typed name, as the path methods build from the sanitized
 * name without complaint. makeFolder is the separate step that creates a folder on disk.
 */
#include "tcWorkRequestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "tcSettings.h"
#include "utilities.h"

namespace
{
// The system's limits count encoded bytes, not characters: in UTF-8 "ä" takes 2.
int byteLength(const QString& acText)
{
    return QFile::encodeName(acText).size();
}

// The folder itself when it exists, else its nearest existing parent ("/" at the latest).
QString existingFolder(const QString& acFolder)
{
    // pathconf needs a path that exists, while the folders asked about may not be made yet. With
    // only /data present, /data/a/b is shortened to /data/a and then to /data.
    QString lcFolder = QDir::cleanPath(QDir(acFolder).absolutePath());
    while (!QFileInfo(lcFolder).isDir() && lcFolder != QLatin1String("/"))
        lcFolder = QFileInfo(lcFolder).absolutePath();
    return lcFolder;
}

// pathconf answers -1 both for an error and for no fixed limit; the fallback serves for either.
long folderLimit(const QString& acFolder, int anName, long anFallback)
{
    const long lnLimit = ::pathconf(QFile::encodeName(existingFolder(acFolder)).constData(), anName);
    return lnLimit > 0 ? lnLimit : anFallback;
}
} // namespace

tcWorkRequestPaths::tcWorkRequestPaths(const QString& acName, const QString& acWorkRequestRoot, const QString& acDataRoot)
    : mcName(acName), mcWorkRequestRoot(acWorkRequestRoot), mcDataRoot(acDataRoot)
{
}

tcWorkRequestPaths tcWorkRequestPaths::fromSettings(const QString& acName)
{
    return tcWorkRequestPaths(acName, getSettings()->folderValue(QStringLiteral("WorkReqDir")), settingsDataRoot());
}

QString tcWorkRequestPaths::settingsDataRoot()
{
    tpSettings lpSettings = getSettings();
    QString lcFolder = lpSettings->folderValue(QStringLiteral("LogDir"));
    if (lcFolder.isEmpty())
    {
        lcFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Stored so that other readers of LogDir find the same folder.
        lpSettings->setValue(QStringLiteral("LogDir"), lcFolder);
    }
    return lcFolder;
}

QString tcWorkRequestPaths::dirNameOf(const QString& acName)
{
    return QStringLiteral("WR_%1").arg(sanitizeFileNamePart(acName));
}

// Leaves %1 in the text for reportPath to fill: for the name A12 and the suffix xlsx,
// "WR_A12_%1.xlsx" becomes "WR_A12_3.xlsx" with number 3.
QString tcWorkRequestPaths::reportPatternOf(const QString& acName, const QString& acSuffix)
{
    return dirNameOf(acName) + QStringLiteral("_%1.") + acSuffix;
}

QString tcWorkRequestPaths::keptRecordsNameOf(const QString& acName)
{
    return dirNameOf(acName) + QStringLiteral("_unreported.xlsx");
}

QString tcWorkRequestPaths::folder() const
{
    return mcWorkRequestRoot + QLatin1Char('/') + dirName();
}

QString tcWorkRequestPaths::reportPattern(const QString& acSuffix) const
{
    return reportPatternOf(mcName, acSuffix);
}

QString tcWorkRequestPaths::reportPath(int anNumber, const QString& acSuffix) const
{
    return folder() + QLatin1Char('/') + reportPattern(acSuffix).arg(anNumber);
}

QString tcWorkRequestPaths::nextReportPath(const QString& acSuffix) const
{
    return folder() + QLatin1Char('/') + uniqueFileName(folder(), reportPattern(acSuffix));
}

QString tcWorkRequestPaths::keptRecordsPath() const
{
    return folder() + QLatin1Char('/') + keptRecordsNameOf(mcName);
}

QString tcWorkRequestPaths::workingFolder() const
{
    return mcDataRoot + QStringLiteral("/working/") + dirName();
}

QString tcWorkRequestPaths::runFolder(const QString& acKind) const
{
    return workingFolder() + QLatin1Char('/') + acKind;
}

QString tcWorkRequestPaths::summaryFile() const
{
    return workingFolder() + QLatin1Char('/') + dirName() + QStringLiteral("_measurements.csv");
}

QString tcWorkRequestPaths::runLogFolder() const
{
    return mcDataRoot + QStringLiteral("/logs/") + dirName();
}

QString tcWorkRequestPaths::runLogName(teRunLog aeKind, const QString& acName, const QString& acLot)
{
    const QString lcName = sanitizeFileNamePart(acName);
    switch (aeKind)
    {
    case eLotLog:
        // Both texts go into one arg call, so a "%2" inside the name is not taken for the lot's
        // marker.
        return QStringLiteral("WR_%1_Lot%2_measurements.txt").arg(lcName, sanitizeFileNamePart(acLot));
    case eMapLog:
        return QStringLiteral("MAP_%1_measurements.txt").arg(lcName);
    case eSpotLog:
        return QStringLiteral("WR_%1_Spot_measurements.txt").arg(lcName);
    case eMeasureLog:
        // Leaves the switch for the general name below, which also serves a value outside the
        // enum.
        break;
    }
    return QStringLiteral("WR_%1_measurements.txt").arg(lcName);
}

// problem reports the first path that fails, so this order decides which one the operator sees.
QStringList tcWorkRequestPaths::allPaths() const
{
    QStringList lvPaths = { folder(), workingFolder(), runFolder(QStringLiteral("trend")),
                            runFolder(QStringLiteral("waveform")), summaryFile(), runLogFolder() };
    for (const QString& lcSuffix : { QStringLiteral("xlsx"), QStringLiteral("pdf") })
    {
        // The highest number gives the longest report name, so if it fits, the names with fewer
        // digits do too.
        const QString lcReport = reportPath(cnMaxReportNumber, lcSuffix);
        lvPaths << lcReport << temporaryFileName(lcReport);
    }
    lvPaths << keptRecordsPath() << temporaryFileName(keptRecordsPath());
    for (teRunLog leKind : { eMeasureLog, eLotLog, eMapLog, eSpotLog })
        lvPaths << runLogFolder() + QLatin1Char('/') + runLogName(leKind, mcName);
    return lvPaths;
}

// Calls itself for the parent before making the folder, so missing levels are made from the top
// down. It stops at an existing folder or at the root, whose parent is itself. Levels already made
// stay when a deeper one fails.
bool tcWorkRequestPaths::makeFolder(const QString& acFolder, QString* apReason)
{
    const QString lcFolder = QDir::cleanPath(QDir(acFolder).absolutePath());
    const QFileInfo lcInfo(lcFolder);
    if (lcInfo.isDir())
        return true;
    if (lcInfo.exists())
    {
        // A file of that name is in the way.
        if (apReason)
            *apReason = tr("\"%1\": %2").arg(lcFolder, systemErrorText(ENOTDIR).trimmed());
        return false;
    }
    const QString lcParent = QFileInfo(lcFolder).absolutePath();
    // The inner call has already set the reason, naming the folder that failed.
    if (lcParent != lcFolder && !makeFolder(lcParent, apReason))
        return false;
    // mkdir leaves the cause in errno, where QDir::mkpath would give only true or false. EEXIST
    // counts as success if a folder is there now, as another process may have made it since the
    // check above. The umask reduces 0777.
    if (::mkdir(QFile::encodeName(lcFolder).constData(), 0777) == 0 || (errno == EEXIST && QFileInfo(lcFolder).isDir()))
        return true;
    if (apReason)
        *apReason = tr("\"%1\": %2").arg(lcFolder, systemErrorText(quint32(errno)).trimmed());
    return false;
}

int tcWorkRequestPaths::nameMax(const QString& acFolder)
{
    return int(folderLimit(acFolder, _PC_NAME_MAX, 255));
}

int tcWorkRequestPaths::pathMax(const QString& acFolder)
{
    return int(folderLimit(acFolder, _PC_PATH_MAX, PATH_MAX));
}

QString tcWorkRequestPaths::lengthProblem(const QString& acPath) const
{
    const QFileInfo lcInfo(acPath);
    const int lnName = byteLength(lcInfo.fileName());
    const int lnNameMax = nameMax(lcInfo.path());
    // A name of 260 bytes in a folder that takes 255 asks for 5 bytes fewer.
    if (lnName > lnNameMax)
        return tr("The name \"%1\" is too long: the work request's file \"%2\" would get a name of %3 bytes, "
                  "and the folder \"%4\" holds names of at most %5 bytes.\nPlease type a name at least %6 bytes shorter.")
            .arg(mcName, lcInfo.fileName())
            .arg(lnName)
            .arg(lcInfo.path())
            .arg(lnNameMax)
            .arg(lnName - lnNameMax);
    // The terminating zero counts towards the system's limit.
    const int lnPath = byteLength(QDir(acPath).absolutePath());
    // With a limit of 4096, 4095 bytes remain for the path.
    const int lnPathMax = pathMax(lcInfo.path()) - 1;
    if (lnPath > lnPathMax)
        return tr("The name \"%1\" is too long: the path of the work request's file \"%2\" would be %3 bytes long, "
                  "and the system takes at most %4.\nPlease type a name at least %5 bytes shorter, or choose shorter "
                  "folders in the settings.")
            .arg(mcName, lcInfo.fileName())
            .arg(lnPath)
            .arg(lnPathMax)
            .arg(lnPath - lnPathMax);
    return QString();
}

QString tcWorkRequestPaths::problem() const
{
    if (mcName.trimmed().isEmpty())
        return tr("A work request needs a name: the name typed is empty or blank.\nPlease type a name.");
    // A name is accepted only if sanitizing leaves it unchanged, so the folder carries exactly the
    // typed name after "WR_".
    const QString lcSafe = sanitizeFileNamePart(mcName);
    if (lcSafe != mcName)
    {
        const QString lcTrimmed = mcName.trimmed();
        // Picks the message: " A12" differs from its trimmed form and gets the one about dots and
        // blanks, as does ".a:b", although it also holds a forbidden character.
        if (lcSafe.isEmpty() || lcTrimmed != mcName || lcTrimmed.startsWith(QLatin1Char('.'))
            || lcTrimmed.endsWith(QLatin1Char('.')))
            return tr("The name \"%1\" begins or ends with a dot or a blank. As a folder name it would become "
                      "\"%2\", so the work request's files would not be kept under the name typed.\n"
                      "Please type the name without them.")
                .arg(mcName, dirNameOf(mcName));
        return tr("The name \"%1\" holds characters that cannot be part of a file name (/ \\ : * ? \" < > |, two dots "
                  "in a row or control characters).\nPlease type the name without them.")
            .arg(mcName);
    }
    // Reached only with a name that sanitizing keeps, so the lengths measured belong to the name
    // as typed.
    for (const QString& lcPath : allPaths())
    {
        const QString lcProblem = lengthProblem(lcPath);
        if (!lcProblem.isEmpty())
            return lcProblem;
    }
    return QString();
}
