#ifndef TCWINDOWMENUS_H
#define TCWINDOWMENUS_H

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "tcDebugSource.h"

class QDialog;
class QWidget;
class tcAlignControls;
class tcCalcEngine;
class tcCamInterface;
class tcImageFrame;
class tcLightingIface;
struct tcMainWindowParts;
class tcOTGInterface;
class tcTempCtrlInterface;
class tcTempMonitor;
class tcXYCtrlInterface;

/// The main window's menu entries that are not runs: the folders and files opened with the
/// desktop's own programs, the user guide, the debug-level window, the About boxes and the
/// test image of the alignment panel.
class tcWindowMenus : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    /// apWindow: parent of the boxes and windows; apImage and apEngine take the test image;
    /// the About box describes the devices of arParts (every pointer may be null).
    tcWindowMenus(QWidget* apWindow, tcImageFrame* apImage, tcCalcEngine* apEngine, const tcMainWindowParts& arParts,
                  QObject* apParent = nullptr);
    ~tcWindowMenus() override;

    /// The alignment panel, which the stage calibration dialog reads the stage position from.
    void setAlignControls(tcAlignControls* apAlign) { mpAlign = apAlign; }
    /// The open stage calibration dialog, null when none.
    QDialog* xyCalibrationDialog() const { return mpXYCalDialog; }
    /// Where the current log file's name comes from (empty while none is open).
    void setLogFileSource(const std::function<QString()>& afSource) { mfLogFile = afSource; }
    /// The About box's text: an HTML table of the program and every device.
    QString aboutText() const;

public slots:
    void on_actionOpen_WR_Folder_triggered();
    void on_actionOpen_Data_Files_Folder_triggered();
    void on_actionOpen_INI_file_triggered();
    void on_actionOpen_Current_Log_File_triggered();
    void on_actionOpen_Debug_Log_Folder_triggered();
    void on_actionDebug_Levels_triggered();
    void slot_showUserGuide();
    void ShowAbout();
    void onAboutQt();
    void on_pushButtonLoadImage_clicked(bool abChecked = false);
    void slot_calibrateXYStage();
    void slot_calibrateCamera();
    void slot_cameraCal_close();
    void slot_showMilSettings();

private:
    void openLocal(const QString& acPath);
    static void showSized(QWidget* apWindow);

    QPointer<QWidget> mpWindow;
    tcImageFrame* mpImage;
    tcCalcEngine* mpEngine;
    tcAlignControls* mpAlign = nullptr;
    QPointer<QDialog> mpXYCalDialog;
    const tcMainWindowParts& mrParts;
    std::function<QString()> mfLogFile;
};

#endif // TCWINDOWMENUS_H
