#include "tcQuorDevice.h"

#include <QDebug>
#include <QWidget>

tcQuorDevice::tcQuorDevice(const char* apSourceName, QObject* apParent)
    : QObject(apParent)
    , tcDebugSource(apSourceName)
    , mbEnabled(false)
{
    tcIndicator::registerMetaType();
}

tcQuorDevice::~tcQuorDevice() = default;

void tcQuorDevice::connectIndicator(QWidget* apIndicator)
{
    tcIndicator* lpIndicator = qobject_cast<tcIndicator*>(apIndicator);
    if (!lpIndicator)
    {
        qWarning() << "tcQuorDevice::connectIndicator: not a status indicator" << apIndicator;
        return;
    }
    connect(this, &tcQuorDevice::status, lpIndicator, &tcIndicator::setStatus);
}

void tcQuorDevice::loadSettings(tpSettings)
{
}

void tcQuorDevice::saveSettings(tpSettings)
{
}

void tcQuorDevice::setEnabled(bool abEnabled)
{
    mbEnabled = abEnabled;
}

QString tcQuorDevice::socketStateText(QAbstractSocket::SocketState aeState)
{
    switch (aeState)
    {
    case QAbstractSocket::UnconnectedState:
        return tr("Not Connected");
    case QAbstractSocket::HostLookupState:
        return tr("Performing a host name lookup");
    case QAbstractSocket::ConnectingState:
        return tr("Establishing a connection");
    case QAbstractSocket::ConnectedState:
        return tr("Connected");
    case QAbstractSocket::BoundState:
        return tr("bound to address/port");
    case QAbstractSocket::ListeningState:
        return tr("Listening for connection(s)");
    case QAbstractSocket::ClosingState:
        return tr("About to close...");
    }
    return tr("Unknown State %1").arg(static_cast<int>(aeState));
}
