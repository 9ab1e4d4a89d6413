/*
 * Holds the records of one work request grouped into lots and writes them out as Excel or PDF
 * reports. Records arrive in two ways: addRecord builds one from a finished run, and resume,
 * called by the constructor, has loadColumns rebuild them from an earlier workbook. Both ways find
 * their lot through lotFor. Only addRecord sets mbUnreported, and only a written workbook clears
 * it. Both kinds of workbook go through writeWorkbookFile and differ in their target name and in
 * how they treat failed protection.
 */
#include "tcWorkRequest.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QUrl>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QVector>

#include "tcFileIOExcel.h"
#include "tcFileIOPdf.h"
#include "tcLotData.h"
#include "tcRecordData.h"
#include "tcCalcEngine.h"
#include "tcRunContext.h"
#include "tcSettings.h"
#include "tcVerifiedFile.h"
#include "tcWorkRequestPaths.h"
#include "tnSystem.h"
#include "utilities.h"

namespace
{
// The run's data-type name (translated), the second half of a lot's key.
QString dataTypeName(const tcRunContext& arRun)
{
    return measDataTypeName(tnSystem::teMeasDataType(arRun.dataType()));
}

// Fills the record from the run and its final result, keys in the report's order.
void fillRecord(tcRecordData& arRecord, const tcRunContext& arRun)
{
    // The result is dereferenced without a test, so a caller must have made sure that the run has
    // one, as addRecord does.
    const tcMeasurement& lcResult = *arRun.finalResult();
    // Without a cuvette type the key is not set at all, unlike the peaks and temperatures below,
    // which are filled up with 0.
    if (arRun.cuvetteType())
        arRecord.setText("Cuvette Id", arRun.cuvetteType()->name());
    if (arRun.lensType())
        arRecord.setText("Lens Type", arRun.lensType()->name());
    arRecord.setText("Lens Lot", arRun.lensLot());
    arRecord.setText("Lens Name", arRun.lensName());
    arRecord.setText("Lens No.", arRun.lensNumber());
    arRecord.setText("Operator", arRun.operatorName());
    arRecord.setText("Data Type", dataTypeName(arRun));
    arRecord.setText("Comment", lcResult.comment());
    arRecord.setText("Date/Time", arRun.startTimeText());
    arRecord.setNumber("Nwait", float(arRun.numWait()));
    arRecord.setNumber("Nwait2", float(arRun.numWait2()));
    arRecord.setNumber("Nblock", float(arRun.numBlock()));
    arRecord.setNumber("Nave", float(arRun.numAve()));
    arRecord.setNumber("Saline RI", float(lcResult.salineRI()));
    arRecord.setNumber("Lens RI", float(lcResult.lensRI()));
    arRecord.setNumber("Lens CT", float(lcResult.lensCT()));
    arRecord.setNumber("Lens PSag", float(lcResult.pSag()));
    arRecord.setNumber("Lens Diameter", float(lcResult.lensDiameter()));
    // A result with two peaks fills P0, A0, P1 and A1 and writes 0 for the indexes 2 to 4, so the
    // ten keys are set whatever the number of peaks.
    const QVector<QPointF>& lvPeaks = lcResult.activePeaksMM();
    for (int i = 0; i < 5; ++i)
    {
        arRecord.setNumber(QString("P%1").arg(i), i < lvPeaks.size() ? float(lvPeaks.at(i).x()) : 0.0f);
        arRecord.setNumber(QString("A%1").arg(i), i < lvPeaks.size() ? float(lvPeaks.at(i).y()) : 0.0f);
    }
    // Values beyond the fourth are left out.
    const QList<double> lvTemps = lcResult.tempValues().values();
    for (int i = 0; i < 4; ++i)
        arRecord.setNumber(QString("T%1").arg(i), i < lvTemps.size() ? float(lvTemps.at(i)) : 0.0f);
    arRecord.setNumber("Lens BCE", float(lcResult.lensBCE()));
    arRecord.setNumber("Lens OOR", float(lcResult.lensOOR()));
    // Derived here, not measured: a PSag of 3.80 and a CT of 0.10 give 3.70.
    arRecord.setNumber("Lens ASag", float(lcResult.pSag() - lcResult.lensCT()));
    arRecord.setNumber("Lens EF", float(lcResult.lensEF()));
}
} // namespace

