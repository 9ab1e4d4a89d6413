// The headless demo as scripts/run.sh starts it without a display: one lens measured
// through the window on a workspace of the test's own (offscreen), its result and files
// printed, and the workspace's settings file left exactly as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include "tcDemoWorkspace.h"

namespace
{
QByteArray fileBytes(const QString& arPath)
{
    QFile lcFile(arPath);
    return lcFile.open(QIODevice::ReadOnly) ? lcFile.readAll() : QByteArray();
}
} // namespace

TEST(DemoRun, MeasuresOneLensAndLeavesTheWorkspaceSettingsAsTheyWere)
{
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    tcDemoWorkspace lcDemo(lcDir.filePath("demo"));
    ASSERT_TRUE(lcDemo.create()) << lcDemo.errorString().toStdString();
    {
        // The user's own choices, which the unattended run must not change.
        QSettings lcIni(lcDemo.settingsFile(), QSettings::IniFormat);
        lcIni.setValue("FastPlayback", false);
        lcIni.setValue("Loop", false);
        lcIni.setValue("autoSaveTrend", true);
    }
    const QByteArray lcBefore = fileBytes(lcDemo.settingsFile());
    ASSERT_FALSE(lcBefore.isEmpty());

    QProcess lcRun;
    QProcessEnvironment lcEnv = QProcessEnvironment::systemEnvironment();
    lcEnv.insert("QT_QPA_PLATFORM", "offscreen");
    // Under the address sanitizer the demo's own exit is not checked for leaks: the offscreen
    // platform never frees its screen (scripts/run.sh runs it on a real display server).
    const QString lcAsan = lcEnv.value("ASAN_OPTIONS");
    lcEnv.insert("ASAN_OPTIONS", lcAsan.isEmpty() ? QStringLiteral("detect_leaks=0") : lcAsan + ":detect_leaks=0");
    for (const char* lpVar : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "PUBLIC"})
    {
        const QString lcPath = lcDir.filePath(QString::fromLatin1(lpVar).toLower());
        ASSERT_TRUE(QDir().mkpath(lcPath));
        lcEnv.insert(QString::fromLatin1(lpVar), lcPath);
    }
    lcRun.setProcessEnvironment(lcEnv);
    lcRun.start(QStringLiteral(QUOR_DEMO_RUN), {lcDemo.folder()});
    ASSERT_TRUE(lcRun.waitForFinished(240000)) << "the demo did not end";
    const QString lcOut = QString::fromUtf8(lcRun.readAllStandardOutput());
    EXPECT_EQ(lcRun.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(lcRun.exitCode(), 0) << lcOut.toStdString() << QString::fromUtf8(lcRun.readAllStandardError()).toStdString();
    EXPECT_TRUE(lcOut.contains("Result: saline RI ")) << lcOut.toStdString();
    const QStringList lvWorkbooks = QDir(lcDemo.workRequestFolder()).entryList({"WR_DEMO_*"}, QDir::Dirs);
    EXPECT_EQ(lvWorkbooks.size(), 1);

    // The settings are the user's, byte for byte, and no copy is left beside them.
    EXPECT_EQ(fileBytes(lcDemo.settingsFile()), lcBefore);
    EXPECT_TRUE(QDir(lcDemo.folder()).entryList({"*.ini"}, QDir::Files | QDir::Hidden).filter("demo-run").isEmpty())
        << QDir(lcDemo.folder()).entryList(QDir::Files | QDir::Hidden).join(" ").toStdString();
}
