// The camera interface and its acquisition worker against the scripted camera layer.
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "cameraTestSupport.h"
#include "tcIMAQThread.h"
#include "tcScriptedCameraBackend.h"
#include "tcSettings.h"
#include "tnThreadSanitizer.h"

using namespace tnCameraTest;
using B = tcCameraBackend;

namespace
{
// What the worker writes at debug level 2 when it waited out a whole second for the display.
const QString kcPaceTimeout = QStringLiteral("Timed out waiting on acquire ok flag...");

tcScriptedCameraBackend::tcFeature intFeature(int64_t anValue, int64_t anInc = 1, int anType = B::eAttrI64)
{
    tcScriptedCameraBackend::tcFeature f;
    f.mnType = anType;
    f.mnInt = anValue;
    f.mnFloat = double(anValue);
    f.mnInc = anInc;
    return f;
}

tcScriptedCameraBackend::tcFeature floatFeature(double anValue)
{
    tcScriptedCameraBackend::tcFeature f;
    f.mnType = B::eAttrF64;
    f.mnFloat = anValue;
    f.mnInt = int64_t(anValue);
    return f;
}

// Holds the layer's camera opens until released, so a test can look at the interface while
// an open is under way. The state is shared with the hook, which may still be returning in
// the pool's thread when the gate goes away.
class tcOpenGate
{
public:
    explicit tcOpenGate(tcScriptedCameraBackend* apLayer) : mpLayer(apLayer), mpState(std::make_shared<tsState>())
    {
        std::shared_ptr<tsState> pState = mpState;
        mpLayer->setOpenHook([pState](const std::string&) {
            std::unique_lock<std::mutex> l(pState->mcMutex);
            pState->mbInOpen = true;
            pState->mcChanged.wait(l, [&] { return pState->mbReleased; });
        });
    }
    ~tcOpenGate()
    {
        release();
        mpLayer->setOpenHook(nullptr);
    }
    bool waitForAnOpen()
    {
        return waitUntil([this] {
            std::lock_guard<std::mutex> l(mpState->mcMutex);
            return mpState->mbInOpen;
        }, 15000);
    }
    void release()
    {
        std::lock_guard<std::mutex> l(mpState->mcMutex);
        mpState->mbReleased = true;
        mpState->mcChanged.notify_all();
    }

private:
    struct tsState
    {
        std::mutex mcMutex;
        std::condition_variable mcChanged;
        bool mbInOpen = false;
        bool mbReleased = false;
    };
    tcScriptedCameraBackend* mpLayer;
    std::shared_ptr<tsState> mpState;
};

// Lets everything already queued for the worker's thread and then for this thread run.
void flushWorkerAndTest(tcIMAQThread* apWorker)
{
    std::atomic<bool> bWorker{false};
    QMetaObject::invokeMethod(apWorker, tnThreadSanitizer::handOver([&bWorker] { bWorker = true; }), Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return bWorker.load(); }));
    bool bHere = false;
    QTimer::singleShot(0, [&bHere] { bHere = true; });
    ASSERT_TRUE(waitUntil([&] { return bHere; }));
}

class CameraScripted : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mpLayer = new tcScriptedCameraBackend;
        B::setInstance(mpLayer);
        mpLayer->addCamera("1a2b", B::eBusEthernet, 0, 0x1A2B);
        for (const char* pName : {"Width", "Height", "OffsetX", "OffsetY"})
            mpLayer->setFeature(pName, intFeature(0));
        mpLayer->setFeature("PacketSize", intFeature(1500));
        mpLayer->setFeature("GainAuto", intFeature(2, 1, B::eAttrEnum));
        mpLayer->setFeature("Gain", floatFeature(3.5));
        mpLayer->setFeature("ExposureAuto", intFeature(1, 1, B::eAttrEnum));
        mpLayer->setFeature("ExposureTime", floatFeature(1234.5));
        tcScriptedCameraBackend::tcFeature cReverse = intFeature(0, 1, B::eAttrBool);
        mpLayer->setFeature("ReverseX", cReverse);
        mpCam = tcCamInterface::instance();
        mpCam->setAutoConnect(false);
        mpCam->setEnabled(true);
        clearSettings();
    }

    void TearDown() override
    {
        mpLayer->setFrameHook(nullptr);
        mpCam->setAutoConnect(false);
        mpCam->cameraData()->disconnect();
        mpCam->setFlipY(false);
        // a worker that gave up its stop may still be in the layer: it goes first
        EXPECT_TRUE(flushAcquisitionThread(mpCam));
        takeAll(mpCam);
        B::setInstance(nullptr);
        delete mpLayer;
    }

    static void clearSettings()
    {
        tpSettings pSettings = getSettings();
        pSettings->remove(QStringLiteral("camera"));
        pSettings->setValue(QStringLiteral("camera/x"), 0);
        pSettings->sync();
    }

    // Reads the settings file with a reader of its own.
    static QVariant stored(const QString& arKey)
    {
        QSettings cReader(gsSettingsFile, QSettings::IniFormat);
        return cReader.value(QStringLiteral("camera/") + arKey);
    }

    bool connectAndWaitForWorker(const QString& arName)
    {
        return mpCam->connectCamera(arName, false) == 0 && mpCam->isAcquiring();
    }

    tcScriptedCameraBackend* mpLayer = nullptr;
    tcCamInterface* mpCam = nullptr;
};
} // namespace

