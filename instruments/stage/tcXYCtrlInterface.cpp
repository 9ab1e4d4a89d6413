/*
 * Turns moves, speed and settings into controller command lines, queues them on the workers, and
 * turns the replies into stored state and signals. startWorkers makes the workers for the
 * configured type and runs them on a pool of their own. When a worker reports its port open,
 * onConnectInternal queues its init commands; replies come back through onIoStatus to the parser
 * for the controller type, which updates the shared tcXYCtrlConfig before it emits. loadSettings
 * stops the workers without starting new ones, so Connect has to follow it. Signals from a worker
 * that is no longer in mvWorkers are dropped.
 */
#include "tcXYCtrlInterface.h"
#include "tcConexWorker.h"
#include "tcESP301Worker.h"
#include "tcXYCtrlConfig.h"
#include "tnThreadSanitizer.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <cmath>

namespace {

constexpr int cnRestartDelayMs = 100;
constexpr int cnPoolThreads = 8;        // two running workers, plus stopped ones finishing
// These codes are compared with the last two hex digits of a CONEX TS reply; both ends of the
// not-referenced range belong to it.
constexpr int cnStateMoving = 0x28;
constexpr int cnNotReferencedFirst = 0x0a;
constexpr int cnNotReferencedLast = 0x11;

QString cleaned(QString arText, bool abLineFeedsToo)
{
    arText.remove(QLatin1Char('\r'));
    if (abLineFeedsToo)
        arText.remove(QLatin1Char('\n'));
    return arText;
}

// A CONEX init line that homes the controller ("1OR", "2OR4;WS", ...).
bool homesController(const QString &arLine)
{
    // Anchored to the line start or a semicolon, so a homing part later in the line counts too:
    // "1VA2;2OR4" matches, while "1XOR" does not.
    static const QRegularExpression cvHome(QStringLiteral("(^|;)[12]?OR"));
    return arLine.contains(cvHome);
}

} // namespace

tcXYCtrlInterface::tcXYCtrlInterface(QObject *apParent)
    : tcQuorDevice("XYCTLR", apParent)
    , mpConfig(new tcXYCtrlConfig)
{
    tcXYDirection::registerMetaType();
    // Has to be set before startWorkers, because the workers copy the debug level when they are
    // made.
    mpConfig->mnDebugLevel = debugLevel();
}

tcXYCtrlInterface::~tcXYCtrlInterface()
{
    // Does not wait for the workers to end: they are told to stop and cut off from the slots of
    // this object.
    stopWorkers();
}

QThreadPool *tcXYCtrlInterface::workerPool()
{
    // Made on the first call and shared by all interfaces of the process. The workers run for as
    // long as their connection lasts, so in the global pool they would hold threads that other
    // tasks need.
    static QThreadPool *spPool = [] {
        static QThreadPool lcPool;
        lcPool.setMaxThreadCount(cnPoolThreads);
        lcPool.setObjectName(QStringLiteral("xyWorkerPool"));
        return &lcPool;
    }();
    return spPool;
}

QWidget *tcXYCtrlInterface::createControlsWidget(QWidget *)
{
    return nullptr;
}

tcSettingsWidget *tcXYCtrlInterface::createSettingsWidget(bool, QWidget *)
{
    return nullptr;
}

void tcXYCtrlInterface::setEnabled(bool abEnabled)
{
    tcQuorDevice::setEnabled(abEnabled);
    // The running workers read this atomic flag, not the state kept by the base class, so both
    // have to change together.
    mpConfig->mbEnabled = abEnabled;
}

bool tcXYCtrlInterface::isEnabled() const
{
    return mpConfig->mbEnabled;
}

void tcXYCtrlInterface::setWaitLimit(int anMs)
{
    // Only stored here: startWorkers hands it to the workers it makes, so a running worker keeps
    // its old limit until the next Connect. The read timeout works the same way.
    mnWaitLimitMs = anMs;
}

void tcXYCtrlInterface::setReadTimeout(int anMs)
{
    mnReadTimeoutMs = anMs;
}

// ---- command texts ----

QString tcXYCtrlInterface::formatCommand(int anAxis, const QString &arMnemonic, double anValue) const
{
    // Axis -1 leaves the number out. Six significant digits are kept: axis 1, "PA" and 12.34567
    // give "1PA12.3457" plus the terminator.
    const QString lcAxis = anAxis == -1 ? QString() : QString::number(anAxis);
    return lcAxis + arMnemonic + QString::number(anValue, 'g', 6) + mpConfig->mcTerminator;
}

QString tcXYCtrlInterface::formatCommand(int anAxis, const QString &arMnemonic, int anValue) const
{
    // Integers are written in full; the six-digit form of the other overload would turn 1000000
    // into 1e+06.
    const QString lcAxis = anAxis == -1 ? QString() : QString::number(anAxis);
    return lcAxis + arMnemonic + QString::number(anValue) + mpConfig->mcTerminator;
}

