// The headless demo as scripts/run.sh runs it without a display, in a process of its own on a
// workspace of the test's own (offscreen): standard output says what was measured and where
// the files went, the program's own lines stay in its log file, standard error carries only
// the program's warnings, and the workspace's settings file is left exactly as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "tcDemoWorkspace.h"

namespace
{
QByteArray fileBytes(const QString& arPath)
{
    QFile lcFile(arPath);
    return lcFile.open(QIODevice::ReadOnly) ? lcFile.readAll() : QByteArray();
}

// One run of the demo, shared by the tests below (it measures a whole lens).
struct tsDemoRun
{
    QTemporaryDir mcDir;
    std::unique_ptr<tcDemoWorkspace> mpDemo;
    QByteArray mcSettingsBefore;
    bool mbFinished = false;
    QProcess::ExitStatus meStatus = QProcess::CrashExit;
    int mnExitCode = -1;
    QString mcOut;
    QString mcErr;
    QString mcSetupError;
};

std::unique_ptr<tsDemoRun> runDemo()
{
    auto lpRun = std::make_unique<tsDemoRun>();
    if (!lpRun->mcDir.isValid())
    {
        lpRun->mcSetupError = QStringLiteral("no temporary folder");
        return lpRun;
    }
    lpRun->mpDemo = std::make_unique<tcDemoWorkspace>(lpRun->mcDir.filePath("demo"));
    if (!lpRun->mpDemo->create())
    {
        lpRun->mcSetupError = lpRun->mpDemo->errorString();
        return lpRun;
    }
    {
        // The user's own choices, which the unattended run must not change.
        QSettings lcIni(lpRun->mpDemo->settingsFile(), QSettings::IniFormat);
        lcIni.setValue("FastPlayback", false);
        lcIni.setValue("Loop", false);
        lcIni.setValue("autoSaveTrend", true);
    }
    lpRun->mcSettingsBefore = fileBytes(lpRun->mpDemo->settingsFile());

    QProcess lcProcess;
    QProcessEnvironment lcEnv = QProcessEnvironment::systemEnvironment();
    lcEnv.insert("QT_QPA_PLATFORM", "offscreen");
    // Under the address sanitizer the demo's own exit is not checked for leaks: the offscreen
    // platform never frees its screen.
    const QString lcAsan = lcEnv.value("ASAN_OPTIONS");
    lcEnv.insert("ASAN_OPTIONS", lcAsan.isEmpty() ? QStringLiteral("detect_leaks=0") : lcAsan + ":detect_leaks=0");
    // A machine without a desktop session: no run-time folder, and a home of the test's own.
    lcEnv.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    for (const char* lpVar : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "PUBLIC"})
    {
        const QString lcPath = lpRun->mcDir.filePath(QString::fromLatin1(lpVar).toLower());
        QDir().mkpath(lcPath);
        lcEnv.insert(QString::fromLatin1(lpVar), lcPath);
    }
    lcProcess.setProcessEnvironment(lcEnv);
    lcProcess.start(QStringLiteral(QUOR_DEMO_RUN), {lpRun->mpDemo->folder()});
    lpRun->mbFinished = lcProcess.waitForFinished(240000);
    lpRun->meStatus = lcProcess.exitStatus();
    lpRun->mnExitCode = lcProcess.exitCode();
    lpRun->mcOut = QString::fromUtf8(lcProcess.readAllStandardOutput());
    lpRun->mcErr = QString::fromUtf8(lcProcess.readAllStandardError());
    return lpRun;
}

class DemoRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { spRun = runDemo(); }
    static void TearDownTestSuite() { spRun.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(spRun->mcSetupError.isEmpty()) << spRun->mcSetupError.toStdString();
        ASSERT_TRUE(spRun->mbFinished) << "the demo did not end";
        EXPECT_EQ(spRun->meStatus, QProcess::NormalExit);
        EXPECT_EQ(spRun->mnExitCode, 0) << spRun->mcOut.toStdString() << spRun->mcErr.toStdString();
    }
    static std::unique_ptr<tsDemoRun> spRun;
};
std::unique_ptr<tsDemoRun> DemoRun::spRun;
} // namespace

