#ifndef TCSPOTCONTROLLER_H
#define TCSPOTCONTROLLER_H

#include <QMap>

#include "tcMeasurementController.h"

/// Spot measurement: repeats one measuring step at the current stage position for a set
/// time, hands each finished step to the step log and averages the last one into the result.
class tcSpotController : public tcMeasurementController
{
    Q_OBJECT
public:
    enum teState
    {
        eIdle = 0,
        eMeasuring = 1,
        eComputing = 2,
        eComplete = 3,
        eResetting = 4
    };

    explicit tcSpotController(tcCalcEngine* apEngine);
    ~tcSpotController() override;

    tpMeasurementStep currentStep() override;
    void computeState() override;
    tpMeasurement finalResult() override;
    tpMeasurement lastScanAt(bool abPosition1) override;
    int progressPercent() override;
    QString remainingTimeText() override;
    void setDuration(int anSeconds, int anPerBlock, int anBlocks) override;
    QString logFileName(tcCalcEngine* apEngine) override;
    void initMeasurement() override;

    static QString stateName(int anState);
    void addMeasuringStep();
    void computeResult();
    tpMeasurement buildResult(tpMeasurementStep apStep, int anType);

    void setMinPeaks(int anPeaks) { mnMinPeaks = anPeaks; }
    int minPeaks() const { return mnMinPeaks; }
    int duration() const { return mnDuration; }
    int stepCount() const { return mnStepCount; }
    int state() const { return meState; }
    tpMeasurementStep step(int anKey) const { return mvSteps.value(anKey); }

private:
    qint64 secondsSinceStart() const;

    int meState;
    QMap<int, tpMeasurementStep> mvSteps;
    int mnDuration;
    int mnMinPeaks;
    int mnStepCount;
    int mnPerBlock;   ///< scans per block from the spot page, 0: the engine's numAve
    int mnBlocks;     ///< blocks from the spot page, 0: the engine's numBlock
};

#endif // TCSPOTCONTROLLER_H
