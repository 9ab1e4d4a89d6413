#ifndef TCMCCDEVDATA_H
#define TCMCCDEVDATA_H

#include <mutex>
#include <QString>

#include "tcMccUlLibrary.h"
#include "tcTempMonitorData.h"

// The Measurement Computing thermocouple board: eight channels, 0 to 7, read in
// one scan. The board number is the unit.
class tcMccDevData : public tcTempMonitorData
{
    Q_OBJECT
public:
    static constexpr int kChannels = 8;

    tcMccDevData();
    ~tcMccDevData() override;

    int openDevice() override;
    QString deviceInfo() override;
    int run() override;

    void setBoardName(const QString& arName);
    QString boardName() const;

protected:
    int readChannels(QVector<double>& arValues, QString& arErrorText) override;
    void closeDevice() override;

private:
    tcMccUlLibrary mcLibrary;   // used on the monitor's thread only
    bool mbMissingReported = false;
    mutable std::mutex mcInfoMutex;
    QString mcBoardName;        // given by the starter; not used by the acquisition
    QString mcInfo;             // board name, MAC and firmware of the connected board
};

#endif // TCMCCDEVDATA_H
