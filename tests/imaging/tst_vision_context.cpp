// The vision layer's process-wide context: made once, released once.
#include <QtGlobal>

#include <thread>

#include <gtest/gtest.h>

#include "tcMilApplication.h"
#include "tnVision.h"

TEST(tcMilApplicationTest, ReadyOnFirstUseAndReleasedOnce)
{
    EXPECT_EQ(tcMilApplication::applicationId(), 1);
    EXPECT_EQ(tcMilApplication::systemId(), 1);
    EXPECT_EQ(tcMilApplication::instance(), tcMilApplication::instance());
    freeMilApplication();
    EXPECT_EQ(tcMilApplication::applicationId(), 0);
    EXPECT_EQ(tcMilApplication::systemId(), 0);
    freeMilApplication();
    EXPECT_EQ(tcMilApplication::applicationId(), 0);
}

TEST(tcVisionLayerTest, FailuresAreTextsNotExceptions)
{
    tnVision::setLastError(QString());
    EXPECT_FALSE(tnVision::writeTiff(QImage(), "never.tif"));
    EXPECT_FALSE(tnVision::lastError().isEmpty());
    QImage lcImage(16, 16, QImage::Format_Grayscale8);
    lcImage.fill(7);
    EXPECT_FALSE(tnVision::writeTiff(lcImage, "/proc/no/such/folder/x.tif"));
    EXPECT_TRUE(tnVision::lastError().contains("x.tif")) << tnVision::lastError().toStdString();
    // The text belongs to the thread that failed.
    QString lcOther = "unset";
    std::thread t([&] { lcOther = tnVision::lastError(); });
    t.join();
    EXPECT_TRUE(lcOther.isEmpty());
}
