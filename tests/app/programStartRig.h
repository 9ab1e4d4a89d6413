// A start of the program as main starts it, inside the test's application object. The
// settings file and the folders the start-up touches (PUBLIC, the application-data folder
// under XDG_DATA_HOME) lie in a temporary folder; the application's name is the program's
// and its mode that of a fresh start. All of it is put back after the test, and the program
// started is ended.
#ifndef PROGRAMSTARTRIG_H
#define PROGRAMSTARTRIG_H

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QSplashScreen>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "tcCalcEngine.h"
#include "tcMainWindow.h"
#include "tcProgram.h"
#include "tcSettings.h"
#include "tcSplashScreen.h"
#include "testWait.h"
#include "tnStartup.h"

class tcProgramStartFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mcDir.isValid());
        msSavedSettings = gsSettingsFile;
        mcSavedPublic = qgetenv("PUBLIC");
        mcSavedData = qgetenv("XDG_DATA_HOME");
        qputenv("PUBLIC", mcDir.filePath("public").toUtf8());
        qputenv("XDG_DATA_HOME", mcDir.filePath("data").toUtf8());
        QCoreApplication::setApplicationName(QStringLiteral("quor"));
        gnAppMode = 0;
        gbInternal = false;
    }

    void TearDown() override
    {
        if (mpProgram)
            mpProgram->end();
        mpProgram.reset();
        gsSettingsFile = msSavedSettings;
        qputenv("PUBLIC", mcSavedPublic);
        qputenv("XDG_DATA_HOME", mcSavedData);
        gnAppMode = 0;
        gbInternal = false;
        spinFor(100);   // deferred deletes of the ended program
        takeBackQuit();
    }

    // The window's Exit asks the application to quit, and until the application's own loop
    // has run every modal box returns at once: a later test's boxes would all be rejected.
    // The application's loop, run once and left, takes the request back.
    static void takeBackQuit()
    {
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    QString path(const QString& arName) const { return mcDir.filePath(arName); }

    // Settings of a workspace that needs no device: work request and log folders made in the
    // temporary folder, every device off.
    void prepareQuietSettings(const QString& arIni, int anAppMode = 0)
    {
        QDir().mkpath(path("wr"));
        QDir().mkpath(path("logdata"));
        QSettings lcIni(arIni, QSettings::IniFormat);
        lcIni.setValue("configVersion", versionString(false));
        lcIni.setValue("appMode", anAppMode);
        lcIni.setValue("WorkReqDir", path("wr"));
        lcIni.setValue("LogDir", path("logdata"));
        lcIni.setValue("offCenterX", 16);
        lcIni.setValue("offCenterY", 12);
        for (const char* lpKey : {"otg/enabled", "xyCtlr/enabled", "Lighting/enabled", "camera/enabled",
                                  "csTempRec/enabled", "TempCtrlCuvette/enabled", "TempCtrlVial/enabled",
                                  "TempCtrlWetCell/enabled"})
            lcIni.setValue(QLatin1String(lpKey), false);
    }

    // main's steps after the application object, on these arguments (the program's name is
    // put first). The splash screen's texts are kept in mvSplash.
    tcMainWindow* start(const QStringList& arArgs)
    {
        mpProgram.reset(new tcProgram());
        mpProgram->readCommandLine(QStringList{"quor"} + arArgs);
        mpProgram->setUpApplication();
        mpProgram->showSplash();
        QObject::connect(mpProgram->splash(), &QSplashScreen::messageChanged,
                         [this](const QString& arText) { mvSplash << arText; });
        return mpProgram->startWindow();
    }

    QTemporaryDir mcDir;
    QByteArray mcSavedPublic;
    QByteArray mcSavedData;
    QString msSavedSettings;
    std::unique_ptr<tcProgram> mpProgram;
    QStringList mvSplash;
};

#endif // PROGRAMSTARTRIG_H
