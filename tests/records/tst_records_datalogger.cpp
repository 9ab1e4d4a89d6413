// Data logger files, each read back by a strict CSV parser.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>

#include "recordsTestSupport.h"
#include "tcDataLogger.h"
#include "tcSettings.h"

using namespace tnRecordsTest;

namespace
{
// Parses a CSV file strictly and prints one line per row: the field count, then each field
// as JSON, so quoting mistakes show as wrong counts or texts.
QStringList parseCsv(const QString& acPath)
{
    // Strict mode makes malformed quoting raise an error, so the script fails and its error text
    // comes back in place of the rows. Opening with newline='' leaves line ends inside quoted
    // fields to the CSV reader.
    const char* const cpScript = R"PY(
import sys, csv, json
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f, strict=True):
        print(json.dumps(row))
)PY";
    // json.dumps escapes line breaks within a field, so each output line is one CSV row. A blank
    // CSV line still prints as [], so skipping empty parts drops just the piece after the last
    // line end.
    return runPython(cpScript, { acPath }).split('\n', Qt::SkipEmptyParts);
}

QStringList fields(const QString& acJsonRow)
{
    QStringList lvOut;
    // Text that is not a JSON array, such as a failure message, gives an empty list, which the
    // callers' checks on field counts then catch.
    for (const QVariant& v : QJsonDocument::fromJson(acJsonRow.toUtf8()).toVariant().toList())
        lvOut.append(v.toString());
    return lvOut;
}

QByteArray readAll(const QString& acPath)
{
    QFile lcFile(acPath);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return lcFile.open(QIODevice::ReadOnly) ? lcFile.readAll() : QByteArray("<missing>");
}

// The fixed peaks, lens index and timestamp reappear as literal texts in the trend test, so change
// both together.
tpMeasurement measurement(int anType, int anBlock, int anIndex, const QMap<QString, double>& avOpd, int anTemps)
{
    tpMeasurement m(new tcMeasurement(anType));
    m->setBlockId(anBlock);
    m->setType(anType, anIndex, 0);
    m->setBlockId(anBlock);
    m->setOpdValues(avOpd);
    m->setPeaks({ QPointF(1.5, 100), QPointF(2.25, 200) });
    QMap<int, double> lvTemps;
    // Channel i reads 20.5 + i, so each column can be told apart: with six channels the last,
    // channel 5, is 25.5.
    for (int i = 0; i < anTemps; ++i)
        lvTemps.insert(i, 20.5 + i);
    m->setTempValues(lvTemps);
    m->setLensRI(1.4f);
    m->setTimestamp(QDateTime(QDate(2018, 8, 2), QTime(21, 15, 4, 7)));
    return m;
}

// A step of two raw scans, three block averages and one step average.
class tcTestStep : public tcMeasurementStep
{
public:
    tcTestStep(const QString& acName, const QMap<QString, double>& avOpd, int anTemps)
        : tcMeasurementStep(acName, 2, 3, 4, 0, 0)
    {
        for (int i = 0; i < 2; ++i)
            mvMeasurements.append(measurement(tcMeasurement::eMeasNormal, 0, i, avOpd, anTemps));
        // Just the first raw scan gets a position. MapStepLog expects these two numbers in its
        // rows, as logMapStep() is given no run to take positions from.
        mvMeasurements.first()->setPosition(QPointF(3.25, 4.5));
        for (int i = 0; i < 3; ++i)
            appendBlockAverage(measurement(tcMeasurement::eMeasMBlock, i, i, avOpd, anTemps));
        appendStepAverage(measurement(tcMeasurement::eMeasAve, 0, 0, avOpd, anTemps));
    }
};

class tcLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both keys are set anew before each test because tests here change them: one turns logAll
        // on, another points LogDir elsewhere.
        getSettings()->setValue("LogDir", mcDir.path());
        getSettings()->setValue("logAll", false);
    }
    QTemporaryDir mcDir;
    tcDataLogger mcLogger;
};
} // namespace

