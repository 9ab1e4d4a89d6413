#ifndef TCXLSXWRITER_H
#define TCXLSXWRITER_H

#include <QMap>
#include <QString>
#include <QStringList>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

/// Writes an .xlsx workbook: named sheets, a current sheet, text and number cells in a plain or
/// bold format, column widths, the active sheet. Keeps what the library cannot be asked: each
/// sheet's used range and the current sheet. The first failure is kept: later calls do nothing
/// and save() returns false with errorString().
class tcXlsxWriter
{
public:
    explicit tcXlsxWriter(const QString& acFileName);
    ~tcXlsxWriter();
    tcXlsxWriter(const tcXlsxWriter&) = delete;
    tcXlsxWriter& operator=(const tcXlsxWriter&) = delete;

    /// Adds a sheet, which becomes the current sheet. The name must be valid and unused.
    bool addSheet(const QString& acName);
    bool selectSheet(const QString& acName);
    bool hasSheet(const QString& acName) const { return mvSheets.contains(acName); }
    QString currentSheet() const { return mcCurrent; }
    QStringList sheetNames() const { return mvOrder; }

    /// Cells of the current sheet; rows and columns from 1.
    bool writeText(int anRow, int anColumn, const QString& acText, bool abBold = false);
    bool writeNumber(int anRow, int anColumn, double anValue, bool abBold = false);
    bool setColumnWidth(int anFirstColumn, int anLastColumn, double anWidth);

    /// Used range of the current sheet (0 everywhere while it has no cells).
    int firstRow() const { return current().mnFirstRow; }
    int lastRow() const { return current().mnLastRow; }
    int firstColumn() const { return current().mnFirstColumn; }
    int lastColumn() const { return current().mnLastColumn; }

    /// Makes the current sheet the one shown when the workbook opens.
    bool activateCurrent();
    /// Writes the file and ends the workbook; false when anything failed.
    bool save();
    bool ok() const { return mcError.isEmpty(); }
    QString errorString() const { return mcError; }

    /// Escapes text that the format would otherwise read as its own "_xHHHH_" escape.
    static QString escapeText(const QString& acText);

private:
    struct tsSheet
    {
        lxw_worksheet* mpSheet = nullptr;
        int mnFirstRow = 0;
        int mnLastRow = 0;
        int mnFirstColumn = 0;
        int mnLastColumn = 0;
    };

    const tsSheet& current() const;
    bool check(int anError, const QString& acWhat);
    bool cellCheck(int anRow, int anColumn);
    void grow(int anRow, int anColumn);

    QString mcFileName;
    lxw_workbook* mpBook;
    lxw_format* mpBold;
    QMap<QString, tsSheet> mvSheets;
    QStringList mvOrder;
    QString mcCurrent;
    QString mcError;
};

#endif // TCXLSXWRITER_H
