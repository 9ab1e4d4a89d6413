/*
 * Reads cell values out of an xlsx workbook held in memory, as a zip archive of XML parts. open
 * loads the file and openData resets the state, indexes the archive with checkArchive and then
 * reads the sheet list, the active sheet and the shared strings. After that readSheet unpacks one
 * sheet at a time through part, which hands out only entries that the index found readable. A
 * failure is passed up as false with its text in mcError, and readCells also uses mcError to
 * notice a failed cell.
 */
#include "tcXlsxReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <QtEndian>

#include <private/qzipreader_p.h>

namespace
{
const quint32 cnEndOfDirectory = 0x06054b50;
const quint32 cnCentralHeader = 0x02014b50;
const quint32 cnLocalHeader = 0x04034b50;
// Sizes of the fixed parts only; names, extra fields and comments of varying length follow them.
const int cnEndOfDirectorySize = 22;
const int cnCentralHeaderSize = 46;
const int cnLocalHeaderSize = 30;
// Larger files are not workbooks this program writes or reads.
const qint64 cnMaxFileSize = 1024LL * 1024 * 1024;

// Does no range check: the caller must know that both bytes lie inside the data. checkArchive
// compares positions with the file size before it reads.
quint16 u16(const QByteArray& acData, qint64 anPos)
{
    return qFromLittleEndian<quint16>(acData.constData() + anPos);
}

quint32 u32(const QByteArray& acData, qint64 anPos)
{
    return qFromLittleEndian<quint32>(acData.constData() + anPos);
}

// Resolves a relationship target of the workbook part to a part name.
QString partName(const QString& acTarget)
{
    // A leading slash means the archive's root, otherwise the target is relative to "xl/":
    // "/xl/styles.xml" and "styles.xml" both give "xl/styles.xml", and "../a.xml" gives "a.xml".
    if (acTarget.startsWith('/'))
        return QDir::cleanPath(acTarget.mid(1));
    return QDir::cleanPath(QStringLiteral("xl/") + acTarget);
}

// Compares the name without its prefix, so "id" finds "r:id" whatever prefix the file uses. The
// result points into the attributes, which must outlive it.
QStringRef attribute(const QXmlStreamAttributes& arAttributes, const QString& acName)
{
    for (const QXmlStreamAttribute& lcAttr : arAttributes)
        if (lcAttr.name() == acName)
            return lcAttr.value();
    return QStringRef();
}

bool isHex(QChar ac)
{
    return (ac >= '0' && ac <= '9') || (ac >= 'A' && ac <= 'F') || (ac >= 'a' && ac <= 'f');
}
} // namespace

// Returns false so that a caller can record the error and leave in one statement.
bool tcXlsxReader::fail(const QString& acText)
{
    mcError = acText;
    return false;
}

bool tcXlsxReader::open(const QString& acFileName)
{
    QFile lcFile(acFileName);
    if (!lcFile.open(QIODevice::ReadOnly))
        return fail(QString("%1: %2").arg(acFileName, lcFile.errorString()));
    // Checked before readAll, so that an oversized file is never loaded into memory.
    if (lcFile.size() > cnMaxFileSize)
        return fail(QString("%1: the file is too large for a workbook").arg(acFileName));
    const QByteArray lcData = lcFile.readAll();
    // readAll returns what it got even after a read error, so the error has to be asked for
    // separately.
    if (lcFile.error() != QFileDevice::NoError)
        return fail(QString("%1: %2").arg(acFileName, lcFile.errorString()));
    if (!openData(lcData))
        return fail(QString("%1: %2").arg(acFileName, mcError));
    return true;
}

bool tcXlsxReader::openData(const QByteArray& acData)
{
    mcData = acData;
    mvEntries.clear();
    mvSheetNames.clear();
    mvSheetParts.clear();
    mvSharedStrings.clear();
    mnActiveSheet = 0;
    mcError.clear();
    // The order matters: readWorkbook fetches its parts through the index that checkArchive
    // builds.
    return checkArchive() && readWorkbook();
}

