// The start-up steps: the command line, the settings file's place, the display name and
// picture of each application mode, the log folder, and the check of the settings' values
// at a start of the program (with every device off).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>

#include <mutex>
#include <vector>

#include "appTestSupport.h"
#include "programStartRig.h"
#include "readBackTools.h"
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
        // Set before the handler is installed, because handler() uses this pointer without a null
        // check and a message can arrive as soon as it is in place.
        gpCapture = this;
        // Qt returns the handler that was in force, which the destructor needs to put back.
        mfPrevious = qInstallMessageHandler(&tcMessageCapture::handler);
    }
    ~tcMessageCapture()
    {
        // The reverse order of the constructor: the old handler goes back first, so that a new
        // message does not meet the cleared pointer.
        qInstallMessageHandler(mfPrevious);
        gpCapture = nullptr;
    }
    QStringList lines() const
    {
        // Qt calls the handler in the thread that writes the message, so reading takes the same
        // lock as appending. The caller gets a copy made under the lock.
        std::lock_guard<std::mutex> lcLock(mcLock);
        return mvLines;
    }

private:
    // Keeps the text alone and drops type and context. Nothing is passed on to the previous
    // handler, so the lines do not reach the usual output during a capture.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& arText)
    {
        std::lock_guard<std::mutex> lcLock(gpCapture->mcLock);
        gpCapture->mvLines << arText;
    }
    // A Qt message handler is a plain function without user data, so the object is reached through
    // this static pointer. Captures must not overlap: the inner one's destructor would clear the
    // pointer and put handler() back for the outer one.
    static tcMessageCapture* gpCapture;
    QtMessageHandler mfPrevious;
    // Mutable so that the const lines() can lock it.
    mutable std::mutex mcLock;
    QStringList mvLines;
};
tcMessageCapture* tcMessageCapture::gpCapture = nullptr;

// Restores the program's settings file when the test ends.
class tcSettingsFileGuard
{
public:
    // useSettingsFile() overwrites this global. Restoring it in a destructor also covers a test
    // that leaves early through a failed ASSERT.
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
        // The whole argument list, with the program's name first as in argv.
        QStringList args;
        bool internal;
        bool taskId;
        // Empty stands for "no file given", here and for the playback file.
        QString ini;
        QString playback;
    };
    // The arguments are read from left to right, and a path option takes the next argument
    // whatever it looks like. In "-inifile -adddbgtid -adddbgtid" the first "-adddbgtid" becomes
    // the file and the second sets the task ID flag. Of two "-inifile" options the later one wins,
    // so "/b.ini" replaces "/a.ini".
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
        // Names the failing command line in the output, as the expectations below are shared by
        // the whole table.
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
    // The closing null pointer follows the argv convention and is not in the count of 5. The blank
    // in "run 1.otg" shows that an argument is taken whole and not split again.
    const char* const lvArgv[] = {"/opt/quor/bin/quor.bin", "-internal", "-adddbgtid", "-pbfile", "/data/run 1.otg", nullptr};
    const tcCommandLine l = tcCommandLine::parse(5, lvArgv);
    // Both the folder and the suffix are dropped: "/opt/quor/bin/quor.bin" gives "quor".
    EXPECT_EQ(l.executableBaseName(), "quor");
    EXPECT_EQ(l.playbackFile(), "/data/run 1.otg");
    const QStringList lcLines = lcCapture.lines();
    // An ASSERT, because the indexing below needs three lines. The exact count also rules out a
    // line about an INI file, which was not given.
    ASSERT_EQ(lcLines.size(), 3) << lcLines.join('|').toStdString();
    EXPECT_EQ(lcLines[0], "Internal user selected...");
    EXPECT_EQ(lcLines[1], "Adding Task ID to debug context info...");
    EXPECT_EQ(lcLines[2], "Using Playback file \"/data/run 1.otg\"");

    // With a count of 0 there is no argv[0] to read, and the name is empty.
    EXPECT_EQ(tcCommandLine::parse(0, nullptr).executableBaseName(), "");
}

