#ifndef TCESP301WORKER_H
#define TCESP301WORKER_H

#include "tcXyCtlrWorker.h"

// The worker of an ESP301 motion controller: one port for both axes, commands
// and replies ending in CR, replies carrying the bare value.
class tcESP301Worker : public tcXyCtlrWorker
{
    Q_OBJECT
public:
    tcESP301Worker(tpXYCtrlConfig apConfig, int anCtlrIndex);

protected:
    void pollForComplete(int anChannel, QString arWait) override;
    void clearErrors() override;
    bool isQuery(const QString &arPart) override;
    bool isErrorFree(const QString &arReply) const override;
    bool fitsQuery(const QString &arQuery, const QString &arReply) const override;

private:
    void waitStopped(const QString &arChannel, const QString &arWait);
    void waitPosition(const QString &arChannel, const QString &arWait);
};

#endif // TCESP301WORKER_H
