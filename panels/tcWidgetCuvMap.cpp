/*
 * Builds the form for mapping a cuvette on a grid, keeps its values in the settings and turns them
 * into a run. Fields are recorded in two lists while the form is built, and those lists then drive
 * loading and saving. Edits to the grid or the counts recompute the estimate on the page. Starting
 * a map checks the input, creates the output files, locks the form, hands the values to the engine
 * and only then signals the start. The same button cancels a map, and its text is what tells the
 * two states apart.
 */
#include "tcWidgetCuvMap.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "durationSuffix.h"
#include "tcCalcEngine.h"
#include "tcDataLogger.h"
#include "tcMapEstimate.h"
#include "utilities.h"
#include "tnTextFit.h"
#include "tnWidgetStyle.h"

namespace
{
    // readSettings() and writeSettings() must open the same group, or stored values are not found
    // again.
    const char* const cpGroup = "mapcuvette";
    const char* const cpSaveKey = "MapSaveFile";
    // Shown on the start button during a run and compared with its text in slot_startCuvetteMap().
    // It is not translated, so both uses see the same string.
    const QString ccCancel = QStringLiteral("Cancel");
}

// buildForm() has to come first, because connectInputs() walks the boxes and lists it fills.
// Nothing is connected while the form is built, so setting the starting values triggers no
// estimate. Engine and logger may be null; both are tested before use.
tcWidgetCuvMap::tcWidgetCuvMap(QWidget* apParent, tcCalcEngine* apEngine, tcDataLogger* apLogger)
    : QWidget(apParent), mpEngine(apEngine), mpLogger(apLogger), mfMemory(&tcMapEstimate::systemMemory)
{
    buildForm();
    connectInputs();
}

tcWidgetCuvMap::~tcWidgetCuvMap() = default;

QLabel* tcWidgetCuvMap::addSection(QGridLayout* apGrid, int anRow, const QString& acText, int anPointSize)
{
    QLabel* lpLabel = new QLabel(acText, mpInputArea);
    QFont lcFont = lpLabel->font();
    lcFont.setPointSize(anPointSize);
    lcFont.setBold(true);
    lpLabel->setFont(lcFont);
    apGrid->addWidget(lpLabel, anRow, 0, 1, 4);
    return lpLabel;
}

// Places the label in anColumn and the box one column to its right, so a row holds two fields, at
// columns 0 and 2. The box is recorded together with its settings key. Only the pointer apKey is
// kept, so the text must outlive the page, as a string literal does.
QDoubleSpinBox* tcWidgetCuvMap::addDouble(QGridLayout* apGrid, int anRow, int anColumn, const QString& acLabel,
                                          const char* apName, double anMin, double anValue, const char* apKey)
{
    QDoubleSpinBox* lpBox = new QDoubleSpinBox(mpInputArea);
    lpBox->setObjectName(QLatin1String(apName));
    // The decimals are set before the range and the value, because the box rounds both to its
    // current precision: at the default of two decimals a minimum of 0.00001 would become 0.00.
    lpBox->setDecimals(5);
    lpBox->setSingleStep(0.01);
    lpBox->setSuffix(QStringLiteral("mm"));
    lpBox->setRange(anMin, 99.99);
    lpBox->setValue(anValue);
    apGrid->addWidget(new QLabel(acLabel, mpInputArea), anRow, anColumn);
    apGrid->addWidget(lpBox, anRow, anColumn + 1);
    mvDoubles.append({ lpBox, apKey });
    return lpBox;
}

// Integer counterpart of addDouble(), with the same column layout. The lower limit of 1 keeps a
// count from being zero, even when the settings hold 0.
QSpinBox* tcWidgetCuvMap::addCount(QGridLayout* apGrid, int anRow, int anColumn, const QString& acLabel,
                                   const char* apName, int anValue, const char* apKey)
{
    QSpinBox* lpBox = new QSpinBox(mpInputArea);
    lpBox->setObjectName(QLatin1String(apName));
    lpBox->setRange(1, 100000);
    lpBox->setValue(anValue);
    apGrid->addWidget(new QLabel(acLabel, mpInputArea), anRow, anColumn);
    apGrid->addWidget(lpBox, anRow, anColumn + 1);
    mvCounts.append({ lpBox, apKey });
    return lpBox;
}

