/*
 * Builds gauge records whose content follows from the scan number, turns them into raw or
 * file-entry bytes, and collects what the OTG interface emits. Because the content can be computed
 * again, a test compares what arrived or was written with a fresh record, byte for byte. The
 * receiver appends each signal to a public list or counter, which tests poll while the event loop
 * runs.
 */
#include "otgTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <cstring>

#include "tcOTGInterface.h"

namespace
{
    void putLe32(QByteArray& arBytes, uint32_t anValue)
    {
        for (int i = 0; i < 4; ++i)
        {
            arBytes.append(static_cast<char>((anValue >> (8 * i)) & 0xFF));
        }
    }
}

CLOtgData tnOtgTest::makeRecord(uint16_t anScan, uint16_t anChannel)
{
    CLOtgData lcRecord;
    // Clears the padding between fields as well; records are compared as raw bytes, where stray
    // padding would show as a difference.
    std::memset(&lcRecord, 0, sizeof(lcRecord));
    lcRecord.scan_index = anScan;
    lcRecord.channel = anChannel;
    lcRecord.status = 0x10;
    lcRecord.inp_gain = 1.5f + anScan;
    lcRecord.ref_gain = 0.25f;
    lcRecord.scaling = 0.000123 * (1 + anScan % 7);
    lcRecord.pressure = 1013.25f;
    lcRecord.temperature = 22.5f + 0.01f * anScan;
    lcRecord.num_peaks = 3;
    for (int i = 0; i < 3; ++i)
    {
        lcRecord.peak_pos[i] = 400.5 + 700.25 * i + anScan;
        lcRecord.peak_amp[i] = 12000.0f - 1000.0f * i;
    }
    lcRecord.num_samples = CL_OTG_MAX_SAMPLES;
    for (int i = 0; i < CL_OTG_MAX_SAMPLES; ++i)
    {
        // Maps the sum onto the int16_t range: scan 1, sample 0 gives 101 - 32768 = -32667.
        lcRecord.samples[i] = static_cast<int16_t>((i * 37 + anScan * 101) % 65536 - 32768);
    }
    return lcRecord;
}

QByteArray tnOtgTest::recordBytes(const CLOtgData& arRecord)
{
    return QByteArray(reinterpret_cast<const char*>(&arRecord), sizeof(CLOtgData));
}

QByteArray tnOtgTest::entryBytes(const CLOtgData& arRecord, uint32_t anMagic, uint32_t anLength)
{
    QByteArray lcBytes;
    putLe32(lcBytes, anMagic);
    putLe32(lcBytes, anLength);
    lcBytes.append(recordBytes(arRecord));
    return lcBytes;
}

bool tnOtgTest::writeFile(const QString& arPath, const QByteArray& arBytes)
{
    QFile lcFile(arPath);
    // A short write counts as a failure too.
    return lcFile.open(QIODevice::WriteOnly | QIODevice::Truncate) && lcFile.write(arBytes) == arBytes.size();
}

QByteArray tnOtgTest::readFile(const QString& arPath)
{
    QFile lcFile(arPath);
    // A file that cannot be opened reads as empty, so callers check the size.
    return lcFile.open(QIODevice::ReadOnly) ? lcFile.readAll() : QByteArray();
}

tcOtgReceiver::tcOtgReceiver(tcOTGInterface* apInterface)
{
    connect(apInterface, &tcOTGInterface::otg_data_available, this, &tcOtgReceiver::onData);
    // With this as context the connections end with the receiver.
    connect(apInterface, &tcQuorDevice::error, this, [this](QString arText) { mvErrors << arText; });
    connect(apInterface, &tcOTGInterface::connected, this, [this](bool abUp) { mvConnected << abUp; });
    connect(apInterface, &tcOTGInterface::otgStarted, this, [this] { ++mnStarted; });
    connect(apInterface, &tcOTGInterface::otgStopped, this, [this] { ++mnStopped; });
    connect(apInterface, &tcOTGInterface::playbackEnded, this, [this] { ++mnEnded; });
    connect(apInterface, &tcOTGInterface::playbackSpeed, this, [this](int anFactor) { mvSpeeds << anFactor; });
}

void tcOtgReceiver::onData(tpDataOtg apData)
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
    {
        // Never set back, so one record in another thread is enough to show.
        mbAllInGuiThread = false;
    }
    mvRecords << apData;
}