// Must stay first: it needs an interface that has never been given a camera name.
TEST_F(CameraScripted, ConnectByNameOrSerial)
{
    EXPECT_EQ(mpCam->connectCamera(QString(), true), -1);
    QString cWhyNot;
    EXPECT_FALSE(mpCam->requestConnect(QString(), true, &cWhyNot));
    EXPECT_EQ(cWhyNot, QStringLiteral("No camera serial number is set (Setup > Settings... > Camera)."));
    EXPECT_FALSE(mpCam->isAutoConnectPending());
    EXPECT_TRUE(mpLayer->openedNames().empty());
    EXPECT_EQ(mpCam->statusText(), QStringLiteral("Not connected"));

    // an interface name is opened as it is; the camera record stays empty
    EXPECT_EQ(mpCam->connectCamera(QStringLiteral("cam0"), false), 0);
    EXPECT_EQ(mpLayer->openedNames().back(), "cam0");
    EXPECT_TRUE(mpCam->statusText().contains(QStringLiteral("Serial number :        0       0\n")));
    EXPECT_TRUE(mpCam->statusText().contains(QStringLiteral("Camera model  : \n")));

    // "Cam..." is not an interface name: it is looked up as a serial text
    {
        tcMessageLog cLog;
        EXPECT_EQ(mpCam->connectCamera(QStringLiteral("Cam0"), false), -1);
        EXPECT_EQ(cLog.count(QStringLiteral("Unable to open camera \"UUID:Cam0\" status = %1 (")
                                 .arg(int(B::eErrNoCamera))),
                  1);
    }
    EXPECT_EQ(mpLayer->openedNames().back(), "UUID:Cam0");

    // a serial text in other case finds the camera and fills the record
    EXPECT_EQ(mpCam->connectCamera(QStringLiteral("01A2B"), false), 0);
    EXPECT_EQ(mpLayer->openedNames().back(), "UUID:01A2B");
    EXPECT_EQ(mpCam->cameraData()->serialNumber(), QStringLiteral("01a2b"));
    EXPECT_TRUE(mpCam->statusText().contains(QStringLiteral("Serial number :        0    1a2b\n")));
    EXPECT_TRUE(mpCam->statusText().contains(QStringLiteral("Camera model  : Model 1a2b\n")));

    // the open camera by the same name: not reopened; an empty name reopens the stored one
    size_t nOpened = mpLayer->openedNames().size();
    EXPECT_EQ(mpCam->connectCamera(QStringLiteral("01A2B"), false), 0);
    EXPECT_EQ(mpLayer->openedNames().size(), nOpened);
    EXPECT_EQ(mpCam->connectCamera(QString(), false), 0);
    EXPECT_EQ(mpLayer->openedNames().size(), nOpened + 1);
    EXPECT_EQ(mpLayer->openSessions(), 1);
}

TEST_F(CameraScripted, RefusedPacketSizeEndsDisconnectedButUsbNeedsNone)
{
    tcScriptedCameraBackend::tcFeature cPacket = intFeature(1500);
    cPacket.mnWriteStatus = B::eErrAttributeOutOfRange;
    mpLayer->setFeature("PacketSize", cPacket);
    QSignalSpy cStatus(mpCam, &tcQuorDevice::status);
    QSignalSpy cConnected(mpCam, &tcCamInterface::connected);
    EXPECT_EQ(mpCam->connectCamera(QStringLiteral("01a2b"), false), -1);
    EXPECT_EQ(mpLayer->openSessions(), 0);
    ASSERT_FALSE(cStatus.isEmpty());
    EXPECT_EQ(cStatus.last().at(0).value<tcDeviceStatus::teStatus>(), tcDeviceStatus::eDisconnected);
    EXPECT_EQ(cStatus.last().at(1).toString(), QStringLiteral("Disconnected"));
    ASSERT_EQ(cConnected.size(), 1);
    EXPECT_FALSE(cConnected.at(0).at(0).toBool());

    // a USB3 camera has no packet size: accepted
    mpLayer->removeFeature("PacketSize");
    mpLayer->setGige(false);
    EXPECT_EQ(mpCam->connectCamera(QStringLiteral("cam0"), false), 0);
    EXPECT_EQ(cStatus.last().at(0).value<tcDeviceStatus::teStatus>(), tcDeviceStatus::eConnected);
}

