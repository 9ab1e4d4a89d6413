/*
 * Drives the gauge through a library loaded at run time and hands its records to the program as
 * otg_data_available signals. Connection attempts run on a one-thread pool and data arrives in
 * callbacks on the library's threads, while timers and playback run in the interface's own thread.
 * mcLock guards what these threads share: the unit information, the gauge's address and the
 * recording file. A recording is a row of entries that playback later reads back on a timer, in
 * place of the live gauge. Without a library instance mpHandle is null, and commands then do
 * nothing or return -1.
 */
#include "tcOTGInterface.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QTimerEvent>
#include <QtEndian>
#include <cstring>

#include "tcOTGConnector.h"
#include "tnThreadSanitizer.h"

// Milliseconds between two played records: 50 at normal speed and 50 / 5 = 10 at the fastest.
const int tcOTGInterface::cnBasePlaybackIntervalMs = 50;
const int tcOTGInterface::cnLongestPlaybackIntervalMs = tcOTGInterface::cnBasePlaybackIntervalMs;
const int tcOTGInterface::cnShortestPlaybackIntervalMs = static_cast<int>(tcOTGInterface::cnBasePlaybackIntervalMs / 5.0);
// Each entry starts with this number and the record length, 4 bytes each, which make up the 8 in
// cnEntryLength. Playback and recordingProblem() compare both, so a change in the size of
// CLOtgData makes earlier recordings unreadable.
const qint32 tcOTGInterface::cnRecordMagic = static_cast<qint32>(0xFEED0DABu);
const qint32 tcOTGInterface::cnRecordLength = static_cast<qint32>(sizeof(CLOtgData));
const int tcOTGInterface::cnEntryLength = 8 + static_cast<int>(sizeof(CLOtgData));

namespace
{
    // The process-wide interface; the library's callbacks reach it through this pointer.
    std::atomic<tcOTGInterface*> gpInstance { nullptr };

    const int cnVersionBufferLength = 40;

    // A fixed-size text field of a device record, cut at its end when it has no terminator.
    QString deviceText(const char* apText, int anSize)
    {
        // qstrnlen stops at the terminator or at the field's size, whichever comes first. The text
        // is escaped because it is put into status text written as HTML.
        return QString::fromLatin1(apText, static_cast<int>(qstrnlen(apText, static_cast<uint>(anSize)))).toHtmlEscaped();
    }
}

// ---- construction and destruction ---------------------------------------------------------

tcOTGInterface* tcOTGInterface::instance()
{
    // The post routine stays registered after release(), so it is added only once even if the
    // interface is made again.
    static bool lbCleanupAdded = false;
    if (!gpInstance.load())
    {
        // The result is not stored here, because the constructor puts itself into gpInstance.
        new tcOTGInterface();
        if (!lbCleanupAdded)
        {
            // The library's threads must be gone before the application object is.
            qAddPostRoutine(&tcOTGInterface::destroyInstance);
            lbCleanupAdded = true;
        }
    }
    return gpInstance.load();
}

// Deleting null does nothing, so this may run again after the interface has gone; the destructor
// clears gpInstance.
void tcOTGInterface::destroyInstance()
{
    delete gpInstance.load();
}

tcOTGInterface* tcOTGInterface::existingInstance()
{
    return gpInstance.load();
}

void tcOTGInterface::release()
{
    destroyInstance();
}

tcOTGInterface::tcOTGInterface()
    : tcQuorDevice("OTG", nullptr)
    , mnPlaybackInterval(cnBasePlaybackIntervalMs)
{
    std::memset(&mcUnitInfo, 0, sizeof(mcUnitInfo));
    // One thread, so that two attempts cannot use the library instance at once.
    mcConnectorPool.setMaxThreadCount(1);
    qRegisterMetaType<tpDataOtg>("tpDataOtg");
    // Stored before the library instance is made, since the callbacks find the interface only
    // through this pointer.
    gpInstance.store(this);
    createLibraryInstance();
}

