/*
 * Keeps the settings of a temperature device and runs its acquisition loop: open the device,
 * retrying until it succeeds, then read, publish and pause until asked to stop. Settings are
 * guarded by one mutex and the run flag's changes by another, so a loop sleeping in pause() does
 * not hold up the setters. The loop fetches settings afresh as it goes, so changes take effect
 * while it runs. arm() has to be called before start(), which does not set the flag itself.
 */
#include "tcTempMonitorData.h"


#include <algorithm>

namespace
{
constexpr int kReconnectPauseMs = 1000;
}

tcTempMonitorData::tcTempMonitorData(const char* apSourceName)
    : QObject(nullptr), tcDebugSource(apSourceName)
{
}

tcTempMonitorData::~tcTempMonitorData() = default;

void tcTempMonitorData::setEnabled(bool abEnabled)
{
    std::lock_guard<std::mutex> lock(mcConfigMutex);
    mbEnabled = abEnabled;
}

bool tcTempMonitorData::isEnabled() const
{
    std::lock_guard<std::mutex> lock(mcConfigMutex);
    return mbEnabled;
}

void tcTempMonitorData::setEnabledChannels(const QList<int>& alChannels)
{
    std::lock_guard<std::mutex> lock(mcConfigMutex);
    mlEnabledChannels = alChannels;
}

// Returns a copy, so the caller can sort or walk it after the lock is released.
QList<int> tcTempMonitorData::enabledChannels() const
{
    std::lock_guard<std::mutex> lock(mcConfigMutex);
    return mlEnabledChannels;
}

void tcTempMonitorData::setChannelTable(const QVector<tcTempChannelCfg>& alTable)
{
    std::lock_guard<std::mutex> lock(mcConfigMutex);
    mvChannels = alTable;
}

QVector<tcTempChannelCfg> tcTempMonitorData::channelTable() const
{
    std::lock_guard<std::mutex> lock(mcConfigMutex);
    return mvChannels;
}

QString tcTempMonitorData::channelLabel(int anChannel) const
{
    std::lock_guard<std::mutex> lock(mcConfigMutex);
    // With duplicate entries for a channel the first one wins, here and in channelOffset().
    for (const tcTempChannelCfg& cfg : mvChannels)
        if (cfg.mnChannel == anChannel)
            return cfg.mcLabel;
    // Channels count from 0 but are shown from 1, so channel 2 without an entry reads "CH: 3".
    return QString("CH: %1").arg(anChannel + 1);
}

float tcTempMonitorData::channelOffset(int anChannel, float anFallback) const
{
    std::lock_guard<std::mutex> lock(mcConfigMutex);
    for (const tcTempChannelCfg& cfg : mvChannels)
        if (cfg.mnChannel == anChannel)
            return cfg.mnOffset;
    return anFallback;
}

void tcTempMonitorData::setUnit(int anUnit)
{
    std::lock_guard<std::mutex> lock(mcConfigMutex);
    mnUnit = anUnit;
}

int tcTempMonitorData::unit() const
{
    std::lock_guard<std::mutex> lock(mcConfigMutex);
    return mnUnit;
}

void tcTempMonitorData::setPeriod(int anMs)
{
    std::lock_guard<std::mutex> lock(mcConfigMutex);
    // Used from the next pause on; one already under way keeps its old length.
    mnPeriodMs = anMs;
}

int tcTempMonitorData::period() const
{
    std::lock_guard<std::mutex> lock(mcConfigMutex);
    return mnPeriodMs;
}

void tcTempMonitorData::setKeep(bool abKeep)
{
    std::lock_guard<std::mutex> lock(mcConfigMutex);
    mbKeep = abKeep;
}

void tcTempMonitorData::arm()
{
    std::lock_guard<std::mutex> lock(mcRunMutex);
    mbRun = true;
}

void tcTempMonitorData::requestStop()
{
    std::lock_guard<std::mutex> lock(mcRunMutex);
    // Changed under the mutex that pause() waits with, so the wake-up cannot slip in between its
    // test of the flag and its going to sleep.
    mbRun = false;
    mcRunWake.notify_all();
}

void tcTempMonitorData::start()
{
    // The run flag was armed by whoever started the thread: a stop that came
    // before this slot ran is not undone here.
    run();
}

void tcTempMonitorData::stop()
{
    requestStop();
}

bool tcTempMonitorData::pause(int anMs)
{
    // A fixed end point on the steady clock: neither early wake-ups nor a change of the system
    // time alter the length of the pause.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(anMs);
    std::unique_lock<std::mutex> lock(mcRunMutex);
    // The flag is tested before sleeping, so a stop requested earlier ends the pause at once. The
    // return value tells whether to go on.
    mcRunWake.wait_until(lock, deadline, [this] { return !mbRun; });
    return mbRun;
}

int tcTempMonitorData::runLoop(const tsLoopTexts& arTexts)
{
    while (mbRun) {
        const bool ok = openDevice() == 0;
        // Sent for each attempt, so listeners get a false about once a second, plus the time of
        // the open itself, while the device is missing.
        emit connected(ok);
        if (ok)
            break;
        qWarning() << arTexts.mpRunName << arTexts.mpRunName << arTexts.mpUnitText << unit();
        pause(kReconnectPauseMs);
    }
    if (mbRun) {
        QUOR_DEBUG(1) << arTexts.mpConnected << period() << "ms";
        while (mbRun) {
            QVector<double> values;
            QString errorText;
            const int status = readChannels(values, errorText);
            // A failed reading does not reopen the device; the loop reports it and tries again
            // after the normal pause.
            if (status != 0)
                emit error(QString("Error %1 (%2) reading temperatures").arg(status).arg(errorText));
            else
                publish(values);
            // The pause is added to the reading time: a period of 1000 ms with a 200 ms read gives
            // a reading about every 1200 ms.
            pause(period());
        }
    }
    // Also reached when a stop came before any open succeeded, so closeDevice() has to cope with a
    // device that is not open.
    closeDevice();
    QUOR_DEBUG(1) << arTexts.mpRunName << "exiting...";
    return 0;
}

void tcTempMonitorData::publish(const QVector<double>& alValues)
{
    tpTemperatureUpdate update(new tcTempUpdate);
    update->mcTime = QDateTime::currentDateTime();
    QList<int> channels = enabledChannels();
    // Sorting brings duplicates together for unique(): 3, 1, 3 becomes 1, 3. Only the local copy
    // changes.
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    for (int channel : channels) {
        // The channel number is the index into the values, so with four values channel 5 is left
        // out. The update is sent even if no sample remains.
        if (channel < 0 || channel >= alValues.size())
            continue;
        // A channel missing from the table gets offset 0 and is published as read; with 0.5, a
        // reading of 21.25 becomes 21.75.
        const float offset = channelOffset(channel, 0);
        tcTempSample sample;
        sample.mnChannel = channel;
        sample.mcLabel = channelLabel(channel);
        sample.mnValue = float(alValues[channel]) + offset;
        QUOR_DEBUG(2) << "CH:" << channel << alValues[channel] << "+" << offset << "=" << sample.mnValue;
        update->mvSamples.append(sample);
    }
    emit tempData(update);
}
