#ifndef TCOTGINTERFACE_H
#define TCOTGINTERFACE_H

#include <mutex>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include "tcQuorDevice.h"
#include "tcWendaroLibrary.h"
#include "tpDataOtg.h"
#include "wendaro.h"

class QFile;
class QTimerEvent;

// The device interface of the optical thickness gauge: owns the process's one instance of
// the gauge library, connects on a pool thread, turns every scan into a tpDataOtg, records
// scans to a file and plays them back from one.
//
// Threads: the object lives in the GUI thread; the library calls its callbacks on its own
// threads, which only copy data, write the record file under mcLock and emit signals.
class tcOTGInterface : public tcQuorDevice
{
    Q_OBJECT

public:
    // Playback periods: the base one and the limits of setPlaybackSpeed.
    static const int cnBasePlaybackIntervalMs;
    static const int cnLongestPlaybackIntervalMs;
    static const int cnShortestPlaybackIntervalMs;
    // Every entry of a record file: a magic number, the record length, the record.
    static const qint32 cnRecordMagic;
    static const qint32 cnRecordLength;
    static const int cnEntryLength;

    static tcOTGInterface* instance();
    // The instance when one exists, else null (never makes one).
    static tcOTGInterface* existingInstance();
    // Deletes the instance now: stream stopped, files closed, the gauge library's instance
    // destroyed and its threads joined. The next instance() makes a new one.
    static void release();
    ~tcOTGInterface() override;

    QWidget* createControlsWidget(QWidget* apParent) override;
    tcSettingsWidget* createSettingsWidget(bool abEditable, QWidget* apParent) override;
    QString statusText() override;

    void ConnectTCP(const QString& arHost, ushort anPort);
    bool isConnected() const;
    int StartOTG(ushort anChannelMask, int anChannelView);
    int StopOTG();
    void setSLED(bool abOn);
    void setTracer(bool abOn);
    void setChannelGain(int anChannel, float anGain);
    QString address() const;
    ushort port() const;
    // The address of the latest connection attempt (made or waiting for the one under way).
    QString targetHost() const { return mcTargetHost; }
    ushort targetPort() const { return mnTargetPort; }
    void setConnected(bool abConnected);
    bool isConnecting() const { return mbConnecting.load(); }
    bool isGaugeReady() const { return mbGaugeReady.load(); }

    // Recording and playback.
    void setRecordFile(const QString& arName);
    void closeRecordFile();
    void setPlaybackFile(const QString& arName);
    void closePlaybackFile();
    void setPlaybackSpeed(int anFactor);
    int playbackInterval() const { return mnPlaybackInterval; }
    void setLoop(bool abLoop) { mbLoop = abLoop; }
    bool loop() const { return mbLoop; }
    bool isRecording() const;
    bool isPlaybackOpen() const { return mpPlaybackFile != nullptr; }
    // Records are being played: the stream was started on an open playback file and has
    // neither been stopped nor reached the file's end.
    bool isPlaying() const { return mnPlaybackTimer >= 0; }
    void playOTGData();
    // Why a file cannot be played back (empty when it can): it cannot be read, is empty, does
    // not begin with a record, has a damaged record, or ends in the middle of one.
    static QString recordingProblem(const QString& arName);

signals:
    // Every record, from the gauge or played back, announced on the interface's own thread.
    void otg_data_available(tpDataOtg apData);
    void connected(bool abConnected);
    void otgStarted();
    void otgStopped();
    void playbackSpeed(int anFactor);
    // Playback has ended at the end of the file (or at an entry that is no record); the file
    // is closed.
    void playbackEnded();

protected:
    void timerEvent(QTimerEvent* apEvent) override;

private:
    friend class tcOTGConnector;

    tcOTGInterface();
    void createLibraryInstance();
    void destroyLibraryInstance();
    void registerCallbacks();
    void setConnecting(bool abConnecting) { mbConnecting.store(abConnecting); }
    void startWaitingAttempt();
    void replaceLibraryInstance();
    int openTcp(const QByteArray& arHost, ushort anPort);
    QString libraryVersion();
    QString unitInfoText();
    void appendToRecordFile(const CLOtgData& arRecord);
    void closeRecordFileLocked();
    bool readPlaybackEntry(CLOtgData& arRecord);
    void stopPlayback();
    void stopPlaybackTimer();
    static void destroyInstance();

    // Library callbacks (library threads).
    static void onLibraryDebug(void* apUser, int anLevel, const char* apText);
    static void onLibraryError(void* apUser, const char* apText);
    static void onTcpConnected(void* apUser);
    static void onTcpDisconnected(void* apUser, const char* apReason);
    static void onUnitInfo(void* apUser, const CLUnitInfo* apInfo);
    static void onCommunicationsConfig(void* apUser, const CLCommInfo* apInfo);
    static void onOtgOpInfo(void* apUser, const CLOtgOpInfo* apInfo);
    static void otg_data_CB(void* apUser, const CLOtgData* apData);

    tcWendaroLibrary mcLibrary;
    CLHandle mpHandle = nullptr;
    // Why the gauge library could not be loaded (empty when it was).
    QString mcLibraryProblem;
    CLUnitInfo mcUnitInfo;
    std::atomic<bool> mbGaugeReady { false };
    quint32 mnGaugeAddress = 0;
    quint16 mnGaugePort = 0;
    std::atomic<bool> mbConnecting { false };
    // GUI thread only: the address asked for last, and an attempt that waits for the one under way.
    QString mcTargetHost;
    ushort mnTargetPort = 0;
    bool mbAttemptWaiting = false;
    // The address this library instance was last asked to open: the instance keeps one
    // connection (and reconnects it by itself), so another address needs a fresh instance.
    QString mcOpenedHost;
    ushort mnOpenedPort = 0;
    int mnAttemptTimer = -1;
    // Runs the connection attempts: a pool of its own, so that long-running workers on the
    // global pool cannot hold the gauge's connection back, and so that it can be joined.
    QThreadPool mcConnectorPool;
    std::atomic<bool> mbSLEDOn { false };
    // Guards the unit info, the gauge address and port, and the record file.
    mutable std::mutex mcLock;

    std::unique_ptr<QFile> mpRecordFile;
    qint64 mnRecordFileSize = 0;
    std::unique_ptr<QFile> mpPlaybackFile;
    bool mbLoop = false;
    int mnPlaybackInterval;
    int mnPlaybackTimer = -1;
};

#endif // TCOTGINTERFACE_H
