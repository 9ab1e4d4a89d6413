#ifndef TCFILEIO_H
#define TCFILEIO_H

#include <QObject>
#include <QString>

#include "tcDebugSource.h"

class tcWorkRequest;

/// A report writer of a work request; made on the stack for one report.
class tcFileIO : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    explicit tcFileIO(QObject* apParent = nullptr);
    ~tcFileIO() override;

    /// Writes the work request's report to the file; false when the file could not be written.
    virtual bool write(const QString& acFileName, tcWorkRequest* apRequest) = 0;
};

#endif // TCFILEIO_H
