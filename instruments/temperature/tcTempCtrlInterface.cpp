/*
 * Drives a serial temperature controller through a worker object that lives on its own thread and
 * does the port work there. Jobs reach it in two ways: onWorker() waits for the result, while
 * post() returns at once and brings the result back as a queued call. Closing or reopening the
 * port raises a generation number, and posted work from an older generation is dropped or answered
 * as failed. Connecting sends the writes from the settings and starts the poll timer; applyPoll()
 * then turns each poll into cached raw values and status signals.
 */
#include "tcTempCtrlInterface.h"
#include "tcTempCtrlWidget.h"

#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTextStream>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "tcSerialPort.h"
#include "tnThreadSanitizer.h"

namespace
{
constexpr int kBaudRate = 19200;
constexpr int kPollPeriodMs = 1000;
const char* const kDumpGroup = "InitializationSettings";

// Registers of the dump, as (read code, write code) in the order they are read.
QList<QPair<QString, QString>> dumpRegisters()
{
    QList<QPair<QString, QString>> pairs;
    const auto hex2 = [](int anCode) { return QString("%1").arg(anCode, 2, 16, QChar('0')); };
    // These registers are read at their write code plus 0x30: the one written as "10" is read as
    // "40".
    for (int w : { 0x10, 0x11, 0x12, 0x13, 0x17, 0x19, 0x14, 0x15, 0x16, 0x18, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e })
        pairs.append(qMakePair(hex2(w + 0x30), hex2(w)));
    // Five blocks of eight, each read eight codes above its write code: "80" to "87" are read as
    // "88" to "8f".
    for (int base : { 0x80, 0x90, 0xa0, 0xb0, 0xc0 })
        for (int w = base; w < base + 8; ++w)
            pairs.append(qMakePair(hex2(w + 8), hex2(w)));
    for (int w : { 0xd0, 0xd2, 0xd4 })
        pairs.append(qMakePair(hex2(w + 1), hex2(w)));
    pairs.append(qMakePair(QString("51"), QString("21")));
    return pairs;
}

// Keeps the order of dumpRegisters(), because writeDump() matches replies to registers by
// position.
QList<QByteArray> dumpReadCommands()
{
    QList<QByteArray> commands;
    for (const auto& pair : dumpRegisters())
        commands.append(pair.first.toLatin1());
    return commands;
}

// Name of the controller's thread (at most 15 characters, the system's limit).
QString threadName(tnSystem::teTempCtrlType aeType)
{
    switch (aeType) {
    case tnSystem::eCuvetteTempCtrl: return "tempctl-cuvette";
    case tnSystem::eVialTempCtrl: return "tempctl-vial";
    case tnSystem::eWetCellTempCtrl: return "tempctl-wetcell";
    }
    return "tempctl";
}

bool isHexDigit(char acChar)
{
    return (acChar >= '0' && acChar <= '9') || (acChar >= 'a' && acChar <= 'f') || (acChar >= 'A' && acChar <= 'F');
}
} // namespace

tcTempCtrlInterface::tcTempCtrlInterface(tnSystem::teTempCtrlType aeType, QObject* apParent)
    : tcQuorDevice(aeType == tnSystem::eVialTempCtrl ? "VialTEC" : "CuvetteTEC", apParent),
      meType(aeType),
      mpWorker(new tcTempCtrlWorker(*this)),
      mpPollTimer(new QTimer(this))
{
    mcThread.setObjectName(threadName(aeType));
    // Qt refuses to move an object that has a parent, so the worker must not get one; the
    // connection below deletes it instead.
    mpWorker->moveToThread(&mcThread);
    // The worker and its port go with the thread's last events.
    connect(&mcThread, &QThread::finished, mpWorker, &QObject::deleteLater);
    mcThread.start();
    mpPollTimer->setTimerType(Qt::PreciseTimer);
    mpPollTimer->setInterval(kPollPeriodMs);
    connect(mpPollTimer, &QTimer::timeout, this, &tcTempCtrlInterface::startPoll);
}

// The order matters: no new timer polls, then a stop request so that a running poll ends early,
// then quit and wait. Members may go only after the wait, since a job on the thread may still use
// this object.
tcTempCtrlInterface::~tcTempCtrlInterface()
{
    mpPollTimer->stop();
    // Bounded by the exchange in progress: a poll stops after its current exchange.
    mpWorker->requestStop();
    mcThread.quit();
    mcThread.wait();
    tnThreadSanitizer::acquire(&mcThread);
    mpWorker = nullptr;
}