TEST(Startup, SettingsFileIsThePublicFolderOrTheCommandLinesAndTheFolderIsAlwaysMade)
{
    // PUBLIC and HOME belong to the whole process, so changes made here would otherwise be seen by
    // later tests.
    tcEnvGuard lcPublic("PUBLIC");
    tcEnvGuard lcHome("HOME");
    tcSettingsFileGuard lcRestore;
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    // Nothing below the temporary folder exists yet, so the call has to make the whole chain of
    // folders.
    const QString lcDefaultFolder = lcDir.filePath("public/Documents/Varno/quor");

    // Set before the call, which looks the variable up when it works out the default folder.
    qputenv("PUBLIC", QFile::encodeName(lcDir.filePath("public")));
    tcMessageCapture lcCapture;
    EXPECT_EQ(tnStartup::useSettingsFile(tcCommandLine::parse(QStringList{"quor"})), lcDefaultFolder + "/quor.ini");
    EXPECT_EQ(gsSettingsFile, lcDefaultFolder + "/quor.ini");
    EXPECT_TRUE(QFileInfo(lcDefaultFolder).isDir());
    EXPECT_TRUE(lcCapture.lines().contains("Using INI file \"" + lcDefaultFolder + "/quor.ini\""));

    // "-inifile" replaces the file; the default folder is made all the same.
    ASSERT_TRUE(QDir(lcDefaultFolder).removeRecursively());
    const QString lcOther = lcDir.filePath("other.ini");
    // The default folder was removed just above, so finding it again afterwards shows that this
    // call made it, although the file lies elsewhere.
    EXPECT_EQ(tnStartup::useSettingsFile(tcCommandLine::parse(QStringList{"quor", "-inifile", lcOther})), lcOther);
    EXPECT_EQ(gsSettingsFile, lcOther);
    EXPECT_TRUE(QFileInfo(lcDefaultFolder).isDir());
    // The file is the one getSettings opens.
    getSettings()->setValue("appMode", 1);
    // Read back through a separate QSettings on the expected path, so that the check does not
    // depend on getSettings() itself.
    EXPECT_EQ(QSettings(lcOther, QSettings::IniFormat).value("appMode").toInt(), 1);

    // Without PUBLIC (or with it empty) the home folder takes its place.
    for (bool lbEmpty : {false, true})
    {
        // A variable set to nothing and a variable that is absent are different states of the
        // environment, and both must lead to the home folder.
        if (lbEmpty)
            qputenv("PUBLIC", "");
        else
            qunsetenv("PUBLIC");
        qputenv("HOME", QFile::encodeName(lcDir.filePath("home")));
        // "-inifile" is the last argument here and has no path, so it is ignored and the default
        // place is used.
        EXPECT_EQ(tnStartup::useSettingsFile(tcCommandLine::parse(QStringList{"quor", "-inifile"})),
                  lcDir.filePath("home/Documents/Varno/quor/quor.ini"));
    }
}

TEST(Startup, EachApplicationModeHasItsNameAndPicture)
{
    // Comes before the pictures are loaded: paths that begin with ":/" name Qt resources, which
    // can be opened once they are registered.
    tnResources::initialize();
    struct tcCase
    {
        int mode;
        QString name;
        QString picture;
    };
    // Name and picture follow different rules. Just mode 0 is "QUOR" and any other value tried is
    // "KVT", while the KVT picture needs exactly 1. Mode 2 therefore has the name "KVT" with the
    // ordinary splash.png.
    for (const tcCase& c : std::vector<tcCase>{{0, "QUOR", ":/Resources/splash.png"},
                                              {1, "KVT", ":/Resources/splash_kvt.png"},
                                              {2, "KVT", ":/Resources/splash.png"},   // only 1 selects the KVT picture
                                              {-1, "KVT", ":/Resources/splash.png"}})
    {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(tnStartup::displayName(c.mode), c.name);
        EXPECT_EQ(tnStartup::splashPicture(c.mode), c.picture);
        // QPixmap gives a null picture for a path that does not exist and raises no error, so this
        // is what proves that the resource is there.
        EXPECT_FALSE(QPixmap(tnStartup::splashPicture(c.mode)).isNull());
    }
    EXPECT_EQ(tnStartup::splashText("quor"), "quor version " + versionString(true));
}

