// Lens and cuvette computations: the worked example, the gap polynomial, the abort texts
// and failures that must never leave a valid-looking result.
#include <QSignalSpy>

#include <cmath>
#include <limits>

#include "engineTestEnv.h"
#include "tcCalcEngine.h"
#include "tnSystem.h"

namespace
{
// Checks the engine's lens and gap calculations by calling them directly, with no stage and no
// run. Lens and cuvette types are written to settings files, read back and handed to the engine,
// which turns a map of optical path differences and two gaps into one result record. Errors show
// up in two ways that are tested together: texts sent through the abort signal, and status 0 on
// the record. kExample is the shared input; with both gaps at 2.0 its saline index is 2.68 / 2 =
// 1.34.
const QMap<QString, double> kExample = {{"XS", 2.68}, {"XL", 0.143}, {"XT", 2.689}, {"X2", 0.67}};
}

class tcLensTest : public tcSettingsFixture
{
protected:
    void SetUp() override
    {
        tcSettingsFixture::SetUp();
        mpEngine.reset(new tcCalcEngine);
    }
    void TearDown() override
    {
        mpEngine.reset();
        tcSettingsFixture::TearDown();
    }
    tpLensType lens(const QVector<double>& arCoeff, double anDiameter = 7.5)
    {
        const QString lcFile = path("lenses.ini");
        {
            // The inner block ends the QSettings object, whose destructor writes the file, before
            // getSettings opens the same path.
            QSettings s(lcFile, QSettings::IniFormat);
            s.beginGroup("TestLens");
            s.beginWriteArray("coeff");
            for (int i = 0; i < arCoeff.size(); ++i)
            {
                s.setArrayIndex(i);
                s.setValue("value", arCoeff[i]);
            }
            s.endArray();
            s.setValue("diameterMM", anDiameter);
            s.endGroup();
        }
        return tpLensType(new tcLensType("TestLens", tcSettings::getSettings(lcFile)));
    }
    tpCuvetteType cuvette(const QVector<double>& arCoeff, double anD02)
    {
        const QString lcFile = path("cuvettes.ini");
        {
            QSettings s(lcFile, QSettings::IniFormat);
            // GapPolynomial calls this three times on one file, so the group is emptied first and
            // no key of an earlier cuvette survives.
            s.remove("C1");
            s.beginGroup("C1");
            s.beginWriteArray("coeff");
            for (int i = 0; i < arCoeff.size(); ++i)
            {
                s.setArrayIndex(i);
                s.setValue("value", arCoeff[i]);
            }
            s.endArray();
            s.setValue("d02", anD02);
            s.endGroup();
        }
        return tpCuvetteType(new tcCuvetteType("C1", tcSettings::getSettings(lcFile)));
    }
    // Runs one computation and returns the abort texts in the order they were emitted. The spy is
    // connected before the call, and the null record passed in leaves it to the engine to supply
    // the result, which apOut receives if the caller wants it.
    QStringList aborts(const QMap<QString, double>& arOpd, double d01, double d02, tpMeasurement* apOut = nullptr)
    {
        QSignalSpy lcSpy(mpEngine.get(), &tcCalcEngine::abort);
        tpMeasurement m = mpEngine->computeLensRI(arOpd, d01, d02, tpMeasurement());
        if (apOut)
            *apOut = m;
        QStringList lc;
        for (const QList<QVariant>& args : lcSpy)
            lc << args[0].toString();
        return lc;
    }
    std::unique_ptr<tcCalcEngine> mpEngine;
};

TEST_F(tcLensTest, WorkedExample)
{
    // Coefficients 0, 1, 0, 0 map an index to itself, so both data types must give the same number
    // here.
    mpEngine->setLensType(lens({0, 1, 0, 0}));
    for (int lnType : {tnSystem::eRefractiveIndex, tnSystem::eGroupIndex})
    {
        mpEngine->setDataType(lnType);
        mpEngine->setTemperatures({{8, 21.0}});
        tpMeasurement m;
        EXPECT_TRUE(aborts(kExample, 2.0, 2.0, &m).isEmpty());
        EXPECT_EQ(m->status(), 1);
        // By hand: ns = 2.68 / 2 = 1.34, nl = 1.34 / (1 - (2.689 - 2.68) / 0.143) = 1.43, centre
        // thickness 0.143 / 1.43 = 0.1 and sag 0.67 / 1.34 = 0.5. The record keeps single
        // precision, so the expected values go through float before the exact comparison.
        EXPECT_EQ(m->lensRI(), double(1.43f));
        EXPECT_EQ(m->lensRI(), double(1.42999995f));
        EXPECT_EQ(m->salineRI(), double(1.34f));
        EXPECT_EQ(m->lensCT(), double(0.1f));
        EXPECT_EQ(m->pSag(), double(0.5f));
        EXPECT_EQ(m->lensDiameter(), 7.5);
        EXPECT_EQ(m->opdValues(), kExample);
        EXPECT_EQ(m->tempValues().value(8), 21.0);
        EXPECT_EQ(m->type(), 0);
        EXPECT_EQ(m->index(), 0);
        EXPECT_EQ(m->blockId(), 0);
    }
}

