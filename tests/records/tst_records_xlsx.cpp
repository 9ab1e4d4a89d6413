// Spreadsheet reports: written with our writer, protected, read back by openpyxl and by our reader.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "recordsTestSupport.h"
#include "tcCalcEngine.h"
#include "tcExcelInterface.h"
#include "tcFileIOExcel.h"
#include "tcLotData.h"
#include "tcRecordData.h"
#include "tcWorkRequest.h"
#include "tcXlsxReader.h"

using namespace tnRecordsTest;

namespace
{
// Reports go through tcWorkRequest into a temporary folder and come back two ways: as JSON from
// describeWorkbook, which shows cells, types, widths and protection, and through tcFileIOExcel or
// a resumed tcWorkRequest. The fixture's tests share two globals: gnAppMode, which selects the
// sheet layout, and gvLog, which collects the Qt messages. SetUp resets both, so a test that needs
// mode 1 sets it before it builds its work request. Later tests call the writer and the protection
// class directly, to choose the password or the damage themselves.
QStringList gvLog;
// Qt takes a plain function pointer, so the lines go to a file-scope list. They are not passed on
// to the previous handler: a failing test shows them only where it prints gvLog.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& acText)
{
    gvLog.append(acText);
}

class tcXlsxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mcDir.isValid());
        gnAppMode = 0;
        gvLog.clear();
        mpOldHandler = qInstallMessageHandler(captureLog);
    }
    void TearDown() override
    {
        // gtest runs this even when the assertion in SetUp has failed. mpOldHandler is then still
        // null, and qInstallMessageHandler(nullptr) restores Qt's default handler.
        qInstallMessageHandler(mpOldHandler);
        gnAppMode = 0;
    }
    QString path(const QString& acName) const { return mcDir.filePath(acName); }
    // Maps a reference such as "F9" to an array of value, type letter, bold flag and Python type
    // name. A missing sheet gives an empty object, not an error.
    QJsonObject cells(const QJsonObject& acBook, const QString& acSheet) const
    {
        return acBook["detail"].toObject()[acSheet].toObject()["cells"].toObject();
    }
    // Makes number and text cells comparable as text. QString::number keeps six significant
    // digits, so finer checks read the array directly; an absent cell gives an empty string.
    static QString value(const QJsonObject& acCells, const QString& acRef)
    {
        const QJsonValue v = acCells[acRef].toArray().at(0);
        return v.isDouble() ? QString::number(v.toDouble()) : v.toString();
    }

    QTemporaryDir mcDir;
    QtMessageHandler mpOldHandler = nullptr;
};

tcRunContext runWithComment(const QString& acLot, const QString& acNumber, double anRI, const QString& acType,
                            const QString& acComment)
{
    tcRunContext lcRun = run(acLot, acNumber, anRI, acType);
    lcRun.finalResult()->setComment(acComment);
    return lcRun;
}
} // namespace