// Indexes the archive the way the zip reader does (end record nearest the end, entries in
// order until the first damaged one) and checks that every entry's data lies inside the file,
// so that unpacking never reads past the end of the buffer.
bool tcXlsxReader::checkArchive()
{
    const qint64 lnSize = mcData.size();
    qint64 lnEnd = -1;
    // The end record is 22 bytes long and may be followed by a comment of up to 65535 bytes, so
    // the search steps back from the last possible place. In a file of 1000 bytes it starts at
    // 978; a file shorter than 22 bytes leaves at once.
    for (int i = 0; i <= 65535; ++i)
    {
        const qint64 lnPos = lnSize - cnEndOfDirectorySize - i;
        if (lnPos < 0)
            break;
        if (u32(mcData, lnPos) == cnEndOfDirectory)
        {
            lnEnd = lnPos;
            break;
        }
    }
    if (lnEnd < 0)
        return fail("not a zip archive");
    const int lnCount = u16(mcData, lnEnd + 10);
    qint64 lnPos = u32(mcData, lnEnd + 16);
    for (int i = 0; i < lnCount; ++i)
    {
        if (lnPos + cnCentralHeaderSize > lnSize || u32(mcData, lnPos) != cnCentralHeader)
            break;
        const qint64 lnNameLength = u16(mcData, lnPos + 28);
        // With a name of 15 bytes and neither extra field nor comment, an entry at 1000 is
        // followed by the next at 1061. The name is read only once this end is known to lie inside
        // the file.
        const qint64 lnNext = lnPos + cnCentralHeaderSize + lnNameLength + u16(mcData, lnPos + 30) + u16(mcData, lnPos + 32);
        if (lnNext > lnSize)
            break;
        const QString lcName = QString::fromLocal8Bit(mcData.constData() + lnPos + cnCentralHeaderSize, int(lnNameLength));
        // A start of -1 marks an entry as unusable. It stays in the index, so that part can report
        // it as damaged and not as missing.
        tsEntry lcEntry{ -1, u32(mcData, lnPos + 20), u32(mcData, lnPos + 24) };
        const qint64 lnLocal = u32(mcData, lnPos + 42);
        const bool lbEncrypted = (u16(mcData, lnPos + 8) & 1) != 0;
        if (!lbEncrypted && lnLocal + cnLocalHeaderSize <= lnSize && u32(mcData, lnLocal) == cnLocalHeader)
        {
            const int lnMethod = u16(mcData, lnLocal + 8);
            // The local header has name and extra lengths of its own, which may differ from those
            // in the directory, so the data start is computed from these: a header at 0 with a
            // name of 19 bytes puts the data at 49.
            const qint64 lnStart = lnLocal + cnLocalHeaderSize + u16(mcData, lnLocal + 26) + u16(mcData, lnLocal + 28);
            // Only stored (0) and deflated (8) data is accepted. The sizes must fit an int, as
            // QByteArray counts in int.
            if ((lnMethod == 0 || lnMethod == 8) && lnStart + lcEntry.mnCompressedSize <= lnSize &&
                lcEntry.mnCompressedSize < INT_MAX && lcEntry.mnSize < INT_MAX)
                lcEntry.mnDataStart = lnStart;
        }
        // A name listed twice is not trusted: the zip reader and this index might pick
        // different entries.
        if (mvEntries.contains(lcName))
            lcEntry.mnDataStart = -1;
        // Replaces the earlier entry of that name, so a repeated name ends up unusable as a whole,
        // also when it comes a third time.
        mvEntries.insert(lcName, lcEntry);
        lnPos = lnNext;
    }
    if (mvEntries.isEmpty())
        return fail("the archive lists no parts");
    return true;
}

bool tcXlsxReader::part(const QString& acName, QByteArray* apData)
{
    const auto it = mvEntries.constFind(acName);
    if (it == mvEntries.constEnd())
        return fail(QString("part %1 is missing").arg(acName));
    if (it->mnDataStart < 0)
        return fail(QString("part %1 is damaged").arg(acName));
    // Refuses by the declared size before anything is unpacked; the real size is checked again
    // afterwards, because the declared one need not be true.
    if (it->mnSize > mnMaxPartSize)
        return fail(QString("part %1 is too large").arg(acName));
    // The buffer works on mcData itself, the same bytes that checkArchive indexed.
    QBuffer lcBuffer(&mcData);
    lcBuffer.open(QIODevice::ReadOnly);
    QZipReader lcZip(&lcBuffer);
    *apData = lcZip.fileData(acName);
    if (apData->size() > mnMaxPartSize)
        return fail(QString("part %1 is too large").arg(acName));
    // fileData gives an empty array on failure, so emptiness counts as an error only if the
    // directory promises content.
    if (apData->isEmpty() && it->mnSize > 0)
        return fail(QString("part %1 cannot be unpacked").arg(acName));
    return true;
}