TEST_F(tcLensTest, LensPolynomialOnlyForRefractiveIndex)
{
    mpEngine->setLensType(lens({0.1, 0.9, 0.01, 0.001}));
    mpEngine->setDataType(tnSystem::eRefractiveIndex);
    const double nl = 1.34 / (1 - (2.689 - 2.68) / 0.143);
    tpMeasurement m = mpEngine->computeLensRI(kExample, 2.0, 2.0, tpMeasurement());
    // With nl = 1.43 the terms are 0.1 + 1.287 + 0.020449 + 0.002924, about 1.410373; the
    // coefficients run from the constant up to the cube.
    EXPECT_EQ(m->lensRI(), double(float(0.1 + 0.9 * nl + 0.01 * nl * nl + 0.001 * nl * nl * nl)));
    EXPECT_EQ(m->salineRI(), double(1.34f)) << "the saline index is not corrected";
    mpEngine->setDataType(tnSystem::eGroupIndex);
    m = mpEngine->computeLensRI(kExample, 2.0, 2.0, tpMeasurement());
    EXPECT_EQ(m->lensRI(), double(float(nl)));
}

TEST_F(tcLensTest, AbortTextsVerbatim)
{
    mpEngine->setLensType(lens({0, 1, 0, 0}));
    tpMeasurement m;
    EXPECT_EQ(aborts(kExample, 0.0, 2.5, &m),
              QStringList({"Computation error d01 = 0 d02 = 2.5", "Computation error Nl == 0",
                           "Computation error Ns == 0"}));
    EXPECT_EQ(m->status(), 0);
    EXPECT_EQ(aborts({}, 2.0, 2.0, &m), QStringList({"Computation error Nl == 0", "Computation error Ns == 0"}));
    EXPECT_EQ(m->status(), 0);
    EXPECT_EQ(m->lensRI(), 0.0);
    // xt - xs == xl: the denominator is zero and only its own text is given.
    const QMap<QString, double> lcZero = {{"XS", 2.5}, {"XL", 0.25}, {"XT", 2.75}, {"X2", 0.5}};
    // 2.5, 0.25 and 2.75 are exact in binary, so (2.75 - 2.5) / 0.25 is exactly 1 and the
    // denominator exactly 0. Rounded decimals could miss the zero.
    EXPECT_EQ(aborts(lcZero, 2.0, 2.0, &m),
              QStringList({"Computation error (xt - xs)/xl == 0 [Xt=2.75,Xs=2.5,Xl=0.25]"}));
    EXPECT_EQ(m->status(), 0);

    mpEngine->setLensType(tpLensType());
    EXPECT_EQ(aborts(kExample, 0.0, 2.0, &m),
              QStringList({"Computation error d01 = 0 d02 = 2", "Computation error Nl == 0",
                           "Computation error Ns == 0", "No Lens information, cannot compute corrected Nl!"}));
    EXPECT_EQ(aborts(kExample, 2.0, 2.0, &m), QStringList({"No Lens information, cannot compute corrected Nl!"}));
    EXPECT_EQ(m->status(), 0);
}

