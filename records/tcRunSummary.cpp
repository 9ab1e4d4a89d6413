/*
 * Copies the state of a run out of the calculation engine into a plain struct, so that its readers
 * need not query the engine themselves. A null engine gives a summary with the struct's default
 * values.
 */
#include "tcRunSummary.h"

#include "tcCalcEngine.h"
#include "tnSystem.h"

tcRunSummary tcRunSummary::fromEngine(tcCalcEngine* apEngine)
{
    tcRunSummary lcRun;
    if (!apEngine)
        return lcRun;
    const tpCuvetteType lpCuvette = apEngine->cuvetteType();
    // The flag is kept apart from the name, so a type with an empty name can still be told from no
    // type at all; the name is read only when the pointer is set.
    lcRun.mbHasCuvetteType = !lpCuvette.isNull();
    lcRun.mcCuvetteTypeName = lpCuvette ? lpCuvette->name() : QString();
    const tpLensType lpLens = apEngine->lensType();
    lcRun.mbHasLensType = !lpLens.isNull();
    lcRun.mcLensTypeName = lpLens ? lpLens->name() : QString();
    lcRun.mcLensLot = apEngine->lensLot();
    lcRun.mcLensName = apEngine->lensName();
    lcRun.mcLensNumber = apEngine->lensNumber();
    lcRun.mcOperatorName = apEngine->operatorName();
    lcRun.mcDataTypeName = measDataTypeName(tnSystem::teMeasDataType(apEngine->dataType()));
    lcRun.mcStartTimeText = apEngine->startTimeText();
    lcRun.mnNumWait = apEngine->numWait();
    lcRun.mnNumWait2 = apEngine->numWait2();
    lcRun.mnNumBlock = apEngine->numBlock();
    lcRun.mnNumAve = apEngine->numAve();
    lcRun.mcVersion = apEngine->version();
    lcRun.mcInstrumentId = apEngine->instrumentId();
    lcRun.mcCalibrationDate = apEngine->instrumentCalibDate();
    lcRun.mcWorkRequestDirName = apEngine->workRequestDirName();
    lcRun.mcPosition1 = apEngine->position1();
    lcRun.mcPosition2 = apEngine->position2();
    lcRun.mpFinalResult = apEngine->finalResult();
    lcRun.mvSteps = apEngine->stepList();
    // The argument selects the position: true for the scan at position 1, false for position 2.
    lcRun.mpLastScan1 = apEngine->lastWaveform(true);
    lcRun.mpLastScan2 = apEngine->lastWaveform(false);
    return lcRun;
}
