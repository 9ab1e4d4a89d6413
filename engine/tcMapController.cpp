/*
 * Runs a cuvette map: an air reading, a water reading, a measurement at each grid point, a closing
 * water reading and finally a CSV file. initMeasurement checks the settings, builds the steps and
 * requests the first move; computeState then advances on completed steps and on mnAtPosition,
 * which stage arrivals and the operator's answer both set. Receivers of logStep must mark a step
 * as logged before the signal returns, because logSteps checks straight afterwards. Points are
 * visited in serpentine order and mvPointResults keeps that order, so writeMapFile has to undo it.
 */
#include "tcMapController.h"
#include "tcWorkRequestPaths.h"

#include <QDebug>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <new>

#include "tcCalcEngine.h"
#include "tcControllerViews.h"
#include "utilities.h"

namespace
{
const int kMapPeaks = 3;

// QString::number ignores the system locale and writes a decimal point, so a number never brings
// an extra comma into the CSV file.
QString fixed6(double anValue)
{
    return QString::number(anValue, 'f', 6);
}
} // namespace

tcMapController::tcMapController(tcCalcEngine* apEngine)
    : tcMeasurementController(apEngine),
      meState(eIdle),
      mnPointIndex(0),
      mnColumns(0),
      mnRows(0),
      mnPointCount(0),
      mnTotalScans(0),
      mbFilePending(false)
{
}

tcMapController::~tcMapController()
{
    delete mpDecorator.data();
}

QString tcMapController::stateName(int anState)
{
    switch (anState)
    {
    case eIdle:
        return "Idle";
    case eMoveToOffLens:
        return "Move to Off Lens Position";
    case eAirWait:
        return "Pre-measure wait for Air";
    case eAirMeasure:
        return "Measuring Air";
    case eWaitForWater:
        return "Waiting for Water Filled Cuvette";
    case eWaterWait:
        return "Pre-measure wait for Water";
    case eWaterMeasure:
        return "Measuring Water";
    case eMoveToNext:
        return "Move to Next Map Position";
    case eMapWait:
        return "Pre-measure wait for Map";
    case eMapMeasure:
        return "Measuring Map";
    case eLogMap:
        return "Log Map";
    case eWater2Wait:
        return "Pre-measure wait for Water 2";
    case eWater2Measure:
        return "Measuring Water 2";
    case eComplete:
        return "Complete";
    default:
        return QString("Unknown state %1").arg(anState);
    }
}

// States that wait for a move, the operator or the log have no entry in mvSteps and give a null
// step.
tpMeasurementStep tcMapController::currentStep()
{
    return mvSteps.value(meState);
}

// Fixes the grid size, the point count and the scan total for the run. gridPoint and writeMapFile
// read start and step from the engine again, so the map settings have to stay unchanged until the
// file is written.
void tcMapController::setupGrid()
{
    const QPair<int, int> lcSize = mapGridSize(mpEngine->mapStart(), mpEngine->mapStop(), mpEngine->mapStep());
    mnColumns = lcSize.first;
    mnRows = lcSize.second;
    mnPointCount = mapGridPointCount(lcSize);
    mnTotalScans = mapDuration(mpEngine->mapStart(), mpEngine->mapStop(), mpEngine->mapStep(),
                               qMakePair(mpEngine->mapAirWait(), mpEngine->mapAirMeasure()),
                               qMakePair(mpEngine->mapWaterWait(), mpEngine->mapWaterMeasure()),
                               qMakePair(mpEngine->mapWait(), mpEngine->mapMeasure()));
}