TEST(Startup, AppModeIsOneOnlyWhenTheFileSaysOne)
{
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    const QString lcIni = lcDir.filePath("quor.ini");
    // The file has not been written yet, so the key is missing.
    EXPECT_EQ(tnStartup::appMode(getSettings(lcIni)), 0) << "missing: mode 0";
    // Values other than 1 are not moved to the nearest mode: "7" gives 0 and not 1. Text that is
    // no number, such as "kvt", gives 0 as well.
    for (const auto& c : std::vector<std::pair<QString, int>>{{"1", 1}, {"2", 0}, {"7", 0}, {"-1", 0}, {"0", 0}, {"kvt", 0}})
    {
        // The temporary QSettings ends with the statement and writes the file, so the next line
        // reads the new value.
        QSettings(lcIni, QSettings::IniFormat).setValue("appMode", c.first);
        EXPECT_EQ(tnStartup::appMode(getSettings(lcIni)), c.second) << c.first.toStdString();
    }
    // A default-constructed tpSettings, with no file behind it, gives mode 0 too.
    EXPECT_EQ(tnStartup::appMode(tpSettings()), 0);
}

TEST(Startup, LogFolderFollowsLogDir)
{
    const QString lcAppData = "/home/op/.local/share/quor";
    struct tcCase
    {
        QString logDir, appData, app, folder;
    };
    // A log directory that is set gets "/logs" added unless its text already ends in "logs". With
    // an empty one the folder comes from the application data path: a last component equal to the
    // application's name is removed, then "/Varno/QUOR/data/logs" is added. So
    // "/home/op/.local/share/quor" with "quor" becomes
    // "/home/op/.local/share/Varno/QUOR/data/logs", while an empty application name removes
    // nothing.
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
    // The "data" folder does not exist either, so two levels have to be made.
    QSettings(lcIni, QSettings::IniFormat).setValue("LogDir", lcDir.filePath("data"));
    const QString lcFolder = tnStartup::makeLogFolder(getSettings(lcIni));
    EXPECT_EQ(lcFolder, lcDir.filePath("data/logs"));
    EXPECT_TRUE(QFileInfo(lcFolder).isDir());
    // An existing folder is used as it is.
    EXPECT_EQ(tnStartup::makeLogFolder(getSettings(lcIni)), lcFolder);
}

namespace
{
// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ProgramStartChecks : public tcProgramStartFixture
{
};
} // namespace

