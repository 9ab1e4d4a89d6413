/*
 * Turns runs and map steps into CSV text. A run gives three files: a summary that grows by one row
 * with each successful saveMeasurement(), and a trend and a waveform file that are written anew.
 * These open a local file, fill it through a QTextStream and end in finish(), which closes it and
 * reports a failed write through errString. The step log instead stays open in mcStepLog and
 * mcStepStream from openStepLog() to closeStepLog(), and logMapStep() adds to it. Trend file and
 * step log share writeStepHeader() and writeStep(), whose columns must agree and both depend on
 * mvOpdNames.
 */
#include "tcDataLogger.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include "tcCalcEngine.h"
#include "tcRunContext.h"
#include "tcSettings.h"
#include "tcWorkRequestPaths.h"
#include "utilities.h"

#include <charconv>
#include <cmath>

namespace
{
// Makes the stream write 1.336 as 1.336000; integers sent to the same stream keep their plain
// form.
void setCsvNumbers(QTextStream& arStream)
{
    arStream.setRealNumberNotation(QTextStream::FixedNotation);
    arStream.setRealNumberPrecision(6);
}

// A text that is always written between quotes, quotes inside doubled.
QString quoted(const QString& acText)
{
    // replace() changes the string it is called on, so it works on a copy. The text 5" lens
    // becomes "5"" lens".
    return "\"" + QString(acText).replace("\"", "\"\"") + "\"";
}

void writePeaks(QTextStream& s, const QVector<QPointF>& arPeaks)
{
    // The header has five fixed pairs of peak columns. Two peaks therefore give two pairs of
    // numbers and three empty pairs, which keeps the temperatures behind them in place; peaks
    // after the fifth are dropped.
    for (int i = 0; i < 5; ++i)
    {
        if (i < arPeaks.size())
            s << arPeaks.at(i).x() << "," << arPeaks.at(i).y() << ",";
        else
            s << ",,";
    }
}

// Writes one field for each map entry in ascending key order, so the number of fields follows the
// map and not the header.
void writeTemperatures(QTextStream& s, const QMap<int, double>& arTemps)
{
    for (double lnValue : arTemps)
        s << lnValue << ",";
}

// The type pointers of a run can be null; the fallback text keeps the column filled.
template <class T>
QString nameOrUnknown(const QSharedPointer<T>& apType)
{
    return apType ? apType->name() : QStringLiteral("unknown");
}

// A real number as the data files write it: fixed notation, six decimals, then ",". Formatted
// in place (the same digits as QTextStream's; negative zero is written as zero, as there).
void appendNumber(QString& arRow, double anValue)
{
    // The longest fixed text of a double has 317 characters: a sign, 309 digits, the point and six
    // decimals. The conversion cannot run out of room, so its error code is not checked.
    char lcBuffer[340];
    // Negative zero compares equal to 0.0, so this assignment drops its sign; to_chars would
    // otherwise write "-0.000000".
    if (anValue == 0.0)
        anValue = 0.0;
    // to_chars may put a sign before a NaN, so the text is fixed here.
    if (std::isnan(anValue))
    {
        arRow += QLatin1String("nan,");
        return;
    }
    const std::to_chars_result lcEnd =
        std::to_chars(lcBuffer, lcBuffer + sizeof(lcBuffer), anValue, std::chars_format::fixed, 6);
    arRow += QLatin1String(lcBuffer, int(lcEnd.ptr - lcBuffer));
    arRow += ',';
}

// Zero stands for "no value" here and leaves the field empty. A NaN is unequal to zero and is
// written as "nan".
void appendNonZero(QString& arRow, double anValue)
{
    if (anValue != 0.0)
        appendNumber(arRow, anValue);
    else
        arRow += ',';
}

void appendInteger(QString& arRow, qint64 anValue)
{
    // The longest qint64 text has 20 characters, sign included, so the conversion always fits.
    char lcBuffer[24];
    const std::to_chars_result lcEnd = std::to_chars(lcBuffer, lcBuffer + sizeof(lcBuffer), anValue);
    arRow += QLatin1String(lcBuffer, int(lcEnd.ptr - lcBuffer));
    arRow += ',';
}

// Five peaks as position and amplitude; missing peaks leave their two fields empty.
void appendPeaks(QString& arRow, const QVector<QPointF>& arPeaks)
{
    for (int i = 0; i < 5; ++i)
    {
        if (i < arPeaks.size())
        {
            appendNumber(arRow, arPeaks.at(i).x());
            appendNumber(arRow, arPeaks.at(i).y());
        }
        else
            arRow += QLatin1String(",,");
    }
}

// Scan instants as local time "yyyy-MM-dd_HH_mm_ss.zzz". The time-zone lookup behind a
// local time is made once for each second, not for every row.
class tcStampText
{
public:
    void append(QString& arRow, qint64 anMs)
    {
        // Rounds down to the whole second also before 1970, so that the milliseconds left over
        // stay within 0 to 999. For -1500 this gives second -2 and 500 ms, where plain division
        // would give -1 and -500.
        const qint64 lnSecond = anMs >= 0 ? anMs / 1000 : -((-anMs + 999) / 1000);
        // mbValid is needed because second 0 is a valid instant and equals the initial mnSecond.
        if (!mbValid || lnSecond != mnSecond)
        {
            mnSecond = lnSecond;
            mbValid = true;
            mcPrefix = QDateTime::fromMSecsSinceEpoch(lnSecond * 1000).toString("yyyy-MM-dd_HH_mm_ss.");
        }
        const int lnMs = int(anMs - lnSecond * 1000);
        arRow += mcPrefix;
        // Writes three digits with leading zeros, so 7 ms becomes "007".
        arRow += QLatin1Char(char('0' + lnMs / 100));
        arRow += QLatin1Char(char('0' + lnMs / 10 % 10));
        arRow += QLatin1Char(char('0' + lnMs % 10));
    }

private:
    bool mbValid = false;
    qint64 mnSecond = 0;
    QString mcPrefix;
};

} // namespace