QPointF tcMapController::gridPoint(int anIndex)
{
    // Without columns the division below would be by zero, so the start position is returned
    // instead.
    if (mnColumns <= 0)
        return mpEngine->mapStart();
    const int r = anIndex / mnColumns;
    const int c = anIndex - r * mnColumns;
    const bool lbIncrementing = (r % 2) == 0;
    // Odd rows run backwards, which spares the stage the trip back to the first column. With 4
    // columns, index 5 is row 1 with c = 1, hence column 4 - 1 - 1 = 2.
    const int lnColumn = lbIncrementing ? c : mnColumns - 1 - c;
    const QPointF lcStart = mpEngine->mapStart();
    const QPointF lcStep = mpEngine->mapStep();
    // Computed from the column number instead of by adding steps up, so rounding errors do not
    // accumulate across the grid.
    const double x = lnColumn * lcStep.x() + lcStart.x();
    const double y = r * lcStep.y() + lcStart.y();
    // Written for every point at any level: built in one pass, it is cheap even for large grids.
    const QString lcLine = QStringLiteral(",INDEX, ") + QString::number(anIndex) + QStringLiteral(", rowNumber, ")
                           + QString::number(r) + QStringLiteral(", incrementing, ")
                           + (lbIncrementing ? QStringLiteral("true") : QStringLiteral("false"))
                           + QStringLiteral(", rowIndex, ") + QString::number(c) + QStringLiteral(", xdeltasFromStart, ")
                           + QString::number(lnColumn) + QStringLiteral(", startx,") + QString::number(lcStart.x())
                           + QStringLiteral(", starty,") + QString::number(lcStart.y()) + QStringLiteral(", stepx,")
                           + QString::number(lcStep.x()) + QStringLiteral(", stepy,") + QString::number(lcStep.y())
                           + QStringLiteral(", posx,") + QString::number(x) + QStringLiteral(", posy,")
                           + QString::number(y);
    qDebug().noquote() << lcLine;
    return QPointF(x, y);
}

// Builds the complete grid for the overlay; the run itself asks gridPoint for one target at a
// time.
QVector<QPointF> tcMapController::getMeasurementPoints()
{
    QVector<QPointF> lvPoints;
    const qint64 lnCount = std::max<qint64>(0, mnPointCount);
    try
    {
        lvPoints.reserve(int(lnCount));
    }
    catch (const std::bad_alloc&)
    {
        qWarning() << "tcMapController::getMeasurementPoints" << "Allocation Error";
    }
    // Catches a failed allocation as well as a count that does not fit an int: 4294967296 narrows
    // to 0, which reserves nothing and ends here too.
    if (lvPoints.capacity() < lnCount)
    {
        emit abort(tr("Unable to allocate memory for %1 points!").arg(mnPointCount));
        meState = eComplete;
        computeState();
        return QVector<QPointF>();
    }
    for (qint64 i = 0; i < lnCount; ++i)
        lvPoints.append(gridPoint(int(i)));
    return lvPoints;
}

// All settings are checked before a step is created. After a refusal mvSteps is empty and the
// state is eIdle, in which computeState does nothing.
void tcMapController::initMeasurement()
{
    setupGrid();
    mnPointIndex = 0;
    // Allows one file per run: eWater2Measure drops the flag before writing, so a repeated call
    // cannot write the map again.
    mbFilePending = true;
    mvSteps.clear();
    mvPointResults.clear();
    const int aw = mpEngine->mapAirWait(), am = mpEngine->mapAirMeasure();
    const int ww = mpEngine->mapWaterWait(), wm = mpEngine->mapWaterMeasure();
    const int mw = mpEngine->mapWait(), mm = mpEngine->mapMeasure();
    if (std::min({aw, ww, mw}) < 0 || std::min({am, wm, mm}) < 1)
    {
        // A measurement without scans would write zeros into the map as if they were measured.
        meState = eIdle;
        emit abort(tr("Invalid map settings: wait counts must not be negative and measure counts must be at least 1 "
                      "(air %1/%2, water %3/%4, map %5/%6).")
                       .arg(aw)
                       .arg(am)
                       .arg(ww)
                       .arg(wm)
                       .arg(mw)
                       .arg(mm));
        return;
    }
    if (mnPointCount <= 0)
    {
        meState = eIdle;
        const QPointF a = mpEngine->mapStart(), b = mpEngine->mapStop(), s = mpEngine->mapStep();
        emit abort(tr("Invalid map grid: no points from (%1,%2) to (%3,%4) with step (%5,%6).")
                       .arg(a.x())
                       .arg(a.y())
                       .arg(b.x())
                       .arg(b.y())
                       .arg(s.x())
                       .arg(s.y()));
        return;
    }
    struct tcStepDef
    {
        int key;
        int scans;
        int type;
        int index;
    };
    // The closing water reading combines the map's wait count with the water's measure count.
    // Section 4 of the map file prints the same pair, so the two places have to change together.
    const tcStepDef lvDefs[] = {{eAirWait, aw, tcMeasurement::eMeasWait, 0},
                                {eAirMeasure, am, tcMeasurement::eMeasNormal, -1},
                                {eWaterWait, ww, tcMeasurement::eMeasWait, 0},
                                {eWaterMeasure, wm, tcMeasurement::eMeasNormal, 0},
                                {eMapWait, mw, tcMeasurement::eMeasWait, 0},
                                {eMapMeasure, mm, tcMeasurement::eMeasNormal, 0},
                                {eWater2Wait, mw, tcMeasurement::eMeasWait, 0},
                                {eWater2Measure, wm, tcMeasurement::eMeasNormal, 0}};
    // Each step has a single block of d.scans scans, which is why the first block average stands
    // for the whole step in stepXS and in eLogMap.
    for (const tcStepDef& d : lvDefs)
        mvSteps.insert(d.key, tpMeasurementStep(
                                  new tcMeasurementStep(stateName(d.key), d.scans, 1, kMapPeaks, d.type, d.index)));
    meState = eMoveToOffLens;
    // State, flag and target are all set before the move is requested, because an arrival reported
    // inside the signal runs computeState at once.
    mnAtPosition = 0;
    mcTargetPosition = mpEngine->mapOffLensPosition();
    if (mpDecorator)
    {
        const QVector<QPointF> lvPoints = getMeasurementPoints();
        // A failed allocation shows only in the changed state; abort has already been sent by
        // then, so no move may follow.
        if (meState != eMoveToOffLens)
            return;
        emit sig_gridPoints(lvPoints);
    }
    emit moveToPosition(mcTargetPosition);
}

