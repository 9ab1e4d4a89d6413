// The camera interface on the real camera layer, against the library's in-process fake
// camera (GigE and USB3 discovery off: nothing leaves the process).
#include <gtest/gtest.h>

#include <memory>

#include "cameraTestSupport.h"
#include "tcAravisBackend.h"
#include "tcIMAQThread.h"
#include "tcSettings.h"

using namespace tnCameraTest;

namespace
{
// Drives the shared tcCamInterface through an installed tcAravisBackend, from discovery and
// opening to attributes, region, mirroring, pacing and shutdown. SetUp installs a new layer and
// resets the stored settings before it fetches the interface; each test then connects the camera
// itself. Frames move on request: sig_imageReady announces one, takeImage() removes it from the
// queue and continueAcq() lets the worker go on. The interface outlives the test but the layer
// does not, so TearDown has to empty the acquisition thread and the queue before the layer is
// deleted.
class CameraFake : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mpLayer = new tcAravisBackend(tcAravisBackend::eIfFake);
        tcCameraBackend::setInstance(mpLayer);
        tpSettings pSettings = getSettings();
        // Dropping the whole group clears what earlier tests stored, so settings not written
        // below, such as the packet size, fall back to their defaults.
        pSettings->remove(QStringLiteral("camera"));
        pSettings->setValue(QStringLiteral("camera/x"), 0);
        pSettings->setValue(QStringLiteral("camera/y"), 0);
        pSettings->setValue(QStringLiteral("camera/width"), 640);
        pSettings->setValue(QStringLiteral("camera/height"), 480);
        pSettings->sync();
        mpCam = tcCamInterface::instance();
        // The interface is one instance for all tests, and StopAndCloseWhileFramesFlow leaves it
        // disabled.
        mpCam->setEnabled(true);
        // Without this a retry timer could open the camera behind the test's back.
        mpCam->setAutoConnect(false);
    }

    void TearDown() override
    {
        // Frame announcements already queued for the display die with its receiver, so none
        // reaches a test's frame list after the test has returned.
        mpDisplay.reset();
        mpCam->cameraData()->disconnect();
        // The mirror flag lives in the shared interface and would otherwise carry over into the
        // next test.
        mpCam->setFlipY(false);
        EXPECT_TRUE(flushAcquisitionThread(mpCam));  // nothing of the let-go worker still in the layer
        // A frame left in the queue would be taken for the next test's first one.
        takeAll(mpCam);
        // The layer is uninstalled before it is deleted, so the installed pointer never refers to
        // a dead object.
        tcCameraBackend::setInstance(nullptr);
        delete mpLayer;
    }

    // A display that takes each frame at once and asks for the next.
    void driveDisplay(QList<QImage>* apFrames)
    {
        mpDisplay.reset(new QObject);
        // The worker emits in its own thread while mpDisplay lives in the test's, so the lambda
        // arrives as a queued event and runs only when this thread processes events. With a null
        // apFrames the frames are taken and discarded.
        QObject::connect(mpCam, &tcCamInterface::sig_imageReady, mpDisplay.get(), [this, apFrames] {
            QImage cImage = mpCam->takeImage();
            if (!cImage.isNull() && apFrames)
                apFrames->append(cImage);
            // Asked for even when the image was null: without a request the worker waits out a
            // whole second before its next frame.
            mpCam->continueAcq();
        });
    }

    tcAravisBackend* mpLayer = nullptr;
    tcCamInterface* mpCam = nullptr;
    std::unique_ptr<QObject> mpDisplay;
};
} // namespace

TEST_F(CameraFake, FoundAndOpenedByNameOrSerial)
{
    QVector<tcCameraInfo> vList = mpCam->cameraList();
    ASSERT_EQ(vList.size(), 1);
    EXPECT_EQ(vList[0].interfaceName, QStringLiteral("cam0"));
    // The text is a "0" followed by the number in lower-case hex, not padded to a fixed width: 1
    // gives "01", 0xDEADBEEF would give "0deadbeef".
    EXPECT_EQ(vList[0].serialText, QStringLiteral("01"));  // serial "1"

    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("cam0"), false), 0);
    EXPECT_NE(mpCam->sessionId(), 0u);
    EXPECT_TRUE(mpCam->isAcquiring());
    // Opening by interface name leaves the camera record empty, so the vendor is blank until the
    // camera is opened by serial.
    EXPECT_TRUE(mpCam->statusText().contains(QStringLiteral("Camera vendor : \n")));

    // The name differs from the open one, so the same camera is opened anew, this time with its
    // record filled.
    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("01"), false), 0);
    QString cText = mpCam->statusText();
    EXPECT_TRUE(cText.contains(QStringLiteral("Camera vendor : Aravis\n"))) << cText.toStdString();
    EXPECT_TRUE(cText.contains(QStringLiteral("Camera model  : Fake\n")));
    EXPECT_TRUE(cText.contains(QStringLiteral("Bus Type      : 1768977972\n")));

    EXPECT_EQ(mpCam->connectCamera(QStringLiteral("0abc"), false), -1);  // no such serial
    // The failed attempt has also closed the camera that was open before it.
    EXPECT_EQ(mpCam->sessionId(), 0u);
}