TEST_F(tcLoggerTest, SummaryHeaderOnceThenRowsAligned)
{
    QSignalSpy lcLog(&mcLogger, &tcDataLogger::logString);
    const QString lcFile = mcDir.filePath("WR_W1_measurements.csv");
    // The names carry commas and double quotes, the characters that break a CSV row unless the
    // field is quoted and its inner quotes are doubled.
    tcRunContext lcRun = run("L\"1\"", "7,8", 1.4);
    lcRun.setOperatorName("o'brien, \"pat\"");
    lcRun.setLensType(lensType("Soft, thin"));
    // Three peaks leave the last two of the five peak pairs empty, which makes the four empty
    // cells in the expected row. The four temperatures have keys 4 to 7 and values 24 to 27. They
    // fill the columns from T0 on in key order, not by key number, so T0 shows 24.
    lcRun.setFinalResult(finalResult(1.4, 3, 4));
    ASSERT_TRUE(mcLogger.saveMeasurement(lcFile, lcRun));
    tcRunContext lcFailed = run("L2", "9", 0);
    // A run without a cuvette type or a result must still give a row: "unknown" stands in the
    // first cell and an error text near the end.
    lcFailed.setCuvetteType(tpCuvetteType());
    lcFailed.setFinalResult(tpMeasurement());
    ASSERT_TRUE(mcLogger.saveMeasurement(lcFile, lcFailed));
    EXPECT_EQ(lcLog.count(), 2);
    EXPECT_EQ(lcLog.at(0).at(0).toString(), "Saved measurement file " + lcFile);

    const QStringList lvRows = parseCsv(lcFile);
    // Two saves into one file give three rows: the second save appends and does not repeat the
    // header.
    ASSERT_EQ(lvRows.size(), 3);
    const QStringList lvHeader = fields(lvRows.at(0));
    EXPECT_EQ(lvHeader.size(), 31);  // 30 columns and the empty field after the last comma
    EXPECT_EQ(lvHeader.at(26), "T0");
    const QStringList lvRow = fields(lvRows.at(1));
    ASSERT_EQ(lvRow.size(), lvHeader.size());
    const QStringList lvExpected = { "C10", "Soft, thin", "L\"1\"", "Lens L\"1\"", "7,8", "o'brien, \"pat\"",
                                     "08-02-2018 09:15:04", "6000", "1200", "200", "6", "1.334650", "1.400000",
                                     "0.125000", "3.500000", "14.000000", "1.000000", "1000.000000", "1.250000",
                                     "1001.000000", "1.500000", "1002.000000", "", "", "", "", "24.000000",
                                     "25.000000", "26.000000", "27.000000", "" };
    EXPECT_EQ(lvRow, lvExpected);
    const QStringList lvError = fields(lvRows.at(2));
    // The error row is one field longer than the header, 32 against 31: its message stands at
    // index 30, where the header has its empty last field.
    EXPECT_EQ(lvError.size(), lvHeader.size() + 1);
    EXPECT_EQ(lvError.at(0), "unknown");
    EXPECT_EQ(lvError.at(29), "-");
    EXPECT_EQ(lvError.at(30), "ERROR: No measurement result");
    // Ordinary values are written exactly as before: only the four names are quoted.
    EXPECT_TRUE(readAll(lcFile).contains("\nunknown,Soft-A,\"L2\",\"Lens L2\",\"9\",\"ann\",08-02-2018 09:15:04,6000,"));
}

