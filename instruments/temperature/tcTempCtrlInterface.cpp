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
    for (int w : { 0x10, 0x11, 0x12, 0x13, 0x17, 0x19, 0x14, 0x15, 0x16, 0x18, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e })
        pairs.append(qMakePair(hex2(w + 0x30), hex2(w)));
    for (int base : { 0x80, 0x90, 0xa0, 0xb0, 0xc0 })
        for (int w = base; w < base + 8; ++w)
            pairs.append(qMakePair(hex2(w + 8), hex2(w)));
    for (int w : { 0xd0, 0xd2, 0xd4 })
        pairs.append(qMakePair(hex2(w + 1), hex2(w)));
    pairs.append(qMakePair(QString("51"), QString("21")));
    return pairs;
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
    mpWorker->moveToThread(&mcThread);
    // The worker and its port go with the thread's last events.
    connect(&mcThread, &QThread::finished, mpWorker, &QObject::deleteLater);
    mcThread.start();
    mpPollTimer->setTimerType(Qt::PreciseTimer);
    mpPollTimer->setInterval(kPollPeriodMs);
    connect(mpPollTimer, &QTimer::timeout, this, &tcTempCtrlInterface::startPoll);
}

tcTempCtrlInterface::~tcTempCtrlInterface()
{
    mpPollTimer->stop();
    // Bounded by the exchange in progress: a poll stops after its current exchange.
    mpWorker->requestStop();
    mcThread.quit();
    mcThread.wait();
    mpWorker = nullptr;
}

// Runs a job on the controller's thread and waits for its result. Jobs queue behind a poll
// in progress, so the port is only ever used by that thread.
template <typename F> auto tcTempCtrlInterface::onWorker(F afJob) -> decltype(afJob())
{
    decltype(afJob()) result {};
    QMetaObject::invokeMethod(mpWorker, afJob, Qt::BlockingQueuedConnection, &result);
    return result;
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
    const bool model912 = arModel.contains(QLatin1String("5R6-912"));
    mdTempDivisor = model912 ? 1000.0 : 100.0;
    mdOutputDivisor = model912 ? 54.61 : 6.83;
    mdInputDivisor = 1000.0;
}

bool tcTempCtrlInterface::setPort(const QString& arPortName)
{
    closePort();
    if (arPortName.isEmpty())
        return false;
    mcPortName = arPortName;
    openPort();
    if (mnPortResult == tcSerialPort::eOpenOk && !onWorker([this] { return mpWorker->probe(); })) {
        mnPortResult = 0;
        closePort();
        emit status(tcDeviceStatus::eDisconnected, tr("No Device"));
        return false;
    }
    initController();
    return mnPortResult == tcSerialPort::eOpenOk;
}

void tcTempCtrlInterface::closePort()
{
    ++mnGeneration;
    onWorker([this] { mpWorker->closePort(); return true; });
    mnPortResult = 0;
    emit status(tcDeviceStatus::eDisconnected, tr("Offline"));
    mpPollTimer->stop();
}

void tcTempCtrlInterface::openPort()
{
    ++mnGeneration;
    const QByteArray path = tcSerialPort::devicePath(mcPortName).toLocal8Bit();
    mnPortResult = onWorker([this, path] { return mpWorker->openPort(path, kBaudRate); });
}

