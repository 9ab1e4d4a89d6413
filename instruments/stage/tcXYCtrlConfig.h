#ifndef TCXYCTRLCONFIG_H
#define TCXYCTRLCONFIG_H

#include "tcXYCtrlInterface.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>

class tcXyCtlrWorker;

// Configuration and last known state of the XY stage, made and owned by the
// stage interface and shared with its controller workers. The workers copy the
// port, baud rate, terminator and debug level when they are made and read only
// mbEnabled while they run; everything else belongs to the GUI thread.
class tcXYCtrlConfig
{
public:
    std::atomic<bool> mbEnabled{true};
    int mnDebugLevel = 0;
    QStringList mvPorts;
    int mnBaud = 921600;
    QString mcTerminator = QStringLiteral("\r\n");
    int mnAxis1 = 1;
    int mnAxis2 = 2;
    int mnAxis1Ctlr = 0;
    int mnAxis2Ctlr = 1;
    bool mbMotor1On = false;
    bool mbMotor2On = false;
    int mnSpeed = 1;
    float mnBacklash1 = 0;
    float mnBacklash2 = 0;
    float mnXLimit = 24.0f;
    float mnYLimit = 24.0f;
    tcXYCtrlInterface::teType meType = tcXYCtrlInterface::eConex;
    QStringList mvInitCmds;
    QString mcFirmware;
    QString mcAxis1Id;
    QString mcAxis2Id;
    QString mcAxis1PartNo;
    QString mcAxis2PartNo;
    double mnXPos = 0;
    double mnYPos = 0;
    QVector<tcXyCtlrWorker *> mvWorkers;
};

typedef QSharedPointer<tcXYCtrlConfig> tpXYCtrlConfig;

#endif // TCXYCTRLCONFIG_H