TEST_F(tcLensTest, NonFiniteValuesAreAnErrorWithStatusZero)
{
    mpEngine->setLensType(lens({0, 1, 0, 0}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each set spoils one input: XS and XL with NaN, X2 with infinity, and last an XL of 0, which
    // is finite itself but is a divisor.
    const QMap<QString, double> cases[] = {
        {{"XS", nan}, {"XL", 0.143}, {"XT", 2.689}, {"X2", 0.67}},
        {{"XS", 2.68}, {"XL", nan}, {"XT", 2.689}, {"X2", 0.67}},
        {{"XS", 2.68}, {"XL", 0.143}, {"XT", 2.689}, {"X2", inf}},
        {{"XS", 2.68}, {"XL", 0.0}, {"XT", 2.689}, {"X2", 0.67}},
    };
    for (const QMap<QString, double>& c : cases)
    {
        // A block average handed in as the result record already carries status 1.
        tpMeasurement lpBlock(new tcMeasurement(tcMeasurement::eMeasMBlock));
        lpBlock->setStatus(1);
        QSignalSpy lcSpy(mpEngine.get(), &tcCalcEngine::abort);
        tpMeasurement m = mpEngine->computeLensRI(c, 2.0, 2.0, lpBlock);
        // A record passed in is filled and returned, not replaced, so its old status 1 has to be
        // taken back to 0.
        EXPECT_EQ(m, lpBlock);
        EXPECT_EQ(m->status(), 0);
        EXPECT_FALSE(lcSpy.isEmpty());
        EXPECT_EQ(m->lensRI(), 0.0);
        EXPECT_EQ(m->lensCT(), 0.0);
    }
    tpMeasurement m = mpEngine->computeLensRI(kExample, nan, 2.0, tpMeasurement());
    EXPECT_EQ(m->status(), 0);
}

TEST_F(tcLensTest, GapPolynomial)
{
    EXPECT_EQ(mpEngine->computeD0(true), 0.0) << "no cuvette";
    QVector<double> c(11, 0.0);
    c[0] = 2000;
    // A d02 of 0 means no fixed gap, so position 2 uses the polynomial; with 1500 below, only
    // position 2 switches to the fixed value.
    mpEngine->setCuvetteType(cuvette(c, 0));
    mpEngine->setPosition1(QPointF(3, 4));
    mpEngine->setPosition2(QPointF(-7, 11));
    EXPECT_EQ(mpEngine->computeD0(true), 2000.0);
    EXPECT_EQ(mpEngine->computeD0(false), 2000.0);

    mpEngine->setCuvetteType(cuvette(c, 1500));
    EXPECT_EQ(mpEngine->computeD0(false), 1500.0);
    EXPECT_EQ(mpEngine->computeD0(true), 2000.0) << "position 1 always evaluates the polynomial";

    // c1 and c2 are the centre; every other coefficient multiplies its term.
    const double k[11] = {2000, 10, 5, 3, 0.5, -2, 0.25, 0.125, 0.75, -0.0625, 0.03125};
    for (int i = 0; i < 11; ++i)
        c[i] = k[i];
    mpEngine->setCuvetteType(cuvette(c, 0));
    mpEngine->setPosition1(QPointF(12, 8));
    const double dx = 2, dy = 3;
    // The centre is (10, 5), so position (12, 8) gives dx = 2 and dy = 3, and the sum comes to
    // 2011.75. The coefficients all differ, so two swapped terms would show up.
    const double lnExpected = 2000 + 3 * dx + 0.5 * dx * dx - 2 * dy + 0.25 * dx * dy + 0.125 * dx * dx * dy +
                              0.75 * dy * dy - 0.0625 * dx * dy * dy + 0.03125 * dx * dx * dy * dy;
    EXPECT_DOUBLE_EQ(mpEngine->computeD0(true), lnExpected);
    mpEngine->setPosition2(QPointF(10, 5));
    EXPECT_DOUBLE_EQ(mpEngine->computeD0(false), 2000.0);
}

TEST_F(tcLensTest, PeakMaps)
{
    const QVector<QPointF> five = {{0, 1}, {1, 1}, {2, 1}, {2.25, 1}, {3.5, 1}};
    const QMap<QString, double> lens = tcCalcEngine::computeLensPeaks(five);
    // Differences of x only: XL = 2.25 - 2, XT = 3.5 - 1, X2 = 3.5 - 2.25. The first peak enters
    // none of them, yet four peaks give an empty map.
    EXPECT_EQ(lens.value("XL"), 0.25);
    EXPECT_EQ(lens.value("XT"), 2.5);
    EXPECT_EQ(lens.value("X2"), 1.25);
    EXPECT_TRUE(tcCalcEngine::computeLensPeaks(five.mid(0, 4)).isEmpty());
    EXPECT_EQ(tcCalcEngine::computeSalinePeaks(five.mid(0, 3)).value("XS"), 1.0);
    EXPECT_TRUE(tcCalcEngine::computeSalinePeaks(five.mid(0, 2)).isEmpty());
}