tcWorkRequest::tcWorkRequest(const QString& acFolder, const QString& acName, bool abResume, QObject* apParent)
    : QObject(apParent), mcFolder(acFolder), mcName(acName)
{
    if (abResume)
        resume();
}

QString tcWorkRequest::timeText(const QDateTime& acTime)
{
    return acTime.toString("dd MMM yyyy hh:mm:ss a");
}

tcWorkRequest::~tcWorkRequest()
{
    // Deletes the map's values; the records go with the lots that own them.
    qDeleteAll(mvLots);
}

bool tcWorkRequest::addRecord(tcCalcEngine* apEngine)
{
    return addRecord(apEngine ? apEngine->runContext() : tcRunContext());
}

bool tcWorkRequest::addRecord(const tcRunContext& arRun)
{
    // Tested before the record is allocated, so a refused run leaves neither a record nor an empty
    // lot behind.
    if (!arRun.finalResult())
    {
        qWarning() << "tcWorkRequest::addRecord: the run has no final result; no record filed";
        return false;
    }
    auto* lpRecord = new tcRecordData;
    fillRecord(*lpRecord, arRun);
    // The same texts that fillRecord stored under "Lens Lot" and "Data Type". fileRecord builds
    // its key from those two fields, so a record read back joins the lot it would have had here.
    tcLotData* lpLot = lotFor(tcLotKey(arRun.lensLot(), dataTypeName(arRun)));
    // The lot shows the lens type of the record filed last; a run without one resets it to empty.
    lpLot->setLensType(arRun.lensType() ? arRun.lensType()->name() : QString());
    lpLot->appendRecord(lpRecord);
    lpLot->updateStatistics();
    lpRecord->dump();
    mbUnreported = true;
    return true;
}

// Updates the statistics for each record, which is why loadColumns calls fileRecord directly when
// it files many.
void tcWorkRequest::insertRecord(tcRecordData* apRecord)
{
    if (!apRecord)
        return;
    fileRecord(apRecord)->updateStatistics();
}

tcLotData* tcWorkRequest::fileRecord(tcRecordData* apRecord)
{
    tcLotData* lpLot = lotFor(tcLotKey(apRecord->text("Lens Lot"), apRecord->text("Data Type")));
    lpLot->setLensType(apRecord->text("Lens Type"));
    lpLot->appendRecord(apRecord);
    return lpLot;
}

tcLotData* tcWorkRequest::lotFor(const tcLotKey& acKey)
{
    // The reference is needed: operator[] adds a null pointer for an unknown key, and the
    // assignment below stores the new lot in the map through it.
    tcLotData*& lpLot = mvLots[acKey];
    if (!lpLot)
        lpLot = new tcLotData;
    return lpLot;
}

void tcWorkRequest::updateHeader(tcCalcEngine* apEngine)
{
    updateHeader(apEngine ? apEngine->runContext() : tcRunContext());
}

// An unnamed operator is left out, but the calibration date is overwritten even with an empty one;
// reportCalibrationDate then falls back on the settings.
void tcWorkRequest::updateHeader(const tcRunContext& arRun)
{
    mcSoftwareVersion = arRun.version();
    if (!arRun.operatorName().isEmpty())
        addOperator(arRun.operatorName());
    mcCreated = timeText(QDateTime::currentDateTime());
    mcInstrumentId = arRun.instrumentId();
    mcCalibrationDate = arRun.instrumentCalibDate();
}

QString tcWorkRequest::reportCalibrationDate() const
{
    if (!mcCalibrationDate.isEmpty())
        return mcCalibrationDate;
    return getSettings()->value("instrument/calibDate").toString();
}

void tcWorkRequest::addOperator(const QString& acName)
{
    // Names that differ only in case count as two operators.
    if (!mvOperators.contains(acName, Qt::CaseSensitive))
        mvOperators.append(acName);
}

