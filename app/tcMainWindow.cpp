#include "tcMainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QLabel>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "tcAlignControls.h"
#include "tcCalcEngine.h"
#include "tcCamInterface.h"
#include "tcCuvetteType.h"
#include "tcDataLogger.h"
#include "tcDeviceConnections.h"
#include "tcExpertAccess.h"
#include "tcImageFrame.h"
#include "tcIndicator.h"
#include "tcLensType.h"
#include "tcLightingIface.h"
#include "tcLogWidget.h"
#include "tcMeasurementRuns.h"
#include "tcMeasurementsDisplay.h"
#include "tcOTGInterface.h"
#include "tcOtgPlayback.h"
#include "tcPeakOptimizer.h"
#include "tcPlatformData.h"
#include "tcPlaybackControls.h"
#include "tcScrollPage.h"
#include "tcSettingsAppliers.h"
#include "tcSettingsSession.h"
#include "tcStageMoves.h"
#include "tcTempCtrlInterface.h"
#include "tcTempMonitor.h"
#include "tcWidgetCuvMap.h"
#include "tcWidgetData.h"
#include "tcWidgetGraph.h"
#include "tcWidgetSpotMeas.h"
#include "tcWidgetWR.h"
#include "tcWindowMenus.h"
#include "tcWindowMessages.h"
#include "tcXYCtrlInterface.h"
#include "tnShutdown.h"

namespace
{
// The log window's plain-text entry: where the parts' debug and log texts go.
const auto cfLogText = static_cast<void (tcLogWidget::*)(const QString&)>(&tcLogWidget::LogMessage);

// Deletes a part the window owns and forgets it, so that nothing released later reaches it.
template <class tPart>
void deleteAndClear(tPart*& apPart)
{
    delete apPart;
    apPart = nullptr;
}
} // namespace

tcMainWindow::tcMainWindow(bool abInternal, QWidget* apParent)
    : QMainWindow(apParent)
    , tcDebugSource("quor")
{
    mcParts.mpWindow = this;
    mcParts.mpUi = &mcUi;
    mcUi.setupUi(this);
    createPanels();
    createDevices();
    createEngine();
    qRegisterMetaType<tpLensType>("tpLensType");
    qRegisterMetaType<tpCuvetteType>("tpCuvetteType");
    mcParts.mpDataLogger = new tcDataLogger(nullptr);
    createPages();
    mpSettingsAppliers = new tcSettingsAppliers(mcParts, this);
    mpSettingsAppliers->readAutoSaveSettings(QString());

    // The image view keeps itself square.
    QSizePolicy lcSquare(QSizePolicy::Preferred, QSizePolicy::Preferred);
    lcSquare.setHeightForWidth(true);
    mcUi.frameAlignImg->setSizePolicy(lcSquare);
    mcUi.frameAlignImg->setHasHeightForWidth(true);
    mcUi.leftPane->installEventFilter(this);
    updateGeometry();

    buildStatusBar();
    setupSplitter(mcUi.splitter, 1);
    if (abInternal)
        mcUi.actionExpert_Mode->setChecked(true);
    mcParts.mpPeakOptimizer = new tcPeakOptimizer(this);
    createConcerns();
    connectComponents();
    mnTimerId = startTimer(1000, Qt::CoarseTimer);
    mcParts.mpPlaybackControls->setRecordPlaybackChecked(false);
    mcParts.mpWidgetData->hideTestGroups();
    setFocusPolicy(Qt::ClickFocus);
    setFocus();
    setWindowTitle(tr("%1 %2 - %3")
                       .arg(QGuiApplication::applicationDisplayName(), versionString(true), getSettings()->fileName()));
    if (abInternal)
        mpExpertAccess->enableFromCommandLine();
    else
        setExpertMode(false);
    mcUi.tabWidget->setCurrentIndex(0);
}

tcMainWindow::~tcMainWindow()
{
    if (mnTimerId)
        killTimer(mnTimerId);
    mpSettingsAppliers->writeSettings();
    // The runs and menus go before the pages and devices they drive, so nothing that happens
    // while those are released (a tab page removed, a last engine signal) reaches them.
    delete mpRuns;
    mpRuns = nullptr;
    delete mpMenus;
    mpMenus = nullptr;
    delete mpExpertAccess;
    mpExpertAccess = nullptr;
    releaseChildren();
}

// ---- construction -------------------------------------------------------------------------

