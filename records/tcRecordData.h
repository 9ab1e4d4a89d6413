#ifndef TCRECORDDATA_H
#define TCRECORDDATA_H

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

/// One measured lens of a work request: text values and single-precision numbers, both by
/// column name.
class tcRecordData : public QObject
{
public:
    explicit tcRecordData(QObject* apParent = nullptr);

    void setText(const QString& acKey, const QString& acValue) { mvTexts.insert(acKey, acValue); }
    void setNumber(const QString& acKey, float anValue) { mvNumbers.insert(acKey, anValue); }
    bool hasText(const QString& acKey) const { return mvTexts.contains(acKey); }
    bool hasNumber(const QString& acKey) const { return mvNumbers.contains(acKey); }

    /// The text value; "N/A" when the key is absent or empty.
    QString text(const QString& acKey) const;
    /// The numeric value; 0 when the key is absent.
    float number(const QString& acKey) const;
    /// "N/A" when the key is absent, else the value with six significant digits (1.40123, 0.08, 1e-07).
    QString numberText(const QString& acKey) const;

    QMap<QString, QString> texts() const { return mvTexts; }
    QMap<QString, float> numbers() const { return mvNumbers; }

    /// False when the column name contains one of the nine text keys, true otherwise.
    static bool isNumericKey(const QString& acColumn);
    /// "Cuvette Id", "Lens Type", "Lens Lot", "Lens Name", "Lens No.", "Operator", "Data Type",
    /// "Comment", "Date/Time".
    static const QStringList& textKeys();

    /// Writes the record to the debug output.
    void dump() const;

private:
    QMap<QString, QString> mvTexts;
    QMap<QString, float> mvNumbers;
};

#endif // TCRECORDDATA_H