// The type of the QVariant passed in selects how the value comes back, so cValue is given a fresh
// type before most reads.
TEST_F(CameraFake, AttributesByPathAndType)
{
    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("cam0"), false), 0);
    ASSERT_TRUE(mpCam->stopAcquisition());

    QVariant cValue(int(0));
    ASSERT_EQ(mpCam->getFeature(QStringLiteral("CameraAttributes::ImageFormatControl::Width"), cValue), 0);
    // An int asks for 32 bits and comes back unsigned; the qlonglong below does the same for 64
    // bits. Full path and bare name reach the same attribute.
    EXPECT_EQ(cValue, QVariant(uint(640)));
    cValue = QVariant(qlonglong(0));
    ASSERT_EQ(mpCam->getFeature(QStringLiteral("Height"), cValue), 0);
    EXPECT_EQ(cValue, QVariant(qulonglong(480)));
    cValue = QVariant(QString());
    ASSERT_EQ(mpCam->getFeature(QStringLiteral("CameraAttributes::ImageFormatControl::PixelFormat"), cValue), 0);
    EXPECT_EQ(cValue.toString(), QStringLiteral("Mono8"));
    cValue = QVariant(int(0));
    ASSERT_EQ(mpCam->getFeature(QStringLiteral("PixelFormat"), cValue), 0);
    // An enumeration read into an integer gives the entry's number, read into a string its name.
    EXPECT_EQ(cValue.toUInt(), 0x01080001u);
    cValue = QVariant(QString());
    ASSERT_EQ(mpCam->getFeature(QStringLiteral("DeviceVendorName"), cValue), 0);
    EXPECT_EQ(cValue.toString(), QStringLiteral("Aravis"));
    cValue = QVariant(false);
    ASSERT_EQ(mpCam->getFeature(QStringLiteral("Width"), cValue), 0);
    // Any non-zero number reads as true, here the width of 640.
    EXPECT_EQ(cValue, QVariant(true));
    // loading the settings switched automatic gain on ("Continuous" is 2)
    cValue = QVariant(int(0));
    ASSERT_EQ(mpCam->getFeature(QStringLiteral("CameraAttributes::AnalogControl::GainAuto"), cValue), 0);
    EXPECT_EQ(cValue.toInt(), 2);
    // the packet size went to the GigE packet size
    ASSERT_EQ(mpCam->getFeature(QStringLiteral("PacketSize"), cValue), 0);
    // SetUp stores no packet size, so this is the default.
    EXPECT_EQ(cValue.toInt(), 4000);

    EXPECT_EQ(mpCam->setFeature(QStringLiteral("ExposureTimeAbs"), 5000.0), 0);
    cValue = QVariant(0.0);
    ASSERT_EQ(mpCam->getFeature(QStringLiteral("ExposureTimeAbs"), cValue), 0);
    EXPECT_DOUBLE_EQ(cValue.toDouble(), 5000.0);
    EXPECT_EQ(mpCam->setFeature(QStringLiteral("GainRaw"), qlonglong(5)), 0);
    // Enumerations can be written by entry name, as here, or by number, as GainAuto below.
    EXPECT_EQ(mpCam->setFeature(QStringLiteral("PixelFormat"), QStringLiteral("Mono16")), 0);
    cValue = QVariant(QString());
    ASSERT_EQ(mpCam->getFeature(QStringLiteral("PixelFormat"), cValue), 0);
    EXPECT_EQ(cValue.toString(), QStringLiteral("Mono16"));
    EXPECT_EQ(mpCam->setFeature(QStringLiteral("GainAuto"), 1), 0);  // "Off"

    cValue = QVariant(int(0));
    ASSERT_EQ(mpCam->getFeatureMax(QStringLiteral("Width"), cValue), 0);
    EXPECT_EQ(cValue.toInt(), 2048);
    ASSERT_EQ(mpCam->getFeatureIncrement(QStringLiteral("GevSCPSPacketSize"), cValue), 0);
    EXPECT_EQ(cValue.toInt(), 4);

    // what the camera has not or refuses
    EXPECT_EQ(mpCam->setFeature(QStringLiteral("Width"), 5000), int(0xBFF69012u));
    EXPECT_NE(mpCam->setFeature(QStringLiteral("DeviceVendorName"), QStringLiteral("x")), 0);
    EXPECT_EQ(mpCam->setFeature(QStringLiteral("CameraAttributes::ImageFormatControl::ReverseX"), true),
              int(0xBFF6900Fu));
    EXPECT_EQ(mpCam->setFeature(QStringLiteral("PixelFormat"), QStringLiteral("NoSuchFormat")), int(0xBFF69012u));
    EXPECT_FALSE(mpCam->lastErrorText().isEmpty());
    cValue = QVariant(QPointF());
    // There is no conversion to a point, so the requested type itself is refused.
    EXPECT_EQ(mpCam->getFeature(QStringLiteral("Width"), cValue), int(0xBFF69023u));
}