// Joins the wait to the command so that both travel as one line with a single terminator at its
// end: "1PA5\r\n" and "WS" become "1PA5;WS\r\n". A semicolon already at the end is dropped first,
// otherwise an empty part would stand between the two.
QString tcXYCtrlInterface::appendWaitCommand(QString arCmd, const QString &arWait) const
{
    const QString &lrTerm = mpConfig->mcTerminator;
    if (!lrTerm.isEmpty() && arCmd.endsWith(lrTerm))
        arCmd.chop(lrTerm.size());
    if (arCmd.endsWith(QLatin1Char(';')))
        arCmd.chop(1);
    return arCmd + QLatin1Char(';') + arWait + lrTerm;
}

// Worker -1 addresses all workers. An index that no worker has drops the command without a
// message, and so does an empty list, as before the first Connect.
void tcXYCtrlInterface::sendCommand(QString arCmd, int anWorker)
{
    if (arCmd.contains(QLatin1Char('P')) && debugLevel() >= 0) {
        QUOR_DEBUG(0) << "tcXYCtrlInterface::sendCommand" << arCmd << anWorker;
    }
    for (tcXyCtlrWorker *lpWorker : qAsConst(mpConfig->mvWorkers)) {
        if (anWorker == -1 || lpWorker->ctlrIndex() == anWorker)
            lpWorker->writeCommand(arCmd);
    }
}

// ---- moves ----

bool tcXYCtrlInterface::targetAllowed(const char *apWhere, float anPosition, float anLimit)
{
    // Both ends of the travel are allowed: with a limit of 24, the targets 0 and 24 pass while
    // -0.1 and 24.1 are refused. NaN and infinity are refused as well.
    if (std::isfinite(anPosition) && anPosition >= 0.0f && anPosition <= anLimit)
        return true;
    const QString lcText = tr("Move to %1 mm refused: outside the travel of 0 to %2 mm").arg(anPosition).arg(anLimit);
    qWarning().noquote() << apWhere << lcText;
    emit error(lcText);
    return false;
}

// Stands in for a move while the stage is disabled: the target is stored as if it had been
// reached, and no command is sent. arAxis refers to the stored X or Y position, so the point
// emitted below already holds the new value. After a refused target the old position is emitted
// again, which lets a display fall back to it.
void tcXYCtrlInterface::echoDisabledMove(double &arAxis, float anPosition)
{
    if (std::isfinite(anPosition)) {
        arAxis = anPosition;
    } else {
        const QString lcText = tr("Move to %1 mm refused: not a position").arg(anPosition);
        qWarning().noquote() << "tcXYCtrlInterface::echoDisabledMove" << lcText;
        emit error(lcText);
    }
    emit position(QPointF(mpConfig->mnXPos, mpConfig->mnYPos));
}

// A target of 12.5 goes out as "1PA12.5;WS" plus the terminator; the wait keeps the worker on this
// move until the axis has stopped.
void tcXYCtrlInterface::moveXToPos(float anPosition)
{
    if (!mpConfig->mbEnabled) {
        echoDisabledMove(mpConfig->mnXPos, anPosition);
        return;
    }
    if (!targetAllowed("tcXYCtrlInterface::moveXToPos", anPosition, mpConfig->mnXLimit))
        return;
    sendCommand(appendWaitCommand(formatCommand(mpConfig->mnAxis1, QStringLiteral("PA"), double(anPosition)), QStringLiteral("WS")),
                mpConfig->mnAxis1Ctlr);
}

// Y keeps its axis number 2 for both controller types; the CONEX worker for Y readdresses the line
// to 1 itself.
void tcXYCtrlInterface::moveYToPos(float anPosition)
{
    if (!mpConfig->mbEnabled) {
        echoDisabledMove(mpConfig->mnYPos, anPosition);
        return;
    }
    if (!targetAllowed("tcXYCtrlInterface::moveYToPos", anPosition, mpConfig->mnYLimit))
        return;
    sendCommand(appendWaitCommand(formatCommand(mpConfig->mnAxis2, QStringLiteral("PA"), double(anPosition)), QStringLiteral("WS")),
                mpConfig->mnAxis2Ctlr);
}

namespace
{
// One flag for the whole process, since its accessors are static; being atomic, it can be read
// from any thread.
std::atomic<bool> gbAxesSwapped{false};
}

void tcXYCtrlInterface::setAxesSwapped(bool abSwapped)
{
    gbAxesSwapped = abSwapped;
}

bool tcXYCtrlInterface::axesSwapped()
{
    return gbAxesSwapped;
}

void tcXYCtrlInterface::moveTo(QPointF acPos)
{
    const float lnX = static_cast<float>(acPos.x());
    const float lnY = static_cast<float>(acPos.y());
    // With swapped axes a target of (3, 7) drives X to 7 and Y to 3, and each value is checked
    // against the limit of the axis that really moves. A disabled stage only echoes the target, so
    // there the values stay unswapped and the reported position equals the requested one.
    if (mpConfig->mbEnabled && axesSwapped()) {
        moveXToPos(lnY);
        moveYToPos(lnX);
    } else {
        moveXToPos(lnX);
        moveYToPos(lnY);
    }
}