// Runs a job on the controller's thread and waits for its result. Jobs queue behind a poll
// in progress, so the port is only ever used by that thread.
template <typename F> auto tcTempCtrlInterface::onWorker(F afJob) -> decltype(afJob())
{
    decltype(afJob()) result {};
    // The job may refer to result and afJob on this stack because the call blocks until it has
    // run. Called from the controller's own thread, it would deadlock.
    QMetaObject::invokeMethod(mpWorker, tnThreadSanitizer::handOver([&result, &afJob] {
        result = afJob();
        tnThreadSanitizer::release(&result);
    }), Qt::BlockingQueuedConnection);
    tnThreadSanitizer::acquire(&result);
    return result;
}

// Runs a job on the controller's thread without waiting; adDone gets its result here. The
// controller's destructor waits for its thread, so a result never reaches a deleted object.
template <typename J, typename D> void tcTempCtrlInterface::post(J ajJob, D adDone)
{
    // Both functions are copied into the event, since the caller's frame may be gone when they
    // run. ajJob runs on the controller's thread and adDone on this object's, so only adDone may
    // use the members freely.
    QMetaObject::invokeMethod(mpWorker, tnThreadSanitizer::handOver([this, ajJob, adDone] {
        const auto result = ajJob();
        QMetaObject::invokeMethod(this, tnThreadSanitizer::handOver([adDone, result] { adDone(result); }),
                                  Qt::QueuedConnection);
    }), Qt::QueuedConnection);
}

// The enumerator value is the index, so the entries must keep the order of teRegister; a value out
// of range is clamped to the first or last entry. Each entry holds name, write code, read code and
// scale: 25.0 for setTemp becomes 2500.
const tcTempCtrlInterface::tsRegister& tcTempCtrlInterface::namedRegister(teRegister aeRegister)
{
    static const tsRegister kRegisters[] = {
        { "setTemp", "10", "40", 100.0 },     { "setPropBW", "11", "41", 100.0 },
        { "setIntGain", "12", "42", 100.0 },  { "setDevGain", "13", "43", 100.0 },
        { "setSwitchVolt", "16", "46", 1000.0 }, { "setOutputEnable", "1d", "4d", 1.0 },
    };
    return kRegisters[qBound(0, int(aeRegister), int(eOutputEnable))];
}

// A new connection generation: results of work for the old one are dropped, and that work
// ends after its current exchange.
void tcTempCtrlInterface::changeGeneration()
{
    // A job posted under generation 4 is compared with 5 after this, and its result no longer
    // applies.
    ++mnGeneration;
    mpWorker->setLiveGeneration(mnGeneration);
}

void tcTempCtrlInterface::setReplyTimeoutMs(int anMs)
{
    mpWorker->setReplyTimeoutMs(anMs);
}

int tcTempCtrlInterface::failureCount() const
{
    return mpWorker->failureCount();
}

QWidget* tcTempCtrlInterface::createControlsWidget(QWidget*)
{
    auto* box = new QMessageBox();
    box->setText(tr("No Controls"));
    return box;
}

tcSettingsWidget* tcTempCtrlInterface::createSettingsWidget(bool abEditable, QWidget* apParent)
{
    return new tcTempCtrlWidget(this, abEditable, apParent);
}

tsTempCtrlDefaults tcTempCtrlInterface::defaultsFor(tnSystem::teTempCtrlType aeType)
{
    // A fresh installation has every controller switched off, on the 912 scaling.
    switch (aeType) {
    case tnSystem::eCuvetteTempCtrl:
        return { "TempCtrlCuvette", "5R6-912", false, 25.0, 1.8, 0.6, 0.01, 2.5 };
    case tnSystem::eVialTempCtrl:
        return { "TempCtrlVial", "5R6-912", false, 25.1, 2.0, 1.0, 0.01, 5.0 };
    case tnSystem::eWetCellTempCtrl:
        return { "TempCtrlWetCell", "5R6-912", false, 25.0, 1.8, 0.6, 0.01, 2.5 };
    }
    return { "TempCtrlCuvette", "5R6-912", false, 25.0, 1.8, 0.6, 0.01, 2.5 };
}