void tcWorkRequest::loadColumns(const QMap<QString, QStringList>& arColumns, int anRowCount)
{
    for (auto it = arColumns.cbegin(); it != arColumns.cend(); ++it)
        if (it.key().contains("Operator"))
            for (const QString& lcName : it.value())
                addOperator(lcName);
    // What each column is, decided once for all its rows.
    QVector<bool> lvNumeric;
    lvNumeric.reserve(arColumns.size());
    for (auto it = arColumns.cbegin(); it != arColumns.cend(); ++it)
        lvNumeric.append(tcRecordData::isNumericKey(it.key()));
    // Gathers each lot once, so 200 rows spread over two lots cost two statistics updates instead
    // of 200.
    QSet<tcLotData*> lvFilled;
    for (int i = 0; i < anRowCount; ++i)
    {
        auto* lpRecord = new tcRecordData;
        // Counts in step with the iterator so that lvNumeric.at(c) belongs to the current column.
        // Both advance in the loop header, so the continue below keeps them together.
        int c = 0;
        for (auto it = arColumns.cbegin(); it != arColumns.cend(); ++it, ++c)
        {
            // Detail sheets with different header sets give short columns: a row beyond a
            // column's end has no value under that key.
            if (i >= it.value().size() || it.value().at(i).isNull())
                continue;
            const QString& lcText = it.value().at(i);
            // Text that does not parse as a number is stored as 0, which is what toFloat returns
            // then.
            if (lvNumeric.at(c))
                lpRecord->setNumber(it.key(), lcText.toFloat());
            else
                lpRecord->setText(it.key(), lcText);
        }
        lvFilled.insert(fileRecord(lpRecord));
    }
    // The statistics once a lot, when all its records are in.
    for (tcLotData* lpLot : qAsConst(lvFilled))
        lpLot->updateStatistics();
}

// QDir::Time lists the newest file first and the loop keeps that order; resume relies on it when
// it stops at the first workbook it can read.
QStringList tcWorkRequest::workbookCandidates() const
{
    const QString lcPart = tcWorkRequestPaths::dirNameOf(mcName);
    QStringList lvNames;
    const QFileInfoList lvFiles = QDir(mcFolder).entryInfoList(QDir::Files, QDir::Time);
    for (const QFileInfo& lcInfo : lvFiles)
        if (lcInfo.fileName().contains(lcPart) && lcInfo.suffix() == "xlsx")
            lvNames.append(lcInfo.fileName());
    return lvNames;
}

// Reads the records back from the newest workbook that can be read; unreadable ones are
// logged and named in resumeWarning().
void tcWorkRequest::resume()
{
    QStringList lvSkipped;
    for (const QString& lcName : workbookCandidates())
    {
        const QString lcPath = QString("%1/%2").arg(mcFolder, lcName);
        tcFileIOExcel lcReader;
        const bool lbRead = lcReader.read(lcPath);
        // Three outcomes: a workbook that was read is loaded and ends the search; one that was not
        // read but gave no error text ends it too, with nothing loaded; one with an error text is
        // skipped for the next older one.
        if (lbRead || lcReader.readError().isEmpty())
        {
            if (lbRead)
                loadColumns(lcReader.columns(), lcReader.rowCount());
            break;
        }
        qWarning() << "tcWorkRequest::resume: cannot read" << lcPath << lcReader.readError();
        lvSkipped.append(lcName);
    }
    // Set even when an older workbook was read in the end, as the records may then not be the
    // latest.
    if (!lvSkipped.isEmpty())
        mcResumeWarning = tr("Unable to read the work request from \"%1\"; see the log for details.")
                              .arg(lvSkipped.join("\", \""));
}

QString tcWorkRequest::nextReportPath(const QString& acSuffix) const
{
    return QString("%1/%2").arg(mcFolder, uniqueFileName(mcFolder, tcWorkRequestPaths::reportPatternOf(mcName, acSuffix)));
}

QString tcWorkRequest::keptRecordsPath() const
{
    return QString("%1/%2").arg(mcFolder, tcWorkRequestPaths::keptRecordsNameOf(mcName));
}