TEST_F(CameraScripted, AutoConnectRetriesEverySecondUntilDisabled)
{
    mpLayer->setOpenStatus(B::eErrNoCamera);
    EXPECT_EQ(mpCam->connectCamera(QStringLiteral("01a2b"), true), -1);
    mpCam->setAutoConnect(true);  // a second call keeps the one timer
    QElapsedTimer cTimer;
    cTimer.start();
    ASSERT_TRUE(waitUntil([&] { return mpLayer->openedNames().size() >= 3; }, 15000));
    EXPECT_GE(cTimer.elapsed(), 1800);  // two retries, one second apart (coarse timers may fire a little early)

    // disabled: closed, and the timer no longer reopens it
    ASSERT_TRUE(mpCam->isAutoConnectPending());
    mpCam->setEnabled(false);
    size_t nAttempts = mpLayer->openedNames().size();
    // nothing left to reopen it: no timer running, no attempt under way, also once the
    // events the disabling queued have run
    EXPECT_FALSE(mpCam->isAutoConnectPending());
    bool bFlushed = false;
    QTimer::singleShot(0, [&bFlushed] { bFlushed = true; });
    ASSERT_TRUE(waitUntil([&] { return bFlushed; }));
    EXPECT_FALSE(mpCam->isAutoConnectPending());
    EXPECT_EQ(mpLayer->openedNames().size(), nAttempts);

    // enabled and asked again: it retries and connects once the camera is back
    mpCam->setEnabled(true);
    mpLayer->setOpenStatus(0);
    EXPECT_EQ(mpCam->connectCamera(QString(), true), 0);
    mpCam->setAutoConnect(false);
}

TEST_F(CameraScripted, AutoConnectLooksForTheCameraOffTheEventLoopsThread)
{
    mpLayer->setOpenStatus(B::eErrNoCamera);
    EXPECT_EQ(mpCam->connectCamera(QStringLiteral("01a2b"), true), -1);
    tcOpenGate cGate(mpLayer);
    mpLayer->setOpenStatus(0);
    ASSERT_TRUE(cGate.waitForAnOpen());  // the timer's attempt is looking
    // the event loop goes on while the camera is looked for
    bool bTurned = false;
    QTimer::singleShot(0, [&] { bTurned = true; });
    EXPECT_TRUE(waitUntil([&] { return bTurned; }));
    EXPECT_EQ(mpCam->sessionId(), 0u);
    QSignalSpy cConnected(mpCam, &tcCamInterface::connected);
    cGate.release();
    ASSERT_TRUE(waitUntil([&] { return mpCam->sessionId() != 0; }));
    EXPECT_TRUE(mpCam->isAcquiring());
    EXPECT_EQ(cConnected.size(), 1);
    EXPECT_TRUE(cConnected.at(0).at(0).toBool());
    mpCam->setAutoConnect(false);
}

// A connection asked for from the window's menu or by its settings is looked for and opened
// in the camera's pool as the automatic one is: the event loop goes on meanwhile.
TEST_F(CameraScripted, RequestedConnectionOpensOffTheEventLoopsThread)
{
    QString cWhyNot;
    mpCam->setEnabled(false);
    EXPECT_FALSE(mpCam->requestConnect(QStringLiteral("01a2b"), true, &cWhyNot));
    EXPECT_EQ(cWhyNot, QStringLiteral("The camera is disabled in the settings (Setup > Settings... > Camera)."));
    EXPECT_FALSE(mpCam->isAutoConnectPending());
    EXPECT_TRUE(mpLayer->openedNames().empty());
    mpCam->setEnabled(true);

    tcOpenGate cGate(mpLayer);
    QSignalSpy cConnected(mpCam, &tcCamInterface::connected);
    ASSERT_TRUE(mpCam->requestConnect(QStringLiteral("01a2b"), false, &cWhyNot));
    ASSERT_TRUE(cGate.waitForAnOpen());
    bool bTurned = false;
    QTimer::singleShot(0, [&] { bTurned = true; });
    EXPECT_TRUE(waitUntil([&] { return bTurned; }));
    EXPECT_EQ(mpCam->sessionId(), 0u);
    EXPECT_TRUE(mpCam->isAutoConnectPending());
    cGate.release();
    ASSERT_TRUE(waitUntil([&] { return mpCam->sessionId() != 0; }));
    EXPECT_TRUE(mpCam->isAcquiring());
    ASSERT_EQ(cConnected.size(), 1);
    EXPECT_TRUE(cConnected.at(0).at(0).toBool());
    EXPECT_EQ(mpLayer->openSessions(), 1);

    // The open camera asked for again by its name stays; an empty name reopens it.
    const size_t nOpened = mpLayer->openedNames().size();
    EXPECT_TRUE(mpCam->requestConnect(QStringLiteral("01a2b"), false));
    EXPECT_EQ(mpLayer->openedNames().size(), nOpened);
    EXPECT_TRUE(mpCam->requestConnect(QString(), false));
    ASSERT_TRUE(waitUntil([&] { return mpLayer->openedNames().size() == nOpened + 1 && mpCam->sessionId() != 0; }));
    EXPECT_EQ(mpLayer->openSessions(), 1);

    // A camera that is not there: disconnected, and auto-connect keeps looking.
    mpLayer->setOpenStatus(B::eErrNoCamera);
    cConnected.clear();
    EXPECT_TRUE(mpCam->requestConnect(QStringLiteral("0beef"), true));
    ASSERT_TRUE(waitUntil([&] { return !cConnected.isEmpty(); }));
    EXPECT_FALSE(cConnected.last().at(0).toBool());
    EXPECT_EQ(mpCam->sessionId(), 0u);
    EXPECT_EQ(mpLayer->openSessions(), 0);
    EXPECT_TRUE(waitUntil([&] { return mpCam->isAutoConnectPending(); }));
    mpCam->setAutoConnect(false);
}

