#ifndef TCMAINWINDOWPARTS_H
#define TCMAINWINDOWPARTS_H

#include <QDateTime>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include "tnSystem.h"

class QLabel;
class tcCalcEngine;
class tcCamInterface;
class tcDataLogger;
class tcIndicator;
class tcLightingIface;
class tcLogWidget;
class tcMainWindow;
class tcMainWindowForm;
class tcMeasurementsDisplay;
class tcOTGInterface;
class tcPeakOptimizer;
class tcPlaybackControls;
class tcTempCtrlInterface;
class tcTempMonitor;
class tcWidgetCuvMap;
class tcWidgetData;
class tcWidgetGraph;
class tcWidgetSpotMeas;
class tcWidgetWR;
class tcWindowMessages;
class tcXYCtrlInterface;

// What the main window is made of, as the classes that handle one of its concerns (device
// status, stage moves and playback, runs, menus, settings) take it. The window fills it
// while it is constructed and owns everything in it; a concern keeps a reference and never
// deletes what it points to. Pointers are null until made (a temperature controller the
// application mode does not use stays null).
struct tcMainWindowParts
{
    // The temperature controller of a type (null when this mode has none).
    tcTempCtrlInterface* tempCtrl(tnSystem::teTempCtrlType aeType) const
    {
        switch (aeType)
        {
        case tnSystem::eCuvetteTempCtrl:
            return mpTempCtrlCuvette;
        case tnSystem::eVialTempCtrl:
            return mpTempCtrlVial;
        case tnSystem::eWetCellTempCtrl:
            return mpTempCtrlWetCell;
        }
        return nullptr;
    }

    tcMainWindow* mpWindow = nullptr;
    tcMainWindowForm* mpUi = nullptr;          // the form: splitter, image view, alignment panel, tabs, actions
    tcWindowMessages* mpMessages = nullptr;     // flashMessage, flashError, showAlert

    // Pages and panels.
    tcWidgetWR* mpWidgetWR = nullptr;
    tcWidgetGraph* mpWidgetGraph = nullptr;
    tcWidgetData* mpWidgetData = nullptr;
    tcWidgetCuvMap* mpWidgetCuvMap = nullptr;
    tcWidgetSpotMeas* mpWidgetSpotMeas = nullptr;
    tcMeasurementsDisplay* mpMeasurementsDisplay = nullptr;
    tcPlaybackControls* mpPlaybackControls = nullptr;
    tcLogWidget* mpLogWidget = nullptr;

    // Devices.
    tcOTGInterface* mpOTG = nullptr;            // process-wide
    tcCamInterface* mpCamera = nullptr;         // process-wide
    tcTempMonitor* mpTempMonitor = nullptr;
    tcXYCtrlInterface* mpXYCtrl = nullptr;
    tcTempCtrlInterface* mpTempCtrlCuvette = nullptr;
    tcTempCtrlInterface* mpTempCtrlVial = nullptr;
    tcTempCtrlInterface* mpTempCtrlWetCell = nullptr;
    QPointer<tcLightingIface> mpLighting;       // made again whenever the lighting settings are applied

    // Engine and records.
    tcCalcEngine* mpCalcEngine = nullptr;
    tcDataLogger* mpDataLogger = nullptr;
    tcPeakOptimizer* mpPeakOptimizer = nullptr;

    // Status bar.
    QLabel* mpExpertLabel = nullptr;
    tcIndicator* mpIndOTG = nullptr;
    tcIndicator* mpIndTemp = nullptr;
    tcIndicator* mpIndXY = nullptr;
    tcIndicator* mpIndCamera = nullptr;
    tcIndicator* mpIndTB = nullptr;
    tcIndicator* mpIndVW = nullptr;             // application mode 0 only
    tcIndicator* mpIndLighting = nullptr;

    // State that more than one concern reads.
    QPointF mcCurrentBeamPos;                   // last stage position as the alignment panel maps it
    QPointF mcHomePos;                          // stage home position from the XY mapping file
    QPointF mcPosition2;                        // measuring position 2
    tnSystem::teOTGMode meOTGMode = tnSystem::eOTGLive;
    int mnPlaybackPeriod = 100;                 // ms
    bool mbMeasuring = false;                   // a measurement or spot run is under way
    int mnShowOnMainChannel = -1;               // monitor channel on the measurement panel, -1 none
    float mnTempMax = 0.0f;
    float mnTempMin = 0.0f;
    QRectF mcCuvetteROI;
    bool mbOtgConnectedOnce = false;
    bool mbXYConnectedOnce = false;
    bool mbSledOn = false;                      // the measurement laser was switched on by the window
};

#endif // TCMAINWINDOWPARTS_H
