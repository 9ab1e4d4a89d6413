#ifndef TCXLSXSHEET_H
#define TCXLSXSHEET_H

#include <QHash>
#include <QString>

/// The cells of one work sheet as read from a workbook: text by (row, column), both from 1,
/// and the used range (0 everywhere for a sheet without cells).
class tcXlsxSheet
{
public:
    static const int cnMaxRow = 1048576;
    static const int cnMaxColumn = 16384;

    void setCell(int anRow, int anColumn, const QString& acText);
    /// The cell's text; empty for a cell without value.
    QString cell(int anRow, int anColumn) const { return mvCells.value(key(anRow, anColumn)); }
    bool hasCell(int anRow, int anColumn) const { return mvCells.contains(key(anRow, anColumn)); }
    /// The cell's text, or null when the sheet has no such cell.
    const QString* find(int anRow, int anColumn) const
    {
        const auto it = mvCells.constFind(key(anRow, anColumn));
        return it == mvCells.cend() ? nullptr : &it.value();
    }
    int cellCount() const { return mvCells.size(); }

    int firstRow() const { return mnFirstRow; }
    int lastRow() const { return mnLastRow; }
    int firstColumn() const { return mnFirstColumn; }
    int lastColumn() const { return mnLastColumn; }

    /// "XFD1048576" -> (1048576, 16384); false for anything that is not a valid reference.
    static bool parseReference(const QString& acRef, int* apRow, int* apColumn);
    static bool parseReference(const QStringRef& acRef, int* apRow, int* apColumn);
    /// Column letters of a column number from 1 ("A", "AA", "XFD").
    static QString columnName(int anColumn);

private:
    static qint64 key(int anRow, int anColumn) { return (qint64(anRow) << 16) | anColumn; }

    QHash<qint64, QString> mvCells;
    int mnFirstRow = 0;
    int mnLastRow = 0;
    int mnFirstColumn = 0;
    int mnLastColumn = 0;
};

#endif // TCXLSXSHEET_H