// The state is set before the signal, so slots on newState already see the new state and its step.
void tcMapController::enterState(int anState)
{
    meState = anState;
    emit newState(stateName(anState));
}

// Clearing the flag first discards the arrival at the previous target and keeps one that is
// reported inside the signal. Callers enter the waiting state beforehand, since such an arrival is
// handled immediately.
void tcMapController::moveTo(const QPointF& acTarget)
{
    mnAtPosition = 0;
    mcTargetPosition = acTarget;
    emit moveToPosition(mcTargetPosition);
}

// A missing step counts as incomplete, so the run waits instead of moving on without data.
bool tcMapController::stepComplete(int anKey) const
{
    const tpMeasurementStep lpStep = mvSteps.value(anKey);
    return lpStep && lpStep->isComplete();
}

bool tcMapController::stepsLogged(const QList<int>& avKeys) const
{
    for (int k : avKeys)
    {
        const tpMeasurementStep lpStep = mvSteps.value(k);
        if (!lpStep || !lpStep->mbLogged)
            return false;
    }
    return true;
}

// Sends the steps to the log and confirms that each was taken. On false the run is already in
// eIdle and abort has been sent, so the caller must not carry on with it.
bool tcMapController::logSteps(const QList<int>& avKeys)
{
    for (int k : avKeys)
    {
        // The map steps are logged again at each point; without this reset, the mark from the
        // previous point would pass for a new one.
        if (tpMeasurementStep lpStep = mvSteps.value(k))
            lpStep->mbLogged = false;
    }
    for (int k : avKeys)
        emit logStep(mvSteps.value(k));
    // The step log writes synchronously: a step it did not take would stall the map for ever.
    for (int k : avKeys)
    {
        const tpMeasurementStep lpStep = mvSteps.value(k);
        if (lpStep && !lpStep->mbLogged)
        {
            stopWithError(tr("The step log did not record the step \"%1\"; the map is stopped.").arg(lpStep->name()));
            return false;
        }
    }
    return true;
}

// The state goes to eIdle before abort is sent, so a listener that calls back finds the run
// stopped and later scans no longer advance it.
void tcMapController::stopWithError(const QString& acText)
{
    meState = eIdle;
    emit abort(acText);
}

