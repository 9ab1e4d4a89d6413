// Work-request model: records, lots and their statistics, the header, and resuming from
// workbooks written by an independent writer (openpyxl).
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "recordsTestSupport.h"
#include "tcLotData.h"
#include "tcRecordData.h"
#include "tcWorkRequest.h"

using namespace tnRecordsTest;

namespace
{
// Checks how runs and workbook columns become records filed into lots, and what the lots, the
// header and a resumed work request then report. Model tests use a dummy path and pass false as
// the last constructor argument. The resume test passes true on a temporary directory of workbooks
// made by a Python script. There the lots are loaded during construction, so the files and their
// modification times must be set before the work request is created. Results are read back through
// lots(), a map keyed by lot and data type, and through the header getters.
tcRecordData* recordWithRI(const QString& acLot, const char* apRI)
{
    auto* lpRecord = new tcRecordData;
    lpRecord->setText("Lens Lot", acLot);
    // A null value leaves "Lens RI" unset instead of storing 0, which is the case the statistics
    // table needs.
    if (apRI)
        lpRecord->setNumber("Lens RI", QString(apRI).toFloat());
    return lpRecord;
}
} // namespace

TEST(RecordsModel, LotStatisticsTable)
{
    struct tsCase
    {
        std::vector<const char*> mvValues;  // nullptr: record without "Lens RI"
        float mnMean, mnStd, mnMax, mnMin;
    };
    // The deviation is the sample one, divided by n - 1: 1.40 and 1.42 lie 0.01 either side of
    // 1.41, so it is sqrt(0.0002 / 1) = 0.0141421. A single record gives 0. A record without "Lens
    // RI" still counts, as 0: 1.42 and 0 give mean 0.71, deviation sqrt(1.0082) = 1.00409 and
    // minimum 0.
    const std::vector<tsCase> lvCases = {
        { { "1.40123" }, 1.40123f, 0.0f, 1.40123f, 1.40123f },
        { { "1.40", "1.42" }, 1.41f, 0.0141421f, 1.42f, 1.40f },
        { { "1.42", nullptr }, 0.71f, 1.00409f, 1.42f, 0.0f },
        { { "1.5", "1.3", "1.4" }, 1.4f, 0.1f, 1.5f, 1.3f },
    };
    for (const tsCase& c : lvCases)
    {
        tcLotData lcLot;
        for (const char* v : c.mvValues)
            lcLot.appendRecord(recordWithRI("L1", v));
        lcLot.updateStatistics();
        EXPECT_NEAR(lcLot.mean(), c.mnMean, 1e-5);
        EXPECT_NEAR(lcLot.std(), c.mnStd, 1e-5);
        EXPECT_FLOAT_EQ(lcLot.max(), c.mnMax);
        EXPECT_FLOAT_EQ(lcLot.min(), c.mnMin);
    }
    // Without records the mean has to be 0, not the NaN of a division by zero.
    tcLotData lcEmpty;
    lcEmpty.updateStatistics();
    EXPECT_EQ(lcEmpty.mean(), 0.0f);
}

TEST(RecordsModel, RecordTextsAndNumbers)
{
    tcRecordData lcRecord;
    lcRecord.setText("Comment", "");
    lcRecord.setText("Lens Lot", "A1");
    // Numbers print with six significant digits and no trailing zeros, so 0.08f hides its float
    // error and 123456789 shortens to 1.23457e+08.
    const QList<QPair<float, QString>> lvNumbers = {
        { 1.5f, "1.5" }, { 1.40123f, "1.40123" }, { 0.08f, "0.08" }, { 1e-07f, "1e-07" }, { 0.0f, "0" }, { 123456789.0f, "1.23457e+08" }
    };
    for (const auto& n : lvNumbers)
    {
        lcRecord.setNumber("X", n.first);
        EXPECT_EQ(lcRecord.numberText("X"), n.second);
    }
    // An absent number shows as "N/A" but has the value 0, so the value alone can't tell a missing
    // key from a stored 0.
    EXPECT_EQ(lcRecord.numberText("Lens RI"), "N/A");
    EXPECT_EQ(lcRecord.number("Lens RI"), 0.0f);
    // A text set to "" reads back as "N/A", just like "Operator", which was never set.
    EXPECT_EQ(lcRecord.text("Comment"), "N/A");
    EXPECT_EQ(lcRecord.text("Operator"), "N/A");
    EXPECT_EQ(lcRecord.text("Lens Lot"), "A1");
}

