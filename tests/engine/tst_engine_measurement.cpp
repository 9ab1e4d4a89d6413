// Scan records: threshold staircase, active peaks, units, types, single-precision results,
// text dump, and the committed OTG fixture.
#include <QBuffer>
#include <QTextStream>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engineTestEnv.h"
#include "tcCalcEngine.h"
#include "tcMeasurement.h"
#include "tcRunLogText.h"
#include "tcScanGenerator.h"

namespace
{
// Tests how a raw scan record becomes a measurement: peaks are scaled to millimetres, filtered by
// a threshold staircase, converted to units and written out as text. makeRecord builds such
// records in memory and stores each position divided by the scaling, so that the measurement
// multiplies it back. The peak tests hand a staircase to setActivePeaks before they look at active
// peaks. Later tests compare the log writer with QTextStream, build a staircase from settings, and
// read a recorded file that the seeded scan generator must reproduce.
tpDataOtg makeRecord(const QVector<double>& arPosMM, const QVector<float>& arAmp, double anScaling = 0.001,
                     uint32_t anNumPeaks = 0xFFFFFFFF)
{
    tpDataOtg lpData(new CLOtgData);
    // The dump test expects 0 in fields such as inp_gain that it does not set.
    std::memset(lpData.data(), 0, sizeof(CLOtgData));
    lpData->scaling = anScaling;
    // 0xFFFFFFFF stands for the number of positions given; any other value is stored as it is,
    // even one above the 16 slots, which is how the limit test gets a count of 20.
    lpData->num_peaks = anNumPeaks == 0xFFFFFFFF ? uint32_t(arPosMM.size()) : anNumPeaks;
    for (int i = 0; i < arPosMM.size() && i < 16; ++i)
    {
        lpData->peak_pos[i] = arPosMM[i] / anScaling;
        lpData->peak_amp[i] = arAmp[i];
    }
    return lpData;
}

// Two steps: 50 up to position 2, then 20 up to 4096. The repeated x of 2 makes the vertical edge.
const QVector<QPointF> kTwoSteps = {{0, 50}, {2, 50}, {2, 20}, {5, 20}, {4096, 20}};
} // namespace

// One row of the table: a single peak at x millimetres with amplitude a, and whether it must
// survive the staircase.
struct tcStairCase
{
    const char* name;
    QVector<QPointF> stairs;
    double x;
    float a;
    bool kept;
};

TEST(tcMeasurementPeaks, StaircaseTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A peak is kept when its amplitude is at least the threshold of its segment, so against 50 an
    // amplitude of 49 fails and 50 passes. NaN fails every such comparison and survives only with
    // the empty staircase, which filters nothing.
    const tcStairCase cases[] = {
        {"empty staircase keeps all", {}, 10.0, -5.0f, true},
        {"empty staircase keeps NaN", {}, 10.0, nan, true},
        {"single point, amplitude 0", {{4096, 0}}, 1.0, 0.0f, true},
        {"single point ignores position", {{4096, 0}}, 5000.0, 1.0f, true},
        {"single point, negative position", {{4096, 0}}, -3.0, 1.0f, true},
        {"single point drops NaN", {{4096, 0}}, 1.0, nan, false},
        {"below first step", kTwoSteps, 1.0, 49.0f, false},
        {"above first step", kTwoSteps, 1.0, 50.0f, true},
        {"exactly at step takes left threshold", kTwoSteps, 2.0, 30.0f, false},
        {"just past step", kTwoSteps, 2.0001, 30.0f, true},
        {"second segment below", kTwoSteps, 4.0, 19.0f, false},
        {"last segment", kTwoSteps, 100.0, 20.0f, true},
        {"beyond 4096 dropped", kTwoSteps, 4097.0, 1000.0f, false},
        {"negative position dropped", kTwoSteps, -0.5, 1000.0f, false},
        {"NaN dropped", kTwoSteps, 1.0, nan, false},
    };
    for (const tcStairCase& c : cases)
    {
        tcMeasurement m(makeRecord({c.x}, {c.a}), 0);
        m.setActivePeaks(c.stairs);
        EXPECT_EQ(m.activePeaksMM().size(), c.kept ? 1 : 0) << c.name;
    }
}