// Handles the present state only and does nothing until its condition holds. Moves and signals
// inside a case can call this method again before the case ends, so each case enters its new state
// before it requests a move.
void tcMapController::computeState()
{
    const int lnOld = meState;
    switch (meState)
    {
    case eMoveToOffLens:
        if (mnAtPosition == 1)
        {
            mcAirStart = mpEngine->now();
            enterState(eAirWait);
        }
        break;
    case eAirWait:
        if (stepComplete(eAirWait))
            enterState(eAirMeasure);
        break;
    case eAirMeasure:
        if (stepComplete(eAirMeasure))
        {
            enterState(eWaitForWater);
            // The arrival flag doubles as the operator's acknowledgement. It still holds the
            // arrival at the off-lens position and must be cleared, and this has to happen before
            // the request so that an answer given inside the signal counts.
            mnAtPosition = 0;
            emit requestingGuiNotification("Load Cuvette filled with DI water.");
        }
        break;
    case eWaitForWater:
        if (mnAtPosition == 1)
        {
            mcWaterStart = mpEngine->now();
            enterState(eWaterWait);
        }
        break;
    case eWaterWait:
        if (stepComplete(eWaterWait))
            enterState(eWaterMeasure);
        break;
    case eWaterMeasure:
        if (stepComplete(eWaterMeasure))
        {
            mcGridStart = mpEngine->now();
            enterState(eMoveToNext);
            // The move is requested before the four steps are logged, so the stage can travel in
            // the meantime.
            moveTo(mpEngine->mapStart());
            logSteps({eAirWait, eAirMeasure, eWaterWait, eWaterMeasure});
        }
        break;
    case eMoveToNext:
        // The arrival can come before logging has finished, so both are required. The flag stays
        // at 1 and a later call goes on. From the second point onwards these steps are already
        // logged and only the arrival matters.
        if (mnAtPosition == 1 && stepsLogged({eAirWait, eAirMeasure, eWaterWait, eWaterMeasure}))
            enterState(eMapWait);
        break;
    case eMapWait:
        if (stepComplete(eMapWait))
            enterState(eMapMeasure);
        break;
    case eMapMeasure:
        if (stepComplete(eMapMeasure))
        {
            enterState(eLogMap);
            logSteps({eMapWait, eMapMeasure});
        }
        break;
    case eLogMap:
        if (stepsLogged({eMapMeasure, eMapWait}))
        {
            qDebug().noquote() << QString("Measure Map INDEX: %1 Total Points: %2").arg(mnPointIndex).arg(mnPointCount);
            const QList<tpMeasurement> lvAverages = mvSteps.value(eMapMeasure)->blockAverages();
            // Each point adds exactly one entry, a blank one if there is no average, so entry i
            // belongs to grid index i and pointXS can look it up directly.
            mvPointResults.append(lvAverages.isEmpty() ? tpMeasurement(new tcMeasurement(tcMeasurement::eMeasNone))
                                                       : lvAverages.first());
            emit mapBlockDone(int(mnPointIndex));
            if (mpDecorator)
                emit sig_gridPointDone(int(mnPointIndex));
            // The index starts at 0: with 12 points the run turns back after index 11.
            if (mnPointIndex + 1 >= mnPointCount)
            {
                enterState(eMoveBack);
                moveTo(mpEngine->mapOffLensPosition());
            }
            else
            {
                // The two map steps are reused for all points. Left uncleared, they would still
                // count as complete at the next point, and its scans would be skipped.
                mvSteps.value(eMapWait)->clearMeasurements();
                mvSteps.value(eMapMeasure)->clearMeasurements();
                ++mnPointIndex;
                enterState(eMoveToNext);
                moveTo(gridPoint(int(mnPointIndex)));
            }
        }
        break;
    case eMoveBack:
        if (mnAtPosition == 1)
        {
            mcWaterEndStart = mpEngine->now();
            enterState(eWater2Wait);
        }
        break;
    case eWater2Wait:
        if (stepComplete(eWater2Wait))
            enterState(eWater2Measure);
        break;
    case eWater2Measure:
        if (stepComplete(eWater2Measure) && mbFilePending)
        {
            mbFilePending = false;
            QString lcError;
            // The file is written before the last steps are logged, but a failure is reported only
            // afterwards, so the closing water reading reaches the log even without a file.
            const bool lbWritten = writeMapFile(&lcError);
            enterState(eComplete);
            // logSteps has already stopped the run and sent its own abort; leaving here prevents a
            // second one for the file.
            if (!logSteps({eWater2Wait, eWater2Measure}))
                break;
            // Returning to eIdle skips eComplete, so a run without its file never sends
            // measurementDone.
            if (!lbWritten)
                stopWithError(lcError);
        }
        break;
    case eComplete:
        if (stepsLogged({eWater2Wait, eWater2Measure}))
        {
            emit measurementDone();
            meState = eIdle;
        }
        break;
    default:
        break;
    }
    QUOR_DEBUG(1) << "old_state=" << lnOld << "meState=" << meState << "pos=" << mpEngine->currentPosition();
}

void tcMapController::atPosition(QPointF acPosition)
{
    qDebug().noquote() << tr("MapController At Position: (%1,%2)")
                              .arg(acPosition.x(), 0, 'g', -1)
                              .arg(acPosition.y(), 0, 'g', -1);
    // Any arrival report counts; the position is logged but not compared with mcTargetPosition.
    mnAtPosition = 1;
    computeState();
}