void tcTempCtrlInterface::initController()
{
    const tsTempCtrlDefaults defaults = defaultsFor(meType);
    QUOR_DEBUG(1) << "tcTempCtrlInterface::initController group" << defaults.mpGroup;
    tpSettings settings = getSettings();
    settings->beginGroup(defaults.mpGroup);
    mbEnabled = settings->value("enabled", defaults.mbEnabled).toBool();
    if (!mbEnabled)
        return;
    const QString initFile = settings->value("ControllerInitFile", QString()).toString();
    if (!initFile.isEmpty())
        writeControllerInitFile(initFile);
    setTemp(settings->value("SetTemp", defaults.mdSetTemp).toDouble());
    setPropBW(settings->value("PID-P", defaults.mdP).toDouble());
    setIntGain(settings->value("PID-I", defaults.mdI).toDouble());
    setDevGain(settings->value("PID-D", defaults.mdD).toDouble());
    setSwitchVolt(settings->value("SwitchVoltage", defaults.mdSwitchVolt).toDouble());
    const QByteArray normal = settings->value("NormalStatus", "10").toString().trimmed().toLatin1();
    mnNormalStatus = int(std::strtol(normal.constData(), nullptr, 0));
    settings->endGroup();
    if (mnPortResult == tcSerialPort::eOpenOk) {
        mpWorker->resetFailures();
        mpPollTimer->start(kPollPeriodMs);
    }
}

QString tcTempCtrlInterface::buildFrame(const char* apCmd, int anValue)
{
    const QString body = QString("00%1%2").arg(QString::fromLatin1(apCmd)).arg(uint32_t(anValue), 8, 16, QChar('0'));
    const QByteArray bytes = body.toLatin1();
    int sum = 0;
    for (int i = 0; i < bytes.size() && i < 12; ++i)
        sum += uchar(bytes[i]);
    return QString("*%1%2\r").arg(body).arg(sum & 0xff, 2, 16, QChar('0'));
}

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
    closePort();
    emit sig_updateTempCtrl_status(meType);
}

int tcTempCtrlInterface::readCmd(const char* apCmd)
{
    int value = 0;
    return transact(apCmd, value) ? value : 0;
}

bool tcTempCtrlInterface::writeCmd(const char* apCmd, int anValue)
{
    const tcTempCtrlWorker::tsExchange result = onWorker([this, apCmd, anValue] { return mpWorker->writeCmd(apCmd, anValue); });
    afterExchange(result.mbClosed);
    return result.mbValid;
}

bool tcTempCtrlInterface::setScaled(const char* apCmd, const char* apName, double adValue, double adScale)
{
    const double scaled = std::round(adValue * adScale);
    if (!std::isfinite(scaled) || scaled > std::numeric_limits<int32_t>::max()
        || scaled < std::numeric_limits<int32_t>::min()) {
        qWarning() << "tcTempCtrlInterface::setScaled" << apName << "value out of range" << adValue;
        return false;
    }
    QUOR_DEBUG(1) << apName << adValue;
    return writeCmd(apCmd, int(scaled));
}

double tcTempCtrlInterface::getScaled(const char* apCmd, const char* apName, double adScale)
{
    const double value = readCmd(apCmd) / adScale;
    QUOR_DEBUG(1) << apName << value;
    return value;
}

bool tcTempCtrlInterface::setTemp(double adCelsius) { return setScaled("10", "setTemp", adCelsius, 100.0); }
double tcTempCtrlInterface::getTemp() { return getScaled("40", "getTemp", 100.0); }
bool tcTempCtrlInterface::setPropBW(double adValue) { return setScaled("11", "setPropBW", adValue, 100.0); }
double tcTempCtrlInterface::getPropBW() { return getScaled("41", "getPropBW", 100.0); }
bool tcTempCtrlInterface::setIntGain(double adValue) { return setScaled("12", "setIntGain", adValue, 100.0); }
double tcTempCtrlInterface::getIntGain() { return getScaled("42", "getIntGain", 100.0); }
bool tcTempCtrlInterface::setDevGain(double adValue) { return setScaled("13", "setDevGain", adValue, 100.0); }
double tcTempCtrlInterface::getDevGain() { return getScaled("43", "getDevGain", 100.0); }
bool tcTempCtrlInterface::setSwitchVolt(double adVolts) { return setScaled("16", "setSwitchVolt", adVolts, 1000.0); }
double tcTempCtrlInterface::getSwitchVolt() { return getScaled("46", "getSwitchVolt", 1000.0); }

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

