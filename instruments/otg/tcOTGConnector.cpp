#include "tcOTGConnector.h"

#include <QDebug>

#include "tcOTGInterface.h"
#include "tnThreadSanitizer.h"

tcOTGConnector::tcOTGConnector(tcOTGInterface* apInterface, const QString& arHost, int anPort)
    : mpInterface(apInterface)
    , mcHost(arHost)
    , mnPort(anPort)
{
    setAutoDelete(true);
    mpInterface->setConnecting(true);
}

void tcOTGConnector::run()
{
    tnThreadSanitizer::acquire(this);
    const int lnResult = mpInterface->openTcp(mcHost.toLatin1(), static_cast<ushort>(mnPort));
    // The interface may be destroyed as soon as it is no longer connecting: touch it no more.
    mpInterface->setConnecting(false);
    qDebug() << "tcOTGConnector::run" << "rv=" << lnResult;
}
