// The program's camera at the end of the program: its threads have ended and been joined
// while the application object still exists. This program makes and destroys its own
// application object, so it has no shared test entry point.
#include <QCoreApplication>
#include <QRunnable>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "cameraTestSupport.h"
#include "tcCamInterface.h"
#include "tcScriptedCameraBackend.h"
#include "tcSettings.h"
#ifdef QUOR_TSAN_QT_HANDOVER
#include "qtHandOverSanitizer.h"
#endif

namespace
{
// Holds the camera's threads until the application object begins to go.
std::mutex gcGateMutex;
std::condition_variable gcGateOpened;
bool gbGateOpen = false;

void holdAtGate()
{
    std::unique_lock<std::mutex> lcLock(gcGateMutex);
    gcGateOpened.wait(lcLock, [] { return gbGateOpen; });
}

void openGate()
{
    std::lock_guard<std::mutex> lcLock(gcGateMutex);
    gbGateOpen = true;
    gcGateOpened.notify_all();
}

std::atomic<bool> gbThreadFinished{false};
std::atomic<bool> gbScanDone{false};
// What the last of the application's clean-up routines saw.
bool gbAppStillThere = false;
bool gbThreadFinishedWhileAppThere = false;
bool gbScanDoneWhileAppThere = false;

void noteWhatIsLeft()
{
    gbAppStillThere = QCoreApplication::instance() != nullptr;
    gbThreadFinishedWhileAppThere = gbThreadFinished.load();
    gbScanDoneWhileAppThere = gbScanDone.load();
}
} // namespace

// The acquisition thread is held at its start, before its event loop, and a camera scan is
// held in the camera's pool, until the application object begins to go: the moment a test
// program reaches when a test ends right after starting the acquisition on a busy machine.
TEST(CameraExit, TheProgramsCameraEndsItsThreadsBeforeTheApplicationObjectIsGone)
{
#ifdef QUOR_TSAN_QT_HANDOVER
    tnQtHandOver::install();
#endif
    QTemporaryDir lcDir;
    ASSERT_TRUE(lcDir.isValid());
    tcSettings::setSettingsFile(lcDir.filePath(QStringLiteral("quor.ini")));
    tcScriptedCameraBackend lcLayer;
    lcLayer.addCamera("1a2b", tcCameraBackend::eBusEthernet, 0, 0x1A2B);
    for (const char* lpName : {"Width", "Height", "OffsetX", "OffsetY", "PacketSize"})
        lcLayer.setFeature(lpName, tcScriptedCameraBackend::tcFeature());
    tcCameraBackend::setInstance(&lcLayer);
    tnCameraTest::tcMessageLog lcLog;

    int lnArgc = 1;
    char lcName[] = "tst_camera_exit";
    char* lvArgv[] = {lcName, nullptr};
    auto* lpApp = new QCoreApplication(lnArgc, lvArgv);
    // the clean-up routines run last-added first: this one after the camera's, the gate's before
    qAddPostRoutine(&noteWhatIsLeft);
    tcCamInterface* lpCam = tcCamInterface::instance();
    qAddPostRoutine(&openGate);

    auto* lpThread = lpCam->findChild<QThread*>(QStringLiteral("CameraAcquisition"));
    ASSERT_NE(lpThread, nullptr);
    QObject::connect(lpThread, &QThread::started, lpThread, &holdAtGate, Qt::DirectConnection);
    QObject::connect(lpThread, &QThread::finished, lpThread, [] { gbThreadFinished = true; }, Qt::DirectConnection);
    lpCam->setEnabled(true);
    ASSERT_EQ(lpCam->connectCamera(QStringLiteral("01a2b"), false), 0);
    ASSERT_TRUE(lpCam->isAcquiring());
    lpCam->startJob(QRunnable::create([] {
        holdAtGate();
        gbScanDone = true;
    }));
    // as a test ends: the camera closed, its worker let go
    lpCam->cameraData()->disconnect();

    delete lpApp;
    EXPECT_TRUE(gbAppStillThere);
    EXPECT_TRUE(gbThreadFinishedWhileAppThere);
    EXPECT_TRUE(gbScanDoneWhileAppThere);
    EXPECT_EQ(lcLog.count(QStringLiteral("Cannot be used without")), 0);
    EXPECT_EQ(lcLayer.openSessions(), 0);
    tcCameraBackend::setInstance(nullptr);
}
