// The folders and files of a work request, and which names can be used for one.
#include "tcSettings.h"
#include "tcWorkRequestPaths.h"
#include "testHelpers.h"
#include "utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
// The names of the files and folders of a work request under the two folders, as the
// operator finds them.
TEST(WorkRequestPaths, EveryFileOfTheRequestComesFromItsName)
{
    const tcWorkRequestPaths p("W1", "/srv/wr", "/srv/data");
    EXPECT_EQ(p.folder(), "/srv/wr/WR_W1");
    EXPECT_EQ(p.reportPath(3, "xlsx"), "/srv/wr/WR_W1/WR_W1_3.xlsx");
    EXPECT_EQ(p.reportPath(1, "pdf"), "/srv/wr/WR_W1/WR_W1_1.pdf");
    EXPECT_EQ(p.keptRecordsPath(), "/srv/wr/WR_W1/WR_W1_unreported.xlsx");
    EXPECT_EQ(p.workingFolder(), "/srv/data/working/WR_W1");
    EXPECT_EQ(p.runFolder("trend"), "/srv/data/working/WR_W1/trend");
    EXPECT_EQ(p.summaryFile(), "/srv/data/working/WR_W1/WR_W1_measurements.csv");
    EXPECT_EQ(p.runLogFolder(), "/srv/data/logs/WR_W1");
    EXPECT_EQ(tcWorkRequestPaths::runLogName(tcWorkRequestPaths::eMeasureLog, "W1"), "WR_W1_measurements.txt");
    EXPECT_EQ(tcWorkRequestPaths::runLogName(tcWorkRequestPaths::eLotLog, "W1", "L/7"), "WR_W1_LotL_7_measurements.txt");
    EXPECT_EQ(tcWorkRequestPaths::runLogName(tcWorkRequestPaths::eMapLog, "W1"), "MAP_W1_measurements.txt");
    EXPECT_EQ(tcWorkRequestPaths::runLogName(tcWorkRequestPaths::eSpotLog, "W1"), "WR_W1_Spot_measurements.txt");
    EXPECT_EQ(temporaryFileName(p.reportPath(2, "xlsx")), "/srv/wr/WR_W1/.WR_W1_2.xlsx.part");
    // A name that a file name would change never reaches a path unchanged: it stays one folder.
    EXPECT_EQ(tcWorkRequestPaths::dirNameOf("../x"), "WR___x");
}

// Which names are refused at New, and why. The longest name-only file is the temporary name
// of the workbook that keeps unreported records (".WR_<name>_unreported.xlsx.part") and the
// spot log ("WR_<name>_Spot_measurements.txt"): 25 bytes more than the name.
TEST(WorkRequestPaths, NamesThatWouldBeCutOrChangedAreRefusedWithTheReason)
{
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    const int lnNameMax = tcWorkRequestPaths::nameMax(lcDir.path());
    ASSERT_GE(lnNameMax, 64);
    const int lnLongest = lnNameMax - 25;
    const QString lcCjk = QString(QChar(0x6D4B));   // three bytes in UTF-8
    struct tsCase
    {
        QString mcName;
        const char* mpReason;   ///< a part of the reason; nullptr: usable
    };
    const tsCase lvCases[] = {
        { "abc", nullptr },
        { QString(lnLongest, QLatin1Char('a')), nullptr },
        { QString(lnLongest + 1, QLatin1Char('a')), "is too long" },
        { QString(240, QLatin1Char('a')), "is too long" },
        { lcCjk.repeated(lnLongest / 3), nullptr },
        { lcCjk.repeated(90), "is too long" },
        { "", "needs a name" },
        { "   ", "needs a name" },
        { QString(QChar(0x3000)), "needs a name" },
        { "abc.", "begins or ends with a dot or a blank" },
        { ".abc", "begins or ends with a dot or a blank" },
        { "abc" + QString(QChar(0x00A0)), "begins or ends with a dot or a blank" },
        { "a/b", "cannot be part of a file name" },
        { "a..b", "cannot be part of a file name" },
    };
    for (const tsCase& c : lvCases)
    {
        SCOPED_TRACE(c.mcName.left(20).toStdString() + " (" + std::to_string(c.mcName.size()) + " characters)");
        const QString lcProblem = tcWorkRequestPaths(c.mcName, lcDir.filePath("wr"), lcDir.filePath("data")).problem();
        if (!c.mpReason)
            EXPECT_TRUE(lcProblem.isEmpty()) << lcProblem.toStdString();
        else
            EXPECT_TRUE(lcProblem.contains(QLatin1String(c.mpReason))) << lcProblem.toStdString();
    }
    // The reason names the file that would not fit and what to do.
    const QString lcLong = tcWorkRequestPaths(QString(240, 'a'), lcDir.filePath("wr"), lcDir.filePath("data")).problem();
    EXPECT_TRUE(lcLong.contains("Please type a name at least")) << lcLong.toStdString();
    EXPECT_TRUE(tcWorkRequestPaths("abc.", "/w", "/d").problem().contains("\"WR_abc\""));
    // Folders so deep that the paths would pass the system's limit.
    const QString lcDeep = lcDir.filePath(QString("d/").repeated(tcWorkRequestPaths::pathMax(lcDir.path()) / 2));
    EXPECT_TRUE(tcWorkRequestPaths("abc", lcDeep, lcDeep).problem().contains("path"));
}

TEST(WorkRequestPaths, FoldersAreMadeOrTheReasonIsGiven)
{
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    QString lcReason;
    EXPECT_TRUE(tcWorkRequestPaths::makeFolder(lcDir.filePath("a/b/c"), &lcReason)) << lcReason.toStdString();
    EXPECT_TRUE(QFileInfo(lcDir.filePath("a/b/c")).isDir());
    EXPECT_TRUE(tcWorkRequestPaths::makeFolder(lcDir.filePath("a/b/c"), &lcReason)) << "an existing folder is fine";

    // A file where a folder should be: refused with the folder and the system's reason.
    QFile lcFile(lcDir.filePath("plain"));
    ASSERT_TRUE(lcFile.open(QIODevice::WriteOnly));
    lcFile.close();
    EXPECT_FALSE(tcWorkRequestPaths::makeFolder(lcDir.filePath("plain/WR_x/trend"), &lcReason));
    EXPECT_EQ(lcReason, "\"" + lcDir.filePath("plain") + "\": Not a directory");
}

// A relative folder in the settings lies in the settings file's folder, whatever the working
// directory; an absolute one stays as it is.
TEST(WorkRequestPaths, RelativeFolderSettingsLieBesideTheSettingsFile)
{
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    const QString lcIni = lcDir.filePath("cfg/quor.ini");
    QDir().mkpath(lcDir.filePath("cfg"));
    {
        QSettings lcFile(lcIni, QSettings::IniFormat);
        lcFile.setValue("LogDir", "C:/data");
        lcFile.setValue("WorkReqDir", "/srv/wr");
    }
    const QString lcPrevious = gsSettingsFile;
    gsSettingsFile = lcIni;
    const QString lcWorking = QDir::currentPath();
    QDir::setCurrent(lcDir.path());
    const tcWorkRequestPaths p = tcWorkRequestPaths::fromSettings("W1");
    QDir::setCurrent(lcWorking);
    gsSettingsFile = lcPrevious;
    EXPECT_EQ(p.dataRoot(), lcDir.filePath("cfg/C:/data"));
    EXPECT_EQ(p.summaryFile(), lcDir.filePath("cfg/C:/data/working/WR_W1/WR_W1_measurements.csv"));
    EXPECT_EQ(p.folder(), "/srv/wr/WR_W1");
}
} // namespace