void tcWidgetCuvMap::buildForm()
{
    setWindowTitle(tr("Cuvette Mapping"));
    QVBoxLayout* lpLayout = new QVBoxLayout(this);
    // Holds the fields that are locked during a run. The start button is a child of the page
    // itself, so Cancel can still be pressed while this area is disabled.
    mpInputArea = new QWidget(this);
    mpInputArea->setObjectName(QStringLiteral("widgetMappingInputArea"));
    lpLayout->addWidget(mpInputArea);
    QGridLayout* lpGrid = new QGridLayout(mpInputArea);

    addSection(lpGrid, 0, tr("Off Lens Position"), 11);
    mpOffLensX = addDouble(lpGrid, 1, 0, tr("X (mm)"), "doubleSpinBoxMapOffLensX", 0.0, 0.0, "MapOffLensX");
    mpOffLensY = addDouble(lpGrid, 1, 2, tr("Y (mm)"), "doubleSpinBoxMapOffLensY", 0.0, 1.0, "MapOffLensY");
    addSection(lpGrid, 2, tr("Map Start Position"), 12);
    mpStartX = addDouble(lpGrid, 3, 0, tr("X (mm)"), "doubleSpinBoxMapStartX", 0.0, 5.0, "MapStartX");
    mpStartY = addDouble(lpGrid, 3, 2, tr("Y (mm)"), "doubleSpinBoxMapStartY", 0.0, 6.0, "MapStartY");
    addSection(lpGrid, 4, tr("Map Stop Position"), 12);
    mpStopX = addDouble(lpGrid, 5, 0, tr("X (mm)"), "doubleSpinBoxMapStopX", 0.0, 9.0, "MapStopX");
    mpStopY = addDouble(lpGrid, 5, 2, tr("Y (mm)"), "doubleSpinBoxMapStopY", 0.0, 8.0, "MapStopY");
    addSection(lpGrid, 6, tr("Map Step Size"), 12);
    // Unlike the positions, the steps have a minimum above zero, so a step read from its box is
    // never 0.
    mpStepX = addDouble(lpGrid, 7, 0, tr("X Step (mm)"), "doubleSpinBoxMapStepX", 0.00001, 0.1, "MapStepX");
    mpStepY = addDouble(lpGrid, 7, 2, tr("Y Step (mm) "), "doubleSpinBoxMapStepY", 0.00001, 0.1, "MapStepY");
    mpWaitAir = addCount(lpGrid, 8, 0, tr("Wait Block (Air)"), "spinBoxMapWaitAir", 6000, "MapWaitAir");
    mpMeasAir = addCount(lpGrid, 8, 2, tr("Meas. Block (Air)"), "spinBoxMapMeasAir", 6000, "MapMeasAir");
    mpWaitWater = addCount(lpGrid, 9, 0, tr("Wait Block (Water)"), "spinBoxMapWaitWater", 12000, "MapWaitWater");
    mpMeasWater = addCount(lpGrid, 9, 2, tr("Meas. Block (Water)"), "spinBoxMapMeasWater", 6000, "MapMeasWater");
    addSection(lpGrid, 10, tr("Map Block Size"), 12);
    mpWaitMap = addCount(lpGrid, 11, 0, tr("Wait Block (Map)"), "spinBoxMapWaitMap", 200, "MapWaitMap");
    mpMeasMap = addCount(lpGrid, 11, 2, tr("Meas. Block (Map)"), "spinBoxMapMeasMap", 900, "MapMeasMap");
    // These texts belong to the starting values above: 200 as 10 s and 900 as 45 s both come to 20
    // counts per second. Change them together.
    mpWaitMap->setSuffix(QStringLiteral(" (10 s)"));
    mpMeasMap->setSuffix(QStringLiteral(" (45 s)"));

    mpCuvetteId = new QLineEdit(mpInputArea);
    mpCuvetteId->setObjectName(QStringLiteral("lineEditMapCuvetteId"));
    mpCuvetteId->setPlaceholderText(tr("<Cuvette ID>"));
    lpGrid->addWidget(new QLabel(tr("Map Cuvette ID:"), mpInputArea), 12, 0);
    lpGrid->addWidget(mpCuvetteId, 12, 1, 1, 3);
    mpSaveDir = new QLineEdit(mpInputArea);
    mpSaveDir->setObjectName(QStringLiteral("lineEditMapSaveFile"));
    tnTextFit::followText(mpSaveDir);
    mpBrowse = new QPushButton(tr("Browse"), mpInputArea);
    mpBrowse->setObjectName(QStringLiteral("pushButtonMapSaveFile"));
    lpGrid->addWidget(new QLabel(tr("Save Directory:"), mpInputArea), 13, 0);
    lpGrid->addWidget(mpSaveDir, 13, 1, 1, 2);
    lpGrid->addWidget(mpBrowse, 13, 3);
    mpSetupInfo = new QLabel(tr("Setup Information (Measurement totals and warnings)"), mpInputArea);
    mpSetupInfo->setObjectName(QStringLiteral("label_MapSetupInfo"));
    mpSetupInfo->setTextFormat(Qt::RichText);
    mpSetupInfo->setWordWrap(true);
    lpGrid->addWidget(mpSetupInfo, 14, 0, 1, 4);

    mpRemaining = new QLabel(tr("Estimated mapping duration: hh hrs, mm min [ nnnnn points mapped ]"), this);
    mpRemaining->setObjectName(QStringLiteral("label_MapRemaining"));
    lpLayout->addWidget(mpRemaining);
    mpStart = new QPushButton(tr("Start Mapping"), this);
    mpStart->setObjectName(QStringLiteral("pushButtonMapStart"));
    tnWidgetStyle::styleStartButton(mpStart);
    lpLayout->addWidget(mpStart);
    lpLayout->addStretch(1);
}