TEST(tcMeasurementPeaks, KeepsRecordOrderScalesAndLimitsTo16)
{
    QVector<double> lvPos;
    QVector<float> lvAmp;
    for (int i = 0; i < 16; ++i)
    {
        lvPos.append(0.5 + i);
        lvAmp.append(i % 2 ? 10.0f : 100.0f);
    }
    // Claims 20 peaks although the record has 16 slots; even slots have amplitude 100, odd ones
    // 10.
    tpDataOtg lpData = makeRecord(lvPos, lvAmp, 0.0025, 20);
    tcMeasurement m(lpData, 0);
    m.setActivePeaks({{4096, 0}});
    ASSERT_EQ(m.activePeaksMM().size(), 16);
    // Expected from the stored raw position, not from 3.5, so the rounding of the division by
    // 0.0025 is the same on both sides.
    EXPECT_DOUBLE_EQ(m.activePeaksMM()[3].x(), 0.0025 * lpData->peak_pos[3]);
    EXPECT_EQ(m.activePeaksMM()[3].y(), 10.0);
    m.setActivePeaks({{0, 50}, {100, 50}, {4096, 50}});
    // A threshold of 50 leaves the 8 even slots, so the second survivor is slot 2 at 2.5.
    EXPECT_EQ(m.activePeaksMM().size(), 8);
    EXPECT_NEAR(m.activePeaksMM()[1].x(), 2.5, 1e-12);

    // A record made from a type alone has no scan data, so there are no peaks to filter.
    tcMeasurement lcComputed(0);
    lcComputed.setActivePeaks({});
    EXPECT_TRUE(lcComputed.activePeaksMM().isEmpty());
}

TEST(tcMeasurementPeaks, UnitsAndPointText)
{
    tcMeasurement m(makeRecord({0.0254, 1.0}, {5, 6}), 0);
    m.setActivePeaks({});
    // 0.0254 mm is one mil. The unknown unit 5 leaves millimetres, and amplitudes are not
    // converted.
    EXPECT_NEAR(m.activePeaks(eUnitMils)[0].x(), 1.0, 1e-12);
    EXPECT_NEAR(m.activePeaks(eUnitMicrometres)[1].x(), 1000.0, 1e-9);
    EXPECT_NEAR(m.activePeaks(5)[1].x(), 1.0, 1e-12);
    EXPECT_EQ(m.activePeaks(eUnitMils)[0].y(), 5.0);
    EXPECT_EQ(pointText(QPointF(1.5, -2)), "(1.500000,-2.000000)");
    EXPECT_DOUBLE_EQ(thicknessInUnit(2.54, 1), 100.0);
}

