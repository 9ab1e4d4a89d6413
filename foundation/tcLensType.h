/*
 * Holds the values of one lens type, filled once by the constructor and without setters, so
 * holders of a shared tpLensType cannot change it for each other.
 */
#ifndef TCLENSTYPE_H
#define TCLENSTYPE_H

#include <QMetaType>
#include <QPointF>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include "tcSettings.h"

// One lens type: a group of the lens-type ini file.
class tcLensType
{
public:
    // The length of coefficients(), whatever number of entries the settings hold.
    static const int cnCoefficients = 4;

    tcLensType(const QString& arName, tpSettings apSettings);

    QString name() const { return mcName; }
    QVector<double> coefficients() const { return mvCoefficients; }
    QVector<double> layerGroupIndices() const { return mvLayerGroupIndices; }
    double diameterMM() const { return mnDiameterMM; }
    QPointF offsetMM() const { return mcOffsetMM; }
    double refractiveIndex() const { return mnRefractiveIndex; }

private:
    QString mcName;
    QVector<double> mvCoefficients;
    // One entry per layer in file order; empty when the settings list none.
    QVector<double> mvLayerGroupIndices;
    double mnDiameterMM;
    QPointF mcOffsetMM;
    double mnRefractiveIndex;
};

typedef QSharedPointer<tcLensType> tpLensType;
Q_DECLARE_METATYPE(tpLensType)

#endif // TCLENSTYPE_H