double tcTempCtrlInterface::temperature() const { return mnRawTemp / mdTempDivisor; }
double tcTempCtrlInterface::outputPercent() const { return mnRawOutput / mdOutputDivisor; }
double tcTempCtrlInterface::voltage() const { return mnRawInput / mdInputDivisor; }
int tcTempCtrlInterface::alarmStatus() const { return mnAlarmWord & ~mnNormalStatus; }

void tcTempCtrlInterface::slot_timeout()
{
    applyPoll(onWorker([this] { return mpWorker->poll(); }));
}

// A timer tick: one poll at a time runs on the controller's thread; its result comes back here.
void tcTempCtrlInterface::startPoll()
{
    if (mbPollPending)
        return;
    mbPollPending = true;
    const quint64 generation = mnGeneration;
    QMetaObject::invokeMethod(mpWorker, [this, generation] {
        const tcTempCtrlWorker::tsPoll poll = mpWorker->poll();
        QMetaObject::invokeMethod(this, [this, poll, generation] { finishPoll(poll, generation); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void tcTempCtrlInterface::finishPoll(const tcTempCtrlWorker::tsPoll& arPoll, quint64 anGeneration)
{
    mbPollPending = false;
    if (anGeneration == mnGeneration) // else the port was closed or changed meanwhile
        applyPoll(arPoll);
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
    if (alarm.mbValid && alarm.mnValue != mnAlarmWord) {
        mnAlarmWord = alarm.mnValue;
        if (alarm.mnValue != mnNormalStatus) {
            message = QString("ALARM %1").arg(alarm.mnValue, 4, 16, QChar(' '));
            code = tcDeviceStatus::eAlarm;
        }
    }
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
    if (!mbEnabled)
        return QString("%1 disabled").arg(tempCtrlTypeName(meType));
    if (mnPortResult != tcSerialPort::eOpenOk)
        return portErrorText();
    const int alarm = alarmStatus();
    const QString suffix = alarm != 0 ? QString(" -- ALARM 0x%1").arg(alarm, 2, 16, QChar('0')) : QString();
    return tr("T=%1%2C Out=%3%%4")
        .arg(QString::number(temperature(), 'g', 6), QString(QChar(0x00B0)),
             QString::number(int(outputPercent())), suffix);
}

QString tcTempCtrlInterface::portErrorText() const
{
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
    QFile file(arPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith("[InitializationSettings]") || line.startsWith("#"))
            continue;
        const QStringList parts = line.split('=');
        bool valueOk = false;
        const QString code = parts.value(0).trimmed().toLower();
        const int value = parts.value(1).trimmed().toInt(&valueOk, 10);
        const QByteArray codeBytes = code.toLatin1();
        if (parts.size() == 2 && valueOk && tcTempCtrlWorker::isCommandCode(codeBytes.constData())) {
            writeCmd(codeBytes.constData(), value);
        } else if (line.trimmed().isEmpty()) {
            QUOR_DEBUG(1) << "tcTempCtrlInterface::writeControllerInitFile malformed line" << line;
        } else {
            qWarning() << "tcTempCtrlInterface::writeControllerInitFile malformed line" << line << "in" << arPath;
        }
    }
}

void tcTempCtrlInterface::saveRegistersToFile(const QString& arPath)
{
    QSettings ini(arPath, QSettings::IniFormat);
    if (!ini.isWritable()) {
        qWarning() << "tcTempCtrlInterface::saveRegistersToFile" << "cannot write" << arPath;
        return;
    }
    ini.beginGroup(kDumpGroup);
    ini.remove(QString());
    int failed = 0;
    for (const auto& pair : dumpRegisters()) {
        int value = 0;
        if (transact(pair.first.toLatin1().constData(), value))
            ini.setValue(pair.second, value);
        else
            ++failed;
    }
    ini.endGroup();
    ini.sync();
    // A register that could not be read is left out, so replaying the dump
    // never writes a value the controller did not report.
    if (failed > 0)
        qWarning() << "tcTempCtrlInterface::saveRegistersToFile" << failed << "registers could not be read";
}