void tcMainWindow::createPanels()
{
    mcParts.mpPlaybackControls = new tcPlaybackControls(nullptr);
    mcUi.gridLayout->setRowStretch(0, 1);
    mcUi.alignControls->setImageFrame(mcUi.frameAlignImg);
    mcUi.frameAlignImg->setLabel(mcUi.labelImgTitle);

    mcParts.mpMeasurementsDisplay = new tcMeasurementsDisplay(this);
    // The pages take the height the measurement panel does not need.
    mcUi.rightLayout->addWidget(mcParts.mpMeasurementsDisplay);
    mcUi.rightLayout->setStretchFactor(mcUi.tabWidget, 1);

    mcParts.mpLogWidget = new tcLogWidget(nullptr, true);
    mcParts.mpMessages = new tcWindowMessages(*this, mcUi.statusBar, mcParts.mpLogWidget, this);
}

void tcMainWindow::createDevices()
{
    mcParts.mpOTG = tcOTGInterface::instance();
    mcParts.mpCamera = tcCamInterface::instance();

    mcParts.mpTempMonitor = new tcTempMonitor(nullptr);
    mcParts.mpXYCtrl = new tcXYCtrlInterface(nullptr);
    mcUi.alignControls->setXYInterface(mcParts.mpXYCtrl);
    mcUi.alignControls->setCamera(mcParts.mpCamera);

    if (gnAppMode != 0)
    {
        mcParts.mpTempCtrlWetCell = new tcTempCtrlInterface(tnSystem::eWetCellTempCtrl, nullptr);
    }
    else
    {
        mcParts.mpTempCtrlCuvette = new tcTempCtrlInterface(tnSystem::eCuvetteTempCtrl, nullptr);
        mcParts.mpTempCtrlVial = new tcTempCtrlInterface(tnSystem::eVialTempCtrl, nullptr);
    }
}

void tcMainWindow::createEngine()
{
    mcParts.mpCalcEngine = new tcCalcEngine(this);
    mcParts.mpCalcEngine->addDecorators(mcUi.frameAlignImg);
}

void tcMainWindow::createPages()
{
    mcParts.mpWidgetWR = new tcWidgetWR(nullptr, mcParts.mpCalcEngine);
    // Start stays usable without a work request: the page says that one must be opened.
    mcParts.mpWidgetWR->clearWorkRequest();
    mcParts.mpWidgetGraph = new tcWidgetGraph(nullptr);
    mcParts.mpWidgetData = new tcWidgetData(nullptr);
    mcParts.mpWidgetCuvMap = new tcWidgetCuvMap(nullptr, mcParts.mpCalcEngine, mcParts.mpDataLogger);
    mcParts.mpWidgetSpotMeas = new tcWidgetSpotMeas(nullptr, mcParts.mpCalcEngine);
    // Pages taller than a small screen leaves scroll, so the window fits the screen and
    // Start, the result and the status bar stay in reach.
    for (QWidget* lpPage : {static_cast<QWidget*>(mcParts.mpWidgetWR), static_cast<QWidget*>(mcParts.mpWidgetCuvMap),
                            static_cast<QWidget*>(mcParts.mpWidgetSpotMeas), static_cast<QWidget*>(mcParts.mpWidgetData)})
        tcScrollPage::wrap(lpPage);
}

void tcMainWindow::buildStatusBar()
{
    QStatusBar* lpBar = mcUi.statusBar;
    mcParts.mpExpertLabel = new QLabel(QString(), this);
    lpBar->addPermanentWidget(mcParts.mpExpertLabel);
    lpBar->addPermanentWidget(new QWidget(this));

    auto lfMake = [this, lpBar](const char* apPicture, bool abEnabled) {
        tcIndicator* lpInd = new tcIndicator(QLatin1String(apPicture), QSize(), this);
        lpInd->setDeviceEnabled(abEnabled);
        lpBar->addPermanentWidget(lpInd);
        return lpInd;
    };
    mcParts.mpIndOTG = lfMake(":/Resources/otg.svg", false);
    mcParts.mpIndOTG->setObjectName(QStringLiteral("indicatorOTG"));
    mcParts.mpIndTemp = lfMake(":/Resources/thermometer.svg", false);
    mcParts.mpIndTemp->setObjectName(QStringLiteral("indicatorTemp"));
    mcParts.mpIndXY = lfMake(":/Resources/xy_arrows.svg", false);
    mcParts.mpIndXY->setObjectName(QStringLiteral("indicatorXY"));
    if (gnAppMode == 0)
    {
        mcParts.mpIndVW = lfMake(":/Resources/temp_ctlr.svg", false);
        mcParts.mpIndVW->setObjectName(QStringLiteral("indicatorVW"));
        mcParts.mpIndVW->setText(QStringLiteral("VW"));
        mcParts.mpIndVW->setToolTip(tr("Vial warmer temperature controller."));
    }
    mcParts.mpIndTB = lfMake(":/Resources/temp_ctlr.svg", false);
    mcParts.mpIndTB->setObjectName(QStringLiteral("indicatorTB"));
    mcParts.mpIndTB->setText(QStringLiteral("TB"));
    mcParts.mpIndTB->setToolTip(tr("Thermal block temperature controller."));
    mcParts.mpIndCamera = lfMake(":/Resources/camera.svg", false);
    mcParts.mpIndCamera->setObjectName(QStringLiteral("indicatorCamera"));
    mcParts.mpIndLighting = lfMake(":/Resources/lighting_ctlr.png", true);
    mcParts.mpIndLighting->setObjectName(QStringLiteral("indicatorLighting"));
}