// Relative move: the direction supplies the sign, so eXMinus with 0.5 sends "1PR-0.5;WS". anMM is
// therefore meant as a distance; a negative one reverses the direction.
void tcXYCtrlInterface::move(tcXYCtrlInterface::teDirection aeDir, float anMM)
{
    const QString lcRelative = QStringLiteral("PR");
    const QString lcWait = QStringLiteral("WS");
    const double lnMM = anMM;
    switch (aeDir) {
    case eXMinus:
        sendCommand(appendWaitCommand(formatCommand(mpConfig->mnAxis1, lcRelative, -lnMM), lcWait), 0);
        break;
    case eXPlus:
        sendCommand(appendWaitCommand(formatCommand(mpConfig->mnAxis1, lcRelative, lnMM), lcWait), 0);
        break;
    case eYMinus:
        sendCommand(appendWaitCommand(formatCommand(mpConfig->mnAxis2, lcRelative, -lnMM), lcWait), mpConfig->mnAxis2Ctlr);
        break;
    case eYPlus:
        sendCommand(appendWaitCommand(formatCommand(mpConfig->mnAxis2, lcRelative, lnMM), lcWait), mpConfig->mnAxis2Ctlr);
        break;
    }
}

tcXYCtrlInterface::teType tcXYCtrlInterface::controllerType() const
{
    return mpConfig->meType;
}

int tcXYCtrlInterface::moveTimeout() const
{
    float lnSpeed = static_cast<float>(mpConfig->mnSpeed);
    // Keeps the division below finite for a speed of zero or less. Speed 1 gives 50, speed 3 gives
    // 16 after truncation, and speed 0 gives about 5000.
    if (lnSpeed < 0.01f)
        lnSpeed = 0.01f;
    return static_cast<int>(50.0f / lnSpeed);
}

void tcXYCtrlInterface::setSpeed(int anSpeed)
{
    // Stored even without a connection: the init sequence sends the stored speed once a port
    // opens.
    mpConfig->mnSpeed = anSpeed;
    if (!isConnected())
        return;
    sendCommand(formatCommand(mpConfig->mnAxis1, QStringLiteral("VA"), anSpeed), mpConfig->mnAxis1Ctlr);
    sendCommand(formatCommand(mpConfig->mnAxis2, QStringLiteral("VA"), anSpeed), mpConfig->mnAxis2Ctlr);
}

void tcXYCtrlInterface::resetControllers()
{
    sendCommand(QStringLiteral("RS"), 0);
    sendCommand(QStringLiteral("RS"), 1);
}

// ---- state ----

bool tcXYCtrlInterface::isConnected() const
{
    // Without this test the loop below would find no closed port and report a connection that does
    // not exist.
    if (mpConfig->mvWorkers.isEmpty())
        return false;
    for (tcXyCtlrWorker *lpWorker : qAsConst(mpConfig->mvWorkers)) {
        // One closed port is enough for false, so a CONEX pair counts as connected only with both
        // axes open.
        if (!lpWorker->isPortOpen())
            return false;
    }
    return true;
}

bool tcXYCtrlInterface::motorStates(bool *apXOn, bool *apYOn) const
{
    // Either pointer may be null when the caller wants only one axis or just the combined result.
    if (apXOn)
        *apXOn = mpConfig->mbMotor1On;
    if (apYOn)
        *apYOn = mpConfig->mbMotor2On;
    return mpConfig->mbMotor1On || mpConfig->mbMotor2On;
}

float tcXYCtrlInterface::xPos() const { return static_cast<float>(mpConfig->mnXPos); }
float tcXYCtrlInterface::yPos() const { return static_cast<float>(mpConfig->mnYPos); }
double tcXYCtrlInterface::xLimit() const { return mpConfig->mnXLimit; }
double tcXYCtrlInterface::yLimit() const { return mpConfig->mnYLimit; }
// Only named ports count: a controller whose port setting is empty is not configured.
QStringList tcXYCtrlInterface::ports() const
{
    QStringList lvPorts;
    for (const QString &lrPort : mpConfig->mvPorts) {
        if (!lrPort.trimmed().isEmpty())
            lvPorts.append(lrPort);
    }
    return lvPorts;
}

bool tcXYCtrlInterface::isConfigured() const
{
    // Compares named ports with expected ones: a CONEX pair with only X named has two entries but
    // one name, so it is not configured. An empty list, as before loadSettings, is not configured
    // either.
    return !mpConfig->mvPorts.isEmpty() && ports().size() == mpConfig->mvPorts.size();
}
QStringList tcXYCtrlInterface::initCmds() const { return mpConfig->mvInitCmds; }

double tcXYCtrlInterface::backlash(int anAxis) const
{
    if (anAxis == 1)
        return mpConfig->mnBacklash1;
    if (anAxis == 2)
        return mpConfig->mnBacklash2;
    return 0;
}

