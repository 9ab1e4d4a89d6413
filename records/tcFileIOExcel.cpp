/*
 * Writes a work request's report as an xlsx workbook and reads the detail sheets of such a
 * workbook back. write() first builds and saves the book, then has the saved file protected.
 * gnAppMode chooses the layout: 1 gives the KVT columns with a detail sheet for each lens lot,
 * other values the refractive-index columns with a single Details sheet. The helpers write to
 * whichever sheet is current in the tcXlsxWriter, so the order of adding and selecting sheets
 * matters. read() merges the detail sheets into mvColumns, one list for each heading, with
 * mnRowCount as the common row count.
 */
#include "tcFileIOExcel.h"

#include <QDebug>

#include <QDateTime>
#include <QUuid>

#include "tcCalcEngine.h"
#include "tcExcelInterface.h"
#include "tcLotData.h"
#include "tcRecordData.h"
#include "tcSheetNameTable.h"
#include "tcXlsxReader.h"
#include "tcXlsxWriter.h"

namespace
{
// Ties a zero-based column to a name that serves both as the heading and as the key for looking up
// the value in a record.
struct tsColumn
{
    int mnIndex;
    const char* mpName;
};

// Detail columns of the refractive-index mode (sheet column = index + 1), ended by -1.
const tsColumn gvTableA[] = {
    { 0, "Cuvette Id" }, { 1, "Lens Type" },  { 2, "Lens Lot" },   { 3, "Lens Name" },      { 4, "Lens No." },
    { 5, "Operator" },   { 6, "Data Type" },  { 7, "Comment" },    { 8, "Date/Time" },      { 9, "Nwait" },
    { 10, "Nwait2" },    { 11, "Nblock" },    { 12, "Nave" },      { 13, "Saline RI" },     { 14, "Lens RI" },
    { 15, "Lens CT" },   { 16, "Lens PSag" }, { 17, "Lens Diameter" }, { 18, "P0" },        { 19, "A0" },
    { 20, "P1" },        { 21, "A1" },        { 22, "P2" },        { 23, "A2" },            { 24, "P3" },
    { 25, "A3" },        { 26, "P4" },        { 27, "A4" },        { 28, "T0" },            { 29, "T1" },
    { 30, "T2" },        { 31, "T3" },        { -1, nullptr },
};

// Detail columns of the KVT mode.
const tsColumn gvTableB[] = {
    { 0, "Lens Type" },  { 1, "Lens Lot" },   { 2, "Lens Name" },  { 3, "Lens No." },   { 4, "Operator" },
    { 5, "Comment" },    { 6, "Date/Time" },  { 7, "Nblock" },     { 8, "Nave" },       { 9, "Saline RI" },
    { 10, "Lens RI" },   { 11, "Lens CT" },   { 12, "Lens PSag" }, { 13, "Lens ASag" }, { 14, "Lens EF" },
    { 15, "Lens Diameter" }, { 16, "Lens BCE" }, { 17, "Lens OOR" }, { 18, "P0" },      { 19, "A0" },
    { 20, "P1" },        { 21, "A1" },        { 22, "P2" },        { 23, "A2" },        { 24, "P3" },
    { 25, "A3" },        { 26, "P4" },        { 27, "A4" },        { 28, "T0" },        { 29, "T1" },
    { 30, "T2" },        { 31, "T3" },        { -1, nullptr },
};

// The order must match the cells that writeRiLotRows() puts together.
const char* const gvRiHeader[] = { "Lens Lot", "Lens Name", "Data Type", "Lens No.", "Date/Time", "Lens RI", "Comment" };
// writeKvtLotRows() fills these 16 columns by fixed numbers: texts in 1 to 4, gvKvtNumbers in 5 to
// 15 and the comment in 16. Moving a heading means changing these too.
const char* const gvKvtHeader[] = { "Lens Lot", "Lens Name", "Lens No.", "Date/Time", "Lens CT", "Lens PSag",
                                    "Lens ASag", "Lens Diameter", "Lens OOR", "Lens EF", "Lens BCE",
                                    "T0", "T1", "T2", "T3", "Comment" };
// Numeric cells of a KVT lot row, columns 5 to 15.
const char* const gvKvtNumbers[] = { "Lens CT", "Lens PSag", "Lens ASag", "Lens Diameter", "Lens OOR", "Lens EF",
                                     "Lens BCE", "T0", "T1", "T2", "T3" };

void writeTableHeader(tcXlsxWriter& arBook, const tsColumn* apTable)
{
    for (const tsColumn* c = apTable; c->mnIndex >= 0; ++c)
        arBook.writeText(1, c->mnIndex + 1, c->mpName);
}

void writeTableRow(tcXlsxWriter& arBook, int anRow, const tsColumn* apTable, const tcRecordData& arRecord)
{
    // A value the record holds as text is preferred; otherwise its number is written as text.
    // Detail cells are thus all texts, also for numeric columns.
    for (const tsColumn* c = apTable; c->mnIndex >= 0; ++c)
        arBook.writeText(anRow, c->mnIndex + 1,
                         arRecord.hasText(c->mpName) ? arRecord.text(c->mpName) : arRecord.numberText(c->mpName));
}

} // namespace

