#ifndef TCRUNCONTEXT_H
#define TCRUNCONTEXT_H

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>

#include "tcCuvetteType.h"
#include "tcLensType.h"
#include "tcMeasurement.h"
#include "tcMeasurementStep.h"

/// What is known of one measurement run: what the operator chose (positions, lens, cuvette,
/// work request, data type, channel, playback), what the engine loaded and stamped when the
/// run started (scan counts, instrument, version, start time) and what the run has produced so
/// far (final result, steps, latest temperatures). A plain value: the engine fills one
/// (tcCalcEngine::runContext), and the records, the panels and the per-run log read it.
class tcRunContext
{
public:
    tcRunContext();

    // Stage positions (millimetres): on the lens, beside it, and the current one.
    QPointF position1() const { return mcPosition1; }
    QPointF position2() const { return mcPosition2; }
    QPointF currentPosition() const { return mcCurrentPosition; }
    void setPosition1(const QPointF& acPos) { mcPosition1 = acPos; }
    void setPosition2(const QPointF& acPos) { mcPosition2 = acPos; }
    void setCurrentPosition(const QPointF& acPos) { mcCurrentPosition = acPos; }

    // The lens and who measures it.
    QString lensLot() const { return mcLensLot; }
    QString lensName() const { return mcLensName; }
    QString lensNumber() const { return mcLensNumber; }
    QString operatorName() const { return mcOperatorName; }
    QString workRequestName() const { return mcWorkRequestName; }
    /// "WR_%1" of the work-request name, made safe as one folder name.
    QString workRequestDirName() const { return workRequestDirName(mcWorkRequestName); }
    static QString workRequestDirName(const QString& acWorkRequestName);
    void setLensLot(const QString& acText) { mcLensLot = acText; }
    void setLensName(const QString& acText) { mcLensName = acText; }
    void setLensNumber(const QString& acText) { mcLensNumber = acText; }
    void setOperatorName(const QString& acText) { mcOperatorName = acText; }
    void setWorkRequestName(const QString& acText) { mcWorkRequestName = acText; }

    // Types (null when none) and the data type (tnSystem::teMeasDataType).
    tpLensType lensType() const { return mpLensType; }
    tpCuvetteType cuvetteType() const { return mpCuvetteType; }
    int dataType() const { return meDataType; }
    void setLensType(tpLensType apType) { mpLensType = apType; }
    void setCuvetteType(tpCuvetteType apType) { mpCuvetteType = apType; }
    void setDataType(int anType) { meDataType = anType; }

    // The gauge channel (0-based) and playback.
    int channel() const { return mnChannel; }
    bool playbackMode() const { return mbPlayback; }
    double playbackXS() const { return mnPlaybackXS; }
    void setChannel(int anChannel) { mnChannel = anChannel; }
    void setPlaybackMode(bool abOn) { mbPlayback = abOn; }
    void setPlaybackXS(double anXS) { mnPlaybackXS = anXS; }

    // Scan counts as loaded for the run.
    int numWait() const { return mnNumWait; }
    int numWait2() const { return mnNumWait2; }
    int numBlock() const { return mnNumBlock; }
    int numAve() const { return mnNumAve; }
    void setScanCounts(int anWait, int anWait2, int anBlock, int anAve);

    // The instrument (group "instrument": "instrumentId", "calibDate") and the program version.
    QString instrumentId() const { return mcInstrumentId; }
    QString instrumentCalibDate() const { return mcInstrumentCalibDate; }
    QString version() const { return mcVersion; }
    void setInstrumentId(const QString& acText) { mcInstrumentId = acText; }
    void setInstrumentCalibDate(const QString& acText) { mcInstrumentCalibDate = acText; }
    void setVersion(const QString& acText) { mcVersion = acText; }

    // Start of the run; as text "MM-dd-yyyy hh:mm:ss".
    QDateTime startTime() const { return mcStartTime; }
    QString startTimeText() const { return timeText(mcStartTime); }
    static QString timeText(const QDateTime& acTime);
    void setStartTime(const QDateTime& acTime) { mcStartTime = acTime; }

    // What the run has produced: the final result (null when none), the steps in sequence
    // order and the latest temperatures (channel to degrees Celsius).
    tpMeasurement finalResult() const { return mpFinalResult; }
    QList<tpMeasurementStep> stepList() const { return mvSteps; }
    QMap<int, double> temperatures() const { return mvTemperatures; }
    void setFinalResult(tpMeasurement apResult) { mpFinalResult = apResult; }
    void setStepList(const QList<tpMeasurementStep>& avSteps) { mvSteps = avSteps; }
    void setTemperatures(const QMap<int, double>& avTemps) { mvTemperatures = avTemps; }
    /// The last raw scan of the measuring step at position 1 or 2 (null when none).
    tpMeasurement lastScan(bool abPosition1) const { return abPosition1 ? mpLastScan1 : mpLastScan2; }
    void setLastScans(tpMeasurement apScan1, tpMeasurement apScan2);

private:
    QPointF mcPosition1;
    QPointF mcPosition2;
    QPointF mcCurrentPosition;
    QString mcLensLot;
    QString mcLensName;
    QString mcLensNumber;
    QString mcOperatorName;
    QString mcWorkRequestName;
    tpLensType mpLensType;
    tpCuvetteType mpCuvetteType;
    int meDataType;
    int mnChannel;
    bool mbPlayback;
    double mnPlaybackXS;
    int mnNumWait;
    int mnNumWait2;
    int mnNumBlock;
    int mnNumAve;
    QString mcInstrumentId;
    QString mcInstrumentCalibDate;
    QString mcVersion;
    QDateTime mcStartTime;
    tpMeasurement mpFinalResult;
    QList<tpMeasurementStep> mvSteps;
    QMap<int, double> mvTemperatures;
    tpMeasurement mpLastScan1;
    tpMeasurement mpLastScan2;
};

Q_DECLARE_METATYPE(tcRunContext)

#endif // TCRUNCONTEXT_H