TEST_F(CameraScripted, ACameraFoundAfterAutoConnectWasTurnedOffIsClosedAgain)
{
    mpLayer->setOpenStatus(B::eErrNoCamera);
    EXPECT_EQ(mpCam->connectCamera(QStringLiteral("01a2b"), true), -1);
    tcOpenGate cGate(mpLayer);
    mpLayer->setOpenStatus(0);
    ASSERT_TRUE(cGate.waitForAnOpen());
    cGate.release();
    mpCam->setEnabled(false);  // waits for the attempt and closes what it opened
    EXPECT_EQ(mpCam->sessionId(), 0u);
    EXPECT_EQ(mpLayer->openSessions(), 0);
    EXPECT_FALSE(mpCam->isAutoConnectPending());
    mpCam->setAutoConnect(false);
}

TEST_F(CameraScripted, DisablingAConnectedCameraWithAutoConnectKeepsItClosed)
{
    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("01a2b"), true), 0);
    size_t nAttempts = mpLayer->openedNames().size();
    mpCam->setEnabled(false);
    EXPECT_EQ(mpCam->sessionId(), 0u);
    bool bFlushed = false;
    QTimer::singleShot(0, [&bFlushed] { bFlushed = true; });
    ASSERT_TRUE(waitUntil([&] { return bFlushed; }));
    EXPECT_FALSE(mpCam->isAutoConnectPending());  // no timer left to reopen it
    EXPECT_EQ(mpLayer->openedNames().size(), nAttempts);
    EXPECT_EQ(mpLayer->openSessions(), 0);
}

TEST_F(CameraScripted, RoiIsAlignedToTheIncrements)
{
    EXPECT_TRUE(mpCam->setROI(QRect(0, 0, 100, 100)).isNull());  // no camera

    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("01a2b"), false), 0);
    mpLayer->setFeature("OffsetX", intFeature(0, 2));
    mpLayer->setFeature("OffsetY", intFeature(0, 2));
    mpLayer->setFeature("Width", intFeature(0, 16));
    mpLayer->setFeature("Height", intFeature(0, 2));
    mpLayer->clearWrites();
    EXPECT_EQ(mpCam->setROI(QRect(203, 101, 1001, 999)), QRect(202, 100, 992, 998));
    std::vector<std::pair<std::string, std::string>> vExpected = {
        {"OffsetX", "0"}, {"OffsetY", "0"}, {"Width", "992"}, {"Height", "998"}, {"OffsetX", "202"}, {"OffsetY", "100"}};
    EXPECT_EQ(mpLayer->writes(), vExpected);
    EXPECT_TRUE(mpCam->isAcquiring());  // it was acquiring before

    // an increment that cannot be read counts as 4
    tcScriptedCameraBackend::tcFeature cOffsetX = intFeature(0, 2);
    cOffsetX.mnIncrementStatus = B::eErrAttributeNotReadable;
    mpLayer->setFeature("OffsetX", cOffsetX);
    EXPECT_EQ(mpCam->setROI(QRect(203, 101, 1001, 999)).x(), 200);
}

TEST_F(CameraScripted, FlipXRestartsTheAcquisitionAndFlipYIsStored)
{
    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("01a2b"), false), 0);
    ASSERT_TRUE(mpCam->stopAcquisition());
    EXPECT_FALSE(mpCam->isAcquiring());
    mpCam->setFlipX(true);
    EXPECT_TRUE(mpCam->flipX());
    EXPECT_TRUE(mpCam->isAcquiring());
    EXPECT_TRUE(mpLayer->isAcquiring());
    EXPECT_EQ(mpLayer->feature("ReverseX").mnInt, 1);
    mpCam->setFlipY(true);
    EXPECT_TRUE(mpCam->flipY());
}

