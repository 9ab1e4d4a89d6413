#include "tcDataLogger.h"

#include <QFile>

tcDataLogger::tcDataLogger(QObject* apParent) : QObject(apParent), tcDebugSource("DataLogger"), mpStepLog(nullptr)
{
}

tcDataLogger::~tcDataLogger()
{
    closeStepLog();
}

bool tcDataLogger::openStepLog(const QString& acPath)
{
    closeStepLog();
    QFile* lpFile = new QFile(acPath);
    if (!lpFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
    {
        qWarning() << "tcDataLogger::openStepLog" << acPath << lpFile->errorString();
        delete lpFile;
        return false;
    }
    mpStepLog = lpFile;
    return true;
}

void tcDataLogger::closeStepLog()
{
    if (!mpStepLog)
        return;
    mpStepLog->close();
    delete mpStepLog;
    mpStepLog = nullptr;
}

bool tcDataLogger::isStepLogOpen() const
{
    return mpStepLog && mpStepLog->isOpen();
}

QString tcDataLogger::stepLogPath() const
{
    return mpStepLog ? mpStepLog->fileName() : QString();
}

void tcDataLogger::logMapStep(tpMeasurementStep apStep)
{
    if (!apStep || !isStepLogOpen())
        return;
    const QString lcName = apStep->name();
    for (const tpMeasurement& m : apStep->measurements())
        m->writeToLog(lcName, mpStepLog);
    for (const tpMeasurement& m : apStep->blockAverages())
        m->writeToLog(lcName, mpStepLog);
    for (const tpMeasurement& m : apStep->stepAverages())
        m->writeToLog(lcName, mpStepLog);
    if (!mpStepLog->flush())
    {
        qWarning() << "tcDataLogger::logMapStep" << mpStepLog->fileName() << mpStepLog->errorString();
        return;
    }
    apStep->mbLogged = true;
    QUOR_DEBUG(1) << "tcDataLogger::logMapStep" << lcName;
}