tcDataLogger::tcDataLogger(QObject* apParent) : QObject(apParent), tcDebugSource("DataLogger")
{
}

// Flushes and detaches the stream while the file member still exists.
tcDataLogger::~tcDataLogger()
{
    closeStepLog();
}

QString tcDataLogger::csvField(const QString& acText)
{
    if (acText.contains(',') || acText.contains('"') || acText.contains('\n') || acText.contains('\r'))
        return quoted(acText);
    return acText;
}

// Flushes and closes the file; a write that failed after opening (a full disk) gives the error.
bool tcDataLogger::finish(QFile& arFile, QTextStream& arStream, const QString& acError)
{
    arStream.flush();
    // Checks the whole path of the data: the stream's own status, errors the file met earlier, and
    // the file's buffer being handed to the system.
    const bool lbOk = arStream.status() == QTextStream::Ok && arFile.error() == QFileDevice::NoError && arFile.flush();
    // The reason is read before close(), which can clear the file's error.
    const QString lcReason = arFile.errorString();
    arFile.close();
    if (lbOk && arFile.error() == QFileDevice::NoError)
        return true;
    // The two-argument arg() fills both places in one pass, so a "%1" inside the file name is not
    // taken for a placeholder.
    emit errString(acError.arg(arFile.fileName(), lcReason));
    return false;
}

// A null engine is replaced by a default run context, so a row is still attempted instead of the
// call being refused.
bool tcDataLogger::saveMeasurement(const QString& acFileName, tcCalcEngine* apEngine)
{
    return saveMeasurement(acFileName, apEngine ? apEngine->runContext() : tcRunContext());
}