bool tcXlsxReader::readRelations(QHash<QString, QString>* apTargets, QString* apSharedStrings)
{
    QByteArray lcData;
    if (!part("xl/_rels/workbook.xml.rels", &lcData))
        return false;
    QXmlStreamReader lcXml(lcData);
    while (!lcXml.atEnd())
    {
        if (lcXml.readNext() != QXmlStreamReader::StartElement || lcXml.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes lcAttr = lcXml.attributes();
        const QString lcTarget = partName(lcAttr.value("Target").toString());
        apTargets->insert(lcAttr.value("Id").toString(), lcTarget);
        // Only the end of the type is compared, so the namespace in front of it may vary.
        if (lcAttr.value("Type").endsWith(QLatin1String("/sharedStrings")))
            *apSharedStrings = lcTarget;
    }
    if (lcXml.hasError())
        return fail(QString("xl/_rels/workbook.xml.rels: %1").arg(lcXml.errorString()));
    return true;
}

bool tcXlsxReader::readWorkbook()
{
    QHash<QString, QString> lvTargets;
    QString lcSharedStrings;
    if (!readRelations(&lvTargets, &lcSharedStrings))
        return false;
    QByteArray lcData;
    if (!part("xl/workbook.xml", &lcData))
        return false;
    QXmlStreamReader lcXml(lcData);
    while (!lcXml.atEnd())
    {
        if (lcXml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes lcAttr = lcXml.attributes();
        if (lcXml.name() == QLatin1String("sheet"))
        {
            mvSheetNames.append(lcAttr.value("name").toString());
            // Name and part are appended together so that one index serves both lists. An unknown
            // id adds an empty part name instead of shifting the later sheets.
            mvSheetParts.append(lvTargets.value(attribute(lcAttr, "id").toString()));
        }
        else if (lcXml.name() == QLatin1String("workbookView") && lcAttr.hasAttribute("activeTab"))
            mnActiveSheet = lcAttr.value("activeTab").toInt();
    }
    if (lcXml.hasError())
        return fail(QString("xl/workbook.xml: %1").arg(lcXml.errorString()));
    // An active tab outside the list falls back to the first sheet; with no sheets at all it is 0
    // too.
    if (mnActiveSheet < 0 || mnActiveSheet >= mvSheetNames.size())
        mnActiveSheet = 0;
    // A workbook may do without shared strings, so an unnamed or unlisted part is fine; one that
    // is listed but cannot be read is an error.
    return lcSharedStrings.isEmpty() || !mvEntries.contains(lcSharedStrings) || readSharedStrings(lcSharedStrings);
}

// Expects the reader on the start of the item and leaves it on the item's end. The depth counts
// open elements, beginning with the item; skipped elements and "t" are consumed with their end
// tags and do not change it. Text in several runs is joined: runs "ab" and "cd" give "abcd".
// Phonetic text (rPh) is left out.
QString tcXlsxReader::readStringItem(QXmlStreamReader& arXml)
{
    QString lcText;
    int lnDepth = 1;
    while (lnDepth > 0 && !arXml.atEnd())
    {
        const QXmlStreamReader::TokenType leToken = arXml.readNext();
        if (leToken == QXmlStreamReader::EndElement)
            --lnDepth;
        else if (leToken != QXmlStreamReader::StartElement)
            continue;
        else if (arXml.name() == QLatin1String("rPh"))
            arXml.skipCurrentElement();
        else if (arXml.name() == QLatin1String("t"))
            lcText += arXml.readElementText(QXmlStreamReader::IncludeChildElements);
        else
            ++lnDepth;
    }
    return unescape(lcText);
}

bool tcXlsxReader::readSharedStrings(const QString& acPart)
{
    QByteArray lcData;
    if (!part(acPart, &lcData))
        return false;
    QXmlStreamReader lcXml(lcData);
    // Cells refer to these strings by position, so every item is appended, even an empty one.
    while (!lcXml.atEnd())
        if (lcXml.readNext() == QXmlStreamReader::StartElement && lcXml.name() == QLatin1String("si"))
            mvSharedStrings.append(readStringItem(lcXml));
    if (lcXml.hasError())
        return fail(QString("%1: %2").arg(acPart, lcXml.errorString()));
    return true;
}

bool tcXlsxReader::readSheet(int anIndex, tcXlsxSheet* apSheet)
{
    *apSheet = tcXlsxSheet();
    // Needed for more than the message: readCells takes any text in mcError as a failed cell, so
    // an old error would make a good sheet fail.
    mcError.clear();
    if (anIndex < 0 || anIndex >= mvSheetParts.size())
        return fail(QString("there is no sheet %1").arg(anIndex + 1));
    QByteArray lcData;
    if (!part(mvSheetParts.at(anIndex), &lcData))
        return false;
    QXmlStreamReader lcXml(lcData);
    // The loop goes on to the end of the document after the cells, so malformed XML behind them is
    // noticed as well.
    while (!lcXml.atEnd())
        if (lcXml.readNext() == QXmlStreamReader::StartElement && lcXml.name() == QLatin1String("sheetData"))
            if (!readCells(lcXml, apSheet))
                return false;
    if (lcXml.hasError())
        return fail(QString("%1: %2").arg(mvSheetParts.at(anIndex), lcXml.errorString()));
    return true;
}

bool tcXlsxReader::readCells(QXmlStreamReader& arXml, tcXlsxSheet* apSheet)
{
    static const QLatin1String cpRow("row"), cpCell("c"), cpRef("r"), cpType("t"), cpSheetData("sheetData");
    int lnRow = 0;
    int lnColumn = 0;
    while (!arXml.atEnd())
    {
        const QXmlStreamReader::TokenType leToken = arXml.readNext();
        if (leToken == QXmlStreamReader::EndElement && arXml.name() == cpSheetData)
            return true;
        if (leToken != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes lcAttr = arXml.attributes();
        const QStringRef lcRef = lcAttr.value(cpRef);
        if (arXml.name() == cpRow)
        {
            // The row number is optional: a row without one after row 5 is row 6. Text that is no
            // number becomes 0 and is refused below.
            const int lnNext = lcAttr.hasAttribute(cpRef) ? lcRef.toInt() : lnRow + 1;
            if (lnNext < 1 || lnNext > tcXlsxSheet::cnMaxRow)
                return fail("row number out of range");
            lnRow = lnNext;
            lnColumn = 0;
            continue;  // the row's cells follow
        }
        // Skips the element with all its content, so cells are taken only after a row has set the
        // row number.
        if (arXml.name() != cpCell || lnRow == 0)
        {
            arXml.skipCurrentElement();
            continue;
        }
        int lnCellRow = lnRow;
        // A cell without a reference stands to the right of the one before: after B3 comes C3. A
        // reference overrides both the column and the row.
        int lnCellColumn = lnColumn + 1;
        if (lcAttr.hasAttribute(cpRef) && !tcXlsxSheet::parseReference(lcRef, &lnCellRow, &lnCellColumn))
            return fail(QString("bad cell reference %1").arg(lcRef.toString()));
        if (lnCellColumn > tcXlsxSheet::cnMaxColumn)
            return fail("column out of range");
        lnColumn = lnCellColumn;
        const QString lcValue = cellValue(arXml, lcAttr.value(cpType));
        // An empty value is valid for an empty cell, so only mcError tells a failure apart.
        if (!mcError.isEmpty())
            return false;
        apSheet->setCell(lnCellRow, lnCellColumn, lcValue);
    }
    return !arXml.hasError() || fail(arXml.errorString());
}

// Reads the cell element up to its end and returns its value as text.
QString tcXlsxReader::cellValue(QXmlStreamReader& arXml, const QStringRef& acType)
{
    // The type is a reference into the reader's attributes: compared before reading on.
    const bool lbShared = acType == QLatin1String("s");
    const bool lbFormula = acType == QLatin1String("str");
    const bool lbBool = acType == QLatin1String("b");
    QString lcValue;
    // Stops at the end of the cell, provided that each branch consumes its child element whole. A
    // formula's text falls into the last branch, so the stored result in "v" is what counts.
    while (arXml.readNextStartElement())
    {
        if (arXml.name() == QLatin1String("v"))
            lcValue = arXml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (arXml.name() == QLatin1String("is"))
            lcValue = readStringItem(arXml);
        else
            arXml.skipCurrentElement();
    }
    // The value is a position counted from 0: "3" means the fourth shared string.
    if (lbShared)
    {
        bool lbOk = false;
        const int lnIndex = lcValue.toInt(&lbOk);
        if (!lbOk || lnIndex < 0 || lnIndex >= mvSharedStrings.size())
        {
            fail(QString("shared string %1 does not exist").arg(lcValue));
            return QString();
        }
        return mvSharedStrings.at(lnIndex);
    }
    // Shared and inline strings were already unescaped in readStringItem; doing it twice could
    // change their text.
    if (lbFormula)
        return unescape(lcValue);
    if (lbBool)
        return lcValue == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    return lcValue;
}

// Turns each _xHHHH_ into the character with that hexadecimal code: "a_x0041_b" gives "aAb". The
// output is not scanned again, so "_x005F_x0041_" gives the literal text "_x0041_".
QString tcXlsxReader::unescape(const QString& acText)
{
    if (!acText.contains(QLatin1String("_x")))
        return acText;
    QString lcOut;
    lcOut.reserve(acText.size());
    for (int i = 0; i < acText.size(); ++i)
    {
        if (acText.at(i) == '_' && i + 6 < acText.size() && acText.at(i + 1) == 'x' && acText.at(i + 6) == '_' &&
            isHex(acText.at(i + 2)) && isHex(acText.at(i + 3)) && isHex(acText.at(i + 4)) && isHex(acText.at(i + 5)))
        {
            lcOut += QChar(acText.midRef(i + 2, 4).toUShort(nullptr, 16));
            // Six here and one from the loop header step over the seven characters of the escape.
            i += 6;
        }
        else
            lcOut += acText.at(i);
    }
    return lcOut;
}
