#ifndef TPDATAOTG_H
#define TPDATAOTG_H

#include <QMetaType>
#include <QSharedPointer>

#include "wendaro.h"

/// One OTG scan record as delivered by the gauge library; read-only once shared.
typedef QSharedPointer<CLOtgData> tpDataOtg;
Q_DECLARE_METATYPE(tpDataOtg)

#endif // TPDATAOTG_H
