/*
 * Keeps cell texts under a combined row and column key while widening the used range, and converts
 * between column letters and numbers. A position outside the sheet limits is ignored.
 */
#include "tcXlsxSheet.h"

void tcXlsxSheet::setCell(int anRow, int anColumn, const QString& acText)
{
    if (anRow < 1 || anRow > cnMaxRow || anColumn < 1 || anColumn > cnMaxColumn)
        return;
    mvCells.insert(key(anRow, anColumn), acText);
    // Zero means no cell yet, so the first cell sets both ends.
    if (mnFirstRow == 0 || anRow < mnFirstRow)
        mnFirstRow = anRow;
    if (anRow > mnLastRow)
        mnLastRow = anRow;
    if (mnFirstColumn == 0 || anColumn < mnFirstColumn)
        mnFirstColumn = anColumn;
    if (anColumn > mnLastColumn)
        mnLastColumn = anColumn;
}

bool tcXlsxSheet::parseReference(const QString& acRef, int* apRow, int* apColumn)
{
    return parseReference(QStringRef(&acRef), apRow, apColumn);
}

bool tcXlsxSheet::parseReference(const QStringRef& acRef, int* apRow, int* apColumn)
{
    int i = 0;
    int lnColumn = 0;
    // Letters are base-26 digits from 1 to 26: "XFD" gives (24 * 26 + 6) * 26 + 4 = 16384.
    while (i < acRef.size() && i < 3 && acRef.at(i) >= QLatin1Char('A') && acRef.at(i) <= QLatin1Char('Z'))
        lnColumn = lnColumn * 26 + (acRef.at(i++).unicode() - 'A' + 1);
    if (i == 0 || lnColumn > cnMaxColumn)
        return false;
    const int lnDigitsStart = i;
    qint64 lnRow = 0;
    while (i < acRef.size() && acRef.at(i).isDigit() && i - lnDigitsStart < 7)
        lnRow = lnRow * 10 + (acRef.at(i++).unicode() - '0');
    if (i != acRef.size() || i == lnDigitsStart || acRef.at(lnDigitsStart) == QLatin1Char('0') || lnRow < 1 ||
        lnRow > cnMaxRow)
        return false;
    *apRow = int(lnRow);
    *apColumn = lnColumn;
    return true;
}

QString tcXlsxSheet::columnName(int anColumn)
{
    QString lcName;
    // There is no zero digit, hence n - 1: 28 gives 'B', then 1 gives 'A', so "AB".
    for (int n = anColumn; n > 0; n = (n - 1) / 26)
        lcName.prepend(QChar('A' + (n - 1) % 26));
    return lcName;
}