void tcWidgetCuvMap::connectInputs()
{
    for (const tsCountField& lcField : mvCounts)
    {
        connectDurationSuffix(lcField.mpBox);
        connect(lcField.mpBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &tcWidgetCuvMap::slot_mapDurationChange);
    }
    // The off-lens position is left out, because the estimate does not take it as input.
    for (QDoubleSpinBox* lpBox : { mpStartX, mpStartY, mpStopX, mpStopY, mpStepX, mpStepY })
        connect(lpBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &tcWidgetCuvMap::slot_mapDurationChange);
    connect(mpBrowse, &QPushButton::pressed, this, &tcWidgetCuvMap::slot_saveMapButton);
    connect(mpStart, &QPushButton::pressed, this, &tcWidgetCuvMap::slot_startCuvetteMap);
}

// An empty function is allowed; the estimate is then given 0 as the memory size.
void tcWidgetCuvMap::setMemoryProbe(const std::function<quint64()>& arProbe)
{
    mfMemory = arProbe;
}

// A missing key reads as 0, which the box raises to its minimum: a count becomes 1 and a step
// 0.00001, while a position stays 0. Each grid or count value that changes recomputes the estimate
// at once, so the estimate passes through mixed states until the last box is set.
void tcWidgetCuvMap::readSettings(tpSettings apSettings)
{
    apSettings->beginGroup(QLatin1String(cpGroup));
    for (const tsDoubleField& lcField : mvDoubles)
        lcField.mpBox->setValue(apSettings->value(QLatin1String(lcField.mpKey), 0.0).toDouble());
    for (const tsCountField& lcField : mvCounts)
        lcField.mpBox->setValue(apSettings->value(QLatin1String(lcField.mpKey), 0).toInt());
    QString lcDir = apSettings->value(QLatin1String(cpSaveKey)).toString();
    apSettings->endGroup();
    // Without a stored folder the general log folder is used, then the application data folder.
    // The lookup comes after endGroup(), so it is not made inside the map's own group.
    if (lcDir.isEmpty())
        lcDir = apSettings->folderValue(QStringLiteral("LogDir"));
    if (lcDir.isEmpty())
        lcDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    mpSaveDir->setText(lcDir);
}

