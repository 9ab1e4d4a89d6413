#ifndef TCDATALOGGER_H
#define TCDATALOGGER_H

#include <QObject>
#include <QString>

#include "tcDebugSource.h"
#include "tcMeasurementStep.h"

class QFile;

/// Writes finished measurement steps to the step-log file while that file is open.
class tcDataLogger : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    explicit tcDataLogger(QObject* apParent = nullptr);
    ~tcDataLogger() override;

    /// Opens (appending) the step-log file; false with a warning when it cannot be opened.
    bool openStepLog(const QString& acPath);
    void closeStepLog();
    bool isStepLogOpen() const;
    QString stepLogPath() const;

public slots:
    /// Writes the step's rows and marks it logged; does nothing while no step log is open.
    void logMapStep(tpMeasurementStep apStep);

private:
    QFile* mpStepLog;
};

#endif // TCDATALOGGER_H