TEST_F(tcLoggerTest, TrendRowsByLogAllOpdNamesAndTemperatures)
{
    // XT is zero to show that a zero OPD leaves its cell empty. The names set below are not in the
    // map's sorted key order, so the columns must follow the name list.
    QMap<QString, double> lvOpd = { { "XL", 0.5 }, { "XT", 0.0 }, { "X2", 1.25 }, { "XS", 2.5 } };
    // Lot, number and lens name go into the file name. The slash, the backslash and the dots would
    // lead to other folders if they were kept as path parts.
    tcRunContext lcRun = run("a/b", "..", 1.4);
    lcRun.setLensName("x\\y");
    lcRun.setPosition1(QPointF(1, 2));
    lcRun.setPosition2(QPointF(3, 4));
    lcRun.setStepList({ tpMeasurementStep(new tcTestStep("Step, one", lvOpd, 6)) });
    mcLogger.setOpdNames({ "XL", "XT", "X2", "XS" });
    ASSERT_TRUE(mcLogger.saveTrend(lcRun));
    const QString lcTrend = mcDir.filePath("working/WR_W1/trend/Losa_b_x_y___trend.csv").replace("Losa", "Lota");
    // The folder is listed to get the real file name, since only its beginning is checked. Exactly
    // one file here also shows that the lot's slash made no subfolder.
    const QStringList lvFiles = QDir(mcDir.filePath("working/WR_W1/trend")).entryList(QDir::Files);
    ASSERT_EQ(lvFiles.size(), 1);
    EXPECT_FALSE(lvFiles.first().contains('/'));
    EXPECT_TRUE(lvFiles.first().startsWith("Lota_b_x_y_")) << lvFiles.first().toStdString();
    const QString lcPath = mcDir.filePath("working/WR_W1/trend/" + lvFiles.first());
    QStringList lvRows = parseCsv(lcPath);
    ASSERT_EQ(lvRows.size(), 5);  // header, three block averages, one step average
    const QStringList lvHeader = fields(lvRows.at(0));
    EXPECT_EQ(lvHeader.mid(20, 4), QStringList({ "XL", "XT", "X2", "XS" }));
    EXPECT_EQ(lvHeader.mid(28, 5), QStringList({ "TEC_TB", "TEC_V", "RI", "TimeStamp", "" }));
    for (int r = 1; r < lvRows.size(); ++r)
    {
        const QStringList lvRow = fields(lvRows.at(r));
        ASSERT_EQ(lvRow.size(), lvHeader.size()) << r;
        EXPECT_EQ(lvRow.at(0), "Step, one");
        EXPECT_EQ(lvRow.at(3), r < 4 ? "MBLOCK" : "AVE");
        EXPECT_EQ(lvRow.mid(4, 6), QStringList({ "C10", "Soft-A", "1.000000", "2.000000", "3.000000", "4.000000" }));
        EXPECT_EQ(lvRow.mid(10, 4), QStringList({ "1.500000", "100.000000", "2.250000", "200.000000" }));
        // Two peaks fill four of the ten peak cells, and the six left over stay empty so that the
        // later columns keep their places.
        EXPECT_EQ(lvRow.mid(14, 6), QStringList({ "", "", "", "", "", "" }));
        EXPECT_EQ(lvRow.mid(20, 4), QStringList({ "0.500000", "", "1.250000", "2.500000" }));
        EXPECT_EQ(lvRow.at(29), "25.500000");  // the sixth channel under TEC_V
        EXPECT_EQ(lvRow.at(30), "1.400000");
        EXPECT_EQ(lvRow.at(31), "2018-08-02_21_15_04.007");
    }
    // With logAll the raw scans come first and every type is written; the file is replaced.
    getSettings()->setValue("logAll", true);
    mcLogger.setOpdNames({});
    ASSERT_TRUE(mcLogger.saveTrend(lcRun));
    lvRows = parseCsv(lcPath);
    // The header, two raw scans, three block averages and one step average make 7 rows. Appending
    // to the earlier 5 would have given 12.
    ASSERT_EQ(lvRows.size(), 7);
    EXPECT_EQ(fields(lvRows.at(0)).mid(20, 4), QStringList({ "OPD1", "OPD2", "OPD3", "OPD4" }));
    EXPECT_EQ(fields(lvRows.at(1)).at(3), "NORMAL");
    // Unnamed OPD cells: the first four values in key order (X2, XL, XS, XT), zero left empty.
    EXPECT_EQ(fields(lvRows.at(1)).mid(20, 4), QStringList({ "1.250000", "0.500000", "2.500000", "" }));
    EXPECT_EQ(fields(lvRows.at(6)).at(3), "AVE");
    Q_UNUSED(lcTrend);
}

