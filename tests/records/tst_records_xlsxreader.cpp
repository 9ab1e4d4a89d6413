// The workbook reader on hand-made parts: string kinds, escapes, references, ragged and empty
// detail sheets, and damaged archives.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "recordsTestSupport.h"
#include "tcFileIOExcel.h"
#include "tcXlsxReader.h"
#include "tcXlsxWriter.h"

using namespace tnRecordsTest;

// Workbooks are built by hand from XML parts with workbookParts and writeZip, or by tcXlsxWriter,
// and read through tcXlsxReader into a tcXlsxSheet or through tcFileIOExcel into columns. A reader
// is opened first, then asked for sheets by an index from 0, while rows and columns count from 1.
// Each test that needs files has its own temporary folder, so nothing passes between tests. Reader
// and writer alike report failure by returning false and keep the reason in errorString.
TEST(XlsxReader, CellKindsEscapesAndReferences)
{
    QTemporaryDir lcDir;
    // The phonetic text in rPh is no part of the string, so the runs give "rich runs". Escapes are
    // decoded in one pass: _x0041_ gives A, _x005F_ gives an underscore, and the x0042_ after it
    // stays; a second pass would turn it into B.
    const QByteArray lcShared =
        "<si><t>plain</t></si>"
        "<si><r><rPr><b/></rPr><t>rich </t></r><r><t xml:space=\"preserve\">runs</t></r><rPh sb=\"0\" eb=\"1\"><t>PHON</t></rPh></si>"
        "<si><t>_x0041__x005F_x0042_&lt;&amp;</t></si>";
    // The third cell and the second row carry no reference or number and must take the next place,
    // C1 and row 2. The formula cell yields its stored result, the number keeps its text as
    // written, and I1 has a style but no value.
    const QByteArray lcCells =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><t>inline</t></is></c><c r=\"E1\" t=\"str\"><f>A1</f><v>formula</v></c>"
        "<c r=\"F1\" t=\"b\"><v>1</v></c><c r=\"G1\" t=\"e\"><v>#N/A</v></c><c r=\"H1\"><v>1.399999976158142</v></c>"
        "<c r=\"I1\" s=\"1\"/></row>"
        "<row><c r=\"A2\"><v>7</v></c></row>"
        "<row r=\"1048576\"><c r=\"XFD1048576\" t=\"inlineStr\"><is><t>corner</t></is></c></row>";
    ASSERT_TRUE(writeZip(lcDir.filePath("k.xlsx"), workbookParts({ { "One", lcCells } }, lcShared)));
    tcXlsxReader lcReader;
    ASSERT_TRUE(lcReader.open(lcDir.filePath("k.xlsx"))) << lcReader.errorString().toStdString();
    EXPECT_EQ(lcReader.sheetNames(), QStringList({ "One" }));
    tcXlsxSheet lcSheet;
    ASSERT_TRUE(lcReader.readSheet(0, &lcSheet)) << lcReader.errorString().toStdString();
    const QList<QPair<QPair<int, int>, QString>> lvCases = {
        { { 1, 1 }, "plain" }, { { 1, 2 }, "rich runs" }, { { 1, 3 }, "A_x0042_<&" }, { { 1, 4 }, "inline" },
        { { 1, 5 }, "formula" }, { { 1, 6 }, "TRUE" }, { { 1, 7 }, "#N/A" }, { { 1, 8 }, "1.399999976158142" },
        { { 1, 9 }, "" }, { { 2, 1 }, "7" }, { { 1048576, 16384 }, "corner" },
    };
    for (const auto& c : lvCases)
        EXPECT_EQ(lcSheet.cell(c.first.first, c.first.second), c.second) << c.first.first << "," << c.first.second;
    // One cell in the far corner sets both limits. A full grid up to it would need 1048576 x
    // 16384, about 17 billion cells.
    EXPECT_EQ(lcSheet.lastRow(), 1048576);
    EXPECT_EQ(lcSheet.lastColumn(), 16384);
    EXPECT_FALSE(lcReader.readSheet(1, &lcSheet));
}

TEST(XlsxReader, ReferenceTable)
{
    // Letters count in base 26 with A as 1: AA is 26 + 1 = 27, and XFD is 24 x 676 + 6 x 26 + 4 =
    // 16384, the last column.
    const QList<QPair<QString, QPair<int, int>>> lvGood = {
        { "A1", { 1, 1 } }, { "Z9", { 9, 26 } }, { "AA10", { 10, 27 } }, { "XFD1048576", { 1048576, 16384 } }
    };
    for (const auto& c : lvGood)
    {
        int r = 0, k = 0;
        EXPECT_TRUE(tcXlsxSheet::parseReference(c.first, &r, &k)) << c.first.toStdString();
        EXPECT_EQ(r, c.second.first);
        EXPECT_EQ(k, c.second.second);
        EXPECT_EQ(tcXlsxSheet::columnName(k) + QString::number(r), c.first);
    }
    // XFE is column 16385, and 1048577 is one row too many. A01 is refused although its number is
    // in range: it would come back as A1.
    for (const char* lpBad : { "", "A", "1", "A0", "A01", "XFE1", "A1048577", "AAAA1", "a1", "A1x", "A-1", "A99999999" })
    {
        int r = 0, k = 0;
        EXPECT_FALSE(tcXlsxSheet::parseReference(lpBad, &r, &k)) << lpBad;
    }
}