void tcMainWindow::setupTabs(bool abExpert)
{
    QUOR_DEBUG(0) << "Setup Tabs: Expert=" << abExpert << " Mode=" << gnAppMode;
    QTabWidget* lpTabs = mcUi.tabWidget;
    while (lpTabs->count() > 0)
        lpTabs->removeTab(0);
    QList<QWidget*> lvPages = {mcParts.mpWidgetWR, mcParts.mpWidgetGraph, mcParts.mpWidgetData};
    if (abExpert)
        lvPages << mcParts.mpWidgetSpotMeas;
    if (abExpert && gnAppMode == 0)
        lvPages << mcParts.mpWidgetCuvMap;
    for (QWidget* lpPage : lvPages)
        lpTabs->addTab(lpPage, lpPage->windowTitle());
}

void tcMainWindow::setupSplitter(QSplitter* apSplitter, int anHandleIndex)
{
    apSplitter->setSizes({600, 100});
    apSplitter->setOpaqueResize(false);
    apSplitter->setChildrenCollapsible(true);
    apSplitter->setHandleWidth(7);
    QSplitterHandle* lpHandle = apSplitter->handle(anHandleIndex);
    if (!lpHandle)
        return;
    auto lfGrip = [lpHandle](int anWidth, int anHeight) {
        QFrame* lpFrame = new QFrame(lpHandle);
        lpFrame->setFixedSize(anWidth, anHeight);
        lpFrame->setFrameShape(QFrame::StyledPanel);
        return lpFrame;
    };
    if (apSplitter->orientation() == Qt::Horizontal)
    {
        QHBoxLayout* lpLayout = new QHBoxLayout(lpHandle);
        lpLayout->setSpacing(0);
        lpLayout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 3; ++i)
            lpLayout->addWidget(lfGrip(1, 15));
    }
    else
    {
        QVBoxLayout* lpOuter = new QVBoxLayout(lpHandle);
        lpOuter->setSpacing(0);
        lpOuter->setContentsMargins(0, 0, 0, 0);
        lpOuter->addStretch();
        QVBoxLayout* lpLayout = new QVBoxLayout();
        lpLayout->setSpacing(0);
        lpLayout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 3; ++i)
            lpLayout->addWidget(lfGrip(15, 1));
        lpOuter->addLayout(lpLayout);
        lpOuter->addStretch();
    }
}

void tcMainWindow::createConcerns()
{
    mpDevices = new tcDeviceConnections(mcParts, this);
    mpStageMoves = new tcStageMoves(mcParts, gnAppMode, this);
    mpOtgPlayback = new tcOtgPlayback(mcParts, mpStageMoves, this);
    createRuns();
    mpExpertAccess = new tcExpertAccess(mcUi.actionExpert_Mode, this, this);
    createMenus();
}

void tcMainWindow::createRuns()
{
    tcMeasurementRuns::tsParts lcRun;
    lcRun.mpEngine = mcParts.mpCalcEngine;
    lcRun.mpLogger = mcParts.mpDataLogger;
    lcRun.mpWidgetWR = mcParts.mpWidgetWR;
    lcRun.mpDisplay = mcParts.mpMeasurementsDisplay;
    lcRun.mpCuvMap = mcParts.mpWidgetCuvMap;
    lcRun.mpSpot = mcParts.mpWidgetSpotMeas;
    lcRun.mpData = mcParts.mpWidgetData;
    lcRun.mpImage = mcUi.frameAlignImg;
    lcRun.mpLog = mcParts.mpLogWidget;
    lcRun.mpProgress = mcUi.progressBar;
    lcRun.mpState = mcUi.labelCurrentState;
    lcRun.mpSaveTrend = mcUi.actionSave_Trend;
    lcRun.mpSaveWaveform = mcUi.actionSave_Waveform;
    lcRun.mpSettings = mcUi.actionSettings;
    lcRun.mpAutoSaveTrend = mcUi.actionAuto_Save_Trend;
    lcRun.mpAutoSaveWaveform = mcUi.actionAuto_Save_Waveform;
    lcRun.mpTabs = mcUi.tabWidget;
    lcRun.mpBoxParent = this;
    mpRuns = new tcMeasurementRuns(lcRun, this);
    mpRuns->setBeamPositionSource([this]() { return mcParts.mcCurrentBeamPos; });
    mpRuns->setPosition2Source([this]() { return mcParts.mcPosition2; });
    mpRuns->setPlaybackSource([this]() { return mcParts.meOTGMode == tnSystem::eOTGPlayback; });
    tcOtgPlayback* lpPlayback = mpOtgPlayback;
    mpRuns->setDataSourceCheck([lpPlayback]() { return lpPlayback->dataSourceProblem(); });
}

