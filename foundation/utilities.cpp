/*
 * Gathers helpers for map planning, duration texts, system errors, file names and statistics.
 * Planning runs from gridSide() through mapGridSize() and mapGridPointCount() to mapDuration(),
 * which counts scans; countDurationText() turns a scan count into seconds and then into text.
 * Impossible grids and counts too large to represent come back as 0, not as an error. Nothing is
 * remembered between calls, so the file searches look at the folder afresh each time.
 */
#include "utilities.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtMath>
#include <algorithm>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
    // Largest grid side accepted; beyond this a map cannot be meant.
    const double cnMaxGridSide = 1000000.0;

    // Counts the start point too: 0 to 10 in steps of 3 gives 10 / 3 + 1 = 4.33, cut to the 4
    // points 0, 3, 6 and 9. A step of -1 over that range gives -9 and is refused with -1.
    int gridSide(double arStart, double arStop, double arStep)
    {
        if (!std::isfinite(arStep) || arStep == 0.0)
            return -1;
        const double lnPoints = (arStop - arStart) / arStep + 1.0;
        // Checked while still a double, because casting a value outside int's range is undefined.
        if (!std::isfinite(lnPoints) || lnPoints < 0.0 || lnPoints > cnMaxGridSide)
            return -1;
        return static_cast<int>(lnPoints);
    }
}

QPair<int, int> mapGridSize(const QPointF& arStart, const QPointF& arStop, const QPointF& arStep)
{
    const int lnX = gridSide(arStart.x(), arStop.x(), arStep.x());
    const int lnY = gridSide(arStart.y(), arStop.y(), arStep.y());
    if (lnX < 0 || lnY < 0)
        return qMakePair(0, 0);
    return qMakePair(lnX, lnY);
}

int mapGridPointCount(const QPair<int, int>& arSize)
{
    // Two sides of 1000000 each pass gridSide() but multiply to 10^12, so the product needs 64
    // bits before it can be rejected.
    const qint64 lnCount = static_cast<qint64>(arSize.first) * arSize.second;
    if (arSize.first < 0 || arSize.second < 0 || lnCount > INT_MAX)
        return 0;
    return static_cast<int>(lnCount);
}

qint64 mapDuration(const QPointF& arStart, const QPointF& arStop, const QPointF& arStep,
                   const QPair<int, int>& arAir, const QPair<int, int>& arWater, const QPair<int, int>& arMap)
{
    // An invalid grid counts 0 points, which leaves only the air, water and closing scans. With 3
    // points, map (2, 5), and air and water both (10, 20), the sum is 3 * 7 + 30 + 30 + 22 = 103;
    // the closing 22 is the water measure count plus the map wait count.
    const qint64 lnPoints = mapGridPointCount(mapGridSize(arStart, arStop, arStep));
    const qint64 lnMap = static_cast<qint64>(arMap.first) + arMap.second;
    const qint64 lnAir = static_cast<qint64>(arAir.first) + arAir.second;
    const qint64 lnWater = static_cast<qint64>(arWater.first) + arWater.second;
    const qint64 lnClosing = static_cast<qint64>(arWater.second) + arMap.first;
    return lnPoints * lnMap + lnAir + lnWater + lnClosing;
}

qint64 countToSeconds(qint64 anCount)
{
    const float lnSeconds = static_cast<float>(anCount) * cnScanSeconds;
    // The limit lies just below the qint64 maximum of about 9.22e18, which keeps the cast defined.
    // The cast drops the fraction: 100 scans last 5.05 s and give 5.
    if (!std::isfinite(lnSeconds) || std::fabs(lnSeconds) >= 9.2e18f)
        return 0;
    return static_cast<qint64>(lnSeconds);
}