TEST_F(CameraFake, AttributeTreeAndEnumerationItems)
{
    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("cam0"), false), 0);
    std::vector<tcCameraBackend::tcAttributeRecord> vAttributes;
    ASSERT_EQ(mpLayer->enumerateAttributes(mpCam->sessionId(), "CameraAttributes", 0x4000, vAttributes), 0);
    bool bWidth = false, bCommand = false;
    // The order of the records is not relied on; an entry that is missing leaves its flag false
    // and fails the test.
    for (const auto& r : vAttributes)
    {
        std::string cName = r.mcName;
        if (cName == "CameraAttributes::ImageFormatControl::Width")
            bWidth = r.mnType == tcCameraBackend::eAttrI64 && r.mbReadable && r.mbWritable;
        if (cName == "CameraAttributes::AcquisitionControl::AcquisitionStart")
            bCommand = r.mnType == tcCameraBackend::eAttrCommand && r.mbWritable;
    }
    EXPECT_TRUE(bWidth);
    EXPECT_TRUE(bCommand);
    std::vector<tcCameraBackend::tcEnumItem> vItems;
    ASSERT_EQ(mpLayer->enumerateAttributeValues(mpCam->sessionId(), "PixelFormat", vItems), 0);
    bool bMono8 = false;
    for (const auto& r : vItems)
        bMono8 = bMono8 || (std::string(r.mcName) == "Mono8" && r.mnValue == 0x01080001u);
    EXPECT_TRUE(bMono8);
}

TEST_F(CameraFake, RoiAndMirroringWhileAcquiring)
{
    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("cam0"), false), 0);
    // This camera takes odd offsets and sizes as they are, so the rectangle comes back unaligned.
    EXPECT_EQ(mpCam->setROI(QRect(203, 101, 1001, 999)), QRect(203, 101, 1001, 999));
    EXPECT_TRUE(mpCam->isAcquiring());
    QList<QImage> vFrames;
    driveDisplay(&vFrames);
    mpCam->continueAcq();
    ASSERT_TRUE(waitUntil([&] { return vFrames.size() >= 2; }));
    EXPECT_EQ(vFrames.last().size(), QSize(1001, 999));
    EXPECT_EQ(vFrames.last().format(), QImage::Format_Grayscale8);
    // the fake camera's ramp grows downwards by one per line
    EXPECT_EQ(uint8_t(vFrames.last().constScanLine(1)[0] - vFrames.last().constScanLine(0)[0]), 1);

    mpCam->setFlipY(true);
    int nSeen = vFrames.size();
    // Frames fetched before the flag changed may still arrive unmirrored, so the check waits for
    // the third new one.
    ASSERT_TRUE(waitUntil([&] { return vFrames.size() >= nSeen + 3; }));
    EXPECT_EQ(uint8_t(vFrames.last().constScanLine(0)[0] - vFrames.last().constScanLine(1)[0]), 1);

    // the fake camera has no horizontal mirror: the flag is kept and frames go on
    mpCam->setFlipX(true);
    EXPECT_TRUE(mpCam->flipX());
    EXPECT_TRUE(mpCam->isAcquiring());
    nSeen = vFrames.size();
    // Setting the horizontal flag restarts the acquisition, and the new worker needs a request of
    // its own to go on at once.
    mpCam->continueAcq();
    ASSERT_TRUE(waitUntil([&] { return vFrames.size() >= nSeen + 2; }));
}