void tcMainWindow::createMenus()
{
    mpMenus = new tcWindowMenus(this, mcUi.frameAlignImg, mcParts.mpCalcEngine, mcParts, this);
    mpMenus->setAlignControls(mcUi.alignControls);
    tcWindowMessages* lpMessages = mcParts.mpMessages;
    mpMenus->setLogFileSource([lpMessages]() { return lpMessages->logFileName(); });
}

// ---- wiring -------------------------------------------------------------------------------
//
// Every connection between the window's parts is made from here, one receiver after another:
// to find who receives a signal, look in the function named after each receiver (a concern
// class's own connectDevices lists what it takes from the parts). Where a signal has more than
// one receiver they get it in this order: the status lights before the device handling, the
// playback before the graph, the spot page before the runs on a tab change.

void tcMainWindow::connectComponents()
{
    connectMessages();
    connectStatusLights();
    connectDeviceStatus();
    connectStageMoves();
    connectPlayback();
    connectPages();
    connectRuns();
    connectMenus();
    connectTick();
}

// The texts of every part: onto the splash screen, the status bar and the log window.
void tcMainWindow::connectMessages()
{
    tcWindowMessages* lpMessages = mcParts.mpMessages;
    tcLogWidget* lpLog = mcParts.mpLogWidget;
    connect(lpMessages, &tcWindowMessages::splashMessage, this, &tcMainWindow::splashMessage);
    connect(mcParts.mpCamera, &tcCamInterface::debug, lpLog, cfLogText);
    connect(mcParts.mpOTG, &tcOTGInterface::debug, lpLog, cfLogText);
    connect(mcParts.mpCalcEngine, &tcCalcEngine::logString, lpLog, cfLogText);
    connect(mcParts.mpCalcEngine, &tcCalcEngine::errString, lpMessages, &tcWindowMessages::flashError);
    connect(mcParts.mpDataLogger, &tcDataLogger::logString, lpLog, cfLogText);
    connect(mcParts.mpDataLogger, &tcDataLogger::errString, lpMessages, &tcWindowMessages::flashError);
    tcImageFrame* lpFrame = mcUi.frameAlignImg;
    connect(lpFrame, &tcImageFrame::debug, lpLog, cfLogText);
    connect(lpFrame, &tcImageFrame::error, lpMessages, &tcWindowMessages::flashError);
    connect(lpFrame, &tcImageFrame::alert, lpMessages, &tcWindowMessages::showAlert);
    connect(lpFrame, &tcImageFrame::info, lpMessages, &tcWindowMessages::flashMessage);
    connect(mcUi.alignControls, &tcAlignControls::sig_flashError, lpMessages, &tcWindowMessages::flashError);
    tcPlatformData* lpPlatform = tcPlatformData::instance();
    connect(lpPlatform, &tcPlatformData::debug, lpLog, cfLogText);
    connect(lpPlatform, &tcPlatformData::error, lpMessages, &tcWindowMessages::flashError);
    connect(lpPlatform, &tcPlatformData::alert, lpMessages, &tcWindowMessages::showAlert);
    connect(mcParts.mpWidgetWR, &tcWidgetWR::sig_flashMessage, lpMessages, &tcWindowMessages::flashMessage);
    connect(mcParts.mpWidgetWR, &tcWidgetWR::sig_flashError, lpMessages, &tcWindowMessages::flashError);
    connect(mpRuns, &tcMeasurementRuns::sig_flashMessage, lpMessages, &tcWindowMessages::flashMessage);
    connect(mpRuns, &tcMeasurementRuns::sig_flashError, lpMessages, &tcWindowMessages::flashError);
    connect(mpExpertAccess, &tcExpertAccess::sig_flashMessage, lpMessages, &tcWindowMessages::flashMessage);
}

