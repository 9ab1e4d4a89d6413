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
#include "tcMainWindowForm.h"
#include "tcMainWindowParts.h"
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
        for (tcIndicator** lpInd : {&mcParts.mpIndOTG, &mcParts.mpIndTemp, &mcParts.mpIndXY, &mcParts.mpIndCamera,
                                    &mcParts.mpIndTB, &mcParts.mpIndVW, &mcParts.mpIndLighting}) {
            *lpInd = new tcIndicator(QString(), QSize(24, 24), &mcStatusBar);
            (*lpInd)->setEnabled(false);
        }
        mpClock = std::make_shared<tcTestClock>();

        // The form's parts the handlers use, the rest left out.
        mcForm.tabWidget = &mcTabs;
        mcForm.labelCurrentState = &mcStateLabel;
        mcForm.actionExpert_Mode = &mcExpert;
        mcForm.frameAlignImg = &mcFrame;
        mcForm.alignControls = &mcAlign;
        mcParts.mpUi = &mcForm;
        mcParts.mpMessages = &mcMessages;
        mcParts.mpOTG = tcOTGInterface::instance();
        mcParts.mpXYCtrl = &mcXY;
        mcParts.mpCalcEngine = &mcEngine;
        mcParts.mpMeasurementsDisplay = &mcMeasurements;
        mcParts.mpWidgetData = &mcData;
        mcParts.mpWidgetSpotMeas = &mcSpot;
        mcParts.mpPlaybackControls = &mcPlayback;
        mcParts.mpPeakOptimizer = &mcOptimizer;
        mcParts.mpLogWidget = mpLog.get();
        mpDevices.reset(new tcDeviceConnections(mcParts));
        mpMoves.reset(new tcStageMoves(mcParts, anAppMode));
        mpMoves->setClock(mpClock);
        mpPlayback.reset(new tcOtgPlayback(mcParts, mpMoves.get()));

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

    // Parts for a handler of the test's own: the rig's form and messages, nothing else.
    tcMainWindowParts bareParts()
    {
        tcMainWindowParts lcParts;
        lcParts.mpUi = &mcForm;
        lcParts.mpMessages = &mcMessages;
        return lcParts;
    }

    QTemporaryDir mcDir;
    std::unique_ptr<tcLogWidget> mpLog{new tcLogWidget(nullptr, false)};
    QStatusBar mcStatusBar;
    QTabWidget mcTabs;
    QLabel mcStateLabel;
    QAction mcExpert{"Expert Mode", nullptr};
    tcImageFrame mcFrame;
    tcXYCtrlInterface mcXY;
    tcAlignControls mcAlign;
    tcMainWindowForm mcForm;
    tcMeasurementsDisplay mcMeasurements;
    tcWidgetData mcData;
    tcCalcEngine mcEngine;
    tcWidgetSpotMeas mcSpot;
    tcPlaybackControls mcPlayback;
    tcPeakOptimizer mcOptimizer;
    tcDebugSource mcSource{"quor"};
    tcWindowMessages mcMessages{mcSource, &mcStatusBar, mpLog.get()};
    // What the window shares with its handlers, as the window fills it.
    tcMainWindowParts mcParts;
    tcIndicator*& mpIndOTG = mcParts.mpIndOTG;
    tcIndicator*& mpIndTemp = mcParts.mpIndTemp;
    tcIndicator*& mpIndXY = mcParts.mpIndXY;
    tcIndicator*& mpIndCamera = mcParts.mpIndCamera;
    tcIndicator*& mpIndTB = mcParts.mpIndTB;
    tcIndicator*& mpIndVW = mcParts.mpIndVW;
    tcIndicator*& mpIndLighting = mcParts.mpIndLighting;
    std::shared_ptr<tcTestClock> mpClock;
    std::unique_ptr<tcDeviceConnections> mpDevices;
    std::unique_ptr<tcStageMoves> mpMoves;
    std::unique_ptr<tcOtgPlayback> mpPlayback;
};

#endif // WINDOWPARTSRIG_H
