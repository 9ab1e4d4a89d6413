#ifndef TCDATALOGGER_H
#define TCDATALOGGER_H

#include <QFile>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include "tcDebugSource.h"
#include "tcMeasurementStep.h"

class tcCalcEngine;
class tcRunContext;

/// Writes the station's CSV data files: the measurement summary, the trend and waveform
/// files of a run, and the step log of a cuvette map. Real numbers in fixed notation with six
/// decimals, every value followed by ","; a text holding a comma, quote or line break is
/// quoted with its quotes doubled.
class tcDataLogger : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    explicit tcDataLogger(QObject* apParent = nullptr);
    ~tcDataLogger() override;

    /// Appends the run's result row to the summary file (with the header when the file is new).
    bool saveMeasurement(const QString& acFileName, tcCalcEngine* apEngine);
    bool saveMeasurement(const QString& acFileName, const tcRunContext& arRun);
    /// Write the run's trend and waveform files, replacing earlier ones of the same lens.
    bool saveTrend(tcCalcEngine* apEngine);
    bool saveTrend(const tcRunContext& arRun);
    bool saveWaveform(tcCalcEngine* apEngine);
    bool saveWaveform(const tcRunContext& arRun);

    void setOpdNames(const QStringList& avNames) { mvOpdNames = avNames; }
    QStringList opdNames() const { return mvOpdNames; }

    /// Creates or truncates the step log and writes its header; false when it cannot be opened.
    bool openStepLog(const QString& acFileName);
    bool closeStepLog();
    bool isStepLogOpen() const { return mcStepLog.isOpen(); }
    QString stepLogPath() const { return mcStepLog.fileName(); }

    QTextStream& writeStepHeader(QTextStream& arStream) const;
    void writeStep(tpMeasurementStep apStep, QTextStream& arStream, bool abLogAll, const QString& acCuvetteId,
                   const QString& acLensType, const QPointF& acPosition1, const QPointF& acPosition2) const;

    /// The folder of a work request's trend or waveform files ("trend", "waveform"); created
    /// when missing.
    static QString runFolder(const QString& acWorkRequestName, const QString& acKind);
    /// The text as a CSV field: unchanged unless it holds a comma, quote or line break.
    static QString csvField(const QString& acText);

public slots:
    /// Appends the rows of a finished map step to the open step log and marks the step logged;
    /// false when no step log is open.
    bool logMapStep(tpMeasurementStep apStep);

signals:
    void logString(QString acText);
    void errString(QString acText);

private:
    bool finish(QFile& arFile, QTextStream& arStream, const QString& acError);
    void appendOpdValues(QString& arRow, const QMap<QString, double>& avOpd) const;
    QString lensFileName(const tcRunContext& arRun, const QString& acKind) const;

    QStringList mvOpdNames;
    QFile mcStepLog;
    QTextStream mcStepStream;
};

#endif // TCDATALOGGER_H
