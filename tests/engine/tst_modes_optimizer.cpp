// Peak optimiser: hill climbs on simulated amplitude landscapes, driven as the main window
// drives it (one peak set per stage position at rest, each moveXY carried out).
#include <QSignalSpy>

#include <cmath>
#include <functional>

#include "engineTestEnv.h"
#include "tcPeakOptimizer.h"
#include "tcXYCtrlInterface.h"

namespace
{
/// Gauge peaks as a function of the stage position.
struct tcLandscape
{
    QPointF lens{10.0, 20.0};    ///< where the pair metric peaks
    double lensRadius = 100;     ///< the lens is seen within this distance
    double width = 0.08;         ///< of the amplitude bump on the lens
    std::function<double(QPointF)> farAmplitude = [](QPointF) { return 1000.0; };

    QVector<QPointF> peaks(const QPointF& p) const
    {
        const double d2 = std::pow(p.x() - lens.x(), 2) + std::pow(p.y() - lens.y(), 2);
        if (std::sqrt(d2) <= lensRadius)
        {
            const double g = std::exp(-d2 / (2 * width * width));
            return {{1.0, 4000}, {2.0, 4000}, {3.0, 200 + 800 * g}, {3.2, 150 + 600 * g}, {4.5, 3000}};
        }
        return {{1.0, 4000}, {2.0, 4000}, {3.5, farAmplitude(p)}, {4.5, 3000}};
    }
};

struct tcOutcome
{
    bool done = false;
    QPointF result;
    QString error;
    QPointF stage;
    int steps = 0;
    QList<QPair<int, double>> moves;
};

tcOutcome climb(const tcLandscape& l, QPointF acStart, int anMaxSteps = 20000)
{
    tcPeakOptimizer o;
    tcOutcome r;
    QPointF pos = acStart;
    QObject::connect(&o, &tcPeakOptimizer::moveXY, [&](tcXYCtrlInterface::teDirection d, double s) {
        r.moves << qMakePair(int(d), s);
        switch (d)
        {
        case tcXYCtrlInterface::eXPlus:
            pos.rx() += s;
            break;
        case tcXYCtrlInterface::eXMinus:
            pos.rx() -= s;
            break;
        case tcXYCtrlInterface::eYPlus:
            pos.ry() += s;
            break;
        case tcXYCtrlInterface::eYMinus:
            pos.ry() -= s;
            break;
        }
    });
    QObject::connect(&o, &tcPeakOptimizer::done, [&](QPointF p) {
        r.done = true;
        r.result = p;
    });
    QObject::connect(&o, &tcPeakOptimizer::error, [&](QString e) { r.error = e; });
    o.start(l.peaks(pos), pos);
    while (!r.done && r.error.isEmpty() && r.steps < anMaxSteps)
    {
        ++r.steps;
        o.process(l.peaks(pos), pos);
    }
    r.stage = pos;
    return r;
}
} // namespace

TEST(tcPeakOptimizerTest, MetricFirstStepsAndShortPeakSets)
{
    EXPECT_EQ(tcPeakOptimizer::pairMetric({{0, 1}, {0, 1}, {0, 300}, {0, 200}}), 400);
    EXPECT_EQ(tcPeakOptimizer::pairMetric({{0, 1}, {0, 1}, {0, 300}}), 0) << "a missing peak counts 0";
    EXPECT_EQ(tcPeakOptimizer::pairMetric({}), 0);

    struct tcCase
    {
        int peaks;
        double step;
    };
    for (const tcCase& c : {tcCase{5, 0.02}, tcCase{6, 0.02}, tcCase{4, 0.03}, tcCase{0, 0.03}, tcCase{2, 0.03}})
    {
        tcPeakOptimizer o;
        QSignalSpy lcMoves(&o, &tcPeakOptimizer::moveXY);
        o.start(QVector<QPointF>(c.peaks, QPointF(1, 500)), QPointF(1, 1));
        ASSERT_EQ(lcMoves.count(), 1) << c.peaks;
        EXPECT_EQ(lcMoves[0][0].value<tcXYCtrlInterface::teDirection>(), tcXYCtrlInterface::eYPlus);
        EXPECT_DOUBLE_EQ(lcMoves[0][1].toDouble(), c.step);
        // Later scans may carry any number of peaks.
        for (int n = 0; n < 6; ++n)
            o.process(QVector<QPointF>(n, QPointF(1, 100)), QPointF(1, 1));
    }

    tcPeakOptimizer o;
    QSignalSpy lcMoves(&o, &tcPeakOptimizer::moveXY);
    o.process(QVector<QPointF>(5, QPointF(1, 500)), QPointF(1, 1));
    EXPECT_EQ(o.state(), 0);
    EXPECT_EQ(lcMoves.count(), 0) << "idle: nothing but its flags";
}