QString tcXYCtrlInterface::axisId(int anAxis) const
{
    // Gives the part number cut out of the ID reply, not the full identity text that statusHtml
    // shows for an ESP301.
    if (anAxis == 1)
        return mpConfig->mcAxis1PartNo;
    if (anAxis == 2)
        return mpConfig->mcAxis2PartNo;
    return QStringLiteral("UNK");
}

void tcXYCtrlInterface::setPolling(bool abOn)
{
    for (tcXyCtlrWorker *lpWorker : qAsConst(mpConfig->mvWorkers))
        lpWorker->setPolling(abOn);
}

bool tcXYCtrlInterface::periodicStatus() const
{
    // The first worker speaks for all, because setPolling sets them alike. Without workers the
    // answer is true.
    return mpConfig->mvWorkers.isEmpty() ? true : mpConfig->mvWorkers.first()->isPolling();
}

QString tcXYCtrlInterface::statusHtml()
{
    if (!isConnected())
        return tr("Not connected.");
    // The port names come from the settings and the other texts from the controllers, so each is
    // escaped; a "<" in one of them would otherwise be taken as markup.
    return tr("Port(s): %1<br>").arg(mpConfig->mvPorts.join(QLatin1Char(',')).toHtmlEscaped())
         + tr("Controller FW: %1<br>").arg(mpConfig->mcFirmware.toHtmlEscaped())
         + tr("Axis 1: %1<br>").arg(mpConfig->mcAxis1Id.toHtmlEscaped())
         + tr("Axis 2: %1<br>").arg(mpConfig->mcAxis2Id.toHtmlEscaped());
}

QString tcXYCtrlInterface::statusText()
{
    return statusHtml();
}

// ---- settings ----

void tcXYCtrlInterface::loadSettings(tpSettings apSettings)
{
    tcXYCtrlConfig &lrCfg = *mpConfig;
    if (apSettings->contains(QStringLiteral("enabled")))
        setEnabled(apSettings->value(QStringLiteral("enabled")).toBool());
    if (apSettings->contains(QStringLiteral("speed")))
        setSpeed(apSettings->value(QStringLiteral("speed")).toInt());
    if (apSettings->contains(QStringLiteral("backlash1")))
        lrCfg.mnBacklash1 = apSettings->value(QStringLiteral("backlash1")).toFloat();
    if (apSettings->contains(QStringLiteral("backlash2")))
        lrCfg.mnBacklash2 = apSettings->value(QStringLiteral("backlash2")).toFloat();
    // The workers have to go before ports, terminator and type change: they copied the first two
    // when they were made, and the type decides which parser gets their replies.
    stopWorkers();
    lrCfg.mvPorts.clear();
    const int lnType = apSettings->value(QStringLiteral("type"), 1).toInt();
    if (lnType == eESP301) {
        lrCfg.mvPorts.append(apSettings->value(QStringLiteral("port")).toString());
        // One port serves both axes, so both are routed to worker 0.
        lrCfg.mnAxis1Ctlr = lrCfg.mnAxis2Ctlr = 0;
        lrCfg.mcTerminator = QStringLiteral("\r");
    } else if (lnType == eConex) {
        lrCfg.mvPorts.append(apSettings->value(QStringLiteral("portX")).toString());
        lrCfg.mvPorts.append(apSettings->value(QStringLiteral("portY")).toString());
        lrCfg.mnAxis1Ctlr = 0;
        lrCfg.mnAxis2Ctlr = 1;
        lrCfg.mcTerminator = QStringLiteral("\r\n");
    }
    // A type number that matches neither branch leaves the port list empty; isConfigured is then
    // false and startWorkers makes no worker.
    lrCfg.meType = static_cast<teType>(lnType);
    if (apSettings->contains(QStringLiteral("xLimit")))
        lrCfg.mnXLimit = apSettings->value(QStringLiteral("xLimit")).toFloat();
    if (apSettings->contains(QStringLiteral("yLimit")))
        lrCfg.mnYLimit = apSettings->value(QStringLiteral("yLimit")).toFloat();
    if (apSettings->contains(QStringLiteral("xyInitFile"))) {
        const QString lcPath = apSettings->value(QStringLiteral("xyInitFile")).toString();
        // An empty path, like a missing key, keeps the init commands loaded earlier.
        if (!lcPath.isEmpty())
            loadInitCmds(lcPath);
    }
}

// Replaces the init commands with the lines of a text file, leaving out empty lines and those
// starting with '#'. The stored list changes only after the whole file has been read, so a file
// that cannot be opened leaves the old commands in place. A file with nothing but comments yields
// an empty list, and the init sequences then use their built-in commands.
bool tcXYCtrlInterface::loadInitCmds(const QString &arPath)
{
    QFile lcFile(arPath);
    if (!lcFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        emit error(QStringLiteral("%1:%2").arg(arPath, lcFile.errorString()));
        return false;
    }
    QTextStream lcIn(&lcFile);
    QStringList lvCmds;
    int lnLines = 0;
    QString lcLine;
    while (lcIn.readLineInto(&lcLine)) {
        ++lnLines;
        if (lcLine.isEmpty() || lcLine.startsWith(QLatin1Char('#')))
            continue;
        QUOR_DEBUG(1) << "tcXYCtrlInterface::loadInitCmds" << lcLine;
        lvCmds.append(lcLine);
    }
    mpConfig->mvInitCmds = lvCmds;
    QUOR_DEBUG(0) << "Loaded" << lvCmds << "commands from" << arPath << lnLines;
    return true;
}

