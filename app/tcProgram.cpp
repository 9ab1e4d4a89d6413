/*
 * Takes the application from its command line to its shutdown. Each stage leaves its results in
 * members and globals for the next: readCommandLine() sets the switches and the settings path,
 * setUpApplication() loads the settings and the mode, and startWindow() needs both. Callers with
 * their own application object can use the stages singly, in that same order. end() undoes what
 * the stages built, and what was never built is passed over.
 */
#include "tcProgram.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QThread>

#include "tcCalcEngine.h"
#include "tcControllerWidgets.h"
#include "tcLogRotator.h"
#include "tcMainWindow.h"
#include "tcOnScreenKeeper.h"
#include "tcPlatformData.h"
#include "tcReportForm.h"
#include "tcSplashScreen.h"
#include "tcStationStyle.h"
#include "tcWindowMessages.h"
#include "tnPicture.h"
#include "tnResources.h"
#include "tnStartup.h"
#include "tnSystem.h"

tcProgram::tcProgram() = default;

tcProgram::~tcProgram()
{
    // end() may have run already; it left the window null and the owning pointers empty, so a
    // second call finds nothing to release.
    end();
    // Last of all: the rotator stops its timer and waits for its thread.
    mpRotator.reset();
}

void tcProgram::begin(int anArgc, const char* const* apArgv)
{
    withoutOpenGl();
    createLogRotator();
    QStringList lvArgs;
    // The loop stops at the count or at the first null entry, and a null array gives an empty
    // list.
    for (int i = 0; i < anArgc && apArgv && apArgv[i]; ++i)
        lvArgs << (i == 0 ? QString::fromLatin1(apArgv[i]) : QString::fromLocal8Bit(apArgv[i]));
    readCommandLine(lvArgs);
}

// This has to run before the application object is made, because Qt's platform plugin reads the
// variable while that object is constructed.
void tcProgram::withoutOpenGl()
{
    // Nothing in the program draws with OpenGL: the X11 platform's OpenGL integration would
    // load the system's whole OpenGL stack at start for nothing. A value set by the user
    // (for a window system that needs it) is kept.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

void tcProgram::createLogRotator()
{
    // A second call keeps the rotator that is already there.
    if (!mpRotator)
        mpRotator.reset(new tcLogRotator(true));
}

void tcProgram::readCommandLine(const QStringList& arArgs)
{
    mcLine = tcCommandLine::parse(arArgs);
    gbInternal = mcLine.internal();
    gbAddDebugTaskId = mcLine.addDebugTaskId();
    msSettingsFile = tnStartup::useSettingsFile(mcLine);
}

int tcProgram::run()
{
    setUpApplication();
    startWindow();
    return QApplication::exec();
}

void tcProgram::setUpApplication()
{
    tcStationStyle::install();
    mpSettings = getSettings();
    // Values that cannot be read are mended before anything reads them, the mode first of all.
    const QList<tnSettingsCheck::tsFinding> lvFindings = tnSettingsCheck::mendValues(mpSettings);
    gnAppMode = tnStartup::appMode(mpSettings);
    QGuiApplication::setApplicationDisplayName(tnStartup::displayName(gnAppMode));
    msLogFolder = tnStartup::makeLogFolder(mpSettings);
    if (mpRotator)
    {
        // The folder and the prefix are set before start(), so the rotator has both when it
        // begins.
        mpRotator->setLogDir(msLogFolder);
        mpRotator->setPrefix(mcLine.executableBaseName());
        mpRotator->start();
        tcLogRotator::setAddThreadId(gbAddDebugTaskId);
    }
    qApp->setProperty("logFile", msLogFolder);
    // The findings wait until here because the box is titled with the display name, and the log
    // has its folder by now.
    reportSettingsFindings(lvFindings);
    // Qt needs the type registered to carry its values through queued connections.
    qRegisterMetaType<tnSystem::teTempCtrlType>("tnSystem::teTempCtrlType");
    tnSystem::registerMetaTypes();
    tnResources::initialize();
    tcControllerWidgets::install();
    tcReportForm::installAsTextReport();
    // Every window of the program opens on the screen, whatever the screen's size.
    mpOnScreen.reset(new tcOnScreenKeeper());
}

void tcProgram::reportSettingsFindings(const QList<tnSettingsCheck::tsFinding>& arFindings)
{
    if (arFindings.isEmpty())
        return;
    for (const tnSettingsCheck::tsFinding& lrFinding : arFindings)
        qWarning().noquote() << "Settings:" << tnSettingsCheck::findingLine(lrFinding);
    QMessageBox lcBox(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                      tnSettingsCheck::reportText(msSettingsFile, arFindings), QMessageBox::Ok);
    lcBox.exec();
}

// Needs the application mode from setUpApplication(). The picture is kept in a member, and end()
// drops it only after the splash screen.
void tcProgram::showSplash()
{
    mpPicture.reset(new QPixmap(tnPicture::pixmap(tnStartup::splashPicture(gnAppMode))));
    mpSplash.reset(new tcSplashScreen(tnStartup::splashText(QCoreApplication::applicationName()), *mpPicture));
    mpSplash->show();
}

// Needs the settings loaded by setUpApplication(). The window returned still belongs to this
// object, and end() deletes it, so callers must not.
tcMainWindow* tcProgram::startWindow()
{
    if (!mpSplash)
        showSplash();

    mpWindow = new tcMainWindow(gbInternal, nullptr);
    // Connected before initialize(), so that messages sent during initialisation reach the splash
    // screen.
    QObject::connect(mpWindow, &tcMainWindow::splashMessage, mpSplash.get(), &tcSplashScreen::showMessage);
    // The queued connection runs the slot in the thread of the messages object, whichever thread
    // the signal comes from.
    if (mpRotator)
        QObject::connect(mpRotator.get(), &tcLogRotator::logFileOpened, mpWindow->messages(),
                         &tcWindowMessages::slot_logFileOpened, Qt::QueuedConnection);
    mpWindow->initialize();
    // A log file opened before the connection above was made sent its signal unheard, so its name
    // is passed on directly.
    const QString lcLogFile = tcLogRotator::currentLogFile();
    if (!lcLogFile.isEmpty())
        mpWindow->messages()->slot_logFileOpened(lcLogFile);
    startPlayback();

    if (mpSettings->value(QStringLiteral("startMaximized"), false).toBool())
        mpWindow->showMaximized();
    else
        mpWindow->show();
    mpSplash->finish(mpWindow);
    return mpWindow;
}

void tcProgram::startPlayback()
{
    const QString lcFile = mcLine.playbackFile();
    if (lcFile.isEmpty())
        return;
    // A recording named on the command line is played in internal mode only; otherwise the splash
    // screen shows a refusal and the start goes on.
    if (gbInternal)
    {
        mpWindow->setOTGRecPlaybackMode(tnSystem::eOTGPlayback, lcFile);
        return;
    }
    mpSplash->showMessage(QObject::tr("Cannot start playback from command line."), Qt::AlignLeft, Qt::black);
    // The pause leaves the message up for half a second and blocks this thread meanwhile.
    QThread::msleep(500);
}

void tcProgram::end()
{
    // The window goes first, while the settings and the splash screen it was connected to still
    // exist.
    delete mpWindow;
    mpWindow = nullptr;
    // Settings are present only after setUpApplication(), so cleanup is skipped when that never
    // ran or when end() is called again.
    if (mpSettings)
        tcPlatformData::cleanup();
    mpSplash.reset();
    mpPicture.reset();
    mpSettings.reset();
    mpOnScreen.reset();
}
