#ifndef TCMEASUREMENT_H
#define TCMEASUREMENT_H

#include <QDateTime>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include "tpDataOtg.h"

class QIODevice;
class QTextStream;

/// Units in which thicknesses and peak positions are shown.
enum teThicknessUnits
{
    eUnitMicrometres = 0,
    eUnitMils = 1,
    eUnitMillimetres = 2
};

/// Converts millimetres into the given unit (0 micrometres, 1 mils, anything else millimetres).
double thicknessInUnit(double anMM, int anUnit);
/// "(x,y)" with both coordinates in fixed notation with 6 decimals.
QString pointText(const QPointF& acPoint);

/// One gauge scan, or a value computed from scans (block, step average, final result).
class tcMeasurement : public QObject
{
public:
    enum teMeasType
    {
        eMeasNone = 0,
        eMeasWait = 1,
        eMeasWBlock = 2,
        eMeasNormal = 3,
        eMeasMBlock = 4,
        eMeasAve = 5,
        eMeasFinal = 6
    };

    tcMeasurement(tpDataOtg apData, int anType);
    explicit tcMeasurement(int anType);

    int type() const { return meType; }
    int status() const { return meStatus; }
    int index() const { return mnIndex; }
    int blockId() const { return mnBlockId; }
    int sequence() const { return mnSequence; }
    QPointF position() const { return mcPosition; }
    QMap<int, double> tempValues() const { return mvTempValues; }
    QDateTime timestamp() const { return QDateTime::fromMSecsSinceEpoch(mnTimestampMs); }
    /// The creation instant in milliseconds since the epoch (UTC).
    qint64 timestampMs() const { return mnTimestampMs; }
    double lensRI() const { return mnLensRI; }
    double salineRI() const { return mnSalineRI; }
    double lensCT() const { return mnLensCT; }
    double pSag() const { return mnPSag; }
    double lensDiameter() const { return mnLensDiameter; }
    double lensOOR() const { return mnLensOOR; }
    double lensBCE() const { return mnLensBCE; }
    double lensEF() const { return mnLensEF; }
    QMap<QString, double> opdValues() const { return mvOpdValues; }
    QString comment() const { return mcComment; }
    tpDataOtg data() const { return mpData; }

    void setType(int anType, int anIndex, int anSequence);
    void setStatus(int anStatus) { meStatus = anStatus; }
    void setBlockId(int anBlockId) { mnBlockId = anBlockId; }
    void setSequence(int anSequence) { mnSequence = anSequence; }
    void setPosition(const QPointF& acPos) { mcPosition = acPos; }
    void setTempValues(const QMap<int, double>& arValues) { mvTempValues = arValues; }
    void setOpdValues(const QMap<QString, double>& arValues) { mvOpdValues = arValues; }
    void setComment(const QString& acComment) { mcComment = acComment; }
    void setTimestamp(const QDateTime& acTime) { mnTimestampMs = acTime.toMSecsSinceEpoch(); }

    // Results are kept in single precision.
    void setLensRI(float anValue) { mnLensRI = anValue; }
    void setSalineRI(float anValue) { mnSalineRI = anValue; }
    void setLensCT(float anValue) { mnLensCT = anValue; }
    void setPSag(float anValue) { mnPSag = anValue; }
    /// The KVT sag, kept at full precision.
    void setPSagExact(double anValue) { mnPSag = anValue; }
    void setLensDiameter(float anValue) { mnLensDiameter = anValue; }
    void setLensOOR(double anValue) { mnLensOOR = anValue; }
    void setLensBCE(double anValue) { mnLensBCE = anValue; }
    void setLensEF(double anValue) { mnLensEF = anValue; }

    /// Rebuilds the active peaks from the scan's record, keeping those above the staircase.
    void setActivePeaks(const QVector<QPointF>& arStaircase);
    void setPeaks(const QVector<QPointF>& arPeaks) { mvActivePeaks = arPeaks; }
    /// Active peaks with x converted from millimetres into the unit.
    QVector<QPointF> activePeaks(int anUnit) const;
    /// Active peaks in millimetres, without a copy.
    const QVector<QPointF>& activePeaksMM() const { return mvActivePeaks; }
    QVector<QPointF> waveform(int anUnit) const;

    static QString typeName(int anType);
    QString typeText() const { return typeName(meType); }

    void writeToLog(const QString& acStepName, QIODevice* apDevice) const;
    void dump(QTextStream& arStream) const;

private:
    template <typename S>
    void writeFields(S& arOut) const;
    // The time stamp as the log shows it (Qt::TextDate, local time).
    QString timestampText() const;

    int meType;
    int meStatus;
    int mnIndex;
    int mnBlockId;
    int mnSequence;
    tpDataOtg mpData;
    QVector<QPointF> mvActivePeaks;
    QMap<int, double> mvTempValues;
    qint64 mnTimestampMs; ///< creation time; kept as the instant, shown as local time
    QPointF mcPosition;
    double mnLensRI;
    double mnSalineRI;
    double mnLensCT;
    double mnPSag;
    double mnLensDiameter;
    double mnLensOOR;
    double mnLensBCE;
    double mnLensEF;
    QMap<QString, double> mvOpdValues;
    QString mcComment;
};

typedef QSharedPointer<tcMeasurement> tpMeasurement;
Q_DECLARE_METATYPE(tpMeasurement)

QTextStream& operator<<(QTextStream& arStream, const tcMeasurement& arM);

#endif // TCMEASUREMENT_H
