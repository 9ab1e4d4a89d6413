/*
 * Sets up and logs a measurement at one spot and charts its peaks or OPDs and the temperatures
 * over time. newMeasurement() and addTemperature() add points, while updateTimeAxes() and
 * replotTempChart() move and redraw the charts. The start button doubles as Cancel, and its text
 * tells the two states apart. The output file is opened when the first step is logged, stays open
 * between steps and is closed by spotComplete() or the destructor. mcWriteFailure carries a write
 * failure from the step where it happened to the closing message.
 */
#include "tcWidgetSpotMeas.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTextStream>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include "durationSuffix.h"
#include "tcCalcEngine.h"
#include "tcDataLogger.h"
#include "tcStripChart.h"
#include "tcStripCurve.h"
#include "utilities.h"
#include "tnTextFit.h"
#include "tnWidgetStyle.h"

namespace
{
    // Also serves as the running state: slot_startSpotMeasure() compares the button text with it,
    // so both must use this one untranslated string.
    const QString ccCancel = QStringLiteral("Cancel");
    const int cnPeakCurves = 5;
    const int cnOpdCurves = 4;

    // Hues beyond the colour circle wrap round: 368 becomes 8. Saturation and brightness are
    // fixed, so curves differ by hue alone.
    QColor curveColor(int anHue)
    {
        return QColor::fromHsv(anHue % 360, 200, 200, 255);
    }
}

