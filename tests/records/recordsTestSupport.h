#ifndef RECORDSTESTSUPPORT_H
#define RECORDSTESTSUPPORT_H

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <private/qzipwriter_p.h>

#include "readBackTools.h"
#include "tcMeasurement.h"
#include "tcCuvetteType.h"
#include "tcLensType.h"
#include "tcRunContext.h"
#include "tnSystem.h"

namespace tnRecordsTest
{
// Runs a script with Debian's own interpreter (the one that has openpyxl); returns its
// standard output, or "FAILED: <stderr>" when it exits with an error.
inline QString runPython(const QString& acScript, const QStringList& avArgs = {})
{
    return runTool("/usr/bin/python3", QStringList{ "-c", acScript } + avArgs);
}

// Writes a zip archive of the given parts.
inline bool writeZip(const QString& acPath, const QMap<QString, QByteArray>& avParts)
{
    QZipWriter lcZip(acPath);
    for (auto it = avParts.cbegin(); it != avParts.cend(); ++it)
        lcZip.addFile(it.key(), it.value());
    lcZip.close();
    return lcZip.status() == QZipWriter::NoError;
}

// The smallest workbook parts around the given sheets (name, sheet XML).
inline QMap<QString, QByteArray> workbookParts(const QList<QPair<QString, QByteArray>>& avSheets,
                                               const QByteArray& acSharedStrings = QByteArray())
{
    QMap<QString, QByteArray> lvParts;
    QByteArray lcSheets, lcRels;
    for (int i = 0; i < avSheets.size(); ++i)
    {
        const QByteArray n = QByteArray::number(i + 1);
        lcSheets += "<sheet name=\"" + avSheets.at(i).first.toHtmlEscaped().toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        lcRels += "<Relationship Id=\"rId" + n + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        lvParts.insert("xl/worksheets/sheet" + n + ".xml",
                       "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                           avSheets.at(i).second + "</sheetData></worksheet>");
    }
    if (!acSharedStrings.isEmpty())
    {
        lcRels += "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        lvParts.insert("xl/sharedStrings.xml",
                       "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + acSharedStrings + "</sst>");
    }
    lvParts.insert("xl/workbook.xml",
                   "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" + lcSheets + "</sheets></workbook>");
    lvParts.insert("xl/_rels/workbook.xml.rels",
                   "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + lcRels + "</Relationships>");
    return lvParts;
}

// A final result with the given lens index, peaks (mm, counts) and temperatures.
inline tpMeasurement finalResult(double anLensRI, int anPeaks = 5, int anTemps = 4, const QString& acComment = QString())
{
    tpMeasurement lpM(new tcMeasurement(tcMeasurement::eMeasFinal));
    lpM->setLensRI(float(anLensRI));
    lpM->setSalineRI(1.33465f);
    lpM->setLensCT(0.125f);
    lpM->setPSag(3.5f);
    lpM->setLensDiameter(14.0f);
    QVector<QPointF> lvPeaks;
    for (int i = 0; i < anPeaks; ++i)
        lvPeaks.append(QPointF(1.0 + i * 0.25, 1000.0 + i));
    lpM->setPeaks(lvPeaks);
    QMap<int, double> lvTemps;
    for (int i = 0; i < anTemps; ++i)
        lvTemps.insert(7 - i, 20.0 + (7 - i));
    lpM->setTempValues(lvTemps);
    lpM->setComment(acComment);
    return lpM;
}

// A lens or cuvette type of the given name (nothing else read).
inline tpLensType lensType(const QString& acName) { return tpLensType(new tcLensType(acName, tpSettings())); }
inline tpCuvetteType cuvetteType(const QString& acName) { return tpCuvetteType(new tcCuvetteType(acName, tpSettings())); }

// A run of the first application mode with a cuvette and a lens type; the data type by its
// name ("Refractive Index" or "Group Index").
inline tcRunContext run(const QString& acLot, const QString& acNumber, double anLensRI,
                        const QString& acDataType = "Refractive Index", const QString& acOperator = "ann")
{
    tcRunContext lcRun;
    lcRun.setCuvetteType(cuvetteType("C10"));
    lcRun.setLensType(lensType("Soft-A"));
    lcRun.setLensLot(acLot);
    lcRun.setLensName("Lens " + acLot);
    lcRun.setLensNumber(acNumber);
    lcRun.setOperatorName(acOperator);
    lcRun.setDataType(acDataType == measDataTypeName(tnSystem::eGroupIndex) ? tnSystem::eGroupIndex
                                                                           : tnSystem::eRefractiveIndex);
    lcRun.setStartTime(QDateTime(QDate(2018, 8, 2), QTime(9, 15, 4)));
    lcRun.setScanCounts(6000, 1200, 200, 6);
    lcRun.setVersion("2018.8.2");
    lcRun.setInstrumentId("QR-0042");
    lcRun.setInstrumentCalibDate("2019-01-31");
    lcRun.setWorkRequestName("W1");
    lcRun.setFinalResult(finalResult(anLensRI));
    return lcRun;
}
} // namespace tnRecordsTest

#endif // RECORDSTESTSUPPORT_H

#include <QJsonDocument>
#include <QJsonObject>

namespace tnRecordsTest
{
// Reads a workbook with openpyxl and describes it as JSON: sheet names, active sheet, and per
// sheet its protection, column widths and cells (value, openpyxl type, bold).
inline QJsonObject describeWorkbook(const QString& acPath)
{
    static const char* const cpScript = R"PY(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {'sheets': wb.sheetnames, 'active': wb.index(wb.active), 'detail': {}}
for ws in wb.worksheets:
    p = ws.protection
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                cells[c.coordinate] = [c.value if not isinstance(c.value, float) else repr(c.value), c.data_type, bool(c.font.b), type(c.value).__name__]
    widths = {k: [v.width, v.min, v.max] for k, v in ws.column_dimensions.items() if v.width}
    out['detail'][ws.title] = {'protected': bool(p.sheet), 'algorithm': p.algorithmName, 'hash': p.hashValue,
        'salt': p.saltValue, 'spin': p.spinCount, 'cells': cells, 'widths': widths,
        'max_row': ws.max_row, 'max_column': ws.max_column}
print(json.dumps(out))
)PY";
    const QString lcOut = runPython(cpScript, { acPath });
    return QJsonDocument::fromJson(lcOut.toUtf8()).object();
}
} // namespace tnRecordsTest