tcFileIOExcel::tcFileIOExcel(QObject* apParent) : tcFileIO(apParent), mnRowCount(0)
{
}

tcFileIOExcel::~tcFileIOExcel() = default;

bool tcFileIOExcel::write(const QString& acFileName, tcWorkRequest* apRequest)
{
    // Protection works on the saved file, so it runs only after a successful save. If it fails,
    // the result is false although the workbook is already on disk.
    return writeWorkbook(acFileName, apRequest) && protectReport(acFileName);
}

bool tcFileIOExcel::writeWorkbook(const QString& acFileName, tcWorkRequest* apRequest)
{
    mcWriteError.clear();
    if (!apRequest)
        return false;
    tcXlsxWriter lcBook(acFileName);
    lcBook.addSheet("Data");
    writeHeaderRows(lcBook, apRequest);
    const bool lbKvt = gnAppMode == 1;
    if (lbKvt)
        writeKvtHeader(lcBook, 8);
    else
        writeRiHeader(lcBook, 8);
    // The request's data take rows 1 to 6 and the headings row 8, so the records start in row 9.
    int lnRow = 9;
    const QMap<tcLotKey, tcLotData*> lvLots = apRequest->lots();
    for (auto it = lvLots.cbegin(); it != lvLots.cend(); ++it)
    {
        const int lnNext = lbKvt ? writeKvtLotRows(lcBook, lnRow, it.key(), it.value())
                                 : writeRiLotRows(lcBook, lnRow, it.key(), it.value());
        writeStatisticsRows(lcBook, lnNext, it.value());
        // The statistics take five rows and one stays empty. A lot with three records from row 9
        // uses rows 9 to 11, its statistics 12 to 16, and the next lot starts in row 18.
        lnRow = lnNext + 6;
    }
    // Must come before the detail sheets are added, because it works on the current sheet, which
    // is still "Data".
    setColumnWidths(lcBook);
    if (lbKvt)
        writeLotSheets(lcBook, apRequest);
    else
        writeDetailsSheet(lcBook, apRequest);
    setColumnWidths(lcBook);
    // Adding the detail sheets has made another sheet current, so "Data" is selected again before
    // it is activated.
    lcBook.selectSheet("Data");
    lcBook.activateCurrent();
    if (!lcBook.save())
    {
        qWarning() << "tcFileIOExcel::writeWorkbook" << acFileName << lcBook.errorString();
        mcWriteError = lcBook.errorString();
        return false;
    }
    return true;
}

void tcFileIOExcel::writeHeaderRows(tcXlsxWriter& arBook, tcWorkRequest* apRequest)
{
    const QStringList lvValues = { QString("WR%1").arg(apRequest->name()),
                                   tcWorkRequest::timeText(QDateTime::currentDateTime()),
                                   apRequest->operatorsString(),
                                   apRequest->instrumentId(),
                                   apRequest->reportCalibrationDate(),
                                   QString("QUOR v%1").arg(apRequest->softwareVersion()) };
    const QStringList lvLabels = { "Name", "Created", "Operator", "Instru. ID", "Calib. Date", "Software Ver." };
    // Labels and values are paired by position, so both lists need the same length and order.
    for (int i = 0; i < lvLabels.size(); ++i)
    {
        arBook.writeText(i + 1, 1, lvLabels.at(i));
        arBook.writeText(i + 1, 2, lvValues.at(i));
    }
}

void tcFileIOExcel::writeRiHeader(tcXlsxWriter& arBook, int anRow)
{
    for (int i = 0; i < int(sizeof(gvRiHeader) / sizeof(gvRiHeader[0])); ++i)
        arBook.writeText(anRow, i + 1, gvRiHeader[i]);
}

