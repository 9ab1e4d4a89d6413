#ifndef TCMILAPPLICATION_H
#define TCMILAPPLICATION_H

#include <QString>
#include <QtGlobal>

#include "tcDebugSource.h"

// The process-wide context of the vision layer: made on first use, released at the end of
// the program. Identifiers are 1 while the layer is ready and 0 when it could not be
// readied or has been released.
class tcMilApplication : public tcDebugSource
{
public:
    static tcMilApplication* instance();
    static qint64 applicationId();
    static qint64 systemId();
    // The layer's last failure text; also written as a warning.
    static QString errorString(tcMilApplication* apApplication = nullptr);
    // Releases the layer once; a second call only logs.
    void freeApplication();

    ~tcMilApplication() override;

private:
    tcMilApplication();

    qint64 mhAppId = 0;
    qint64 mhSystemId = 0;
};

// Releases the process-wide context (at the end of the program).
void freeMilApplication();

#endif // TCMILAPPLICATION_H
