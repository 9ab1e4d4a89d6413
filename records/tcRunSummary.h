#ifndef TCRUNSUMMARY_H
#define TCRUNSUMMARY_H

#include <QList>
#include <QPointF>
#include <QString>

#include "tcMeasurement.h"
#include "tcMeasurementStep.h"

class tcCalcEngine;

/// What the work request and the data logger read of a run: names, counts, types, the
/// final result and the steps, taken from the engine in one go.
struct tcRunSummary
{
    bool mbHasCuvetteType = false;
    QString mcCuvetteTypeName;
    bool mbHasLensType = false;
    QString mcLensTypeName;
    QString mcLensLot;
    QString mcLensName;
    QString mcLensNumber;
    QString mcOperatorName;
    QString mcDataTypeName;   ///< translated data-type name
    QString mcStartTimeText;  ///< "MM-dd-yyyy hh:mm:ss"
    int mnNumWait = 0;
    int mnNumWait2 = 0;
    int mnNumBlock = 0;
    int mnNumAve = 0;
    QString mcVersion;        ///< without build number
    QString mcInstrumentId;
    QString mcCalibrationDate;
    QString mcWorkRequestDirName;
    QPointF mcPosition1;
    QPointF mcPosition2;
    tpMeasurement mpFinalResult;  ///< null when the run has none
    QList<tpMeasurementStep> mvSteps;
    tpMeasurement mpLastScan1;    ///< last raw scan at position 1; may be null
    tpMeasurement mpLastScan2;

    static tcRunSummary fromEngine(tcCalcEngine* apEngine);
};

#endif // TCRUNSUMMARY_H