// ---- workers ----

int tcXYCtrlInterface::Connect()
{
    // Returns before any port is known to be open; success is reported later through
    // connected(true), once for each opening.
    stopWorkers();
    emit connected(false);
    startWorkers();
    return 0;
}

void tcXYCtrlInterface::reconnect(bool abRestart)
{
    stopWorkers();
    emit connected(false);
    if (abRestart)
        QTimer::singleShot(cnRestartDelayMs, this, &tcXYCtrlInterface::Connect);
}

void tcXYCtrlInterface::startWorkers()
{
    stopWorkers();
    QVector<tcXyCtlrWorker *> lvMade;
    if (mpConfig->meType == eESP301) {
        lvMade.append(new tcESP301Worker(mpConfig, 0));
    } else if (mpConfig->meType == eConex) {
        lvMade.append(new tcConexWorker(mpConfig, 0));
        lvMade.append(new tcConexWorker(mpConfig, 1));
    }
    for (tcXyCtlrWorker *lpWorker : qAsConst(lvMade)) {
        lpWorker->setWaitLimit(mnWaitLimitMs);
        lpWorker->setReadTimeout(mnReadTimeoutMs);
        connect(lpWorker, &tcXyCtlrWorker::ioStatus, this, &tcXYCtrlInterface::onIoStatus);
        connect(lpWorker, &tcXyCtlrWorker::connected, this, &tcXYCtrlInterface::onConnectInternal);
        connect(lpWorker, &tcXyCtlrWorker::error, this, &tcXYCtrlInterface::onWorkerError);
        connect(lpWorker, &tcXyCtlrWorker::motorOn, this, &tcXYCtrlInterface::onWorkerMotorOn);
        mpConfig->mvWorkers.append(lpWorker);
        // Zero openings so far: the first connected(true) raises this to 1, and anything higher
        // marks a reopening.
        mvOpenings.insert(lpWorker, 0);
    }
    mvCheckReference[0] = mvCheckReference[1] = false;
    // A second loop, so that all workers are connected, configured and listed before the first one
    // runs. A signal from a worker not yet in mvWorkers would be dropped by currentWorker.
    for (tcXyCtlrWorker *lpWorker : qAsConst(lvMade)) {
        tnThreadSanitizer::release(lpWorker);
        workerPool()->start(lpWorker);
    }
}

void tcXYCtrlInterface::stopWorkers()
{
    // Each stop reports connected(false) at once; afterwards nothing a stopped
    // worker still sends (from an exchange in hand) reaches this interface.
    const QVector<tcXyCtlrWorker *> lvWorkers = mpConfig->mvWorkers;
    // Stops all workers before disconnecting any and clears the list last: the connected(false)
    // sent by a stop passes onConnectInternal only while its worker is still connected and listed.
    for (tcXyCtlrWorker *lpWorker : lvWorkers)
        lpWorker->stop();
    for (tcXyCtlrWorker *lpWorker : lvWorkers)
        disconnect(lpWorker, nullptr, this, nullptr);
    mpConfig->mvWorkers.clear();
    // Forgetting the counts makes the next Connect a first opening again, with homing included.
    mvOpenings.clear();
}

// Compares pointers without using apSender, so an object that is already gone does no harm. A call
// queued before its worker was disconnected can still arrive afterwards; null tells the slots to
// ignore it.
tcXyCtlrWorker *tcXYCtrlInterface::currentWorker(QObject *apSender) const
{
    for (tcXyCtlrWorker *lpWorker : qAsConst(mpConfig->mvWorkers)) {
        if (lpWorker == apSender)
            return lpWorker;
    }
    return nullptr;
}

void tcXYCtrlInterface::onWorkerError(QString arMsg)
{
    if (currentWorker(sender()))
        emit error(arMsg);
}

void tcXYCtrlInterface::onWorkerMotorOn(int anCh, bool abOn)
{
    // Workers count their axes from 1, the status parsers from 0 (X) and 1 (Y).
    if (currentWorker(sender()))
        emit motorOn(anCh - 1, abOn);
}

void tcXYCtrlInterface::onConnectInternal(bool abConnected)
{
    tcXyCtlrWorker *lpWorker = currentWorker(sender());
    if (!lpWorker)
        return;
    QUOR_DEBUG(2) << "tcXYCtrlInterface::onConnectInternal" << abConnected << lpWorker->ctlrIndex();
    if (abConnected) {
        // The worker survives a serial fault and reports its port open again, so a count of 2 or
        // more means a reopening, for which the CONEX init leaves out the homing lines.
        const int lnOpenings = ++mvOpenings[lpWorker];
        if (mpConfig->meType == eConex)
            queueConexInit(lpWorker, lnOpenings > 1);
        else
            queueEsp301Init();
    }
    // Passes on the state of this one worker; whether all ports are open is for isConnected to
    // tell.
    emit connected(abConnected);
}