TEST(RecordsModel, NumericKeysBySubstring)
{
    // A key is numeric unless it contains one of the text names, matched anywhere and with case:
    // "Old Operator" is text, but "lens lot" is numeric. The dot counts too, as "Lens No." is text
    // and "Lens No" is not. An unknown or empty key falls through to numeric.
    const QList<QPair<QString, bool>> lvCases = {
        { "Lens RI", true },       { "Nwait", true },      { "T3", true },           { "Lens Lot", false },
        { "Lens Type", false },    { "Old Operator", false }, { "Date/Time x", false }, { "lens lot", true },
        { "Cuvette Id", false },   { "Lens No.", false },  { "Lens No", true },       { "", true },
    };
    for (const auto& c : lvCases)
        EXPECT_EQ(tcRecordData::isNumericKey(c.first), c.second) << c.first.toStdString();
}

TEST(RecordsModel, RunsFileIntoLotsByLotAndDataType)
{
    tcWorkRequest lcWR("/nonexistent", "W1", false);
    EXPECT_TRUE(lcWR.created().isEmpty());
    EXPECT_TRUE(lcWR.addRecord(run("L2", "1", 1.40)));
    EXPECT_TRUE(lcWR.addRecord(run("L1", "2", 1.41, "Refractive Index")));
    EXPECT_TRUE(lcWR.addRecord(run("L1", "3", 1.42, "Group Index")));
    tcRunContext lcNoResult = run("L3", "4", 1.0);
    // A run whose final result is empty is refused, and the lot count of 3 below confirms that no
    // "L3" lot was left behind.
    lcNoResult.setFinalResult(tpMeasurement());
    EXPECT_FALSE(lcWR.addRecord(lcNoResult));

    const auto lvLots = lcWR.lots();
    ASSERT_EQ(lvLots.size(), 3);
    // Keys sort by lot and then by data type, whatever the order of adding: L2 went in first but
    // comes last. L1 appears twice because its two runs differ in data type.
    const QList<tcLotKey> lvExpected = { { "L1", "Group Index" }, { "L1", "Refractive Index" }, { "L2", "Refractive Index" } };
    EXPECT_EQ(lvLots.keys(), lvExpected);

    tcRecordData* lpRecord = lvLots.value({ "L2", "Refractive Index" })->records().first();
    EXPECT_EQ(lpRecord->text("Cuvette Id"), "C10");
    EXPECT_EQ(lpRecord->text("Lens Type"), "Soft-A");
    EXPECT_EQ(lpRecord->text("Lens Name"), "Lens L2");
    EXPECT_EQ(lpRecord->text("Date/Time"), "08-02-2018 09:15:04");
    EXPECT_EQ(lpRecord->text("Comment"), "N/A");
    EXPECT_FLOAT_EQ(lpRecord->number("Lens RI"), 1.40f);
    EXPECT_FLOAT_EQ(lpRecord->number("Nwait"), 6000.0f);
    EXPECT_FLOAT_EQ(lpRecord->number("Lens ASag"), 3.375f);
    EXPECT_FLOAT_EQ(lpRecord->number("P4"), 2.0f);
    EXPECT_FLOAT_EQ(lpRecord->number("A1"), 1001.0f);
    // Temperatures in ascending channel order: channels 4..7.
    EXPECT_FLOAT_EQ(lpRecord->number("T0"), 24.0f);
    // The T keys count from 0 regardless of the channel number, so channel 7 ends up in T3.
    EXPECT_FLOAT_EQ(lpRecord->number("T3"), 27.0f);
    // The exact total of 27 makes the test fail when a numeric key is added or dropped, even one
    // not checked above.
    EXPECT_EQ(lpRecord->numbers().size(), 4 + 5 + 10 + 4 + 4);
    EXPECT_EQ(lvLots.value({ "L2", "Refractive Index" })->lensType(), "Soft-A");
}

