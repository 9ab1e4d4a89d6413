#ifndef TCMODELDATA_H
#define TCMODELDATA_H

#include <QAbstractTableModel>
#include <QList>

#include "PeakRow.h"

/// The peak table of the data page: a fixed number of rows, the peaks at the top.
class tcModelData : public QAbstractTableModel
{
    Q_OBJECT
public:
    /// A row count of -1 makes the table follow the number of peaks.
    explicit tcModelData(int anRowCount = 16, QObject* apParent = nullptr);
    ~tcModelData() override;

    int rowCount(const QModelIndex& arParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& arParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& arIndex, int anRole = Qt::DisplayRole) const override;
    QVariant headerData(int anSection, Qt::Orientation aeOrientation, int anRole = Qt::DisplayRole) const override;
    bool removeRows(int anRow, int anCount, const QModelIndex& arParent = QModelIndex()) override;

    /// Replaces every peak (a model reset).
    void setRows(const QList<PeakRow>& arRows);
    int peakCount() const { return mvRows.size(); }

private:
    void clearRows();

    QList<PeakRow*> mvRows;
    int mnRowCount;
};

#endif // TCMODELDATA_H
