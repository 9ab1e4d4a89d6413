#ifndef TCCUVETTETYPE_H
#define TCCUVETTETYPE_H

#include <QMetaType>
#include <QRectF>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include "tcSettings.h"

// One cuvette type: a group of the cuvette-type ini file.
class tcCuvetteType
{
public:
    static const int cnCoefficients = 11;

    tcCuvetteType(const QString& arName, tpSettings apSettings);

    QString name() const { return mcName; }
    QVector<double> coefficients() const { return mvCoefficients; }
    double d02() const { return mnD02; }
    // Region of interest, not normalised: (xstart, ystart, xstop - xstart, ystop - ystart).
    QRectF roi() const { return mcRoi; }

private:
    QString mcName;
    QVector<double> mvCoefficients;
    double mnD02;
    QRectF mcRoi;
};

typedef QSharedPointer<tcCuvetteType> tpCuvetteType;
Q_DECLARE_METATYPE(tpCuvetteType)

#endif // TCCUVETTETYPE_H
