#ifndef TCWIDGETCUVMAP_H
#define TCWIDGETCUVMAP_H

#include <QWidget>
#include <functional>

#include "tcSettings.h"

class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class tcCalcEngine;
class tcDataLogger;

/// The cuvette-map page: grid, reference and per-point scan counts, the files of a map, the
/// estimate of its run time and memory, and the start and cancel of a map.
class tcWidgetCuvMap : public QWidget
{
    Q_OBJECT
public:
    tcWidgetCuvMap(QWidget* apParent, tcCalcEngine* apEngine, tcDataLogger* apLogger);
    ~tcWidgetCuvMap() override;

    void readSettings(tpSettings apSettings);
    void writeSettings(tpSettings apSettings);
    void setMapRunning(bool abRunning);
    void resetStartButton();
    /// Where the estimate takes the machine's memory from (the system by default).
    void setMemoryProbe(const std::function<quint64()>& arProbe);
    /// Asked when a map is started, before its files are made: false refuses the start (the
    /// check has told the operator why).
    void setStartCheck(const std::function<bool()>& afCheck) { mfStartCheck = afCheck; }

public slots:
    void slot_mapDurationChange();
    void slot_saveMapButton();
    void slot_startCuvetteMap();

signals:
    void sig_startCuvetteMap();
    void sig_cancelCuvetteMap();

private:
    struct tsDoubleField
    {
        QDoubleSpinBox* mpBox;
        const char* mpKey;
    };
    struct tsCountField
    {
        QSpinBox* mpBox;
        const char* mpKey;
    };

    void buildForm();
    QDoubleSpinBox* addDouble(QGridLayout* apGrid, int anRow, int anColumn, const QString& acLabel, const char* apName,
                              double anMin, double anValue, const char* apKey);
    QSpinBox* addCount(QGridLayout* apGrid, int anRow, int anColumn, const QString& acLabel, const char* apName,
                       int anValue, const char* apKey);
    QLabel* addSection(QGridLayout* apGrid, int anRow, const QString& acText, int anPointSize);
    void connectInputs();
    bool checkInputs();
    bool createFiles(const QString& acBase);
    void passParameters();
    void information(const QString& acTitle, const QString& acText);

    tcCalcEngine* mpEngine;
    tcDataLogger* mpLogger;
    std::function<quint64()> mfMemory;
    std::function<bool()> mfStartCheck;
    QWidget* mpInputArea;
    QDoubleSpinBox* mpOffLensX;
    QDoubleSpinBox* mpOffLensY;
    QDoubleSpinBox* mpStartX;
    QDoubleSpinBox* mpStartY;
    QDoubleSpinBox* mpStopX;
    QDoubleSpinBox* mpStopY;
    QDoubleSpinBox* mpStepX;
    QDoubleSpinBox* mpStepY;
    QSpinBox* mpWaitAir;
    QSpinBox* mpMeasAir;
    QSpinBox* mpWaitWater;
    QSpinBox* mpMeasWater;
    QSpinBox* mpWaitMap;
    QSpinBox* mpMeasMap;
    QLineEdit* mpCuvetteId;
    QLineEdit* mpSaveDir;
    QPushButton* mpBrowse;
    QLabel* mpSetupInfo;
    QLabel* mpRemaining;
    QPushButton* mpStart;
    QList<tsDoubleField> mvDoubles;
    QList<tsCountField> mvCounts;
};

#endif // TCWIDGETCUVMAP_H