TEST(tcMeasurementRecord, ConstructionTypesAndPrecision)
{
    tcMeasurement m(3);
    EXPECT_EQ(m.type(), 3);
    EXPECT_EQ(m.status(), 0);
    EXPECT_EQ(m.index(), -1);
    EXPECT_EQ(m.sequence(), -1);
    EXPECT_TRUE(m.timestamp().isValid());
    m.setType(4, -1, -1);
    EXPECT_EQ(m.index(), -1);
    m.setType(5, 2, 9);
    EXPECT_EQ(m.type(), 5);
    EXPECT_EQ(m.index(), 2);
    EXPECT_EQ(m.sequence(), 9);

    const char* names[] = {"None", "WAIT", "WBLOCK", "NORMAL", "MBLOCK", "AVE", "FINAL"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(tcMeasurement::typeName(i), names[i]);
    EXPECT_EQ(tcMeasurement::typeName(7), "Unkown type 7");

    // 0.123456789 has no exact float, so the stored value must equal the float version and differ
    // from the double.
    m.setLensCT(0.1234567890);
    EXPECT_EQ(m.lensCT(), double(0.1234567890f));
    EXPECT_NE(m.lensCT(), 0.1234567890);
    m.setLensRI(1.4012345678);
    EXPECT_EQ(m.lensRI(), double(1.4012345678f));
}

TEST(tcMeasurementRecord, WaveformFromSamples)
{
    tpDataOtg lpData = makeRecord({1.0}, {10}, 0.5);
    // The record claims 5000 samples but the waveform stops at 4096; sample 3 lies at 3 * 0.5 =
    // 1.5 mm.
    lpData->num_samples = 5000;
    lpData->samples[3] = 77;
    tcMeasurement m(lpData, 0);
    const QVector<QPointF> lvWave = m.waveform(eUnitMillimetres);
    ASSERT_EQ(lvWave.size(), 4096);
    EXPECT_EQ(lvWave[3], QPointF(1.5, 77));
    EXPECT_TRUE(tcMeasurement(0).waveform(0).isEmpty());
}

TEST(tcMeasurementRecord, DumpOfScanAndComputedRecord)
{
    tpDataOtg lpData = makeRecord({1.0, 2.5}, {100, 200}, 0.5);
    lpData->scan_index = 42;
    lpData->channel = 1;
    lpData->status = 16;
    tcMeasurement m(lpData, tcMeasurement::eMeasNormal);
    m.setActivePeaks({});
    m.setBlockId(3);
    m.setType(tcMeasurement::eMeasNormal, 4, 17);
    m.setPosition(QPointF(12.5, 7));
    m.setTempValues({{9, 21.5}, {8, 20.25}});
    m.setOpdValues({{"XT", 2.5}, {"XL", 0.125}});

    QByteArray lcBytes;
    QBuffer lcBuffer(&lcBytes);
    lcBuffer.open(QIODevice::WriteOnly);
    m.writeToLog("Measuring Center position", &lcBuffer);
    lcBuffer.close();
    const QStringList lines = QString::fromUtf8(lcBytes).split('\n');
    ASSERT_GE(lines.size(), 26);
    EXPECT_EQ(lines[0], "[Measuring Center position NORMAL 3 4]");
    EXPECT_EQ(lines[1], "meType=3 meStatus=0 mnIndex=4 mnBlockId=3 mnSequence=17");
    EXPECT_EQ(lines[2], "otg\\scan_index=42");
    EXPECT_EQ(lines[3], "otg\\channel=1");
    EXPECT_EQ(lines[4], "otg\\status=16");
    EXPECT_EQ(lines[5], "otg\\inp_gain=0.000000");
    EXPECT_EQ(lines[7], "otg\\scaling=0.500000");
    EXPECT_EQ(lines[10], "otg\\num_peaks=2");
    // The raw peak list is in stored units, 1.0 / 0.5 = 2 and 2.5 / 0.5 = 5, while mvActivePeaks
    // further down shows the same peaks in millimetres.
    EXPECT_EQ(lines[11], "(2.000000,100.000000),(5.000000,200.000000)");
    EXPECT_EQ(lines[12], "mcPosition=(12.500000,7.000000)");
    EXPECT_EQ(lines[13], "mnLensRI=0.000000");
    EXPECT_EQ(lines[17], "mnLensDiameter=0.000000");
    EXPECT_EQ(lines[18], "opd\\XL=0.125000");
    EXPECT_EQ(lines[19], "opd\\XT=2.500000");
    EXPECT_EQ(lines[20], "");
    EXPECT_EQ(lines[21], "");
    // Temperatures come out in key order, 8 before 9, although they were set the other way round.
    EXPECT_EQ(lines[22], "mvTempValues=20.250000,21.500000");
    EXPECT_EQ(lines[23], "mcTimestamp=" + m.timestamp().toString(Qt::TextDate));
    EXPECT_EQ(lines[24], "mvActivePeaks=(1.000000,100.000000),(2.500000,200.000000)");
    EXPECT_EQ(lines[25], "");

    tcMeasurement lcComputed(tcMeasurement::eMeasAve);
    QString lcText;
    QTextStream s(&lcText);
    // The numbers before and after the record show that its fixed notation with 6 decimals does
    // not stay on the caller's stream, where 1.5 would become 1.500000.
    s << 1.5 << " ";
    s << lcComputed;
    s << 1.5;
    s.flush();
    EXPECT_FALSE(lcText.contains("otg\\"));
    EXPECT_TRUE(lcText.startsWith("1.5 meType=5"));
    EXPECT_TRUE(lcText.endsWith("\n1.5")) << "stream notation restored";
    EXPECT_NO_FATAL_FAILURE(m.writeToLog("x", nullptr));
}

// The run log formats its numbers and texts itself; every value must come out exactly as a
// QTextStream in fixed notation with 6 decimals writes it: a table of the awkward values
// (exact halves, values that round to a negative zero, the largest and the special ones),
// a seeded sweep over twelve decades, single-precision values and texts beyond ASCII.
TEST(tcRunLogText, WritesWhatTheStreamWrites)
{
    // Both helpers take a generic lambda, so the same writing code runs once against a QTextStream
    // and once against tcRunLogText.
    auto lfStream = [](auto afWrite) {
        QByteArray lcBytes;
        QBuffer lcBuffer(&lcBytes);
        lcBuffer.open(QIODevice::WriteOnly);
        QTextStream s(&lcBuffer);
        s.setRealNumberNotation(QTextStream::FixedNotation);
        s.setRealNumberPrecision(6);
        afWrite(s);
        s.flush();
        return lcBytes;
    };
    auto lfOwn = [](auto afWrite) {
        tcRunLogText t;
        afWrite(t);
        return t.bytes();
    };
    const double lnInf = std::numeric_limits<double>::infinity();
    const double lvEdges[] = {0.0, -0.0, 1.0 / 128, -1.0 / 128, 2.5e-7, 5e-7, -5e-7, 4.9999999e-7, -1e-9, 0.1, 0.7,
                              1.0000005, 123.4567885, 2.0000025, 999999999.9999995, 1e9, -1e9, 4503599627370497.0,
                              1e300, -1e300, 5e-324, lnInf, -lnInf, std::nan(""), -std::nan("")};
    int lnDiffer = 0;
    auto lfCheck = [&](double v) {
        const QByteArray lcStream = lfStream([v](auto& s) { s << v; });
        const QByteArray lcOwn = lfOwn([v](auto& s) { s << v; });
        // Every difference is counted but only the first ten are printed, so a broken formatter
        // does not flood the output with 200000 failures.
        if (lcStream != lcOwn && ++lnDiffer <= 10)
            ADD_FAILURE() << "value " << std::scientific << v << ": stream " << lcStream.constData() << ", own "
                          << lcOwn.constData();
    };
    for (double v : lvEdges)
        lfCheck(v);
    // The fixed seed makes a failing value come back on the next run.
    std::mt19937_64 lcRandom(31);
    std::uniform_real_distribution<double> lcUnit(-1, 1);
    // The exponent runs from -5 to 6.
    for (int i = 0; i < 200000; ++i)
        lfCheck(lcUnit(lcRandom) * std::pow(10.0, int(lcRandom() % 12) - 5));
    // k = 8 gives 1/128 = 0.0078125, which lies exactly between 0.007812 and 0.007813, so only the
    // rounding rule for ties decides.
    for (int k = -4000; k <= 4000; ++k)
        lfCheck(k / 1024.0);   // many of them exact halves of a millionth
    for (int i = 0; i < 20000; ++i)
    {
        const float f = float(lcUnit(lcRandom) * 3000);
        const QByteArray lcStream = lfStream([f](auto& s) { s << f; });
        const QByteArray lcOwn = lfOwn([f](auto& s) { s << f; });
        if (lcStream != lcOwn && ++lnDiffer <= 10)
            ADD_FAILURE() << "float " << f << ": stream " << lcStream.constData() << ", own " << lcOwn.constData();
    }
    EXPECT_EQ(lnDiffer, 0);

    // A double cannot hold -9007199254740993 exactly, so a detour through double would change it.
    // The null string must add nothing.
    auto lfMixed = [](auto& s) {
        s << "[" << QString("Schritt \u00b5m \u20ac") << " " << -7 << " " << 4294967295u << " " << quint16(65535) << " "
          << qint64(-9007199254740993LL) << "]\n" << QString() << "end";
    };
    EXPECT_EQ(lfOwn(lfMixed), lfStream(lfMixed));
}

class tcEngineStaircase : public tcSettingsFixture
{
};

TEST_F(tcEngineStaircase, BuiltFromSettings)
{
    {
        // Without settings the staircase is the single point (4096, 0), the form for which
        // StaircaseTable shows that positions are ignored.
        tcCalcEngine e;
        EXPECT_EQ(e.thresholdPoints(), QVector<QPointF>({{4096, 0}}));
    }
    {
        QSettings s(gsSettingsFile, QSettings::IniFormat);
        s.beginWriteArray("otg/threshold");
        // The entries with offset -1 and with value 0 are left out; the two that remain give 50 up
        // to 2 and 20 up to 5, and the last value is carried on to 4096.
        const double entries[][2] = {{2.0, 50}, {-1, 70}, {3.0, 0}, {5.0, 20}};
        for (int i = 0; i < 4; ++i)
        {
            s.setArrayIndex(i);
            s.setValue("offset", entries[i][0]);
            s.setValue("value", entries[i][1]);
        }
        s.endArray();
    }
    tcCalcEngine e;
    EXPECT_EQ(e.thresholdPoints(), kTwoSteps);
}

TEST(tcOtgFixture, CommittedFixtureMatchesGeneratorAndStaircase)
{
    const QByteArray lcPath(QUOR_ENGINE_FIXTURE);
    QFile lcFile(QString::fromLocal8Bit(lcPath));
    ASSERT_TRUE(lcFile.open(QIODevice::ReadOnly));
    const QByteArray lcBytes = lcFile.readAll();
    // Three records, each a header of two 4-byte integers followed by 8432 bytes of data.
    ASSERT_EQ(lcBytes.size(), 3 * (8 + 8432));
    // Independent reading of the layout: magic, size, record; peaks at their offsets.
    for (int r = 0; r < 3; ++r)
    {
        const char* p = lcBytes.constData() + r * (8 + 8432);
        int32_t lnMagic, lnSize;
        std::memcpy(&lnMagic, p, 4);
        std::memcpy(&lnSize, p + 4, 4);
        EXPECT_EQ(uint32_t(lnMagic), 0xFEED0DABu);
        EXPECT_EQ(lnSize, 8432);
    }
    const QVector<tpDataOtg> lvRecords = tcScanGenerator::readOtgFile(QString::fromLocal8Bit(lcPath));
    ASSERT_EQ(lvRecords.size(), 3);
    EXPECT_EQ(lvRecords[0]->num_peaks, 6u);
    EXPECT_EQ(lvRecords[1]->num_peaks, 4u);

    // The seeded generator reproduces the fixture byte for byte.
    tcLensModel lcModel;
    lcModel.cuvette[0] = 3000.0;
    lcModel.sigma = 0.0003;
    tcScanGenerator lcGen(lcModel, 7);
    // Elements in braces are evaluated left to right, so the scans are drawn from the seeded
    // generator in the order the file holds them.
    QVector<tpDataOtg> lvAgain = {lcGen.lensScan(QPointF(10, 10), 0), lcGen.salineScan(QPointF(14, 10), 0),
                                  lcGen.movingScan()};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(lvRecords[i].data(), lvAgain[i].data(), sizeof(CLOtgData)), 0) << i;

    // With a threshold of 200 the hidden outer wall drops out: 5 lens peaks, 3 saline peaks.
    const QVector<QPointF> lvStairs = {{0, 200}, {20, 200}, {4096, 200}};
    tcMeasurement lcLens(lvRecords[0], 0);
    lcLens.setActivePeaks(lvStairs);
    EXPECT_EQ(lcLens.activePeaksMM().size(), 5);
    tcMeasurement lcSaline(lvRecords[1], 0);
    lcSaline.setActivePeaks(lvStairs);
    // Three peaks are just enough for XS, which the model puts at 1.337 * 3 = 4.011 mm. The margin
    // of 0.00225 mm is five times sigma, widened by 1.5 because the noise of two peaks adds up to
    // about 1.41 sigma in their difference.
    ASSERT_EQ(lcSaline.activePeaksMM().size(), 3);
    // XS of the saline scan is ns times the 3 mm gap, within the model's position noise.
    EXPECT_NEAR(lcSaline.activePeaksMM()[2].x() - lcSaline.activePeaksMM()[1].x(), 1.337 * 3.0, 5 * 0.0003 * 1.5);
}