// The status lights follow their devices; their menus reset the stage and open or connect the camera.
void tcMainWindow::connectStatusLights()
{
    mcParts.mpOTG->connectIndicator(mcParts.mpIndOTG);
    if (mcParts.mpTempCtrlVial)
        mcParts.mpTempCtrlVial->connectIndicator(mcParts.mpIndVW);
    if (mcParts.mpTempCtrlCuvette)
        mcParts.mpTempCtrlCuvette->connectIndicator(mcParts.mpIndTB);
    else if (mcParts.mpTempCtrlWetCell)
        mcParts.mpTempCtrlWetCell->connectIndicator(mcParts.mpIndTB);
    mcParts.mpCamera->connectIndicator(mcParts.mpIndCamera);

    QAction* lpReset = new QAction(tr("Reset Controllers"), this);
    tcXYCtrlInterface* lpXY = mcParts.mpXYCtrl;
    connect(lpReset, &QAction::triggered, lpXY, [lpXY]() { lpXY->resetControllers(); });
    mcParts.mpIndXY->setActions({lpReset});

    QAction* lpControls = new QAction(tr("Camera Controls"), this);
    QAction* lpReconnect = new QAction(tr("[Re]Connect Camera"), this);
    tcCamInterface* lpCamera = mcParts.mpCamera;
    connect(lpControls, &QAction::triggered, this, [this, lpCamera]() {
        QString lcWhyNot;
        if (!lpCamera->showControls(nullptr, mcUi.actionExpert_Mode->isChecked(), &lcWhyNot))
            mcParts.mpMessages->flashError(lcWhyNot);
    });
    // The camera is opened in its own pool: the window goes on meanwhile.
    connect(lpReconnect, &QAction::triggered, this, [this, lpCamera]() {
        QString lcWhyNot;
        if (!lpCamera->requestConnect(QString(), true, &lcWhyNot))
            mcParts.mpMessages->flashError(tr("Camera not connected: %1").arg(lcWhyNot));
    });
    mcParts.mpIndCamera->setActions({lpControls, lpReconnect});
}

// Connection, data and error reports of every device, the alignment panel's laser buttons,
// a run's request for the gauge's stream and each new lighting interface.
void tcMainWindow::connectDeviceStatus()
{
    mpDevices->connectDevices();
    connect(mpSettingsAppliers, &tcSettingsAppliers::sig_lightingInterfaceMade, mpDevices,
            &tcDeviceConnections::setLighting);
    tcDeviceConnections* lpDevices = mpDevices;
    connect(mpRuns, &tcMeasurementRuns::sig_startOtg, lpDevices, [lpDevices]() { lpDevices->startOTG(true); });
}

// Moves asked for by the engine, the image view and the optimiser, and the peaks the optimiser takes.
void tcMainWindow::connectStageMoves()
{
    mpStageMoves->connectDevices();
    connect(mpRuns, &tcMeasurementRuns::sig_activePeaks, mpStageMoves, &tcStageMoves::onNewPeaks);
}

// The gauge's records on their way to the engine and the graph, the playback controls, and the
// runs that start and stop a recording's playback.
void tcMainWindow::connectPlayback()
{
    mpOtgPlayback->connectDevices();
    connect(mpOtgPlayback, &tcOtgPlayback::otg_update, this, &tcMainWindow::otg_update);
    connect(this, &tcMainWindow::otg_update, mcParts.mpCalcEngine, &tcCalcEngine::onNewOtgData);
    connect(mcParts.mpOTG, &tcOTGInterface::otg_data_available, mcParts.mpWidgetGraph,
            &tcWidgetGraph::slot_onChannelUpdate);
    connect(mpRuns, &tcMeasurementRuns::sig_runStarting, mpOtgPlayback, &tcOtgPlayback::slot_runStarting);
    connect(mpRuns, &tcMeasurementRuns::sig_runEnded, mpOtgPlayback, &tcOtgPlayback::slot_runEnded);
}

// The pages, the measurement panel and the image view.
void tcMainWindow::connectPages()
{
    tcWidgetWR* lpWR = mcParts.mpWidgetWR;
    tcMeasurementsDisplay* lpDisplay = mcParts.mpMeasurementsDisplay;
    tcCalcEngine* lpEngine = mcParts.mpCalcEngine;
    if (gnAppMode == 1)
    {
        // In KVT mode an open work request keeps the measurement laser on and the engine
        // looking for the lens.
        connect(lpWR, &tcWidgetWR::sig_workRequestOpened, this, [this, lpEngine](QString) {
            EnableSLED(true);
            lpEngine->start(tcCalcEngine::eCalcKvt);
        });
        connect(lpWR, &tcWidgetWR::sig_workRequestClosed, lpEngine, [lpEngine](QString) { lpEngine->cancel(); });
    }
    connect(lpWR, &tcWidgetWR::sig_workRequestOpened, lpDisplay,
            [lpWR, lpDisplay](QString) { lpDisplay->enableStartButton(lpWR, true); });
    connect(lpDisplay, &tcMeasurementsDisplay::sig_start, lpWR, &tcWidgetWR::slot_start);
    connect(lpDisplay, &tcMeasurementsDisplay::sig_stop, lpWR, &tcWidgetWR::slot_stop);
    // Where the reports went stays in the state line until the next run says otherwise.
    connect(lpWR, &tcWidgetWR::sig_reportsWritten, mcUi.labelCurrentState, &QLabel::setText);
    connect(lpEngine, &tcCalcEngine::sig_controller_results_widget, lpDisplay,
            [lpDisplay](QWidget* apWidget) { lpDisplay->setResultsWidget(apWidget); });
    connect(mcUi.tabWidget, &QTabWidget::currentChanged, mcParts.mpWidgetSpotMeas,
            &tcWidgetSpotMeas::slot_updateSpotInfo);
    connect(lpEngine, &tcCalcEngine::ellipsesFound, mcUi.frameAlignImg, &tcImageFrame::setEllipses);
    connect(lpEngine, &tcCalcEngine::mapBlockDone, this, &tcMainWindow::mapBlockComplete);
    connect(tcPlatformData::instance(), &tcPlatformData::calibrationChanged, this, &tcMainWindow::onImageCalChanged);
}