// Queues the start sequence for both axes on the single worker. The commands of an init file
// replace the built-in list as a whole; the two are not merged.
void tcXYCtrlInterface::queueEsp301Init()
{
    static const QStringList cvBuiltIn{
        QStringLiteral("VERBOSE1"), QStringLiteral("VE?"), QStringLiteral("1ID?"), QStringLiteral("2ID?"),
        QStringLiteral("1TP?;2TP?"), QStringLiteral("1MO;1MO?"), QStringLiteral("2MO;2MO?"),
        QStringLiteral("1ba?"), QStringLiteral("2ba?"), QStringLiteral("1OR4;WS"), QStringLiteral("2OR4;WS"),
        QStringLiteral("VERBOSE0")};
    const QStringList &lvFirst = mpConfig->mvInitCmds.isEmpty() ? cvBuiltIn : mpConfig->mvInitCmds;
    for (const QString &lrCmd : lvFirst)
        sendCommand(lrCmd, -1);
    // Speed and backlash follow whichever list was used, so the stored values take the place of
    // any that an init file has set.
    sendCommand(formatCommand(1, QStringLiteral("VA"), mpConfig->mnSpeed), -1);
    sendCommand(formatCommand(2, QStringLiteral("VA"), mpConfig->mnSpeed), -1);
    sendCommand(formatCommand(1, QStringLiteral("BA"), double(mpConfig->mnBacklash1)), -1);
    sendCommand(formatCommand(2, QStringLiteral("BA"), double(mpConfig->mnBacklash2)), -1);
}

// Sends an init line to the given worker only if the line is meant for it. For worker 1, "2BA?" is
// readdressed to "1BA?" and sent, because each controller answers to address 1; for worker 0 the
// same line is dropped. A line without a leading axis digit, such as "VERBOSE1", goes to the given
// worker as it is.
void tcXYCtrlInterface::sendConexRouted(const QString &arCmd, int anOnlyWorker)
{
    QString lcCmd = arCmd;
    int lnTarget = -1;
    if (lcCmd.startsWith(QLatin1Char('2'))) {
        lcCmd[0] = QLatin1Char('1');
        lnTarget = 1;
    } else if (lcCmd.startsWith(QLatin1Char('1'))) {
        lnTarget = 0;
    }
    if (lnTarget == -1)
        lnTarget = anOnlyWorker;
    else if (lnTarget != anOnlyWorker)
        return;
    sendCommand(lcCmd, lnTarget);
}

// Only the controller whose port opened is initialised. After a reopening (a
// transient serial fault, possibly in the middle of a measurement) the homing
// lines are left out; the controller is homed again only if its status shows
// that it lost its reference (power cycle, reset), which checkReference decides.
void tcXYCtrlInterface::queueConexInit(tcXyCtlrWorker *apWorker, bool abReopened)
{
    static const QStringList cvBuiltIn{
        QStringLiteral("VERBOSE1"), QStringLiteral("1VE?"), QStringLiteral("1TP?"), QStringLiteral("1MM1;1MM?"),
        QStringLiteral("1BA?"), QStringLiteral("2BA?"), QStringLiteral("1OR4;WS"), QStringLiteral("VERBOSE0")};
    const int lnIndex = apWorker->ctlrIndex();
    const QStringList &lvFirst = mpConfig->mvInitCmds.isEmpty() ? cvBuiltIn : mpConfig->mvInitCmds;
    for (const QString &lrCmd : lvFirst) {
        if (abReopened && homesController(lrCmd))
            continue;
        sendConexRouted(lrCmd, lnIndex);
    }
    sendConexRouted(formatCommand(1, QStringLiteral("VA"), mpConfig->mnSpeed), lnIndex);
    sendConexRouted(QStringLiteral("1ID?"), lnIndex);
    sendConexRouted(QStringLiteral("2ID?"), lnIndex);
    if (abReopened && lnIndex >= 0 && lnIndex < 2) {
        // Set before the query is queued, so the next TS reply with a readable state is judged,
        // whichever query brings it. The index test above protects the two-element array.
        mvCheckReference[lnIndex] = true;
        sendCommand(QStringLiteral("1TS"), lnIndex);
    }
}

// Judges one TS reply after a reopening. Channel 1 or 2 maps to index 0 or 1, and without a
// pending check the call does nothing, so ordinary status replies never start a homing.
void tcXYCtrlInterface::checkReference(int anChannel, int anState)
{
    const int lnIndex = anChannel - 1;
    if (lnIndex < 0 || lnIndex > 1 || !mvCheckReference[lnIndex])
        return;
    // Cleared before the state is tested, so a reopening leads to one homing at most; later
    // replies may still show a not-referenced state until that homing runs.
    mvCheckReference[lnIndex] = false;
    if (anState < cnNotReferencedFirst || anState > cnNotReferencedLast)
        return;
    qWarning() << "tcXYCtrlInterface::checkReference" << "Controller" << anChannel
               << "lost its reference after reconnecting: homing it again";
    sendCommand(QStringLiteral("1OR4;WS"), lnIndex);
}