void tcTempCtrlInterface::setModel(const QString& arModel)
{
    mcModel = arModel;
    // The same raw number means different things by model: 25000 is 25.0 degrees on the 912 but
    // 250.0 on the others, and 100 percent output is 5461 on the 912 but 683 on the others.
    const bool model912 = arModel.contains(QLatin1String("5R6-912"));
    mdTempDivisor = model912 ? 1000.0 : 100.0;
    mdOutputDivisor = model912 ? 54.61 : 6.83;
    mdInputDivisor = 1000.0;
}

// Connects and waits for the result. closePort() queues the worker's close ahead of connectPort(),
// so the old port is dealt with first. An empty name only disconnects and returns false.
bool tcTempCtrlInterface::setPort(const QString& arPortName)
{
    closePort();
    if (arPortName.isEmpty())
        return false;
    mcPortName = arPortName;
    const tsInit init = readInit(arPortName);
    return finishConnect(onWorker([this, init] { return mpWorker->connectPort(init.mcPlan); }), init);
}

void tcTempCtrlInterface::requestPort(const QString& arPortName)
{
    closePort();
    if (arPortName.isEmpty()) {
        // Answered like every other request: after the caller has returned.
        const quint64 generation = mnGeneration;
        QMetaObject::invokeMethod(this, [this, generation] {
            if (generation == mnGeneration)
                emit sig_portResult(false);
        }, Qt::QueuedConnection);
        return;
    }
    mcPortName = arPortName;
    const tsInit init = readInit(arPortName);
    // Taken after closePort() has raised it, so this request counts as the current one. If a later
    // close or connect overtakes it, it sends no sig_portResult.
    const quint64 generation = mnGeneration;
    tcTempCtrlWorker* worker = mpWorker;
    post([worker, init] { return worker->connectPort(init.mcPlan); },
         [this, init, generation](const tcTempCtrlWorker::tsConnect& arResult) {
             if (generation == mnGeneration) // else closed or changed meanwhile: that reports
                 emit sig_portResult(finishConnect(arResult, init));
         });
}

// The open result, then the probe's and the writes' effects, in the order setPort has them.
bool tcTempCtrlInterface::finishConnect(const tcTempCtrlWorker::tsConnect& arResult, const tsInit& arInit)
{
    mnPortResult = arResult.mnOpenResult;
    if (arResult.mbNoDevice) {
        mnPortResult = 0;
        // closePort() reports "Offline" itself, so "No Device" has to come after it to be the last
        // status seen.
        closePort();
        emit status(tcDeviceStatus::eDisconnected, tr("No Device"));
        return false;
    }
    finishInit(arResult.mbClosed, arInit);
    // Tested after finishInit(): if the port was closed during the writes, mnPortResult is 0 by
    // now. A disabled controller whose port opened still counts as connected, although its poll
    // timer is not started.
    return mnPortResult == tcSerialPort::eOpenOk;
}

// Returns without waiting: the worker closes the port after the jobs queued ahead, which the new
// generation cuts short. The status is sent even when no port was open.
void tcTempCtrlInterface::closePort()
{
    changeGeneration();
    tcTempCtrlWorker* worker = mpWorker;
    QMetaObject::invokeMethod(mpWorker, tnThreadSanitizer::handOver([worker] { worker->closePort(); }),
                              Qt::QueuedConnection);
    mnPortResult = 0;
    emit status(tcDeviceStatus::eDisconnected, tr("Offline"));
    mpPollTimer->stop();
}

// Opens the port under the last name and waits, storing just the open result. Sending the settings
// and starting the timer are left to initController(), which has to come afterwards.
void tcTempCtrlInterface::openPort()
{
    changeGeneration();
    const QByteArray path = tcSerialPort::devicePath(mcPortName).toLocal8Bit();
    mnPortResult = onWorker([this, path] { return mpWorker->openPort(path, kBaudRate); });
}

void tcTempCtrlInterface::initController()
{
    const tsInit init = readInit(mcPortName);
    bool closed = false;
    if (init.mcPlan.mbEnabled)
        closed = onWorker([this, init] { return mpWorker->sendWrites(init.mcPlan.mvWrites); });
    finishInit(closed, init);
}