void tcFileIOExcel::writeKvtHeader(tcXlsxWriter& arBook, int anRow)
{
    for (int i = 0; i < int(sizeof(gvKvtHeader) / sizeof(gvKvtHeader[0])); ++i)
        arBook.writeText(anRow, i + 1, gvKvtHeader[i]);
}

// Writes one row for each record and returns the first row behind them, where the caller puts the
// statistics. A lot without records returns anRow unchanged.
int tcFileIOExcel::writeRiLotRows(tcXlsxWriter& arBook, int anRow, const tcLotKey& acKey, tcLotData* apLot)
{
    for (const tcRecordData* lpRecord : apLot->records())
    {
        // Lot and data type come from the map key, not from the record. The cells follow the order
        // of gvRiHeader.
        const QStringList lvCells = { acKey.first, lpRecord->text("Lens Name"), acKey.second, lpRecord->text("Lens No."),
                                      lpRecord->text("Date/Time"), lpRecord->numberText("Lens RI"), lpRecord->text("Comment") };
        for (int i = 0; i < lvCells.size(); ++i)
            arBook.writeText(anRow, i + 1, lvCells.at(i));
        ++anRow;
    }
    return anRow;
}

int tcFileIOExcel::writeKvtLotRows(tcXlsxWriter& arBook, int anRow, const tcLotKey& acKey, tcLotData* apLot)
{
    for (const tcRecordData* lpRecord : apLot->records())
    {
        arBook.writeText(anRow, 1, acKey.first);
        arBook.writeText(anRow, 2, lpRecord->text("Lens Name"));
        arBook.writeText(anRow, 3, lpRecord->text("Lens No."));
        arBook.writeText(anRow, 4, lpRecord->text("Date/Time"));
        for (int i = 0; i < int(sizeof(gvKvtNumbers) / sizeof(gvKvtNumbers[0])); ++i)
            arBook.writeNumber(anRow, 5 + i, double(lpRecord->number(gvKvtNumbers[i])));
        arBook.writeText(anRow, 16, lpRecord->text("Comment"));
        ++anRow;
    }
    return anRow;
}

// Writes the labels to column 5 and the values to column 6, in five rows starting at anRow.
// writeWorkbook() relies on this height when it places the next lot.
void tcFileIOExcel::writeStatisticsRows(tcXlsxWriter& arBook, int anRow, tcLotData* apLot)
{
    const QList<QPair<const char*, float>> lvRows = {
        { "Avg", apLot->mean() }, { "Std", apLot->std() }, { "Max", apLot->max() }, { "Min", apLot->min() }
    };
    for (int i = 0; i < lvRows.size(); ++i)
    {
        arBook.writeText(anRow + i, 5, lvRows.at(i).first, true);
        arBook.writeNumber(anRow + i, 6, double(lvRows.at(i).second), i == 0);
    }
    arBook.writeText(anRow + 4, 5, "N", true);
    arBook.writeNumber(anRow + 4, 6, apLot->recordCount());
}

void tcFileIOExcel::setColumnWidths(tcXlsxWriter& arBook)
{
    // Takes the width of the used range, so columns 1 to 16 give 16. An empty sheet, with no last
    // column, is left alone.
    const int lnColumns = arBook.lastColumn() - arBook.firstColumn() + 1;
    if (arBook.lastColumn() > 0 && lnColumns > 0)
        arBook.setColumnWidth(1, lnColumns, 15);
}

void tcFileIOExcel::writeDetailsSheet(tcXlsxWriter& arBook, tcWorkRequest* apRequest)
{
    arBook.addSheet("Details");
    writeTableHeader(arBook, gvTableA);
    // Headings are in row 1 and the records of all lots follow without gaps, which is the layout
    // read() expects.
    int lnRow = 2;
    const QMap<tcLotKey, tcLotData*> lvLots = apRequest->lots();
    for (const tcLotData* lpLot : lvLots)
        for (const tcRecordData* lpRecord : lpLot->records())
            writeTableRow(arBook, lnRow++, gvTableA, *lpRecord);
}

void tcFileIOExcel::writeLotSheetHeader(tcXlsxWriter& arBook)
{
    writeTableHeader(arBook, gvTableB);
}

