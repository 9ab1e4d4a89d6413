// The start-up steps that stand alone: the command line, the settings file's place, the
// display name and picture of each application mode, and the log folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>

#include <mutex>
#include <vector>

#include "tcCommandLine.h"
#include "tnResources.h"
#include "tnStartup.h"
#include "testEnv.h"
#include "tnSystem.h"

namespace
{
// Collects the debug lines written while it exists.
class tcMessageCapture
{
public:
    tcMessageCapture()
    {
        gpCapture = this;
        mfPrevious = qInstallMessageHandler(&tcMessageCapture::handler);
    }
    ~tcMessageCapture()
    {
        qInstallMessageHandler(mfPrevious);
        gpCapture = nullptr;
    }
    QStringList lines() const
    {
        std::lock_guard<std::mutex> lcLock(mcLock);
        return mvLines;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& arText)
    {
        std::lock_guard<std::mutex> lcLock(gpCapture->mcLock);
        gpCapture->mvLines << arText;
    }
    static tcMessageCapture* gpCapture;
    QtMessageHandler mfPrevious;
    mutable std::mutex mcLock;
    QStringList mvLines;
};
tcMessageCapture* tcMessageCapture::gpCapture = nullptr;

// Restores the program's settings file when the test ends.
class tcSettingsFileGuard
{
public:
    tcSettingsFileGuard() : mcSaved(gsSettingsFile) {}
    ~tcSettingsFileGuard() { gsSettingsFile = mcSaved; }

private:
    QString mcSaved;
};
} // namespace

TEST(CommandLine, OptionsAreMatchedAsTheTableSays)
{
    struct tcCase
    {
        QStringList args;
        bool internal;
        bool taskId;
        QString ini;
        QString playback;
    };
    const std::vector<tcCase> lvCases = {
        {{"quor"}, false, false, "", ""},
        {{"quor", "-internal"}, true, false, "", ""},
        {{"quor", "-internalX"}, true, false, "", ""},          // a prefix is enough
        {{"quor", "-Internal"}, false, false, "", ""},          // case-sensitive
        {{"quor", "-adddbgtid"}, false, true, "", ""},
        {{"quor", "-adddbgtid2"}, false, false, "", ""},        // this one must match exactly
        {{"quor", "-inifile", "/tmp/a.ini"}, false, false, "/tmp/a.ini", ""},
        {{"quor", "-inifileX", "/tmp/a.ini"}, false, false, "/tmp/a.ini", ""},
        {{"quor", "-inifile"}, false, false, "", ""},           // last argument: ignored
        {{"quor", "-pbfile", "rec.otg"}, false, false, "", "rec.otg"},
        {{"quor", "-internal", "-pbfile"}, true, false, "", ""},
        {{"quor", "-inifile", "/a.ini", "-pbfile", "/r.otg", "-internal"}, true, false, "/a.ini", "/r.otg"},
        {{"quor", "-inifile", "/a.ini", "-inifile", "/b.ini"}, false, false, "/b.ini", ""},
        // a consumed path is not read as an option
        {{"quor", "-pbfile", "-internal"}, false, false, "", "-internal"},
        {{"quor", "-inifile", "-adddbgtid", "-adddbgtid"}, false, true, "-adddbgtid", ""},
        // Qt's own options and anything unknown pass through
        {{"quor", "-platform", "offscreen", "-style", "fusion", "extra"}, false, false, "", ""},
    };
    for (const tcCase& c : lvCases)
    {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const tcCommandLine l = tcCommandLine::parse(c.args);
        EXPECT_EQ(l.internal(), c.internal);
        EXPECT_EQ(l.addDebugTaskId(), c.taskId);
        EXPECT_EQ(l.iniFile(), c.ini);
        EXPECT_EQ(l.playbackFile(), c.playback);
    }
}

TEST(CommandLine, WritesItsDebugTextsAndTakesTheProgramsBaseName)
{
    tcMessageCapture lcCapture;
    const char* const lvArgv[] = {"/opt/quor/bin/quor.bin", "-internal", "-adddbgtid", "-pbfile", "/data/run 1.otg", nullptr};
    const tcCommandLine l = tcCommandLine::parse(5, lvArgv);
    EXPECT_EQ(l.executableBaseName(), "quor");
    EXPECT_EQ(l.playbackFile(), "/data/run 1.otg");
    const QStringList lcLines = lcCapture.lines();
    ASSERT_EQ(lcLines.size(), 3) << lcLines.join('|').toStdString();
    EXPECT_EQ(lcLines[0], "Internal user selected...");
    EXPECT_EQ(lcLines[1], "Adding Task ID to debug context info...");
    EXPECT_EQ(lcLines[2], "Using Playback file \"/data/run 1.otg\"");

    EXPECT_EQ(tcCommandLine::parse(0, nullptr).executableBaseName(), "");
}

