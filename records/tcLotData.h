#ifndef TCLOTDATA_H
#define TCLOTDATA_H

#include <QList>
#include <QObject>
#include <QString>

class tcRecordData;

/// One lot of a work request: its lens type, its records in order of addition and the
/// statistics of their "Lens RI" values. Owns its records.
class tcLotData : public QObject
{
public:
    explicit tcLotData(QObject* apParent = nullptr);
    ~tcLotData() override;
    tcLotData(const tcLotData&) = delete;
    tcLotData& operator=(const tcLotData&) = delete;

    QString lensType() const { return mcLensType; }
    void setLensType(const QString& acType) { mcLensType = acType; }
    /// Appends the record and takes ownership; the statistics are not recomputed.
    void appendRecord(tcRecordData* apRecord);
    QList<tcRecordData*> records() const { return mvRecords; }
    int recordCount() const { return mvRecords.size(); }

    /// Recomputes mean, standard deviation, maximum and minimum of the records' "Lens RI".
    void updateStatistics();
    float mean() const { return mnMean; }
    float std() const { return mnStd; }
    float max() const { return mnMax; }
    float min() const { return mnMin; }

private:
    QString mcLensType;
    QList<tcRecordData*> mvRecords;
    float mnMean;
    float mnStd;
    float mnMax;
    float mnMin;
};

#endif // TCLOTDATA_H
