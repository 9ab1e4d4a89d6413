/*
 * Puts password protection on the sheets of an xlsx file by editing its XML directly.
 * protectFile() reads the whole zip into memory, finds the sheet parts through the workbook and
 * its relations, and lets protectSheetXml() insert one shared protection element into each. It
 * then zips changed and unchanged parts together and replaces the file on disk. The object keeps
 * no state between calls.
 */
#include "tcExcelInterface.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QtEndian>

#include <private/qzipreader_p.h>
#include <private/qzipwriter_p.h>

namespace
{
// Pairs a sheet's visible name, used for messages, with the path of its XML inside the zip.
struct tsSheetPart
{
    QString mcName;
    QString mcPart;
};

// A relation target is relative to the xl folder unless it starts with a slash. Both
// "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" become "xl/worksheets/sheet1.xml", the
// form in which zip entries are looked up.
QString partName(const QString& acTarget)
{
    if (acTarget.startsWith('/'))
        return QDir::cleanPath(acTarget.mid(1));
    return QDir::cleanPath(QStringLiteral("xl/") + acTarget);
}

// Sheets of the workbook in order, with the part each one lives in.
QList<tsSheetPart> sheetParts(const QByteArray& acWorkbook, const QByteArray& acRelations)
{
    QHash<QString, QString> lvTargets;
    QXmlStreamReader lcRels(acRelations);
    while (!lcRels.atEnd())
        if (lcRels.readNext() == QXmlStreamReader::StartElement && lcRels.name() == QLatin1String("Relationship"))
            lvTargets.insert(lcRels.attributes().value("Id").toString(),
                             partName(lcRels.attributes().value("Target").toString()));
    QList<tsSheetPart> lvSheets;
    QXmlStreamReader lcXml(acWorkbook);
    while (!lcXml.atEnd())
    {
        if (lcXml.readNext() != QXmlStreamReader::StartElement || lcXml.name() != QLatin1String("sheet"))
            continue;
        QString lcId;
        // name() leaves out the namespace prefix, so this finds r:id whatever its prefix is and
        // does not confuse it with sheetId.
        for (const QXmlStreamAttribute& a : lcXml.attributes())
            if (a.name() == QLatin1String("id"))
                lcId = a.value().toString();
        // A sheet whose id has no relation gets an empty part path. It stays in the list, so that
        // protectFile() can report it.
        lvSheets.append({ lcXml.attributes().value("name").toString(), lvTargets.value(lcId) });
    }
    return lvSheets;
}

QByteArray protectionElement(const QString& acPassword)
{
    QByteArray lcSalt(16, '\0');
    // Fills the 16 salt bytes as four 32-bit numbers from the operating system's random source.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(lcSalt.data()), 4);
    const QByteArray lcHash = tcExcelInterface::passwordHash(acPassword, lcSalt, tcExcelInterface::cnSpinCount);
    // Salt and round count are stored beside the hash, because a reader needs both to check a
    // password. They must be the very values used for the hash.
    return "<sheetProtection algorithmName=\"SHA-512\" hashValue=\"" + lcHash + "\" saltValue=\"" + lcSalt.toBase64() +
           "\" spinCount=\"" + QByteArray::number(tcExcelInterface::cnSpinCount) +
           "\" sheet=\"1\" objects=\"1\" scenarios=\"1\"/>";
}
} // namespace

tcExcelInterface::tcExcelInterface(QObject* apParent) : QObject(apParent), tcDebugSource()
{
}

tcExcelInterface::~tcExcelInterface() = default;

QByteArray tcExcelInterface::passwordHash(const QString& acPassword, const QByteArray& acSalt, int anSpinCount)
{
    // Each UTF-16 unit takes two bytes, low byte first, so "A" becomes 41 00 in hex on any
    // processor.
    QByteArray lcPassword(acPassword.size() * 2, '\0');
    for (int i = 0; i < acPassword.size(); ++i)
        qToLittleEndian<quint16>(acPassword.at(i).unicode(), lcPassword.data() + 2 * i);
    QByteArray lcHash = QCryptographicHash::hash(acSalt + lcPassword, QCryptographicHash::Sha512);
    char lcRound[4];
    // The counter starts at 0 and is appended behind the 64-byte hash, which makes 68 bytes of
    // input for each round. Another start, order or byte order gives a hash that Excel would not
    // match to the password.
    for (int i = 0; i < anSpinCount; ++i)
    {
        qToLittleEndian<quint32>(quint32(i), lcRound);
        lcHash.append(lcRound, 4);
        lcHash = QCryptographicHash::hash(lcHash, QCryptographicHash::Sha512);
    }
    return lcHash.toBase64();
}