TEST(RecordsModel, MissingPeaksTemperaturesAndTypes)
{
    tcWorkRequest lcWR("/nonexistent", "W1", false);
    tcRunContext lcRun = run("K1", "1", 0.0);
    lcRun.setCuvetteType(tpCuvetteType());
    lcRun.setLensType(tpLensType());
    // This replaces the result that run() made with one holding fewer peaks and temperatures.
    lcRun.setFinalResult(finalResult(1.4, 3, 2));
    ASSERT_TRUE(lcWR.addRecord(lcRun));
    tcRecordData* lpRecord = lcWR.lots().first()->records().first();
    // Missing types leave their text keys unset, so hasText is asked here; text() would return
    // "N/A" and hide the difference.
    EXPECT_FALSE(lpRecord->hasText("Cuvette Id"));
    EXPECT_FALSE(lpRecord->hasText("Lens Type"));
    // Missing peaks and temperatures are handled the other way round from missing texts: the key
    // exists and holds 0.
    EXPECT_TRUE(lpRecord->hasNumber("P3"));
    EXPECT_EQ(lpRecord->number("P3"), 0.0f);
    EXPECT_EQ(lpRecord->number("A4"), 0.0f);
    EXPECT_FLOAT_EQ(lpRecord->number("T1"), 27.0f);
    EXPECT_EQ(lpRecord->number("T2"), 0.0f);
    EXPECT_EQ(lcWR.lots().first()->lensType(), "");
}

TEST(RecordsModel, HeaderKeepsDistinctOperators)
{
    tcWorkRequest lcWR("/nonexistent", "W1", false);
    for (const char* lpName : { "ann", "bob", "ann", "Ann", "" })
        lcWR.updateHeader(run("L", "1", 1.4, "Refractive Index", lpName));
    // Names are kept in order of first appearance and compared with case, so "Ann" joins "ann".
    // The repeated "ann" and the empty name add nothing: five updates leave three operators.
    EXPECT_EQ(lcWR.operators(), QStringList({ "ann", "bob", "Ann" }));
    EXPECT_EQ(lcWR.operatorsString(), "ann,bob,Ann");
    EXPECT_EQ(lcWR.operatorAt(1), "bob");
    // An index past the end gives an empty string.
    EXPECT_EQ(lcWR.operatorAt(7), "");
    EXPECT_EQ(lcWR.softwareVersion(), "2018.8.2");
    EXPECT_EQ(lcWR.instrumentId(), "QR-0042");
    EXPECT_EQ(lcWR.calibrationDate(), "2019-01-31");
    const QDateTime lcCreated = QDateTime::fromString(lcWR.created(), "dd MMM yyyy hh:mm:ss a");
    EXPECT_TRUE(lcCreated.isValid()) << lcWR.created().toStdString();
}

TEST(RecordsModel, ColumnsReadBackBecomeRecords)
{
    tcWorkRequest lcWR("/nonexistent", "W1", false);
    // A KVT workbook: no "Data Type"; "Operator" holds "N/A"; the last column is short.
    QMap<QString, QStringList> lvColumns;
    lvColumns.insert("Lens Lot", { "K1", "K1", "K2" });
    lvColumns.insert("Operator", { "ann", "N/A", "ann" });
    lvColumns.insert("Lens RI", { "1.4", "N/A", "1e-07" });
    lvColumns.insert("T0", { "21.5" });
    lvColumns.insert("Lens CT", { "0.1", QString(), "0.3" });
    // The 3 is the number of rows. "T0" has one entry, so only the first row gets that key.
    lcWR.loadColumns(lvColumns, 3);
    const auto lvLots = lcWR.lots();
    // Without a "Data Type" column the second half of the lot key becomes "N/A".
    ASSERT_EQ(lvLots.keys(), QList<tcLotKey>({ { "K1", "N/A" }, { "K2", "N/A" } }));
    const QList<tcRecordData*> lvK1 = lvLots.value({ "K1", "N/A" })->records();
    ASSERT_EQ(lvK1.size(), 2);
    EXPECT_FLOAT_EQ(lvK1.at(0)->number("T0"), 21.5f);
    EXPECT_FALSE(lvK1.at(1)->hasNumber("T0"));
    // A cell reading "N/A" creates the number with value 0, while the null cell under "Lens CT"
    // creates no key at all.
    EXPECT_TRUE(lvK1.at(1)->hasNumber("Lens RI"));
    EXPECT_EQ(lvK1.at(1)->number("Lens RI"), 0.0f);
    EXPECT_FALSE(lvK1.at(1)->hasNumber("Lens CT"));
    EXPECT_FLOAT_EQ(lvLots.value({ "K2", "N/A" })->records().first()->number("Lens RI"), 1e-07f);
    // "N/A" read from a column is kept as an operator name like any other.
    EXPECT_EQ(lcWR.operators(), QStringList({ "ann", "N/A" }));
}