TEST_F(DemoRun, PrintsTheResultAndFilesAndKeepsTheProgramsLinesInItsLog)
{
    const QString& lcOut = spRun->mcOut;
    const QStringList lvOut = lcOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The run completed; the state is that of the work request closed with its report.
    EXPECT_TRUE(lvOut.contains(QStringLiteral("Box: Measurement Complete"))) << lcOut.toStdString();
    EXPECT_EQ(lvOut.filter(QRegularExpression(QStringLiteral("^State: Report written: /.*_1\\.pdf, /.*_1\\.xlsx$"))).size(), 1)
        << lcOut.toStdString();
    // The demo lens's indices, within what the recording's noise allows.
    const QStringList lvResult = lvOut.filter(QRegularExpression(QStringLiteral("^Result: saline RI ")));
    ASSERT_EQ(lvResult.size(), 1) << lcOut.toStdString();
    const QRegularExpressionMatch lcIndices =
        QRegularExpression(QStringLiteral("^Result: saline RI (\\d\\.\\d+), lens RI (\\d\\.\\d+), ")).match(lvResult.first());
    ASSERT_TRUE(lcIndices.hasMatch()) << lvResult.first().toStdString();
    EXPECT_NEAR(lcIndices.captured(1).toDouble(), 1.337, 0.001) << lvResult.first().toStdString();
    EXPECT_NEAR(lcIndices.captured(2).toDouble(), 1.420, 0.001) << lvResult.first().toStdString();
    for (const char* lpEnd : {"_1.pdf", "_1.xlsx", "_measurements.csv"})
    {
        const QStringList lvFiles = lvOut.filter(QRegularExpression(QStringLiteral("^  /.*") + QRegularExpression::escape(lpEnd) + "$"));
        ASSERT_EQ(lvFiles.size(), 1) << lpEnd << "\n" << lcOut.toStdString();
        EXPECT_TRUE(QFileInfo(lvFiles.first().trimmed()).size() > 0) << lvFiles.first().toStdString();
    }
    // The report the program would show on a desktop.
    EXPECT_EQ(lvOut.filter(QRegularExpression(QStringLiteral("^Opened for the operator .*_1\\.pdf$"))).size(), 1)
        << lcOut.toStdString();
    const QStringList lvWorkRequests = QDir(spRun->mpDemo->workRequestFolder()).entryList({"WR_DEMO_*"}, QDir::Dirs);
    EXPECT_EQ(lvWorkRequests.size(), 1);

    // The program's lines are in its log file, not on standard error.
    const QStringList lvLog = lvOut.filter(QRegularExpression(QStringLiteral("^Program log: /")));
    ASSERT_EQ(lvLog.size(), 1) << lcOut.toStdString();
    QFile lcLog(lvLog.first().mid(QStringLiteral("Program log: ").size()));
    ASSERT_TRUE(lcLog.open(QIODevice::ReadOnly)) << lcLog.fileName().toStdString();
    const QString lcLogText = QString::fromUtf8(lcLog.readAll());
    EXPECT_TRUE(lcLogText.contains(QStringLiteral("Starting measurement..."))) << lcLogText.toStdString();
    // Standard error carries warnings only, and none of what a machine without a desktop
    // (or the demo's disabled gauge) would otherwise bring there.
    for (const QString& lcLine : spRun->mcErr.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    {
        EXPECT_TRUE(lcLine.contains(QStringLiteral(" WARNING: ")) || lcLine.contains(QStringLiteral(" CRITICAL: ")))
            << lcLine.toStdString();
        for (const char* lpSpurious : {"gauge library", "XDG_RUNTIME_DIR", "This plugin does not support",
                                       "Unable to detect a launcher", "XCB error"})
            EXPECT_FALSE(lcLine.contains(QLatin1String(lpSpurious))) << lcLine.toStdString();
    }
}

TEST_F(DemoRun, LeavesTheWorkspaceSettingsAsTheyWere)
{
    ASSERT_FALSE(spRun->mcSettingsBefore.isEmpty());
    // The settings are the user's, byte for byte, and no copy is left beside them.
    const QString lcFolder = spRun->mpDemo->folder();
    EXPECT_EQ(fileBytes(spRun->mpDemo->settingsFile()), spRun->mcSettingsBefore);
    EXPECT_TRUE(QDir(lcFolder).entryList({"*.ini"}, QDir::Files | QDir::Hidden).filter("demo-run").isEmpty())
        << QDir(lcFolder).entryList(QDir::Files | QDir::Hidden).join(" ").toStdString();
}
