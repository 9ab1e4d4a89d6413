/*
 * Runs a serial lighting controller without blocking the caller: each exchange is posted as a job
 * to a worker object on a separate thread, and its result is posted back and applied on this
 * object's thread. mnPending counts the jobs whose results are outstanding and so holds back the
 * poll timer. mnGeneration ties open and reading results to one connection: close() raises it, and
 * a result carrying an older number is ignored.
 */
#include "tcLightingIfaceAdvIllum.h"

#include <QDebug>

#include "tcSerialPort.h"
#include "tcSettings.h"
#include "tnThreadSanitizer.h"

tcLightingIfaceAdvIllum::tcLightingIfaceAdvIllum(QObject* apParent)
    : tcLightingIface(apParent)
    , mpWorker(new tcLightingAdvIllumWorker())
{
    mnBrightnessStep = 4;
    tpSettings lpSettings = getSettings();
    // In a constructor the virtual controllerName() resolves to this class, so the group is
    // "LightingAdvIllum".
    lpSettings->beginGroup(QStringLiteral("Lighting") + controllerName());
    mrPortName = lpSettings->value(QStringLiteral("Port"), QStringLiteral("COM1")).toString();
    lpSettings->endGroup();
    mpWorker->setReplyTimeoutMs(mnReplyTimeoutMs);
    mcThread.setObjectName(QStringLiteral("lighting-serial"));
    // An object with a parent cannot be moved to another thread, so the worker gets none. Calls
    // queued to it from here on run on mcThread.
    mpWorker->moveToThread(&mcThread);
    // The worker and its port go with the thread's last events.
    connect(&mcThread, &QThread::finished, mpWorker, &QObject::deleteLater);
    mcThread.start();
}

tcLightingIfaceAdvIllum::~tcLightingIfaceAdvIllum()
{
    // Bounded by the exchange in progress: an open ends after its current query.
    changeGeneration();
    mcThread.quit();
    // Jobs capture this object, and destroying a QThread that still runs is fatal, so the thread
    // must have ended before the members go.
    mcThread.wait();
    tnThreadSanitizer::acquire(&mcThread);
    // The worker is deleted as the thread finishes, so the pointer is only cleared.
    mpWorker = nullptr;
}

// Runs a job on the controller's thread; adDone gets its result here. Results queued for this
// object are discarded with it, and the destructor waits for the thread, so a result never
// reaches a deleted object.
template <typename J, typename D> void tcLightingIfaceAdvIllum::post(J ajJob, D adDone)
{
    // Raised here and lowered in the returned lambda, both on this object's thread, so a plain int
    // is enough.
    ++mnPending;
    QMetaObject::invokeMethod(mpWorker, tnThreadSanitizer::handOver([this, ajJob, adDone] {
        const auto result = ajJob();
        QMetaObject::invokeMethod(this, tnThreadSanitizer::handOver([this, adDone, result] {
            // Lowered before adDone, which does the generation check: a dropped result still
            // counts as finished, otherwise the poll timer would wait for it forever.
            --mnPending;
            adDone(result);
        }), Qt::QueuedConnection);
    }), Qt::QueuedConnection);
}

// A new connection generation: results of work for the old one are dropped.
void tcLightingIfaceAdvIllum::changeGeneration()
{
    ++mnGeneration;
    // Called directly rather than queued, so the new number does not wait behind the jobs already
    // in the worker's queue.
    mpWorker->setLiveGeneration(mnGeneration);
}

QString tcLightingIfaceAdvIllum::controllerName() const
{
    return QStringLiteral("AdvIllum");
}

void tcLightingIfaceAdvIllum::open()
{
    close();
    if (mrPortName.isEmpty())
        return;
    markMessage();
    const QByteArray lcPath = tcSerialPort::devicePath(mrPortName).toLocal8Bit();
    // Replaces the longer retry interval that close() has just set. Ticks during the attempt are
    // skipped because its job is pending; after a failure the next one opens again.
    startTimer(pollPeriodMs());
    // Read after close() has raised it. If the first open carries 1 and a second follows, the
    // second carries 2 and the first result is dropped.
    const quint64 lnGeneration = mnGeneration;
    // A local copy, so the job does not read this object's member from the worker's thread.
    tcLightingAdvIllumWorker* lpWorker = mpWorker;
    post([lpWorker, lcPath, lnGeneration] { return lpWorker->open(lcPath, cnBaudRate, lnGeneration); },
         [this, lcPath, lnGeneration](const tcLightingAdvIllumWorker::tsOpen& arOpen) {
             if (lnGeneration != mnGeneration)
                 return; // closed or opened again meanwhile: that reports
             // Has to come before applyOpen(), which records this result as the reported one.
             if (arOpen.mnPortResult != tcSerialPort::eOpenOk && arOpen.mnPortResult != mnReportedOpenResult)
                 qWarning() << "tcLightingIfaceAdvIllum::open" << lcPath << openResultText(arOpen.mnPortResult);
             applyOpen(arOpen);
         });
}

