#ifndef TCSHEETNAMETABLE_H
#define TCSHEETNAMETABLE_H

#include <QMap>
#include <QString>
#include <QStringList>

/// Turns free texts (lens lots) into valid, unique sheet names under a prefix and remembers
/// which text got which name, so the same text always lands on the same sheet. Forbidden
/// characters become "_", names are cut to 31 characters, never begin or end with an
/// apostrophe, are never "History" and never equal another name ignoring case.
class tcSheetNameTable
{
public:
    static const int cnMaxLength = 31;

    explicit tcSheetNameTable(const QString& acPrefix) : mcPrefix(acPrefix) {}

    /// Reserves a name that the workbook already uses (compared ignoring case).
    void reserve(const QString& acName) { mvUsed.append(acName.toLower()); }
    /// The sheet name of the text; the first call for a text picks a new one.
    QString sheetName(const QString& acText);

private:
    static QString cut(const QString& acName, int anLength);
    QString mcPrefix;
    QMap<QString, QString> mvNames;
    QStringList mvUsed;
};

#endif // TCSHEETNAMETABLE_H
