/*
 * Passes sheets and cells on to libxlsxwriter and tracks beside it what has been written. Writing
 * calls go through cellCheck(), then the library, then check(), and only a successful cell write
 * reaches grow(). The error text doubles as the state: once it is set, ok() is false and later
 * calls stop early. The workbook ends either in save() or, unsaved, in the destructor.
 */
#include "tcXlsxWriter.h"

#include <QFile>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <cerrno>

#include "utilities.h"

tcXlsxWriter::tcXlsxWriter(const QString& acFileName)
    : mcFileName(acFileName), mpBook(workbook_new(QFile::encodeName(acFileName).constData())), mpBold(nullptr)
{
    if (!mpBook)
    {
        mcError = QString("cannot create workbook %1").arg(acFileName);
        return;
    }
    // The format belongs to the workbook and is freed with it.
    mpBold = workbook_add_format(mpBook);
    if (!mpBold)
        mcError = "cannot create a cell format";
    else
        format_set_bold(mpBold);
}

tcXlsxWriter::~tcXlsxWriter()
{
    // Null after save(), because workbook_close() has already freed the book; otherwise it is
    // freed here without writing a file.
    if (mpBook)
        lxw_workbook_free(mpBook);
}

bool tcXlsxWriter::check(int anError, const QString& acWhat)
{
    if (anError == LXW_NO_ERROR)
        return true;
    // A later error does not replace the first, which is the one that explains the failure.
    if (mcError.isEmpty())
        mcError = QString("%1: %2").arg(acWhat, QString::fromUtf8(lxw_strerror(lxw_error(anError))));
    return false;
}

const tcXlsxWriter::tsSheet& tcXlsxWriter::current() const
{
    // Stands in while there is no current sheet, so the range getters return 0.
    static const tsSheet scEmpty;
    const auto it = mvSheets.constFind(mcCurrent);
    return it == mvSheets.constEnd() ? scEmpty : *it;
}

bool tcXlsxWriter::addSheet(const QString& acName)
{
    if (!ok())
        return false;
    const QByteArray lcName = acName.toUtf8();
    // Checked beforehand because workbook_add_worksheet() reports a bad or duplicate name only as
    // null, without the reason.
    if (!check(workbook_validate_sheet_name(mpBook, lcName.constData()), QString("sheet name \"%1\"").arg(acName)))
        return false;
    lxw_worksheet* lpSheet = workbook_add_worksheet(mpBook, lcName.constData());
    if (!lpSheet)
    {
        mcError = QString("cannot add sheet \"%1\"").arg(acName);
        return false;
    }
    tsSheet lcSheet;
    lcSheet.mpSheet = lpSheet;
    mvSheets.insert(acName, lcSheet);
    mvOrder.append(acName);
    mcCurrent = acName;
    return true;
}

bool tcXlsxWriter::selectSheet(const QString& acName)
{
    if (!ok())
        return false;
    if (!mvSheets.contains(acName))
    {
        mcError = QString("there is no sheet \"%1\"").arg(acName);
        return false;
    }
    mcCurrent = acName;
    return true;
}

bool tcXlsxWriter::cellCheck(int anRow, int anColumn)
{
    if (!ok())
        return false;
    // This also protects the callers' mvSheets[mcCurrent], which would otherwise insert an entry
    // with a null sheet pointer.
    if (!mvSheets.contains(mcCurrent))
    {
        mcError = "no current sheet";
        return false;
    }
    if (anRow < 1 || anRow > LXW_ROW_MAX || anColumn < 1 || anColumn > LXW_COL_MAX)
    {
        mcError = QString("cell (%1, %2) is outside the sheet").arg(anRow).arg(anColumn);
        return false;
    }
    return true;
}