TEST_F(tcXlsxTest, RefractiveIndexReportReadByOpenpyxl)
{
    tcWorkRequest lcWR(mcDir.path(), "W1", false);
    lcWR.updateHeader(run("L", "1", 1.4, "Refractive Index", "ann"));
    lcWR.updateHeader(run("L", "1", 1.4, "Refractive Index", "bob"));
    // L2 goes in before L1, yet the sheet lists L1 first: blocks follow the order of the lot keys,
    // not of arrival.
    lcWR.addRecord(run("L2", "7", 1.40, "Refractive Index"));
    lcWR.addRecord(run("L1", "1", 1.40, "Refractive Index"));
    lcWR.addRecord(runWithComment("L1", "2", 1.42, "Refractive Index", "re-seated"));
    // A read-back record without "Lens RI".
    auto* lpNoRI = new tcRecordData;
    lpNoRI->setText("Lens Lot", "L3");
    lpNoRI->setText("Data Type", "Refractive Index");
    lcWR.insertRecord(lpNoRI);
    ASSERT_TRUE(lcWR.generateExcelReport()) << lcWR.reportErrorText().toStdString();
    EXPECT_EQ(lcWR.lastReportPath(), path("WR_W1_1.xlsx"));
    EXPECT_EQ(QDir(mcDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ "WR_W1_1.xlsx" }));

    const QJsonObject lcBook = describeWorkbook(path("WR_W1_1.xlsx"));
    ASSERT_EQ(lcBook["sheets"].toArray(), QJsonArray({ "Data", "Details" }));
    EXPECT_EQ(lcBook["active"].toInt(), 0);
    const QJsonObject d = cells(lcBook, "Data");
    // Each block takes one row per record, five for the statistics and one blank. L1 has two
    // records, so L2 starts at 9 + 2 + 5 + 1 = 17; L2 has one, so L3 starts at 17 + 1 + 5 + 1 = 24
    // and its N stands in F29.
    const QList<QPair<const char*, const char*>> lvFixed = {
        { "A1", "Name" }, { "B1", "WRW1" }, { "A2", "Created" }, { "A3", "Operator" }, { "B3", "ann,bob" },
        { "A4", "Instru. ID" }, { "B4", "QR-0042" }, { "A5", "Calib. Date" }, { "B5", "2019-01-31" },
        { "A6", "Software Ver." }, { "B6", "QUOR v2018.8.2" }, { "A8", "Lens Lot" }, { "C8", "Data Type" },
        { "F8", "Lens RI" }, { "G8", "Comment" },
        // Lot L1: two records, statistics from row 11, next lot at row 17.
        { "A9", "L1" }, { "B9", "Lens L1" }, { "C9", "Refractive Index" }, { "D9", "1" }, { "E9", "08-02-2018 09:15:04" },
        { "F9", "1.4" }, { "G9", "N/A" }, { "F10", "1.42" }, { "G10", "re-seated" },
        { "E11", "Avg" }, { "E12", "Std" }, { "E13", "Max" }, { "E14", "Min" }, { "E15", "N" }, { "F15", "2" },
        { "A17", "L2" }, { "D17", "7" }, { "A24", "L3" }, { "B24", "N/A" }, { "F24", "N/A" }, { "F29", "1" },
    };
    for (const auto& c : lvFixed)
        EXPECT_EQ(value(d, c.first), c.second) << c.first;
    EXPECT_FALSE(d.contains("A7"));
    EXPECT_FALSE(d.contains("A16"));
    EXPECT_EQ(d["F9"].toArray().at(1).toString(), "s");  // record values are text cells
    EXPECT_EQ(d["F11"].toArray().at(1).toString(), "n");
    EXPECT_NEAR(d["F11"].toArray().at(0).toString().toDouble(), 1.41, 1e-6);
    // Sample standard deviation, divided by n - 1: sqrt((0.01 * 0.01 + 0.01 * 0.01) / 1) =
    // 0.0141421. Dividing by n would give 0.01 and fail.
    EXPECT_NEAR(d["F12"].toArray().at(0).toString().toDouble(), 0.0141421, 1e-6);
    EXPECT_EQ(d["F15"].toArray().at(3).toString(), "int");
    EXPECT_EQ(value(d, "F25"), "0");  // L3's mean: missing "Lens RI" counts 0
    for (const char* lpBold : { "E11", "F11", "E12", "E15" })
        EXPECT_TRUE(d[lpBold].toArray().at(2).toBool()) << lpBold;
    for (const char* lpPlain : { "F12", "A9", "A1" })
        EXPECT_FALSE(d[lpPlain].toArray().at(2).toBool()) << lpPlain;
    // Width 15 (stored padded as 15.71) over the used columns A..G.
    const QJsonObject lcWidths = lcBook["detail"].toObject()["Data"].toObject()["widths"].toObject();
    // The seven equal widths are one range entry, listed under its first column; item 2 is the
    // last column, 7 for G.
    EXPECT_EQ(lcWidths.size(), 1);
    EXPECT_NEAR(lcWidths["A"].toArray().at(0).toDouble(), 15.71, 0.01);
    EXPECT_EQ(lcWidths["A"].toArray().at(2).toInt(), 7);

    const QJsonObject lcDetails = cells(lcBook, "Details");
    EXPECT_EQ(value(lcDetails, "A1"), "Cuvette Id");
    EXPECT_EQ(value(lcDetails, "AF1"), "T3");
    EXPECT_EQ(value(lcDetails, "C2"), "L1");
    EXPECT_EQ(value(lcDetails, "J2"), "6000");
    EXPECT_EQ(lcDetails["J2"].toArray().at(1).toString(), "s");
    EXPECT_EQ(value(lcDetails, "A5"), "N/A");  // read-back record: no cuvette, no numbers
    EXPECT_EQ(value(lcDetails, "O5"), "N/A");
    EXPECT_EQ(lcBook["detail"].toObject()["Details"].toObject()["max_row"].toInt(), 5);
    EXPECT_EQ(lcBook["detail"].toObject()["Details"].toObject()["widths"].toObject()["A"].toArray().at(2).toInt(), 32);

    // Every sheet protected with one salted SHA-512 hash; the password never reaches the log.
    QString lcHash;
    for (const QString lcSheet : { "Data", "Details" })
    {
        const QJsonObject p = lcBook["detail"].toObject()[lcSheet].toObject();
        EXPECT_TRUE(p["protected"].toBool()) << lcSheet.toStdString();
        EXPECT_EQ(p["algorithm"].toString(), "SHA-512");
        EXPECT_EQ(p["spin"].toInt(), 100000);
        EXPECT_EQ(QByteArray::fromBase64(p["salt"].toString().toLatin1()).size(), 16);
        EXPECT_EQ(QByteArray::fromBase64(p["hash"].toString().toLatin1()).size(), 64);
        // The first pass has nothing to compare with. On the second, equal hashes mean that both
        // sheets got the same salt and password; a fresh salt per sheet would give different ones.
        EXPECT_TRUE(lcHash.isEmpty() || lcHash == p["hash"].toString());
        lcHash = p["hash"].toString();
    }
    const QRegularExpression lcUuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    for (const QString& lcLine : gvLog)
        EXPECT_FALSE(lcUuid.match(lcLine).hasMatch()) << lcLine.toStdString();

    // Our reader gives the same detail rows, and resuming gives the same lots.
    tcFileIOExcel lcReader;
    ASSERT_TRUE(lcReader.read(path("WR_W1_1.xlsx")));
    EXPECT_EQ(lcReader.rowCount(), 4);
    EXPECT_EQ(lcReader.columns().value("Lens No."), QStringList({ "1", "2", "7", "N/A" }));
    tcWorkRequest lcResumed(mcDir.path(), "W1", true);
    ASSERT_EQ(lcResumed.lots().keys(), lcWR.lots().keys());
    const tcRecordData* lpBack = lcResumed.lots().value({ "L1", "Refractive Index" })->records().at(1);
    EXPECT_FLOAT_EQ(lpBack->number("Lens RI"), 1.42f);
    EXPECT_FLOAT_EQ(lpBack->number("P4"), 2.0f);
    EXPECT_EQ(lpBack->text("Comment"), "re-seated");
    // L3 was written as "N/A"; as a number that reads back as 0, the value its mean was already
    // counted with.
    EXPECT_EQ(lcResumed.lots().value({ "L3", "Refractive Index" })->records().first()->number("Lens RI"), 0.0f);
}

