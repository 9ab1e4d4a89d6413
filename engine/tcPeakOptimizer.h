#ifndef TCPEAKOPTIMIZER_H
#define TCPEAKOPTIMIZER_H

#include <QObject>
#include <QPointF>
#include <QVector>

#include "tcDebugSource.h"
#include "tcXYDirection.h"

/// Fine-tunes the stage position on the lens centre by a hill climb on the gauge's peak
/// amplitudes: along Y, then along X, with a coarse and then a 0.01 mm step. Passive: it is
/// given one peak set and the stage position per step and asks for the moves it wants.
class tcPeakOptimizer : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    explicit tcPeakOptimizer(QObject* apParent = nullptr);
    ~tcPeakOptimizer() override;

    void start(QVector<QPointF> avPeaks, QPointF acPosition);
    void process(QVector<QPointF> avPeaks, QPointF acPosition);
    /// Twice the smaller amplitude of peaks 2 and 3 (counted from 0); a missing peak counts 0.
    static double pairMetric(const QVector<QPointF>& avPeaks);

    int state() const { return meState; }
    bool finePass() const { return mbFinePass; }
    double step() const { return mnStep; }
    /// Farthest distance (mm, along either axis) from the start searched without a lens.
    static constexpr double cnMaxSearchDistance = 2.0;
    /// Most steps of one run.
    static constexpr int cnMaxSteps = 2000;

signals:
    void moveXY(tcXYDirection::teDirection aeDirection, double anStep);
    void done(QPointF acPosition);
    void error(QString acText);
    void moveTo(QPointF acPos);

private:
    static tcXYDirection::teDirection opposite(tcXYDirection::teDirection aeDirection);
    static double amplitudeOf(const QVector<QPointF>& avPeaks);
    void startAxis(bool abYAxis, bool abLens, double anValue, const QPointF& acPosition);
    /// One step of an axis search; true when the axis search is over.
    bool searchAxis(bool abYAxis, double anValue, double* apBest, const QPointF& acPosition);
    void fail(const QString& acText);

    int meState;
    tcXYDirection::teDirection mnDirection;
    bool mbImproved;
    double mnStep;
    double mnBestMetric;
    double mn_Y;
    double mn_X;
    double mnBestAmplitude;
    bool mbFirstDirection;
    bool mbFinePass;
    QPointF mcStartPosition;
    int mnSteps;
    bool mbNoLensYImproved; ///< the last Y search without a lens found a stronger signal
};

#endif // TCPEAKOPTIMIZER_H