TEST_F(CameraScripted, SettingsLoadedWithoutCameraApplyAtTheNextConnection)
{
    tpSettings pSettings = getSettings();
    pSettings->setValue(QStringLiteral("camera/PacketSize"), 8000);
    pSettings->setValue(QStringLiteral("camera/flipY"), true);
    pSettings->setValue(QStringLiteral("camera/autoGain"), false);
    pSettings->setValue(QStringLiteral("camera/gainValue"), 6.25);
    pSettings->sync();
    mpCam->loadSettings(tpSettings());
    EXPECT_TRUE(mpLayer->writes().empty());
    EXPECT_TRUE(mpCam->flipY());

    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("01a2b"), false), 0);
    EXPECT_EQ(mpLayer->feature("PacketSize").mnInt, 8000);
    EXPECT_EQ(mpLayer->feature("GainAuto").mnInt, 0);
    EXPECT_DOUBLE_EQ(mpLayer->feature("Gain").mnFloat, 6.25);
    EXPECT_EQ(mpLayer->feature("ExposureAuto").mnInt, 2);
    EXPECT_DOUBLE_EQ(mpLayer->feature("ExposureTime").mnFloat, 1234.5);  // auto: value not written
}

TEST_F(CameraScripted, SaveSettingsWritesEachValueFromItsOwnRead)
{
    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("01a2b"), false), 0);
    mpLayer->setFeature("GainAuto", intFeature(2, 1, B::eAttrEnum));
    mpLayer->setFeature("Gain", floatFeature(3.5));
    mpLayer->setFeature("ExposureAuto", intFeature(1, 1, B::eAttrEnum));
    mpLayer->setFeature("ExposureTime", floatFeature(1234.5));
    mpCam->saveSettings(tpSettings());
    EXPECT_EQ(stored(QStringLiteral("autoGain")).toBool(), true);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("gainValue")).toDouble(), 3.5);
    EXPECT_EQ(stored(QStringLiteral("autoExposure")).toBool(), false);  // 1 is not "Continuous"
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("exposureValue")).toDouble(), 1234.5);

    // a failed exposure read leaves the stored exposure alone (never the gain value)
    tcScriptedCameraBackend::tcFeature cExposure = floatFeature(99.0);
    cExposure.mnReadStatus = B::eErrAttributeNotReadable;
    mpLayer->setFeature("ExposureTime", cExposure);
    mpLayer->setFeature("Gain", floatFeature(7.0));
    mpCam->saveSettings(tpSettings());
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("gainValue")).toDouble(), 7.0);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("exposureValue")).toDouble(), 1234.5);
}

TEST_F(CameraScripted, SaveSettingsWithoutCameraKeepsStoredGainAndExposure)
{
    tpSettings pSettings = getSettings();
    pSettings->setValue(QStringLiteral("camera/autoGain"), false);
    pSettings->setValue(QStringLiteral("camera/gainValue"), 9.0);
    pSettings->setValue(QStringLiteral("camera/autoExposure"), false);
    pSettings->setValue(QStringLiteral("camera/exposureValue"), 50.0);
    pSettings->sync();
    mpCam->setFlipY(true);
    mpCam->saveSettings(tpSettings());
    EXPECT_EQ(stored(QStringLiteral("autoGain")).toBool(), false);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("gainValue")).toDouble(), 9.0);
    EXPECT_EQ(stored(QStringLiteral("autoExposure")).toBool(), false);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("exposureValue")).toDouble(), 50.0);
    EXPECT_EQ(stored(QStringLiteral("flipY")).toBool(), true);
    EXPECT_EQ(stored(QStringLiteral("PacketSize")).toInt(), 4000);
}

TEST_F(CameraScripted, StatusTextAndCameraList)
{
    mpLayer->addCamera("deadbeef", B::eBusUsb3, 0, 0xDEADBEEF);
    mpLayer->addCamera("other", 0x1394, 1, 2);
    QVector<tcCameraInfo> vList = mpCam->cameraList();
    ASSERT_EQ(vList.size(), 2);
    EXPECT_EQ(vList[0].interfaceName, QStringLiteral("cam0"));
    EXPECT_EQ(vList[0].serialText, QStringLiteral("01a2b"));
    EXPECT_EQ(vList[1].interfaceName, QStringLiteral("cam1"));
    EXPECT_EQ(vList[1].serialText, QStringLiteral("0deadbeef"));

    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("0deadbeef"), false), 0);
    QString cText = mpCam->statusText();
    EXPECT_TRUE(cText.contains(QStringLiteral("Serial number :        0deadbeef\n")));
    EXPECT_TRUE(cText.contains(QStringLiteral("Bus Type      : 1431519795\n")));
    EXPECT_TRUE(cText.startsWith(QStringLiteral("Type          : 0\n")));
    EXPECT_EQ(cText.count(QLatin1Char('\n')), 10);
}