// A type filter of 0 lets every measurement type through. The default clock returns milliseconds
// since the epoch, the unit that the charts and the date texts work in.
tcWidgetSpotMeas::tcWidgetSpotMeas(QWidget* apParent, tcCalcEngine* apEngine)
    : QWidget(apParent), mpEngine(apEngine), mnTypeFilter(0), mbOpdMode(false), mpSpotFile(nullptr), mpSpotStream(nullptr),
      mfNow([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    buildForm();
    connectControls();
}

// Closing may report a write failure on the info label. That works here because the base class
// destroys the child widgets only after this body has run.
tcWidgetSpotMeas::~tcWidgetSpotMeas()
{
    closeLogFile();
}

QSpinBox* tcWidgetSpotMeas::addSpin(QGridLayout* apGrid, int anRow, const QString& acLabel, const char* apName,
                                    int anMin, int anMax, int anValue)
{
    QSpinBox* lpBox = new QSpinBox(this);
    lpBox->setObjectName(QLatin1String(apName));
    lpBox->setRange(anMin, anMax);
    lpBox->setValue(anValue);
    apGrid->addWidget(new QLabel(acLabel, this), anRow, 0);
    apGrid->addWidget(lpBox, anRow, 1);
    return lpBox;
}

void tcWidgetSpotMeas::buildForm()
{
    setWindowTitle(tr("Spot Measure"));
    QVBoxLayout* lpLayout = new QVBoxLayout(this);
    QGridLayout* lpGrid = new QGridLayout();
    lpLayout->addLayout(lpGrid);
    mpDuration = addSpin(lpGrid, 0, tr("Run Time (minutes)"), "spinBoxSpotDuration", 1, 100000, 360);
    // The minimum of 10 also protects connectControls(), which divides by this value.
    mpMeas = addSpin(lpGrid, 1, tr("Meas. Per Block"), "spinBoxSpotMeas", 10, 5000, 1200);
    mpBlock = addSpin(lpGrid, 2, tr("Blocks Per Step"), "spinBoxSpotBlock", 1, 5000, 200);
    mpMinPeaks = addSpin(lpGrid, 3, tr("Min. Peaks Required:"), "spinBoxSpotMinPeaks", 0, 10, 3);
    // The special text replaces the number at the box's minimum, so 0 is shown as "none".
    mpMinPeaks->setSpecialValueText(tr("none"));
    mpSaveFile = new QLineEdit(this);
    mpSaveFile->setObjectName(QStringLiteral("lineEditSpotSaveFile"));
    tnTextFit::followText(mpSaveFile);
    mpBrowse = new QPushButton(tr("Browse"), this);
    mpBrowse->setObjectName(QStringLiteral("pushButtonSpotSaveFile"));
    lpGrid->addWidget(new QLabel(tr("Save File:"), this), 4, 0);
    lpGrid->addWidget(mpSaveFile, 4, 1);
    lpGrid->addWidget(mpBrowse, 4, 2);
    mpLogAll = new QCheckBox(tr("Log All Measurements"), this);
    mpLogAll->setObjectName(QStringLiteral("checkBoxSpotLogAll"));
    lpGrid->addWidget(mpLogAll, 5, 1);
    mpStepDuration = new QLabel(this);
    mpStepDuration->setObjectName(QStringLiteral("labelSpotStepDuration"));
    mpSpotInfo = new QLabel(this);
    mpSpotInfo->setObjectName(QStringLiteral("labelSpotInfo"));
    lpLayout->addWidget(mpStepDuration);
    lpLayout->addWidget(mpSpotInfo);
    buildCharts(lpLayout);
    mpStart = new QPushButton(tr("Start Spot"), this);
    mpStart->setObjectName(QStringLiteral("pushButtonSpotStart"));
    tnWidgetStyle::styleStartButton(mpStart);
    lpLayout->addWidget(mpStart);
}

void tcWidgetSpotMeas::buildCharts(QVBoxLayout* apLayout)
{
    QHBoxLayout* lpControls = new QHBoxLayout();
    QGroupBox* lpType = new QGroupBox(tr("OTG Data Type"), this);
    QHBoxLayout* lpTypeLayout = new QHBoxLayout(lpType);
    mpDataType = new QComboBox(lpType);
    mpDataType->setObjectName(QStringLiteral("comboBoxOTGDataType"));
    mpDataType->addItems({ tr("Peaks"), tr("OPDs") });
    mpMeasureType = new QComboBox(lpType);
    mpMeasureType->setObjectName(QStringLiteral("comboBoxOTGMeasureType"));
    lpTypeLayout->addWidget(mpDataType);
    lpTypeLayout->addWidget(mpMeasureType);
    lpControls->addWidget(lpType);
    // The pause actions have no slot here: updateTimeAxes() and replotTempChart() read their
    // checked state. Tool button and chart share one action, so both show the same state.
    mpPauseTemp = new QAction(tr("Pause Temp Chart"), this);
    mpPauseTemp->setObjectName(QStringLiteral("actionPause_Temp_Chart"));
    mpPauseTemp->setCheckable(true);
    mpPauseOtg = new QAction(tr("Pause OTG Chart"), this);
    mpPauseOtg->setObjectName(QStringLiteral("actionPause_OTG_Chart"));
    mpPauseOtg->setCheckable(true);
    QToolButton* lpPauseTemp = new QToolButton(this);
    lpPauseTemp->setObjectName(QStringLiteral("toolButtonPauseTempChart"));
    lpPauseTemp->setDefaultAction(mpPauseTemp);
    QToolButton* lpPauseOtg = new QToolButton(this);
    lpPauseOtg->setObjectName(QStringLiteral("toolButtonPauseOTGChart"));
    lpPauseOtg->setDefaultAction(mpPauseOtg);
    lpControls->addWidget(lpPauseTemp);
    lpControls->addWidget(lpPauseOtg);
    lpControls->addStretch(1);
    apLayout->addLayout(lpControls);

    QSplitter* lpSplitter = new QSplitter(Qt::Vertical, this);
    lpSplitter->setObjectName(QStringLiteral("splitter_2"));
    mpTempPlot = new tcStripChart(lpSplitter);
    mpTempPlot->setObjectName(QStringLiteral("tempPlot"));
    mpPeakPlot = new tcStripChart(lpSplitter);
    mpPeakPlot->setObjectName(QStringLiteral("peakPlot"));
    for (tcStripChart* lpChart : { mpTempPlot, mpPeakPlot })
    {
        lpChart->setMinimumHeight(120);
        lpChart->setFrameShape(QFrame::StyledPanel);
        lpChart->setFrameShadow(QFrame::Raised);
    }
    apLayout->addWidget(lpSplitter, 1);

    mpTempPlot->setYRange(20, 30);
    mpTempPlot->setXRange(0, 100);
    mpTempPlot->setTitle(tr("Temps"));
    mpTempPlot->setExtraActions({ mpPauseTemp });
    mpPeakPlot->setYRange(0, 15);
    mpPeakPlot->setXRange(0, 1000);
    mpPeakPlot->setTitle(tr("OTG Data"));
    mpPeakPlot->setExtraActions({ mpPauseOtg });
    // Called directly to create the first set of curves, since the combo box is not connected yet.
    // The peak chart must already exist at this point.
    slot_otgStripChartType(mpDataType->currentIndex());

    mpMeasureType->addItem(tr("All"), 0);
    // The type number travels as item data because list position and type differ: the entry at
    // index 4 is type 5, and the one at index 5 is type 4.
    for (int lnType : { 1, 2, 3, 5, 4, 6 })
        mpMeasureType->addItem(tcMeasurement::typeName(lnType), lnType);
    // Connected only after the entries are in, so filling the box does not fire the handler. The
    // filter is already 0 from the constructor, which matches "All" at index 0.
    connect(mpMeasureType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int anIndex) { mnTypeFilter = mpMeasureType->itemData(anIndex).toInt(); });
    mpMeasureType->setCurrentIndex(0);
}

