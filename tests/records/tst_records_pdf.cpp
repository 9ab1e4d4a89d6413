// PDF reports read back with pdftotext and pdfinfo.
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "readBackTools.h"
#include "recordsTestSupport.h"
#include "tcFileIOPdf.h"
#include "tcRecordData.h"
#include "tcUrlRecorder.h"
#include "tcVerifiedFile.h"
#include "tcWorkRequest.h"
#include "testWait.h"
#include "tcSettings.h"

using namespace tnRecordsTest;

namespace
{
// Generates PDF reports from work requests and checks them through the text and page count that
// command-line tools extract. Each fixture test fills a work request in its own temporary
// directory, writes the report and reads single pages back, while a recorder collects the files
// passed to the viewer. Reports are named WR_, the work request number, a running number and .pdf,
// so tests can predict the path. One plain test feeds byte strings straight to the check for a
// complete PDF ending, and the last test also writes a workbook to compare the calibration date.
int pageCount(const QString& acPdf)
{
    // Output without a page line gives -1, which fails the page count checks instead of passing
    // for an empty report.
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(runTool("pdfinfo", { acPdf }));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pageText(const QString& acPdf, int anPage)
{
    const QString n = QString::number(anPage);
    // Equal first and last page limit the output to one page, and "-" sends it to standard output.
    // With -layout the cells of a table row stay on one text line.
    return runTool("pdftotext", { "-layout", "-f", n, "-l", n, acPdf, "-" });
}

class tcPdfTest : public ::testing::Test
{
protected:
    // The fixture is built anew for each test, so report numbers start at 1 again every time.
    QTemporaryDir mcDir;
    tcUrlRecorder mcOpened;   // the files handed to the desktop's viewer
};
} // namespace

TEST_F(tcPdfTest, LongReportRepeatsHeaderAndNumbersPages)
{
    tcWorkRequest lcWR(mcDir.path(), "W1", false);
    lcWR.updateHeader(run("L", "1", 1.4, "Refractive Index", "ann"));
    for (int i = 0; i < 300; ++i)
    {
        // Padding to four digits keeps one serial from being part of another: "N1" would also be
        // found in "N10", but "N0001" is not in "N0010". The count of exactly one per serial below
        // relies on this.
        tcRunContext lcRun = run(i < 150 ? "LA" : "LB", QString("N%1").arg(i, 4, 10, QChar('0')), 1.4 + i * 1e-4);
        // Every seventh row gets a wrapping comment, so row heights differ and page breaks fall at
        // uneven places.
        lcRun.finalResult()->setComment(i % 7 == 0 ? "a longer comment that wraps over more than one line of its cell" : "");
        lcWR.addRecord(lcRun);
    }
    ASSERT_TRUE(lcWR.generatePdfReport()) << lcWR.reportErrorText().toStdString();
    const QString lcPdf = mcDir.filePath("WR_W1_1.pdf");
    // The finished report is passed to the viewer exactly once.
    EXPECT_EQ(mcOpened.mvUrls, QList<QUrl>({ QUrl::fromLocalFile(lcPdf) }));
    const int lnPages = pageCount(lcPdf);
    ASSERT_GT(lnPages, 3);
    QString lcAll;
    const QString lcDate = QDate::currentDate().toString("dd MMM yyyy");
    for (int p = 1; p <= lnPages; ++p)
    {
        const QString lcText = pageText(lcPdf, p);
        EXPECT_TRUE(lcText.contains("QUOR V2018.8.2 Report")) << p;
        EXPECT_TRUE(lcText.contains("WR# W1")) << p;
        EXPECT_TRUE(lcText.contains(lcDate)) << p;
        EXPECT_EQ(lcText.count(QRegularExpression("Page \\d+")), 1) << p;
        EXPECT_TRUE(lcText.contains(QString("Page %1").arg(p))) << p;
        lcAll += lcText;
    }
    // Each serial must appear once over all pages, which shows that no row is lost or printed
    // twice at a page break.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(lcAll.count(QString("N%1").arg(i, 4, 10, QChar('0'))), 1) << i;
    // The lot title is not repeated when the lot runs on to further pages, unlike the page header.
    EXPECT_EQ(lcAll.count("LOT LA"), 1);
    EXPECT_EQ(lcAll.count("Operator Signature"), 1);
    EXPECT_TRUE(lcAll.contains("[ann]"));
    EXPECT_LT(lcAll.indexOf("LOT LA"), lcAll.indexOf("LOT LB"));
    EXPECT_LT(lcAll.indexOf("LOT LB"), lcAll.indexOf("Reviewer Signature"));
}

TEST_F(tcPdfTest, EmptyAndTwoOperatorReports)
{
    tcWorkRequest lcEmpty(mcDir.path(), "E", false);
    ASSERT_TRUE(lcEmpty.generatePdfReport());
    const QString lcEmptyPdf = mcDir.filePath("WR_E_1.pdf");
    EXPECT_EQ(pageCount(lcEmptyPdf), 1);
    // simplified() reduces the runs of spaces left by the layout to one, so a label and its value
    // can be matched as one phrase.
    const QString lcText = pageText(lcEmptyPdf, 1).simplified();
    EXPECT_TRUE(lcText.contains("Operator N/A")) << lcText.toStdString();
    EXPECT_TRUE(lcText.contains("Instrument ID N/A"));
    // Operator signature lines follow the operators in the header; with none, only the reviewer's
    // remains.
    EXPECT_FALSE(lcText.contains("Operator Signature"));
    EXPECT_TRUE(lcText.contains("Reviewer Signature"));
    EXPECT_TRUE(lcText.contains("(for GxP only)"));

    tcWorkRequest lcTwo(mcDir.path(), "T", false);
    lcTwo.updateHeader(run("L", "1", 1.4, "Refractive Index", "ann"));
    lcTwo.updateHeader(run("L", "1", 1.4, "Refractive Index", "bob"));
    // A handmade record without any numbers goes in through insertRecord, as addRecord takes a
    // run.
    auto* lpNoRI = new tcRecordData;
    lpNoRI->setText("Lens Lot", "L9");
    lpNoRI->setText("Lens No.", "77");
    lcTwo.insertRecord(lpNoRI);
    ASSERT_TRUE(lcTwo.generatePdfReport());
    const QString lcTwoText = pageText(mcDir.filePath("WR_T_1.pdf"), 1).simplified();
    EXPECT_EQ(lcTwoText.count("Operator Signature"), 2);
    EXPECT_LT(lcTwoText.indexOf("[ann]"), lcTwoText.indexOf("[bob]"));
    EXPECT_LT(lcTwoText.indexOf("[bob]"), lcTwoText.indexOf("Reviewer Signature"));
    // Missing numbers print as "N/A" in the row, yet the average below is 0 because the lot
    // statistics count a missing RI as 0.
    EXPECT_TRUE(lcTwoText.contains("77 N/A N/A N/A")) << lcTwoText.toStdString();
    EXPECT_TRUE(lcTwoText.contains("Avg 0")) << lcTwoText.toStdString();
    EXPECT_TRUE(lcTwoText.contains("Operator ann,bob"));
}

TEST_F(tcPdfTest, HostileTextsArePrintedAsText)
{
    // The number already contains "&amp;", which must come out unchanged: printing "&" would mean
    // that the text was read as markup.
    tcWorkRequest lcWR(mcDir.path(), "<i>W&amp;</i>", false);
    lcWR.updateHeader(run("L", "1", 1.4, "Refractive Index", "<b>eve</b>"));
    tcRunContext lcRun = run("<table>", "<td>9", 1.4);
    lcRun.finalResult()->setComment("<5 \u00b5m & clean</td></tr></table>");
    lcWR.addRecord(lcRun);
    // The writer is called with a path of its own because this number contains a slash, which
    // would act as a directory separator in a file name built from it.
    tcFileIOPdf lcWriter;
    ASSERT_TRUE(lcWriter.write(mcDir.filePath("h.pdf"), &lcWR));
    const QString lcText = pageText(mcDir.filePath("h.pdf"), 1);
    for (const char* lpLiteral : { "WR# <i>W&amp;</i>", "LOT <table>", "<td>9", "<5 \u00b5m & clean</td></tr></table>", "[<b>eve</b>]" })
        EXPECT_TRUE(lcText.contains(QString::fromUtf8(lpLiteral))) << lpLiteral << "\n" << lcText.toStdString();
}

TEST_F(tcPdfTest, NumberingAndFailures)
{
    // Existing workbooks must not use up PDF numbers: with _1.xlsx and _2.xlsx present, the first
    // PDF is still _1.
    for (const char* lpName : { "WR_N_1.xlsx", "WR_N_2.xlsx" })
    {
        QFile lcFile(mcDir.filePath(lpName));
        ASSERT_TRUE(lcFile.open(QIODevice::WriteOnly));
    }
    tcWorkRequest lcWR(mcDir.path(), "N", false);
    ASSERT_TRUE(lcWR.generatePdfReport());
    EXPECT_EQ(lcWR.lastReportPath(), mcDir.filePath("WR_N_1.pdf"));
    ASSERT_TRUE(lcWR.generatePdfReport());
    EXPECT_EQ(lcWR.lastReportPath(), mcDir.filePath("WR_N_2.pdf"));

    QFile lcFile(mcDir.filePath("plainfile"));
    ASSERT_TRUE(lcFile.open(QIODevice::WriteOnly));
    lcFile.close();
    // Drops the two reports opened above, so that the empty list below proves the failed one was
    // never passed on.
    mcOpened.mvUrls.clear();
    // The directory lies beneath a regular file, so it can't be created and the system's reason is
    // "Not a directory".
    tcWorkRequest lcBad(mcDir.filePath("plainfile/WR_U"), "U", false);
    EXPECT_FALSE(lcBad.generatePdfReport());
    EXPECT_EQ(lcBad.reportErrorText(), QString("There was an error generating the PDF report\n\"%1\"\nPlease check the log for details...\n"
                                               "Reason: Not a directory")
                                           .arg(mcDir.filePath("plainfile/WR_U/WR_U_1.pdf")));
    EXPECT_TRUE(mcOpened.mvUrls.isEmpty());
    // A device of that name is never written over (the writer replaces regular files only).
    tcFileIOPdf lcWriter;
    EXPECT_FALSE(lcWriter.write("/dev/full", &lcWR));
    EXPECT_TRUE(lcWriter.errorText().contains("not a regular file")) << lcWriter.errorText().toStdString();
    // The path must still be no regular file, meaning the write did not put a new file in its
    // place.
    EXPECT_FALSE(QFileInfo("/dev/full").isFile());
}

// The end of a PDF as the check of a written report reads it: only a file that ends with the
// offset of its cross-reference and "%%EOF" counts as complete.
TEST(PdfEnd, OnlyAFileEndingWithItsCrossReferenceOffsetIsComplete)
{
    // The result is the number after the last startxref, provided that %%EOF ends the data;
    // otherwise it is -1. Blanks and either line ending are accepted around the number. With an
    // update appended, 99 wins over the earlier 10, while text after the final marker or a missing
    // number gives -1.
    const struct { const char* mpTail; qint64 mnOffset; } lvCases[] = {
        { "trailer\n<< /Size 25 >>\nstartxref\n18558 \n%%EOF\n", 18558 },
        { "startxref\r\n42\r\n%%EOF", 42 },
        { "startxref\n10\n%%EOF\nxref\nstartxref\n99\n%%EOF\n", 99 },   // an update appended
        { "startxref\n18558 \n%%EO", -1 },                                  // cut short
        { "startxref\n185", -1 },
        { "startxref\n%%EOF\n", -1 },
        { "startxref\n12\n%%EOF\ngarbage", -1 },
        { "no end at all", -1 },
    };
    for (const auto& c : lvCases)
        EXPECT_EQ(tcVerifiedFile::crossReferenceOffset(QByteArray(c.mpTail)), c.mnOffset) << c.mpTail;
}

// The summary says when the report was written (not when the last run started), and the
// calibration due date of the runs, or the instrument's from the settings when they had none.
TEST_F(tcPdfTest, SummaryTellsWhenTheReportWasWrittenAndTheCalibrationDueDate)
{
    auto lfGenerated = [](const QString& acPdf) {
        const QRegularExpressionMatch m =
            QRegularExpression("Report Generated\\s+(\\d\\d \\w{3} \\d{4} \\d\\d:\\d\\d:\\d\\d [AaPp][Mm])").match(pageText(acPdf, 1));
        // A missing line and an unparsable time both give an invalid QDateTime, so one isValid()
        // check covers both.
        return m.hasMatch() ? QDateTime::fromString(m.captured(1), "dd MMM yyyy hh:mm:ss a") : QDateTime();
    };
    getSettings()->setValue("instrument/calibDate", "Mon Dec 31 2029");
    tcWorkRequest lcRun(mcDir.path(), "G", false);
    lcRun.updateHeader(run("L", "1", 1.4));   // calibration due date "2019-01-31"
    const QString lcHeaderTime = lcRun.created();
    // The report is written in a later second than the run started.
    ASSERT_TRUE(waitUntil([&] { return tcWorkRequest::timeText(QDateTime::currentDateTime()) != lcHeaderTime; }, 5000));
    // The second of slack makes up for the dropped fraction: a report started at 04.5 s and
    // written at 04.7 s prints 04, which is before the real start.
    const QDateTime lcBefore = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(lcRun.generatePdfReport());
    const QDateTime lcAfter = QDateTime::currentDateTime().addSecs(1);
    const QDateTime lcGenerated = lfGenerated(mcDir.filePath("WR_G_1.pdf"));
    ASSERT_TRUE(lcGenerated.isValid()) << pageText(mcDir.filePath("WR_G_1.pdf"), 1).toStdString();
    EXPECT_NE(tcWorkRequest::timeText(lcGenerated), lcHeaderTime);
    EXPECT_TRUE(lcGenerated >= lcBefore && lcGenerated <= lcAfter) << lcGenerated.toString().toStdString();
    // The settings hold another date at this point, so this shows that the date of a run takes
    // precedence.
    EXPECT_TRUE(pageText(mcDir.filePath("WR_G_1.pdf"), 1).simplified().contains("Calibration Due Date 2019-01-31"));

    // No run since the work request was made: the instrument's date in the settings, in both reports.
    tcWorkRequest lcNew(mcDir.path(), "H", false);
    ASSERT_TRUE(lcNew.generatePdfReport());
    EXPECT_TRUE(pageText(mcDir.filePath("WR_H_1.pdf"), 1).simplified().contains("Calibration Due Date Mon Dec 31 2029"));
    ASSERT_TRUE(lcNew.generateExcelReport());
    // Rows come back as sheet, label and value joined by bars, so this asks for exactly one such
    // row in the "Data" sheet.
    EXPECT_EQ(workbookRows(mcDir.filePath("WR_H_1.xlsx")).filter("Data|Calib. Date|Mon Dec 31 2029").size(), 1);
    getSettings()->remove("instrument/calibDate");
}