// What initController applies, from the controller's settings group: the writes of the init
// file and of the set values, and the normal-status mask.
tcTempCtrlInterface::tsInit tcTempCtrlInterface::readInit(const QString& arPortName) const
{
    const tsTempCtrlDefaults defaults = defaultsFor(meType);
    QUOR_DEBUG(1) << "tcTempCtrlInterface::initController group" << defaults.mpGroup;
    tsInit init;
    init.mcPlan.mcDevicePath = tcSerialPort::devicePath(arPortName).toLocal8Bit();
    init.mcPlan.mnBaudRate = kBaudRate;
    tpSettings settings = getSettings();
    settings->beginGroup(defaults.mpGroup);
    init.mcPlan.mbEnabled = settings->value("enabled", defaults.mbEnabled).toBool();
    if (init.mcPlan.mbEnabled) {
        // The file's writes go first, so the set values win for a register found in both: with
        // "10=3000" in the file and SetTemp 25.0, register "10" gets 3000 and then 2500.
        const QString initFile = settings->value("ControllerInitFile", QString()).toString();
        if (!initFile.isEmpty())
            init.mcPlan.mvWrites = initFileWrites(initFile);
        const QPair<teRegister, QVariant> values[] = {
            { eSetTemp, settings->value("SetTemp", defaults.mdSetTemp) },
            { ePropBW, settings->value("PID-P", defaults.mdP) },
            { eIntGain, settings->value("PID-I", defaults.mdI) },
            { eDevGain, settings->value("PID-D", defaults.mdD) },
            { eSwitchVolt, settings->value("SwitchVoltage", defaults.mdSwitchVolt) },
        };
        for (const auto& value : values) {
            int raw = 0;
            if (scaledValue(value.first, value.second.toDouble(), raw))
                init.mcPlan.mvWrites.append(qMakePair(QByteArray(namedRegister(value.first).mpWrite), raw));
        }
        const QByteArray normal = settings->value("NormalStatus", "10").toString().trimmed().toLatin1();
        // Base 0 lets the prefix decide: "10" is ten (0x0a), "0x10" is sixteen and "010" is eight.
        // Text without a number gives 0, so every alarm bit then counts.
        init.mnNormalStatus = int(std::strtol(normal.constData(), nullptr, 0));
    }
    settings->endGroup();
    return init;
}

// afterExchange() must come before the port check: it may close the port and set mnPortResult to
// 0, which keeps the timer from starting again. A disabled controller stores only its flag and
// leaves mnNormalStatus as it was.
void tcTempCtrlInterface::finishInit(bool abClosed, const tsInit& arInit)
{
    mbEnabled = arInit.mcPlan.mbEnabled;
    if (!mbEnabled)
        return;
    afterExchange(abClosed);
    mnNormalStatus = arInit.mnNormalStatus;
    if (mnPortResult == tcSerialPort::eOpenOk) {
        mpWorker->resetFailures();
        mpPollTimer->start(kPollPeriodMs);
    }
}

// The checksum is the low byte of the sum of the twelve characters after the star. For 2500
// written to "10" the body is "0010000009c4", its characters add up to 641 (0x281), and the frame
// is "*0010000009c481" plus a carriage return.
QString tcTempCtrlInterface::buildFrame(const char* apCmd, int anValue)
{
    // The cast sends a negative value as two's complement in eight digits: -100 becomes
    // "ffffff9c".
    const QString body = QString("00%1%2").arg(QString::fromLatin1(apCmd)).arg(uint32_t(anValue), 8, 16, QChar('0'));
    const QByteArray bytes = body.toLatin1();
    int sum = 0;
    for (int i = 0; i < bytes.size() && i < 12; ++i)
        sum += uchar(bytes[i]);
    return QString("*%1%2\r").arg(body).arg(sum & 0xff, 2, 16, QChar('0'));
}

// Reads hex digits up to '^', the end or any other character, and takes the 32 bits as signed:
// "000009c4^" gives 2500 and "ffffff9c" gives -100. Null, a leading "XXX" and a field without
// digits all give 0.
int tcTempCtrlInterface::convertStr(const char* apField)
{
    if (apField == nullptr)
        return 0;
    if (std::strncmp(apField, "XXX", 3) == 0) {
        qWarning() << "tcTempCtrlInterface::convertStr" << "Checksum error" << apField;
        return 0;
    }
    uint32_t value = 0;
    for (const char* p = apField; *p != '\0' && *p != '^'; ++p) {
        if (!isHexDigit(*p))
            break;
        const int digit = *p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10;
        value = (value << 4) | uint32_t(digit);
    }
    return int32_t(value);
}