tcOTGInterface::~tcOTGInterface()
{
    // A connection attempt uses the library instance: it must end before the instance does.
    mcConnectorPool.waitForDone();
    // The stream is still running here; a record that arrives after this finds no file and is not
    // written.
    closeRecordFile();
    closePlaybackFile();
    if (mpHandle)
    {
        mcLibrary.mpStopOtgData(mpHandle);
    }
    emit otgStopped();
    // The library's threads are joined while the object is still whole, and gpInstance is cleared
    // only afterwards, so callbacks running until then still find the interface.
    destroyLibraryInstance();
    tcOTGInterface* lpThis = this;
    gpInstance.compare_exchange_strong(lpThis, nullptr);
}

// Also used when the address changes, hence the old instance goes first. If loading or creation
// fails, mpHandle stays null.
void tcOTGInterface::createLibraryInstance()
{
    destroyLibraryInstance();
    if (!mcLibrary.load())
    {
        // Said at every connection attempt: a disabled gauge or playback needs no library.
        mcLibraryProblem = tr("Gauge library %1 not found: the gauge cannot connect (%2)")
                               .arg(QString::fromLatin1(tcWendaroLibrary::cFileName), mcLibrary.errorString());
        return;
    }
    mpHandle = mcLibrary.mpCreateInstance();
    if (!mpHandle)
    {
        qWarning() << "tcOTGInterface::createLibraryInstance" << "the gauge library made no instance";
        return;
    }
    registerCallbacks();
}

void tcOTGInterface::destroyLibraryInstance()
{
    if (mpHandle)
    {
        // Joins the library's threads: no callback runs after this.
        mcLibrary.mpDestroyInstance(mpHandle);
        mpHandle = nullptr;
    }
    // Cleared after the join, because a unit information callback still running could have set it
    // again.
    mbGaugeReady.store(false);
}

void tcOTGInterface::registerCallbacks()
{
    CLCallbacks lcTable;
    std::memset(&lcTable, 0, sizeof(lcTable));
    lcTable.size = sizeof(CLCallbacks);
    lcTable.version = CL_CALLBACKS_VERSION;
    lcTable.log = &tcOTGInterface::onLibraryDebug;
    lcTable.error = &tcOTGInterface::onLibraryError;
    lcTable.connected = &tcOTGInterface::onTcpConnected;
    lcTable.disconnected = &tcOTGInterface::onTcpDisconnected;
    lcTable.unitInfo = &tcOTGInterface::onUnitInfo;
    lcTable.commInfo = &tcOTGInterface::onCommunicationsConfig;
    lcTable.otgOpInfo = &tcOTGInterface::onOtgOpInfo;
    lcTable.otgData = &tcOTGInterface::otg_data_CB;
    // Zero means accepted. The callbacks ignore the context pointer passed here and use gpInstance
    // instead.
    if (mcLibrary.mpRegisterCallbacks(mpHandle, this, &lcTable) != 0)
    {
        qWarning() << "tcOTGInterface::registerCallbacks" << "the gauge library refused the callback table";
    }
}

// ---- device operations ----------------------------------------------------------------------

QWidget* tcOTGInterface::createControlsWidget(QWidget*)
{
    return nullptr;
}

tcSettingsWidget* tcOTGInterface::createSettingsWidget(bool, QWidget*)
{
    return nullptr;
}

QString tcOTGInterface::statusText()
{
    QString lcText = tr("<br>Wendaro OTG DLL Version %1").arg(libraryVersion());
    // The flag is set when the unit information arrives, so an open TCP connection still shows as
    // not connected until then.
    if (mbGaugeReady.load())
    {
        lcText += unitInfoText();
    }
    else
    {
        lcText += tr("<br>Not connected");
    }
    return lcText;
}