void tcWidgetSpotMeas::connectControls()
{
    connect(mpDataType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &tcWidgetSpotMeas::slot_otgStripChartType);
    connectDurationSuffix(mpMeas);
    for (QSpinBox* lpBox : { mpDuration, mpMeas, mpBlock, mpMinPeaks })
        connect(lpBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &tcWidgetSpotMeas::slot_updateSpotInfo);
    // Keeps measurements times blocks within 10000: at 2000 per block the limit is 5, so a block
    // count of 200 drops to 5. That drop fires valueChanged of the block box, which refreshes the
    // step information with the reduced count.
    connect(mpMeas, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int anValue) { mpBlock->setMaximum(10000 / anValue); });
    connect(mpBrowse, &QPushButton::pressed, this, &tcWidgetSpotMeas::slot_saveSpotButton);
    connect(mpStart, &QPushButton::pressed, this, &tcWidgetSpotMeas::slot_startSpotMeasure);
}

// The function must not be empty, because now() calls it without a test. It has to return
// milliseconds since the epoch.
void tcWidgetSpotMeas::setClock(const std::function<qint64()>& arNow)
{
    mfNow = arNow;
}

qint64 tcWidgetSpotMeas::now() const
{
    return mfNow();
}

// The index must be free in mvOtgCurves: insert() would replace the pointer of an older curve
// without deleting that curve.
tcStripCurve* tcWidgetSpotMeas::addOtgCurve(int anIndex, const QString& acTitle, int anHue)
{
    tcStripCurve* lpCurve = new tcStripCurve();
    lpCurve->setTitle(acTitle);
    lpCurve->setColor(curveColor(anHue));
    mpPeakPlot->addCurve(lpCurve);
    mvOtgCurves.insert(anIndex, lpCurve);
    return lpCurve;
}

// Replaces all curves, so the points collected so far are lost when the type changes. Both modes
// end up with indexes 0 to 4: five peaks, or four OPDs and OPDT.
void tcWidgetSpotMeas::slot_otgStripChartType(int anIndex)
{
    mbOpdMode = (anIndex == 1);
    qDeleteAll(mvOtgCurves);
    mvOtgCurves.clear();
    const QString lcName = mbOpdMode ? tr("OPD") : tr("Peak");
    const int lnCurves = mbOpdMode ? cnOpdCurves : cnPeakCurves;
    // The hues are 80, 152, 224, 296 and 368, the last of which wraps to 8.
    for (int i = 0; i < lnCurves; ++i)
        addOtgCurve(i, tr("%1 %2").arg(lcName).arg(i + 1), i * 72 + 80);
    // 3 * 72 + 152 is 368, the hue that the fifth peak curve has in the other mode.
    if (mbOpdMode)
        addOtgCurve(cnOpdCurves, tr("OPDT"), 3 * 72 + 152);
    mpPeakPlot->replot();
}

