// Reports on a disk that fills up or a folder that cannot be written: nothing is reported as
// written that is not complete, nothing written before is lost, and the operator is told the
// file and the reason. The disk is a small file system of the test's own, mounted in the
// private mount namespace tests/support/run-in-mountns.sh gives this program.
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

#include "panelsTestSupport.h"
#include "readBackTools.h"
#include "recordsTestSupport.h"
#include "tcFileIOPdf.h"
#include "tcLotData.h"
#include "tcReportForm.h"
#include "tcScratchVolume.h"
#include "tcUrlRecorder.h"
#include "tcVerifiedFile.h"
#include "tcWorkRequest.h"

using namespace tnRecordsTest;

namespace
{
QByteArray contents(const QString& acPath)
{
    QFile lcFile(acPath);
    return lcFile.open(QIODevice::ReadOnly) ? lcFile.readAll() : QByteArray();
}

int recordCount(const tcWorkRequest& arRequest)
{
    int lnCount = 0;
    for (tcLotData* lpLot : arRequest.lots())
        lnCount += lpLot->recordCount();
    return lnCount;
}

bool pdfInfoFails(const QString& acPath)
{
    return runTool("pdfinfo", { acPath }).startsWith("FAILED");
}

QStringList partFiles(const QString& acFolder)
{
    return QDir(acFolder).entryList({ "*.part" }, QDir::Files | QDir::Hidden);
}

class tcStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QUOR_SKIP_WITHOUT_SCRATCH_VOLUMES();
        ASSERT_TRUE(mcDir.isValid());
        mpVolume.reset(new tcScratchVolume);
        ASSERT_TRUE(mpVolume->mount(mcDir.filePath("disk"), 2 * 1024 * 1024)) << mpVolume->error().toStdString();
    }
    void TearDown() override
    {
        mpVolume.reset();
        flushEvents();
    }
    QString onDisk(const QString& acName) const { return mcDir.filePath("disk/" + acName); }

    QTemporaryDir mcDir;
    std::unique_ptr<tcScratchVolume> mpVolume;
    tcUrlRecorder mcOpened;
};
} // namespace

TEST_F(tcStorageTest, ReportsCutShortByAFullDiskAreRefusedAndTheEarlierOnesStay)
{
    const QString lcFolder = onDisk("WR_F");
    QDir().mkpath(lcFolder);
    tcWorkRequest lcWR(lcFolder, "F", false);
    lcWR.updateHeader(run("L", "1", 1.4));
    lcWR.addRecord(run("L", "1", 1.41));
    ASSERT_TRUE(lcWR.generatePdfReport()) << lcWR.reportErrorText().toStdString();
    ASSERT_TRUE(lcWR.generateExcelReport()) << lcWR.reportErrorText().toStdString();
    const QByteArray lcPdf1 = contents(lcFolder + "/WR_F_1.pdf");
    const QByteArray lcXlsx1 = contents(lcFolder + "/WR_F_1.xlsx");
    EXPECT_EQ(mcOpened.mvUrls.size(), 1);

    // Enough lenses for reports far larger than the room left.
    for (int i = 2; i < 300; ++i)
        lcWR.addRecord(run(i % 2 ? "L" : "M", QString::number(i), 1.4 + i * 1e-4));
    ASSERT_TRUE(mpVolume->fillLeaving(8 * 1024));

    EXPECT_FALSE(lcWR.generatePdfReport());
    EXPECT_TRUE(lcWR.reportErrorText().startsWith(
        QString("There was an error generating the PDF report\n\"%1\"\n").arg(lcFolder + "/WR_F_2.pdf")))
        << lcWR.reportErrorText().toStdString();
    EXPECT_TRUE(lcWR.reportErrorText().contains("No space left on device")) << lcWR.reportErrorText().toStdString();
    EXPECT_EQ(mcOpened.mvUrls.size(), 1) << "a cut PDF is not shown";

    EXPECT_FALSE(lcWR.generateExcelReport());
    EXPECT_TRUE(lcWR.reportErrorText().contains(lcFolder + "/WR_F_2.xlsx")) << lcWR.reportErrorText().toStdString();
    EXPECT_TRUE(lcWR.hasUnreportedRecords());

    // Nothing cut stands under a report's name; the earlier reports are as they were.
    EXPECT_FALSE(QFileInfo::exists(lcFolder + "/WR_F_2.pdf"));
    EXPECT_FALSE(QFileInfo::exists(lcFolder + "/WR_F_2.xlsx"));
    EXPECT_TRUE(partFiles(lcFolder).isEmpty()) << partFiles(lcFolder).join(", ").toStdString();
    EXPECT_EQ(contents(lcFolder + "/WR_F_1.pdf"), lcPdf1);
    EXPECT_EQ(contents(lcFolder + "/WR_F_1.xlsx"), lcXlsx1);
    EXPECT_FALSE(pdfInfoFails(lcFolder + "/WR_F_1.pdf"));
    tcWorkRequest lcResumed(lcFolder, "F", true);
    EXPECT_EQ(recordCount(lcResumed), 1) << "resume reads the last complete workbook";

    // With room again both are written, numbered on.
    ASSERT_TRUE(mpVolume->unfill());
    ASSERT_TRUE(lcWR.generatePdfReport()) << lcWR.reportErrorText().toStdString();
    EXPECT_EQ(lcWR.lastReportPath(), lcFolder + "/WR_F_2.pdf");
    ASSERT_TRUE(lcWR.generateExcelReport()) << lcWR.reportErrorText().toStdString();
    EXPECT_EQ(recordCount(tcWorkRequest(lcFolder, "F", true)), 299);
}