// The runs: started and cancelled from the pages, driven by the engine, stopped when their
// scans stop; what they change of the window's shared state.
void tcMainWindow::connectRuns()
{
    tcMeasurementRuns* lpRuns = mpRuns;
    tcWidgetWR* lpWR = mcParts.mpWidgetWR;
    lpRuns->connectParts();
    connect(mpOtgPlayback, &tcOtgPlayback::sig_dataStopped, lpRuns, &tcMeasurementRuns::slot_dataStopped);
    connect(mpDevices, &tcDeviceConnections::sig_otgStartFailed, lpRuns, &tcMeasurementRuns::slot_dataStopped);
    // Every page's Start asks first whether a run would get any scans.
    const auto lfSourceCheck = [lpRuns]() { return lpRuns->checkDataSource(); };
    lpWR->setStartCheck(lfSourceCheck);
    mcParts.mpWidgetCuvMap->setStartCheck(lfSourceCheck);
    mcParts.mpWidgetSpotMeas->setStartCheck(lfSourceCheck);
    connect(lpRuns, &tcMeasurementRuns::sig_measuringChanged, this, [this](bool abOn) { mcParts.mbMeasuring = abOn; });
    connect(lpRuns, &tcMeasurementRuns::sig_cuvetteRoiChanged, this, [this](QRectF acRoi) { mcParts.mcCuvetteROI = acRoi; });
}

// The menus' entries, the expert mode and the windows they open.
void tcMainWindow::connectMenus()
{
    connect(mcUi.actionExpert_Mode, &QAction::triggered, mpExpertAccess, &tcExpertAccess::CheckEnableExpert);
    connect(mpExpertAccess, &tcExpertAccess::sig_setExpertMode, this, &tcMainWindow::setExpertMode);
    // Exit closes the window like its title bar does, so nothing of a run or an open work
    // request is left behind.
    connect(mcUi.actionExit, &QAction::triggered, this, &QWidget::close);
    connect(mcUi.actionSettings, &QAction::triggered, this, &tcMainWindow::ShowSettings);
    tcLogWidget* lpLog = mcParts.mpLogWidget;
    connect(mcUi.actionShow_Log_Window, &QAction::triggered, lpLog, [lpLog]() {
        lpLog->show();
        lpLog->raise();
    });
    tcPlaybackControls* lpPlayback = mcParts.mpPlaybackControls;
    connect(mcUi.actionOTG_Record_Playback, &QAction::triggered, lpPlayback, [lpPlayback]() {
        lpPlayback->show();
        lpPlayback->raise();
    });
    tcWindowMenus* m = mpMenus;
    connect(mcUi.actionOpen_WR_Folder, &QAction::triggered, m, &tcWindowMenus::on_actionOpen_WR_Folder_triggered);
    connect(mcUi.actionOpen_Data_Files_Folder, &QAction::triggered, m,
            &tcWindowMenus::on_actionOpen_Data_Files_Folder_triggered);
    connect(mcUi.actionOpen_INI_file, &QAction::triggered, m, &tcWindowMenus::on_actionOpen_INI_file_triggered);
    connect(mcUi.actionOpen_Current_Log_File, &QAction::triggered, m,
            &tcWindowMenus::on_actionOpen_Current_Log_File_triggered);
    connect(mcUi.actionOpen_Debug_Log_Folder, &QAction::triggered, m,
            &tcWindowMenus::on_actionOpen_Debug_Log_Folder_triggered);
    connect(mcUi.actionDebug_Levels, &QAction::triggered, m, &tcWindowMenus::on_actionDebug_Levels_triggered);
    connect(mcUi.actionUser_Guide, &QAction::triggered, m, &tcWindowMenus::slot_showUserGuide);
    connect(mcUi.actionAbout, &QAction::triggered, m, &tcWindowMenus::ShowAbout);
    connect(mcUi.actionAbout_QT, &QAction::triggered, m, &tcWindowMenus::onAboutQt);
    connect(mcUi.actionCalibrate_XY_Stage, &QAction::triggered, m, &tcWindowMenus::slot_calibrateXYStage);
    connect(mcUi.actionCalibrate_Camera_Grid, &QAction::triggered, m, &tcWindowMenus::slot_calibrateCamera);
    connect(mcUi.frameAlignImg, &tcImageFrame::doCameraCalibration, m, &tcWindowMenus::slot_calibrateCamera);
    connect(mcUi.actionMIL_Settings, &QAction::triggered, m, &tcWindowMenus::slot_showMilSettings);
    if (QPushButton* lpLoad = mcUi.alignControls->findChild<QPushButton*>(QStringLiteral("pushButtonLoadImage")))
        connect(lpLoad, &QPushButton::clicked, m, &tcWindowMenus::on_pushButtonLoadImage_clicked);
}