// Trend rows are formatted in memory: every value comes out as the text stream writes it
// (fixed, six decimals, negative zero as zero, nan and inf), and every instant as its local
// time, also at second and day boundaries and before 1970.
TEST_F(tcLoggerTest, TrendValuesAsTheStreamWritesThem)
{
    // The small values lie near or below half of the sixth decimal, where rounding and the sign of
    // zero are easy to get wrong. The huge ones need far more digits than ordinary readings.
    const double cvValues[] = { 0.0, -0.0, -1e-9, 0.0000005, 0.0000015, 2.5e-7, 123456789.1234565, -42.125, 1e20,
                                -1e300, 1.4f, std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity() };
    // The first three instants step across a whole second. The negative ones do so before 1970,
    // where -1 ms belongs to the second before zero as .999, which a division that rounds towards
    // zero would miss.
    const qint64 cvStamps[] = { 1533244504999, 1533244505000, 1533244505001, 0, -1, -999, -1000, -1001,
                                1540688400000 - 1, 1540688400000, 1553994000000, 253402300799999 };
    // The reference text comes from QTextStream itself, so the test holds the logger to the
    // stream's output and not to literals typed by hand.
    auto asStream = [](double anValue) {
        QString lcText;
        QTextStream s(&lcText);
        s.setRealNumberNotation(QTextStream::FixedNotation);
        s.setRealNumberPrecision(6);
        s << anValue;
        s.flush();
        return lcText;
    };
    auto* lpStep = new tcMeasurementStep("S", 1, 1, 4, 0, 0);
    tpMeasurementStep lpShared(lpStep);
    // The longer list sets the row count and the shorter one starts over: with 15 values and 12
    // instants, rows 12 to 14 use the first three instants again.
    const int lnRows = int(std::max(std::size(cvValues), std::size(cvStamps)));
    for (int i = 0; i < lnRows; ++i)
    {
        const double v = cvValues[i % std::size(cvValues)];
        tpMeasurement m(new tcMeasurement(tcMeasurement::eMeasMBlock));
        m->setType(tcMeasurement::eMeasMBlock, i, 0);
        m->setPeaks({ QPointF(v, -v) });
        m->setTempValues({ { 0, v } });
        m->setOpdValues({ { "XL", v } });
        m->setLensRI(v);
        m->setTimestamp(QDateTime::fromMSecsSinceEpoch(cvStamps[i % std::size(cvStamps)]));
        lpStep->appendBlockAverage(m);
    }
    QString lcText;
    {
        // The stream lives in its own scope so that it has passed all its text to lcText before
        // the rows are split.
        QTextStream s(&lcText);
        mcLogger.setOpdNames({ "XL" });
        // Writing straight to a stream gives rows without a header, so row i belongs to value i.
        // The positions bring in negative zero and values that round at the sixth decimal.
        mcLogger.writeStep(lpShared, s, false, "C", "L", QPointF(-0.0, 1e-7), QPointF(0.5, -2.0000005));
    }
    const QStringList lvRows = lcText.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lvRows.size(), lnRows);
    for (int i = 0; i < lnRows; ++i)
    {
        const double v = cvValues[i % std::size(cvValues)];
        const qint64 t = cvStamps[i % std::size(cvStamps)];
        // Negative zero compares equal to zero and leaves the cell empty. NaN compares unequal, so
        // it is written, and -1e-9 is written too although it rounds to zero.
        const QString lcOpd = v != 0.0 ? asStream(v) : QString();
        // The eight empty texts are the four unused peak pairs, and the empty last one stands for
        // the comma that ends the row. The lens index is read back from the measurement, so any
        // rounding on storing it counts on both sides.
        const QString lcExpected =
            QStringList({ "S", "0", QString::number(i), "MBLOCK", "C", "L", asStream(-0.0), asStream(1e-7), asStream(0.5),
                          asStream(-2.0000005), asStream(v), asStream(-v), "", "", "", "", "", "", "", "", lcOpd,
                          asStream(v), asStream(lpStep->blockAverages().at(i)->lensRI()), QDateTime::fromMSecsSinceEpoch(t).toString("yyyy-MM-dd_HH_mm_ss.zzz"),
                          "" })
                .join(',');
        EXPECT_EQ(lvRows.at(i), lcExpected) << i;
    }
}

TEST_F(tcLoggerTest, WaveformRowsAndNoPoints)
{
    // Sample i is 10 * (i + 1), and the scaling of 0.5 is the step of the first column: 0, 0.5, 1,
    // 1.5.
    auto scan = [](int anSamples) {
        tpDataOtg lpData(new CLOtgData());
        lpData->num_samples = uint32_t(anSamples);
        lpData->scaling = 0.5;
        for (int i = 0; i < anSamples; ++i)
            lpData->samples[i] = int16_t(10 * (i + 1));
        return tpMeasurement(new tcMeasurement(lpData, tcMeasurement::eMeasNormal));
    };
    tcRunContext lcRun = run("L1", "1", 1.4);
    // The scans differ in length on purpose: rows past the end of the shorter one have two fields
    // instead of three.
    lcRun.setLastScans(scan(4), scan(2));
    ASSERT_TRUE(mcLogger.saveWaveform(lcRun));
    const QString lcPath = mcDir.filePath("working/WR_W1/waveform/LotL1_Lens L1_1_waveform.csv");
    EXPECT_EQ(readAll(lcPath), "0.000000,10.000000,10.000000\n0.500000,20.000000,20.000000\n"
                               "1.000000,30.000000\n1.500000,40.000000\n\n");
    // A null first scan leaves just the "no points" line. The rows saved before are gone, as the
    // same path is written anew.
    lcRun.setLastScans(tpMeasurement(), lcRun.lastScan(false));
    ASSERT_TRUE(mcLogger.saveWaveform(lcRun));
    EXPECT_EQ(readAll(lcPath), "no points\n");
}

