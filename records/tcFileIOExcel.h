#ifndef TCFILEIOEXCEL_H
#define TCFILEIOEXCEL_H

#include <QMap>
#include <QString>
#include <QStringList>

#include "tcFileIO.h"

/// The spreadsheet report of a work request, and its reading back from the detail sheets.
class tcFileIOExcel : public tcFileIO
{
    Q_OBJECT
public:
    explicit tcFileIOExcel(QObject* apParent = nullptr);
    ~tcFileIOExcel() override;

    bool write(const QString& acFileName, tcWorkRequest* apRequest) override;

    /// Reads the detail sheets: true when at least one column header was read. Columns of
    /// sheets with other header sets are padded with null texts, so row i of every column
    /// belongs to the same record.
    bool read(const QString& acFileName);
    /// Why the last read could not open the workbook; empty when it could (even without
    /// detail sheets).
    QString readError() const { return mcReadError; }
    QMap<QString, QStringList> columns() const { return mvColumns; }
    int rowCount() const { return mnRowCount; }

private:
    QMap<QString, QStringList> mvColumns;
    int mnRowCount;
    QString mcReadError;
};

#endif // TCFILEIOEXCEL_H
