// Measurement steps: taking scans, block and step averages against hand-computed numbers,
// XT stability, progress and the counts that could otherwise never complete.
#include <cmath>
#include <cstring>

#include "engineTestEnv.h"
#include "tcMeasurementStep.h"
#include "tcQUORMeasurementStep.h"

namespace
{
// Builds a measurement whose fields can be predicted from the number of peaks. With 5 positions
// the amplitudes run from 1000 to 1004, temperature channel 8 reads 25.0 and the position is (5,
// 1), and the block average is later checked against these numbers.
tpMeasurement scan(const QVector<double>& arPosMM, float anAmp = 1000)
{
    tpDataOtg lpData(new CLOtgData);
    // Zeroes the plain record first, because the lines below set just the fields the tests need.
    std::memset(lpData.data(), 0, sizeof(CLOtgData));
    // With a scaling of 1.0 the raw peak positions are already millimetres.
    lpData->scaling = 1.0;
    lpData->num_peaks = uint32_t(arPosMM.size());
    for (int i = 0; i < arPosMM.size(); ++i)
    {
        lpData->peak_pos[i] = arPosMM[i];
        lpData->peak_amp[i] = anAmp + i;
    }
    tpMeasurement m(new tcMeasurement(lpData, 0));
    m->setActivePeaks({});
    m->setTempValues({{8, 20.0 + arPosMM.size()}});
    m->setPosition(QPointF(arPosMM.size(), 1));
    return m;
}
} // namespace

class tcStepTest : public tcSettingsFixture
{
};

TEST_F(tcStepTest, TakesBlocksAndRefusesWhenFull)
{
    // Six scans per block and two blocks give room for 12 scans. The loop offers 13, so the last
    // one meets a full step.
    tcMeasurementStep s("Measuring Center position", 6, 2, 0, tcMeasurement::eMeasNormal, -1);
    for (int i = 1; i <= 13; ++i)
    {
        // Starts as true so that a step that leaves the flag untouched fails the check below; the
        // refused thirteenth scan must write false too.
        bool lbDone = true;
        tpMeasurement m = scan({0, 1});
        const bool lbTaken = s.addMeasurement(m, &lbDone);
        if (i <= 12)
        {
            EXPECT_TRUE(lbTaken) << i;
            EXPECT_EQ(m->type(), tcMeasurement::eMeasNormal);
            // Index and block id both count from zero: scan 7 gets index 0 in block 1.
            EXPECT_EQ(m->index(), (i - 1) % 6);
            EXPECT_EQ(m->blockId(), (i - 1) / 6);
        }
        else
        {
            EXPECT_FALSE(lbTaken);
        }
        EXPECT_EQ(lbDone, i == 6 || i == 12) << i;
    }
    EXPECT_EQ(s.measurements().size(), 12);
    EXPECT_EQ(s.currentBlock(), 2);
    EXPECT_FALSE(s.isComplete()) << "complete only once the block averages exist";
    // Each call averages the block that follows the averages already appended, so compute and
    // append have to alternate.
    s.appendBlockAverage(s.computeBlockAverage(nullptr));
    s.appendBlockAverage(s.computeBlockAverage(nullptr));
    EXPECT_TRUE(s.isComplete());
    s.clearMeasurements();
    EXPECT_TRUE(s.measurements().isEmpty());
    EXPECT_EQ(s.currentBlock(), 0);
}