QByteArray tcExcelInterface::protectSheetXml(const QByteArray& acXml, const QByteArray& acElement)
{
    // The self-closing form must come first. The second form would also match its "/>" and then
    // delete everything up to a later closing tag.
    static const QRegularExpression scOld("<sheetProtection\\b[^>]*/>|<sheetProtection\\b[^>]*>.*?</sheetProtection>",
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression scCalc("^\\s*<sheetCalcPr\\b[^>]*/>");
    QString lcXml = QString::fromUtf8(acXml);
    lcXml.remove(scOld);
    // The sheet format fixes the order of elements: sheetProtection follows sheetData and, if
    // present, sheetCalcPr. The insert position is therefore the end of sheetData in its normal or
    // its empty form.
    int lnPos = lcXml.indexOf(QLatin1String("</sheetData>"));
    if (lnPos >= 0)
        lnPos += int(strlen("</sheetData>"));
    else if ((lnPos = lcXml.indexOf(QLatin1String("<sheetData/>"))) >= 0)
        lnPos += int(strlen("<sheetData/>"));
    else
        return QByteArray();
    const QRegularExpressionMatch lcCalc = scCalc.match(lcXml.midRef(lnPos));
    // The match starts at the insert position and includes leading blanks, so its length leads
    // exactly behind sheetCalcPr.
    if (lcCalc.hasMatch())
        lnPos += lcCalc.capturedLength();
    lcXml.insert(lnPos, QString::fromUtf8(acElement));
    return lcXml.toUtf8();
}

bool tcExcelInterface::protectFile(const QString& acFileName, const QString& acPassword)
{
    QFile lcFile(acFileName);
    if (!lcFile.open(QIODevice::ReadOnly))
    {
        qWarning() << "tcExcelInterface::protectFile" << "No excel file found." << acFileName << lcFile.errorString();
        return false;
    }
    // Everything is read and the file closed first, because the same path is replaced at the end.
    QByteArray lcData = lcFile.readAll();
    lcFile.close();
    QBuffer lcBuffer(&lcData);
    lcBuffer.open(QIODevice::ReadOnly);
    QZipReader lcZip(&lcBuffer);
    const QVector<QZipReader::FileInfo> lvEntries = lcZip.fileInfoList();
    const QByteArray lcWorkbook = lcZip.fileData("xl/workbook.xml");
    if (lcZip.status() != QZipReader::NoError || lcWorkbook.isEmpty())
    {
        qWarning() << "tcExcelInterface::protectFile" << "No excel file found." << acFileName;
        return false;
    }
    const QList<tsSheetPart> lvSheets = sheetParts(lcWorkbook, lcZip.fileData("xl/_rels/workbook.xml.rels"));
    if (lvSheets.isEmpty())
    {
        qWarning() << "tcExcelInterface::protectFile" << "No sheets found in workbook " << acFileName;
        return false;
    }
    // One salt and hash serve every sheet of the workbook.
    const QByteArray lcElement = protectionElement(acPassword);
    QHash<QString, QByteArray> lvProtected;
    for (int i = 0; i < lvSheets.size(); ++i)
    {
        // A missing part reads as empty, has no sheetData and so comes back empty. That sheet is
        // logged and left out of lvProtected, while the others go on.
        const QByteArray lcXml = protectSheetXml(lcZip.fileData(lvSheets.at(i).mcPart), lcElement);
        if (lcXml.isEmpty())
        {
            qWarning() << "tcExcelInterface::protectFile" << "Sheet" << i + 1 << "is not valid" << acFileName
                       << lvSheets.at(i).mcName << "stays unprotected";
            continue;
        }
        QUOR_DEBUG(1) << "]Portecting sheet" << acFileName << lvSheets.at(i).mcName;
        lvProtected.insert(lvSheets.at(i).mcPart, lcXml);
    }

    // The inner block ends the writer and its buffer before lcZipped is used; close() writes the
    // zip's directory, without which the archive is incomplete.
    QByteArray lcZipped;
    {
        QBuffer lcZipBuffer(&lcZipped);
        lcZipBuffer.open(QIODevice::WriteOnly);
        QZipWriter lcWriter(&lcZipBuffer);
        lcWriter.setCompressionPolicy(QZipWriter::AlwaysCompress);
        // Entries keep their order. A part found in lvProtected is written in its new form and any
        // other with its old content; folder entries are not copied.
        for (const QZipReader::FileInfo& lcEntry : lvEntries)
            if (lcEntry.isFile)
                lcWriter.addFile(lcEntry.filePath, lvProtected.value(lcEntry.filePath, lcZip.fileData(lcEntry.filePath)));
        lcWriter.close();
    }
    // QSaveFile writes to a temporary file and replaces the workbook only in commit(), so a failed
    // write leaves the old workbook in place.
    QSaveFile lcOut(acFileName);
    if (!lcOut.open(QIODevice::WriteOnly) || lcOut.write(lcZipped) != lcZipped.size() || !lcOut.commit())
    {
        qWarning() << "tcExcelInterface::protectFile" << acFileName << lcOut.errorString();
        return false;
    }
    return true;
}

void tcExcelInterface::onException(int anCode, const QString& acSource, const QString& acDescription,
                                   const QString& acHelp)
{
    qWarning() << "tcExcelInterface::onException" << acSource << "generated exception" << anCode << acDescription << acHelp;
}
