#ifndef TCXLSXREADER_H
#define TCXLSXREADER_H

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include "tcXlsxSheet.h"

class QXmlStreamReader;

/// Reads the cells of an .xlsx workbook as text: sheet names in workbook order, the active
/// sheet, shared strings (rich-text runs joined, phonetic runs skipped), inline strings,
/// numbers, booleans and error values, "_xHHHH_" escapes. Every length and offset of the
/// file is checked before use; a damaged file gives false and an error text, never a crash.
class tcXlsxReader
{
public:
    /// Largest part of the workbook that is unpacked (bytes).
    static const qint64 cnDefaultMaxPartSize = 256 * 1024 * 1024;

    bool open(const QString& acFileName);
    bool openData(const QByteArray& acData);
    void setMaxPartSize(qint64 anBytes) { mnMaxPartSize = anBytes; }
    QString errorString() const { return mcError; }

    QStringList sheetNames() const { return mvSheetNames; }
    /// Index of the sheet shown when the workbook opens (0 when the workbook does not say).
    int activeSheet() const { return mnActiveSheet; }
    /// Reads the sheet's cells; false when its part is missing or damaged.
    bool readSheet(int anIndex, tcXlsxSheet* apSheet);

    /// Undoes the format's "_xHHHH_" escapes ("_x005F_" is the underscore itself).
    static QString unescape(const QString& acText);

private:
    struct tsEntry
    {
        qint64 mnDataStart;
        qint64 mnCompressedSize;
        qint64 mnSize;
    };

    bool checkArchive();
    bool part(const QString& acName, QByteArray* apData);
    bool readWorkbook();
    bool readRelations(QHash<QString, QString>* apTargets, QString* apSharedStrings);
    bool readSharedStrings(const QString& acPart);
    bool readCells(QXmlStreamReader& arXml, tcXlsxSheet* apSheet);
    QString cellValue(QXmlStreamReader& arXml, const QStringRef& acType);
    static QString readStringItem(QXmlStreamReader& arXml);
    bool fail(const QString& acText);

    QByteArray mcData;
    QHash<QString, tsEntry> mvEntries;
    qint64 mnMaxPartSize = cnDefaultMaxPartSize;
    QString mcError;
    QStringList mvSheetNames;
    QStringList mvSheetParts;
    QVector<QString> mvSharedStrings;
    int mnActiveSheet = 0;
};

#endif // TCXLSXREADER_H