bool tcDataLogger::saveMeasurement(const QString& acFileName, const tcRunContext& arRun)
{
    QFile lcFile(acFileName);
    // The header is written and the file closed before the row is appended in a second open. If
    // the header fails, no row is attempted.
    if (!lcFile.exists())
    {
        if (!lcFile.open(QIODevice::WriteOnly))
        {
            emit errString(QString("%1:%2").arg(acFileName, lcFile.errorString()));
            return false;
        }
        QTextStream s(&lcFile);
        s << "Cuvette Id,Lens Type,Lens Lot,Lens Name,Lens No.,Operator,"
          << "Date/Time,Nwait,Nwait2,Nblock,Nave,Saline RI,Lens RI,Lens CT,Lens PSag,Lens Diameter,";
        for (int i = 0; i < 5; ++i)
            s << "P" << i << "," << "A" << i << ",";
        for (int i = 0; i < 4; ++i)
            s << "T" << i << ",";
        s << "\n";
        if (!finish(lcFile, s, "%1:%2"))
            return false;
    }
    if (!lcFile.open(QIODevice::WriteOnly | QIODevice::Append))
    {
        emit errString(QString("%1:%2").arg(acFileName, lcFile.errorString()));
        return false;
    }
    QTextStream s(&lcFile);
    setCsvNumbers(s);
    s << csvField(nameOrUnknown(arRun.cuvetteType())) << ","
      << csvField(nameOrUnknown(arRun.lensType())) << ",";
    // Texts typed for the run are quoted even without special characters, unlike the type names
    // and the start time, which go through csvField().
    for (const QString& lcText : { arRun.lensLot(), arRun.lensName(), arRun.lensNumber(), arRun.operatorName() })
        s << quoted(lcText) << ",";
    s << csvField(arRun.startTimeText()) << "," << arRun.numWait() << "," << arRun.numWait2() << "," << arRun.numBlock()
      << "," << arRun.numAve() << ",";
    // Without a final result the row still gets its run columns. Dashes then fill the 5 value, 10
    // peak and 4 temperature columns, and the error text lands in an extra column behind T3.
    if (const tpMeasurement r = arRun.finalResult())
    {
        s << r->salineRI() << "," << r->lensRI() << "," << r->lensCT() << "," << r->pSag() << "," << r->lensDiameter() << ",";
        writePeaks(s, r->activePeaksMM());
        writeTemperatures(s, r->tempValues());
    }
    else
    {
        s << "-,-,-,-,-,";
        for (int i = 0; i < 5; ++i)
            s << "-,-,";
        s << "-,-,-,-," << "ERROR: No measurement result,";
    }
    s << "\n";
    if (!finish(lcFile, s, "%1:%2"))
        return false;
    emit logString(tr("Saved measurement file %1").arg(acFileName));
    return true;
}

// The result of mkpath() is not passed on; a folder that could not be made shows up when the
// caller fails to open its file.
QString tcDataLogger::runFolder(const QString& acWorkRequestName, const QString& acKind)
{
    const QString lcFolder = tcWorkRequestPaths::fromSettings(acWorkRequestName).runFolder(acKind);
    QDir().mkpath(lcFolder);
    return lcFolder;
}

// Lot, name and number are typed by the operator: made safe as parts of a file name.
QString tcDataLogger::lensFileName(const tcRunContext& arRun, const QString& acKind) const
{
    // Lot A1, name B and number 7 give "LotA1_B_7_trend.csv" in the trend folder, if the
    // sanitising leaves the parts as they are. The same lens thus leads to the same file, which
    // the next save replaces. Building the name also creates the folder.
    return QString("%1/Lot%2_%3_%4_%5.csv")
        .arg(runFolder(arRun.workRequestName(), acKind), sanitizeFileNamePart(arRun.lensLot()),
             sanitizeFileNamePart(arRun.lensName()), sanitizeFileNamePart(arRun.lensNumber()), acKind);
}

bool tcDataLogger::saveTrend(tcCalcEngine* apEngine)
{
    return saveTrend(apEngine ? apEngine->runContext() : tcRunContext());
}

bool tcDataLogger::saveTrend(const tcRunContext& arRun)
{
    // With "logAll" off, writeStep() leaves out the single scans and keeps block and step
    // averages.
    const bool lbLogAll = getSettings()->value("logAll", false).toBool();
    QFile lcFile(lensFileName(arRun, "trend"));
    if (!lcFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        emit errString(tr("Unable to save trend file %1:%2").arg(lcFile.fileName(), lcFile.errorString()));
        return false;
    }
    QTextStream s(&lcFile);
    writeStepHeader(s);
    const QString lcCuvette = nameOrUnknown(arRun.cuvetteType());
    const QString lcLens = nameOrUnknown(arRun.lensType());
    const QList<tpMeasurementStep> lvSteps = arRun.stepList();
    // The cuvette and lens names and both positions belong to the run, so they repeat on every row
    // of every step.
    for (const tpMeasurementStep& lpStep : lvSteps)
        writeStep(lpStep, s, lbLogAll, lcCuvette, lcLens, arRun.position1(), arRun.position2());
    if (!finish(lcFile, s, tr("Unable to save trend file %1:%2")))
        return false;
    emit logString(tr("Saved trend file %1").arg(lcFile.fileName()));
    return true;
}