TEST_F(CameraScripted, AttributeAccessByType)
{
    QVariant cValue(0);
    EXPECT_EQ(mpCam->getFeature(QStringLiteral("Width"), cValue), int(0xBFF69009u));  // no camera
    EXPECT_EQ(mpCam->setFeature(QStringLiteral("Width"), 5), int(0xBFF69009u));
    EXPECT_FALSE(mpCam->stopAcquisition());  // the layer's refusal is the last status
    EXPECT_EQ(mpCam->lastErrorText(), QString::fromStdString(B::statusText(B::eErrInvalidSession)));
    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("01a2b"), false), 0);

    EXPECT_EQ(mpCam->setFeature(QStringLiteral("CameraAttributes::ImageFormatControl::Width"), 640), 0);
    cValue = QVariant(int(0));
    EXPECT_EQ(mpCam->getFeature(QStringLiteral("Width"), cValue), 0);
    EXPECT_EQ(cValue.userType(), int(QMetaType::UInt));
    EXPECT_EQ(cValue.toUInt(), 640u);
    cValue = QVariant(qlonglong(0));
    EXPECT_EQ(mpCam->getFeature(QStringLiteral("Width"), cValue), 0);
    EXPECT_EQ(cValue.userType(), int(QMetaType::ULongLong));
    cValue = QVariant(0.0);
    EXPECT_EQ(mpCam->getFeature(QStringLiteral("Gain"), cValue), 0);
    EXPECT_DOUBLE_EQ(cValue.toDouble(), 3.5);
    cValue = QVariant(QPoint(1, 2));
    EXPECT_EQ(mpCam->getFeature(QStringLiteral("Gain"), cValue), int(0xBFF69023u));
    EXPECT_EQ(cValue, QVariant(QPoint(1, 2)));  // unchanged
    cValue = QVariant(0);
    EXPECT_EQ(mpCam->getFeatureIncrement(QStringLiteral("Width"), cValue), 0);
    EXPECT_EQ(cValue.toInt(), 1);
    EXPECT_EQ(mpCam->getFeature(QStringLiteral("NoSuchThing"), cValue), int(0xBFF6900Fu));
    EXPECT_FALSE(mpCam->errorText(int(0xBFF6900Fu)).isEmpty());
    EXPECT_EQ(mpCam->errorText(0x1234), QStringLiteral("0x1234"));

    EXPECT_EQ(tcCamInterface::imaqdxTypeToVariantType(4), int(QMetaType::Int));
    EXPECT_EQ(tcCamInterface::imaqdxTypeToVariantType(1), int(QMetaType::LongLong));
    EXPECT_EQ(tcCamInterface::imaqdxTypeToVariantType(7), int(QMetaType::UnknownType));
    EXPECT_EQ(tcCamInterface::variantTypeToImaqdxType(QMetaType::QString), 3);
    EXPECT_EQ(tcCamInterface::variantTypeToImaqdxType(QMetaType::QPoint), -1);
}

// --- the acquisition worker ---

TEST_F(CameraScripted, WithoutContinueAcqOneFrameASecond)
{
    ASSERT_TRUE(connectAndWaitForWorker(QStringLiteral("01a2b")));
    ASSERT_TRUE(waitUntil([&] { return mpLayer->framesServed() >= 3; }));
    // frames keep coming, each after a whole second's wait (a busy machine only adds to it)
    std::vector<int64_t> vTimes = mpLayer->frameTimesMs();
    for (size_t i = 1; i < vTimes.size(); ++i)
        EXPECT_GE(vTimes[i] - vTimes[i - 1], 990) << "frame " << i;
}

TEST_F(CameraScripted, ContinueAcqPacesAndAnEarlyWakeIsNotLost)
{
    tcMessageLog cLog;
    std::atomic<int> nTimeouts{-1};
    // every wake comes while the worker is still fetching, before it waits
    mpLayer->setFrameHook([&](int anFrame) {
        if (anFrame == 0)
            cLog.clear();  // the wait for the first frame may have timed out
        if (anFrame == 19)
            nTimeouts = cLog.count(kcPaceTimeout);  // the waits before frames 1 to 19
        if (anFrame < 20)
            QMetaObject::invokeMethod(tcCamInterface::instance(), [] { tcCamInterface::instance()->continueAcq(); },
                                      Qt::BlockingQueuedConnection);
    });
    ASSERT_TRUE(connectAndWaitForWorker(QStringLiteral("01a2b")));
    mpCam->cameraData()->worker()->setDebugLevel(2);
    mpCam->continueAcq();
    ASSERT_TRUE(waitUntil([&] { return mpLayer->framesServed() >= 20; }, 60000));
    // a lost wake would have left the worker waiting out its second
    EXPECT_EQ(nTimeouts.load(), 0);
    mpLayer->setFrameHook(nullptr);
    mpCam->stopAcquisition();
    QList<QImage> vFrames = takeAll(mpCam);
    EXPECT_GE(vFrames.size(), 1);
    EXPECT_LE(vFrames.size(), 10);
}