void tcLightingIfaceAdvIllum::applyOpen(const tcLightingAdvIllumWorker::tsOpen& arOpen)
{
    mnOpenResult = arOpen.mnPortResult;
    // The retries run every second, so a failure is logged once until it changes.
    mnReportedOpenResult = mnOpenResult;
    if (mnOpenResult != tcSerialPort::eOpenOk)
        return; // the next tick tries again
    if (!arOpen.mbIdentified) {
        // The port opened but no controller identified itself. Replacing the port's result with -1
        // makes errorString() say "Device not found" and infoText() say "Not Connected"; the next
        // tick tries again if the device is enabled.
        mnOpenResult = -1;
        mbConnected = false;
        emit sig_lightingConnected();
        return;
    }
    // Output 1 has the ID bytes at index 0 and 1, output 2 those at 2 and 3.
    mrOutput1Ids = idPairText(arOpen.mcIds, 0);
    mrOutput2Ids = idPairText(arOpen.mcIds, 2);
    mrModelText = modelTextFromReply(arOpen.mcModel);
    mbConnected = true;
    emit sig_lightingConnected();
    emit status(tcDeviceStatus::eConnected, tr("Connected to %1").arg(mrPortName));
}

void tcLightingIfaceAdvIllum::setReplyTimeoutMs(int anTimeoutMs)
{
    mnReplyTimeoutMs = qMax(1, anTimeoutMs);
    mpWorker->setReplyTimeoutMs(mnReplyTimeoutMs);
}

QString tcLightingIfaceAdvIllum::idPairText(const QByteArray& arIds, int anIndex)
{
    auto code = [&arIds](int anAt) {
        if (anAt < 0 || anAt >= arIds.size())
            return QStringLiteral("??");
        return QStringLiteral("%1").arg(uint(uchar(arIds.at(anAt))), 2, 16, QLatin1Char('0'));
    };
    return QStringLiteral("ID2=x%1 ID1=x%2").arg(code(anIndex), code(anIndex + 1));
}

QString tcLightingIfaceAdvIllum::modelTextFromReply(const QByteArray& arReply)
{
    // The first byte selects the name and the rest is appended as text: "C1.2" gives "CS410 1.2".
    // An empty or unknown reply gets the name "xxxxx".
    const char lcModel = arReply.isEmpty() ? '\0' : arReply.at(0);
    QString lrName;
    switch (lcModel) {
    case 'C': lrName = QStringLiteral("CS410"); break;
    case 'D': lrName = QStringLiteral("CS420"); break;
    case 'M': lrName = QStringLiteral("MS210"); break;
    case 'N': lrName = QStringLiteral("MS220"); break;
    default: lrName = QStringLiteral("xxxxx"); break;
    }
    return lrName + QLatin1Char(' ') + QString::fromLatin1(arReply.mid(1));
}

void tcLightingIfaceAdvIllum::readBrightness()
{
    requestBrightness(false);
}

void tcLightingIfaceAdvIllum::pollConnected()
{
    // The base version checks for silence right after asking. Here the answer arrives later, so
    // the check moves to applyBrightness(), behind the reading.
    requestBrightness(true);
}

void tcLightingIfaceAdvIllum::requestBrightness(bool abPoll)
{
    const quint64 lnGeneration = mnGeneration;
    tcLightingAdvIllumWorker* lpWorker = mpWorker;
    post([lpWorker] { return lpWorker->exchange("R0"); },
         [this, lnGeneration, abPoll](const tcLightingAdvIllumWorker::tsExchange& arRead) {
             if (lnGeneration == mnGeneration)
                 applyBrightness(arRead, abPoll);
         });
}