bool tcDataLogger::saveWaveform(tcCalcEngine* apEngine)
{
    return saveWaveform(apEngine ? apEngine->runContext() : tcRunContext());
}

bool tcDataLogger::saveWaveform(const tcRunContext& arRun)
{
    QFile lcFile(lensFileName(arRun, "waveform"));
    if (!lcFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        emit errString(tr("Unable to save waveform file %1:%2").arg(lcFile.fileName(), lcFile.errorString()));
        return false;
    }
    QTextStream s(&lcFile);
    setCsvNumbers(s);
    const tpMeasurement lpScan1 = arRun.lastScan(true);
    const tpMeasurement lpScan2 = arRun.lastScan(false);
    const QVector<QPointF> lv1 = lpScan1 ? lpScan1->waveform(eUnitMillimetres) : QVector<QPointF>();
    const QVector<QPointF> lv2 = lpScan2 ? lpScan2->waveform(eUnitMillimetres) : QVector<QPointF>();
    // Points of the two scans are paired by index and share the first scan's x. If the first has
    // 100 points and the second 80, the last 20 rows have no third field; points of the second
    // scan beyond the first are not written.
    for (int i = 0; i < lv1.size(); ++i)
    {
        s << lv1.at(i).x() << "," << lv1.at(i).y();
        if (i < lv2.size())
            s << "," << lv2.at(i).y();
        s << "\n";
    }
    // Without a first scan, or with an empty one, the file holds just this text, even when the
    // second scan has points.
    if (lv1.isEmpty())
        s << "no points";
    s << "\n";
    if (!finish(lcFile, s, tr("Unable to save waveform file %1:%2")))
        return false;
    emit logString(tr("Saved waveform file %1").arg(lcFile.fileName()));
    return true;
}

// The order here must match the order in which writeStep() fills a row. A column added to one
// needs its partner in the other.
QTextStream& tcDataLogger::writeStepHeader(QTextStream& s) const
{
    setCsvNumbers(s);
    s << "Step,Block,Index,meas type,Cuvette Id,Lens Type,X1,Y1,X2,Y2,";
    for (int i = 0; i < 5; ++i)
        s << "P" << i << "," << "A" << i << ",";
    // Without configured names there are four numbered columns, the same count that
    // appendOpdValues() fills. Names changed while a step log is open would make later rows differ
    // from the header already written.
    if (mvOpdNames.isEmpty())
        for (int i = 1; i <= 4; ++i)
            s << QString("OPD%1").arg(i) << ",";
    for (const QString& lcName : mvOpdNames)
        s << csvField(lcName) << ",";
    for (int i = 0; i < 4; ++i)
        s << "T" << i << ",";
    s << "TEC_TB," << "TEC_V," << "RI," << "TimeStamp," << "\n";
    return s;
}

// Builds each row as one string and hands it to the stream whole. A null step writes nothing.
void tcDataLogger::writeStep(tpMeasurementStep apStep, QTextStream& s, bool abLogAll, const QString& acCuvetteId,
                             const QString& acLensType, const QPointF& acPosition1, const QPointF& acPosition2) const
{
    if (!apStep)
        return;
    // Rows come out grouped by kind, not by time: single scans if wanted, then block averages,
    // then step averages.
    QList<tpMeasurement> lvRows = abLogAll ? apStep->measurements() : QList<tpMeasurement>();
    lvRows += apStep->blockAverages();
    lvRows += apStep->stepAverages();
    // What every row of the step repeats: "<cuvette>,<lens>,X1,Y1,X2,Y2,".
    QString lcCommon = csvField(acCuvetteId) + ',' + csvField(acLensType) + ',';
    for (double lnValue : { acPosition1.x(), acPosition1.y(), acPosition2.x(), acPosition2.y() })
        appendNumber(lcCommon, lnValue);
    const QString lcStep = csvField(apStep->name()) + ',';
    // One instance serves the whole step, so that rows within the same second share the local-time
    // lookup.
    tcStampText lcStamps;
    QString lcRow;
    lcRow.reserve(512);
    for (const tpMeasurement& m : lvRows)
    {
        // Null entries are skipped. With abLogAll off, the type is checked as well, so a row of
        // another type in the average lists is dropped too.
        if (!m || (!abLogAll && m->type() != tcMeasurement::eMeasMBlock && m->type() != tcMeasurement::eMeasAve))
            continue;
        lcRow.clear();
        lcRow += lcStep;
        appendInteger(lcRow, m->blockId());
        appendInteger(lcRow, m->index());
        lcRow += tcMeasurement::typeName(m->type());
        lcRow += ',';
        lcRow += lcCommon;
        appendPeaks(lcRow, m->activePeaksMM());
        appendOpdValues(lcRow, m->opdValues());
        // Writes as many fields as the map holds. RI and TimeStamp stand under their headings only
        // when it holds six values, for T0 to T3, TEC_TB and TEC_V.
        for (double lnValue : m->tempValues())
            appendNumber(lcRow, lnValue);
        appendNumber(lcRow, m->lensRI());
        lcStamps.append(lcRow, m->timestampMs());
        lcRow += QLatin1String(",\n");
        s << lcRow;
    }
}