TEST(tcPeakOptimizerTest, FindsTheLensMaximumWithinOneFineStep)
{
    tcLandscape l;
    const QVector<QPointF> lvStarts = {{10.137, 19.907}, {9.95, 20.06}, {10.0, 20.0}, {10.003, 19.996},
                                       {10.2, 20.2},     {9.81, 19.79}};
    for (const QPointF& s : lvStarts)
    {
        const tcOutcome r = climb(l, s);
        ASSERT_TRUE(r.done) << s.x() << "," << s.y() << " " << r.error.toStdString();
        EXPECT_LE(std::abs(r.result.x() - l.lens.x()), 0.01 + 1e-9) << s.x();
        EXPECT_LE(std::abs(r.result.y() - l.lens.y()), 0.01 + 1e-9) << s.y();
        EXPECT_LT(std::abs(r.stage.x() - r.result.x()), 1e-9) << "the stage ends at the best position seen";
        EXPECT_LT(std::abs(r.stage.y() - r.result.y()), 1e-9);
        // Coarse steps first, fine steps last.
        ASSERT_FALSE(r.moves.isEmpty());
        EXPECT_DOUBLE_EQ(r.moves.first().second, 0.02);
        EXPECT_DOUBLE_EQ(r.moves.last().second, 0.01);
    }

    // A narrow, off-grid bump: still within one fine step of the best grid position.
    l.width = 0.03;
    l.lens = QPointF(10.0137, 19.9861);
    const tcOutcome r = climb(l, QPointF(10.05, 19.95));
    ASSERT_TRUE(r.done);
    EXPECT_LE(std::abs(r.result.x() - l.lens.x()), 0.01);
    EXPECT_LE(std::abs(r.result.y() - l.lens.y()), 0.01);
}

TEST(tcPeakOptimizerTest, WithoutLensItClimbsToTheLensOrStopsWithItsError)
{
    // The third peak grows towards the lens, which is seen within 0.3 mm of its centre.
    tcLandscape l;
    l.lensRadius = 0.3;
    l.farAmplitude = [&l](QPointF p) {
        return 3000 * std::exp(-(std::pow(p.x() - l.lens.x(), 2) + std::pow(p.y() - l.lens.y(), 2)) / 2.0);
    };
    tcOutcome r = climb(l, QPointF(10.8, 20.5));
    ASSERT_TRUE(r.done) << r.error.toStdString();
    EXPECT_LE(std::abs(r.result.x() - l.lens.x()), 0.01 + 1e-9);
    EXPECT_LE(std::abs(r.result.y() - l.lens.y()), 0.01 + 1e-9);
    EXPECT_DOUBLE_EQ(r.moves.first().second, 0.03) << "no lens at the start: the wider step";

    // No lens anywhere, the signal rising for ever: a bounded search.
    tcLandscape lcNever;
    lcNever.lensRadius = -1;
    lcNever.farAmplitude = [](QPointF p) { return 1000 + 100 * p.x() + 100 * p.y(); };
    r = climb(lcNever, QPointF(5, 5));
    EXPECT_FALSE(r.done);
    EXPECT_EQ(r.error, "No lens found within 2 mm of the lens center.");
    EXPECT_LE(std::abs(r.stage.x() - 5), 2.0 + 0.031);
    EXPECT_LE(std::abs(r.stage.y() - 5), 2.0 + 0.031);

    // No lens and no stronger signal along either axis: it stops at once, where it began,
    // instead of going round in place.
    struct tcCase
    {
        std::function<double(QPointF)> amplitude;
        QPointF end;
    };
    const QVector<tcCase> lvConverged = {
        {[](QPointF) { return 1000.0; }, {5, 5}},
        {[](QPointF p) { return 3000 - 1000 * (std::pow(p.x() - 5.06, 2) + std::pow(p.y() - 4.94, 2)); },
         {5.06, 4.94}},
    };
    for (const tcCase& c : lvConverged)
    {
        lcNever.farAmplitude = c.amplitude;
        r = climb(lcNever, QPointF(5, 5));
        EXPECT_FALSE(r.done);
        EXPECT_EQ(r.error, "No lens found near the lens center.");
        EXPECT_LE(r.steps, 40);
        EXPECT_NEAR(r.stage.x(), c.end.x(), 1e-9);
        EXPECT_NEAR(r.stage.y(), c.end.y(), 1e-9);
    }
}