QString tcOTGInterface::libraryVersion()
{
    if (!mcLibrary.isLoaded())
    {
        return QString();
    }
    char lvBuffer[cnVersionBufferLength + 1];
    std::memset(lvBuffer, 0, sizeof(lvBuffer));
    const int lnLength = mcLibrary.mpGetDllVersion(lvBuffer, cnVersionBufferLength);
    if (lnLength > cnVersionBufferLength)
    {
        qDebug("Length Check Error!\n");
    }
    // The text is what the library wrote, never more than the buffer holds.
    const int lnUsed = qBound(0, lnLength, cnVersionBufferLength);
    // A negative length gives an empty text, and a length of 50 is cut to 40.
    return deviceText(lvBuffer, lnUsed);
}

QString tcOTGInterface::unitInfoText()
{
    // onUnitInfo() overwrites the record on a library thread, so it is read under the same lock.
    std::lock_guard<std::mutex> lcLock(mcLock);
    return tr("<br>Device Model: %1<br>Device Serial No: %2<br>Instrument FW Version: %3"
              "<br>Instrument ARM Version: %4<br>Instrument DSP Version: %5")
        .arg(deviceText(mcUnitInfo.model, sizeof(mcUnitInfo.model)))
        .arg(mcUnitInfo.serial_number)
        .arg(deviceText(mcUnitInfo.firmware_version, sizeof(mcUnitInfo.firmware_version)))
        .arg(deviceText(mcUnitInfo.arm_version, sizeof(mcUnitInfo.arm_version)))
        .arg(deviceText(mcUnitInfo.dsp_version, sizeof(mcUnitInfo.dsp_version)));
}

// ---- connection and commands -----------------------------------------------------------------

void tcOTGInterface::ConnectTCP(const QString& arHost, ushort anPort)
{
    if (!mcLibraryProblem.isEmpty())
    {
        // Every attempt says why the gauge never connects: the status light and the log.
        qWarning().noquote() << "tcOTGInterface:" << mcLibraryProblem;
        emit status(tcDeviceStatus::eAlarm, mcLibraryProblem);
        return;
    }
    if (mbConnecting.load())
    {
        // An attempt to another address follows the one under way instead of being lost.
        if (arHost == mcTargetHost && anPort == mnTargetPort)
        {
            return;
        }
        // The latest request wins: with A under way, asking for B and then C leaves only C
        // waiting, and it is started once A has ended.
        mcTargetHost = arHost;
        mnTargetPort = anPort;
        mbAttemptWaiting = true;
        if (mnAttemptTimer < 0)
        {
            mnAttemptTimer = startTimer(50);
        }
        return;
    }
    mcTargetHost = arHost;
    mnTargetPort = anPort;
    mbAttemptWaiting = false;
    // A repeated attempt to the same address keeps the instance; only another address or port
    // replaces it.
    if (!mcOpenedHost.isEmpty() && (arHost != mcOpenedHost || anPort != mnOpenedPort))
    {
        replaceLibraryInstance();
    }
    mcOpenedHost = arHost;
    mnOpenedPort = anPort;
    emit debug(QStringLiteral("Connecting to %1 / %2").arg(arHost).arg(anPort));
    // The connector's constructor marks the interface as connecting on this thread, so a second
    // call already finds it busy before the pool has started the first.
    auto* lpConnector = new tcOTGConnector(this, arHost, anPort);
    tnThreadSanitizer::release(lpConnector);
    mcConnectorPool.start(lpConnector);
}

// Leaves the connection to the old address: the stream is stopped and the instance destroyed
// (its threads joined), and a new one takes the callbacks.
void tcOTGInterface::replaceLibraryInstance()
{
    // Reached only while no attempt is under way, since ConnectTCP() returns earlier otherwise.
    // The pool thread could still be using the instance that is destroyed here.
    emit debug(QStringLiteral("Closing the connection to %1 / %2").arg(mcOpenedHost).arg(mnOpenedPort));
    if (mpHandle)
    {
        mcLibrary.mpStopOtgData(mpHandle);
    }
    createLibraryInstance();
}