// One exchange on the controller's thread; true when the reply carries a value.
bool tcTempCtrlInterface::transact(const char* apCmd, int& arValue)
{
    // The bare pointer is enough because onWorker() waits; requestRead() has to copy its command.
    // Without a valid reply arValue is left as it was.
    const tcTempCtrlWorker::tsExchange result = onWorker([this, apCmd] { return mpWorker->transact(apCmd); });
    if (result.mbValid)
        arValue = result.mnValue;
    afterExchange(result.mbClosed);
    return result.mbValid;
}

// Repeated failures closed the port during an exchange: report it as a close.
void tcTempCtrlInterface::afterExchange(bool abClosed)
{
    if (!abClosed)
        return;
    // This also raises the generation, so posted results of the lost connection are dropped. The
    // signal follows, so its receivers find mnPortResult already reset.
    closePort();
    emit sig_updateTempCtrl_status(meType);
}

// Returns the number that sig_registerRead will carry; the answer is queued, so the caller has the
// number first. A request overtaken by a port change is still answered, with valid false and value
// 0.
int tcTempCtrlInterface::requestRead(const QByteArray& arCmd)
{
    const int request = ++mnLastRequest;
    const quint64 generation = mnGeneration;
    tcTempCtrlWorker* worker = mpWorker;
    post([worker, arCmd, generation] {
             // Checked on the controller's thread just before the exchange, so a stale request is
             // not sent to a new port.
             return worker->isLive(generation) ? worker->transact(arCmd.constData()) : tcTempCtrlWorker::tsExchange();
         },
         [this, request, generation](const tcTempCtrlWorker::tsExchange& arResult) {
             // Worked out before afterExchange(), which may raise mnGeneration and make a valid
             // reply look stale.
             const bool valid = generation == mnGeneration && arResult.mbValid;
             if (generation == mnGeneration)
                 afterExchange(arResult.mbClosed);
             emit sig_registerRead(request, valid, valid ? arResult.mnValue : 0);
         });
    return request;
}

int tcTempCtrlInterface::requestWrite(const QByteArray& arCmd, int anValue)
{
    const int request = ++mnLastRequest;
    const quint64 generation = mnGeneration;
    tcTempCtrlWorker* worker = mpWorker;
    post([worker, arCmd, anValue, generation] {
             return worker->isLive(generation) ? worker->writeCmd(arCmd.constData(), anValue) : tcTempCtrlWorker::tsExchange();
         },
         [this, request, generation](const tcTempCtrlWorker::tsExchange& arResult) {
             // If the exchange closed the port, this raises mnGeneration, and the write is then
             // answered as failed.
             if (generation == mnGeneration)
                 afterExchange(arResult.mbClosed);
             emit sig_registerWritten(request, generation == mnGeneration && arResult.mbValid);
         });
    return request;
}

int tcTempCtrlInterface::requestGet(teRegister aeRegister)
{
    return requestRead(namedRegister(aeRegister).mpRead);
}

int tcTempCtrlInterface::requestSet(teRegister aeRegister, double adValue)
{
    int raw = 0;
    if (!scaledValue(aeRegister, adValue, raw)) {
        // Nothing to send: answered as a write the controller did not confirm.
        const int request = ++mnLastRequest;
        // Queued so that the caller has the request number before the signal arrives.
        QMetaObject::invokeMethod(this, [this, request] { emit sig_registerWritten(request, false); }, Qt::QueuedConnection);
        return request;
    }
    QUOR_DEBUG(1) << namedRegister(aeRegister).mpName << adValue;
    return requestWrite(namedRegister(aeRegister).mpWrite, raw);
}

int tcTempCtrlInterface::requestRegisterDump(const QString& arPath)
{
    const int request = ++mnLastRequest;
    const quint64 generation = mnGeneration;
    tcTempCtrlWorker* worker = mpWorker;
    // The file is written on the controller's thread too: writing it to disk can take a while.
    post([worker, generation, arPath] {
             // The job captures no this, so anyClosed() and writeDump() have to stay static and
             // work without members.
             const QList<tcTempCtrlWorker::tsExchange> reads = worker->readRegisters(dumpReadCommands(), generation);
             // A dump of a port closed or changed meanwhile is not written.
             const bool written = worker->isLive(generation) && writeDump(arPath, reads);
             return qMakePair(anyClosed(reads), written);
         },
         [this, request, generation](const QPair<bool, bool>& arResult) {
             const bool current = generation == mnGeneration;
             if (current)
                 afterExchange(arResult.first);
             emit sig_registersSaved(request, current && arResult.second);
         });
    return request;
}

