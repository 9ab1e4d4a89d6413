#ifndef UTILITIES_H
#define UTILITIES_H

#include <QPair>
#include <QPointF>
#include <QString>
#include <QVector>
#include <QtGlobal>

// Duration of one OTG scan in seconds (about 1/19.8 s).
const float cnScanSeconds = 0.050505053f;

// Points along x and y of a map grid; (0, 0) for a grid that has no sensible size
// (a zero or non-finite step, a step pointing away from the stop, or an absurd size).
QPair<int, int> mapGridSize(const QPointF& arStart, const QPointF& arStop, const QPointF& arStep);
int mapGridPointCount(const QPair<int, int>& arSize);
// Expected scans of a whole map (phases are pairs of wait and measure counts).
qint64 mapDuration(const QPointF& arStart, const QPointF& arStop, const QPointF& arStep,
                   const QPair<int, int>& arAir, const QPair<int, int>& arWater, const QPair<int, int>& arMap);

qint64 countToSeconds(qint64 anCount);
QString formatDuration(qint64 anSeconds);
QString countDurationText(qint64 anCount);

// The system's text for an error code (errno on this system); empty for 0.
QString systemErrorText(quint32 anCode);
// The form used when the system has no text for the code.
QString undecodedErrorText(quint32 anCode);

// Newest regular file in the folder whose name contains the part and has exactly the suffix.
QString findLatestFile(const QString& arFolder, const QString& arNamePart, const QString& arSuffix);
// First free name in the folder from the pattern ("%1" or "<pattern>_<n>"), n from *apFirst or 1.
QString uniqueFileName(const QString& arFolder, const QString& arPattern, const int* apFirst = nullptr);

// The name a file is written under until it is complete: ".<name>.part" in the same folder.
QString temporaryFileName(const QString& arPath);

double standardDeviation(const QVector<double>& arValues);

// Makes an operator-given text safe as part of a file name: path separators, "..",
// control characters, NUL and characters that file systems refuse become "_";
// leading and trailing dots and spaces are removed. Empty in, empty out.
QString sanitizeFileNamePart(const QString& arText);
// True when the text is already safe as a file-name part (sanitizeFileNamePart leaves it unchanged and it is not empty).
bool isSafeFileNamePart(const QString& arText);

#endif // UTILITIES_H