void tcOTGInterface::startWaitingAttempt()
{
    // Still busy: the timer keeps running and asks again about 50 ms later.
    if (mbConnecting.load())
    {
        return;
    }
    killTimer(mnAttemptTimer);
    // Back to -1, so that a later waiting request can start a new timer.
    mnAttemptTimer = -1;
    if (mbAttemptWaiting)
    {
        mbAttemptWaiting = false;
        ConnectTCP(mcTargetHost, mnTargetPort);
    }
}

// Blocks until the library has finished the attempt, so it runs on the connector's pool thread.
// Gives 0 on success, -1 without an instance and otherwise the library's own result.
int tcOTGInterface::openTcp(const QByteArray& arHost, ushort anPort)
{
    if (!mpHandle)
    {
        return -1;
    }
    const int lnResult = mcLibrary.mpOpenTCPDevice(mpHandle, arHost.constData(), anPort);
    if (lnResult == 0)
    {
        // onCommunicationsConfig() takes the answer, which address() and port() then report.
        mcLibrary.mpReqCfgCommunications(mpHandle);
    }
    return lnResult;
}

bool tcOTGInterface::isConnected() const
{
    return mpHandle && mcLibrary.mpIsTCPConnected(mpHandle) == 1;
}

int tcOTGInterface::StartOTG(ushort anChannelMask, int anChannelView)
{
    QUOR_DEBUG(1) << "tcOTGInterface::StartOTG" << "chmask" << anChannelMask << "cview" << anChannelView;
    // An open playback file takes the place of the gauge: mask and view are not used and no
    // command is sent.
    if (mpPlaybackFile)
    {
        QUOR_DEBUG(0) << "STARTING OTG PLAYBACK from " << mpPlaybackFile->fileName();
        // A second start must end the earlier timer, or its id would be lost and it could no
        // longer be stopped.
        if (mnPlaybackTimer >= 0)
        {
            killTimer(mnPlaybackTimer);
        }
        mnPlaybackTimer = startTimer(mnPlaybackInterval, Qt::CoarseTimer);
        emit otgStarted();
        return 0;
    }
    const int lnResult = mpHandle ? mcLibrary.mpStartOtgData(mpHandle, anChannelMask, static_cast<uint16_t>(anChannelView)) : -1;
    emit otgStarted();
    return lnResult;
}

// The playback file stays open at its position, so the next StartOTG() goes on with the record
// after the last one played.
int tcOTGInterface::StopOTG()
{
    // A playback stops with the stream: nothing is played until the next start.
    stopPlaybackTimer();
    const int lnResult = mpHandle ? mcLibrary.mpStopOtgData(mpHandle) : -1;
    emit otgStopped();
    return lnResult;
}

void tcOTGInterface::setSLED(bool abOn)
{
    if (mpHandle && mbGaugeReady.load())
    {
        mcLibrary.mpSetSLED(mpHandle, abOn ? 1 : 0);
    }
    // Remembered even without a gauge, because timerEvent() plays records only while this is set.
    mbSLEDOn.store(abOn);
}

// Unlike the SLED state, a request made before the gauge is ready is dropped and not remembered.
void tcOTGInterface::setTracer(bool abOn)
{
    if (mpHandle && mbGaugeReady.load())
    {
        mcLibrary.mpSetTracer(mpHandle, abOn ? 1 : 0);
    }
}

void tcOTGInterface::setChannelGain(int anChannel, float anGain)
{
    if (!mpHandle || !mbGaugeReady.load())
    {
        return;
    }
    CLOtgChGain lcGain;
    std::memset(&lcGain, 0, sizeof(lcGain));
    lcGain.size = sizeof(CLOtgChGain);
    // The channel must fit 16 bits, since the cast keeps only the low ones.
    lcGain.channel = static_cast<uint16_t>(anChannel);
    lcGain.flag = 0;
    lcGain.gain = anGain;
    mcLibrary.mpSetCfgOTGChGain(mpHandle, &lcGain);
}

QString tcOTGInterface::address() const
{
    std::lock_guard<std::mutex> lcLock(mcLock);
    return QHostAddress(mnGaugeAddress).toString();
}