// In mode 1 the Data sheet still has a block per lot and data type, but the details are one sheet
// per lot.
TEST_F(tcXlsxTest, KvtLotMeasuredAsBothDataTypesSharesOneSheet)
{
    gnAppMode = 1;
    tcWorkRequest lcWR(mcDir.path(), "K", false);
    tcRunContext lcRun = run("L1", "1", 1.40, "Refractive Index");
    lcRun.setCuvetteType(tpCuvetteType());
    lcWR.addRecord(lcRun);
    lcRun = run("L1", "2", 1.42, "Group Index");
    lcRun.setCuvetteType(tpCuvetteType());
    lcWR.addRecord(lcRun);
    ASSERT_TRUE(lcWR.generateExcelReport());
    const QJsonObject lcBook = describeWorkbook(path("WR_K_1.xlsx"));
    ASSERT_EQ(lcBook["sheets"].toArray(), QJsonArray({ "Data", "Details-Lot L1" }));
    const QJsonObject d = cells(lcBook, "Data");
    EXPECT_EQ(value(d, "P8"), "Comment");
    EXPECT_EQ(value(d, "C9"), "2");  // Group Index sorts first
    EXPECT_EQ(d["E9"].toArray().at(1).toString(), "n");
    // 0.125 and 3.375 are exact in binary, so neither float nor double rounds them and the
    // tolerance can be this tight.
    EXPECT_NEAR(d["E9"].toArray().at(0).toString().toDouble(), 0.125, 1e-9);
    EXPECT_NEAR(d["G9"].toArray().at(0).toString().toDouble(), 3.375, 1e-9);
    EXPECT_EQ(value(d, "E10"), "Avg");
    // The Group Index block takes row 9 for its record, 10 to 14 for statistics and 15 as the
    // blank, so the Refractive Index record lands in row 16.
    EXPECT_EQ(value(d, "C16"), "1");
    const QJsonObject lcLot = cells(lcBook, "Details-Lot L1");
    EXPECT_EQ(value(lcLot, "A1"), "Lens Type");
    EXPECT_EQ(value(lcLot, "D2"), "2");
    EXPECT_EQ(value(lcLot, "D3"), "1");
    EXPECT_FALSE(lcLot.contains("A4"));

    tcWorkRequest lcResumed(mcDir.path(), "K", true);
    // Resume builds its lots from the detail sheet, where both records lie together: the two
    // written keys come back as one, with "N/A" for the data type.
    EXPECT_EQ(lcResumed.lots().keys(), QList<tcLotKey>({ { "L1", "N/A" } }));
    const tcRecordData* lpBack = lcResumed.lots().first()->records().first();
    EXPECT_FALSE(lpBack->hasText("Cuvette Id"));
    EXPECT_FALSE(lpBack->hasNumber("Nwait"));
    EXPECT_FLOAT_EQ(lpBack->number("Lens ASag"), 3.375f);
}

