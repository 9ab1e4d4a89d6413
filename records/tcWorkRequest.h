#ifndef TCWORKREQUEST_H
#define TCWORKREQUEST_H

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class tcCalcEngine;
class tcLotData;
class tcRecordData;
class tcRunContext;

/// Lot key: (lens lot, data-type name).
typedef QPair<QString, QString> tcLotKey;

/// The open work request: its header and its records grouped into lots by lens lot and data
/// type. Owns its lots, which own their records. GUI thread only.
class tcWorkRequest : public QObject
{
    Q_OBJECT
public:
    /// With abResume set, the records are read back from the newest readable workbook in the
    /// folder; resumeWarning() then tells whether a workbook had to be skipped.
    tcWorkRequest(const QString& acFolder, const QString& acName, bool abResume, QObject* apParent = nullptr);
    ~tcWorkRequest() override;

    /// Files the completed run's final result as a record; false (with a warning) when the run
    /// has no final result.
    bool addRecord(tcCalcEngine* apEngine);
    bool addRecord(const tcRunContext& arRun);
    /// Files a record read back from a workbook; takes ownership.
    void insertRecord(tcRecordData* apRecord);
    void updateHeader(tcCalcEngine* apEngine);
    void updateHeader(const tcRunContext& arRun);

    /// Write the next numbered report into the folder; false on failure, with the text for the
    /// operator in reportErrorText().
    bool generateExcelReport();
    /// On success the PDF is also handed to the desktop's viewer.
    bool generatePdfReport();
    /// True while records were added since the last workbook that holds them all.
    bool hasUnreportedRecords() const { return mbUnreported; }
    /// Writes the workbook that keeps the records since the last report (keptRecordsPath)
    /// for the next resume; true at once when there are none. False with reportErrorText().
    bool keepUnreportedRecords();
    QString keptRecordsPath() const;
    QString reportErrorText() const { return mcReportError; }
    /// Path of the last report (or kept-records workbook) written (empty before the first).
    QString lastReportPath() const { return mcLastReport; }

    /// Files the rows of detail columns read back from a workbook (header to its values).
    void loadColumns(const QMap<QString, QStringList>& arColumns, int anRowCount);
    /// Empty when resuming found a readable workbook (or none at all); else the text for the
    /// operator naming the workbooks that could not be read.
    QString resumeWarning() const { return mcResumeWarning; }
    /// Workbooks of this work request in the folder, newest first.
    QStringList workbookCandidates() const;

    /// A time as the reports write it ("dd MMM yyyy hh:mm:ss a").
    static QString timeText(const QDateTime& acTime);

    QString folder() const { return mcFolder; }
    QString name() const { return mcName; }
    QString softwareVersion() const { return mcSoftwareVersion; }
    QString created() const { return mcCreated; }
    QString instrumentId() const { return mcInstrumentId; }
    QString calibrationDate() const { return mcCalibrationDate; }
    /// The calibration due date the reports show: that of the last run, or, when the runs had
    /// none (or none ran since the request was created), the instrument's date in the settings
    /// ("instrument/calibDate") as the report is written.
    QString reportCalibrationDate() const;
    QMap<tcLotKey, tcLotData*> lots() const { return mvLots; }
    QStringList operators() const { return mvOperators; }
    QString operatorsString() const { return mvOperators.join(","); }
    QString operatorAt(int anIndex) const { return mvOperators.value(anIndex); }
    int operatorCount() const { return mvOperators.size(); }

private:
    void resume();
    QString nextReportPath(const QString& acSuffix) const;
    bool writeWorkbookFile(const QString& acPath, bool* apProtected, QString* apReason);
    void allRecordsReported();
    static QString reasonLine(const QString& acReason);
    void addOperator(const QString& acName);
    tcLotData* lotFor(const tcLotKey& acKey);
    /// Puts the record into its lot (statistics not updated) and returns the lot.
    tcLotData* fileRecord(tcRecordData* apRecord);

    QString mcFolder;
    QString mcName;
    QString mcSoftwareVersion;
    QStringList mvOperators;
    QString mcCreated;
    QString mcInstrumentId;
    QString mcCalibrationDate;
    QMap<tcLotKey, tcLotData*> mvLots;
    QString mcResumeWarning;
    QString mcReportError;
    QString mcLastReport;
    bool mbUnreported = false;
};

#endif // TCWORKREQUEST_H
