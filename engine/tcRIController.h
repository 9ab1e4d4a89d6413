#ifndef TCRICONTROLLER_H
#define TCRICONTROLLER_H

#include <QMap>
#include <QPointer>

#include "tcMeasurementController.h"


/// Refractive-index measurement: wait and measure on the lens (position 1), wait and
/// measure beside it (position 2), compute, return to position 1.
class tcRIController : public tcMeasurementController
{
    Q_OBJECT
public:
    enum teState
    {
        eIdle = 0,
        eMoveToFirst = 1,
        ePreMeasureWait = 2,
        eMeasureCenter = 3,
        eMoveToSecond = 4,
        ePreMeasureWait2 = 5,
        eMeasureSecond = 6,
        eComputing = 7,
        eComplete = 8,
        eResetting = 9
    };

    explicit tcRIController(tcCalcEngine* apEngine);
    ~tcRIController() override;

    static QString stateName(int anState);
    int state() const { return mnState; }
    tpMeasurementStep step(int anState) const { return mvSteps.value(anState); }

    void initMeasurement() override;
    void computeState() override;
    void atPosition(QPointF acPosition) override;
    tpMeasurementStep currentStep() override;
    QList<tpMeasurementStep> stepList() override;
    tpMeasurement finalResult() override;
    tpMeasurement lastScanAt(bool abPosition1) override;
    int progressPercent() override;
    QString remainingTimeText() override;
    QString logFileName(tcCalcEngine* apEngine) override;
    QWidget* resultsWidget() override;

signals:
    /// The lens index for the results widget (five decimals; empty when a run begins).
    void sig_riText(QString acText);

private:
    void setState(int anState);
    void moveTo(const QPointF& acTarget);
    void finishPreMeasureWait();
    void computeResult();
    tpMeasurement buildResult(tpMeasurementStep apStep, int anType);
    bool stepComplete(int anState) const;

    int mnState;
    QMap<int, tpMeasurementStep> mvSteps;
    QPointer<QObject> mpResultsWidget; ///< made by tcControllerViews
};

#endif // TCRICONTROLLER_H
