#ifndef TCPROGRAM_H
#define TCPROGRAM_H

#include <QPixmap>
#include <QString>
#include <QStringList>

#include <memory>

#include "tcCommandLine.h"
#include "tcSettings.h"
#include "tnSettingsCheck.h"

class tcLogRotator;
class tcMainWindow;
class tcOnScreenKeeper;
class tcSplashScreen;

// The program from start to end, in its fixed order:
//   begin()  before the application object: no OpenGL integration, the log rotator (and
//            with it the process-wide message handler), the command line and the settings
//            file;
//   run()    with the application object: the style, the application mode and name, the
//            log folder, the splash screen, the main window and its initialisation, a
//            playback file from the command line, the window shown, the event loop;
//   end()    the window deleted (and with it the devices released), the platform data, the
//            splash screen and the settings; the rotator goes with this object, after the
//            application object.
class tcProgram
{
public:
    tcProgram();
    ~tcProgram();

    void begin(int anArgc, const char* const* apArgv);
    int run();
    void end();

    // The parts of begin() and run(), for callers that bring their own application object
    // (and possibly no rotator).
    static void withoutOpenGl();
    void createLogRotator();
    void readCommandLine(const QStringList& arArgs);
    void setUpApplication();
    void showSplash();
    // Shows the splash screen first when showSplash() has not.
    tcMainWindow* startWindow();

    tcMainWindow* window() const { return mpWindow; }
    tcSplashScreen* splash() const { return mpSplash.get(); }
    tcLogRotator* logRotator() const { return mpRotator.get(); }
    const tcCommandLine& commandLine() const { return mcLine; }
    QString settingsFile() const { return msSettingsFile; }
    QString logFolder() const { return msLogFolder; }

private:
    void startPlayback();
    void reportSettingsFindings(const QList<tnSettingsCheck::tsFinding>& arFindings);

    std::unique_ptr<tcLogRotator> mpRotator;
    tcCommandLine mcLine;
    QString msSettingsFile;
    QString msLogFolder;
    tpSettings mpSettings;
    std::unique_ptr<tcOnScreenKeeper> mpOnScreen;
    std::unique_ptr<QPixmap> mpPicture;
    std::unique_ptr<tcSplashScreen> mpSplash;
    tcMainWindow* mpWindow = nullptr;
};

#endif // TCPROGRAM_H
