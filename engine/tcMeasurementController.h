#ifndef TCMEASUREMENTCONTROLLER_H
#define TCMEASUREMENTCONTROLLER_H

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QVector>

#include "tcDebugSource.h"
#include "tcMeasurement.h"
#include "tcMeasurementStep.h"

class QWidget;
class tcCalcEngine;
class tcImageDecorator;
class tcImageFrame;

/// Base of the measurement controllers: a state machine over measurement steps that the
/// engine drives. A plain instance is the idle controller: no steps, takes no scans.
class tcMeasurementController : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    explicit tcMeasurementController(tcCalcEngine* apEngine);
    ~tcMeasurementController() override;

    void startSequence();

    virtual tpMeasurementStep currentStep();
    virtual QList<tpMeasurementStep> stepList();
    virtual void computeState();
    virtual void atPosition(QPointF acPosition);
    virtual tpMeasurement finalResult();
    virtual tpMeasurement lastScanAt(bool abPosition1);
    virtual int progressPercent();
    virtual QString remainingTimeText();
    virtual void onOperatorAcknowledged();
    virtual QVector<QPointF> getMeasurementPoints();
    virtual void setDuration(int anSeconds, int anPerBlock, int anBlocks);
    virtual void processImage(QImage acImage);
    virtual QString logFileName(tcCalcEngine* apEngine);
    virtual bool acceptMeasurement(tpMeasurement apScan, bool* apBlockDone);
    virtual tpMeasurement computeBlockResult(tpMeasurementStep apStep);
    virtual tcImageDecorator* imageDecorator();
    virtual void createImageDecorator(tcImageFrame* apFrame);
    virtual QWidget* resultsWidget();
    virtual void initMeasurement();

    QPointF targetPosition() const { return mcTargetPosition; }
    int atPositionFlag() const { return mnAtPosition; }
    tcCalcEngine* engine() const { return mpEngine; }

signals:
    void requestingGuiNotification(const QString& msg);
    void moveToPosition(QPointF p);
    void measurementDone();
    void abort(QString msg);
    void errString(QString msg);
    void measurementInfo(QString arMsg);
    void peakError(int anPeaksRequired);
    void computeDone(tpMeasurement apM);
    void riAtPos2();
    void newState(QString arMsg);
    void logStep(tpMeasurementStep apStep);
    void mapBlockDone(int anIndex);

protected:
    // The result of a measurement of one average: apSource's average, typed anType at
    // apStep's index and logged under apStep's name. Without apSource, or without exactly
    // one average in it, the measurement is aborted or an error told (naming arMode) and
    // an empty measurement returned; *apOk says whether the result was built.
    tpMeasurement singleAverageResult(tpMeasurementStep apSource, tpMeasurementStep apStep, int anType,
                                      const QString& arMode, bool* apOk = nullptr);
    // The last block average of apStep, or none.
    static tpMeasurement lastBlockAverage(const tpMeasurementStep& apStep);

    QPointF mcTargetPosition;
    int mnAtPosition;
    QDateTime mcStartTime;
    tcCalcEngine* mpEngine;
};

#endif // TCMEASUREMENTCONTROLLER_H