TEST_F(tcStepTest, LensBlockAverageByHand)
{
    // Requiring five peaks selects the lens values. By the numbers below, XL is peak 3 minus peak
    // 2, XT is peak 4 minus peak 1 and X2 is peak 4 minus peak 3, with peaks counted from 0.
    tcMeasurementStep s("Measuring Center position", 3, 2, 5, tcMeasurement::eMeasNormal, -1);
    s.addMeasurement(scan({0, 1, 2, 2.2, 3}), nullptr);
    s.addMeasurement(scan({0, 1, 2, 2.4, 3.2}), nullptr);
    s.addMeasurement(scan({0, 1.1, 2, 2.3, 3.1}), nullptr);
    s.addMeasurement(scan({0, 1, 2, 2.5, 3.5}), nullptr); // block 1
    const tpMeasurement a = s.computeBlockAverage(nullptr);
    EXPECT_EQ(a->type(), tcMeasurement::eMeasMBlock);
    EXPECT_EQ(a->status(), 1);
    EXPECT_EQ(a->blockId(), 0);
    EXPECT_EQ(a->index(), 0);
    const QMap<QString, double> opd = a->opdValues();
    EXPECT_EQ(opd.keys(), QStringList({"X2", "XL", "XS", "XT"}));
    // The three scans give 0.2, 0.4 and 0.3, so the mean is 0.3.
    EXPECT_NEAR(opd["XL"], 0.3, 1e-12);
    EXPECT_NEAR(opd["XT"], (2.0 + 2.2 + 2.0) / 3, 1e-12);
    EXPECT_NEAR(opd["X2"], 0.8, 1e-12);
    // XS belongs to the saline layout. For a lens it stays in the map as NaN, so the set of keys
    // does not change.
    EXPECT_TRUE(std::isnan(opd["XS"]));
    ASSERT_EQ(a->activePeaksMM().size(), 5);
    EXPECT_NEAR(a->activePeaksMM()[1].x(), 3.1 / 3, 1e-12);
    EXPECT_NEAR(a->activePeaksMM()[4].x(), 9.3 / 3, 1e-12);
    EXPECT_NEAR(a->activePeaksMM()[4].y(), 1004, 1e-9);
    EXPECT_EQ(a->tempValues().value(8), 25.0);
    EXPECT_EQ(a->position(), QPointF(5, 1));
    // The scans of the block got their OPD values from the averaging.
    EXPECT_NEAR(s.measurements()[1]->opdValues().value("XL"), 0.4, 1e-12);
    // The fourth scan belongs to block 1, which has not been averaged yet, so its map is still
    // empty.
    EXPECT_TRUE(s.measurements()[3]->opdValues().isEmpty());

    s.appendBlockAverage(a);
    // Block 1 holds one of its three scans. The mean is taken over the scans present: 2.5 - 2 =
    // 0.5, not a third of that.
    const tpMeasurement b = s.computeBlockAverage(nullptr);
    EXPECT_EQ(b->blockId(), 1);
    EXPECT_NEAR(b->opdValues()["XL"], 0.5, 1e-12);
    s.appendBlockAverage(b);

    // The step average weighs blocks equally, whatever their number of scans: XL is (0.3 + 0.5) /
    // 2 = 0.4, where a mean over the four scans would give 0.35.
    const tpMeasurement ave = s.computeStepAverage(nullptr);
    EXPECT_EQ(ave->type(), tcMeasurement::eMeasAve);
    EXPECT_EQ(ave->status(), 1);
    // The step average has a fixed list of 16 peaks; places without a measured peak stay at (0,
    // 0).
    EXPECT_EQ(ave->activePeaksMM().size(), 16);
    EXPECT_EQ(ave->activePeaksMM()[5], QPointF(0, 0));
    EXPECT_NEAR(ave->opdValues()["XL"], 0.4, 1e-12);
    EXPECT_NEAR(ave->opdValues()["XT"], ((2.0 + 2.2 + 2.0) / 3 + 2.5) / 2, 1e-12);
    EXPECT_TRUE(std::isnan(ave->opdValues()["XS"]));
    EXPECT_NEAR(ave->activePeaksMM()[3].x(), (6.9 / 3 + 2.5) / 2, 1e-12);
}

TEST_F(tcStepTest, SalineAndPlainMapsAndEmptyBlock)
{
    // Requiring three peaks selects the saline layout, where XS is peak 2 minus peak 1: 4.0 and
    // 3.6 average to 3.8.
    tcMeasurementStep lcSaline("Measuring position 2", 2, 1, 3, tcMeasurement::eMeasNormal, 0);
    lcSaline.addMeasurement(scan({0, 1, 5}), nullptr);
    lcSaline.addMeasurement(scan({0, 1.5, 5.1}), nullptr);
    const QMap<QString, double> opd = lcSaline.computeBlockAverage(nullptr)->opdValues();
    EXPECT_NEAR(opd["XS"], 3.8, 1e-12);
    EXPECT_TRUE(std::isnan(opd["XL"]) && std::isnan(opd["XT"]) && std::isnan(opd["X2"]));

    // With no required peak count the gaps are just numbered, so four peaks give OPD1 to OPD3, the
    // last being 6 - 3 = 3.
    tcMeasurementStep lcPlain("plain", 1, 1, 0, tcMeasurement::eMeasNormal, 0);
    lcPlain.addMeasurement(scan({0, 1, 3, 6}), nullptr);
    const QMap<QString, double> plain = lcPlain.computeBlockAverage(nullptr)->opdValues();
    EXPECT_EQ(plain.keys(), QStringList({"OPD1", "OPD2", "OPD3"}));
    EXPECT_NEAR(plain["OPD3"], 3.0, 1e-12);

    // A block without scans averages to zeros rather than NaN, and still reports status 1.
    tcMeasurementStep lcEmpty("empty", 3, 2, 5, tcMeasurement::eMeasNormal, 0);
    const tpMeasurement e = lcEmpty.computeBlockAverage(nullptr);
    EXPECT_TRUE(e->activePeaksMM().isEmpty());
    EXPECT_EQ(e->status(), 1);
    for (double v : e->opdValues())
        EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(e->tempValues().isEmpty());
    EXPECT_EQ(e->position(), QPointF(0, 0));

    // A step average with no block averages divides by 1, not by 0.
    const tpMeasurement ave = lcEmpty.computeStepAverage(nullptr);
    EXPECT_EQ(ave->status(), 1);
    EXPECT_EQ(ave->opdValues().value("XT"), 0.0);
}

