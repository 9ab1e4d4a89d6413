/*
 * Builds the main window's widgets, actions and menus in code and keeps plain pointers to them for
 * the window to use. Control runs through setupUi: actions first, then the panes, then the menus
 * that list those actions, and last the connection of slots by object name. Qt's parent tree owns
 * what is created, so the form deletes nothing and its pointers are valid only as long as the
 * window's children live.
 */
#include "tcMainWindowForm.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QProgressBar>
#include <QSpacerItem>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "tcAlignControls.h"
#include "tcImageFrame.h"

// Needs a non-null window and is meant to run once per window: a second call would overwrite the
// pointers while the first set of actions stays behind as children of the window. buildActions
// must come before buildMenus, which reads the action pointers. buildPanes depends on neither.
void tcMainWindowForm::setupUi(QMainWindow* apWindow)
{
    // A name the caller has already given the window is kept.
    if (apWindow->objectName().isEmpty())
        apWindow->setObjectName(QStringLiteral("quorClass"));
    apWindow->resize(927, 850);
    apWindow->setWindowTitle(QMainWindow::tr("quor"));
    buildActions(apWindow);
    buildPanes(apWindow);
    buildMenus(apWindow);
    // Matches slots of the window named on_<object name>_<signal> against the children that exist
    // at this moment, so it has to follow all three build steps. The match is by string at run
    // time: changing an object name breaks such a connection without a compile error.
    QMetaObject::connectSlotsByName(apWindow);
}

// The window becomes the action's parent and so its owner, whichever menu shows it later. The name
// is copied into a QString, so apName need only be valid during the call. With an empty arToolTip
// the action falls back on its text as tool tip.
QAction* tcMainWindowForm::makeAction(QMainWindow* apWindow, const char* apName, const QString& arText,
                                      const QString& arToolTip, bool abCheckable)
{
    QAction* lpAction = new QAction(arText, apWindow);
    lpAction->setObjectName(QLatin1String(apName));
    if (!arToolTip.isEmpty())
        lpAction->setToolTip(arToolTip);
    lpAction->setCheckable(abCheckable);
    return lpAction;
}

// Creates the actions without placing them; they appear once buildMenus adds them. The three that
// pass true as last argument keep an on/off state, which starts off; the empty QString before it
// just fills the tool tip position.
void tcMainWindowForm::buildActions(QMainWindow* apWindow)
{
    actionSave_Waveform = makeAction(apWindow, "actionSave_Waveform", QMainWindow::tr("Save Waveform"),
                                     QMainWindow::tr("Save waveform"));
    actionSave_Trend = makeAction(apWindow, "actionSave_Trend", QMainWindow::tr("Save Trend"),
                                  QMainWindow::tr("Save trend data"));
    actionOpen_WR_Folder = makeAction(apWindow, "actionOpen_WR_Folder", QMainWindow::tr("Open Work Request Folder"),
                                      QMainWindow::tr("Open Work Request Folder"));
    actionOpen_Data_Files_Folder = makeAction(apWindow, "actionOpen_Data_Files_Folder",
                                              QMainWindow::tr("Open Data Files Folder"),
                                              QMainWindow::tr("Open Data Files Folder"));
    actionOpen_INI_file = makeAction(apWindow, "actionOpen_INI_file", QMainWindow::tr("Open INI file"));
    actionExit = makeAction(apWindow, "actionExit", QMainWindow::tr("Exit"));
    actionAuto_Save_Waveform = makeAction(apWindow, "actionAuto_Save_Waveform", QMainWindow::tr("Auto Save Waveform"),
                                          QString(), true);
    actionAuto_Save_Trend = makeAction(apWindow, "actionAuto_Save_Trend", QMainWindow::tr("Auto Save Trend"),
                                       QString(), true);
    actionExpert_Mode = makeAction(apWindow, "actionExpert_Mode", QMainWindow::tr("Expert Mode"), QString(), true);
    actionSettings = makeAction(apWindow, "actionSettings", QMainWindow::tr("Settings..."));
    actionCalibrate_XY_Stage = makeAction(apWindow, "actionCalibrate_XY_Stage",
                                          QMainWindow::tr("Calibrate XY Stage to Camera..."));
    actionCalibrate_Camera_Grid = makeAction(apWindow, "actionCalibrate_Camera_Grid",
                                             QMainWindow::tr("Calibrate Camera (Grid)"));
    actionMIL_Settings = makeAction(apWindow, "actionMIL_Settings", QMainWindow::tr("MIL  Settings..."));
    actionOTG_Record_Playback = makeAction(apWindow, "actionOTG_Record_Playback",
                                           QMainWindow::tr("OTG Record/Playback..."),
                                           QMainWindow::tr("OTG Record/Playback controls window"));
    actionUser_Guide = makeAction(apWindow, "actionUser_Guide", QMainWindow::tr("User Guide"));
    actionShow_Log_Window = makeAction(apWindow, "actionShow_Log_Window", QMainWindow::tr("Show Log Window"));
    actionOpen_Current_Log_File = makeAction(apWindow, "actionOpen_Current_Log_File",
                                             QMainWindow::tr("Open Current Log File"));
    actionOpen_Debug_Log_Folder = makeAction(apWindow, "actionOpen_Debug_Log_Folder",
                                             QMainWindow::tr("Open Debug Log Folder"));
    actionDebug_Levels = makeAction(apWindow, "actionDebug_Levels", QMainWindow::tr("Debug Levels..."));
    actionAbout = makeAction(apWindow, "actionAbout", QMainWindow::tr("About"));
    actionAbout_QT = makeAction(apWindow, "actionAbout_QT", QMainWindow::tr("About QT"));
}

