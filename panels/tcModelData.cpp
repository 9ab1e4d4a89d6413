/*
 * Serves a list of heap-allocated peaks, owned by the model, to Qt views as a table of four
 * columns. The peak list and the row count are separate: a fixed count can exceed the number of
 * peaks, and the surplus rows come out blank. setRows replaces the list inside a model reset,
 * while removeRows deletes peaks and lets the later ones move up.
 */
#include "tcModelData.h"

tcModelData::tcModelData(int anRowCount, QObject* apParent) : QAbstractTableModel(apParent), mnRowCount(anRowCount)
{
}

tcModelData::~tcModelData()
{
    clearRows();
}

void tcModelData::clearRows()
{
    qDeleteAll(mvRows);
    mvRows.clear();
}

int tcModelData::rowCount(const QModelIndex& arParent) const
{
    if (arParent.isValid())
        return 0;
    return mnRowCount == -1 ? mvRows.size() : mnRowCount;
}

int tcModelData::columnCount(const QModelIndex& arParent) const
{
    return arParent.isValid() ? 0 : 4;
}

QVariant tcModelData::data(const QModelIndex& arIndex, int anRole) const
{
    const int lnRow = arIndex.row();
    // In a fixed-size table a valid index can lie past the last peak: with 16 rows and 3 peaks,
    // rows 3 to 15 return nothing here.
    if (!arIndex.isValid() || lnRow < 0 || lnRow >= mvRows.size())
        return QVariant();
    if (anRole == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (anRole != Qt::DisplayRole)
        return QVariant();
    const PeakRow& lcRow = *mvRows.at(lnRow);
    switch (arIndex.column())
    {
    case 0:
        return lnRow + 1;
    case 1:
        return QString::number(lcRow.position, 'f', 6);
    case 2:
        return lcRow.amplitude;
    case 3:
        // The first peak has no predecessor to subtract. Positions 1.5 and 4.0 give "2.500000" in
        // the second row.
        if (lnRow == 0)
            return QString();
        return QString::number(lcRow.position - mvRows.at(lnRow - 1)->position, 'f', 6);
    default:
        return QVariant();
    }
}

QVariant tcModelData::headerData(int anSection, Qt::Orientation aeOrientation, int anRole) const
{
    if (anRole != Qt::DisplayRole)
        return QVariant();
    if (aeOrientation == Qt::Vertical)
        return QString::number(anSection);
    switch (anSection)
    {
    case 0: return tr("No.");
    case 1: return tr("Peak Position");
    case 2: return tr("Amplitude");
    case 3: return tr("OPD");
    default: return QVariant();
    }
}

bool tcModelData::removeRows(int anRow, int anCount, const QModelIndex& arParent)
{
    if (arParent.isValid() || anCount <= 0 || anRow < 0 || anRow + anCount > rowCount())
        return false;
    // Clips the range to real peaks: with 3 peaks, removing 4 rows from row 1 gives 2, so rows 1
    // and 2 go.
    const int lnLast = qMin(anRow + anCount, mvRows.size()) - 1;
    if (lnLast < anRow)
        return true; // the range holds only blank rows
    if (mnRowCount == -1)
    {
        // Numbers and differences of the rows below change too: a reset tells the view.
        beginResetModel();
        // Runs backwards because takeAt shifts the later entries down.
        for (int i = lnLast; i >= anRow; --i)
            delete mvRows.takeAt(i);
        endResetModel();
        return true;
    }
    // The table keeps its row count: rows below the range move up and the end turns blank.
    for (int i = lnLast; i >= anRow; --i)
        delete mvRows.takeAt(i);
    emit dataChanged(index(anRow, 0), index(rowCount() - 1, columnCount() - 1));
    return true;
}

void tcModelData::setRows(const QList<PeakRow>& arRows)
{
    beginResetModel();
    clearRows();
    mvRows.reserve(arRows.size());
    for (const PeakRow& lcRow : arRows)
        mvRows.append(new PeakRow(lcRow));
    endResetModel();
}