// Values that cannot be read are named once at start, in one box and in the log, with the
// value used instead, which is then what every part of the program reads: a mode of 7 does
// not make a KVT station, and a wait of "abc" is not a wait of 0.
TEST_F(ProgramStartChecks, UnreadableSettingsAreNamedOnceWithTheValuesUsedInstead)
{
    const QString lcIni = path("quor.ini");
    prepareQuietSettings(lcIni);
    {
        // The inner block ends this object before the program starts, so that the values are in
        // the file by then.
        QSettings lcFile(lcIni, QSettings::IniFormat);
        lcFile.setValue("numWait", "abc");
        lcFile.setValue("appMode", 7);
        lcFile.setValue("OPDTthreshold", "zz");
        lcFile.setValue("numBlock", 0);
        // This value is sound in itself and sets the upper limit for numAve, so the 6 below is
        // reported as outside "1 to 4" and becomes 4.
        lcFile.setValue("numAveMax", 4);
        lcFile.setValue("numAve", 6);
        lcFile.setValue("logAll", "maybe");
        // A usable value among the bad ones: it must be neither reported nor changed.
        lcFile.setValue("refractiveIndex", "1.3351");
    }
    // Log capture and box recorder have to exist before the start, because the messages appear
    // during it.
    tcMessageCapture lcLog;
    tcBoxRecorder lcBoxes;
    ASSERT_TRUE(start({ "-inifile", lcIni }));
    EXPECT_EQ(gnAppMode, 0);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "QUOR");

    // The order matters, since the lines are joined and compared as one text. It is not the order
    // of writing above: appMode comes first here although numWait was stored before it. The
    // replacement is not simply the nearest limit either: numBlock 0 becomes 200, not 1.
    const QStringList lvLines = {
        "appMode = \"7\": out of range (0 to 1); 0 is used instead.",
        "numWait = \"abc\": not a whole number; 6000 is used instead.",
        "numAve = \"6\": out of range (1 to 4); 4 is used instead.",
        "numBlock = \"0\": out of range (1 to 100000); 200 is used instead.",
        "OPDTthreshold = \"zz\": not a number; 0.01 is used instead.",
        "logAll = \"maybe\": neither true nor false; false is used instead.",
    };
    // A start may show other boxes as well, so just those with this phrase are counted.
    const QStringList lvSettingsBoxes = lcBoxes.texts().filter("cannot be used as they are");
    ASSERT_EQ(lvSettingsBoxes.size(), 1) << lcBoxes.texts().join(" | ").toStdString();
    // A comparison of the beginning, as the box goes on after the blank line that ends the list.
    EXPECT_TRUE(lvSettingsBoxes.first().startsWith("These settings in " + lcIni + " cannot be used as they are:\n\n"
                                                   + lvLines.join('\n') + "\n\n"))
        << lvSettingsBoxes.first().toStdString();
    for (const QString& lcLine : lvLines)
        EXPECT_EQ(lcLog.lines().filter(lcLine).size(), 1) << lcLine.toStdString();
    EXPECT_TRUE(lcLog.lines().filter("Settings: refractiveIndex").isEmpty()) << "a usable value is not named";

    // The values used are those stored: the next start has nothing to say.
    const QSettings lcStored(lcIni, QSettings::IniFormat);
    // Read from the file by a new object, which shows that the replacements were stored and not
    // just used in memory.
    EXPECT_EQ(lcStored.value("numWait").toInt(), 6000);
    EXPECT_EQ(lcStored.value("appMode").toInt(), 0);
    EXPECT_EQ(lcStored.value("numAve").toInt(), 4);
    EXPECT_DOUBLE_EQ(lcStored.value("OPDTthreshold").toDouble(), 0.01);
    EXPECT_EQ(lcStored.value("logAll").toString(), "false");
    EXPECT_EQ(lcStored.value("refractiveIndex").toString(), "1.3351");
    // The first program is ended and destroyed before the second start on the same file.
    mpProgram->end();
    mpProgram.reset();
    // The recorder keeps the boxes of both starts. With, say, 2 boxes so far, mid(2) below looks
    // at those of the second start alone.
    const int lnBoxes = lcBoxes.texts().size();
    ASSERT_TRUE(start({ "-inifile", lcIni }));
    EXPECT_EQ(lcBoxes.texts().mid(lnBoxes).filter("cannot be used as they are").size(), 0);
}

// A relative folder setting lies in the settings file's folder, whatever the working
// directory the program was started in: the log folder is made there.
TEST_F(ProgramStartChecks, ARelativeDataFolderLiesBesideTheSettingsFile)
{
    const QString lcIni = path("cfg/quor.ini");
    QDir().mkpath(path("cfg"));
    prepareQuietSettings(lcIni);
    // Where a path has no drive letters, "C:/data" does not begin with "/" and is therefore
    // relative: "C:" is an ordinary folder name, expected below "cfg".
    QSettings(lcIni, QSettings::IniFormat).setValue("LogDir", "C:/data");
    const QString lcWorking = QDir::currentPath();
    QDir().mkpath(path("elsewhere"));
    // A working directory other than the settings file's folder, so that the two possible places
    // for the log folder can be told apart.
    QDir::setCurrent(path("elsewhere"));
    tcBoxRecorder lcBoxes;
    tcMainWindow* lpWindow = start({ "-inifile", lcIni });
    // Put back before the ASSERT, so that a failed start does not leave later tests in a temporary
    // folder.
    QDir::setCurrent(lcWorking);
    ASSERT_TRUE(lpWindow);
    EXPECT_EQ(mpProgram->logFolder(), path("cfg/C:/data/logs"));
    EXPECT_TRUE(QFileInfo(path("cfg/C:/data/logs")).isDir());
    // On failure the message lists what was found under the working directory.
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere/C:"))) << "nothing under the working directory: "
                                                          << runTool("find", { path("elsewhere") }).toStdString();
}