TEST_F(tcStorageTest, AReadOnlyFolderGetsNoReportAndSaysWhy)
{
    const QString lcFolder = onDisk("WR_R");
    QDir().mkpath(lcFolder);
    tcWorkRequest lcWR(lcFolder, "R", false);
    lcWR.addRecord(run("L", "1", 1.41));
    ASSERT_TRUE(mpVolume->setReadOnly(true));
    EXPECT_FALSE(lcWR.generatePdfReport());
    EXPECT_TRUE(lcWR.reportErrorText().contains("Read-only file system")) << lcWR.reportErrorText().toStdString();
    EXPECT_FALSE(lcWR.generateExcelReport());
    EXPECT_TRUE(lcWR.reportErrorText().contains("Read-only file system")) << lcWR.reportErrorText().toStdString();
    EXPECT_FALSE(lcWR.keepUnreportedRecords());
    EXPECT_TRUE(lcWR.reportErrorText().contains(lcFolder + "/WR_R_unreported.xlsx")) << lcWR.reportErrorText().toStdString();
    EXPECT_TRUE(mcOpened.mvUrls.isEmpty());
}

// The report dialog saves its PDF through the same writer: on a full disk the operator reads
// the file and the reason, and a file of that name saved before stays whole.
TEST_F(tcStorageTest, ReportDialogPdfOnAFullDiskKeepsTheFileSavedBefore)
{
    tcReportForm lcForm;
    lcForm.SetText(QString("Report of the cuvette controller\n").repeated(1000));
    const QString lcFile = onDisk("report.pdf");
    ASSERT_TRUE(lcForm.savePdf(lcFile));
    const QByteArray lcBefore = contents(lcFile);
    ASSERT_FALSE(lcBefore.isEmpty());
    ASSERT_TRUE(mpVolume->fillLeaving(8 * 1024));

    QString lcReason;
    EXPECT_FALSE(lcForm.savePdf(lcFile, &lcReason));
    EXPECT_EQ(lcReason, "No space left on device");
    EXPECT_EQ(contents(lcFile), lcBefore);

    // Through the dialog's button: the operator reads the file and the reason.
    const QString lcNew = onDisk("other.pdf");
    tcModalDriver lcDriver;
    lcDriver.thenFile(lcNew);
    lcDriver.thenButton(QMessageBox::Ok);
    lcForm.on_mpSavePDF_clicked();
    ASSERT_EQ(lcDriver.seen().size(), 2);
    EXPECT_EQ(lcDriver.seen().last().msText, "Error Saving to " + lcNew + "\nReason: No space left on device");
    EXPECT_FALSE(QFileInfo::exists(lcNew));
    EXPECT_TRUE(partFiles(onDisk("")).isEmpty());
}