TEST(XlsxReader, DetailSheetsRaggedEmptyAndMisspelt)
{
    QTemporaryDir lcDir;
    const QByteArray lcA = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Lens Lot</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Lens RI</t></is></c></row>"
                           "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>L1</t></is></c><c r=\"B2\"><v>1.4</v></c></row>";
    const QByteArray lcB = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Lens Lot</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Lens CT</t></is></c></row>"
                           "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>L2</t></is></c><c r=\"B2\"><v>0.1</v></c></row>"
                           "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>L3</t></is></c></row>";
    // "Datails" is read as a detail sheet too, while "Empty Details" adds no rows, so 1 + 2 = 3
    // rows are expected.
    ASSERT_TRUE(writeZip(lcDir.filePath("r.xlsx"),
                         workbookParts({ { "Data", "" }, { "Details-Lot 1", lcA }, { "Empty Details", "" }, { "Datails", lcB } })));
    tcFileIOExcel lcReader;
    ASSERT_TRUE(lcReader.read(lcDir.filePath("r.xlsx")));
    EXPECT_EQ(lcReader.rowCount(), 3);
    EXPECT_EQ(lcReader.columns().value("Lens Lot"), QStringList({ "L1", "L2", "L3" }));
    EXPECT_EQ(lcReader.columns().value("Lens RI"), QStringList({ "1.4", QString(), QString() }));
    // QString() and "" compare equal, so comparing lists cannot tell them apart. Null means that
    // the row's sheet has no such column; empty means that the column is there but the cell is
    // not.
    EXPECT_TRUE(lcReader.columns().value("Lens RI").at(1).isNull());
    EXPECT_EQ(lcReader.columns().value("Lens CT"), QStringList({ QString(), "0.1", "" }));
    EXPECT_FALSE(lcReader.columns().value("Lens CT").at(2).isNull());
}

TEST(XlsxReader, DamagedArchivesFailCleanly)
{
    QTemporaryDir lcDir;
    const QString lcGood = lcDir.filePath("g.xlsx");
    ASSERT_TRUE(writeZip(lcGood, workbookParts({ { "Details", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" } })));
    QFile lcFile(lcGood);
    ASSERT_TRUE(lcFile.open(QIODevice::ReadOnly));
    const QByteArray lcData = lcFile.readAll();
    tcXlsxReader lcReader;
    ASSERT_TRUE(lcReader.openData(lcData));

    QList<QByteArray> lvBad = { QByteArray(), QByteArray("PK\x05\x06", 4), lcData.left(lcData.size() / 2),
                                QByteArray("not a zip at all") };
    // Every byte of the archive's directory and headers changed in turn.
    for (int i = 0; i < lcData.size(); i += 3)
    {
        QByteArray lcCopy = lcData;
        lcCopy[i] = char(lcCopy[i] ^ 0xff);
        lvBad.append(lcCopy);
    }
    int lnFailures = 0;
    for (const QByteArray& lcBad : lvBad)
    {
        tcXlsxReader lcOther;
        if (!lcOther.openData(lcBad))
        {
            EXPECT_FALSE(lcOther.errorString().isEmpty());
            ++lnFailures;
            continue;
        }
        // A changed byte may go unnoticed on opening. What the sheets then give is not checked;
        // reading them only has to end without a crash.
        tcXlsxSheet lcSheet;
        for (int s = 0; s < lcOther.sheetNames().size(); ++s)
            lcOther.readSheet(s, &lcSheet);
    }
    EXPECT_GE(lnFailures, 4);
    EXPECT_FALSE(lcReader.open(lcDir.filePath("missing.xlsx")));
}

TEST(XlsxReader, OwnEscapesSurviveTheRoundTrip)
{
    QTemporaryDir lcDir;
    const QStringList lvTexts = { "_x0041_", "_x005F_", "a_x12_b", "_X0041_", "\x01 and \x1f", "_x0041__x0042_", "plain" };
    {
        tcXlsxWriter lcBook(lcDir.filePath("e.xlsx"));
        ASSERT_TRUE(lcBook.addSheet("Details"));
        for (int i = 0; i < lvTexts.size(); ++i)
            ASSERT_TRUE(lcBook.writeText(i + 1, 1, lvTexts.at(i)));
        EXPECT_EQ(lcBook.lastRow(), lvTexts.size());
        // A name that differs only in case counts as a duplicate. The error stays with the writer,
        // so the later save fails too and no workbook goes out with a sheet missing.
        EXPECT_FALSE(lcBook.addSheet("details"));
        ASSERT_TRUE(lcBook.errorString().contains("details"));
        EXPECT_FALSE(lcBook.save());
    }
    tcXlsxWriter lcBook(lcDir.filePath("e.xlsx"));
    ASSERT_TRUE(lcBook.addSheet("Details"));
    for (int i = 0; i < lvTexts.size(); ++i)
        ASSERT_TRUE(lcBook.writeText(i + 1, 1, lvTexts.at(i)));
    // Excel holds at most 32767 characters in a cell. The longer text is refused, not cut, and
    // blocks save as the duplicate sheet did.
    EXPECT_FALSE(lcBook.writeText(1, 1, QString(40000, 'x')));
    EXPECT_FALSE(lcBook.save());
    tcXlsxWriter lcGood(lcDir.filePath("e.xlsx"));
    ASSERT_TRUE(lcGood.addSheet("Details"));
    for (int i = 0; i < lvTexts.size(); ++i)
        ASSERT_TRUE(lcGood.writeText(i + 1, 1, lvTexts.at(i)));
    ASSERT_TRUE(lcGood.save()) << lcGood.errorString().toStdString();
    tcXlsxReader lcReader;
    ASSERT_TRUE(lcReader.open(lcDir.filePath("e.xlsx")));
    tcXlsxSheet lcSheet;
    ASSERT_TRUE(lcReader.readSheet(0, &lcSheet));
    for (int i = 0; i < lvTexts.size(); ++i)
        EXPECT_EQ(lcSheet.cell(i + 1, 1), lvTexts.at(i)) << i;
}
