// Helpers of the OTG interface tests: records with recognisable content, an independent
// writer and reader of record files, and a receiver that collects what the interface emits.
#ifndef OTGTESTSUPPORT_H
#define OTGTESTSUPPORT_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "tpDataOtg.h"
#include "testWait.h"
#include "wendaro.h"

class tcOTGInterface;

namespace tnOtgTest
{
    // A record as the gauge library builds it: peaks, samples and gains from the scan number.
    CLOtgData makeRecord(uint16_t anScan, uint16_t anChannel = 0);
    // One file entry: AB 0D ED FE, F0 20 00 00, the record bytes.
    QByteArray entryBytes(const CLOtgData& arRecord, uint32_t anMagic = 0xFEED0DABu, uint32_t anLength = 8432u);
    QByteArray recordBytes(const CLOtgData& arRecord);
    bool writeFile(const QString& arPath, const QByteArray& arBytes);
    QByteArray readFile(const QString& arPath);
}

// Collects what the interface emits, in the GUI thread.
class tcOtgReceiver : public QObject
{
    Q_OBJECT
public:
    explicit tcOtgReceiver(tcOTGInterface* apInterface);

    QList<tpDataOtg> mvRecords;
    QStringList mvErrors;
    QList<bool> mvConnected;
    QList<int> mvSpeeds;
    int mnStarted = 0;
    int mnStopped = 0;
    int mnEnded = 0;
    bool mbAllInGuiThread = true;

public slots:
    void onData(tpDataOtg apData);
};

#endif // OTGTESTSUPPORT_H