void tcMainWindowForm::buildPanes(QMainWindow* apWindow)
{
    centralWidget = new QWidget(apWindow);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    gridLayout = new QGridLayout(centralWidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    splitter = new QSplitter(Qt::Horizontal, centralWidget);
    splitter->setObjectName(QStringLiteral("splitter"));

    // A widget created with the splitter as parent becomes its next pane, so creation order sets
    // the sides: leftPane is index 0 and rightPane, made further down, index 1.
    leftPane = new QWidget(splitter);
    leftPane->setObjectName(QStringLiteral("leftPane"));
    QVBoxLayout* lpLeft = new QVBoxLayout(leftPane);
    lpLeft->setContentsMargins(0, 0, 0, 0);
    labelImgTitle = new QLabel(QMainWindow::tr("Alignment Camera"), leftPane);
    labelImgTitle->setObjectName(QStringLiteral("labelImgTitle"));
    // Works on a copy of the label's font, so everything but the point size stays as inherited.
    QFont lcFont = labelImgTitle->font();
    lcFont.setPointSize(12);
    labelImgTitle->setFont(lcFont);
    labelImgTitle->setAlignment(Qt::AlignCenter);
    labelImgTitle->setAutoFillBackground(true);
    labelImgTitle->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255); background-color: rgb(74, 74, 74);"));
    frameAlignImg = new tcImageFrame(leftPane);
    frameAlignImg->setObjectName(QStringLiteral("frameAlignImg"));
    frameAlignImg->setMinimumSize(240, 240);
    frameAlignImg->setFrameShape(QFrame::Box);
    frameAlignImg->setAutoFillBackground(true);
    // The Window colour is what the automatic background fill paints, so this grey depends on
    // setAutoFillBackground above.
    QPalette lcPalette = frameAlignImg->palette();
    lcPalette.setColor(QPalette::Window, QColor(136, 136, 136));
    frameAlignImg->setPalette(lcPalette);
    alignControls = new tcAlignControls(leftPane);
    alignControls->setObjectName(QStringLiteral("alignControls"));
    lpLeft->addWidget(labelImgTitle);
    lpLeft->addWidget(frameAlignImg);
    lpLeft->addWidget(alignControls);
    // An expanding spacer at the bottom takes up spare height, which lets the title, image and
    // controls sit at the top of the pane. The layout owns it.
    lpLeft->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    rightPane = new QWidget(splitter);
    rightPane->setObjectName(QStringLiteral("rightPane"));
    // Kept in a member, unlike the left pane's layout, so that code outside the form can add
    // widgets around the tabs. The tab widget itself starts without pages.
    rightLayout = new QVBoxLayout(rightPane);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    tabWidget = new QTabWidget(rightPane);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    rightLayout->addWidget(tabWidget);

    progressBar = new QProgressBar(centralWidget);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setValue(0);
    QSizePolicy lcProgressPolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With no column stretch set on the grid, the columns take theirs from these policies, here 4
    // and the label's 6: 1000 pixels to share give the bar about 400 and the state text 600.
    // setSizePolicy copies the policy, so the stretch must be set before it.
    lcProgressPolicy.setHorizontalStretch(4);
    progressBar->setSizePolicy(lcProgressPolicy);
    labelCurrentState = new QLabel(centralWidget);
    labelCurrentState->setObjectName(QStringLiteral("labelCurrentState"));
    labelCurrentState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QSizePolicy lcStatePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    lcStatePolicy.setHorizontalStretch(6);
    labelCurrentState->setSizePolicy(lcStatePolicy);

    // Spans both columns, so the 4 to 6 split affects just the row below.
    gridLayout->addWidget(splitter, 0, 0, 1, 2);
    gridLayout->addWidget(progressBar, 1, 0);
    gridLayout->addWidget(labelCurrentState, 1, 1);
    // The window takes ownership and would delete an earlier central widget.
    apWindow->setCentralWidget(centralWidget);
}

