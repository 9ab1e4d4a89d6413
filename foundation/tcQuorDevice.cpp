/*
 * Gives devices their common base: it passes status signals on to an indicator widget, keeps the
 * enabled flag and turns socket states into translated text.
 */
#include "tcQuorDevice.h"

#include <QDebug>
#include <QWidget>

#include "tcStatusDisplay.h"

tcQuorDevice::tcQuorDevice(const char* apSourceName, QObject* apParent)
    : QObject(apParent)
    , tcDebugSource(apSourceName)
    , mbEnabled(false)
{
    // Needed before a status signal crosses threads, as a queued connection can carry only
    // registered types; repeating it for each device does no harm.
    tcDeviceStatus::registerMetaType();
}

tcQuorDevice::~tcQuorDevice() = default;

void tcQuorDevice::connectIndicator(QWidget* apIndicator)
{
    // A cross cast: the widget must also derive from tcStatusDisplay. A null widget ends in the
    // warning too.
    tcStatusDisplay* lpDisplay = dynamic_cast<tcStatusDisplay*>(apIndicator);
    if (!lpDisplay)
    {
        qWarning() << "tcQuorDevice::connectIndicator: not a status indicator" << apIndicator;
        return;
    }
    // With the indicator as context the connection ends when it is destroyed, so lpDisplay is not
    // used after that.
    connect(this, &tcQuorDevice::status, apIndicator,
            [lpDisplay](tcDeviceStatus::teStatus aeStatus, QString arMsg) { lpDisplay->showStatus(aeStatus, arMsg); });
}

// Does nothing here, so a device without settings need not override it.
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
    // Reached only for a value outside the listed states: 42 gives "Unknown State 42".
    return tr("Unknown State %1").arg(static_cast<int>(aeState));
}
