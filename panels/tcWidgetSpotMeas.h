#ifndef TCWIDGETSPOTMEAS_H
#define TCWIDGETSPOTMEAS_H

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "PeakRow.h"
#include "tcMeasurement.h"
#include "tcMeasurementStep.h"
#include "tcSettings.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFile;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QSpinBox;
class QTextStream;
class QToolButton;
class tcCalcEngine;
class tcDataLogger;
class tcStripChart;
class tcStripCurve;

/// The spot-measurement page: run parameters, the run's CSV file, and strip charts of the
/// temperatures and of the peaks or OPDs of every scan.
class tcWidgetSpotMeas : public QWidget
{
    Q_OBJECT
public:
    tcWidgetSpotMeas(QWidget* apParent, tcCalcEngine* apEngine);
    ~tcWidgetSpotMeas() override;

    /// The peak rows of a measurement; plots them when the type filter lets it through.
    QList<PeakRow> newMeasurement(tpMeasurement apMeasurement);
    void logSpotStep(tpMeasurementStep apStep, tcDataLogger* apLogger, const QPointF& arPosition, const QDateTime& arStart);
    void spotComplete();
    void closeLogFile();
    void updateTimeAxes();
    void addTempCurve(int anChannel, const QString& acTitle);
    void clearTempCurves();
    void addTemperature(int anChannel, qint64 anMsSinceEpoch, double anValue);
    void addSensorTemperature(qint64 anMsSinceEpoch, int anChannel, double anValue);
    void replotTempChart();
    void writeSettings(tpSettings apSettings);

    /// Where the page takes the time from (milliseconds since the epoch); the system clock by default.
    void setClock(const std::function<qint64()>& arNow);
    /// Asked when a spot run is started, after the page's own checks: false refuses the start
    /// (the check has told the operator why).
    void setStartCheck(const std::function<bool()>& afCheck) { mfStartCheck = afCheck; }
    /// The chosen name with a short last extension replaced by ".csv".
    static QString csvFileName(const QString& acChosen);
    /// The proposal for an empty file name.
    QString proposedFileName() const;

    tcStripChart* tempPlot() const { return mpTempPlot; }
    tcStripChart* peakPlot() const { return mpPeakPlot; }
    QMap<int, tcStripCurve*> otgCurves() const { return mvOtgCurves; }
    QMap<int, tcStripCurve*> tempCurves() const { return mvTempCurves; }
    bool isLogFileOpen() const { return mpSpotFile != nullptr; }

public slots:
    void slot_updateSpotInfo();
    void slot_saveSpotButton();
    void slot_startSpotMeasure();
    void slot_otgStripChartType(int anIndex);

signals:
    void sig_startSpotMeasure();
    void sig_cancelMeasurement();

private:
    void buildForm();
    void buildCharts(class QVBoxLayout* apLayout);
    QSpinBox* addSpin(class QGridLayout* apGrid, int anRow, const QString& acLabel, const char* apName, int anMin,
                      int anMax, int anValue);
    void connectControls();
    tcStripCurve* addOtgCurve(int anIndex, const QString& acTitle, int anHue);
    bool openSpotFile(tcDataLogger* apLogger);
    void reportOpenFailure(const QString& acPath, const QString& acReason);
    void reportWriteFailure(const QString& acPath, const QString& acReason);
    void showFileFailure(const QString& acText);
    bool spotFileWritten();
    qint64 now() const;

    tcCalcEngine* mpEngine;
    int mnTypeFilter;
    bool mbOpdMode;
    QMap<int, tcStripCurve*> mvTempCurves;
    QMap<int, tcStripCurve*> mvOtgCurves;
    QFile* mpSpotFile;
    QTextStream* mpSpotStream;
    std::function<qint64()> mfNow;
    QPointer<QMessageBox> mpFileFailureBox;
    /// Why rows of this run's spot file were lost (empty while none were).
    QString mcWriteFailure;

    QSpinBox* mpDuration;
    QSpinBox* mpMeas;
    QSpinBox* mpBlock;
    QSpinBox* mpMinPeaks;
    QLineEdit* mpSaveFile;
    QPushButton* mpBrowse;
    QCheckBox* mpLogAll;
    QLabel* mpStepDuration;
    QLabel* mpSpotInfo;
    tcStripChart* mpTempPlot;
    tcStripChart* mpPeakPlot;
    QComboBox* mpDataType;
    QComboBox* mpMeasureType;
    QAction* mpPauseTemp;
    QAction* mpPauseOtg;
    QPushButton* mpStart;
    std::function<bool()> mfStartCheck;
};

#endif // TCWIDGETSPOTMEAS_H