void tcXlsxWriter::grow(int anRow, int anColumn)
{
    tsSheet& s = mvSheets[mcCurrent];
    // Zero marks an unused range; a plain qMin would keep it at 0 for good. The last row and
    // column need no such case, since qMax replaces 0.
    s.mnFirstRow = s.mnFirstRow == 0 ? anRow : qMin(s.mnFirstRow, anRow);
    s.mnLastRow = qMax(s.mnLastRow, anRow);
    s.mnFirstColumn = s.mnFirstColumn == 0 ? anColumn : qMin(s.mnFirstColumn, anColumn);
    s.mnLastColumn = qMax(s.mnLastColumn, anColumn);
}

bool tcXlsxWriter::writeText(int anRow, int anColumn, const QString& acText, bool abBold)
{
    if (!cellCheck(anRow, anColumn))
        return false;
    const QByteArray lcText = escapeText(acText).toUtf8();
    // The library counts rows and columns from 0, this class from 1: cell (1, 1) is passed as (0,
    // 0).
    const lxw_error leError = worksheet_write_string(mvSheets[mcCurrent].mpSheet, lxw_row_t(anRow - 1), lxw_col_t(anColumn - 1),
                                                     lcText.constData(), abBold ? mpBold : nullptr);
    if (!check(leError, QString("sheet \"%1\" cell %2%3").arg(mcCurrent).arg(anColumn).arg(anRow)))
        return false;
    grow(anRow, anColumn);
    return true;
}

bool tcXlsxWriter::writeNumber(int anRow, int anColumn, double anValue, bool abBold)
{
    if (!cellCheck(anRow, anColumn))
        return false;
    const lxw_error leError = worksheet_write_number(mvSheets[mcCurrent].mpSheet, lxw_row_t(anRow - 1),
                                                     lxw_col_t(anColumn - 1), anValue, abBold ? mpBold : nullptr);
    if (!check(leError, QString("sheet \"%1\" cell %2%3").arg(mcCurrent).arg(anColumn).arg(anRow)))
        return false;
    grow(anRow, anColumn);
    return true;
}

bool tcXlsxWriter::setColumnWidth(int anFirstColumn, int anLastColumn, double anWidth)
{
    // Row 1 only serves to satisfy the check, as a width applies to the whole column. The used
    // range stays as it is.
    if (!cellCheck(1, anFirstColumn) || !cellCheck(1, anLastColumn))
        return false;
    return check(worksheet_set_column(mvSheets[mcCurrent].mpSheet, lxw_col_t(anFirstColumn - 1),
                                      lxw_col_t(anLastColumn - 1), anWidth, nullptr),
                 "column width");
}

bool tcXlsxWriter::activateCurrent()
{
    if (!ok() || !mvSheets.contains(mcCurrent))
        return false;
    worksheet_activate(mvSheets[mcCurrent].mpSheet);
    return true;
}

bool tcXlsxWriter::save()
{
    if (!mpBook)
        return false;
    if (!ok())
        return false;
    // Cleared so that a value left by an earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    const lxw_error leError = workbook_close(mpBook);
    // The file operation's own reason (a full disk, a read-only folder) where there is one.
    const int lnSystemError = errno;
    // The library frees the workbook even when closing fails, so the pointer must go before any
    // return. A second save() then returns false.
    mpBook = nullptr;
    const bool lbSaved = check(leError, QString("saving %1").arg(mcFileName));
    if (!lbSaved && lnSystemError != 0)
        mcError += QString(" (%1)").arg(systemErrorText(quint32(lnSystemError)).trimmed());
    return lbSaved;
}

QString tcXlsxWriter::escapeText(const QString& acText)
{
    // The match keeps everything after the first underscore, which is itself written as an escape:
    // "_x0041_" becomes "_x005F_x0041_" and reads back as the original text instead of "A".
    static const QRegularExpression scEscape("_(x[0-9A-Fa-f]{4}_)");
    if (!acText.contains(QLatin1String("_x")))
        return acText;
    QString lcText = acText;
    return lcText.replace(scEscape, "_x005F_\\1");
}