TEST_F(tcLoggerTest, FailuresAreReportedNeverSaved)
{
    QSignalSpy lcErrors(&mcLogger, &tcDataLogger::errString);
    QSignalSpy lcLog(&mcLogger, &tcDataLogger::logString);
    // A full disk: the file opens, the write fails.
    EXPECT_FALSE(mcLogger.saveMeasurement("/dev/full", run("L1", "1", 1.4)));
    ASSERT_EQ(lcErrors.count(), 1);
    // Only the start is compared, because the reason after the colon is the system's own text.
    EXPECT_TRUE(lcErrors.at(0).at(0).toString().startsWith("/dev/full:")) << lcErrors.at(0).at(0).toString().toStdString();
    EXPECT_EQ(lcLog.count(), 0);
    // An unwritable folder: LogDir below a plain file.
    QFile lcPlain(mcDir.filePath("plainfile"));
    ASSERT_TRUE(lcPlain.open(QIODevice::WriteOnly));
    lcPlain.close();
    // No folder can be made below a plain file, whatever the user's rights, so both saves fail and
    // each adds one error to the one from the full disk.
    getSettings()->setValue("LogDir", mcDir.filePath("plainfile"));
    EXPECT_FALSE(mcLogger.saveTrend(run("L1", "1", 1.4)));
    EXPECT_FALSE(mcLogger.saveWaveform(run("L1", "1", 1.4)));
    ASSERT_EQ(lcErrors.count(), 3);
    EXPECT_TRUE(lcErrors.at(1).at(0).toString().startsWith(
        "Unable to save trend file " + mcDir.filePath("plainfile/working/WR_W1/trend/LotL1_Lens L1_1_trend.csv:")));
    EXPECT_TRUE(lcErrors.at(2).at(0).toString().startsWith("Unable to save waveform file "));
    EXPECT_EQ(lcLog.count(), 0);
    // An empty LogDir becomes the data location and is stored.
    getSettings()->setValue("LogDir", "");
    const QString lcFolder = tcDataLogger::runFolder("WR_X", "trend");
    EXPECT_FALSE(getSettings()->value("LogDir").toString().isEmpty());
    EXPECT_TRUE(lcFolder.startsWith(getSettings()->value("LogDir").toString()));
    // This folder lies outside mcDir, so the temporary folder's own cleanup would not remove it.
    QDir(lcFolder).removeRecursively();
}

TEST_F(tcLoggerTest, MapStepLog)
{
    tpMeasurementStep lpStep(new tcTestStep("Measuring Map", { { "XL", 0.5 } }, 4));
    // With no step log open the call fails and the step must stay unmarked, so that it can still
    // be logged later, as it is below.
    EXPECT_FALSE(mcLogger.logMapStep(lpStep));
    EXPECT_FALSE(lpStep->mbLogged);
    // The missing folder is not created for the step log; opening it fails.
    EXPECT_FALSE(mcLogger.openStepLog(mcDir.filePath("missing/steps.csv")));
    mcLogger.setOpdNames({});
    ASSERT_TRUE(mcLogger.openStepLog(mcDir.filePath("steps.csv")));
    EXPECT_TRUE(mcLogger.logMapStep(lpStep));
    EXPECT_TRUE(lpStep->mbLogged);
    EXPECT_TRUE(mcLogger.closeStepLog());
    const QStringList lvRows = parseCsv(mcDir.filePath("steps.csv"));
    // With logAll off the two raw scans are left out: a header, three block averages and the step
    // average remain.
    ASSERT_EQ(lvRows.size(), 5);
    const QStringList lvRow = fields(lvRows.at(1));
    // Without a run the cuvette and lens names are empty, the first position is that of the first
    // raw scan and the second is zero.
    EXPECT_EQ(lvRow.mid(4, 6), QStringList({ "", "", "3.250000", "4.500000", "0.000000", "0.000000" }));
    EXPECT_EQ(lvRow.mid(20, 4), QStringList({ "0.500000", "", "", "" }));
    EXPECT_EQ(lvRow.size(), fields(lvRows.at(0)).size() - 2);  // four channels: two cells short, as written
}