ushort tcOTGInterface::port() const
{
    std::lock_guard<std::mutex> lcLock(mcLock);
    return mnGaugePort;
}

void tcOTGInterface::setConnected(bool abConnected)
{
    QUOR_DEBUG(1) << "tcOTGInterface::setConnected" << abConnected;
    emit connected(abConnected);
}

// ---- library callbacks (library threads) ------------------------------------------------------

void tcOTGInterface::onLibraryDebug(void*, int32_t, const char* apText)
{
    tcOTGInterface* lpThis = gpInstance.load();
    if (lpThis && apText)
    {
        // The text is copied into a QString, so nothing depends on the library's buffer after the
        // return.
        emit lpThis->debug(QString::fromLocal8Bit(apText));
    }
}

void tcOTGInterface::onLibraryError(void*, const char* apText)
{
    tcOTGInterface* lpThis = gpInstance.load();
    if (lpThis && apText)
    {
        emit lpThis->error(QString::fromLocal8Bit(apText));
    }
}

void tcOTGInterface::onTcpConnected(void*)
{
    tcOTGInterface* lpThis = gpInstance.load();
    if (!lpThis)
    {
        return;
    }
    if (lpThis->mpHandle)
    {
        // The gauge counts as ready only once onUnitInfo() has been called, so connected(true) can
        // be seen while statusText() still says otherwise.
        lpThis->mcLibrary.mpReqCfgUnitInfo(lpThis->mpHandle);
    }
    lpThis->setConnected(true);
}

void tcOTGInterface::onTcpDisconnected(void*, const char*)
{
    tcOTGInterface* lpThis = gpInstance.load();
    if (!lpThis)
    {
        return;
    }
    // Cleared before the signal, so a receiver that asks for the status already sees the gauge as
    // gone.
    lpThis->mbGaugeReady.store(false);
    lpThis->setConnected(false);
}

void tcOTGInterface::onUnitInfo(void*, const CLUnitInfo* apInfo)
{
    tcOTGInterface* lpThis = gpInstance.load();
    if (!lpThis || !apInfo)
    {
        return;
    }
    std::lock_guard<std::mutex> lcLock(lpThis->mcLock);
    // Set while the lock is held: a reader that sees the flag must wait in unitInfoText() until
    // the record below has been copied.
    lpThis->mbGaugeReady.store(true);
    std::memcpy(&lpThis->mcUnitInfo, apInfo, sizeof(CLUnitInfo));
}

void tcOTGInterface::onCommunicationsConfig(void*, const CLCommInfo* apInfo)
{
    tcOTGInterface* lpThis = gpInstance.load();
    if (!lpThis || !apInfo)
    {
        return;
    }
    std::lock_guard<std::mutex> lcLock(lpThis->mcLock);
    lpThis->mnGaugePort = apInfo->port;
    lpThis->mnGaugeAddress = apInfo->ip_address;
}

void tcOTGInterface::onOtgOpInfo(void*, const CLOtgOpInfo*)
{
}

void tcOTGInterface::otg_data_CB(void*, const CLOtgData* apData)
{
    tcOTGInterface* lpThis = gpInstance.load();
    if (!lpThis || !apData)
    {
        return;
    }
    // The receivers get the record after this callback has returned, so the library's data is
    // copied once and that copy is shared.
    tpDataOtg lpRecord(new CLOtgData(*apData));
    // Written on the library's thread before the record is queued, so a busy event loop does not
    // hold up the recording.
    lpThis->appendToRecordFile(*lpRecord);
    QUOR_DEBUG_OF(*lpThis, 2) << "tcOTGInterface::otg_data_CB" << "Scan" << lpRecord->scan_index;
    // Announced from the interface's own thread, in the order the gauge sent the records: the
    // record travels in a marked functor rather than as a queued signal's argument copy.
    QMetaObject::invokeMethod(
        lpThis, tnThreadSanitizer::handOver([lpThis, lpRecord] { emit lpThis->otg_data_available(lpRecord); }),
        Qt::QueuedConnection);
}

