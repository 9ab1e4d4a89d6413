#ifndef LIGHTINGTESTSUPPORT_H
#define LIGHTINGTESTSUPPORT_H

#include <QSignalSpy>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

#include "tcLightingIface.h"
#include "testWait.h"

// What the lighting tests share: driving the poll timer by hand and checking
// what a controller reports when its silence has just passed the limit.

// Until the work the interface handed to its own thread has come back and been applied.
inline void waitIdle(tcLightingIface& arIface)
{
    ASSERT_TRUE(waitUntil([&arIface] { return !arIface.exchangesPending(); })) << "exchanges still pending";
}

// One poll period, run now, and its results applied.
inline void tick(tcLightingIface& arIface)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(&arIface, "slot_timer_timeout", Qt::DirectConnection));
    waitIdle(arIface);
}

// A status the controller showed: its indicator state and text.
struct tsStatus
{
    int mnStatus;
    QString mrMsg;
};

// The one error and the two statuses (error, then arOffline) of a silence of 5.001 s
// against a limit of 5 s; arErrors spies on the error signal since before the silence.
inline void expectSilenceTripped(const QSignalSpy& arErrors, const std::vector<tsStatus>& avStatus,
                                 const QString& arOffline)
{
    const QString lrMsg = QStringLiteral("Have not received message from LightingController in 5.001 sec");
    ASSERT_EQ(arErrors.count(), 1);
    EXPECT_EQ(arErrors.at(0).at(0).toString(), lrMsg);
    ASSERT_EQ(avStatus.size(), 2u);
    EXPECT_EQ(avStatus[0].mnStatus, int(tcDeviceStatus::eError));
    EXPECT_EQ(avStatus[0].mrMsg, lrMsg);
    EXPECT_EQ(avStatus[1].mnStatus, int(tcDeviceStatus::eDisconnected));
    EXPECT_EQ(avStatus[1].mrMsg, arOffline);
}

#endif // LIGHTINGTESTSUPPORT_H
