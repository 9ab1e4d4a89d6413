// Runs the operator's station on the demo workspace and drives one refractive-index
// measurement through its window as an operator would, then prints the result and the
// files written:
//   quor_demo_run [folder]     default: $XDG_DATA_HOME/quor-demo or ~/.local/share/quor-demo
// Made for machines without a display (scripts/run.sh runs it on Qt's offscreen platform).
// The program runs on a copy of the workspace's settings beside them, so that what this
// unattended run changes (fast playback, window state) does not stay in the user's file.
// Standard output says what happened; the program's own lines go to its log file, and only
// its warnings also to standard error.
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>
#include <memory>

#include "tcDemoRun.h"
#include "tcDemoWorkspace.h"
#include "tcLogRotator.h"
#include "tcMainWindow.h"
#include "tcPlaybackControls.h"
#include "tcProgram.h"
#include "tcUrlRecorder.h"

namespace
{
// The offscreen platform notes, window by window, what it cannot do that a desktop does
// (size hints for a window manager, raising a window): nothing the demo needs, so those notes
// are left out. Every other message goes to the program's handler.
void demoMessageHandler(QtMsgType aeType, const QMessageLogContext& arContext, const QString& arMsg)
{
    if (arMsg.startsWith(QLatin1String("This plugin does not support ")))
        return;
    tcLogRotator::messageHandler(aeType, arContext, arMsg);
}
} // namespace

int main(int argc, char** argv)
{
    QStringList lvArgs;
    for (int i = 1; i < argc; ++i)
        lvArgs << QString::fromLocal8Bit(argv[i]);
    if (lvArgs.size() > 1 || (lvArgs.size() == 1 && lvArgs[0].startsWith('-')))
    {
        std::fprintf(stderr, "usage: quor_demo_run [folder]\n");
        return 2;
    }
    tcDemoWorkspace lcDemo(lvArgs.isEmpty() ? tcDemoWorkspace::defaultFolder() : lvArgs[0]);
    if (!lcDemo.create())
    {
        std::fprintf(stderr, "quor_demo_run: %s\n", qPrintable(lcDemo.errorString()));
        return 1;
    }

    // A copy of the settings in the same folder, so that folders named relative to it are the same.
    QTemporaryFile lcSettings(lcDemo.folder() + QStringLiteral("/.quor-demo-run-XXXXXX.ini"));
    QFile lcOriginal(lcDemo.settingsFile());
    if (!lcSettings.open() || !lcOriginal.open(QIODevice::ReadOnly) || lcSettings.write(lcOriginal.readAll()) < 0
        || !lcSettings.flush())
    {
        std::fprintf(stderr, "quor_demo_run: cannot copy %s beside it: %s\n", qPrintable(lcDemo.settingsFile()),
                     qPrintable(lcSettings.errorString()));
        return 1;
    }
    lcOriginal.close();

    // A session without a desktop may have no run-time folder: the program gets a private one.
    std::unique_ptr<QTemporaryDir> lpRuntime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    {
        lpRuntime.reset(new QTemporaryDir());
        if (lpRuntime->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(lpRuntime->path()));
    }

    // The program as main starts it, on the demo's settings and recording.
    tcProgram lcProgram;
    lcProgram.createLogRotator();
    tcLogRotator::setEchoWarningsOnly(true);
    qInstallMessageHandler(demoMessageHandler);
    lcProgram.readCommandLine({QStringLiteral("quor"), QStringLiteral("-inifile"), lcSettings.fileName(),
                               QStringLiteral("-internal"), QStringLiteral("-pbfile"), lcDemo.playbackFile()});
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);   // the driver answers Qt's own dialogs
    QApplication lcApp(argc, argv);
    // No desktop to show the report in: what the program would open is listed instead.
    tcUrlRecorder lcViewer;
    lcProgram.setUpApplication();
    tcMainWindow* lpWindow = lcProgram.startWindow();

    // Fast playback, as the operator would tick it on the playback controls.
    if (QCheckBox* lpFast = lpWindow->parts().mpPlaybackControls->findChild<QCheckBox*>("checkBoxFastPlayback"))
        if (!lpFast->isChecked())
            lpFast->click();

    tcDemoRun::tsLens lcLens;
    lcLens.msWorkRequest = QStringLiteral("DEMO_") + QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss");
    tcDemoRun lcRun(lpWindow);
    std::printf("Demo workspace: %s\n", qPrintable(lcDemo.folder()));
    std::printf("Measuring lens %s of lot %s in work request %s from the recording %s ...\n",
                qPrintable(lcLens.msNumber), qPrintable(lcLens.msLot), qPrintable(lcLens.msWorkRequest),
                qPrintable(lcDemo.playbackFile()));
    const bool lbComplete = lcRun.runOnce(lcLens, 120000);
    const tpMeasurement lpResult = lcRun.result();
    std::printf("State: %s\n", qPrintable(lcRun.stateText()));
    if (lbComplete && lpResult)
        std::printf("Result: saline RI %.6f, lens RI %.5f, centre thickness %.6f mm, sag %.6f mm\n", lpResult->salineRI(),
                    lpResult->lensRI(), lpResult->lensCT(), lpResult->pSag());
    for (const QString& lcBox : lcRun.boxes())
        std::printf("Box: %s\n", qPrintable(QString(lcBox).replace('\n', ' ')));
    std::printf("Files written:\n");
    for (const QString& lcFile : lcRun.filesWritten(lcLens.msWorkRequest))
        std::printf("  %s\n", qPrintable(lcFile));
    for (const QUrl& lcOpened : lcViewer.mvUrls)
        std::printf("Opened for the operator (on a desktop, in its viewer): %s\n", qPrintable(lcOpened.toLocalFile()));
    std::printf("Program log: %s\n", qPrintable(tcLogRotator::currentLogFile()));
    std::fflush(stdout);

    lpWindow->close();
    lcProgram.end();
    return lbComplete && lpResult ? 0 : 1;
}