// Walks the same two lists as readSettings(), so both use the same keys. The cuvette ID is not
// stored.
void tcWidgetCuvMap::writeSettings(tpSettings apSettings)
{
    apSettings->beginGroup(QLatin1String(cpGroup));
    for (const tsDoubleField& lcField : mvDoubles)
        apSettings->setValue(QLatin1String(lcField.mpKey), lcField.mpBox->value());
    for (const tsCountField& lcField : mvCounts)
        apSettings->setValue(QLatin1String(lcField.mpKey), lcField.mpBox->value());
    apSettings->setValue(QLatin1String(cpSaveKey), mpSaveDir->text());
    apSettings->endGroup();
}

// Only the end of a run changes the button text here; slot_startCuvetteMap() has already set it to
// Cancel at the start.
void tcWidgetCuvMap::setMapRunning(bool abRunning)
{
    mpInputArea->setEnabled(!abRunning);
    if (!abRunning)
        mpStart->setText(tr("Start Map"));
}

void tcWidgetCuvMap::resetStartButton()
{
    mpStart->setText(tr("Start Map"));
    mpInputArea->setEnabled(true);
}

// Passes the form on as x/y points and wait/measure pairs. The order within a pair matters: both
// halves are plain integers, so a swap would still compile.
void tcWidgetCuvMap::slot_mapDurationChange()
{
    const tcMapEstimate lcEstimate = tcMapEstimate::compute(
        QPointF(mpStartX->value(), mpStartY->value()), QPointF(mpStopX->value(), mpStopY->value()),
        QPointF(mpStepX->value(), mpStepY->value()), qMakePair(mpWaitAir->value(), mpMeasAir->value()),
        qMakePair(mpWaitWater->value(), mpMeasWater->value()), qMakePair(mpWaitMap->value(), mpMeasMap->value()),
        mfMemory ? mfMemory() : 0);
    mpRemaining->setText(lcEstimate.msRemaining);
    mpSetupInfo->setStyleSheet(lcEstimate.styleSheet());
    mpSetupInfo->setText(lcEstimate.msInfo);
}