int tcTempCtrlInterface::readCmd(const char* apCmd)
{
    int value = 0;
    // A failed read also gives 0; transact() tells the two apart.
    return transact(apCmd, value) ? value : 0;
}

bool tcTempCtrlInterface::writeCmd(const char* apCmd, int anValue)
{
    const tcTempCtrlWorker::tsExchange result = onWorker([this, apCmd, anValue] { return mpWorker->writeCmd(apCmd, anValue); });
    afterExchange(result.mbClosed);
    return result.mbValid;
}

// The raw register value of a value in the register's units, rounded; false when it does
// not fit the register.
bool tcTempCtrlInterface::scaledValue(teRegister aeRegister, double adValue, int& arRaw)
{
    const tsRegister& reg = namedRegister(aeRegister);
    if (aeRegister == eOutputEnable) {
        arRaw = adValue != 0.0 ? 1 : 0;
        return true;
    }
    // Truncating would be off by one for some values: 0.29 * 100 comes out just below 29 and would
    // be sent as 28.
    const double scaled = std::round(adValue * reg.mdScale);
    // Tested before the conversion to int, which is undefined for NaN, infinity and values beyond
    // the int range.
    if (!std::isfinite(scaled) || scaled > std::numeric_limits<int32_t>::max()
        || scaled < std::numeric_limits<int32_t>::min()) {
        qWarning() << "tcTempCtrlInterface::setScaled" << reg.mpName << "value out of range" << adValue;
        return false;
    }
    arRaw = int(scaled);
    return true;
}

// Waits for the exchange, unlike requestSet(). False means that the value did not fit and nothing
// was sent, or that the write got no valid reply.
bool tcTempCtrlInterface::setScaled(teRegister aeRegister, double adValue)
{
    int raw = 0;
    if (!scaledValue(aeRegister, adValue, raw))
        return false;
    QUOR_DEBUG(1) << namedRegister(aeRegister).mpName << adValue;
    return writeCmd(namedRegister(aeRegister).mpWrite, raw);
}

// Undoes the factor of scaledValue(): raw 2500 in the setTemp register is 25.0. A failed read
// comes out as 0.0.
double tcTempCtrlInterface::getScaled(teRegister aeRegister)
{
    const tsRegister& reg = namedRegister(aeRegister);
    const double value = readCmd(reg.mpRead) / reg.mdScale;
    QUOR_DEBUG(1) << QByteArray(reg.mpName).replace("set", "get").constData() << value;
    return value;
}

bool tcTempCtrlInterface::setTemp(double adCelsius) { return setScaled(eSetTemp, adCelsius); }
double tcTempCtrlInterface::getTemp() { return getScaled(eSetTemp); }
bool tcTempCtrlInterface::setPropBW(double adValue) { return setScaled(ePropBW, adValue); }
double tcTempCtrlInterface::getPropBW() { return getScaled(ePropBW); }
bool tcTempCtrlInterface::setIntGain(double adValue) { return setScaled(eIntGain, adValue); }
double tcTempCtrlInterface::getIntGain() { return getScaled(eIntGain); }
bool tcTempCtrlInterface::setDevGain(double adValue) { return setScaled(eDevGain, adValue); }
double tcTempCtrlInterface::getDevGain() { return getScaled(eDevGain); }
bool tcTempCtrlInterface::setSwitchVolt(double adVolts) { return setScaled(eSwitchVolt, adVolts); }
double tcTempCtrlInterface::getSwitchVolt() { return getScaled(eSwitchVolt); }

bool tcTempCtrlInterface::setOutputEnable(int anEnable)
{
    QUOR_DEBUG(1) << "setOutputEnable" << anEnable;
    return writeCmd("1d", anEnable != 0 ? 1 : 0);
}

int tcTempCtrlInterface::getOutputEnable()
{
    const int value = readCmd("4d");
    QUOR_DEBUG(1) << "getOutputEnable" << value;
    return value;
}