TEST_F(CameraScripted, FullQueueIsDroppedAndCounted)
{
    // the display asks for twelve frames but never takes one; the count runs for the
    // program's camera, so earlier tests' drops are in it
    const int nDroppedBefore = mpCam->cameraData()->droppedFrames();
    QMetaObject::Connection cDrive = QObject::connect(mpCam, &tcCamInterface::sig_imageReady, mpCam, [this] {
        if (mpLayer->framesServed() < 12)
            mpCam->continueAcq();
    });
    ASSERT_TRUE(connectAndWaitForWorker(QStringLiteral("01a2b")));
    ASSERT_TRUE(waitUntil([&] { return mpLayer->framesServed() >= 12; }, 30000));
    QObject::disconnect(cDrive);
    mpCam->stopAcquisition();
    QList<QImage> vFrames = takeAll(mpCam);
    ASSERT_FALSE(vFrames.isEmpty());
    EXPECT_LE(vFrames.size(), 10);
    // frames 0-9 were dropped, frame 10 went with them, frame 11 starts afresh
    EXPECT_EQ(vFrames.first().constScanLine(0)[0], 11);
    EXPECT_EQ(mpCam->cameraData()->droppedFrames() - nDroppedBefore, 10);
}

TEST_F(CameraScripted, FramesAreGreyPaddedAndMirroredOnRequest)
{
    mpLayer->setFrameSize(1001, 7, 1008);
    ASSERT_TRUE(connectAndWaitForWorker(QStringLiteral("01a2b")));
    ASSERT_TRUE(waitUntil([&] { return mpLayer->framesServed() >= 1; }));
    mpCam->stopAcquisition();
    QImage cFrame = mpCam->takeImage();
    ASSERT_FALSE(cFrame.isNull());
    EXPECT_EQ(cFrame.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(cFrame.size(), QSize(1001, 7));
    EXPECT_EQ(cFrame.scanLine(0)[1000], 0);   // line 0 of frame 0, not the padding
    EXPECT_EQ(cFrame.scanLine(6)[1000], 6);
    takeAll(mpCam);  // a slow test may have let the first run queue more

    mpCam->setFlipY(true);
    const int nFrame = mpLayer->framesServed();  // the number of the next frame
    ASSERT_TRUE(mpCam->startAcquisition());
    ASSERT_TRUE(waitUntil([&] { return mpLayer->framesServed() > nFrame; }));
    mpCam->stopAcquisition();
    cFrame = mpCam->takeImage();
    ASSERT_FALSE(cFrame.isNull());
    EXPECT_EQ(cFrame.scanLine(0)[0], uint8_t(6 + nFrame));  // the frame's last line first
    EXPECT_EQ(cFrame.scanLine(6)[999], uint8_t(0 + nFrame));
}

TEST_F(CameraScripted, StopBeforeTheWorkerStartsMeansNoLoop)
{
    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("01a2b"), false), 0);
    ASSERT_TRUE(mpCam->stopAcquisition());
    ASSERT_TRUE(mpCam->startAcquisition());
    QPointer<tcIMAQThread> pWorker = mpCam->cameraData()->worker();
    ASSERT_FALSE(pWorker.isNull());
    ASSERT_TRUE(mpCam->stopAcquisition());  // before its 10 ms start
    // once the let-go worker is gone, nothing can fetch a frame any more
    ASSERT_TRUE(waitUntil([&] { return pWorker.isNull(); }));
    EXPECT_EQ(mpLayer->framesServed(), 0);
    EXPECT_FALSE(mpCam->isAcquiring());
}

TEST_F(CameraScripted, FrameRateFollowsTheCameraCounter)
{
    mpLayer->setFramesPerSecond(30.0);
    ASSERT_TRUE(connectAndWaitForWorker(QStringLiteral("01a2b")));
    // collected in this thread: the worker emits in its own
    QList<double> vRates;
    QObject cReceiver;
    QObject::connect(mpCam->cameraData()->worker(), &tcIMAQThread::frameRate, &cReceiver,
                     [&vRates](double anRate) { vRates.append(anRate); });
    ASSERT_TRUE(waitUntil([&] { return vRates.size() >= 2; }, 15000));
    // the camera's 30 frames a second, not the worker's one fetch a second; the band
    // leaves room for a busy machine delaying the worker between fetch and clock reading
    EXPECT_NEAR(vRates.at(1), 30.0, 10.0);
}

TEST_F(CameraScripted, FrameErrorEndsTheLoopWithOneError)
{
    mpLayer->setFailAtFrame(2, B::eErrCameraRemoved);
    QObject::connect(mpCam, &tcCamInterface::sig_imageReady, mpCam, &tcCamInterface::continueAcq);
    QSignalSpy cError(mpCam, &tcQuorDevice::error);
    ASSERT_TRUE(connectAndWaitForWorker(QStringLiteral("01a2b")));
    ASSERT_TRUE(waitUntil([&] { return cError.size() >= 1; }));
    // the loop has ended, and what it sent before has arrived
    ASSERT_TRUE(waitUntil([&] { return !mpCam->cameraData()->worker()->isLoopActive(); }));
    flushWorkerAndTest(mpCam->cameraData()->worker());
    QObject::disconnect(mpCam, &tcCamInterface::sig_imageReady, mpCam, &tcCamInterface::continueAcq);
    ASSERT_EQ(cError.size(), 1);
    EXPECT_EQ(cError.at(0).at(0).toString(), QStringLiteral("Camera has been removed."));
    EXPECT_EQ(mpLayer->framesServed(), 2);
    EXPECT_TRUE(mpCam->isAcquiring());  // the ended worker stays until the next start or stop
    EXPECT_FALSE(mpCam->cameraData()->worker()->isLoopActive());
}