// Sets the same flag as an arrival, as that is what eWaitForWater tests.
void tcMapController::onOperatorAcknowledged()
{
    mnAtPosition = 1;
    computeState();
}

qint64 tcMapController::scansDone() const
{
    qint64 lnDone = 0;
    for (int k : {eAirWait, eAirMeasure, eWaterWait, eWaterMeasure, eMapWait, eMapMeasure})
    {
        const tpMeasurementStep lpStep = mvSteps.value(k);
        // A step counts at most its planned scans, so surplus scans taken before the state changes
        // do not inflate the progress.
        if (lpStep)
            lnDone += std::min<qint64>(lpStep->measurements().size(),
                                       qint64(std::max(0, lpStep->perBlock())) * std::max(0, lpStep->blocks()));
    }
    // Finished points are counted by index because their steps have been cleared. With 2 wait and
    // 3 measure scans, index 4 adds 20 to the scans of the current point.
    return lnDone + qint64(mpEngine->mapWait() + mpEngine->mapMeasure()) * mnPointIndex;
}

int tcMapController::progressPercent()
{
    if (mnTotalScans == 0)
        return 0;
    // Integer division rounds down: 50 of 120 scans give 41.
    return int(scansDone() * 100 / mnTotalScans);
}

// The estimate rests on the number of scans still to do, not on the clock, so it stands still
// while the run waits for the stage or the operator.
QString tcMapController::remainingTimeText()
{
    return QString("%1 remaining").arg(formatDuration(countToSeconds(mnTotalScans - scansDone())));
}

QString tcMapController::logFileName(tcCalcEngine* apEngine)
{
    return tcWorkRequestPaths::runLogName(tcWorkRequestPaths::eMapLog, apEngine->workRequestName());
}

tcImageDecorator* tcMapController::imageDecorator()
{
    return tcControllerViews::decoratorOf(mpDecorator.data());
}

void tcMapController::createImageDecorator(tcImageFrame* apFrame)
{
    // The previous overlay is removed first, so only one is connected to this controller at a
    // time.
    delete mpDecorator.data();
    mpDecorator = tcControllerViews::makeImageDecorator(this, apFrame);
}

// Without a step, an average or an XS entry the value is 0, so the file keeps its full set of
// lines.
double tcMapController::stepXS(int anKey) const
{
    const tpMeasurementStep lpStep = mvSteps.value(anKey);
    if (!lpStep || lpStep->blockAverages().isEmpty())
        return 0;
    return lpStep->blockAverages().first()->opdValues().value("XS", 0.0);
}

// The index follows the visiting order, not the column order of the file. Indexes outside the
// stored results give 0.
double tcMapController::pointXS(qint64 anIndex) const
{
    if (anIndex < 0 || anIndex >= mvPointResults.size() || !mvPointResults[int(anIndex)])
        return 0;
    return mvPointResults[int(anIndex)]->opdValues().value("XS", 0.0);
}

QString tcMapController::mapFilePath() const
{
    // The cuvette id comes from the operator: it must stay a part of the file name.
    const QString lcPath = mpEngine->mapFileName();
    const QString lcId = mpEngine->mapCuvetteId();
    const QString lcTail = "/CuvetteMap_" + lcId + ".csv";
    // The id is cut off as a whole because a slash in it would look like a directory. For id A/1,
    // the path /maps/CuvetteMap_A/1.csv keeps /maps and only A/1 is sanitized; QFileInfo would
    // take 1.csv as the file name and leave the rest as the directory.
    if (!lcId.isEmpty() && lcPath.endsWith(lcTail))
        return lcPath.left(lcPath.size() - lcTail.size()) + "/CuvetteMap_" + sanitizeFileNamePart(lcId) + ".csv";
    const QFileInfo lcInfo(lcPath);
    return lcInfo.path() + "/" + sanitizeFileNamePart(lcInfo.fileName());
}

