#include "tcDataLogger.h"

#include <QDir>
#include <QStandardPaths>

#include "tcCalcEngine.h"
#include "tcRunContext.h"
#include "tcSettings.h"
#include "utilities.h"

namespace
{
void setCsvNumbers(QTextStream& arStream)
{
    arStream.setRealNumberNotation(QTextStream::FixedNotation);
    arStream.setRealNumberPrecision(6);
}

// A text that is always written between quotes, quotes inside doubled.
QString quoted(const QString& acText)
{
    return "\"" + QString(acText).replace("\"", "\"\"") + "\"";
}

void writePeaks(QTextStream& s, const QVector<QPointF>& arPeaks)
{
    for (int i = 0; i < 5; ++i)
    {
        if (i < arPeaks.size())
            s << arPeaks.at(i).x() << "," << arPeaks.at(i).y() << ",";
        else
            s << ",,";
    }
}

void writeTemperatures(QTextStream& s, const QMap<int, double>& arTemps)
{
    for (double lnValue : arTemps)
        s << lnValue << ",";
}

template <class T>
QString nameOrUnknown(const QSharedPointer<T>& apType)
{
    return apType ? apType->name() : QStringLiteral("unknown");
}

QString logDir()
{
    tpSettings lpSettings = getSettings();
    QString lcDir = lpSettings->value("LogDir").toString();
    if (lcDir.isEmpty())
    {
        lcDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        lpSettings->setValue("LogDir", lcDir);
    }
    return lcDir;
}
} // namespace

tcDataLogger::tcDataLogger(QObject* apParent) : QObject(apParent), tcDebugSource("DataLogger")
{
}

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
    const bool lbOk = arStream.status() == QTextStream::Ok && arFile.error() == QFileDevice::NoError && arFile.flush();
    const QString lcReason = arFile.errorString();
    arFile.close();
    if (lbOk && arFile.error() == QFileDevice::NoError)
        return true;
    emit errString(acError.arg(arFile.fileName(), lcReason));
    return false;
}

bool tcDataLogger::saveMeasurement(const QString& acFileName, tcCalcEngine* apEngine)
{
    return saveMeasurement(acFileName, apEngine ? apEngine->runContext() : tcRunContext());
}

bool tcDataLogger::saveMeasurement(const QString& acFileName, const tcRunContext& arRun)
{
    QFile lcFile(acFileName);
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
    for (const QString& lcText : { arRun.lensLot(), arRun.lensName(), arRun.lensNumber(), arRun.operatorName() })
        s << quoted(lcText) << ",";
    s << csvField(arRun.startTimeText()) << "," << arRun.numWait() << "," << arRun.numWait2() << "," << arRun.numBlock()
      << "," << arRun.numAve() << ",";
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

QString tcDataLogger::runFolder(const QString& acWorkRequestDirName, const QString& acKind)
{
    const QString lcFolder = QString("%1/working/%2/%3").arg(logDir(), sanitizeFileNamePart(acWorkRequestDirName), acKind);
    QDir().mkpath(lcFolder);
    return lcFolder;
}

// Lot, name and number are typed by the operator: made safe as parts of a file name.
QString tcDataLogger::lensFileName(const tcRunContext& arRun, const QString& acKind) const
{
    return QString("%1/Lot%2_%3_%4_%5.csv")
        .arg(runFolder(arRun.workRequestDirName(), acKind), sanitizeFileNamePart(arRun.lensLot()),
             sanitizeFileNamePart(arRun.lensName()), sanitizeFileNamePart(arRun.lensNumber()), acKind);
}

bool tcDataLogger::saveTrend(tcCalcEngine* apEngine)
{
    return saveTrend(apEngine ? apEngine->runContext() : tcRunContext());
}

bool tcDataLogger::saveTrend(const tcRunContext& arRun)
{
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
    for (int i = 0; i < lv1.size(); ++i)
    {
        s << lv1.at(i).x() << "," << lv1.at(i).y();
        if (i < lv2.size())
            s << "," << lv2.at(i).y();
        s << "\n";
    }
    if (lv1.isEmpty())
        s << "no points";
    s << "\n";
    if (!finish(lcFile, s, tr("Unable to save waveform file %1:%2")))
        return false;
    emit logString(tr("Saved waveform file %1").arg(lcFile.fileName()));
    return true;
}

QTextStream& tcDataLogger::writeStepHeader(QTextStream& s) const
{
    setCsvNumbers(s);
    s << "Step,Block,Index,meas type,Cuvette Id,Lens Type,X1,Y1,X2,Y2,";
    for (int i = 0; i < 5; ++i)
        s << "P" << i << "," << "A" << i << ",";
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

void tcDataLogger::writeStep(tpMeasurementStep apStep, QTextStream& s, bool abLogAll, const QString& acCuvetteId,
                             const QString& acLensType, const QPointF& acPosition1, const QPointF& acPosition2) const
{
    if (!apStep)
        return;
    QList<tpMeasurement> lvRows = abLogAll ? apStep->measurements() : QList<tpMeasurement>();
    lvRows += apStep->blockAverages();
    lvRows += apStep->stepAverages();
    const QString lcStep = csvField(apStep->name());
    const QString lcCuvette = csvField(acCuvetteId);
    const QString lcLens = csvField(acLensType);
    for (const tpMeasurement& m : lvRows)
    {
        if (!m || (!abLogAll && m->type() != tcMeasurement::eMeasMBlock && m->type() != tcMeasurement::eMeasAve))
            continue;
        s << lcStep << "," << m->blockId() << "," << m->index() << "," << tcMeasurement::typeName(m->type()) << ","
          << lcCuvette << "," << lcLens << "," << acPosition1.x() << "," << acPosition1.y() << "," << acPosition2.x()
          << "," << acPosition2.y() << ",";
        writePeaks(s, m->activePeaksMM());
        const QMap<QString, double> lvOpd = m->opdValues();
        const QList<double> lvValues = mvOpdNames.isEmpty() ? lvOpd.values().mid(0, 4) : QList<double>();
        for (int i = 0; i < (mvOpdNames.isEmpty() ? 4 : mvOpdNames.size()); ++i)
        {
            const bool lbHas = mvOpdNames.isEmpty() ? i < lvValues.size() : lvOpd.contains(mvOpdNames.at(i));
            const double lnValue = mvOpdNames.isEmpty() ? lvValues.value(i) : lvOpd.value(mvOpdNames.at(i));
            if (lbHas && lnValue != 0.0)
                s << lnValue;
            s << ",";
        }
        writeTemperatures(s, m->tempValues());
        s << m->lensRI() << "," << m->timestamp().toString("yyyy-MM-dd_HH_mm_ss.zzz") << ",\n";
    }
}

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
    mcStepStream.flush();
    return true;
}

bool tcDataLogger::closeStepLog()
{
    if (mcStepLog.isOpen())
    {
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
    const QPointF lcFirst = lvScans.isEmpty() || !lvScans.first() ? QPointF() : lvScans.first()->position();
    writeStep(apStep, mcStepStream, lbLogAll, QString(), QString(), lcFirst, QPointF());
    mcStepStream.flush();
    // The map waits for the logged mark; a failed write is reported, not waited on forever.
    if (mcStepStream.status() != QTextStream::Ok || !mcStepLog.flush())
    {
        emit errString(tr("Unable to write step log %1:%2").arg(mcStepLog.fileName(), mcStepLog.errorString()));
        mcStepStream.resetStatus();
    }
    apStep->mbLogged = true;
    QUOR_DEBUG(1) << "tcDataLogger::logMapStep" << apStep->name();
    return true;
}
