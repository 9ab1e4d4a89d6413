/*
 * Checks that lens and cuvette types read their values from ini files, with fixed numbers of
 * coefficients. Each test writes a sample text to a temporary file and builds the types by section
 * name through getSettings(). A message capture runs alongside, since a wrong number of
 * coefficients is reported in the log while the object stays usable.
 */
#include "tcCuvetteType.h"
#include "tcLensType.h"
#include "testHelpers.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
    // Writes the ini text as a person or another program would.
    QString writeIni(const QTemporaryDir& arDir, const char* apName, const char* apText)
    {
        const QString lcPath = arDir.filePath(QString::fromLatin1(apName));
        QFile lcFile(lcPath);
        // If the file cannot be opened the path is still returned, and the tests then fail on the
        // values they read.
        if (lcFile.open(QIODevice::WriteOnly))
            lcFile.write(apText);
        return lcPath;
    }

    // The sections hold 3, 4 and 5 coefficients, around the expected 4. The entries use the array
    // layout of QSettings, which counts from 1 and keeps the length under "size"; a wrong size
    // would hide or add elements.
    const char* const cpLenses =
        "[Three]\n"
        "coeff\\1\\value=1.5\ncoeff\\2\\value=-2.25\ncoeff\\3\\value=3e-3\ncoeff\\size=3\n"
        "diameterMM=6.5\noffsetMM=@Point(1 -2)\nrefractiveIndex=1.4985\n"
        "layers\\1\\groupIndex=1.41\nlayers\\2\\groupIndex=1.52\nlayers\\size=2\n"
        "[Four]\n"
        "coeff\\1\\value=1\ncoeff\\2\\value=2\ncoeff\\3\\value=3\ncoeff\\4\\value=4\ncoeff\\size=4\n"
        "[Five]\n"
        "coeff\\1\\value=1\ncoeff\\2\\value=2\ncoeff\\3\\value=3\ncoeff\\4\\value=4\ncoeff\\5\\value=5\ncoeff\\size=5\n";

    // "Standard" has all 11 coefficients, while "Backwards" has one and a region whose start in x
    // lies beyond its stop.
    const char* const cpCuvettes =
        "[Standard]\n"
        "coeff\\1\\value=0.1\ncoeff\\2\\value=0.2\ncoeff\\3\\value=0.3\ncoeff\\4\\value=0.4\ncoeff\\5\\value=0.5\n"
        "coeff\\6\\value=0.6\ncoeff\\7\\value=0.7\ncoeff\\8\\value=0.8\ncoeff\\9\\value=0.9\ncoeff\\10\\value=1.0\n"
        "coeff\\11\\value=1.1\ncoeff\\size=11\n"
        "d02=1234.5\nxstart=100\nystart=50\nxstop=300\nystop=250\n"
        "[Backwards]\n"
        "coeff\\1\\value=9\ncoeff\\size=1\n"
        "xstart=300\nystart=50\nxstop=100\nystop=250\n";
}