// These accessors do no port traffic; they scale what the polls stored. As setModel() sets the
// divisors, changing the model also rescales the cached numbers: raw 25312 is 25.312 degrees on
// the 912 and 253.12 on others.
double tcTempCtrlInterface::temperature() const { return mnRawTemp / mdTempDivisor; }
double tcTempCtrlInterface::outputPercent() const { return mnRawOutput / mdOutputDivisor; }
double tcTempCtrlInterface::voltage() const { return mnRawInput / mdInputDivisor; }
// Only bits outside the normal status count: word 0x0e with normal 0x0a leaves 0x04, while word
// 0x02 leaves 0.
int tcTempCtrlInterface::alarmStatus() const { return mnAlarmWord & ~mnNormalStatus; }

void tcTempCtrlInterface::slot_timeout()
{
    queuePoll();
}

// A timer tick starts a poll unless one is still under way (a silent controller).
void tcTempCtrlInterface::startPoll()
{
    if (mnPollsPending == 0)
        queuePoll();
}

void tcTempCtrlInterface::queuePoll()
{
    ++mnPollsPending;
    const quint64 generation = mnGeneration;
    tcTempCtrlWorker* worker = mpWorker;
    post([worker, generation] { return worker->poll(generation); },
         [this, generation](const tcTempCtrlWorker::tsPoll& arPoll) {
             // Counted down for stale polls too; otherwise a port change during a poll would leave
             // the count above zero and the timer would never start another.
             --mnPollsPending;
             if (generation == mnGeneration) // else the port was closed or changed meanwhile
                 applyPoll(arPoll);
         });
}

void tcTempCtrlInterface::applyPoll(const tcTempCtrlWorker::tsPoll& arPoll)
{
    tcDeviceStatus::teStatus code = tcDeviceStatus::eConnected;
    QString message;
    if (!mbEnabled) {
        code = tcDeviceStatus::eDisabled;
        mnRawTemp = 0;
    }
    // A failed read keeps the last value: no zero temperature, no false alarm.
    const tcTempCtrlWorker::tsExchange& alarm = arPoll.mvReads[0];
    // Only a change of the word raises eAlarm. While the word stays the same, later polls send the
    // ordinary status, and the alarm bits show in the suffix of statusText().
    if (alarm.mbValid && alarm.mnValue != mnAlarmWord) {
        mnAlarmWord = alarm.mnValue;
        // The whole word is compared, so a missing normal bit raises the alarm too, although
        // alarmStatus() gives 0 for it.
        if (alarm.mnValue != mnNormalStatus) {
            message = QString("ALARM %1").arg(alarm.mnValue, 4, 16, QChar(' '));
            code = tcDeviceStatus::eAlarm;
        }
    }
    // Reads 1, 2 and 3 are temperature, input and output, in this order. A further read in tsPoll
    // needs an entry here, or the loop would index past the array.
    int* const raw[] = { &mnRawTemp, &mnRawInput, &mnRawOutput };
    for (int i = 1; i < tcTempCtrlWorker::tsPoll::knReads; ++i)
        if (arPoll.mvReads[i].mbValid)
            *raw[i - 1] = arPoll.mvReads[i].mnValue;
    if (arPoll.mbClosed) {
        afterExchange(true); // reports "Offline"
        return;
    }
    if (!arPoll.mbHasPort)
        return;
    if (message.isEmpty())
        message = statusText();
    emit status(code, message);
    emit sig_updateTempCtrl_status(meType);
}

QString tcTempCtrlInterface::statusText()
{
    // A disabled controller hides port errors, and a port error hides the cached readings.
    if (!mbEnabled)
        return QString("%1 disabled").arg(tempCtrlTypeName(meType));
    if (mnPortResult != tcSerialPort::eOpenOk)
        return portErrorText();
    const int alarm = alarmStatus();
    const QString suffix = alarm != 0 ? QString(" -- ALARM 0x%1").arg(alarm, 2, 16, QChar('0')) : QString();
    // The lone percent sign after %3 stays as text. Output is cut to whole percent: raw 2730 on
    // the 912 is 49.99 and shows as 49. Alarm bits 0x04 add " -- ALARM 0x04".
    return tr("T=%1%2C Out=%3%%4")
        .arg(QString::number(temperature(), 'g', 6), QString(QChar(0x00B0)),
             QString::number(int(outputPercent())), suffix);
}

