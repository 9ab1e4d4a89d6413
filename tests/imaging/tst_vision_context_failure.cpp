// A vision layer that cannot be readied: identifiers stay 0 and the warning is written once.
#include <QtGlobal>

#include <gtest/gtest.h>

#include "tcMilApplication.h"
#include "tnVision.h"

namespace
{
int gnAllocWarnings = 0;
void countWarnings(QtMsgType, const QMessageLogContext&, const QString& acText)
{
    if (acText.contains("MappAlloc failed:"))
        ++gnAllocWarnings;
}
} // namespace

TEST(tcMilApplicationFailureTest, IdentifiersStayZeroAndOneWarning)
{
    tnVision::setInitialiseFails(true);
    const QtMessageHandler lpOld = qInstallMessageHandler(countWarnings);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(tcMilApplication::applicationId(), 0);
        EXPECT_EQ(tcMilApplication::systemId(), 0);
    }
    qInstallMessageHandler(lpOld);
    tnVision::setInitialiseFails(false);
    EXPECT_EQ(gnAllocWarnings, 1);
}