TEST(LensType, ReadsCoefficientsLayersAndValues)
{
    QTemporaryDir lcDir;
    const QString lcFile = writeIni(lcDir, "lenses.ini", cpLenses);

    tcMessageCapture lcCapture;
    tcLensType lcThree(QStringLiteral("Three"), getSettings(lcFile));
    EXPECT_EQ(lcThree.name(), QStringLiteral("Three"));
    // The missing fourth coefficient is filled with 0.0, so the list always has four entries.
    EXPECT_EQ(lcThree.coefficients(), QVector<double>({ 1.5, -2.25, 3e-3, 0.0 }));
    EXPECT_EQ(lcThree.layerGroupIndices(), QVector<double>({ 1.41, 1.52 }));
    EXPECT_DOUBLE_EQ(lcThree.diameterMM(), 6.5);
    EXPECT_EQ(lcThree.offsetMM(), QPointF(1, -2));
    EXPECT_DOUBLE_EQ(lcThree.refractiveIndex(), 1.4985);
    EXPECT_TRUE(lcCapture.contains(QStringLiteral("tcLensType::tcLensType \"Three\" only 3 coeffs. Expected 4")))
        << lcCapture.messages().join(QLatin1Char('|')).toStdString();

    // Counted beforehand because the capture still holds the message about "Three"; a complete
    // section must add none.
    const int lnBefore = lcCapture.messages().size();
    tcLensType lcFour(QStringLiteral("Four"), getSettings(lcFile));
    EXPECT_EQ(lcCapture.messages().size(), lnBefore);
    EXPECT_EQ(lcFour.coefficients(), QVector<double>({ 1, 2, 3, 4 }));
    EXPECT_TRUE(lcFour.layerGroupIndices().isEmpty());
    // Keys absent from the section fall back to diameter 1, offset (0, 0) and index 0.
    EXPECT_DOUBLE_EQ(lcFour.diameterMM(), 1.0);
    EXPECT_EQ(lcFour.offsetMM(), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(lcFour.refractiveIndex(), 0.0);

    tcLensType lcFive(QStringLiteral("Five"), getSettings(lcFile));
    // The surplus fifth value is dropped, and the log reports it in the same words as a shortage.
    EXPECT_EQ(lcFive.coefficients(), QVector<double>({ 1, 2, 3, 4 }));
    EXPECT_TRUE(lcCapture.contains(QStringLiteral("\"Five\" only 5 coeffs. Expected 4")));

    // A fractional offset as Qt writes it.
    {
        // Qt stores a QPointF in another form than the hand-written @Point(1 -2), so reading has
        // to cope with both. The block makes sure it is on disk before the next reader.
        QSettings lcWriter(lcFile, QSettings::IniFormat);
        lcWriter.setValue(QStringLiteral("Four/offsetMM"), QPointF(0.5, -0.25));
    }
    EXPECT_EQ(tcLensType(QStringLiteral("Four"), getSettings(lcFile)).offsetMM(), QPointF(0.5, -0.25));

    tcLensType lcMissing(QStringLiteral("Missing"), getSettings(lcFile));
    // An unknown section still gives an object with four zeros and the defaults.
    EXPECT_EQ(lcMissing.coefficients(), QVector<double>(4, 0.0));
    EXPECT_DOUBLE_EQ(lcMissing.diameterMM(), 1.0);
}

TEST(CuvetteType, ReadsCoefficientsAndRegion)
{
    QTemporaryDir lcDir;
    const QString lcFile = writeIni(lcDir, "cuvettes.ini", cpCuvettes);

    tcMessageCapture lcCapture;
    tcCuvetteType lcStandard(QStringLiteral("Standard"), getSettings(lcFile));
    EXPECT_TRUE(lcCapture.messages().isEmpty());
    EXPECT_EQ(lcStandard.name(), QStringLiteral("Standard"));
    EXPECT_EQ(lcStandard.coefficients(), QVector<double>({ 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1 }));
    EXPECT_DOUBLE_EQ(lcStandard.d02(), 1234.5);
    // The region is stored as corners and returned as origin and size: 300 - 100 = 200 wide, 250 -
    // 50 = 200 high.
    EXPECT_EQ(lcStandard.roi(), QRectF(100, 50, 200, 200));

    tcCuvetteType lcBackwards(QStringLiteral("Backwards"), getSettings(lcFile));
    EXPECT_TRUE(lcCapture.contains(QStringLiteral("tcCuvetteType::tcCuvetteType \"Backwards\" 1 coeffs found. Expected 11")));
    EXPECT_EQ(lcBackwards.coefficients().size(), 11);
    EXPECT_EQ(lcBackwards.coefficients().at(0), 9.0);
    EXPECT_EQ(lcBackwards.coefficients().at(10), 0.0);
    // The corners are not swapped: 100 - 300 gives a width of -200, which users of the region must
    // expect.
    EXPECT_DOUBLE_EQ(lcBackwards.roi().width(), -200.0);
    EXPECT_DOUBLE_EQ(lcBackwards.d02(), 0.0);

    // The shared pointer has to survive the trip through a QVariant and still lead to the same
    // values.
    tpCuvetteType lpShared(new tcCuvetteType(QStringLiteral("Standard"), getSettings(lcFile)));
    const QVariant lcVariant = QVariant::fromValue(lpShared);
    EXPECT_EQ(lcVariant.value<tpCuvetteType>()->roi(), QRectF(100, 50, 200, 200));
}