// The OPD columns: by the configured names, else the first four values in key order; a
// missing or zero value leaves its field empty.
void tcDataLogger::appendOpdValues(QString& arRow, const QMap<QString, double>& avOpd) const
{
    if (mvOpdNames.isEmpty())
    {
        int i = 0;
        for (auto it = avOpd.cbegin(); it != avOpd.cend() && i < 4; ++it, ++i)
            appendNonZero(arRow, it.value());
        // Goes on from where the values ended, so that four fields are always written. Two values
        // 1.5 and 0 give "1.500000,,,,".
        for (; i < 4; ++i)
            arRow += ',';
        return;
    }
    for (const QString& lcName : mvOpdNames)
    {
        // A configured name that the measurement lacks is treated as zero and leaves its field
        // empty; values under other names are not written.
        const auto it = avOpd.constFind(lcName);
        appendNonZero(arRow, it == avOpd.cend() ? 0.0 : it.value());
    }
}

// Closes an earlier log first, because a QFile must not be renamed while open. After a failed open
// no log is open, and logMapStep() returns false until a later call succeeds.
bool tcDataLogger::openStepLog(const QString& acFileName)
{
    closeStepLog();
    mcStepLog.setFileName(acFileName);
    if (!mcStepLog.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        QUOR_DEBUG(1) << "tcDataLogger::openStepLog" << acFileName << mcStepLog.errorString();
        return false;
    }
    mcStepStream.setDevice(&mcStepLog);
    writeStepHeader(mcStepStream);
    // Puts the header into the file at once, before the first step is finished.
    mcStepStream.flush();
    return true;
}

bool tcDataLogger::closeStepLog()
{
    if (mcStepLog.isOpen())
    {
        // The stream must be flushed while the file is open, then detached, so that it holds no
        // pointer to a closed file.
        mcStepStream.flush();
        mcStepStream.setDevice(nullptr);
        mcStepLog.close();
    }
    return true;
}

bool tcDataLogger::logMapStep(tpMeasurementStep apStep)
{
    if (!apStep || !mcStepLog.isOpen())
        return false;
    const bool lbLogAll = getSettings()->value("logAll", false).toBool();
    const QList<tpMeasurement> lvScans = apStep->measurements();
    // The step's first scan supplies X1 and Y1. Without one they are written as zero, as X2 and Y2
    // are here for every map step, and the cuvette and lens fields stay empty.
    const QPointF lcFirst = lvScans.isEmpty() || !lvScans.first() ? QPointF() : lvScans.first()->position();
    writeStep(apStep, mcStepStream, lbLogAll, QString(), QString(), lcFirst, QPointF());
    mcStepStream.flush();
    // The map waits for the logged mark; a failed write is reported, not waited on forever.
    if (mcStepStream.status() != QTextStream::Ok || !mcStepLog.flush())
    {
        emit errString(tr("Unable to write step log %1:%2").arg(mcStepLog.fileName(), mcStepLog.errorString()));
        // The stream keeps its error status until it is reset; otherwise one failure would be
        // reported again for each later step.
        mcStepStream.resetStatus();
    }
    apStep->mbLogged = true;
    QUOR_DEBUG(1) << "tcDataLogger::logMapStep" << apStep->name();
    return true;
}
