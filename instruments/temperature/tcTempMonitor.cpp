/*
 * Controls the acquisition thread and passes on what its worker reports. The constructor creates
 * one device data object, which outlives the single runs; launch() builds a new worker around it
 * for each run, moves it to the thread, connects it, arms the run flag and starts. Before that,
 * start() has to see the previous loop ended, because both would share the same data and flag. If
 * the loop is stuck, a timer takes over and launches later. Readings and errors come back as
 * signals from the worker.
 */
#include "tcTempMonitor.h"

#include <QCoreApplication>

#include "tcMCCTempThread.h"
#include "tcMccDevData.h"
#include "tcNI9211DevData.h"
#include "tcNITempThread.h"
#include "tnThreadSanitizer.h"

namespace
{
const char* const kGroup = "csTempRec";
// How long start waits for a previous loop that is still in a device call.
constexpr int kStartWaitMs = 5000;
// How often a start that found the previous loop still running is tried again.
constexpr int kRetryStartMs = 1000;
} // namespace

tcTempMonitor::tcTempMonitor(QObject* apParent)
    : QObject(apParent), tcDebugSource("Not Set"), mnStartWaitMs(kStartWaitMs)
{
    // Only the interval is set here; the timer repeats once start() has failed to end the old
    // loop, until a launch or stop() halts it.
    mcRetryTimer.setInterval(kRetryStartMs);
    connect(&mcRetryTimer, &QTimer::timeout, this, &tcTempMonitor::retryStart);
    // tempData crosses from the worker's thread to this one, and a queued connection can carry
    // only types known to the meta-type system.
    qRegisterMetaType<tpTemperatureUpdate>("tpTemperatureUpdate");
    mcWorkerThread.setObjectName("TempMonitor");
    const int monitorId = getSettings()->value(QString("%1/monitorId").arg(kGroup), 0).toInt();
    // Any value other than 1 selects the MCC board. mpActive only points at the chosen object; the
    // unique_ptr owns it.
    mbUseNI = monitorId == 1;
    if (mbUseNI) {
        mcNiData.reset(new tcNI9211DevData());
        mpActive = mcNiData.get();
    } else {
        mcMccData.reset(new tcMccDevData());
        mpActive = mcMccData.get();
    }
}

tcTempMonitor::~tcTempMonitor()
{
    // stop() gives up after a limited time, so the unlimited wait below is still needed before the
    // members are destroyed.
    stop();
    // The loop uses the device data until it ends.
    mcWorkerThread.wait();
    tnThreadSanitizer::acquire(&mcWorkerThread);
}

void tcTempMonitor::loadSettings(tpSettings apSettings)
{
    if (mpActive == nullptr || apSettings.isNull())
        return;
    apSettings->beginGroup(kGroup);
    mpActive->setUnit(apSettings->value("unitNum", 0).toInt());
    mpActive->setEnabled(apSettings->value("enabled", true).toBool());
    QVector<tcTempChannelCfg> table;
    const int count = apSettings->beginReadArray("sensor");
    for (int i = 0; i < count; ++i) {
        apSettings->setArrayIndex(i);
        tcTempChannelCfg cfg;
        cfg.mbEnabled = apSettings->value("enabled", false).toBool();
        // A sensor without a stored label is named by its place in the array, counted from 1:
        // index 0 becomes "Channel: 1".
        cfg.mcLabel = apSettings->value("label", QString("Channel: %1").arg(i + 1)).toString();
        cfg.mnChannel = apSettings->value("channel", i).toInt();
        cfg.mnOffset = apSettings->value("offset", 0.0f).toFloat();
        cfg.mnMinThresh = apSettings->value("minThresh", 0.0f).toFloat();
        cfg.mnMaxThresh = apSettings->value("maxThresh", 99.9f).toFloat();
        table.append(cfg);
    }
    apSettings->endArray();
    apSettings->endGroup();
    // The table is built locally and handed over in one step, so a running loop cannot meet a
    // half-filled one.
    mpActive->setChannelTable(table);
}

void tcTempMonitor::setUnit(int anUnit)
{
    if (mpActive != nullptr)
        mpActive->setUnit(anUnit);
}

int tcTempMonitor::unit() const
{
    return mpActive != nullptr ? mpActive->unit() : 0;
}

void tcTempMonitor::setEnabled(bool abEnabled)
{
    if (mpActive != nullptr)
        mpActive->setEnabled(abEnabled);
}

bool tcTempMonitor::isEnabled() const
{
    return mpActive != nullptr && mpActive->isEnabled();
}

void tcTempMonitor::setEnabledChannels(const QList<int>& alChannels)
{
    if (mpActive != nullptr)
        mpActive->setEnabledChannels(alChannels);
}

QString tcTempMonitor::channelLabel(int anChannel) const
{
    return mpActive != nullptr ? mpActive->channelLabel(anChannel) : QString("CH: %1").arg(anChannel + 1);
}

float tcTempMonitor::channelOffset(int anChannel, float anFallback) const
{
    return mpActive != nullptr ? mpActive->channelOffset(anChannel, anFallback) : anFallback;
}

QString tcTempMonitor::deviceInfo()
{
    return mpActive != nullptr ? mpActive->deviceInfo() : QString();
}