QString tcTempCtrlInterface::portErrorText() const
{
    // closePort() stores 0 as well, so a closed port reads "Invalid device". An unlisted code
    // gives an empty text.
    switch (mnPortResult) {
    case 0: return "Invalid device";
    case 1: return "Success";
    case -1: return "Device not found";
    case -2: return "Error while opening the device";
    case -3: return "Error while getting port parameters";
    case -4: return "Speed (baud) not recognized";
    case -5: return "Error while writing port parameters";
    case -6: return "Error while writing timeout parameters";
    default: return QString();
    }
}

QString tcTempCtrlInterface::infoText() const
{
    if (mnPortResult == tcSerialPort::eOpenOk)
        return tr("Port: %1<br>").arg(mcPortName);
    return tr("Not connected.");
}

void tcTempCtrlInterface::writeControllerInitFile(const QString& arPath)
{
    // The file is parsed on the calling thread; only the sending runs on the controller's.
    const tcTempCtrlWorker::tvWrites writes = initFileWrites(arPath);
    afterExchange(onWorker([this, writes] { return mpWorker->sendWrites(writes); }));
}

// The writes of an init file, one a line "code=value"; a file that cannot be read gives none.
tcTempCtrlWorker::tvWrites tcTempCtrlInterface::initFileWrites(const QString& arPath) const
{
    tcTempCtrlWorker::tvWrites writes;
    QFile file(arPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return writes;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith("[InitializationSettings]") || line.startsWith("#"))
            continue;
        const QStringList parts = line.split('=');
        bool valueOk = false;
        const QString code = parts.value(0).trimmed().toLower();
        // The code is hex text but the value is decimal: "10=2500" sets 25.0 degrees, and
        // "10=0x9c4" is rejected. writeDump() uses the same form, so a dump can serve as an init
        // file.
        const int value = parts.value(1).trimmed().toInt(&valueOk, 10);
        const QByteArray codeBytes = code.toLatin1();
        if (parts.size() == 2 && valueOk && tcTempCtrlWorker::isCommandCode(codeBytes.constData())) {
            writes.append(qMakePair(codeBytes, value));
        } else if (line.trimmed().isEmpty()) {
            QUOR_DEBUG(1) << "tcTempCtrlInterface::writeControllerInitFile malformed line" << line;
        } else {
            qWarning() << "tcTempCtrlInterface::writeControllerInitFile malformed line" << line << "in" << arPath;
        }
    }
    return writes;
}

void tcTempCtrlInterface::saveRegistersToFile(const QString& arPath)
{
    const quint64 generation = mnGeneration;
    // Blocks until the worker returns the reads, unlike requestRegisterDump(), and then writes the
    // file on the calling thread.
    const QList<tcTempCtrlWorker::tsExchange> reads =
        onWorker([this, generation] { return mpWorker->readRegisters(dumpReadCommands(), generation); });
    afterExchange(anyClosed(reads));
    writeDump(arPath, reads);
}

bool tcTempCtrlInterface::anyClosed(const QList<tcTempCtrlWorker::tsExchange>& arReads)
{
    for (const tcTempCtrlWorker::tsExchange& read : arReads) {
        if (read.mbClosed)
            return true;
    }
    return false;
}

// Writes the dump's reads into the ini file; false when the file could not be written.
bool tcTempCtrlInterface::writeDump(const QString& arPath, const QList<tcTempCtrlWorker::tsExchange>& arReads)
{
    QSettings ini(arPath, QSettings::IniFormat);
    if (!ini.isWritable()) {
        qWarning() << "tcTempCtrlInterface::saveRegistersToFile" << "cannot write" << arPath;
        return false;
    }
    ini.beginGroup(kDumpGroup);
    // Clears the group first; a register that cannot be read now would otherwise keep its value
    // from an earlier dump.
    ini.remove(QString());
    int failed = 0;
    const QList<QPair<QString, QString>> pairs = dumpRegisters();
    for (int i = 0; i < pairs.size(); ++i) {
        // Reply i belongs to pair i, and replies missing from a short list count as failed. The
        // key is the write code, as a replay needs it.
        if (i < arReads.size() && arReads[i].mbValid)
            ini.setValue(pairs[i].second, arReads[i].mnValue);
        else
            ++failed;
    }
    ini.endGroup();
    // Write errors show in status() only once sync() has written the file.
    ini.sync();
    // A register that could not be read is left out, so replaying the dump
    // never writes a value the controller did not report.
    if (failed > 0)
        qWarning() << "tcTempCtrlInterface::saveRegistersToFile" << failed << "registers could not be read";
    return ini.status() == QSettings::NoError;
}
