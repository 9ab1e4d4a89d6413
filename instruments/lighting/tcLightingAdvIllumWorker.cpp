/*
 * Talks to the lighting controller over a serial port, one command and one reply at a time. open
 * replaces the port and queries the identity through exchange, which clears old input, writes the
 * command and lets readReply collect the answer byte by byte.
 */
#include "tcLightingAdvIllumWorker.h"

#include <QDebug>
#include <QElapsedTimer>

#include "tcSerialPort.h"

tcLightingAdvIllumWorker::~tcLightingAdvIllumWorker()
{
    closePort();
}

// Clearing the pointer lets open, a failed open and the destructor all call this in turn without
// closing twice.
void tcLightingAdvIllumWorker::closePort()
{
    if (!mpPort)
        return;
    mpPort->close();
    delete mpPort;
    mpPort = nullptr;
}

tcLightingAdvIllumWorker::tsOpen tcLightingAdvIllumWorker::open(const QByteArray& arDevicePath, int anBaudRate,
                                                                quint64 anGeneration)
{
    tsOpen result;
    closePort();
    mpPort = new tcSerialPort();
    result.mnPortResult = mpPort->open(arDevicePath.constData(), anBaudRate);
    if (result.mnPortResult != tcSerialPort::eOpenOk) {
        // A half-configured port is not written to.
        closePort();
        return result;
    }
    // With a minimum of 6, a carriage return among the first six bytes is kept as data: one
    // arriving as the third byte is appended, one arriving as the seventh ends the reply.
    const tsExchange ids = exchange("ID", 6);
    if (!ids.mbAnswered)
        return result;
    result.mbIdentified = true;
    result.mcIds = ids.mcReply.mid(2);
    // Checked before each query, so an outdated open still returns what it has learned so far.
    if (isLive(anGeneration))
        exchange("IV");
    if (isLive(anGeneration))
        result.mcModel = exchange("IF").mcReply.mid(2);
    if (isLive(anGeneration))
        exchange("IC");
    return result;
}

tcLightingAdvIllumWorker::tsExchange tcLightingAdvIllumWorker::exchange(const QByteArray& arCommand, int anMinBytes)
{
    tsExchange result;
    if (!mpPort)
        return result;
    // A reply that came after its exchange gave up would be taken for the next one.
    mpPort->purge();
    if (mpPort->write(arCommand.constData()) != 1) {
        qWarning() << "tcLightingIfaceAdvIllum::exchange" << "cannot write" << arCommand;
        return result;
    }
    const int lnRead = readReply(result.mcReply, anMinBytes);
    if (lnRead < 0) {
        qWarning() << "tcLightingIfaceAdvIllum::exchange" << "read failed for" << arCommand << lnRead;
        result.mcReply.clear();
        return result;
    }
    result.mbAnswered = !result.mcReply.isEmpty();
    return result;
}

int tcLightingAdvIllumWorker::readReply(QByteArray& arReply, int anMinBytes)
{
    QElapsedTimer lcElapsed;
    lcElapsed.start();
    const int lnTimeoutMs = mnReplyTimeoutMs.load();
    while (arReply.size() < cnReplyMaxBytes) {
        // The time-out covers the whole reply, not each byte: with 500 ms allowed and 480 gone,
        // the next byte has 20 ms.
        const qint64 lnLeftMs = lnTimeoutMs - lcElapsed.elapsed();
        if (lnLeftMs <= 0)
            break;
        char lcByte = '\0';
        const int lnRead = mpPort->read(&lcByte, 1, int(lnLeftMs));
        if (lnRead < 0)
            return lnRead;
        if (lnRead == 0)
            break;   // time-out
        if (lcByte == ccReplyTerminator && arReply.size() >= anMinBytes)
            return arReply.size();
        arReply.append(lcByte);
    }
    // No terminator in time: what arrived is the reply, without a terminator that
    // came too early (a short binary reply).
    if (arReply.endsWith(ccReplyTerminator))
        arReply.chop(1);
    return arReply.size();
}