bool tcTempMonitor::endPreviousRun(int anWaitMs)
{
    if (!mcWorkerThread.isRunning())
        return true;
    // Sets the flag directly from this thread and wakes a pausing loop, without depending on the
    // worker's event loop. quit() then lets the thread finish once its current slot has returned.
    mpActive->requestStop();
    mcWorkerThread.quit();
    // On a time-out both requests stay in force, so the thread still ends by itself later;
    // retryStart() relies on that.
    if (!mcWorkerThread.wait(anWaitMs))
        return false;
    // Deliver what the ended loop still had on its way, so that nothing of it
    // arrives after the caller's next step.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return true;
}

void tcTempMonitor::connectWorker(QObject* apWorker)
{
    // The cast is unchecked: only workers made by launch() may be passed in.
    auto* worker = static_cast<tcTempMonitorWorker*>(apWorker);
    const char* iface = mbUseNI ? "NI Interface" : "MCC Interface";
    // Each run's worker is deleted when the thread finishes, and its connections go with it, so
    // repeated starts do not deliver signals twice.
    if (!connect(&mcWorkerThread, &QThread::finished, worker, &QObject::deleteLater))
        qWarning() << "connect(&mcWorkerThread, &QThread::finished, worker, &QObject::deleteLater))";
    // Queued, so that the loop runs on the worker's thread and not inside the emit on the
    // caller's.
    if (!connect(this, &tcTempMonitor::startMonitor, worker, &tcTempMonitorWorker::start, Qt::QueuedConnection))
        qWarning().noquote() << QString("%1::startMonitor").arg(iface);
    if (!connect(this, &tcTempMonitor::stopMonitor, worker, &tcTempMonitorWorker::stop, Qt::QueuedConnection))
        qWarning().noquote() << QString("%1::stopMonitor").arg(iface);
    if (!connect(worker, &tcTempMonitorWorker::connected, this, &tcTempMonitor::connected))
        qWarning() << "connected(bool)";
    if (!connect(worker, &tcTempMonitorWorker::tempData, this, &tcTempMonitor::tempData))
        qWarning() << "tempData(QList<float>)";
    if (!connect(worker, &tcTempMonitorWorker::error, this, &tcTempMonitor::error))
        qWarning() << "error(const QString&)";
}

int tcTempMonitor::start(const QString& arBoardName, bool abKeep)
{
    if (mpActive == nullptr)
        return 1;
    if (!mbUseNI && !arBoardName.isEmpty())
        mcMccData->setBoardName(arBoardName);
    // Board name and keep flag are stored before the wait, so a start that is only achieved by the
    // retry timer uses them too.
    mpActive->setKeep(abKeep);
    // Comes before launch() connects the new worker, so this stop cannot reach the run about to
    // begin.
    emit stopMonitor();
    mcRetryTimer.stop();
    // A caller that did not stop first must not hang here: end the old loop.
    if (!endPreviousRun(mnStartWaitMs)) {
        const QString lcText = tr("Temperature monitor: the previous acquisition did not end within %1 s; "
                                  "trying to start again")
                                   .arg(mnStartWaitMs / 1000.0);
        qWarning().noquote() << "tcTempMonitor::start" << lcText;
        emit connected(false);
        emit error(lcText);
        // Although 1 is returned, the start remains pending; a caller that no longer wants it has
        // to call stop().
        mcRetryTimer.start();
        return 1;
    }
    launch();
    return 0;
}

void tcTempMonitor::retryStart()
{
    // The stuck loop was asked to end; start as soon as it has, without blocking meanwhile.
    if (mcWorkerThread.isRunning())
        return;
    // No further retry is needed. The old loop's remaining signals are delivered next, ahead of
    // anything from the new run.
    mcRetryTimer.stop();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    QUOR_DEBUG(0) << "tcTempMonitor: the previous acquisition has ended; starting";
    launch();
}

void tcTempMonitor::launch()
{
    // The worker gets no parent, since an object with a parent cannot be moved to another thread;
    // the casts give both branches one type.
    QObject* worker = mbUseNI ? static_cast<QObject*>(new tcNITempThread(mcNiData.get()))
                              : static_cast<QObject*>(new tcMCCTempThread(mcMccData.get()));
    worker->moveToThread(&mcWorkerThread);
    connectWorker(worker);
    QUOR_DEBUG(1) << "Starting Temp Monitor thread...";
    // Must follow the end of the old loop, which would otherwise see the flag set again and carry
    // on. It must also precede the thread start, so that a stop arriving before the worker's first
    // slot is kept.
    mpActive->arm();
    mcWorkerThread.start(QThread::InheritPriority);
    // The queued call waits until the new thread's event loop picks it up.
    emit startMonitor();
}

int tcTempMonitor::stop()
{
    // Done even when no thread runs, so a pending retry cannot start the acquisition after a stop.
    mcRetryTimer.stop();
    if (mcWorkerThread.isRunning()) {
        emit stopMonitor();
        // A little more than one period: 1000 ms gives a wait of 1200 ms. A loop that takes longer
        // is left to end alone, and a later start() or the destructor waits for it again.
        endPreviousRun(int(1.2 * mpActive->period()));
    }
    // Sent also when nothing was running. After a run that ended in time it follows that run's
    // last signals, so the final state seen is disconnected.
    emit connected(false);
    return 0;
}
