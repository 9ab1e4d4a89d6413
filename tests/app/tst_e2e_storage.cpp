// A measurement end to end through the real window on the demo workspace, with the data
// folder on a small file system of the test's own that turns read-only before the run ends
// (mounted in the private mount namespace tests/support/run-in-mountns.sh gives this program,
// so root cannot write it either): the operator is told which files were not written and
// why, the result stays on screen, and nothing written before is lost.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>

#include "appTestSupport.h"
#include "demoStartRig.h"
#include "readBackTools.h"
#include "tcMainWindow.h"
#include "tcMainWindowForm.h"
#include "tcMeasurementRuns.h"
#include "tcScratchVolume.h"
#include "tcWidgetWR.h"

namespace
{
class EndToEndStorage : public tcDemoStartFixture
{
protected:
    void SetUp() override
    {
        QUOR_SKIP_WITHOUT_SCRATCH_VOLUMES();
        tcDemoStartFixture::SetUp();
    }
    void TearDown() override
    {
        tcDemoStartFixture::TearDown();
        mpWorking.reset();
    }
    std::unique_ptr<tcScratchVolume> mpWorking;
};
} // namespace

TEST_F(EndToEndStorage, AReadOnlyWorkingFolderLosesNoResultSilently)
{
    mpWorking.reset(new tcScratchVolume);
    ASSERT_TRUE(mpWorking->mount(mpDemo->dataFolder() + "/working", 1024 * 1024)) << mpWorking->error().toStdString();
    tcMainWindow* lpWindow = startOnDemo({ "-internal", "-pbfile", mpDemo->playbackFile() });
    ASSERT_TRUE(lpWindow);
    tickFastPlayback(lpWindow);
    tcDemoRun::tsLens lcLens;
    lcLens.msWorkRequest = "RO";
    ASSERT_TRUE(mpRun->openWorkRequest(lcLens));

    // A line written before, then the folder read-only while the lens is measured.
    const QString lcSummary = summaryFile("RO");
    {
        QFile lcEarlier(lcSummary);
        ASSERT_TRUE(lcEarlier.open(QIODevice::WriteOnly));
        lcEarlier.write("Cuvette Id,Lens Type,\nearlier,line,\n");
    }
    ASSERT_TRUE(mpWorking->setReadOnly(true));
    ASSERT_TRUE(mpRun->start(lcLens)) << mpRun->boxes().join(" | ").toStdString();
    ASSERT_TRUE(mpRun->waitForEnd(120000)) << mpRun->stateText().toStdString() << " | " << mpRun->boxes().join(" | ").toStdString();

    // One box names the summary file and the reason, before "Measurement Complete".
    ASSERT_TRUE(mpRun->acknowledgeComplete(10000)) << mpRun->boxes().join(" | ").toStdString();
    const QStringList lvFailures = mpRun->boxes().filter("could not be saved");
    ASSERT_EQ(lvFailures.size(), 1) << mpRun->boxes().join(" | ").toStdString();
    EXPECT_TRUE(lvFailures.first().contains(lcSummary + ":Read-only file system")) << lvFailures.first().toStdString();
    EXPECT_LT(mpRun->boxes().indexOf(lvFailures.first()), mpRun->boxes().indexOf("Measurement Complete"));

    // The result is on screen and in the work request; the earlier lines are as they were.
    const tpMeasurement r = mpRun->result();
    ASSERT_TRUE(r);
    QLineEdit* lpResult = lpWindow->findChild<QLineEdit*>("lineEditLensRI");
    ASSERT_NE(lpResult, nullptr);
    EXPECT_EQ(lpResult->text(), QString::number(r->lensRI(), 'f', 5));
    EXPECT_EQ(mpRun->stateText(), "Measurement Complete");
    EXPECT_EQ(csvLines(lcSummary), QStringList({ "Cuvette Id,Lens Type,", "earlier,line," }));

    // Writable again: the closing report holds the lens.
    ASSERT_TRUE(mpWorking->setReadOnly(false));
    mpRun->closeWorkRequest(true);
    const QString lcXlsx = mpDemo->workRequestFolder() + "/WR_RO/WR_RO_1.xlsx";
    EXPECT_EQ(workbookRows(lcXlsx).filter("Data|L1|demo lens|Refractive Index|1|").size(), 1);
}
