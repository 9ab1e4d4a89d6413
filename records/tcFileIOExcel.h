#ifndef TCFILEIOEXCEL_H
#define TCFILEIOEXCEL_H

#include <QMap>
#include <QString>
#include <QStringList>

#include "tcFileIO.h"
#include "tcWorkRequest.h"

class tcLotData;
class tcSheetNameTable;
class tcXlsxWriter;

/// The spreadsheet report of a work request, and its reading back from the detail sheets.
class tcFileIOExcel : public tcFileIO
{
    Q_OBJECT
public:
    explicit tcFileIOExcel(QObject* apParent = nullptr);
    ~tcFileIOExcel() override;

    /// Writes the workbook, then protects its sheets; the result is that of the last step run.
    bool write(const QString& acFileName, tcWorkRequest* apRequest) override;
    bool writeWorkbook(const QString& acFileName, tcWorkRequest* apRequest);
    /// Protects every sheet under a fresh random password that nobody keeps.
    bool protectReport(const QString& acFileName);

    /// Reads the detail sheets: true when at least one column header was read. Columns of
    /// sheets with other header sets are padded with null texts, so row i of every column
    /// belongs to the same record.
    bool read(const QString& acFileName);
    /// Why the last read could not open the workbook; empty when it could (even without
    /// detail sheets).
    QString readError() const { return mcReadError; }
    /// Why the last writeWorkbook failed; empty when it succeeded.
    QString writeError() const { return mcWriteError; }
    QMap<QString, QStringList> columns() const { return mvColumns; }
    int rowCount() const { return mnRowCount; }

    void writeRiHeader(tcXlsxWriter& arBook, int anRow);
    void writeKvtHeader(tcXlsxWriter& arBook, int anRow);
    /// Return the row after the lot's block (the first row when the lot is empty).
    int writeRiLotRows(tcXlsxWriter& arBook, int anRow, const tcLotKey& acKey, tcLotData* apLot);
    int writeKvtLotRows(tcXlsxWriter& arBook, int anRow, const tcLotKey& acKey, tcLotData* apLot);
    void writeDetailsSheet(tcXlsxWriter& arBook, tcWorkRequest* apRequest);
    void writeLotSheets(tcXlsxWriter& arBook, tcWorkRequest* apRequest);
    void writeLotSheetHeader(tcXlsxWriter& arBook);

private:
    void writeHeaderRows(tcXlsxWriter& arBook, tcWorkRequest* apRequest);
    void writeStatisticsRows(tcXlsxWriter& arBook, int anRow, tcLotData* apLot);
    void setColumnWidths(tcXlsxWriter& arBook);

    QMap<QString, QStringList> mvColumns;
    int mnRowCount;
    QString mcReadError;
    QString mcWriteError;
};

#endif // TCFILEIOEXCEL_H