// Turns the active peaks into table rows and feeds the curves of the current mode. A row's OPD is
// its distance to the peak before it: positions 1.0, 1.5 and 3.0 give 0, 0.5 and 1.5. The rows are
// returned whatever the filter says; a null measurement gives an empty list.
QList<PeakRow> tcWidgetSpotMeas::newMeasurement(tpMeasurement apMeasurement)
{
    QList<PeakRow> lvRows;
    if (!apMeasurement)
        return lvRows;
    const qint64 lnNow = now();
    const QVector<QPointF>& lvPeaks = apMeasurement->activePeaksMM();
    lvRows.reserve(lvPeaks.size());
    for (int i = 0; i < lvPeaks.size(); ++i)
    {
        const double lnOpd = i == 0 ? 0.0 : lvPeaks[i].x() - lvPeaks[i - 1].x();
        lvRows.append(PeakRow { float(lvPeaks[i].x()), float(lvPeaks[i].y()), float(lnOpd) });
    }
    if (mnTypeFilter == 0 || mnTypeFilter == apMeasurement->type())
    {
        if (!mbOpdMode)
        {
            for (int i = 0; i < qMin(lvRows.size(), cnPeakCurves); ++i)
                mvOtgCurves.value(i)->addPoint(lnNow, lvRows[i].position);
        }
        else
        {
            // Row 0 has no predecessor, so row n feeds curve n - 1. With three rows only the first
            // two OPD curves get a point.
            for (int n = 1; n <= cnOpdCurves && n < lvRows.size(); ++n)
                mvOtgCurves.value(n - 1)->addPoint(lnNow, lvRows[n].opd);
        }
    }
    // Needs five peaks. The distance from the second to the fifth equals the sum of OPD 2, OPD 3
    // and OPD 4.
    if (mbOpdMode && lvPeaks.size() > 4)
        mvOtgCurves.value(cnOpdCurves)->addPoint(lnNow, lvPeaks[4].x() - lvPeaks[1].x());
    return lvRows;
}

// Each window spans the mean point interval times the number of points the chart keeps, and ends
// one second after now. With an interval of 50 ms, 1000 points would give 50 s. A paused chart
// keeps its old window while points go on arriving.
void tcWidgetSpotMeas::updateTimeAxes()
{
    const qint64 lnEnd = now() + 1000;
    if (!mpPauseTemp->isChecked() && !mvTempCurves.isEmpty())
    {
        qint64 lnInterval = mvTempCurves.first()->meanInterval();
        // An interval of 0 would make the window empty, so one second per point is assumed. The
        // fallback for the OTG chart is 50 ms.
        if (lnInterval == 0)
            lnInterval = 1000;
        const qint64 lnSpan = lnInterval * mpTempPlot->maxPoints();
        mpTempPlot->setXRange(lnEnd - lnSpan, lnEnd);
    }
    // Curve 0 sets the interval for the whole chart. This is also where the OTG chart is redrawn;
    // the temperature chart waits for replotTempChart().
    if (!mpPauseOtg->isChecked() && mvOtgCurves.contains(0))
    {
        qint64 lnInterval = mvOtgCurves.value(0)->meanInterval();
        if (lnInterval == 0)
            lnInterval = 50;
        const qint64 lnSpan = lnInterval * mpPeakPlot->maxPoints();
        mpPeakPlot->setXRange(lnEnd - lnSpan, lnEnd);
        mpPeakPlot->replot();
    }
}