namespace
{
// Writes a workbook with openpyxl: a "Data" sheet and one details sheet of (lot, operator, RI) rows.
void writeWorkbook(const QString& acPath, const QString& acSheet, const QStringList& avLots)
{
    // Arguments are the path, the sheet name and then the lots, one row each. The RI is written as
    // the string '1.4', not as a numeric cell.
    const QString lcScript =
        "import sys, openpyxl\n"
        "wb = openpyxl.Workbook(); wb.active.title = 'Data'\n"
        "ws = wb.create_sheet(sys.argv[2])\n"
        "ws.append(['Lens Lot', 'Data Type', 'Operator', 'Lens RI'])\n"
        "for lot in sys.argv[3:]: ws.append([lot, 'Refractive Index', 'ann', '1.4'])\n"
        "wb.save(sys.argv[1])\n";
    // Empty output means the script succeeded. A failing ASSERT leaves only this helper, and the
    // calling test carries on.
    ASSERT_EQ(runPython(lcScript, QStringList{ acPath, acSheet } + avLots), "");
}

void setAge(const QString& acPath, int anSecondsAgo)
{
    QFile lcFile(acPath);
    // ReadWrite opens the file without truncating it, so the workbook's content survives the
    // change of its time.
    ASSERT_TRUE(lcFile.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lcFile.setFileTime(QDateTime::currentDateTime().addSecs(-anSecondsAgo), QFileDevice::FileModificationTime));
}

QStringList lotNames(const tcWorkRequest& arWR)
{
    QStringList lvNames;
    for (const tcLotKey& k : arWR.lots().keys())
        lvNames.append(k.first);
    return lvNames;
}
} // namespace

TEST(RecordsModel, ResumeTakesNewestReadableWorkbook)
{
    QTemporaryDir lcDir;
    const QString d = lcDir.path();
    struct tsCase
    {
        const char* mpName;
        QStringList mvExpectedLots;
        bool mbWarning;
    };
    writeWorkbook(d + "/WR_W1_1.xlsx", "Details", { "OLD" });
    setAge(d + "/WR_W1_1.xlsx", 300);
    // The sheet is named "Datails" here, and its lots must be loaded just like those of a
    // "Details" sheet.
    writeWorkbook(d + "/WR_W1_2.xlsx", "Datails", { "MID", "MID2" });
    setAge(d + "/WR_W1_2.xlsx", 200);
    writeWorkbook(d + "/WR_W1_3.XLSX", "Details", { "CAPS" });   // suffix in capitals: not taken
    writeWorkbook(d + "/WR_W2_1.xlsx", "Details", { "OTHER" });  // another work request
    {
        tcWorkRequest lcWR(d, "W1", true);
        EXPECT_EQ(lotNames(lcWR), QStringList({ "MID", "MID2" }));
        EXPECT_EQ(lcWR.resumeWarning(), "");
        EXPECT_EQ(lcWR.operators(), QStringList({ "ann" }));
    }
    // A newer, truncated workbook is skipped with a warning; the next-newest is read.
    QFile lcBroken(d + "/WR_W1_4.xlsx");
    ASSERT_TRUE(lcBroken.open(QIODevice::WriteOnly));
    QFile lcGood(d + "/WR_W1_2.xlsx");
    ASSERT_TRUE(lcGood.open(QIODevice::ReadOnly));
    // The first 700 bytes lack the directory that a zip archive keeps at its end, so the file
    // can't be opened as a workbook. Just written, it is also the newest candidate.
    lcBroken.write(lcGood.readAll().left(700));
    lcBroken.close();
    {
        tcWorkRequest lcWR(d, "W1", true);
        EXPECT_EQ(lotNames(lcWR), QStringList({ "MID", "MID2" }));
        EXPECT_TRUE(lcWR.resumeWarning().contains("WR_W1_4.xlsx")) << lcWR.resumeWarning().toStdString();
    }
    // Newest by modification time, not by number.
    setAge(d + "/WR_W1_4.xlsx", 400);
    // Ages are now 300 s for _1, 400 s for _4 and 500 s for _2, so _1 wins despite the lowest
    // number.
    setAge(d + "/WR_W1_2.xlsx", 500);
    {
        tcWorkRequest lcWR(d, "W1", true);
        EXPECT_EQ(lotNames(lcWR), QStringList({ "OLD" }));
    }
    // Finding no workbook for the number is a normal start, not a reason for a warning.
    tcWorkRequest lcNone(d, "W9", true);
    EXPECT_TRUE(lcNone.lots().isEmpty());
    EXPECT_EQ(lcNone.resumeWarning(), "");
}