TEST(Startup, SettingsFileIsThePublicFolderOrTheCommandLinesAndTheFolderIsAlwaysMade)
{
    tcEnvGuard lcPublic("PUBLIC");
    tcEnvGuard lcHome("HOME");
    tcSettingsFileGuard lcRestore;
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    const QString lcDefaultFolder = lcDir.filePath("public/Documents/Varno/quor");

    qputenv("PUBLIC", QFile::encodeName(lcDir.filePath("public")));
    tcMessageCapture lcCapture;
    EXPECT_EQ(tnStartup::useSettingsFile(tcCommandLine::parse(QStringList{"quor"})), lcDefaultFolder + "/quor.ini");
    EXPECT_EQ(gsSettingsFile, lcDefaultFolder + "/quor.ini");
    EXPECT_TRUE(QFileInfo(lcDefaultFolder).isDir());
    EXPECT_TRUE(lcCapture.lines().contains("Using INI file \"" + lcDefaultFolder + "/quor.ini\""));

    // "-inifile" replaces the file; the default folder is made all the same.
    ASSERT_TRUE(QDir(lcDefaultFolder).removeRecursively());
    const QString lcOther = lcDir.filePath("other.ini");
    EXPECT_EQ(tnStartup::useSettingsFile(tcCommandLine::parse(QStringList{"quor", "-inifile", lcOther})), lcOther);
    EXPECT_EQ(gsSettingsFile, lcOther);
    EXPECT_TRUE(QFileInfo(lcDefaultFolder).isDir());
    // The file is the one getSettings opens.
    getSettings()->setValue("appMode", 1);
    EXPECT_EQ(QSettings(lcOther, QSettings::IniFormat).value("appMode").toInt(), 1);

    // Without PUBLIC (or with it empty) the home folder takes its place.
    for (bool lbEmpty : {false, true})
    {
        if (lbEmpty)
            qputenv("PUBLIC", "");
        else
            qunsetenv("PUBLIC");
        qputenv("HOME", QFile::encodeName(lcDir.filePath("home")));
        EXPECT_EQ(tnStartup::useSettingsFile(tcCommandLine::parse(QStringList{"quor", "-inifile"})),
                  lcDir.filePath("home/Documents/Varno/quor/quor.ini"));
    }
}

TEST(Startup, EachApplicationModeHasItsNameAndPicture)
{
    tnResources::initialize();
    struct tcCase
    {
        int mode;
        QString name;
        QString picture;
    };
    for (const tcCase& c : std::vector<tcCase>{{0, "QUOR", ":/Resources/splash.png"},
                                              {1, "KVT", ":/Resources/splash_kvt.png"},
                                              {2, "KVT", ":/Resources/splash.png"},   // only 1 selects the KVT picture
                                              {-1, "KVT", ":/Resources/splash.png"}})
    {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(tnStartup::displayName(c.mode), c.name);
        EXPECT_EQ(tnStartup::splashPicture(c.mode), c.picture);
        EXPECT_FALSE(QPixmap(tnStartup::splashPicture(c.mode)).isNull());
    }
    EXPECT_EQ(tnStartup::splashText("quor"), "quor version " + versionString(true));
}

TEST(Startup, AppModeIsReadAsAnInteger)
{
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    const QString lcIni = lcDir.filePath("quor.ini");
    EXPECT_EQ(tnStartup::appMode(getSettings(lcIni)), 0) << "missing: mode 0";
    for (const auto& c : std::vector<std::pair<QString, int>>{{"1", 1}, {"2", 2}, {"0", 0}, {"kvt", 0}})
    {
        QSettings(lcIni, QSettings::IniFormat).setValue("appMode", c.first);
        EXPECT_EQ(tnStartup::appMode(getSettings(lcIni)), c.second) << c.first.toStdString();
    }
    EXPECT_EQ(tnStartup::appMode(tpSettings()), 0);
}

TEST(Startup, LogFolderFollowsLogDir)
{
    const QString lcAppData = "/home/op/.local/share/quor";
    struct tcCase
    {
        QString logDir, appData, app, folder;
    };
    const std::vector<tcCase> lvCases = {
        {"C:/data", lcAppData, "quor", "C:/data/logs"},
        {"C:/data/logs", lcAppData, "quor", "C:/data/logs"},
        {"C:/data/Logs", lcAppData, "quor", "C:/data/Logs/logs"},   // case-sensitive
        {"/srv/qlogs", lcAppData, "quor", "/srv/qlogs"},            // ends in "logs"
        {"", lcAppData, "quor", "/home/op/.local/share/Varno/QUOR/data/logs"},
        // Only a trailing component of the application's name goes: homes named like the
        // program keep their path.
        {"", "/home/quor/.local/share/quor", "quor", "/home/quor/.local/share/Varno/QUOR/data/logs"},
        {"", "/home/quorum/.local/share/quor", "quor", "/home/quorum/.local/share/Varno/QUOR/data/logs"},
        {"", "/home/op/.local/share/quorum", "quor", "/home/op/.local/share/quorum/Varno/QUOR/data/logs"},
        {"", "/home/op/.local/share/Quor", "quor", "/home/op/.local/share/Quor/Varno/QUOR/data/logs"},
        {"", "/home/op/.local/share/tst_startup", "tst_startup", "/home/op/.local/share/Varno/QUOR/data/logs"},
        {"", "/home/op/.local/share/quor", "", "/home/op/.local/share/quor/Varno/QUOR/data/logs"},
    };
    for (const tcCase& c : lvCases)
    {
        SCOPED_TRACE((c.logDir + " | " + c.appData + " | " + c.app).toStdString());
        EXPECT_EQ(tnStartup::logFolder(c.logDir, c.appData, c.app), c.folder);
    }
}

TEST(Startup, LogFolderIsCreated)
{
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    const QString lcIni = lcDir.filePath("quor.ini");
    QSettings(lcIni, QSettings::IniFormat).setValue("LogDir", lcDir.filePath("data"));
    const QString lcFolder = tnStartup::makeLogFolder(getSettings(lcIni));
    EXPECT_EQ(lcFolder, lcDir.filePath("data/logs"));
    EXPECT_TRUE(QFileInfo(lcFolder).isDir());
    // An existing folder is used as it is.
    EXPECT_EQ(tnStartup::makeLogFolder(getSettings(lcIni)), lcFolder);
}
