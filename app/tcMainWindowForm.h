#ifndef TCMAINWINDOWFORM_H
#define TCMAINWINDOWFORM_H

#include <QString>

class QAction;
class QGridLayout;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QProgressBar;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class tcAlignControls;
class tcImageFrame;

// The main window's form, built in code: the splitter with the camera image and alignment
// panel on the left and the pages on the right, the progress bar and state line below, and
// the File, Setup and Help menus. Every object carries the name the window's slots are
// connected by, so setupUi ends with QMetaObject::connectSlotsByName.
class tcMainWindowForm
{
public:
    void setupUi(QMainWindow* apWindow);

    QWidget* centralWidget = nullptr;
    QGridLayout* gridLayout = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* leftPane = nullptr;
    QWidget* rightPane = nullptr;
    QVBoxLayout* rightLayout = nullptr;
    QLabel* labelImgTitle = nullptr;
    tcImageFrame* frameAlignImg = nullptr;
    tcAlignControls* alignControls = nullptr;
    QTabWidget* tabWidget = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* labelCurrentState = nullptr;

    QMenuBar* menuBar = nullptr;
    QMenu* menuFile = nullptr;
    QMenu* menuSetup = nullptr;
    QMenu* menuHelp = nullptr;
    QStatusBar* statusBar = nullptr;

    QAction* actionSave_Waveform = nullptr;
    QAction* actionSave_Trend = nullptr;
    QAction* actionOpen_WR_Folder = nullptr;
    QAction* actionOpen_Data_Files_Folder = nullptr;
    QAction* actionOpen_INI_file = nullptr;
    QAction* actionExit = nullptr;
    QAction* actionAuto_Save_Waveform = nullptr;
    QAction* actionAuto_Save_Trend = nullptr;
    QAction* actionExpert_Mode = nullptr;
    QAction* actionSettings = nullptr;
    QAction* actionCalibrate_XY_Stage = nullptr;
    QAction* actionCalibrate_Camera_Grid = nullptr;
    QAction* actionMIL_Settings = nullptr;
    QAction* actionOTG_Record_Playback = nullptr;
    QAction* actionUser_Guide = nullptr;
    QAction* actionShow_Log_Window = nullptr;
    QAction* actionOpen_Current_Log_File = nullptr;
    QAction* actionOpen_Debug_Log_Folder = nullptr;
    QAction* actionDebug_Levels = nullptr;
    QAction* actionAbout = nullptr;
    QAction* actionAbout_QT = nullptr;

private:
    void buildPanes(QMainWindow* apWindow);
    void buildActions(QMainWindow* apWindow);
    void buildMenus(QMainWindow* apWindow);
    static QAction* makeAction(QMainWindow* apWindow, const char* apName, const QString& arText,
                               const QString& arToolTip = QString(), bool abCheckable = false);
};

#endif // TCMAINWINDOWFORM_H