TEST_F(CameraFake, FramesPacedByTheDisplayWithTheRateReported)
{
    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("cam0"), false), 0);
    // collected in this thread: the worker emits in its own
    QList<double> vRates;
    QObject cReceiver;
    // The worker belongs to the running acquisition, so it can only be fetched after connecting,
    // and a restart would need a new connection.
    QObject::connect(mpCam->cameraData()->worker(), &tcIMAQThread::frameRate, &cReceiver,
                     [&vRates](double anRate) { vRates.append(anRate); });
    QList<QImage> vFrames;
    driveDisplay(&vFrames);
    mpCam->continueAcq();
    ASSERT_TRUE(waitUntil([&] { return vFrames.size() >= 30; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return vRates.size() >= 2; }));
    double nRate = vRates.last();
    // The rate follows the camera's frame counter, not the display's pace, so the bounds are kept
    // wide.
    EXPECT_GT(nRate, 1.0);
    EXPECT_LT(nRate, 200.0);
    EXPECT_EQ(vFrames.first().size(), QSize(640, 480));
}

TEST_F(CameraFake, QueueDropsWhenNobodyTakesFrames)
{
    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("cam0"), false), 0);
    // Every announcement is answered with a request but no frame is taken, so the queue fills. The
    // handle is kept because the interface outlives the test.
    const QMetaObject::Connection lcDrive = QObject::connect(mpCam, &tcCamInterface::sig_imageReady, mpCam, &tcCamInterface::continueAcq);
    mpCam->continueAcq();
    ASSERT_TRUE(waitUntil([&] { return mpCam->cameraData()->droppedFrames() >= 10; }, 20000));
    QObject::disconnect(lcDrive);
    mpCam->stopAcquisition();
    EXPECT_LE(takeAll(mpCam).size(), 10);
    // A full queue is dropped whole and counted as ten: frames 0 to 9 fill it, and frame 10
    // empties it and adds 10 to the count.
    EXPECT_EQ(mpCam->cameraData()->droppedFrames() % 10, 0);
}

TEST_F(CameraFake, OtherPixelFormatsArriveAsGrey)
{
    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("cam0"), false), 0);
    for (const char* pFormat : {"Mono16", "RGB8", "BayerRG8", "Mono8"})
    {
        SCOPED_TRACE(pFormat);
        ASSERT_TRUE(mpCam->stopAcquisition());
        // Emptied after the stop, so that a frame in the previous format cannot satisfy the wait
        // below.
        takeAll(mpCam);
        ASSERT_EQ(mpCam->setFeature(QStringLiteral("PixelFormat"), QString::fromLatin1(pFormat)), 0);
        ASSERT_TRUE(mpCam->startAcquisition());
        mpCam->continueAcq();
        QImage cFrame;
        // No display is connected here; takeImage() is polled and gives a null image until a frame
        // has been queued.
        ASSERT_TRUE(waitUntil([&] {
            cFrame = mpCam->takeImage();
            return !cFrame.isNull();
        }));
        EXPECT_EQ(cFrame.size(), QSize(640, 480));
        EXPECT_EQ(cFrame.format(), QImage::Format_Grayscale8);
    }
}

TEST_F(CameraFake, StopAndCloseWhileFramesFlow)
{
    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("cam0"), false), 0);
    QList<QImage> vFrames;
    driveDisplay(&vFrames);
    mpCam->continueAcq();
    // every stop and close comes while frames flow: after a frame of the running acquisition
    for (int i = 0; i < 5; ++i)
    {
        const int nBefore = vFrames.size();
        ASSERT_TRUE(waitUntil([&] { return vFrames.size() > nBefore; }));
        ASSERT_TRUE(mpCam->stopAcquisition());
        EXPECT_FALSE(mpCam->isAcquiring());
        ASSERT_TRUE(mpCam->startAcquisition());
        // Each start brings a new worker, which would otherwise wait out its second before going
        // on.
        mpCam->continueAcq();
    }
    const int nBefore = vFrames.size();
    ASSERT_TRUE(waitUntil([&] { return vFrames.size() > nBefore; }));
    // Disabling has to stop the worker and close the session by itself, with no stop call before
    // it.
    mpCam->setEnabled(false);
    EXPECT_EQ(mpCam->sessionId(), 0u);
    EXPECT_FALSE(mpCam->isAcquiring());
}