// ---- replies ----

void tcXYCtrlInterface::onIoStatus(int anCh, QString arCmd, QString arResult, int anStatus)
{
    if (!currentWorker(sender()))
        return;
    QUOR_DEBUG(3) << "tcXYCtrlInterface::onIoStatus" << anCh << arCmd << arResult << anStatus;
    // The two types need separate parsers: CONEX replies start with an echo of the command, ESP301
    // replies are the bare value.
    if (mpConfig->meType == eConex)
        onConexIoStatus(anCh, arCmd, arResult);
    else
        onESP301IoStatus(anCh, arCmd, arResult);
}

void tcXYCtrlInterface::onESP301IoStatus(int anCh, QString arCmd, QString arResult)
{
    const QString lcCmd = cleaned(arCmd, true);
    QString lcReply = cleaned(arResult, true);
    QUOR_DEBUG(2) << "tcXYCtrlInterface::onESP301IoStatus" << anCh << lcCmd << lcReply;
    tcXYCtrlConfig &lrCfg = *mpConfig;
    bool lbOk = false;
    // Tested first because a timeout can answer any query; under TS its leading "T" would
    // otherwise be read as a status byte.
    if (lcReply.startsWith(QLatin1String("TIMEOUT"))) {
        qWarning().noquote() << "tcXYCtrlInterface::onESP301IoStatus" << lcCmd << ":ESP301 Error code:" << lcReply;
    } else if (lcCmd.startsWith(QLatin1String("TE")) || lcCmd.startsWith(QLatin1String("TB"))) {
        if (!lcReply.startsWith(QLatin1Char('0')))
            qWarning().noquote() << "tcXYCtrlInterface::onESP301IoStatus" << lcCmd << ":ESP301 Error code:" << lcReply;
    } else if (lcCmd.startsWith(QLatin1String("TS"))) {
        if (!lcReply.isEmpty()) {
            // The two lowest bits are the motor flags: '1' (0x31) means motor 1 only, '2' (0x32)
            // motor 2 only, '3' (0x33) both.
            const uchar lnByte = static_cast<uchar>(lcReply.at(0).toLatin1());
            lrCfg.mbMotor1On = lnByte & 0x01;
            lrCfg.mbMotor2On = lnByte & 0x02;
            emit motorOn(0, lrCfg.mbMotor1On);
            emit motorOn(1, lrCfg.mbMotor2On);
            emit xyStatus(lnByte);
        }
    } else if (lcCmd.startsWith(QLatin1String("1TP"))) {
        const float lnPos = lcReply.toFloat(&lbOk);
        // A reply that is not a number leaves the last position in place. The emitted point always
        // pairs the new value with the last known one of the other axis.
        if (lbOk) {
            lrCfg.mnXPos = lnPos;
            emit position(QPointF(lrCfg.mnXPos, lrCfg.mnYPos));
        }
    } else if (lcCmd.startsWith(QLatin1String("2TP"))) {
        const float lnPos = lcReply.toFloat(&lbOk);
        if (lbOk) {
            lrCfg.mnYPos = lnPos;
            emit position(QPointF(lrCfg.mnXPos, lrCfg.mnYPos));
        }
    } else if (lcCmd.startsWith(QLatin1String("1ID")) || lcCmd.startsWith(QLatin1String("2ID"))) {
        const bool lbX = lcCmd.startsWith(QLatin1Char('1'));
        (lbX ? lrCfg.mcAxis1Id : lrCfg.mcAxis2Id) = lcReply;
        // Cuts everything up to the part number mark: "AB_PN:X12" leaves "X12", while the full
        // text stays in the axis ID. Without the mark both hold the same text. The result signal
        // below carries the shortened form.
        lcReply.remove(QRegularExpression(QStringLiteral("^.*_PN:")));
        (lbX ? lrCfg.mcAxis1PartNo : lrCfg.mcAxis2PartNo) = lcReply;
    } else if (lcCmd.startsWith(QLatin1String("VE"))) {
        lrCfg.mcFirmware = lcReply;
    }
    emit result(lcCmd, lcReply);
}

