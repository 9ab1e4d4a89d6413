#ifndef TCOTGCONNECTOR_H
#define TCOTGCONNECTOR_H

#include <QRunnable>
#include <QString>

class tcOTGInterface;

// One blocking connection attempt to the gauge, run on the OTG interface's own thread pool
// (at most about 10 s); the pool deletes it when it has run.
class tcOTGConnector : public QRunnable
{
public:
    // Marks the interface as connecting until run() has ended.
    tcOTGConnector(tcOTGInterface* apInterface, const QString& arHost, int anPort);
    void run() override;

private:
    tcOTGInterface* mpInterface;
    QString mcHost;
    int mnPort;
};

#endif // TCOTGCONNECTOR_H