TEST_F(tcXlsxTest, EmptyWorkRequestInBothModes)
{
    for (int lnMode : { 0, 1 })
    {
        gnAppMode = lnMode;
        const QString lcName = QString("E%1").arg(lnMode);
        tcWorkRequest lcWR(mcDir.path(), lcName, false);
        ASSERT_TRUE(lcWR.generateExcelReport());
        const QJsonObject lcBook = describeWorkbook(path(QString("WR_%1_1.xlsx").arg(lcName)));
        // Nine cells are fixed: six labels in A1 to A6, then name, time and version in column B.
        // The titles of row 8 add 7 or 16, so 16 cells in mode 0 and 25 in mode 1.
        const QJsonObject d = cells(lcBook, "Data");
        // Labels, name, time and version; empty operator, instrument and date cells hold no value.
        EXPECT_EQ(d.size(), 9 + (lnMode ? 16 : 7)) << lnMode;
        // Mode 0 has its Details sheet with 32 titles even without records. Mode 1 makes a detail
        // sheet per lot, so without lots there is none.
        if (lnMode == 0)
        {
            EXPECT_EQ(lcBook["sheets"].toArray(), QJsonArray({ "Data", "Details" }));
            EXPECT_EQ(cells(lcBook, "Details").size(), 32);
        }
        else
            EXPECT_EQ(lcBook["sheets"].toArray(), QJsonArray({ "Data" }));
        // Nothing to resume from a workbook without detail rows, and no warning.
        tcWorkRequest lcResumed(mcDir.path(), lcName, true);
        EXPECT_TRUE(lcResumed.lots().isEmpty());
        EXPECT_EQ(lcResumed.resumeWarning(), "");
    }
}

// A report takes the lowest free number from 1 up among files of its own extension. With
// WR_N_2.xlsx and WR_N_1.pdf present it is WR_N_1.xlsx: the gap is filled and the PDF does not
// count.
TEST_F(tcXlsxTest, ReportNumbering)
{
    struct tsCase
    {
        QStringList mvExisting;
        const char* mpNext;
    };
    const QList<tsCase> lvCases = { { {}, "WR_N_1.xlsx" },
                                    { { "WR_N_1.xlsx", "WR_N_2.xlsx" }, "WR_N_3.xlsx" },
                                    { { "WR_N_2.xlsx", "WR_N_1.pdf" }, "WR_N_1.xlsx" } };
    for (const tsCase& c : lvCases)
    {
        // A folder per case keeps one case's report from counting in the next.
        QTemporaryDir lcDir;
        for (const QString& lcName : c.mvExisting)
        {
            QFile lcFile(lcDir.filePath(lcName));
            ASSERT_TRUE(lcFile.open(QIODevice::WriteOnly));
        }
        tcWorkRequest lcWR(lcDir.path(), "N", false);
        ASSERT_TRUE(lcWR.generateExcelReport());
        EXPECT_EQ(lcWR.lastReportPath(), lcDir.filePath(c.mpNext));
    }
}