// Builds the whole text in memory and writes it through QSaveFile, which replaces the target only
// on commit, so a failure before that leaves an earlier map in place. The error text goes to
// apError, if given, and computeState passes it on with abort.
bool tcMapController::writeMapFile(QString* apError)
{
    const QString lcPath = mapFilePath();
    // All failure exits go through this lambda, so each one logs the reason and fills apError in
    // the same way.
    auto fail = [&](const QString& acReason) {
        const QString lcText = tr("Unable to write the map file %1: %2").arg(lcPath, acReason);
        qWarning() << "tcMapController::writeMapFile" << lcText;
        if (apError)
            *apError = lcText;
        return false;
    };
    // The engine's setting is tested here and not lcPath, because mapFilePath adds a slash and so
    // returns a non-empty path even for an empty name.
    if (mpEngine->mapFileName().isEmpty())
        return fail(tr("no file name"));
    QSaveFile lcFile(lcPath);
    if (!lcFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(lcFile.errorString());

    const tcCalcEngine& e = *mpEngine;
    const QString lcTimeFormat("yyyy-MM-dd,HH:mm:ss");
    QString lcId = e.mapCuvetteId();
    // A line break in the id would break the file's line structure.
    lcId.replace('\r', ' ').replace('\n', ' ');
    QString t;
    QTextStream s(&t);
    const QPointF off = e.mapOffLensPosition();
    s << "Map CuvetteID," << lcId << "\n";
    s << "Section,1,Off Lens Position - Empty Cuvette,\n";
    s << "x," << fixed6(off.x()) << "\n" << "y," << fixed6(off.y()) << "\n";
    s << "wait block," << e.mapAirWait() << "\n" << "measure block," << e.mapAirMeasure() << "\n";
    s << "timestart," << mcAirStart.toString(lcTimeFormat) << "\n";
    s << "AIR_OPD," << fixed6(stepXS(eAirMeasure)) << "\n";
    s << "Section,2,Off Lens Position - Cuvette with DI water,\n";
    s << "x," << fixed6(off.x()) << "\n" << "y," << fixed6(off.y()) << "\n";
    s << "wait block," << e.mapWaterWait() << "\n" << "measure block," << e.mapWaterMeasure() << "\n";
    s << "timestart," << mcWaterStart.toString(lcTimeFormat) << "\n";
    s << "WATER_OPD_START," << fixed6(stepXS(eWaterMeasure)) << "\n";
    s << "Section,3,Cuvette map - Cuvette with DI water,\n";
    const QPointF a = e.mapStart(), b = e.mapStop(), st = e.mapStep();
    s << "x start," << fixed6(a.x()) << "\n" << "x stop," << fixed6(b.x()) << "\n" << "x step," << fixed6(st.x()) << "\n";
    s << "y start," << fixed6(a.y()) << "\n" << "y stop," << fixed6(b.y()) << "\n" << "y step," << fixed6(st.y()) << "\n";
    s << "wait block," << e.mapWait() << "\n" << "measure block," << e.mapMeasure() << "\n";
    s << "timestart," << mcGridStart.toString(lcTimeFormat) << "\n";
    // The empty first cell sits above the y values, so the x headings line up with their columns.
    s << ",";
    for (int j = 0; j < mnColumns; ++j)
        s << fixed6(j * st.x() + a.x()) << ",";
    s << "\n";
    for (int r = 0; r < mnRows; ++r)
    {
        s << fixed6(r * st.y() + a.y()) << ",";
        for (int j = 0; j < mnColumns; ++j)
        {
            // Undoes the serpentine so that each row reads from x start to x stop. With 4 columns,
            // the first cell of row 1 takes 4 - 1 - 0 = 3 and thus entry 4 + 3 = 7, the point
            // visited last in that row.
            const qint64 lnColumn = (r % 2 == 0) ? j : mnColumns - 1 - j;
            s << fixed6(pointXS(qint64(r) * mnColumns + lnColumn)) << ",";
        }
        s << "\n";
    }
    s << "Section,4,Off Lens Position - Cuvette with DI water - End,\n";
    s << "x," << fixed6(off.x()) << "\n" << "y," << fixed6(off.y()) << "\n";
    s << "wait block," << e.mapWait() << "\n" << "measure block," << e.mapWaterMeasure() << "\n";
    s << "timestart," << mcWaterEndStart.toString(lcTimeFormat) << "\n";
    s << "WATER_OPD_END," << fixed6(stepXS(eWater2Measure)) << "\n";
    // Ensures that t holds everything written to the stream before it is converted.
    s.flush();
    const QByteArray lcBytes = t.toUtf8();
    // The length is compared in bytes of the encoded text, since a character of the id may take
    // several bytes in UTF-8.
    if (lcFile.write(lcBytes) != lcBytes.size())
        return fail(lcFile.errorString());
    // Buffered data may reach the disk only now, so errors such as a full disk can still appear
    // here and must fail the write.
    if (!lcFile.commit())
        return fail(lcFile.errorString());
    return true;
}