// ---- recording --------------------------------------------------------------------------------

void tcOTGInterface::setRecordFile(const QString& arName)
{
    // Filled under the lock but emitted after its release: a receiver called directly may ask
    // isRecording(), which would block on a mutex its own thread holds.
    QString lcError;
    {
        std::lock_guard<std::mutex> lcLock(mcLock);
        closeRecordFileLocked();
        if (arName.isEmpty())
        {
            return;
        }
        // Unbuffered, so that every entry reaches the file in one write and a failure shows at once.
        std::unique_ptr<QFile> lpFile(new QFile(arName));
        // Append keeps the entries already in the file, so an earlier recording is continued.
        if (lpFile->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        {
            // The length up to which the file is whole; a failed write is cut back to it.
            mnRecordFileSize = lpFile->size();
            mpRecordFile = std::move(lpFile);
            QUOR_DEBUG(1) << "set recording file" << arName;
            return;
        }
        lcError = QStringLiteral("%1 : %2 %3").arg(QStringLiteral("tcOTGInterface::setRecordFile"), arName, lpFile->errorString());
    }
    qWarning().noquote() << lcError;
    emit error(lcError);
}

void tcOTGInterface::closeRecordFile()
{
    std::lock_guard<std::mutex> lcLock(mcLock);
    closeRecordFileLocked();
}

bool tcOTGInterface::isRecording() const
{
    std::lock_guard<std::mutex> lcLock(mcLock);
    return mpRecordFile != nullptr;
}

// The caller must hold mcLock. Code that already has it must call this and not closeRecordFile(),
// because one thread cannot lock the mutex twice.
void tcOTGInterface::closeRecordFileLocked()
{
    if (!mpRecordFile)
    {
        return;
    }
    QUOR_DEBUG(1) << "closing recording file" << mpRecordFile->fileName();
    mpRecordFile->close();
    mpRecordFile.reset();
    mnRecordFileSize = 0;
}

// Appends one entry (magic, length, record) in a single write. A write that fails or stops
// short (a full disk) is cut back off the file, reported, and ends the recording, so the
// file never holds a torn entry.
void tcOTGInterface::appendToRecordFile(const CLOtgData& arRecord)
{
    QString lcError;
    {
        std::lock_guard<std::mutex> lcLock(mcLock);
        if (!mpRecordFile)
        {
            return;
        }
        // Bytes 0 to 3 hold the magic number, 4 to 7 the record length, and the record follows
        // from byte 8.
        char lvEntry[8 + sizeof(CLOtgData)];
        // The header is little-endian on every machine, while the record is stored as it lies in
        // memory.
        qToLittleEndian<qint32>(cnRecordMagic, lvEntry);
        qToLittleEndian<qint32>(cnRecordLength, lvEntry + 4);
        std::memcpy(lvEntry + 8, &arRecord, sizeof(CLOtgData));
        const qint64 lnWritten = mpRecordFile->write(lvEntry, cnEntryLength);
        if (lnWritten == cnEntryLength)
        {
            mnRecordFileSize += cnEntryLength;
            return;
        }
        // A short write may come without an error code; the byte counts then serve as the reason.
        const QString lcReason = mpRecordFile->error() != QFileDevice::NoError
            ? mpRecordFile->errorString()
            : tr("%1 of %2 bytes written").arg(lnWritten).arg(cnEntryLength);
        lcError = tr("Write error on recording file %1: %2; recording stopped").arg(mpRecordFile->fileName(), lcReason);
        // A result of -1 means that no bytes were counted as written, so only a partial entry is
        // cut off.
        if (lnWritten > 0)
        {
            mpRecordFile->resize(mnRecordFileSize);
        }
        closeRecordFileLocked();
    }
    qWarning().noquote() << "tcOTGInterface::appendToRecordFile" << lcError;
    emit error(lcError);
}

// ---- playback ---------------------------------------------------------------------------------

void tcOTGInterface::setPlaybackFile(const QString& arName)
{
    // The old file goes first. If the new one cannot be opened, there is no playback file and
    // StartOTG() addresses the gauge.
    closePlaybackFile();
    if (arName.isEmpty())
    {
        return;
    }
    std::unique_ptr<QFile> lpFile(new QFile(arName));
    if (!lpFile->open(QIODevice::ReadOnly))
    {
        const QString lcError = QStringLiteral("%1 : %2 %3").arg(QStringLiteral("tcOTGInterface::setPlaybackFile"), arName, lpFile->errorString());
        qWarning().noquote() << lcError;
        emit error(lcError);
        return;
    }
    mpPlaybackFile = std::move(lpFile);
    QUOR_DEBUG(1) << "set playback file" << arName;
}

void tcOTGInterface::closePlaybackFile()
{
    // A file opened next waits for the stream's start before anything of it plays.
    stopPlaybackTimer();
    if (!mpPlaybackFile)
    {
        return;
    }
    QUOR_DEBUG(1) << "closing playback file" << mpPlaybackFile->fileName();
    mpPlaybackFile->close();
    mpPlaybackFile.reset();
}

void tcOTGInterface::setPlaybackSpeed(int anFactor)
{
    // A factor below 1 would divide by zero or slow playback down: it counts as 1.
    const int lnFactor = qMax(1, anFactor);
    // Whole-number division, then the limits: factor 2 gives 25 ms, 3 gives 16, and 8 gives 6,
    // which is raised to 10.
    const int lnInterval = qBound(cnShortestPlaybackIntervalMs, cnBasePlaybackIntervalMs / lnFactor, cnLongestPlaybackIntervalMs);
    // Factors 5 and 8 both end at 10 ms, so going from one to the other restarts and announces
    // nothing.
    if (lnInterval == mnPlaybackInterval)
    {
        return;
    }
    mnPlaybackInterval = lnInterval;
    emit playbackSpeed(lnFactor);
    // Only a running playback gets a new timer; a stopped one takes the interval at its next
    // start.
    if (mnPlaybackTimer >= 0)
    {
        killTimer(mnPlaybackTimer);
        mnPlaybackTimer = startTimer(mnPlaybackInterval, Qt::CoarseTimer);
    }
}

void tcOTGInterface::timerEvent(QTimerEvent* apEvent)
{
    if (apEvent->timerId() == mnAttemptTimer)
    {
        startWaitingAttempt();
        return;
    }
    if (apEvent->timerId() != mnPlaybackTimer)
    {
        tcQuorDevice::timerEvent(apEvent);
        return;
    }
    // With the SLED off the timer keeps ticking but the file does not advance, so playback resumes
    // where it paused.
    if (mpPlaybackFile && mbSLEDOn.load())
    {
        playOTGData();
    }
}

// Plays one record. At the end of the file (or at a bad entry) a looping playback starts
// again from the beginning within the same tick; otherwise playback ends.
void tcOTGInterface::playOTGData()
{
    if (!mpPlaybackFile)
    {
        return;
    }
    // A new record for each tick, since receivers may keep the shared pointer to an earlier one.
    tpDataOtg lpRecord(new CLOtgData);
    bool lbRead = readPlaybackEntry(*lpRecord);
    // An empty file is still at position 0 and ends at once; after the first whole entry the
    // position is cnRecordLength + 8, which passes. Only one further read follows the rewind, so a
    // file that fails from its beginning cannot loop forever.
    if (!lbRead && mbLoop && mpPlaybackFile->pos() > cnRecordLength)
    {
        mpPlaybackFile->seek(0);
        lbRead = readPlaybackEntry(*lpRecord);
    }
    if (!lbRead)
    {
        stopPlayback();
        return;
    }
    QUOR_DEBUG(2) << "tcOTGInterface::playOTGData" << "Scan" << lpRecord->scan_index;
    emit otg_data_available(lpRecord);
}

// Reads one entry from the current position. False stands for the end of the file as well as for a
// bad entry, and the error signal carries the message in both cases, so a looping playback also
// sends it at each rewind.
bool tcOTGInterface::readPlaybackEntry(CLOtgData& arRecord)
{
    std::memset(&arRecord, 0, sizeof(CLOtgData));
    char lvHeader[8];
    const qint64 lnHeader = mpPlaybackFile->read(lvHeader, sizeof(lvHeader));
    if (lnHeader != static_cast<qint64>(sizeof(lvHeader)) || qFromLittleEndian<qint32>(lvHeader) != cnRecordMagic
        || qFromLittleEndian<qint32>(lvHeader + 4) != cnRecordLength)
    {
        emit error(tr("Playback file %1 finished").arg(mpPlaybackFile->fileName()));
        return false;
    }
    // The bytes go straight into the structure, which works because the length just checked equals
    // its size.
    const qint64 lnBody = mpPlaybackFile->read(reinterpret_cast<char*>(&arRecord), cnRecordLength);
    if (lnBody != cnRecordLength)
    {
        emit error(tr("Read error on playback file %1 [%2 != %3]").arg(mpPlaybackFile->fileName()).arg(lnBody).arg(cnRecordLength));
        return false;
    }
    return true;
}

// Unlike StopOTG() this closes the file, so the next start goes to the gauge unless another file
// is set.
void tcOTGInterface::stopPlayback()
{
    closePlaybackFile();
    if (mpHandle)
    {
        mcLibrary.mpStopOtgData(mpHandle);
    }
    emit otgStopped();
    emit playbackEnded();
}

void tcOTGInterface::stopPlaybackTimer()
{
    if (mnPlaybackTimer < 0)
    {
        return;
    }
    killTimer(mnPlaybackTimer);
    mnPlaybackTimer = -1;
}

// Gives the reason why a file cannot be played, or an empty text when every entry is whole. It
// reads only the headers, through a file object of its own, so a playback under way keeps its
// position.
QString tcOTGInterface::recordingProblem(const QString& arName)
{
    QFile lcFile(arName);
    if (!lcFile.open(QIODevice::ReadOnly))
    {
        return tr("it cannot be opened (%1)").arg(lcFile.errorString());
    }
    const qint64 lnSize = lcFile.size();
    if (lnSize == 0)
    {
        return tr("the file is empty");
    }
    // Every entry: the magic number, the record length, the record.
    qint64 lnRecord = 1;
    // With a size of two entries plus 5 bytes, the third pass has 5 bytes left, too few for a
    // header, and reports that the file ends in record 3.
    for (qint64 lnAt = 0; lnAt < lnSize; lnAt += cnEntryLength, ++lnRecord)
    {
        char lvHeader[8];
        const qint64 lnLeft = lnSize - lnAt;
        const bool lbHeader = lnLeft >= qint64(sizeof(lvHeader)) && lcFile.seek(lnAt)
                              && lcFile.read(lvHeader, sizeof(lvHeader)) == qint64(sizeof(lvHeader));
        const bool lbEntry = lbHeader && qFromLittleEndian<qint32>(lvHeader) == cnRecordMagic
                             && qFromLittleEndian<qint32>(lvHeader + 4) == cnRecordLength;
        // Tested first, so that a file of another kind, or one shorter than a header, is not
        // reported as damaged or cut short.
        if (!lbEntry && lnAt == 0)
        {
            return tr("it does not begin with a gauge record: it is not a gauge recording");
        }
        // A readable header with wrong contents counts as damage; a missing header or a short
        // body, tested next, means that the file ended early.
        if (lbHeader && !lbEntry)
        {
            return tr("record %1 (at byte %2) is damaged").arg(lnRecord).arg(lnAt);
        }
        if (!lbHeader || lnLeft < cnEntryLength)
        {
            return tr("it ends in the middle of record %1: the file was cut short").arg(lnRecord);
        }
    }
    return QString();
}
