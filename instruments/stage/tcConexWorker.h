#ifndef TCCONEXWORKER_H
#define TCCONEXWORKER_H

#include "tcXyCtlrWorker.h"

// The worker of one CONEX controller (one axis, address 1): commands and replies
// end in CR LF, replies echo the address and mnemonic of their command.
// Worker 0 serves X, worker 1 serves Y; lines for Y arrive addressed as "2" and
// are queued addressed as "1".
class tcConexWorker : public tcXyCtlrWorker
{
    Q_OBJECT
public:
    tcConexWorker(tpXYCtrlConfig apConfig, int anCtlrIndex);

public slots:
    int writeCommand(QString arCmd) override;

protected:
    void pollForComplete(int anChannel, QString arWait) override;
    void clearErrors() override;
    bool isQuery(const QString &arPart) override;
    int reportChannel(int anLineChannel) const override;
    bool isErrorFree(const QString &arReply) const override;
    bool fitsQuery(const QString &arQuery, const QString &arReply) const override;

private:
    void waitStopped(const QString &arWait);
    void waitPosition(const QString &arWait);
    static bool isReadyState(const QString &arReply);
};

#endif // TCCONEXWORKER_H
