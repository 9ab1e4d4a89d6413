// The camera interface over GigE Vision against the library's fake GigE camera on
// loopback. Runs inside a private network namespace (netns.sh): discovery broadcasts
// never leave it.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "cameraTestSupport.h"
#include "tcAravisBackend.h"
#include "tcGvFakeCamera.h"
#include "tcIMAQThread.h"
#include "tcSettings.h"

using namespace tnCameraTest;

namespace
{
// Streams from a fake GigE camera through the real layer and checks discovery, opening by serial,
// and the loss of the camera in mid-stream. SetUp starts the fake before installing the layer, and
// a handler on the shared interface collects frames in mvFrames and requests the next. TearDown
// goes the other way: the handler first, then the camera and the acquisition thread, then the
// layer, and the fake last.
class CameraGigE : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here leaves SetUp at once and skips the test body, but TearDown still runs
        // with mpLayer and mpCam null.
        ASSERT_TRUE(mcFake.start("C0FFEE"));
        mpLayer = new tcAravisBackend(tcAravisBackend::eIfGigE);
        tcCameraBackend::setInstance(mpLayer);
        tpSettings pSettings = getSettings();
        pSettings->remove(QStringLiteral("camera"));
        pSettings->setValue(QStringLiteral("camera/x"), 0);
        pSettings->setValue(QStringLiteral("camera/width"), 640);
        pSettings->setValue(QStringLiteral("camera/height"), 480);
        // Differs from the default of 4000, so reading 1400 back proves that the stored value
        // reached the camera.
        pSettings->setValue(QStringLiteral("camera/PacketSize"), 1400);
        pSettings->sync();
        mpCam = tcCamInterface::instance();
        mpCam->setEnabled(true);
        mpCam->setAutoConnect(false);
        // The context object is the shared interface, which outlives this fixture, while the
        // lambda captures the fixture; TearDown must therefore disconnect it by its handle.
        mcDrive = QObject::connect(mpCam, &tcCamInterface::sig_imageReady, mpCam, [this] {
            QImage cImage = mpCam->takeImage();
            if (!cImage.isNull())
                mvFrames.append(cImage);
            mpCam->continueAcq();
        });
    }

    void TearDown() override
    {
        QObject::disconnect(mcDrive);
        if (mpCam)
        {
            mpCam->cameraData()->disconnect();
            EXPECT_TRUE(flushAcquisitionThread(mpCam));  // nothing of the let-go worker still in the layer
            takeAll(mpCam);
        }
        tcCameraBackend::setInstance(nullptr);
        delete mpLayer;
        mcFake.stop();
    }

    tcGvFakeCamera mcFake;
    tcAravisBackend* mpLayer = nullptr;
    tcCamInterface* mpCam = nullptr;
    QMetaObject::Connection mcDrive;
    QList<QImage> mvFrames;
};
} // namespace

TEST_F(CameraGigE, DiscoveredOpenedBySerialAndStreaming)
{
    QVector<tcCameraInfo> vList = mpCam->cameraList();
    ASSERT_EQ(vList.size(), 1);
    EXPECT_EQ(vList[0].serialText, QStringLiteral("0c0ffee"));

    // The list shows the serial in lower case; the lookup ignores case.
    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("0C0FFEE"), false), 0);
    QString cText = mpCam->statusText();
    EXPECT_TRUE(cText.contains(QStringLiteral("Bus Type      : 1768977972\n"))) << cText.toStdString();
    // Two fields of eight characters, right-aligned: "0" after seven blanks, "c0ffee" after two.
    EXPECT_TRUE(cText.contains(QStringLiteral("Serial number :        0  c0ffee\n")));
    EXPECT_TRUE(cText.contains(QStringLiteral("Attribute URL : 127.0.0.1\n")));
    QVariant cPacket(int(0));
    ASSERT_EQ(mpCam->getFeature(QStringLiteral("PacketSize"), cPacket), 0);
    EXPECT_EQ(cPacket.toInt(), 1400);

    mpCam->continueAcq();
    ASSERT_TRUE(waitUntil([&] { return mvFrames.size() >= 10; }, 20000));
    EXPECT_EQ(mvFrames.last().size(), QSize(640, 480));
    EXPECT_EQ(uint8_t(mvFrames.last().constScanLine(1)[0] - mvFrames.last().constScanLine(0)[0]), 1);
}

TEST_F(CameraGigE, CameraDisappearingEndsTheAcquisitionWithAnError)
{
    // Set up before connecting, so no error can slip by uncounted.
    QSignalSpy cError(mpCam, &tcQuorDevice::error);
    ASSERT_EQ(mpCam->connectCamera(QStringLiteral("cam0"), false), 0);
    mpCam->continueAcq();
    ASSERT_TRUE(waitUntil([&] { return mvFrames.size() >= 3; }, 20000));
    // The camera vanishes while frames flow; TearDown's stop() is then a second call.
    mcFake.stop();
    ASSERT_TRUE(waitUntil([&] { return cError.size() >= 1; }, 30000));
    EXPECT_EQ(cError.size(), 1);
    EXPECT_TRUE(waitUntil([&] { return !mpCam->cameraData()->worker()->isLoopActive(); }));
    // The loop has ended, but its worker stays in place until the next start or stop, so the
    // interface still counts as acquiring.
    EXPECT_TRUE(mpCam->isAcquiring());
    // closing the lost camera is clean
    mpCam->setEnabled(false);
    EXPECT_EQ(mpCam->sessionId(), 0u);
}