void tcWidgetCuvMap::slot_saveMapButton()
{
    const QString lcDir = QFileDialog::getExistingDirectory(this, tr("Select CuvetteMap Save Directory"), mpSaveDir->text(),
                                                            QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled dialog returns an empty string, and the folder then stays as it was.
    if (!lcDir.isEmpty())
        mpSaveDir->setText(lcDir);
}

void tcWidgetCuvMap::information(const QString& acTitle, const QString& acText)
{
    QMessageBox::information(this, acTitle, acText, QMessageBox::Ok);
}

// Stops at the first failed test, so the operator sees one message at a time. Start must be
// strictly below stop on both axes: 5.0 to 5.0 is refused.
bool tcWidgetCuvMap::checkInputs()
{
    if (mpSaveDir->text().isEmpty())
    {
        information(tr("No File selected."), QStringLiteral("No File selected"));
        return false;
    }
    if (mpCuvetteId->text().isEmpty())
    {
        mpCuvetteId->setFocus();
        information(tr("No Map Cuvette ID"), QStringLiteral("The Map Cuvette ID field was left blank."));
        return false;
    }
    // Checked before any file is created, so a refused start leaves an earlier map of the cuvette alone.
    if (!(mpStartX->value() < mpStopX->value()))
    {
        information(tr("Start must be smaller than Stop"), tr("Start X must be smaller than Stop X"));
        return false;
    }
    if (!(mpStartY->value() < mpStopY->value()))
    {
        information(tr("Start must be smaller than Stop"), tr("Start Y must be smaller than Stop Y"));
        return false;
    }
    return true;
}

// Names all three files from acBase: CuvetteMap_A gives CuvetteMap_A.txt, CuvetteMap_A.csv and
// CuvetteMap_A_trend.csv. The first two are opened only to empty them and to prove that they can
// be written; the engine gets just their names. A failure ends the method at that file: those made
// before it stay on disk, and the engine keeps the names it already has.
bool tcWidgetCuvMap::createFiles(const QString& acBase)
{
    QFile lcLog(acBase + QStringLiteral(".txt"));
    if (!lcLog.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        information(tr("Unable to open file"), lcLog.errorString());
        return false;
    }
    lcLog.close();
    if (mpEngine)
        mpEngine->setLogFileName(lcLog.fileName());
    QFile lcMap(acBase + QStringLiteral(".csv"));
    if (!lcMap.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        information(tr("Unable to open file"), lcMap.errorString());
        return false;
    }
    lcMap.close();
    if (mpEngine)
        mpEngine->setMapFileName(lcMap.fileName());
    const QString lcTrend = acBase + QStringLiteral("_trend.csv");
    if (mpLogger && !mpLogger->openStepLog(lcTrend))
    {
        information(tr("Unable to open Trend File"), lcTrend);
        return false;
    }
    return true;
}

// Has to run before sig_startCuvetteMap() is emitted, so that whoever receives the signal finds
// the current values in the engine.
void tcWidgetCuvMap::passParameters()
{
    if (!mpEngine)
        return;
    mpEngine->setMapAirWait(mpWaitAir->value());
    mpEngine->setMapAirMeasure(mpMeasAir->value());
    mpEngine->setMapWaterWait(mpWaitWater->value());
    mpEngine->setMapWaterMeasure(mpMeasWater->value());
    mpEngine->setMapWait(mpWaitMap->value());
    mpEngine->setMapMeasure(mpMeasMap->value());
    mpEngine->setMapOffLensPosition(QPointF(mpOffLensX->value(), mpOffLensY->value()));
    mpEngine->setMapStart(QPointF(mpStartX->value(), mpStartY->value()));
    mpEngine->setMapStop(QPointF(mpStopX->value(), mpStopY->value()));
    mpEngine->setMapStep(QPointF(mpStepX->value(), mpStepY->value()));
    mpEngine->setMapCuvetteId(mpCuvetteId->text());
}

void tcWidgetCuvMap::slot_startCuvetteMap()
{
    // Cancelling only sends the signal. The text and the locked form stay until
    // setMapRunning(false) or resetStartButton() puts them back.
    if (mpStart->text() == ccCancel)
    {
        emit sig_cancelCuvetteMap();
        return;
    }
    // The step log of a map writes the default OPD columns.
    if (mpLogger)
        mpLogger->setOpdNames(QStringList());
    if (!checkInputs())
        return;
    // A check that was never set counts as consent. It is asked before createFiles(), which
    // empties existing files of the same name.
    if (mfStartCheck && !mfStartCheck())
        return;
    // The id becomes part of a file name: separators and ".." cannot lead out of the chosen folder.
    if (!createFiles(mpSaveDir->text() + QStringLiteral("/CuvetteMap_") + sanitizeFileNamePart(mpCuvetteId->text())))
        return;
    // The form is locked before the message box opens, because exec() runs an event loop.
    // passParameters() afterwards reads the same values that checkInputs() accepted.
    mpInputArea->setEnabled(false);
    mpStart->setText(ccCancel);
    QMessageBox lcBox(QMessageBox::NoIcon, QString(), tr("Load cleaned and empty cuvette"), QMessageBox::Ok);
    lcBox.exec();
    passParameters();
    emit sig_startCuvetteMap();
}