// The one-second tick, in this order: a move that never arrives times out, then a new gauge
// attempt, then the runs' pending box and readings.
void tcMainWindow::connectTick()
{
    connect(this, &tcMainWindow::sig_tick, mpStageMoves, &tcStageMoves::checkMoveTimeout);
    connect(this, &tcMainWindow::sig_tick, mpSettingsAppliers, &tcSettingsAppliers::retryOTG);
    connect(this, &tcMainWindow::sig_tick, mpRuns, &tcMeasurementRuns::tick);
}

// ---- slots ----------------------------------------------------------------------------------

tcTempCtrlInterface* tcMainWindow::tempController(tnSystem::teTempCtrlType aeType) const
{
    return mcParts.tempCtrl(aeType);
}

tcLightingIface* tcMainWindow::lightingInterface() const
{
    return mcParts.mpLighting.data();
}

void tcMainWindow::ShowSettings()
{
    tcSettingsSession::tsParts lcParts;
    lcParts.mpWindow = this;
    lcParts.mpAppliers = mpSettingsAppliers;
    lcParts.mpWidgetWR = mcParts.mpWidgetWR;
    lcParts.mpWidgetGraph = mcParts.mpWidgetGraph;
    lcParts.mpTempMonitor = mcParts.mpTempMonitor;
    tcSettingsSession::run(mcUi.actionExpert_Mode->isChecked(), lcParts);
}

bool tcMainWindow::isStarting() const
{
    return mcParts.mpMessages->isStarting();
}

void tcMainWindow::onImageCalChanged()
{
    mcUi.frameAlignImg->loadSettings();
}

void tcMainWindow::mapBlockComplete(int)
{
    repaint();
}

void tcMainWindow::setExpertMode(bool abExpert)
{
    setupTabs(abExpert);
    mcParts.mpExpertLabel->setText(abExpert ? tr("EXPERT MODE") : QString());
    mcUi.actionDebug_Levels->setVisible(abExpert);
    mcUi.actionExpert_Mode->setChecked(abExpert);
    mcUi.actionOpen_INI_file->setVisible(abExpert);
    mcUi.actionOpen_Data_Files_Folder->setVisible(abExpert);
    mcUi.actionOTG_Record_Playback->setEnabled(abExpert);
    mcParts.mpPlaybackControls->setRecordPlaybackEnabled(abExpert);
    if (abExpert)
        mcParts.mpPlaybackControls->applyOptions();   // Fast and Loop as the settings keep them
    else
        mcParts.mpPlaybackControls->hide();
    mcUi.alignControls->setExpert(abExpert);
    mcUi.actionCalibrate_XY_Stage->setVisible(abExpert);
    mcUi.actionCalibrate_Camera_Grid->setVisible(abExpert);
    mcUi.frameAlignImg->setExpertMode(abExpert);
    mcUi.actionMIL_Settings->setVisible(abExpert);
    mcParts.mpMessages->flashMessage(tr("%1 expert mode").arg(abExpert ? tr("Enabling") : tr("Disabling")));
}

bool tcMainWindow::eventFilter(QObject* apWatched, QEvent* apEvent)
{
    if (apWatched == mcUi.leftPane && apEvent->type() == QEvent::Resize)
        fitImageView();
    return QMainWindow::eventFilter(apWatched, apEvent);
}

void tcMainWindow::fitImageView()
{
    QLayout* lpLayout = mcUi.leftPane->layout();
    if (!lpLayout)
        return;
    // The other rows keep their minimum heights and the spacing between the rows.
    int lnOthers = lpLayout->contentsMargins().top() + lpLayout->contentsMargins().bottom();
    for (int i = 0; i < lpLayout->count(); ++i)
    {
        QWidget* lpWidget = lpLayout->itemAt(i)->widget();
        if (lpWidget != mcUi.frameAlignImg)
            lnOthers += lpLayout->itemAt(i)->minimumSize().height();
        if (i > 0)
            lnOthers += qMax(0, lpLayout->spacing());
    }
    mcUi.frameAlignImg->setMaximumHeight(qMax(mcUi.frameAlignImg->minimumHeight(), mcUi.leftPane->height() - lnOthers));
}

