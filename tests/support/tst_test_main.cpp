// The test programs' entry point: what a test leaves running at its end is finished before
// the application object goes. Under the leak checker an unfinished animation fails the
// program at exit, after every test has passed.
#include <QLineEdit>
#include <gtest/gtest.h>

// A line edit's clear button fades in over 160 ms when text is set; the fade is not a child
// of the line edit and outlives it until its next step. This test ends at once, so the fade
// is still running when the program's tests are over.
TEST(TestMain, AFadeStillRunningWhenTheTestsEndIsFinishedBeforeTheApplicationGoes)
{
    auto* lpEdit = new QLineEdit;
    lpEdit->setClearButtonEnabled(true);
    lpEdit->setText(QStringLiteral("fades in"));
    delete lpEdit;
    SUCCEED();
}
