#ifndef TCMAINWINDOW_H
#define TCMAINWINDOW_H

#include <QColor>
#include <QMainWindow>

#include "tcDebugSource.h"
#include "tcMainWindowForm.h"
#include "tcMainWindowParts.h"
#include "tcMainWindowServices.h"
#include "tpDataOtg.h"

class QCloseEvent;
class QSplitter;
class tcExpertAccess;
class tcMeasurementRuns;
class tcWindowMenus;

class tcDeviceConnections;
class tcOtgPlayback;
class tcSettingsAppliers;
class tcStageMoves;

// The main window: builds the form, creates or takes every device interface, the engine,
// the data logger, the pages and panels and the status lights, owns them and wires them
// together in connectComponents. What happens on each signal is the business of the concern
// classes it creates (device status, stage moves and playback, runs, menus, settings); they
// share the window's parts and state through parts().
class tcMainWindow : public QMainWindow, public tcMainWindowServices, public tcDebugSource
{
    Q_OBJECT

public:
    explicit tcMainWindow(bool abInternal, QWidget* apParent = nullptr);
    ~tcMainWindow() override;

    // The one-time initialisation after construction: platform data, settings, every device
    // brought up; ends the starting phase (messages go to the status bar from then on).
    void initialize();

    tcMainWindowParts& parts() { return mcParts; }
    const tcMainWindowParts& parts() const { return mcParts; }
    tcMainWindowForm& form() { return mcUi; }
    tcWindowMessages* messages() const { return mcParts.mpMessages; }
    tcSettingsAppliers* settingsAppliers() const { return mpSettingsAppliers; }
    tcMeasurementRuns* measurementRuns() const { return mpRuns; }
    tcExpertAccess* expertAccess() const { return mpExpertAccess; }
    tcWindowMenus* windowMenus() const { return mpMenus; }

    tcDeviceConnections* deviceConnections() const { return mpDevices; }
    tcStageMoves* stageMoves() const { return mpStageMoves; }
    tcOtgPlayback* otgPlayback() const { return mpOtgPlayback; }

    tcXYCtrlInterface* xyInterface() const override { return mcParts.mpXYCtrl; }
    tcCamInterface* camera() const override { return mcParts.mpCamera; }
    QPointF xyPosition() const override { return mcParts.mcCurrentBeamPos; }
    tcTempCtrlInterface* tempController(tnSystem::teTempCtrlType aeType) const override;
    tcLightingIface* lightingInterface() const override;
    bool isStarting() const;

    void setupTabs(bool abExpert);
    void setupSplitter(QSplitter* apSplitter, int anHandleIndex);

public slots:
    // The Settings entry: the settings dialog, with each changed group applied as it closes.
    void ShowSettings();
    // Expert mode: the tabs, the expert-only menu entries and panels.
    void setExpertMode(bool abExpert);
    // Live, record or playback: the playback controls show the mode, the OTG interface opens
    // or closes its files. A file that cannot be opened leaves the window in live mode.
    void setOTGRecPlaybackMode(tnSystem::teOTGMode aeMode, QString arFilename = QString());
    // The gauge's measurement laser and data stream.
    void startOTG(bool abStart);
    void EnableSLED(bool abOn);
    void EnableAlignment(bool abOn);
    void onImageCalChanged();
    void mapBlockComplete(int anIndex);

signals:
    void otg_update(tpDataOtg apData);
    void splashMessage(QString arMsg, int anAlignment = Qt::AlignLeft, QColor acColor = Qt::black);
    // The window's one-second tick, for the concerns that poll (OTG retry, pending boxes,
    // chart time axes, temperatures to the engine, move time-outs).
    void sig_tick();

protected:
    void keyPressEvent(QKeyEvent* apEvent) override;
    void timerEvent(QTimerEvent* apEvent) override;
    // Closing cancels a run or map under way, then closes the open work request (with its
    // report question), the stage calibration dialog and the log window, and quits.
    void closeEvent(QCloseEvent* apEvent) override;
    // The left pane's size bounds the image view's height (fitImageView).
    bool eventFilter(QObject* apWatched, QEvent* apEvent) override;

private:
    // The image view stays square where the left pane has room for it, and never takes the
    // room the alignment controls below it need.
    void fitImageView();
    void createPanels();
    void createDevices();
    void createEngine();
    void createPages();
    void buildStatusBar();
    // The classes of the window's concerns, made once every part exists.
    void createConcerns();
    void createRuns();
    void createMenus();
    // Every connection between the parts, one receiver after another (see the .cpp).
    void connectComponents();
    void connectMessages();
    void connectStatusLights();
    void connectDeviceStatus();
    void connectStageMoves();
    void connectPlayback();
    void connectPages();
    void connectRuns();
    void connectMenus();
    void connectTick();
    void releaseChildren();

    tcMainWindowForm mcUi;
    tcMainWindowParts mcParts;
    tcSettingsAppliers* mpSettingsAppliers = nullptr;
    tcMeasurementRuns* mpRuns = nullptr;
    tcExpertAccess* mpExpertAccess = nullptr;
    tcWindowMenus* mpMenus = nullptr;

    tcDeviceConnections* mpDevices = nullptr;
    tcStageMoves* mpStageMoves = nullptr;
    tcOtgPlayback* mpOtgPlayback = nullptr;
    int mnTimerId = 0;
};

#endif // TCMAINWINDOW_H