void tcMainWindow::keyPressEvent(QKeyEvent* apEvent)
{
    mcUi.alignControls->keyPressEvent(apEvent);
}

void tcMainWindow::timerEvent(QTimerEvent* apEvent)
{
    if (apEvent->timerId() == mnTimerId)
        emit sig_tick();
    else
        QMainWindow::timerEvent(apEvent);
}

void tcMainWindow::closeEvent(QCloseEvent* apEvent)
{
    disconnect(mcUi.tabWidget, nullptr, this, nullptr);
    disconnect(mcUi.tabWidget, nullptr, mpRuns, nullptr);
    // A run or map under way is cancelled first: the work request can then be closed, with
    // its report question, and keeps every record it has.
    mpRuns->cancelForClose();
    mcParts.mpWidgetWR->closeWorkRequestIfOpen();
    mpMenus->slot_cameraCal_close();
    if (mcParts.mpLogWidget)
        mcParts.mpLogWidget->close();
    apEvent->accept();
    QCoreApplication::quit();
}

// ---- initialisation and release -------------------------------------------------------------

void tcMainWindow::initialize()
{
    tpSettings lpSettings = getSettings();
    const QString lcLogFolder = qApp->property("logFile").toString();
    if (!lcLogFolder.isEmpty())
        mcParts.mpMessages->flashMessage(QStringLiteral("Application Log in:%1").arg(lcLogFolder));
    tcPlatformData::instance()->loadSettings(lpSettings);
    mpSettingsAppliers->applySettings(lpSettings);
    mpSettingsAppliers->updateOTGSettings();
    mpSettingsAppliers->updateXYSettings();
    mpStageMoves->homeDisabledStage(mcParts.mcHomePos);
    mpSettingsAppliers->slot_updateLightingSettings();
    mpSettingsAppliers->updateCameraSettings();
    for (tnSystem::teTempCtrlType leType :
         {tnSystem::eCuvetteTempCtrl, tnSystem::eVialTempCtrl, tnSystem::eWetCellTempCtrl})
        mpSettingsAppliers->slot_updateTempCtrlSettings(leType);
    mpSettingsAppliers->updateTempRecSettings();
    mcParts.mpWidgetGraph->setThresholdPoints(mcParts.mpCalcEngine->thresholdPoints());
    mcParts.mpMessages->setStarting(false);
}

void tcMainWindow::releaseChildren()
{
    deleteAndClear(mcParts.mpPlaybackControls);
    deleteAndClear(mcParts.mpLogWidget);
    // Messages still arriving during the release go to the program log only.
    mcParts.mpMessages->detachLog();

    mcParts.mpXYCtrl->reconnect(false);
    deleteAndClear(mcParts.mpXYCtrl);

    // The thermocouple monitor delivers the readings its loop still had on their way as it
    // stops, and the device handling hands them to the spot page: it goes before the pages.
    deleteAndClear(mcParts.mpTempMonitor);

    deleteAndClear(mcParts.mpWidgetWR);
    deleteAndClear(mcParts.mpWidgetGraph);
    deleteAndClear(mcParts.mpWidgetData);
    deleteAndClear(mcParts.mpWidgetCuvMap);
    deleteAndClear(mcParts.mpWidgetSpotMeas);
    deleteAndClear(mcParts.mpPeakOptimizer);

    // The engine goes before the devices that feed it, the temperature controllers and the
    // data logger with the window (their ports and files are closed by their destructors).
    deleteAndClear(mcParts.mpCalcEngine);
    deleteAndClear(mcParts.mpTempCtrlCuvette);
    deleteAndClear(mcParts.mpTempCtrlVial);
    deleteAndClear(mcParts.mpTempCtrlWetCell);
    deleteAndClear(mcParts.mpDataLogger);

    // The process-wide devices: stream and laser off, files closed, camera closed, pool
    // runnables finished and the gauge library's threads joined.
    tnShutdown::releaseDevices(mcParts.mpCamera, mcParts.mbSledOn);
    mcParts.mpOTG = nullptr;
}

// ---- gauge laser, stream and playback mode ----------------------------------------------------

void tcMainWindow::startOTG(bool abStart)
{
    mpDevices->startOTG(abStart);
}

void tcMainWindow::EnableSLED(bool abOn)
{
    mpDevices->EnableSLED(abOn);
}

void tcMainWindow::EnableAlignment(bool abOn)
{
    mpDevices->EnableAlignment(abOn);
}

void tcMainWindow::setOTGRecPlaybackMode(tnSystem::teOTGMode aeMode, QString arFilename)
{
    mpOtgPlayback->setOTGRecPlaybackMode(aeMode, arFilename);
}