// The reason of a failed report for the operator, after the report's own text.
QString tcWorkRequest::reasonLine(const QString& acReason)
{
    // Without a reason nothing is appended, so the message does not end in an empty "Reason:"
    // line.
    return acReason.isEmpty() ? QString() : "\n" + tr("Reason: %1").arg(acReason.trimmed());
}

// The workbook is written and protected under a temporary name, checked and renamed only
// then, so an interrupted report never leaves a truncated newest workbook for the next resume.
// A workbook whose protection failed is kept, unprotected: it still holds the records.
bool tcWorkRequest::writeWorkbookFile(const QString& acPath, bool* apProtected, QString* apReason)
{
    *apProtected = false;
    // Failed protection is handed out through apProtected and not as the return value, because
    // false would make the write fail and the file be removed.
    const tcVerifiedFile::tfWrite lfWrite = [this, apProtected](const QString& acTemp, QString* apWhy) {
        tcFileIOExcel lcWriter;
        if (!lcWriter.writeWorkbook(acTemp, this))
        {
            *apWhy = lcWriter.writeError();
            return false;
        }
        *apProtected = lcWriter.protectReport(acTemp);
        return true;
    };
    return tcVerifiedFile::write(acPath, lfWrite, &tcVerifiedFile::isCompleteWorkbook, apReason);
}

// Once a report holds every record, the workbook kept for the next resume has served.
void tcWorkRequest::allRecordsReported()
{
    mbUnreported = false;
    const QString lcKept = keptRecordsPath();
    // The file is usually absent, so it is looked for first to avoid a needless warning. A failed
    // removal is only logged; the report itself stands.
    if (QFileInfo(lcKept).isFile() && !QFile::remove(lcKept))
        qWarning() << "tcWorkRequest: cannot remove" << lcKept;
}

// Returns false in two different cases. If nothing was written, the last report and the unreported
// mark stay as they were. If the workbook was written but not protected, it still counts as the
// last report and its records as reported; only the operator's message tells the difference.
bool tcWorkRequest::generateExcelReport()
{
    mcReportError.clear();
    const QString lcPath = nextReportPath("xlsx");
    bool lbProtected = false;
    QString lcReason;
    const bool lbWritten = writeWorkbookFile(lcPath, &lbProtected, &lcReason);
    if (lbWritten)
    {
        mcLastReport = lcPath;
        allRecordsReported();
    }
    if (lbWritten && lbProtected)
        return true;
    if (lbWritten)
        lcReason = tr("the sheets of the workbook could not be protected; it was kept unprotected");
    mcReportError = tr("There was an error generating the Excel file\n\"%1\"\nPlease check the log for details...").arg(lcPath)
        + reasonLine(lcReason);
    return false;
}

// Failed protection is no error here, since the file only has to carry the records to the next
// resume.
bool tcWorkRequest::keepUnreportedRecords()
{
    mcReportError.clear();
    if (!mbUnreported)
        return true;
    const QString lcPath = keptRecordsPath();
    bool lbProtected = false;
    QString lcReason;
    if (writeWorkbookFile(lcPath, &lbProtected, &lcReason))
    {
        // The flag is cleared directly and not through allRecordsReported, which would delete the
        // workbook just written under keptRecordsPath.
        mbUnreported = false;
        mcLastReport = lcPath;
        return true;
    }
    mcReportError = tr("The records measured since the last report could not be kept for the next time this work "
                       "request is opened:\n\"%1\"")
                        .arg(lcPath)
        + reasonLine(lcReason);
    return false;
}

// Leaves the unreported mark alone: resume reads only workbooks, so a PDF does not keep the
// records for the next time.
bool tcWorkRequest::generatePdfReport()
{
    mcReportError.clear();
    const QString lcPath = nextReportPath("pdf");
    tcFileIOPdf lcWriter;
    if (!lcWriter.write(lcPath, this))
    {
        mcReportError = tr("There was an error generating the PDF report\n\"%1\"\nPlease check the log for details...").arg(lcPath)
            + reasonLine(lcWriter.errorText());
        return false;
    }
    mcLastReport = lcPath;
    // The result is not looked at, so a missing viewer does not turn a written report into a
    // failed one.
    QDesktopServices::openUrl(QUrl::fromLocalFile(lcPath));
    return true;
}
