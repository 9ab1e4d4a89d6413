#ifndef TCWORKREQUESTPATHS_H
#define TCWORKREQUESTPATHS_H

#include <QCoreApplication>
#include <QString>
#include <QStringList>

/// Every folder and file of one work request, from its name and the two folder settings:
/// - under the work-request folder (WorkReqDir): "WR_<name>" with the numbered reports
///   "WR_<name>_<n>.xlsx" and ".pdf" and the workbook that keeps unreported records;
/// - under the data folder (LogDir): "working/WR_<name>" with the measurement summary
///   "WR_<name>_measurements.csv" and the folders "trend" and "waveform", and
///   "logs/WR_<name>" with the per-run measurement logs.
/// A file is first written under its temporary name (temporaryFileName) and renamed when
/// complete, so that name has to fit as well. problem() tells whether a name can be used.
class tcWorkRequestPaths
{
    Q_DECLARE_TR_FUNCTIONS(tcWorkRequestPaths)
public:
    /// The highest report number whose names are checked to fit.
    static const int cnMaxReportNumber = 99999;

    tcWorkRequestPaths(const QString& acName, const QString& acWorkRequestRoot, const QString& acDataRoot);
    /// The folders from the settings: WorkReqDir and LogDir as tcSettings::folderValue gives them;
    /// an empty LogDir becomes the writable data location and is stored back.
    static tcWorkRequestPaths fromSettings(const QString& acName);
    /// LogDir as the data files use it (see fromSettings).
    static QString settingsDataRoot();

    /// "WR_" and the name made safe as one folder name (the name itself for a usable name).
    static QString dirNameOf(const QString& acName);
    /// "WR_<name>_%1.<suffix>": the numbered reports of a work request, %1 the number.
    static QString reportPatternOf(const QString& acName, const QString& acSuffix);
    /// "WR_<name>_unreported.xlsx": the workbook that keeps the records measured since the last
    /// report, for the next resume.
    static QString keptRecordsNameOf(const QString& acName);

    QString name() const { return mcName; }
    QString dirName() const { return dirNameOf(mcName); }
    QString workRequestRoot() const { return mcWorkRequestRoot; }
    QString dataRoot() const { return mcDataRoot; }

    /// <WorkReqDir>/WR_<name>
    QString folder() const;
    /// "WR_<name>_%1.<suffix>": the numbered reports, %1 the number.
    QString reportPattern(const QString& acSuffix) const;
    /// The report of that number and suffix in folder().
    QString reportPath(int anNumber, const QString& acSuffix) const;
    /// The first report of the suffix whose number is free.
    QString nextReportPath(const QString& acSuffix) const;
    /// The workbook that keeps the records measured since the last report, for the next resume.
    QString keptRecordsPath() const;
    /// <LogDir>/working/WR_<name>
    QString workingFolder() const;
    /// The trend or waveform folder ("trend", "waveform") of the working folder.
    QString runFolder(const QString& acKind) const;
    /// The measurement summary in the working folder.
    QString summaryFile() const;
    /// <LogDir>/logs/WR_<name>
    QString runLogFolder() const;

    /// The per-run measurement logs of the engine's run kinds.
    enum teRunLog
    {
        eMeasureLog,   ///< "WR_<name>_measurements.txt"
        eLotLog,       ///< "WR_<name>_Lot<lot>_measurements.txt"
        eMapLog,       ///< "MAP_<name>_measurements.txt"
        eSpotLog       ///< "WR_<name>_Spot_measurements.txt"
    };
    /// The file name of a run log (the lot only for eLotLog); name and lot made safe.
    static QString runLogName(teRunLog aeKind, const QString& acName, const QString& acLot = QString());

    /// Every folder and file named after the work request, including the temporary names of
    /// the reports (numbers up to cnMaxReportNumber).
    QStringList allPaths() const;
    /// Empty when the name can be used; else, for the operator, why not: empty, changed when
    /// made a file name (a leading or trailing dot or blank, a character no file name may
    /// hold), or a file name or path that would be too long.
    QString problem() const;

    /// Makes the folder and its missing parents; false with the system's reason (and the folder
    /// that could not be made) when one cannot be made.
    static bool makeFolder(const QString& acFolder, QString* apReason);

    /// Longest file name (bytes) in the folder, or in its nearest existing parent; 255 when the
    /// system does not say.
    static int nameMax(const QString& acFolder);
    /// Longest path (bytes) the system takes.
    static int pathMax(const QString& acFolder);

private:
    QString lengthProblem(const QString& acPath) const;

    QString mcName;
    QString mcWorkRequestRoot;
    QString mcDataRoot;
};

#endif // TCWORKREQUESTPATHS_H