void tcWidgetSpotMeas::addTempCurve(int anChannel, const QString& acTitle)
{
    tcStripCurve* lpCurve = new tcStripCurve();
    lpCurve->setTitle(acTitle);
    // Ten channels get distinct hues; channel 10 comes to 400, which wraps to 40, the hue of
    // channel 0.
    lpCurve->setColor(curveColor(anChannel * 36 + 40));
    mpTempPlot->addCurve(lpCurve);
    // A channel has one curve: an earlier one of the same channel leaves the chart.
    delete mvTempCurves.value(anChannel, nullptr);
    mvTempCurves.insert(anChannel, lpCurve);
}

// Afterwards temperatures of a channel are dropped until addTempCurve() creates its curve again.
void tcWidgetSpotMeas::clearTempCurves()
{
    qDeleteAll(mvTempCurves);
    mvTempCurves.clear();
}

// A value for a channel without a curve is ignored.
void tcWidgetSpotMeas::addTemperature(int anChannel, qint64 anMsSinceEpoch, double anValue)
{
    if (tcStripCurve* lpCurve = mvTempCurves.value(anChannel, nullptr))
        lpCurve->addPoint(anMsSinceEpoch, anValue);
}

// Same as addTemperature(), but with the time before the channel.
void tcWidgetSpotMeas::addSensorTemperature(qint64 anMsSinceEpoch, int anChannel, double anValue)
{
    addTemperature(anChannel, anMsSinceEpoch, anValue);
}

void tcWidgetSpotMeas::replotTempChart()
{
    if (!mpPauseTemp->isChecked())
        mpTempPlot->replot();
}

void tcWidgetSpotMeas::writeSettings(tpSettings apSettings)
{
    apSettings->beginGroup(QStringLiteral("spotmeasure"));
    apSettings->setValue(QStringLiteral("SpotMeas"), mpMeas->value());
    apSettings->setValue(QStringLiteral("numBlock"), mpBlock->value());
    apSettings->setValue(QStringLiteral("SpotDuration"), mpDuration->value());
    apSettings->setValue(QStringLiteral("SpotPeaks"), mpMinPeaks->value());
    apSettings->endGroup();
}

// Recomputes the step length and the expected end of a run started now.
void tcWidgetSpotMeas::slot_updateSpotInfo()
{
    const qint64 lnStepSeconds = countToSeconds(mpMeas->value()) * mpBlock->value();
    // Also guards the division further down.
    if (lnStepSeconds == 0)
    {
        mpStepDuration->setText(tr("Step duration is too short!"));
        mpSpotInfo->clear();
        return;
    }
    mpStepDuration->setText(tr("Step duration = %1").arg(formatDuration(lnStepSeconds)));
    const qint64 lnRunSeconds = qint64(mpDuration->value()) * 60;
    const QDateTime lcEnd = QDateTime::fromMSecsSinceEpoch(now()).addSecs(lnRunSeconds);
    // The number of whole steps in the run plus one: a 360 minute run is 21600 s, so steps of 600
    // s give 36 + 1 = 37.
    mpSpotInfo->setText(tr("Spot Measurement will complete at %1  -- %2 steps...")
                            .arg(lcEnd.toString(Qt::TextDate))
                            .arg(lnRunSeconds / lnStepSeconds + 1));
}

// Puts a time stamp and the two counts into the name, so 1200 measurements and 200 blocks end it
// in _1200_200.csv.
QString tcWidgetSpotMeas::proposedFileName() const
{
    QString lcFolder = getSettings()->folderValue(QStringLiteral("LogDir"));
    if (lcFolder.isEmpty())
        lcFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QStringLiteral("%1/spot_%2_%3_%4.csv")
        .arg(lcFolder, QDateTime::fromMSecsSinceEpoch(now()).toString(QStringLiteral("yyyyMMdd_hhmmss")))
        .arg(mpMeas->value())
        .arg(mpBlock->value());
}

