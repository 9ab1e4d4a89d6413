/*
 * Declares the step that a controller fills and averages, together with the shared pointer type
 * through which steps are passed around. Scans and averages are held as shared measurements in
 * three lists, and the virtual methods let a special step change how scans are taken, averaged or
 * judged stable. The caller computes an average first and then appends it.
 */
#ifndef TCMEASUREMENTSTEP_H
#define TCMEASUREMENTSTEP_H

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>

#include "tcDebugSource.h"
#include "tcMeasurement.h"

class QIODevice;

/// One phase of a measurement: N blocks of M scans, with block and step averages.
class tcMeasurementStep : public tcDebugSource
{
public:
    tcMeasurementStep(const QString& acName, int anPerBlock, int anBlocks, int anPeaksRequired, int anType,
                      int anIndex);
    ~tcMeasurementStep() override;

    virtual void clearMeasurements();
    virtual bool addMeasurement(tpMeasurement apScan, bool* apBlockDone);
    virtual bool isComplete() const;
    virtual bool isStable() const;
    virtual tpMeasurement computeBlockAverage(QIODevice* apLog);
    virtual tpMeasurement computeStepAverage(QIODevice* apLog);

    // Storing a block average has side effects: it selects the next block for
    // computeBlockAverage() and counts towards isComplete().
    void appendBlockAverage(tpMeasurement apM) { mvBlockAverages.append(apM); }
    void appendStepAverage(tpMeasurement apM) { mvStepAverages.append(apM); }

    // The lists are returned by value, so appending to a returned list doesn't change the step,
    // but the measurements in it are shared.
    QList<tpMeasurement> measurements() const { return mvMeasurements; }
    QList<tpMeasurement> blockAverages() const { return mvBlockAverages; }
    QList<tpMeasurement> stepAverages() const { return mvStepAverages; }
    tpMeasurement lastMeasurement() const;

    QString name() const { return mcName; }
    // Number of full blocks so far, so it equals blocks() once the step holds all its scans.
    int currentBlock() const { return mnCurrentBlock; }
    int index() const { return mnIndex; }
    int perBlock() const { return mnPerBlock; }
    int blocks() const { return mnBlocks; }
    int peaksRequired() const { return mnPeaksRequired; }
    bool hasLensPeaks() const { return mnPeaksRequired > 3; }

    int durationSeconds() const;
    int remainingSeconds() const;
    QString progressText() const;

    void logMeasurement(tpMeasurement apM, QIODevice* apLog) const;

    /// OPD values of a scan by the step's peak map (plain, saline or lens).
    QMap<QString, double> stepOpdMap(const QVector<QPointF>& arPeaks) const;
    static QMap<QString, double> opdMap(const QVector<QPointF>& arPeaks);

    bool mbLogged;

protected:
    QList<tpMeasurement> mvMeasurements;
    QList<tpMeasurement> mvBlockAverages;
    QList<tpMeasurement> mvStepAverages;
    int mnPerBlock;
    int mnBlocks;
    int mnBlocksStarted;
    int mnCurrentBlock;
    int mnIndex;
    QString mcName;
    int mnPeaksRequired;
    // Given to each accepted scan; computeBlockAverage() counts only wait and normal scans.
    int meType;

private:
    qint64 totalScans() const;
};

typedef QSharedPointer<tcMeasurementStep> tpMeasurementStep;
// Lets the pointer travel in a QVariant.
Q_DECLARE_METATYPE(tpMeasurementStep)

#endif // TCMEASUREMENTSTEP_H