void tcFileIOExcel::writeLotSheets(tcXlsxWriter& arBook, tcWorkRequest* apRequest)
{
    // A lot becomes part of a sheet name: the table makes it a valid, unique name and sends
    // both data types of one lens lot to the same sheet.
    tcSheetNameTable lcNames("Details-Lot ");
    // Keeps the name of the summary sheet from being given to a lot.
    lcNames.reserve("Data");
    const QMap<tcLotKey, tcLotData*> lvLots = apRequest->lots();
    for (auto it = lvLots.cbegin(); it != lvLots.cend(); ++it)
    {
        const QString lcSheet = lcNames.sheetName(it.key().first);
        // A lens lot occurs once for each of its data types. The second time its sheet exists
        // already and is continued instead of being added again.
        if (arBook.hasSheet(lcSheet))
            arBook.selectSheet(lcSheet);
        else
        {
            arBook.addSheet(lcSheet);
            writeLotSheetHeader(arBook);
        }
        // On a new sheet the heading is the last row, so records start in row 2; on a continued
        // sheet they follow those of the earlier data type.
        int lnRow = arBook.lastRow() + 1;
        for (const tcRecordData* lpRecord : it.value()->records())
            writeTableRow(arBook, lnRow++, gvTableB, *lpRecord);
    }
}

bool tcFileIOExcel::protectReport(const QString& acFileName)
{
    tcExcelInterface lcExcel;
    // The password is a fresh random UUID for each report and is neither stored nor logged here,
    // so nobody can look it up later to lift the protection.
    if (!lcExcel.protectFile(acFileName, QUuid::createUuid().toString()))
    {
        qWarning() << "tcFileIOExcel::protectReport" << "Failed to" << acFileName;
        return false;
    }
    return true;
}

bool tcFileIOExcel::read(const QString& acFileName)
{
    // Results of an earlier read are dropped first, so a failed open leaves no old columns behind.
    mnRowCount = 0;
    mvColumns.clear();
    mcReadError.clear();
    tcXlsxReader lcReader;
    if (!lcReader.open(acFileName))
    {
        mcReadError = lcReader.errorString();
        qWarning() << "tcFileIOExcel::read" << mcReadError;
        return false;
    }
    const QStringList lvNames = lcReader.sheetNames();
    for (int i = 0; i < lvNames.size(); ++i)
    {
        // Matches "Details" as well as the "Details-Lot " sheets of the KVT layout, and also
        // accepts the spelling "Datails". The summary sheet "Data" is passed over.
        if (!lvNames.at(i).contains("Details") && !lvNames.at(i).contains("Datails"))
            continue;
        tcXlsxSheet lcSheet;
        // An unreadable sheet adds no rows and does not stop the others.
        if (!lcReader.readSheet(i, &lcSheet))
        {
            qWarning() << "tcFileIOExcel::read" << acFileName << "skips sheet" << lvNames.at(i) << lcReader.errorString();
            continue;
        }
        // The heading row is not counted, and qMax() keeps an empty sheet from giving -1 rows.
        const int lnRows = qMax(0, lcSheet.lastRow() - 1);
        for (int j = 1; j <= lcSheet.lastColumn(); ++j)
        {
            auto it = mvColumns.find(lcSheet.cell(1, j));
            if (it == mvColumns.end())
                it = mvColumns.insert(lcSheet.cell(1, j), QStringList());
            // Fills the rows of earlier sheets that lacked this column with null strings. If the
            // first sheet had three rows and this one has two, a new column gets three nulls
            // before its own two values.
            while (it->size() < mnRowCount)
                it->append(QString());
            // A cell without value inside the used range is an empty text, not a missing one.
            it->reserve(it->size() + lnRows);
            for (int r = 2; r <= lcSheet.lastRow(); ++r)
            {
                const QString* lpText = lcSheet.find(r, j);
                it->append(lpText ? *lpText : QStringLiteral(""));
            }
        }
        // Raised only after all columns of the sheet are done, since the padding above needs the
        // count from before this sheet.
        mnRowCount += lnRows;
    }
    for (auto it = mvColumns.begin(); it != mvColumns.end(); ++it)
    {
        // Pads columns that the later sheets lacked, so that one index means the same record in
        // the different columns.
        while (it->size() < mnRowCount)
            it->append(QString());
        QUOR_DEBUG(1) << "tcFileIOExcel::read" << it.key() << *it;
    }
    // Skipped sheets do not make the result false; it is false when no column was found at all.
    return !mvColumns.isEmpty();
}