// Replaces a short extension by .csv: /data/run.txt becomes /data/run.csv. Only a dot followed by
// at most three non-blank characters at the end counts as an extension, so a name without one is
// returned as it is. Without a slash lnSlash is -1, and the whole text is taken as the name.
QString tcWidgetSpotMeas::csvFileName(const QString& acChosen)
{
    if (acChosen.isEmpty() || acChosen.endsWith(QLatin1String(".csv")))
        return acChosen;
    // Only the file's own name: a short dotted folder name is no extension.
    const int lnSlash = acChosen.lastIndexOf(QLatin1Char('/'));
    QString lcName = acChosen.mid(lnSlash + 1);
    lcName.replace(QRegularExpression(QStringLiteral("\\.\\S{0,3}$")), QStringLiteral(".csv"));
    return acChosen.left(lnSlash + 1) + lcName;
}

void tcWidgetSpotMeas::slot_saveSpotButton()
{
    const QString lcStart = mpSaveFile->text().isEmpty() ? proposedFileName() : mpSaveFile->text();
    const QString lcChosen = QFileDialog::getSaveFileName(this, tr("Select Spot Measurement Save file"), lcStart,
                                                          tr("csv files (*.csv)"));
    if (!lcChosen.isEmpty())
        mpSaveFile->setText(csvFileName(lcChosen));
}

void tcWidgetSpotMeas::slot_startSpotMeasure()
{
    // The button returns to Start at once, but the file is not closed here; spotComplete() or the
    // destructor does that.
    if (mpStart->text() == ccCancel)
    {
        mpStart->setText(tr("Start"));
        emit sig_cancelMeasurement();
        return;
    }
    if (mpSaveFile->text().isEmpty())
    {
        QMessageBox::warning(this, QApplication::applicationDisplayName(), tr("Please select an output file"));
        mpSaveFile->setFocus();
        return;
    }
    // A check that was never set counts as consent.
    if (mfStartCheck && !mfStartCheck())
        return;
    mpStart->setText(ccCancel);
    QMessageBox lcBox(QMessageBox::NoIcon, QString(), tr("Load cuvette for measurement"), QMessageBox::Ok);
    lcBox.exec();
    // The engine takes the run time in seconds, the box holds minutes: 360 becomes 21600. The
    // values are set before the signal, so its receiver can rely on them.
    if (mpEngine)
        mpEngine->setSpotParameters(mpDuration->value() * 60, mpMeas->value(), mpBlock->value(), mpMinPeaks->value());
    // Drops the failure of an earlier run, which would otherwise keep the progress text from
    // appearing in this one.
    mcWriteFailure.clear();
    emit sig_startSpotMeasure();
}

void tcWidgetSpotMeas::spotComplete()
{
    mpStart->setText(tr("Start"));
    // The file is closed before mcWriteFailure is read, because the last flush can still fail and
    // set it.
    closeLogFile();
    const QString lcTime = QDateTime::fromMSecsSinceEpoch(now()).toString(Qt::TextDate);
    if (mcWriteFailure.isEmpty())
        mpSpotInfo->setText(tr("Spot Measurement completed at %1").arg(lcTime));
    else
        mpSpotInfo->setText(tr("Spot Measurement completed at %1, but %2").arg(lcTime, mcWriteFailure));
}

// Does nothing when no file is open. The stream goes before the file it writes to. An error after
// closing is reported only if none is recorded yet, so one failure is not announced twice. Both
// pointers end up null, which lets openSpotFile() begin a new file for the next run.
void tcWidgetSpotMeas::closeLogFile()
{
    if (!mpSpotFile)
        return;
    spotFileWritten();
    delete mpSpotStream;
    mpSpotStream = nullptr;
    mpSpotFile->close();
    if (mpSpotFile->error() != QFileDevice::NoError && mcWriteFailure.isEmpty())
        reportWriteFailure(mpSpotFile->fileName(), mpSpotFile->errorString());
    delete mpSpotFile;
    mpSpotFile = nullptr;
}

