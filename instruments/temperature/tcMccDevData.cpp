/*
 * Connects one board and supplies its eight temperatures to the polling loop inherited from the
 * base class. run() starts that loop, while openDevice, readChannels and closeDevice do the device
 * work through mcLibrary. The mutex covers only the two strings that other threads may ask for,
 * not the library object.
 */
#include "tcMccDevData.h"


tcMccDevData::tcMccDevData()
    : tcTempMonitorData("MCCDev")
{
}

tcMccDevData::~tcMccDevData() = default;

void tcMccDevData::setBoardName(const QString& arName)
{
    std::lock_guard<std::mutex> lock(mcInfoMutex);
    mcBoardName = arName;
}

QString tcMccDevData::boardName() const
{
    std::lock_guard<std::mutex> lock(mcInfoMutex);
    return mcBoardName;
}

int tcMccDevData::openDevice()
{
    if (!isEnabled())
        return -1;
    if (!mcLibrary.load()) {
        // A missing library is reported once per run: run() clears the flag, and later attempts to
        // open just return -1.
        if (!mbMissingReported) {
            qWarning() << "tcMccDevData::openDevice" << mcLibrary.loadError();
            emit error(mcLibrary.loadError());
            mbMissingReported = true;
        }
        return -1;
    }
    // A board that is still connected is kept, so its info text is not rebuilt.
    if (!mcLibrary.isConnected()) {
        const int status = mcLibrary.connectBoard(unit());
        if (status != 0) {
            qWarning() << "tcMccDevData::openDevice" << "board" << unit() << mcLibrary.errorMessage(status);
            return -1;
        }
        QString info;
        if (!mcLibrary.boardName().isEmpty())
            info += tr("MCC board %1<br>").arg(mcLibrary.boardName());
        if (!mcLibrary.uniqueId().isEmpty())
            info += tr("MAC: %1<br>").arg(mcLibrary.uniqueId());
        if (!mcLibrary.firmware().isEmpty())
            info += tr("F/W: %1<br>").arg(mcLibrary.firmware());
        // The text is built before the lock is taken, so a caller of deviceInfo() never waits for
        // the connection to be made.
        std::lock_guard<std::mutex> lock(mcInfoMutex);
        mcInfo = info;
    }
    int scale = 0;
    const int status = mcLibrary.temperatureScale(scale);
    if (status != 0)
        qWarning() << "Unable to get  MCC Temp temperature scale : " << mcLibrary.errorMessage(status);
    else if (scale != 0)
        qWarning() << "MCC Temp temperature scale is NOT set to Celcius... please correct!";
    return 0;
}

QString tcMccDevData::deviceInfo()
{
    std::lock_guard<std::mutex> lock(mcInfoMutex);
    return mcInfo;
}

int tcMccDevData::run()
{
    mbMissingReported = false;
    static const tsLoopTexts texts = { "tcMccDevData::run", "Unable to connect to MCC unit id ",
                                       "MCC connected, starting polling loop " };
    return runLoop(texts);
}

int tcMccDevData::readChannels(QVector<double>& arValues, QString& arErrorText)
{
    float values[kChannels] = {};
    // Channels 0 to 7 are the widest span tInScan accepts. On failure arValues is left untouched
    // and only the error text is set.
    const int status = mcLibrary.tInScan(0, kChannels - 1, values);
    QUOR_DEBUG(1) << "MCC unit" << unit() << "stat =" << status;
    if (status != 0) {
        arErrorText = mcLibrary.errorMessage(status);
        return status;
    }
    arValues.resize(kChannels);
    for (int i = 0; i < kChannels; ++i)
        arValues[i] = values[i];
    return 0;
}

void tcMccDevData::closeDevice()
{
    mcLibrary.disconnect();
}