// A poll's reading, then (for a poll) the silence check.
void tcLightingIfaceAdvIllum::applyBrightness(const tcLightingAdvIllumWorker::tsExchange& arRead, bool abPoll)
{
    const int lnPrevious = mnBrightness;
    if (arRead.mbAnswered) {
        // Even a malformed reply shows that the controller is alive, so it restarts the silence
        // count.
        markMessage();
        bool lbOk = false;
        const QByteArray lcTrimmed = arRead.mcReply.trimmed();
        // Skips the two-character echo: "R00500" leaves "0500", which is 500 or 50.0 %.
        const int lnValue = lcTrimmed.mid(2).trimmed().toInt(&lbOk);
        // A late reply to another command is no brightness either.
        if (!lbOk || !lcTrimmed.startsWith("R0") || lnValue < cnBrightnessMin || lnValue > cnBrightnessMax) {
            // The controller answered, but not with a brightness: keep the last one.
            qWarning() << "tcLightingIfaceAdvIllum::readBrightness" << "malformed reply" << arRead.mcReply;
        } else {
            mnBrightness = lnValue;
        }
    }
    if (!abPoll)
        return;
    if (mnBrightness != lnPrevious) {
        qDebug() << "Brightness: " << mnBrightness;
        emit sig_lightingCtrlBrightness_changed(mnBrightness);
    }
    // The poll may have ended the connection (a vanished port).
    if (mbConnected)
        checkSilence();
}

QByteArray tcLightingIfaceAdvIllum::brightnessCommand(int anBrightness)
{
    // Clamping also guarantees the four-digit width: 5 gives "S00005" and 1500 gives "S01000".
    return QStringLiteral("S0%1").arg(clampBrightness(anBrightness), 4, 10, QLatin1Char('0')).toLatin1();
}

void tcLightingIfaceAdvIllum::writeBrightness(int anBrightness)
{
    const QByteArray lcCommand = brightnessCommand(anBrightness);
    tcLightingAdvIllumWorker* lpWorker = mpWorker;
    // Nothing to apply: the field follows the controller at the next reading.
    post([lpWorker, lcCommand] {
            // Tested inside the job because the port belongs to the worker's thread. The job
            // returns a bool, though nobody uses it, because post() stores the result and cannot
            // take void.
            if (!lpWorker->hasPort())
                return false;
            qDebug() << "AdvIllum Write: " << lcCommand;
            qDebug() << "AdvIllum Read: " << lpWorker->exchange(lcCommand).mcReply;
            return true;
        },
        [](bool) {});
}

void tcLightingIfaceAdvIllum::close()
{
    // Cleared before the signal, so that a receiver asking isConnected() already gets the new
    // state.
    mbConnected = false;
    restartTimerAfterClose();
    emit sig_lightingConnected();
    changeGeneration();
    tcLightingAdvIllumWorker* lpWorker = mpWorker;
    // Queued behind the jobs already posted and ahead of a following open. It bypasses post()
    // because it has no result to apply, so it does not hold back the timer.
    QMetaObject::invokeMethod(mpWorker, tnThreadSanitizer::handOver([lpWorker] { lpWorker->closePort(); }),
                              Qt::QueuedConnection);
    mnOpenResult = 0;
    emit status(tcDeviceStatus::eDisconnected, tr("Offline"));
}

QString tcLightingIfaceAdvIllum::infoText() const
{
    QString lrText = QStringLiteral("Advanced Illumination<br>");
    lrText += QStringLiteral("Port: %1<br>").arg(mrPortName.toHtmlEscaped());
    // Agrees with mbConnected because applyOpen() turns an unidentified controller's result into
    // -1.
    if (mnOpenResult == tcSerialPort::eOpenOk) {
        lrText += QStringLiteral("Status: Connected<br>");
        lrText += QStringLiteral("ID Output 1: %1<br>").arg(mrOutput1Ids);
        lrText += QStringLiteral("ID Output 2: %1<br>").arg(mrOutput2Ids);
        lrText += QStringLiteral("Firmware: %1<br>").arg(mrModelText.toHtmlEscaped());
    } else {
        lrText += QStringLiteral("Status: Not Connected<br>");
    }
    return lrText;
}

QString tcLightingIfaceAdvIllum::openResultText(int anResult)
{
    switch (anResult) {
    case 1: return QStringLiteral("Success");
    case 0: return QStringLiteral("Invalid device");
    case -1: return QStringLiteral("Device not found");
    case -2: return QStringLiteral("Error while opening the device");
    case -3: return QStringLiteral("Error while getting port parameters");
    case -4: return QStringLiteral("Speed (baud) not recognized");
    case -5: return QStringLiteral("Error while writing port parameters");
    case -6: return QStringLiteral("Error while writing timeout parameters");
    default: return QString();
    }
}

QString tcLightingIfaceAdvIllum::errorString() const
{
    return openResultText(mnOpenResult);
}