TEST_F(tcStepTest, CountsOfZeroNeitherDivideNorHang)
{
    // With no blocks the step is complete from the start and refuses scans.
    tcMeasurementStep lcNoBlocks("n0", 6, 0, 5, tcMeasurement::eMeasWait, 0);
    EXPECT_TRUE(lcNoBlocks.isComplete());
    EXPECT_FALSE(lcNoBlocks.addMeasurement(scan({0, 1, 2, 3, 4}), nullptr));

    tcMeasurementStep lcNoScans("m0", 0, 10, 5, tcMeasurement::eMeasWait, 0);
    bool lbDone = true;
    EXPECT_FALSE(lcNoScans.addMeasurement(scan({0, 1, 2, 3, 4}), &lbDone));
    EXPECT_FALSE(lbDone);
    EXPECT_TRUE(lcNoScans.isComplete()) << "a step that can take no scan must not wait for ever";
    EXPECT_EQ(lcNoScans.durationSeconds(), 0);
    EXPECT_EQ(lcNoScans.remainingSeconds(), 0);

    // The wait step sizes its XT history by the scans per block, so a count of 0 leaves it no
    // history. It must still return an average and must not call that stable.
    tcQUORMeasurementStep lcWait("w0", 0, 10, 5, 0.5, tcMeasurement::eMeasWait, 0);
    EXPECT_FALSE(lcWait.computeBlockAverage(nullptr).isNull());
    EXPECT_FALSE(lcWait.isStable());
}

struct tcStableCase
{
    QVector<double> xt;
    bool stable;
};

TEST_F(tcStepTest, XtStabilityTable)
{
    // A step is stable when the range of the XT values in its history is strictly below 0.5. In
    // the fourth row the window ends as 1.9 and 1.8, a range of 0.1.
    const tcStableCase cases[] = {
        {{1.0}, false},
        {{1.0, 1.25}, true},
        {{1.0, 1.5}, false},            // range equal to the threshold
        {{1.0, 2.0, 1.9, 1.8}, true},   // window of 2: latest two within 0.5
        {{1.0, 2.0, 3.0}, false},
    };
    for (const tcStableCase& c : cases)
    {
        // The history holds as many block values as the step has scans per block: 2 here.
        tcQUORMeasurementStep w("Pre-measure wait", 2, 10, 5, 0.5, tcMeasurement::eMeasWait, 0);
        for (double x : c.xt)
        {
            // XT is peak 4 minus peak 1, so a last peak at 1 + x makes it exactly x. Both scans of
            // the block are equal, so the block average is x as well.
            w.addMeasurement(scan({0, 1, 1.2, 1.3, 1 + x}), nullptr);
            w.addMeasurement(scan({0, 1, 1.2, 1.3, 1 + x}), nullptr);
            w.appendBlockAverage(w.computeBlockAverage(nullptr));
        }
        EXPECT_EQ(w.isStable(), c.stable) << c.xt.size();
        EXPECT_LE(w.xtHistory().size(), 2);
    }
    // Once stable, it stays stable.
    tcQUORMeasurementStep s("Pre-measure wait", 2, 10, 5, 0.5, tcMeasurement::eMeasWait, 0);
    // 1.0 and 1.1 make the step stable; the jumps to 5.0 and 9.0 must not undo it.
    for (double x : {1.0, 1.1, 5.0, 9.0})
    {
        s.addMeasurement(scan({0, 1, 1.2, 1.3, 1 + x}), nullptr);
        s.addMeasurement(scan({0, 1, 1.2, 1.3, 1 + x}), nullptr);
        s.appendBlockAverage(s.computeBlockAverage(nullptr));
    }
    EXPECT_TRUE(s.isStable());
    // clearMeasurements of the wait step keeps everything.
    s.clearMeasurements();
    // Four blocks of two scans are all still there, whereas the plain step empties itself on the
    // same call.
    EXPECT_EQ(s.measurements().size(), 8);
}

TEST_F(tcStepTest, ProgressTextAndDurations)
{
    tcMeasurementStep s("Pre-measure wait", 6, 1000, 5, tcMeasurement::eMeasWait, 0);
    // 6000 scans come to 303 s. After seven scans 5993 remain, which gives 302 s.
    EXPECT_EQ(s.durationSeconds(), 303);
    EXPECT_EQ(s.remainingSeconds(), 303);
    EXPECT_EQ(s.progressText(), "Pre-measure wait block 1 of 1000 [measurement 0 of 6000] : 5m 3s remaining");
    for (int i = 0; i < 7; ++i)
        s.addMeasurement(scan({0, 1, 2, 3, 4}), nullptr);
    s.appendBlockAverage(s.computeBlockAverage(nullptr));
    // The text counts blocks from 1, so the seventh scan, the first of the second block, shows as
    // block 2.
    EXPECT_EQ(s.progressText(), "Pre-measure wait block 2 of 1000 [measurement 7 of 6000] : 5m 2s remaining");
    EXPECT_EQ(s.lastMeasurement(), s.measurements().last());
    EXPECT_TRUE(s.hasLensPeaks());
}