// Parses one CONEX reply. Both controllers use address 1, so the axis comes from the channel
// number and not from the digit in the text. The echo is cut off for parsing, but the reply with
// its echo goes on to the result signal.
void tcXYCtrlInterface::onConexIoStatus(int anCh, QString arCmd, QString arResult)
{
    QString lcCmd = cleaned(arCmd, true);
    QString lcReply = cleaned(arResult, true);
    QUOR_DEBUG(2) << "tcXYCtrlInterface::onConexIoStatus" << anCh << lcCmd << lcReply;
    static const QRegularExpression cvEcho(QStringLiteral("(^[12][A-Za-z][A-Za-z])\\?*"));
    static const QRegularExpression cvTE(QStringLiteral("^[12]TE"));
    static const QRegularExpression cvTB(QStringLiteral("^[12]TB"));
    static const QRegularExpression cvTS(QStringLiteral("^[12]TS"));
    static const QRegularExpression cvTP(QStringLiteral("^[12]TP"));
    static const QRegularExpression cvID(QStringLiteral("^[12]ID\\?"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression cvVE(QStringLiteral("^[12]VE"));
    static const QRegularExpression cvBA(QStringLiteral("^[12]BA\\?"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression cvPartNo(QStringLiteral("^.*_PN:"));
    tcXYCtrlConfig &lrCfg = *mpConfig;
    QString lcValue = lcReply;
    // Leaves the bare value: "1TP12.5" becomes "12.5". A reply without an echo stays unchanged.
    lcValue.remove(cvEcho);
    const bool lbX = anCh == 1;
    bool lbOk = false;
    if (lcCmd.contains(cvTE)) {
        // An '@' right after the echo stands for no error, so only other codes are logged.
        if (!lcValue.startsWith(QLatin1Char('@')))
            qWarning().noquote() << "tcXYCtrlInterface::onConexIoStatus" << lcCmd + QStringLiteral(" :CONEX Error code: ") + lcReply;
    } else if (lcCmd.contains(cvTB)) {
        qWarning().noquote() << "tcXYCtrlInterface::onConexIoStatus" << lcCmd + QStringLiteral(" :CONEX Error code: ") + lcReply;
    } else if (lcCmd.contains(cvTS)) {
        bool lbErrOk = false, lbStateOk = false;
        // Four hex digits of error, then two of state: "000028" gives error 0 and state 0x28,
        // which counts as moving. A value shorter than two characters leaves lbStateOk false, and
        // nothing is stored.
        const int lnError = lcValue.left(4).toInt(&lbErrOk, 16);
        const int lnState = lcValue.size() >= 2 ? lcValue.right(2).toInt(&lbStateOk, 16) : 0;
        if (lbStateOk) {
            (lbX ? lrCfg.mbMotor1On : lrCfg.mbMotor2On) = lnState == cnStateMoving;
            emit motorOn(0, lrCfg.mbMotor1On);
            emit motorOn(1, lrCfg.mbMotor2On);
            emit xyStatus(static_cast<uchar>(lnState));
            QUOR_DEBUG(2) << "CONEX Status:" << "error_code=" << QStringLiteral("0x%1").arg(lnError, 0, 16)
                          << "state_code=" << QStringLiteral("0x%1").arg(lnState, 0, 16) << lbErrOk;
            checkReference(anCh, lnState);
        }
    } else if (lcCmd.contains(cvTP)) {
        const float lnPos = lcValue.toFloat(&lbOk);
        if (lbOk) {
            // The motor flag is derived from movement: with 5 stored, a reply of 5.01 sets it and
            // a second 5.01 clears it. The comparison has to come before the new position is
            // stored. Exact comparison works because both values went through the same float
            // conversion.
            double &lrStored = lbX ? lrCfg.mnXPos : lrCfg.mnYPos;
            (lbX ? lrCfg.mbMotor1On : lrCfg.mbMotor2On) = double(lnPos) != lrStored;
            lrStored = lnPos;
            emit position(QPointF(lrCfg.mnXPos, lrCfg.mnYPos));
        }
    } else if (lcCmd.contains(cvID)) {
        lcValue.remove(cvPartNo);
        if (lbX)
            lrCfg.mcAxis1Id = lrCfg.mcAxis1PartNo = lcValue;
        else if (anCh == 2)
            lrCfg.mcAxis2Id = lrCfg.mcAxis2PartNo = lcValue;
    } else if (lcCmd.contains(cvVE)) {
        lrCfg.mcFirmware = lcValue;
    } else if (lcCmd.contains(cvBA)) {
        // Unlike a position, an unreadable backlash does not keep the old value but becomes 0.
        const float lnBacklash = lcValue.toFloat(&lbOk);
        (lbX ? lrCfg.mnBacklash1 : lrCfg.mnBacklash2) = lbOk ? lnBacklash : 0.0f;
    }
    // Puts the real axis back into the texts for receivers of result: for channel 2, "1TP7.5" goes
    // out as "2TP7.5". Texts without a leading axis digit, such as "VERBOSE1", are left alone.
    if (anCh == 1 || anCh == 2) {
        const QChar lcDigit = QChar(QLatin1Char(char('0' + anCh)));
        if (lcReply.startsWith(QLatin1Char('1')) || lcReply.startsWith(QLatin1Char('2')))
            lcReply[0] = lcDigit;
        if (lcCmd.startsWith(QLatin1Char('1')) || lcCmd.startsWith(QLatin1Char('2')))
            lcCmd[0] = lcDigit;
    }
    emit result(lcCmd, lcReply);
}