TEST_F(tcXlsxTest, HostileLotsAndCommentsStayIntact)
{
    gnAppMode = 1;
    tcWorkRequest lcWR(mcDir.path(), "H", false);
    // Excel allows 31 characters in a sheet name, forbids some of these signs and ignores case in
    // comparing. The two 37-character lots differ only in the last letter, so cutting both to 31
    // gives the same name; abc and ABC clash without any cutting.
    const QStringList lvLots = { "2018/08", "a-very-long-lot-name-beyond-the-limit", "a-very-long-lot-name-beyond-the-limiT",
                                 "abc", "ABC", "'q'", "[x]:*?\\", "History", "x\x01y" };
    // "_x0041_" is how the file format spells the letter A, so such text must be escaped or it
    // would be read back as A. Control characters need that spelling too, and "=1+2" has to stay
    // text and not become a formula.
    const QStringList lvComments = { "_x0041_", "<5 \u00b5m & clean", "tab\there", "line\nbreak", "\"quoted\", too",
                                     "_x005F_", "ctl\x02", QString(300, 'c'), "=1+2" };
    for (int i = 0; i < lvLots.size(); ++i)
        lcWR.addRecord(runWithComment(lvLots.at(i), QString::number(i), 1.4, "Refractive Index", lvComments.at(i)));
    ASSERT_TRUE(lcWR.generateExcelReport()) << lcWR.reportErrorText().toStdString();
    const QJsonObject lcBook = describeWorkbook(path("WR_H_1.xlsx"));
    const QJsonArray lvSheets = lcBook["sheets"].toArray();
    ASSERT_EQ(lvSheets.size(), 1 + lvLots.size());
    QStringList lvLower;
    for (const QJsonValue& v : lvSheets)
    {
        const QString s = v.toString();
        EXPECT_LE(s.size(), 31) << s.toStdString();
        EXPECT_FALSE(s.startsWith('\'') || s.endsWith('\'')) << s.toStdString();
        EXPECT_FALSE(s.contains(QRegularExpression("[\\[\\]:*?/\\\\]"))) << s.toStdString();
        EXPECT_FALSE(lvLower.contains(s.toLower())) << s.toStdString();
        lvLower.append(s.toLower());
        EXPECT_TRUE(lcBook["detail"].toObject()[s].toObject()["protected"].toBool());
    }
    tcWorkRequest lcResumed(mcDir.path(), "H", true);
    QMap<QString, QString> lvBack;
    // Keyed by the lot read from the cells, since a sheet name may have been cut. QMap is
    // case-sensitive, so abc and ABC stay two entries.
    for (auto it = lcResumed.lots().cbegin(); it != lcResumed.lots().cend(); ++it)
        lvBack.insert(it.key().first, it.value()->records().first()->text("Comment"));
    for (int i = 0; i < lvLots.size(); ++i)
        EXPECT_EQ(lvBack.value(lvLots.at(i)), lvComments.at(i)) << i;
}

TEST_F(tcXlsxTest, UnwritableFolderAndFullDisk)
{
    // A plain file in the folder's place fails with "Not a directory" whoever runs the test;
    // missing write permission would not stop root.
    QFile lcFile(path("plainfile"));
    ASSERT_TRUE(lcFile.open(QIODevice::WriteOnly));
    lcFile.close();
    tcWorkRequest lcWR(path("plainfile/WR_U"), "U", false);
    lcWR.addRecord(run("L1", "1", 1.4));
    EXPECT_FALSE(lcWR.generateExcelReport());
    // The report's text, then the system's reason.
    EXPECT_TRUE(lcWR.reportErrorText().startsWith(
        QString("There was an error generating the Excel file\n\"%1\"\nPlease check the log for details...\nReason: ")
            .arg(path("plainfile/WR_U/WR_U_1.xlsx"))))
        << lcWR.reportErrorText().toStdString();
    EXPECT_TRUE(lcWR.reportErrorText().endsWith("(Not a directory)")) << lcWR.reportErrorText().toStdString();
    tcFileIOExcel lcWriter;
    // On Linux /dev/full can be opened but refuses every write for lack of space, so the failure
    // comes while writing and not on opening.
    EXPECT_FALSE(lcWriter.writeWorkbook("/dev/full", &lcWR));
    EXPECT_FALSE(lcWriter.protectReport(path("missing.xlsx")));
    EXPECT_TRUE(gvLog.filter("No excel file found.").size() >= 1);
}

