// Work-request reports of 5,000 records (spreadsheet written and protected, read back; PDF)
// and a trend file of 20,000 rows.
#include <QBuffer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <benchmark/benchmark.h>

#include "tcDataLogger.h"
#include "tcFileIOExcel.h"
#include "tcFileIOPdf.h"
#include "tcRunContext.h"
#include "tcSettings.h"
#include "tcWorkRequest.h"
#include "tnSystem.h"

namespace
{
tcRunContext runOf(int i)
{
    // Both types are static, so thousands of runs share one cuvette type and one lens type, and
    // building them costs nothing per record.
    static const tpCuvetteType cpCuvette(new tcCuvetteType("C10", tpSettings()));
    static const tpLensType cpLens(new tcLensType("Soft-A", tpSettings()));
    tcRunContext lcRun;
    lcRun.setCuvetteType(cpCuvette);
    lcRun.setLensType(cpLens);
    // The lot changes every 250 records: 0 to 249 are LOT0 and 250 starts LOT1, so 5,000 records
    // make 20 lots.
    lcRun.setLensLot(QString("LOT%1").arg(i / 250));
    lcRun.setLensName("Lens");
    lcRun.setLensNumber(QString::number(i));
    lcRun.setOperatorName("ann");
    lcRun.setDataType(tnSystem::eRefractiveIndex);
    lcRun.setStartTime(QDateTime(QDate(2018, 8, 2), QTime(9, 15, 4)));
    lcRun.setVersion("2018.8.2");
    tpMeasurement r(new tcMeasurement(tcMeasurement::eMeasFinal));
    // A float near 1.4 resolves about 1.2e-7, so steps of 1e-6 still give neighbouring records
    // different values.
    r->setLensRI(float(1.4 + i * 1e-6));
    r->setPeaks({ QPointF(1, 100), QPointF(1.5, 200), QPointF(2, 300), QPointF(2.5, 400), QPointF(3, 500) });
    r->setTempValues({ { 0, 21.0 }, { 1, 22.0 }, { 2, 23.0 }, { 3, 24.0 } });
    r->setComment("ok");
    lcRun.setFinalResult(r);
    return lcRun;
}

// The caller owns the returned request. The header is taken from run 0, the same run that becomes
// the first record.
tcWorkRequest* request(const QString& acFolder, int anRecords)
{
    auto* lpWR = new tcWorkRequest(acFolder, "B", false);
    lpWR->updateHeader(runOf(0));
    for (int i = 0; i < anRecords; ++i)
        lpWR->addRecord(runOf(i));
    return lpWR;
}

void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

void BM_WorkbookWriteAndProtect(benchmark::State& state)
{
    QTemporaryDir lcDir;
    // Declared after the folder, so the request is destroyed first, while its folder still exists.
    std::unique_ptr<tcWorkRequest> lpWR(request(lcDir.path(), int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(lpWR->generateExcelReport());
}
BENCHMARK(BM_WorkbookWriteAndProtect)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WorkbookRead(benchmark::State& state)
{
    QTemporaryDir lcDir;
    std::unique_ptr<tcWorkRequest> lpWR(request(lcDir.path(), int(state.range(0))));
    // Writes the workbook outside the timed loop, so that there is one in the folder to read back.
    lpWR->generateExcelReport();
    for (auto _ : state)
    {
        // Passing true makes this object resume from the folder, where request() passes false. Its
        // construction and destruction both fall inside the timing.
        tcWorkRequest lcResumed(lcDir.path(), "B", true);
        benchmark::DoNotOptimize(lcResumed.lots().size());
    }
}
BENCHMARK(BM_WorkbookRead)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdfReport(benchmark::State& state)
{
    QTemporaryDir lcDir;
    std::unique_ptr<tcWorkRequest> lpWR(request(lcDir.path(), int(state.range(0))));
    for (auto _ : state)
    {
        // Each pass uses a new writer and the same file name, so the reports don't pile up. The
        // request is only lent to it.
        tcFileIOPdf lcWriter;
        benchmark::DoNotOptimize(lcWriter.write(lcDir.filePath("b.pdf"), lpWR.get()));
    }
}
BENCHMARK(BM_PdfReport)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TrendRows(benchmark::State& state)
{
    // One step with 20,000 raw scans, written with every row.
    auto* lpStep = new tcMeasurementStep("Measuring", 20000, 1, 4, 0, 0);
    // Both names refer to one step: rows are appended through the plain pointer, and writeStep
    // gets the shared one. The step must not be deleted through lpStep.
    tpMeasurementStep lpShared(lpStep);
    // All rows take their peaks and temperatures from this one result, so the rows carry equal
    // values and the work per row is even.
    const tpMeasurement lpResult = runOf(1).finalResult();
    for (int i = 0; i < 20000; ++i)
    {
        tpMeasurement m(new tcMeasurement(tcMeasurement::eMeasMBlock));
        m->setPeaks(lpResult->activePeaksMM());
        m->setTempValues(lpResult->tempValues());
        m->setOpdValues({ { "XL", 0.5 }, { "XT", 0.25 }, { "X2", 1.0 }, { "XS", 2.0 } });
        lpStep->appendBlockAverage(m);
    }
    tcDataLogger lcLogger;
    // The same four names are used as keys in the values of every row above, so each named column
    // has a value to look up.
    lcLogger.setOpdNames({ "XL", "XT", "X2", "XS" });
    QTemporaryDir lcDir;
    for (auto _ : state)
    {
        QFile lcFile(lcDir.filePath("trend.csv"));
        // Truncating starts every pass from an empty file, which holds one header and one step
        // however many iterations run.
        lcFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QTextStream s(&lcFile);
        lcLogger.writeStepHeader(s);
        lcLogger.writeStep(lpShared, s, false, "C10", "Soft-A", QPointF(1, 2), QPointF(3, 4));
        // The stream buffers its text, so flushing here keeps the final write inside the timing.
        s.flush();
    }
    // Counts 20,000 rows per iteration, which makes the reported item rate rows per second.
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_TrendRows)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawing text with fonts needs a QGuiApplication in Qt, and the PDF report has no use for
    // widgets.
    QGuiApplication lcApp(argc, argv);
    QTemporaryDir lcSettings;
    // Settings go to a temporary file before any benchmark runs. The folder belongs to main, so it
    // lasts until all of them are done.
    tcSettings::setSettingsFile(lcSettings.filePath("quor.ini"));
    qInstallMessageHandler(silence);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