QString formatDuration(qint64 anSeconds)
{
    // A year is a flat 365 days. The largest non-zero unit picks the format and smaller ones are
    // shown even when 0, so 3600 gives "1h 0m 0s"; zero and negative input fall through to "<1s".
    const qint64 lnYears = anSeconds / 31536000;
    const qint64 lnDays = (anSeconds / 86400) % 365;
    const qint64 lnHours = (anSeconds / 3600) % 24;
    const qint64 lnMinutes = (anSeconds / 60) % 60;
    const qint64 lnSecs = anSeconds % 60;
    if (lnYears >= 1)
        return QStringLiteral("%1y %2d %3h %4m %5s").arg(lnYears).arg(lnDays).arg(lnHours).arg(lnMinutes).arg(lnSecs);
    if (lnDays >= 1)
        return QStringLiteral("%1d %2h %3m %4s").arg(lnDays).arg(lnHours).arg(lnMinutes).arg(lnSecs);
    if (lnHours >= 1)
        return QStringLiteral("%1h %2m %3s").arg(lnHours).arg(lnMinutes).arg(lnSecs);
    if (lnMinutes >= 1)
        return QStringLiteral("%1m %2s").arg(lnMinutes).arg(lnSecs);
    if (lnSecs >= 1)
        return QStringLiteral("%1s").arg(lnSecs);
    return QStringLiteral("<1s");
}

QString countDurationText(qint64 anCount)
{
    return QStringLiteral(" (%1)").arg(formatDuration(countToSeconds(anCount)));
}

QString undecodedErrorText(quint32 anCode)
{
    // The code as a signed 32-bit number in lower-case hexadecimal, right-aligned in 8 characters.
    const qint64 lnSigned = static_cast<qint32>(anCode);
    // In 64 bits even the most negative code can be negated: 0x80000000 becomes "-80000000", whose
    // nine characters the field width of 8 does not cut. 0xFFFFFFFF becomes "-1".
    QString lcDigits = QString::number(lnSigned < 0 ? -lnSigned : lnSigned, 16);
    if (lnSigned < 0)
        lcDigits.prepend(QLatin1Char('-'));
    return QStringLiteral("Unable to decode error 0x%1").arg(lcDigits, 8, QLatin1Char(' '));
}

QString systemErrorText(quint32 anCode)
{
    if (anCode == 0)
        return QString();
    if (anCode > static_cast<quint32>(INT_MAX))
        return undecodedErrorText(anCode);
    char lcBuffer[256] = { 0 };
    // GNU strerror_r returns the text (possibly not in the buffer).
    const char* lpText = strerror_r(static_cast<int>(anCode), lcBuffer, sizeof(lcBuffer));
    const QString lcText = QString::fromLocal8Bit(lpText ? lpText : "");
    // glibc answers an unknown number with "Unknown error" and the number, so the prefix marks a
    // code without a text. Only a decoded text gets the trailing newline.
    if (lcText.isEmpty() || lcText.startsWith(QLatin1String("Unknown error")))
        return undecodedErrorText(anCode);
    return lcText + QLatin1Char('\n');
}

QString findLatestFile(const QString& arFolder, const QString& arNamePart, const QString& arSuffix)
{
    QDir lcDir(arFolder);
    const QFileInfoList lcFiles = lcDir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Time | QDir::Name);
    // QDir::Time sorts newest first; equal times keep name order through a stable sort below.
    QFileInfoList lcSorted = lcFiles;
    // Newest first, with the name deciding between equal times, so the result does not depend on
    // the order of the directory listing.
    std::stable_sort(lcSorted.begin(), lcSorted.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime lcA = a.lastModified();
        const QDateTime lcB = b.lastModified();
        if (lcA != lcB)
            return lcA > lcB;
        return a.fileName() < b.fileName();
    });
    for (const QFileInfo& lcInfo : lcSorted)
    {
        const QString lcName = lcInfo.fileName();
        // Only the part after the last dot counts: "a.tar.gz" matches "gz", not "tar.gz". The
        // suffix is passed without its dot and compared case-sensitively.
        const int lnDot = lcName.lastIndexOf(QLatin1Char('.'));
        const QString lcSuffix = lnDot >= 0 ? lcName.mid(lnDot + 1) : QString();
        if (lcName.contains(arNamePart) && lnDot >= 0 && lcSuffix == arSuffix)
            return lcName;
    }
    return QString();
}