// Everything written so far is on its way to the disk; a failure (a full disk) is shown.
bool tcWidgetSpotMeas::spotFileWritten()
{
    // Two buffers are emptied in turn: the stream's text goes into the file object, then the
    // file's own buffer to the system. File and stream must both be open; the callers make sure of
    // that.
    mpSpotStream->flush();
    if (mpSpotStream->status() == QTextStream::Ok && mpSpotFile->error() == QFileDevice::NoError && mpSpotFile->flush())
        return true;
    reportWriteFailure(mpSpotFile->fileName(), mpSpotFile->errorString());
    return false;
}

// Does not touch mcWriteFailure: no file is held after a failed open, so the next step tries
// again.
void tcWidgetSpotMeas::reportOpenFailure(const QString& acPath, const QString& acReason)
{
    showFileFailure(tr("Unable to open the spot file %1: %2\nThe rows of this step are not saved.").arg(acPath, acReason));
}

void tcWidgetSpotMeas::reportWriteFailure(const QString& acPath, const QString& acReason)
{
    // Kept for the rest of the run, so that logSpotStep() does not cover it with progress text and
    // spotComplete() can repeat it.
    mcWriteFailure = tr("the spot file %1 could not be written (%2): rows of this run are missing from it.").arg(acPath, acReason);
    showFileFailure(tr("Unable to write the spot file %1: %2\nRows of this run are missing from it. Free space on the disk "
                       "or choose another file for the next run.")
                        .arg(acPath, acReason));
    mpSpotInfo->setText(tr("Spot Measurement: %1").arg(mcWriteFailure));
}

void tcWidgetSpotMeas::showFileFailure(const QString& acText)
{
    qWarning().noquote() << "tcWidgetSpotMeas:" << acText;
    // Not modal: a run goes on while the operator reads it; one box shows the latest failure.
    if (!mpFileFailureBox)
    {
        mpFileFailureBox = new QMessageBox(QMessageBox::Warning, QApplication::applicationDisplayName(), QString(),
                                           QMessageBox::Ok, this);
        mpFileFailureBox->setAttribute(Qt::WA_DeleteOnClose);
        mpFileFailureBox->setModal(false);
    }
    mpFileFailureBox->setText(acText);
    mpFileFailureBox->show();
}

// Opens the file once per run and writes the header at that moment, so later steps add rows only.
// Existing content is discarded. The name is read at the first step; a later edit of the field has
// no effect while the file is open. apLogger must not be null.
bool tcWidgetSpotMeas::openSpotFile(tcDataLogger* apLogger)
{
    if (mpSpotFile)
        return true;
    QFile* lpFile = new QFile(mpSaveFile->text());
    if (!lpFile->open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        reportOpenFailure(lpFile->fileName(), lpFile->errorString());
        delete lpFile;
        return false;
    }
    // The members are set only after a successful open, so a non-null mpSpotFile means that the
    // stream exists too.
    mpSpotFile = lpFile;
    mpSpotStream = new QTextStream(mpSpotFile);
    apLogger->writeStepHeader(*mpSpotStream);
    return true;
}

void tcWidgetSpotMeas::logSpotStep(tpMeasurementStep apStep, tcDataLogger* apLogger, const QPointF& arPosition,
                                   const QDateTime& arStart)
{
    bool lbWritten = true;
    // The order of the tests matters: no file is created unless there is a step and a logger to
    // write it.
    if (apStep && apLogger && openSpotFile(apLogger))
    {
        apLogger->writeStep(apStep, *mpSpotStream, mpLogAll->isChecked(), QString(), QString(), arPosition, QPointF(0, 0));
        // Flushing after each step brings a full disk to light during the run and not only at its
        // end.
        lbWritten = spotFileWritten();
    }
    // A failed write stays on the page until the run ends.
    if (lbWritten && mcWriteFailure.isEmpty())
        mpSpotInfo->setText(tr("Spot Measurement complete at %1")
                                .arg(arStart.addSecs(qint64(mpDuration->value()) * 60).toString(Qt::TextDate)));
}
