// The program started as main starts it on the demo workspace, which is made in the rig's
// temporary folder, with the demo driver answering the window's boxes as an operator would.
#ifndef DEMOSTARTRIG_H
#define DEMOSTARTRIG_H

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <memory>

#include "pagesTestSupport.h"
#include "programStartRig.h"
#include "tcDemoRun.h"
#include "tcDemoWorkspace.h"
#include "tcMainWindowParts.h"
#include "tcMeasurementsDisplay.h"
#include "tcPlaybackControls.h"

class tcDemoStartFixture : public tcProgramStartFixture
{
protected:
    void SetUp() override
    {
        tcProgramStartFixture::SetUp();
        if (HasFatalFailure())
            return;
        mpDemo.reset(new tcDemoWorkspace(path("demo")));
        ASSERT_TRUE(mpDemo->create()) << mpDemo->errorString().toStdString();
    }

    void TearDown() override
    {
        mpRun.reset();
        tcProgramStartFixture::TearDown();
    }

    // main's steps on the workspace's settings and these further arguments; the driver
    // follows the window started.
    tcMainWindow* startOnDemo(const QStringList& arMore = {})
    {
        tcMainWindow* lpWindow = start(QStringList{"-inifile", mpDemo->settingsFile()} + arMore);
        if (lpWindow)
            mpRun.reset(new tcDemoRun(lpWindow));
        return lpWindow;
    }

    // Presses the measurement panel's Cancel as the operator does and answers its question
    // with Yes (the demo driver goes first: its answers would take the question's box).
    void pressCancel(tcMainWindow* apWindow)
    {
        mpRun.reset();
        QString lcAsked;
        answerNextModal([&lcAsked](QWidget* apModal) {
            auto* lpBox = qobject_cast<QMessageBox*>(apModal);
            ASSERT_NE(lpBox, nullptr);
            lcAsked = lpBox->text();
            lpBox->button(QMessageBox::Yes)->click();
        });
        apWindow->parts().mpMeasurementsDisplay->startButton()->click();
        EXPECT_EQ(lcAsked, "Are you sure you want to cancel the current measurement?");
    }

    // Fast ticked on the playback controls, as the operator would tick it.
    static void tickFastPlayback(tcMainWindow* apWindow)
    {
        QCheckBox* lpFast = apWindow->parts().mpPlaybackControls->findChild<QCheckBox*>("checkBoxFastPlayback");
        if (lpFast && !lpFast->isChecked())
            lpFast->click();
    }

    // The measurement summary of a work request in the workspace's data folder.
    QString summaryFile(const QString& acWR) const
    {
        return mpDemo->dataFolder() + "/working/WR_" + acWR + "/WR_" + acWR + "_measurements.csv";
    }

    std::unique_ptr<tcDemoWorkspace> mpDemo;
    std::unique_ptr<tcDemoRun> mpRun;
};

#endif // DEMOSTARTRIG_H
