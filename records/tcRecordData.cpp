/*
 * Stores a lens's values in two maps, one for texts and one for numbers, and supplies defaults on
 * reading, so callers can ask for a column that was not set.
 */
#include "tcRecordData.h"

#include <QDebug>

tcRecordData::tcRecordData(QObject* apParent) : QObject(apParent)
{
}

QString tcRecordData::text(const QString& acKey) const
{
    const QString lcValue = mvTexts.value(acKey);
    return lcValue.isEmpty() ? QStringLiteral("N/A") : lcValue;
}

float tcRecordData::number(const QString& acKey) const
{
    return mvNumbers.value(acKey, 0.0f);
}

QString tcRecordData::numberText(const QString& acKey) const
{
    // Tells a missing number from a stored zero, which number() cannot: a stored 0 gives "0", a
    // missing key "N/A".
    if (!mvNumbers.contains(acKey))
        return QStringLiteral("N/A");
    return QString("%1").arg(double(mvNumbers.value(acKey)), 0, 'g', 6);
}

const QStringList& tcRecordData::textKeys()
{
    static const QStringList svKeys = { "Cuvette Id", "Lens Type", "Lens Lot", "Lens Name", "Lens No.",
                                        "Operator",   "Data Type", "Comment",  "Date/Time" };
    return svKeys;
}

bool tcRecordData::isNumericKey(const QString& acColumn)
{
    // A match anywhere in the name is enough, and case counts: "Lens Lot 2" is text, "lens lot"
    // numeric.
    for (const QString& lcKey : textKeys())
        if (acColumn.contains(lcKey))
            return false;
    return true;
}

void tcRecordData::dump() const
{
    // QDebug sends its text when destroyed, so the whole record comes out as one message.
    QDebug lcOut = qDebug().noquote().nospace();
    lcOut << QString(59, QChar('-'));
    for (auto it = mvTexts.cbegin(); it != mvTexts.cend(); ++it)
        lcOut << "\n" << it.key() << ": " << it.value();
    for (auto it = mvNumbers.cbegin(); it != mvNumbers.cend(); ++it)
        lcOut << "\n" << it.key() << ": " << it.value();
}
