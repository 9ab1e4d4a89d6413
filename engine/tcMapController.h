#ifndef TCMAPCONTROLLER_H
#define TCMAPCONTROLLER_H

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointer>

#include "tcMeasurementController.h"


/// Cuvette map: air and water references at the off-lens position, the serpentine grid of
/// stage positions, and a closing water reference; writes the map result file.
class tcMapController : public tcMeasurementController
{
    Q_OBJECT
public:
    enum teState
    {
        eIdle = 0,
        eMoveToOffLens = 1,
        eAirWait = 2,
        eAirMeasure = 3,
        eWaitForWater = 4,
        eWaterWait = 5,
        eWaterMeasure = 6,
        eMoveToNext = 7,
        eMapWait = 8,
        eMapMeasure = 9,
        eLogMap = 10,
        eMoveBack = 11,
        eWater2Wait = 12,
        eWater2Measure = 13,
        eComplete = 14
    };

    explicit tcMapController(tcCalcEngine* apEngine);
    ~tcMapController() override;

    tpMeasurementStep currentStep() override;
    void computeState() override;
    void atPosition(QPointF acPosition) override;
    int progressPercent() override;
    QString remainingTimeText() override;
    void onOperatorAcknowledged() override;
    QVector<QPointF> getMeasurementPoints() override;
    QString logFileName(tcCalcEngine* apEngine) override;
    tcImageDecorator* imageDecorator() override;
    void createImageDecorator(tcImageFrame* apFrame) override;
    void initMeasurement() override;

    static QString stateName(int anState);
    void setupGrid();
    QPointF gridPoint(int anIndex);
    qint64 scansDone() const;
    /// Writes the map result file; false (with the reason in arError) when it cannot be written.
    bool writeMapFile(QString* apError = nullptr);

    int state() const { return meState; }
    int columns() const { return mnColumns; }
    int rows() const { return mnRows; }
    qint64 pointCount() const { return mnPointCount; }
    qint64 totalScans() const { return mnTotalScans; }
    qint64 pointIndex() const { return mnPointIndex; }
    QList<tpMeasurement> pointResults() const { return mvPointResults; }
    tpMeasurementStep step(int anKey) const { return mvSteps.value(anKey); }

signals:
    /// The grid points of the run for the overlay (stage millimetres), when the run starts.
    void sig_gridPoints(QVector<QPointF> avPoints);
    /// The grid point of that index has been measured.
    void sig_gridPointDone(int anIndex);

private:
    void enterState(int anState);
    void moveTo(const QPointF& acTarget);
    /// Emits logStep for the steps in order; false (map stopped) when one was not logged.
    bool logSteps(const QList<int>& avKeys);
    bool stepsLogged(const QList<int>& avKeys) const;
    bool stepComplete(int anKey) const;
    void stopWithError(const QString& acText);
    double stepXS(int anKey) const;
    double pointXS(qint64 anIndex) const;
    QString mapFilePath() const;

    int meState;
    QMap<int, tpMeasurementStep> mvSteps;
    qint64 mnPointIndex;
    QList<tpMeasurement> mvPointResults;
    int mnColumns;
    int mnRows;
    qint64 mnPointCount;
    qint64 mnTotalScans;
    bool mbFilePending;
    QDateTime mcAirStart;
    QDateTime mcWaterStart;
    QDateTime mcGridStart;
    QDateTime mcWaterEndStart;
    QPointer<QObject> mpDecorator; ///< made by tcControllerViews
};

#endif // TCMAPCONTROLLER_H