QString uniqueFileName(const QString& arFolder, const QString& arPattern, const int* apFirst)
{
    int lnNumber = apFirst ? *apFirst : 1;
    const bool lbHasPlaceholder = arPattern.contains(QLatin1String("%1"));
    const QDir lcDir(arFolder);
    for (;;)
    {
        // Without a placeholder the number goes at the very end, after an extension too: "run"
        // gives "run_1" and "a.txt" gives "a.txt_1".
        const QString lcCandidate = lbHasPlaceholder ? QString(arPattern).arg(lnNumber)
                                                     : QStringLiteral("%1_%2").arg(arPattern, QString::number(lnNumber));
        // Stopping at INT_MAX keeps the increment from overflowing; that last name is returned
        // even if it exists.
        if (!QFileInfo::exists(lcDir.filePath(lcCandidate)) || lnNumber == INT_MAX)
            return lcCandidate;
        ++lnNumber;
    }
}

QString temporaryFileName(const QString& arPath)
{
    const QFileInfo lcInfo(arPath);
    // Both parts are filled in one call, so a "%2" inside the path is not taken for a placeholder.
    // A bare "map.csv" gives "./.map.csv.part".
    return QStringLiteral("%1/.%2.part").arg(lcInfo.path(), lcInfo.fileName());
}

double standardDeviation(const QVector<double>& arValues)
{
    const int lnCount = arValues.size();
    // The sample formula divides by n - 1, which would be 0 for a single value. For 2, 4, 6 the
    // squares sum to 8, and 8 / 2 gives a deviation of 2.
    if (lnCount < 2)
        return 0.0;
    double lnSum = 0.0;
    for (double lnValue : arValues)
        lnSum += lnValue;
    const double lnMean = lnSum / lnCount;
    double lnSquares = 0.0;
    for (double lnValue : arValues)
        lnSquares += (lnValue - lnMean) * (lnValue - lnMean);
    return std::sqrt(lnSquares / (lnCount - 1));
}

QString sanitizeFileNamePart(const QString& arText)
{
    QString lcOut;
    lcOut.reserve(arText.size());
    for (const QChar lcChar : arText)
    {
        const ushort lnCode = lcChar.unicode();
        // Runs before the trim, so a leading tab becomes "_" and stays, while a leading space is
        // removed.
        const bool lbBad = lnCode < 0x20 || lnCode == 0x7f || lcChar.category() == QChar::Other_Control
            || QStringLiteral("/\\:*?\"<>|").contains(lcChar);
        lcOut.append(lbBad ? QLatin1Char('_') : lcChar);
    }
    // Also runs before the trim: "..." becomes "_." and then "_". Text made only of spaces and
    // single dots, such as " . ", ends up empty.
    while (lcOut.contains(QLatin1String("..")))
        lcOut.replace(QLatin1String(".."), QLatin1String("_"));
    int lnStart = 0;
    int lnEnd = lcOut.size();
    while (lnStart < lnEnd && (lcOut.at(lnStart) == QLatin1Char('.') || lcOut.at(lnStart).isSpace()))
        ++lnStart;
    while (lnEnd > lnStart && (lcOut.at(lnEnd - 1) == QLatin1Char('.') || lcOut.at(lnEnd - 1).isSpace()))
        --lnEnd;
    return lcOut.mid(lnStart, lnEnd - lnStart);
}

bool isSafeFileNamePart(const QString& arText)
{
    // Relies on sanitising being stable: its own non-empty output passes this test.
    return !arText.isEmpty() && sanitizeFileNamePart(arText) == arText;
}
