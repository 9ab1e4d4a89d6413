// Files the program wrote, read back by readers that are not ours: Debian's Python with
// openpyxl and its csv module, poppler's pdftotext, or plain lines.
#ifndef READBACKTOOLS_H
#define READBACKTOOLS_H

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// What the program printed; "FAILED: " and what it said on its error output when it could
// not be run, failed or did not end within two minutes.
inline QString runTool(const QString& acProgram, const QStringList& avArgs)
{
    QProcess lcProc;
    lcProc.start(acProgram, avArgs);
    if (!lcProc.waitForFinished(120000) || lcProc.exitStatus() != QProcess::NormalExit || lcProc.exitCode() != 0)
        return "FAILED: " + QString::fromUtf8(lcProc.readAllStandardError());
    return QString::fromUtf8(lcProc.readAllStandardOutput());
}

// The lines a Python script printed about one file, empty ones left out.
inline QStringList pythonLines(const QString& acScript, const QString& acPath)
{
    return runTool("/usr/bin/python3", {"-c", acScript, acPath}).split('\n', Qt::SkipEmptyParts);
}

// Every cell of every sheet, read by openpyxl: one line per row, "sheet|v1|v2|...".
inline QStringList workbookRows(const QString& acPath)
{
    const QString lcScript = QStringLiteral(
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "for ws in wb.worksheets:\n"
        "    for row in ws.iter_rows(values_only=True):\n"
        "        print('|'.join([ws.title] + ['' if v is None else str(v) for v in row]))\n");
    return pythonLines(lcScript, acPath);
}

// Rows of a file as Python's csv module reads them: one line per row, fields joined by "|".
inline QStringList csvRows(const QString& acPath)
{
    const QString lcScript = QStringLiteral(
        "import csv, sys\n"
        "with open(sys.argv[1], newline='') as f:\n"
        "    for row in csv.reader(f):\n"
        "        print('|'.join(row))\n");
    return pythonLines(lcScript, acPath);
}

// The file's lines as they stand, empty ones left out; none when it cannot be read.
inline QStringList csvLines(const QString& acPath)
{
    QFile lcFile(acPath);
    if (!lcFile.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(lcFile.readAll()).split('\n', Qt::SkipEmptyParts);
}

#endif // READBACKTOOLS_H