// Adding an action to a menu does not transfer ownership; the order of the calls is the order on
// screen. Were buildActions not run first, the pointers would still be null and Qt would skip
// those entries with a warning.
void tcMainWindowForm::buildMenus(QMainWindow* apWindow)
{
    menuBar = new QMenuBar(apWindow);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuFile = menuBar->addMenu(QMainWindow::tr("File"));
    menuFile->setObjectName(QStringLiteral("menuFile"));
    menuSetup = menuBar->addMenu(QMainWindow::tr("Setup"));
    menuSetup->setObjectName(QStringLiteral("menuSetup"));
    menuHelp = menuBar->addMenu(QMainWindow::tr("Help"));
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    apWindow->setMenuBar(menuBar);

    menuFile->addAction(actionSave_Waveform);
    menuFile->addAction(actionSave_Trend);
    menuFile->addAction(actionOpen_WR_Folder);
    menuFile->addAction(actionOpen_Data_Files_Folder);
    menuFile->addAction(actionOpen_INI_file);
    menuFile->addSeparator();
    menuFile->addAction(actionExit);

    menuSetup->addAction(actionAuto_Save_Waveform);
    menuSetup->addAction(actionAuto_Save_Trend);
    menuSetup->addSeparator();
    menuSetup->addAction(actionExpert_Mode);
    menuSetup->addAction(actionSettings);
    menuSetup->addSeparator();
    menuSetup->addAction(actionCalibrate_XY_Stage);
    menuSetup->addAction(actionCalibrate_Camera_Grid);
    menuSetup->addAction(actionMIL_Settings);
    menuSetup->addAction(actionOTG_Record_Playback);

    menuHelp->addAction(actionUser_Guide);
    menuHelp->addSeparator();
    menuHelp->addAction(actionShow_Log_Window);
    menuHelp->addAction(actionOpen_Current_Log_File);
    menuHelp->addAction(actionOpen_Debug_Log_Folder);
    menuHelp->addAction(actionDebug_Levels);
    menuHelp->addSeparator();
    menuHelp->addAction(actionAbout);
    menuHelp->addAction(actionAbout_QT);

    statusBar = new QStatusBar(apWindow);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    // As with setMenuBar, the window takes ownership and replaces any bar it already had.
    apWindow->setStatusBar(statusBar);
}
