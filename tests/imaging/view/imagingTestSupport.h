#ifndef IMAGINGTESTSUPPORT_H
#define IMAGINGTESTSUPPORT_H

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "pagesTestSupport.h"
#include "tcImageFrame.h"
#include "tcPlatformData.h"

// A camera-to-stage mapping of k pixels per millimetre, no flip, no rotation, stage (0, 0) at
// camera (0, 0): the pairs are set and the mapping recalculated.
inline void useStageScale(int k)
{
    tcPlatformData* lpPlatform = tcPlatformData::instance();
    lpPlatform->setPixelsPerMm(k);
    lpPlatform->setCalibrationPoint(0, QPoint(0, 10 * k), QPointF(0, 10));
    lpPlatform->setCalibrationPoint(1, QPoint(0, 0), QPointF(0, 0));
    lpPlatform->setCalibrationPoint(2, QPoint(10 * k, 0), QPointF(10, 0));
    lpPlatform->recalculate();
}

// Each test on a settings file of its own, with the view's switches at their defaults.
class tcImagingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mcDir.isValid());
        useSettingsFile(mcDir.filePath("quor.ini"));
        useStageScale(1);
    }
    void TearDown() override
    {
        flushDeferredDeletes();
        restoreSettingsFile();
    }
    QString settingsFile() const { return mcDir.filePath("quor.ini"); }

    QTemporaryDir mcDir;
};

// Mouse events as a real mouse sends them: with the buttons held and the modifiers.
inline void sendMouse(QWidget* apWidget, QEvent::Type aeType, QPoint acPos, Qt::MouseButton aeButton,
                      Qt::MouseButtons aeButtons, Qt::KeyboardModifiers aeModifiers = Qt::NoModifier)
{
    QMouseEvent lcEvent(aeType, QPointF(acPos), QPointF(apWidget->mapToGlobal(acPos)), aeButton, aeButtons,
                        aeModifiers);
    QApplication::sendEvent(apWidget, &lcEvent);
}

inline void sendWheel(QWidget* apWidget, int anDelta, Qt::KeyboardModifiers aeModifiers = Qt::NoModifier)
{
    const QPointF lcPos(10, 10);
    QWheelEvent lcEvent(lcPos, QPointF(apWidget->mapToGlobal(lcPos.toPoint())), QPoint(), QPoint(0, anDelta), Qt::NoButton, aeModifiers,
                        Qt::NoScrollPhase, false);
    lcEvent.ignore();
    QApplication::sendEvent(apWidget, &lcEvent);
}

inline void sendKeyRelease(QWidget* apWidget, int anKey, Qt::KeyboardModifiers aeModifiers = Qt::NoModifier)
{
    QKeyEvent lcEvent(QEvent::KeyRelease, anKey, aeModifiers);
    QApplication::sendEvent(apWidget, &lcEvent);
}

// A frame of grey pixels, each set from its position so that every pixel can be told apart.
inline QImage patternImage(int anWidth, int anHeight)
{
    QImage lcImage(anWidth, anHeight, QImage::Format_Grayscale8);
    for (int y = 0; y < anHeight; ++y)
        for (int x = 0; x < anWidth; ++x)
            lcImage.scanLine(y)[x] = uchar((x * 7 + y * 13) % 251);
    return lcImage;
}

inline QImage filledImage(int anWidth, int anHeight, int anGrey)
{
    QImage lcImage(anWidth, anHeight, QImage::Format_Grayscale8);
    lcImage.fill(anGrey);
    return lcImage;
}

// Takes a frame into the view and paints it, so the next one is accepted.
inline void showFrame(tcImageFrame& arFrame, const QImage& acImage)
{
    arFrame.grab();
    arFrame.setImage(acImage, QString());
    arFrame.grab();
}

#endif // IMAGINGTESTSUPPORT_H