TEST_F(CameraScripted, StopIsPromptWhileAFrameIsAwaited)
{
    std::atomic<bool> bFetching{false};
    mpLayer->setFrameDelayMs(4900);
    mpLayer->setFrameHook([&](int) { bFetching = true; });
    ASSERT_TRUE(connectAndWaitForWorker(QStringLiteral("01a2b")));
    mpCam->continueAcq();
    ASSERT_TRUE(waitUntil([&] { return bFetching.load(); }));
    ASSERT_TRUE(mpCam->stopAcquisition());
    // the stop cut the frame wait short instead of waiting for the frame
    EXPECT_EQ(mpLayer->lastImageStatus(), B::eErrAborted);
    EXPECT_EQ(mpLayer->framesServed(), 0);
    mpLayer->setFrameHook(nullptr);
}

TEST_F(CameraScripted, StopIsPromptWhileWaitingForTheDisplay)
{
    tcMessageLog cLog;
    ASSERT_TRUE(connectAndWaitForWorker(QStringLiteral("01a2b")));
    mpCam->cameraData()->worker()->setDebugLevel(2);
    ASSERT_TRUE(waitUntil([&] { return mpLayer->framesServed() >= 1; }));
    spinFor(50);  // back in its wait for the display
    int nServed = mpLayer->framesServed();
    cLog.clear();
    ASSERT_TRUE(mpCam->stopAcquisition());
    // a wait that timed out on its own is followed by a fetch; the stop's wait is not
    // waited out, so it adds no time-out of its own
    EXPECT_EQ(cLog.count(kcPaceTimeout), mpLayer->framesServed() - nServed);
}

TEST_F(CameraScripted, TheWorkersThreadAnswersItsEventsBetweenFrames)
{
    ASSERT_TRUE(connectAndWaitForWorker(QStringLiteral("01a2b")));
    ASSERT_TRUE(waitUntil([&] { return mpCam->cameraData()->worker()->isLoopActive(); }));
    std::atomic<bool> bRan{false};
    QMetaObject::invokeMethod(mpCam->cameraData()->worker(), tnThreadSanitizer::handOver([&bRan] { bRan = true; }),
                              Qt::QueuedConnection);
    EXPECT_TRUE(waitUntil([&] { return bRan.load(); }));
    EXPECT_TRUE(mpCam->cameraData()->worker()->isLoopActive());  // the loop goes on
}

TEST_F(CameraScripted, StopGivesUpOnAFrameWaitThatCannotBeCutShort)
{
    tcMessageLog cLog;
    std::atomic<bool> bFetching{false};
    mpLayer->setIgnoreAbort(true);
    mpLayer->setFrameDelayMs(4900);
    mpLayer->setFrameHook([&](int) { bFetching = true; });
    ASSERT_TRUE(connectAndWaitForWorker(QStringLiteral("01a2b")));
    mpCam->continueAcq();
    ASSERT_TRUE(waitUntil([&] { return bFetching.load(); }));
    mpCam->stopAcquisition();  // returns although the frame is still on its way
    EXPECT_EQ(cLog.count(QStringLiteral("Acquire thread not finishing")), 1);
    EXPECT_FALSE(mpCam->isAcquiring());
    EXPECT_EQ(mpLayer->framesServed(), 0);
    // the late frame still ends its wait, in a worker that has been let go
    ASSERT_TRUE(waitUntil([&] { return mpLayer->framesServed() == 1; }, 15000));
    mpLayer->setFrameHook(nullptr);
    mpLayer->setIgnoreAbort(false);
}

TEST_F(CameraScripted, InterfaceGoesAwayCleanlyWhileAcquiring)
{
    auto* pCam = new tcCamInterface();
    pCam->setEnabled(true);
    std::atomic<int> nReady{0};  // counted in the worker's thread
    QObject::connect(pCam, &tcCamInterface::sig_imageReady, [&nReady] { ++nReady; });
    ASSERT_EQ(pCam->connectCamera(QStringLiteral("01a2b"), true), 0);
    ASSERT_TRUE(pCam->isAcquiring());
    pCam->continueAcq();
    ASSERT_TRUE(waitUntil([&] { return nReady.load() >= 1; }));
    delete pCam;  // stops the worker, closes the camera, ends the acquisition thread
    EXPECT_EQ(mpLayer->openSessions(), 0);
    spinFor(50);
}
