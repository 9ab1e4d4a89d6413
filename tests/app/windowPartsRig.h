// The parts the main window hands to its device, stage and playback handling, built for
// real (panels, pages, image view, engine, stage interface, gauge interface) but without the
// window, and the three handlers wired to them as the window wires them.
#ifndef WINDOWPARTSRIG_H
#define WINDOWPARTSRIG_H

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <memory>

#include "tcAlignControls.h"
#include "tcCalcEngine.h"
#include "tcClock.h"
#include "tcDebugSource.h"
#include "tcDeviceConnections.h"
#include "tcImageFrame.h"
#include "tcIndicator.h"
#include "tcLogWidget.h"
#include "tcMeasurementsDisplay.h"
#include "tcOTGInterface.h"
#include "tcOtgPlayback.h"
#include "tcPeakOptimizer.h"
#include "tcPlaybackControls.h"
#include "tcStageMoves.h"
#include "tcWidgetData.h"
#include "tcWidgetSpotMeas.h"
#include "tcWindowMessages.h"
#include "tcXYCtrlInterface.h"

// A clock the test sets.
class tcTestClock : public tcClock
{
public:
    QDateTime now() const override { return mcNow; }
    void advanceSecs(int anSecs) { mcNow = mcNow.addSecs(anSecs); }
    QDateTime mcNow = QDateTime(QDate(2026, 1, 5), QTime(10, 0, 0));
};

struct tsWindowPartsRig
{
    explicit tsWindowPartsRig(int anAppMode = 0)
        : mcSpot(nullptr, &mcEngine)
    {
        mcAlign.setImageFrame(&mcFrame);
        mcAlign.setXYInterface(&mcXY);
        mcAlign.setupOrientation(mcDir.filePath("no-mapping.ini"));   // stage axes as they are
        mcTabs.addTab(new QWidget, "page");
        mcExpert.setCheckable(true);
        mcMessages.setStarting(false);
        for (tcIndicator** lpInd : {&mpIndOTG, &mpIndTemp, &mpIndXY, &mpIndCamera, &mpIndTB, &mpIndVW, &mpIndLighting}) {
            *lpInd = new tcIndicator(QString(), QSize(24, 24), &mcStatusBar);
            (*lpInd)->setEnabled(false);
        }
        mpClock = std::make_shared<tcTestClock>();

        tcDeviceConnections::tsParts lcDevices;
        lcDevices.mpMessages = &mcMessages;
        lcDevices.mpOTG = tcOTGInterface::instance();
        lcDevices.mpXY = &mcXY;
        lcDevices.mpEngine = &mcEngine;
        lcDevices.mpMeasurements = &mcMeasurements;
        lcDevices.mpTabs = &mcTabs;
        lcDevices.mpImageFrame = &mcFrame;
        lcDevices.mpAlign = &mcAlign;
        lcDevices.mpData = &mcData;
        lcDevices.mpSpot = &mcSpot;
        lcDevices.mpExpertAction = &mcExpert;
        lcDevices.mpIndOTG = mpIndOTG;
        lcDevices.mpIndTemp = mpIndTemp;
        lcDevices.mpIndXY = mpIndXY;
        lcDevices.mpIndCamera = mpIndCamera;
        lcDevices.mpIndTB = mpIndTB;
        lcDevices.mpIndVW = mpIndVW;
        lcDevices.mpIndLighting = mpIndLighting;
        mpDevices.reset(new tcDeviceConnections(lcDevices));

        tcStageMoves::tsParts lcMoves;
        lcMoves.mpMessages = &mcMessages;
        lcMoves.mpXY = &mcXY;
        lcMoves.mpEngine = &mcEngine;
        lcMoves.mpAlign = &mcAlign;
        lcMoves.mpData = &mcData;
        lcMoves.mpImageFrame = &mcFrame;
        lcMoves.mpOptimizer = &mcOptimizer;
        lcMoves.mpLogWidget = mpLog.get();
        lcMoves.mpStateLabel = &mcStateLabel;
        lcMoves.mpIndXY = mpIndXY;
        mpMoves.reset(new tcStageMoves(lcMoves, anAppMode));
        mpMoves->setClock(mpClock);

        tcOtgPlayback::tsParts lcPlayback;
        lcPlayback.mpOTG = tcOTGInterface::instance();
        lcPlayback.mpPlayback = &mcPlayback;
        lcPlayback.mpAlign = &mcAlign;
        lcPlayback.mpEngine = &mcEngine;
        lcPlayback.mpStageMoves = mpMoves.get();
        mpPlayback.reset(new tcOtgPlayback(lcPlayback));

        mpDevices->connectDevices();
        mpMoves->connectDevices();
        mpPlayback->connectDevices();
        QObject::connect(mpPlayback.get(), &tcOtgPlayback::otg_update, &mcEngine, &tcCalcEngine::onNewOtgData);
    }

    ~tsWindowPartsRig()
    {
        mcXY.reconnect(false);
        tcOTGInterface* lpOTG = tcOTGInterface::instance();
        lpOTG->setSLED(false);
        lpOTG->StopOTG();
        lpOTG->closePlaybackFile();
        lpOTG->closeRecordFile();
        lpOTG->setPlaybackSpeed(1);
        lpOTG->setLoop(false);
    }

    // The log window's lines.
    QString log() const { return mpLog->text(); }

    QTemporaryDir mcDir;
    std::unique_ptr<tcLogWidget> mpLog{new tcLogWidget(nullptr, false)};
    QStatusBar mcStatusBar;
    QTabWidget mcTabs;
    QLabel mcStateLabel;
    QAction mcExpert{"Expert Mode", nullptr};
    tcImageFrame mcFrame;
    tcXYCtrlInterface mcXY;
    tcAlignControls mcAlign;
    tcMeasurementsDisplay mcMeasurements;
    tcWidgetData mcData;
    tcCalcEngine mcEngine;
    tcWidgetSpotMeas mcSpot;
    tcPlaybackControls mcPlayback;
    tcPeakOptimizer mcOptimizer;
    tcDebugSource mcSource{"quor"};
    tcWindowMessages mcMessages{mcSource, &mcStatusBar, mpLog.get()};
    tcIndicator* mpIndOTG = nullptr;
    tcIndicator* mpIndTemp = nullptr;
    tcIndicator* mpIndXY = nullptr;
    tcIndicator* mpIndCamera = nullptr;
    tcIndicator* mpIndTB = nullptr;
    tcIndicator* mpIndVW = nullptr;
    tcIndicator* mpIndLighting = nullptr;
    std::shared_ptr<tcTestClock> mpClock;
    std::unique_ptr<tcDeviceConnections> mpDevices;
    std::unique_ptr<tcStageMoves> mpMoves;
    std::unique_ptr<tcOtgPlayback> mpPlayback;
};

#endif // WINDOWPARTSRIG_H