TEST_F(tcXlsxTest, ProtectionHashRecomputedIndependently)
{
    tcWorkRequest lcWR(mcDir.path(), "P", false);
    ASSERT_TRUE(tcFileIOExcel().writeWorkbook(path("p.xlsx"), &lcWR));
    tcExcelInterface lcExcel;
    // Twice: the second protection replaces the first, it never adds a second element.
    ASSERT_TRUE(lcExcel.protectFile(path("p.xlsx"), "first"));
    // The accented letter checks more than ASCII: the script hashes the password as UTF-16LE, and
    // a conversion that loses or changes the letter gives another hash.
    ASSERT_TRUE(lcExcel.protectFile(path("p.xlsx"), "s3cret\u00e9"));
    // The hash is SHA-512 over salt and password, then hashed again spinCount times with the round
    // number, from 0, appended as four little-endian bytes. The element must also follow
    // sheetData, as the sheet schema orders it. A failed assert ends Python before it prints ok.
    const char* const cpScript = R"PY(
import sys, zipfile, re, hashlib, base64, struct
z = zipfile.ZipFile(sys.argv[1])
for name in ('xl/worksheets/sheet1.xml', 'xl/worksheets/sheet2.xml'):
    xml = z.read(name).decode()
    els = re.findall(r'<sheetProtection [^>]*/>', xml)
    assert len(els) == 1, els
    assert xml.index('</sheetData>') < xml.index('<sheetProtection')
    a = dict(re.findall(r'(\w+)="([^"]*)"', els[0]))
    h = hashlib.sha512(base64.b64decode(a['saltValue']) + sys.argv[2].encode('utf-16-le')).digest()
    for i in range(int(a['spinCount'])):
        h = hashlib.sha512(h + struct.pack('<I', i)).digest()
    assert base64.b64encode(h).decode() == a['hashValue'], name
print('ok')
)PY";
    EXPECT_EQ(runPython(cpScript, { path("p.xlsx"), "s3cret\u00e9" }).trimmed(), "ok");

    // Level 1 names each protected sheet.
    lcExcel.setDebugLevel(1);
    // Cleared so that only the lines of the next call are counted, one per sheet.
    gvLog.clear();
    ASSERT_TRUE(lcExcel.protectFile(path("p.xlsx"), "x"));
    EXPECT_EQ(gvLog.filter("]Portecting sheet").size(), 2);
}

TEST_F(tcXlsxTest, PartlyDamagedWorkbookIsProtectedSheetBySheet)
{
    // Data stays listed in the workbook while its part is taken out. Protection must log sheet 1,
    // go on to sheet 2 and still return true.
    QMap<QString, QByteArray> lvParts = workbookParts({ { "Data", "" }, { "Details", "<row r=\"1\"/>" } });
    lvParts.remove("xl/worksheets/sheet1.xml");
    ASSERT_TRUE(writeZip(path("d.xlsx"), lvParts));
    tcExcelInterface lcExcel;
    EXPECT_TRUE(lcExcel.protectFile(path("d.xlsx"), "pw"));
    EXPECT_EQ(gvLog.filter(QRegularExpression("Sheet 1 is not valid")).size(), 1) << gvLog.join("\n").toStdString();
    const char* const cpScript = "import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "print(z.read('xl/worksheets/sheet2.xml').decode().count('<sheetProtection '))\n";
    EXPECT_EQ(runPython(cpScript, { path("d.xlsx") }).trimmed(), "1");

    // With no sheet listed there is nothing to protect, and the call returns false.
    ASSERT_TRUE(writeZip(path("none.xlsx"), workbookParts({})));
    EXPECT_FALSE(lcExcel.protectFile(path("none.xlsx"), "pw"));
    EXPECT_EQ(gvLog.filter("No sheets found in workbook ").size(), 1);
}
