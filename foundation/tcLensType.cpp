/*
 * Reads one lens type from its settings group, with a default for each value that is absent.
 */
#include "tcLensType.h"

#include <QDebug>

tcLensType::tcLensType(const QString& arName, tpSettings apSettings)
    : mcName(arName)
    , mvCoefficients(cnCoefficients, 0.0)
    , mnDiameterMM(1.0)
    , mcOffsetMM(0.0, 0.0)
    , mnRefractiveIndex(0.0)
{
    // Without settings the object keeps the defaults from the initializer list and has no layers.
    if (!apSettings)
        return;
    apSettings->beginGroup(arName);

    const int lnSize = apSettings->beginReadArray(QStringLiteral("coeff"));
    // A wrong count is only reported: with two entries in the file the last two coefficients
    // become 0.0, and entries beyond the fourth are ignored.
    if (lnSize != cnCoefficients)
        qWarning() << "tcLensType::tcLensType" << arName << "only" << lnSize << "coeffs. Expected" << cnCoefficients;
    for (int i = 0; i < cnCoefficients; ++i)
    {
        apSettings->setArrayIndex(i);
        mvCoefficients[i] = apSettings->value(QStringLiteral("value"), 0.0).toDouble();
    }
    apSettings->endArray();

    const int lnLayers = apSettings->beginReadArray(QStringLiteral("layers"));
    for (int i = 0; i < lnLayers; ++i)
    {
        apSettings->setArrayIndex(i);
        mvLayerGroupIndices.append(apSettings->value(QStringLiteral("groupIndex"), 0.0).toDouble());
    }
    apSettings->endArray();

    mnDiameterMM = apSettings->value(QStringLiteral("diameterMM"), 1.0).toDouble();
    mcOffsetMM = apSettings->value(QStringLiteral("offsetMM"), QPointF(0.0, 0.0)).toPointF();
    mnRefractiveIndex = apSettings->value(QStringLiteral("refractiveIndex"), 0.0).toDouble();

    // Each begin call needs its end call, or later reads through the shared settings object would
    // look inside this group.
    apSettings->endGroup();
}
