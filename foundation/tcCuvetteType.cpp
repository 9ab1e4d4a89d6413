/*
 * Loads one cuvette type from its settings group: the coefficients, d02 and the region of
 * interest, with 0.0 for a missing value.
 */
#include "tcCuvetteType.h"

#include <QDebug>

tcCuvetteType::tcCuvetteType(const QString& arName, tpSettings apSettings)
    : mcName(arName)
    , mvCoefficients(cnCoefficients, 0.0)
    , mnD02(0.0)
{
    // Without settings the type keeps its name, eleven zeros and an empty region.
    if (!apSettings)
        return;
    apSettings->beginGroup(arName);

    const int lnSize = apSettings->beginReadArray(QStringLiteral("coeff"));
    if (lnSize != cnCoefficients)
        qWarning() << "tcCuvetteType::tcCuvetteType" << arName << lnSize << "coeffs found. Expected" << cnCoefficients;
    // Runs to cnCoefficients whatever lnSize is, so the vector keeps 11 entries: with 9 stored,
    // indexes 9 and 10 become 0.0.
    for (int i = 0; i < cnCoefficients; ++i)
    {
        apSettings->setArrayIndex(i);
        mvCoefficients[i] = apSettings->value(QStringLiteral("value"), 0.0).toDouble();
    }
    apSettings->endArray();

    mnD02 = apSettings->value(QStringLiteral("d02"), 0.0).toDouble();
    const double lnXStart = apSettings->value(QStringLiteral("xstart"), 0.0).toDouble();
    const double lnYStart = apSettings->value(QStringLiteral("ystart"), 0.0).toDouble();
    const double lnXStop = apSettings->value(QStringLiteral("xstop"), 0.0).toDouble();
    const double lnYStop = apSettings->value(QStringLiteral("ystop"), 0.0).toDouble();
    mcRoi = QRectF(lnXStart, lnYStart, lnXStop - lnXStart, lnYStop - lnYStart);

    apSettings->endGroup();
}
