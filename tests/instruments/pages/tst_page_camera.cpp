// Camera settings page with its background scan, and the camera controls window, against
// the camera library's in-process fake camera.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QRunnable>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <atomic>
#include <memory>

#include "pagesTestSupport.h"
#include "tcAravisBackend.h"
#include "tcCamInterface.h"
#include "tcCameraData.h"
#include "tcCameraScanner.h"
#include "tcCameraControls.h"
#include "tcCameraSettings.h"
#include "tcReportForm.h"
#include "tcSettings.h"

namespace
{
// Waits until the jobs started in the camera's pool so far (the pages' scans) have ended:
// the pool runs one job at a time, in the order they came, so a job started now runs last.
bool waitForCameraJobs(tcCamInterface* apCam)
{
    // The job holds its own shared copy of the flag. If the wait gives up and this function
    // returns first, a job that runs late still writes to live memory, not to a dead stack
    // variable.
    auto lpDone = std::make_shared<std::atomic<bool>>(false);
    apCam->startJob(QRunnable::create([lpDone] { *lpDone = true; }));
    return waitUntil([lpDone] { return lpDone->load(); });
}

// Gives each test its own settings file and its own fake camera layer, while the camera interface
// comes from instance() and is not deleted here. What a test leaves in that interface would
// therefore reach the next one, so TearDown has to bring it back to rest.
class CameraPagesTest : public ::testing::Test
{
protected:
    // The order counts: the settings file is switched first, so nothing that follows touches the
    // user's own settings, and the fake layer is installed before the interface is fetched and
    // used.
    void SetUp() override
    {
        ASSERT_TRUE(mcDir.isValid());
        useSettingsFile(mcDir.filePath("quor.ini"));
        tcReportForm::installAsTextReport();
        mpLayer = new tcAravisBackend(tcAravisBackend::eIfFake);
        tcCameraBackend::setInstance(mpLayer);
        mpCam = tcCamInterface::instance();
        mpCam->setEnabled(true);
        // With automatic connection off, a camera opens only where a test asks for it. The checks
        // that sessionId() is 0 depend on this.
        mpCam->setAutoConnect(false);
    }

    // Takes things down in the reverse direction of use: jobs end first, then acquisition stops
    // and leftover images are drained, and only then is the layer removed. Removing it earlier
    // would leave running work with a deleted backend.
    void TearDown() override
    {
        // a scan still running uses the layer
        EXPECT_TRUE(waitForCameraJobs(mpCam));
        // Handles events the finished jobs posted to this thread while the layer and the interface
        // are still in place.
        QCoreApplication::processEvents();
        if (mpCam->isAcquiring())
            mpCam->stopAcquisition();
        // Takes images until a null one says there are none left, so that frames from this test
        // are not taken for frames of the next.
        for (QImage image = mpCam->takeImage(); !image.isNull(); image = mpCam->takeImage()) {
        }
        mpCam->cameraData()->disconnect();
        // The global pointer is cleared before the delete, so that it never points to a deleted
        // layer. The fixture made the layer and deletes it itself.
        tcCameraBackend::setInstance(nullptr);
        delete mpLayer;
        restoreSettingsFile();
        flushDeferredDeletes();
    }

    // Stores a 512 by 512 region before connecting, which is why later tests expect Width to read
    // 512. A return of 0 from connectCamera means success, and a session id other than 0 means a
    // camera is open. The function returns void because the ASSERT macros need that.
    void openFakeCamera()
    {
        setIniValue(gsSettingsFile, "camera/width", 512);
        setIniValue(gsSettingsFile, "camera/height", 512);
        setIniValue(gsSettingsFile, "camera/x", 0);
        ASSERT_EQ(mpCam->connectCamera("cam0", false), 0);
        ASSERT_NE(mpCam->sessionId(), 0u);
    }

    // The leaf item of an attribute path's last part.
    static QTreeWidgetItem* leaf(QTreeWidget* apTree, const QString& arName)
    {
        // Walks the whole tree and takes the first match. The childCount test passes over a group
        // that has the same name as an attribute. With no match the result is null, which callers
        // must check before use.
        for (QTreeWidgetItemIterator it(apTree); *it; ++it) {
            if ((*it)->text(0) == arName && (*it)->childCount() == 0)
                return *it;
        }
        return nullptr;
    }

    QTemporaryDir mcDir;
    tcAravisBackend* mpLayer = nullptr;
    tcCamInterface* mpCam = nullptr;
};

TEST_F(CameraPagesTest, PageScansInTheBackgroundAndSelectsTheStoredCamera)
{
    setIniValue(gsSettingsFile, "camera/SerialNo", "01");
    tcCameraSettings page(mpCam, true);
    QSignalSpy dirty(&page, &tcSettingsWidget::dirty);
    EXPECT_EQ(page.ui.comboBoxCameraList->itemText(0), "Looking for cameras...");
    EXPECT_FALSE(page.ui.comboBoxCameraList->isEnabled());
    page.loadSettings(tpSettings());
    // Loading may itself signal dirty, so the later checks compare with this count and not with
    // zero.
    const int dirtyAfterLoad = dirty.count();

    // Entry 0 is a heading and the cameras follow it, so one camera found makes a count of 2. Its
    // item data "01" equals the stored serial number, and so index 1 becomes the selected one.
    ASSERT_TRUE(waitUntil([&] { return page.ui.comboBoxCameraList->count() == 2; }, 10000));
    EXPECT_EQ(page.ui.comboBoxCameraList->itemText(0), "1 Cameras found...");
    EXPECT_EQ(page.ui.comboBoxCameraList->itemText(1), "cam0");
    EXPECT_EQ(page.ui.comboBoxCameraList->itemData(1).toString(), "01");
    EXPECT_EQ(page.ui.comboBoxCameraList->currentIndex(), 1);
    EXPECT_TRUE(page.ui.comboBoxCameraList->isEnabled());
    // The camera already named is chosen again: nothing changed.
    EXPECT_EQ(dirty.count(), dirtyAfterLoad);

    // The index has to leave 1 first, because a combo box signals no change when it is set to the
    // index it already has. Over these three steps dirty is emitted once, and the serial number
    // comes back from the chosen entry.
    page.ui.lineEditCamSN->setText("");
    page.ui.comboBoxCameraList->setCurrentIndex(0);
    page.ui.comboBoxCameraList->setCurrentIndex(1);
    EXPECT_EQ(page.ui.lineEditCamSN->text(), "01");
    EXPECT_EQ(dirty.count(), dirtyAfterLoad + 1);
}

TEST_F(CameraPagesTest, PageLoadsDefaultsAndRoundTripsItsKeys)
{
    setIniValue(gsSettingsFile, "camera/exposure", 12.5);   // another owner's key
    tcCameraSettings page(mpCam, true);
    page.loadSettings(getSettings());
    EXPECT_EQ(page.windowTitle(), "Form");
    EXPECT_TRUE(page.ui.checkBoxAutoConnect->isChecked());
    EXPECT_TRUE(page.ui.lineEditCamSN->text().isEmpty());
    EXPECT_EQ(page.ui.spinBoxRoiX->value(), 0);
    EXPECT_EQ(page.ui.spinBoxRoiY->value(), 0);
    EXPECT_EQ(page.ui.spinBoxRoiW->value(), 2048);
    EXPECT_EQ(page.ui.spinBoxRoiH->value(), 2048);
    EXPECT_TRUE(page.ui.groupBoxCam->isChecked());
    EXPECT_EQ(page.ui.spinBoxDiamTolerance->value(), 10);
    EXPECT_EQ(page.ui.spinBoxDiamTolerance->suffix(), " %");
    EXPECT_EQ(page.ui.spinBoxPacketSize->value(), 4000);
    EXPECT_EQ(page.ui.spinBoxPacketSize->suffix(), " Bytes");
    EXPECT_EQ(page.ui.spinBoxPacketSize->minimum(), 1400);
    EXPECT_EQ(page.ui.spinBoxPacketSize->maximum(), 9000);
    EXPECT_EQ(page.ui.spinBoxDiamTolerance->minimum(), 1);
    EXPECT_EQ(page.ui.spinBoxDiamTolerance->maximum(), 99);
    for (QSpinBox* roi : { page.ui.spinBoxRoiX, page.ui.spinBoxRoiY, page.ui.spinBoxRoiW, page.ui.spinBoxRoiH }) {
        EXPECT_EQ(roi->minimum(), 0);
        EXPECT_EQ(roi->maximum(), 9999);
    }
    // The spin box limits what it is given to its range: 10000 becomes 9000, and 9000 is what the
    // save below must write.
    page.ui.spinBoxPacketSize->setValue(10000);
    EXPECT_EQ(page.ui.spinBoxPacketSize->value(), 9000);
    page.ui.spinBoxRoiX->setValue(16);
    page.ui.lineEditCamSN->setText("00a1b2");
    page.ui.groupBoxCam->setChecked(false);
    page.saveSettings(getSettings());

    // The comparison depends on order, and capitals sort before small letters, so PacketSize and
    // SerialNo come ahead of autoConnect. Nine of the ten keys are the page's own. The tenth,
    // camera/exposure, was there before and must survive the save with its value.
    const QStringList expected = { "camera/PacketSize", "camera/SerialNo", "camera/autoConnect", "camera/diamTolerance",
                                   "camera/enabled", "camera/exposure", "camera/height", "camera/width",
                                   "camera/x", "camera/y" };
    EXPECT_EQ(iniKeys(gsSettingsFile), expected);
    EXPECT_EQ(iniValue(gsSettingsFile, "camera/PacketSize").toInt(), 9000);
    EXPECT_EQ(iniValue(gsSettingsFile, "camera/enabled").toBool(), false);
    EXPECT_EQ(iniValue(gsSettingsFile, "camera/exposure").toDouble(), 12.5);

    // A second page starts from the file alone, so the values seen here have been through both the
    // save and the load.
    tcCameraSettings again(mpCam, true);
    again.loadSettings(getSettings());
    EXPECT_EQ(again.ui.spinBoxRoiX->value(), 16);
    EXPECT_EQ(again.ui.lineEditCamSN->text(), "00a1b2");
    EXPECT_FALSE(again.ui.groupBoxCam->isChecked());
}

TEST_F(CameraPagesTest, NotEditablePageDoesNotWriteEnabledAndConnectNeedsAName)
{
    tcCameraSettings page(mpCam, false);
    page.loadSettings(getSettings());
    EXPECT_FALSE(page.ui.groupBoxCam->isEnabled());
    page.saveSettings(getSettings());
    // The settings file starts empty for this test, so a camera/enabled key could only have come
    // from the save just made.
    EXPECT_FALSE(iniKeys(gsSettingsFile).contains("camera/enabled"));
    // Connect is part of what a page that may not change the settings keeps disabled.
    EXPECT_FALSE(page.ui.pushButtonCamConnect->isEnabled());
    // Qt ignores click() on a disabled button, so no connection is started and the session id
    // stays 0.
    page.ui.pushButtonCamConnect->click();
    EXPECT_EQ(mpCam->sessionId(), 0u);
}

// The page's Connect opens the camera in the camera's pool, as the automatic connection does,
// and says in a box why when it cannot try.
TEST_F(CameraPagesTest, ConnectOpensTheCameraInThePoolOrSaysWhyNot)
{
    // The two refused cases come first because they check that no session is open. The last case
    // leaves the camera open, so a refusal placed after it would fail that check.
    const struct
    {
        bool mbEnabled;
        const char* mpSerial;
        const char* mpSaid;   // nullptr: the camera opens and no box is shown
    } lvCases[] = {
        {true, "", "The camera is not connected: No camera serial number is set (Setup > Settings... > Camera)."},
        {false, "cam0", "The camera is not connected: The camera is disabled in the settings (Setup > Settings... > Camera)."},
        {true, "cam0", nullptr},
    };
    for (const auto& c : lvCases)
    {
        mpCam->setEnabled(c.mbEnabled);
        tcCameraSettings page(mpCam, true);
        page.ui.lineEditCamSN->setText(c.mpSerial);
        QString lcSaid;
        // The handler is set before the click, since a modal box keeps the click from returning
        // until something answers it.
        answerNextModal([&lcSaid](QWidget* apModal) {
            if (auto* lpBox = qobject_cast<QMessageBox*>(apModal))
                lcSaid = lpBox->text();
        });
        page.ui.pushButtonCamConnect->click();
        if (c.mpSaid)
        {
            EXPECT_EQ(lcSaid, c.mpSaid);
            EXPECT_EQ(mpCam->sessionId(), 0u);
            continue;
        }
        // The click only starts the opening, which runs in the pool, so the session id has to be
        // waited for.
        ASSERT_TRUE(waitUntil([this] { return mpCam->sessionId() != 0u; }, 20000));
        EXPECT_TRUE(lcSaid.isEmpty()) << lcSaid.toStdString();
        // No box came: the answer is not needed.
        modalAnswers().mvHandlers.clear();
        // The handler refers to lcSaid, which ends with this pass of the loop. It is dropped and
        // the polling stopped, so that it cannot answer some later box through a dead reference.
        modalAnswers().mpPoll->stop();
    }
}

// The page's scan is held in the pool until the page has gone: its list is dropped, and the
// scanner is deleted on this thread once it has run, never by the pool thread.
TEST_F(CameraPagesTest, InterfaceGivesThePageAndAListAfterThePageIsGoneIsDropped)
{
    // The pool runs one job at a time, so a job that spins on this flag keeps the page's scan
    // queued behind it until the flag is set.
    auto lpRelease = std::make_shared<std::atomic<bool>>(false);
    mpCam->startJob(QRunnable::create([lpRelease] {
        while (!*lpRelease)
            QThread::yieldCurrentThread();
    }));
    std::unique_ptr<tcSettingsWidget> page(mpCam->createSettingsWidget(true, nullptr));
    ASSERT_NE(qobject_cast<tcCameraSettings*>(page.get()), nullptr);
    // The scanner is a child of the interface and not of the page, which is why it outlives
    // page.reset().
    EXPECT_EQ(mpCam->findChildren<tcCameraScanner*>().size(), 1);
    page.reset();
    *lpRelease = true;
    ASSERT_TRUE(waitForCameraJobs(mpCam));
    // The end of the job and the deletion of the scanner are separate steps: the second happens on
    // this thread, so it gets a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return mpCam->findChildren<tcCameraScanner*>().isEmpty(); }));
}

// A Qt message handler is a plain function and can't capture anything, so the list it fills has to
// be reached through a global. Null means nothing is collected.
QStringList* gpWarnings = nullptr;
void keepWarning(QtMsgType aeType, const QMessageLogContext&, const QString& arMsg)
{
    if (aeType == QtWarningMsg && gpWarnings)
        gpWarnings->append(arMsg);
}

int openControlsWindows()
{
    int lnCount = 0;
    // The list of top level widgets includes hidden ones, so visibility is tested too. A window
    // adds 1 only when it is a tcCameraControls and visible.
    for (QWidget* lpWidget : QApplication::topLevelWidgets())
        lnCount += qobject_cast<tcCameraControls*>(lpWidget) != nullptr && lpWidget->isVisible() ? 1 : 0;
    return lnCount;
}

// Without an open camera no controls window opens and the caller and the log are told why;
// with one the window carries the camera data's name in its title and is deleted when closed.
TEST_F(CameraPagesTest, ControlsWindowOpensOnlyOverAnOpenCamera)
{
    const struct
    {
        bool mbEnabled;
        const char* mpWhyNot;
    } lvCases[] = {
        {false, "Camera controls: The camera is disabled in the settings (Setup > Settings... > Camera)."},
        {true, "Camera controls: No camera is connected (camera "},
    };
    for (const auto& c : lvCases)
    {
        mpCam->setEnabled(c.mbEnabled);
        QStringList lvWarnings;
        gpWarnings = &lvWarnings;
        // The handler is in place just for this one call and the old one is back before the
        // checks, so the single warning expected below comes from showControls.
        const QtMessageHandler lpOld = qInstallMessageHandler(keepWarning);
        QString lcWhyNot;
        tcCameraControls* lpNone = mpCam->showControls(nullptr, false, &lcWhyNot);
        qInstallMessageHandler(lpOld);
        gpWarnings = nullptr;
        EXPECT_EQ(lpNone, nullptr);
        EXPECT_EQ(openControlsWindows(), 0);
        // Only the start is compared, because the second text goes on with details of the camera
        // that the table leaves out.
        EXPECT_TRUE(lcWhyNot.startsWith(c.mpWhyNot)) << lcWhyNot.toStdString();
        ASSERT_EQ(lvWarnings.size(), 1);
        EXPECT_TRUE(lvWarnings.first().startsWith("tcCamInterface::showControls ")) << lvWarnings.first().toStdString();
    }

    openFakeCamera();
    // QPointer turns null when its object is deleted. That lets the end of the test see that
    // closing the window also deletes it, which may happen only after more events have run.
    QPointer<tcCameraControls> lpWindow = mpCam->showControls(nullptr, false);
    ASSERT_FALSE(lpWindow.isNull());
    EXPECT_EQ(lpWindow->windowTitle(), "CamData Camera Settings...");
    EXPECT_TRUE(lpWindow->isWindow());
    EXPECT_GT(lpWindow->attributeCount(), 5u);
    EXPECT_EQ(openControlsWindows(), 1);
    lpWindow->close();
    EXPECT_TRUE(waitUntil([&] { return lpWindow.isNull(); }));
}

TEST_F(CameraPagesTest, ControlsBrowseReadAndReportTheAttributes)
{
    openFakeCamera();
    tcCameraControls controls(mpCam);
    EXPECT_EQ(controls.windowTitle(), "Camera Controls");
    EXPECT_EQ(controls.ui.stackedWidget->currentWidget(), controls.ui.pageBlank);
    EXPECT_EQ(controls.ui.pushButtonAcquire->isChecked(), mpCam->isAcquiring());
    ASSERT_TRUE(controls.enumerate());
    ASSERT_GT(controls.attributeCount(), 5u);
    QTreeWidget* tree = controls.ui.treeWidgetAttrs;
    ASSERT_GE(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "CameraAttributes");

    QTreeWidgetItem* width = leaf(tree, "Width");
    ASSERT_NE(width, nullptr);
    // Making an item current is enough to read it: the editor page, the GET result line and the
    // value are all filled without pressing a button.
    tree->setCurrentItem(width);
    EXPECT_EQ(controls.ui.stackedWidget->currentWidget(), controls.ui.pageEdit);
    EXPECT_TRUE(controls.ui.lineEditRes->text().startsWith("GET CameraAttributes::")) << controls.ui.lineEditRes->text().toStdString();
    EXPECT_TRUE(controls.ui.lineEditRes->text().endsWith("Width: OK"));
    EXPECT_EQ(controls.ui.lineEditValue->text(), "512");
    EXPECT_EQ(controls.ui.labelAttrType->text(), "64 bit integer");
    EXPECT_EQ(controls.ui.lineEditValue->placeholderText(), "<Enter an integer value>");
    EXPECT_FALSE(controls.ui.labelMax->text().isEmpty());

    // Every attribute that has an index shows its value, the first one too.
    controls.refreshValues(QTreeWidgetItemIterator(tree));
    EXPECT_EQ(width->text(1), "512");
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->childCount() == 0) {
            EXPECT_NE((*it)->text(1), "----") << (*it)->text(0).toStdString();
        }
    }

    QString report;
    QString title;
    // The report form is modal, so its text and title are copied out by a handler set before the
    // click and checked after the click has returned.
    answerNextModal([&](QWidget* apModal) {
        auto* form = qobject_cast<tcReportForm*>(apModal);
        ASSERT_NE(form, nullptr);
        report = form->text();
        title = form->windowTitle();
    });
    controls.ui.pushButtonReport->click();
    EXPECT_EQ(title, "quor: Camera attribute Report");
    EXPECT_TRUE(report.contains("Attributes:\n-----------\n"));
    EXPECT_TRUE(report.contains("::Width: 512\n")) << report.toStdString();
    EXPECT_FALSE(report.contains("TriggerSoftware"));   // not readable: left out

    // Unchecking Acquire stops the acquisition; the next window starts unchecked.
    ASSERT_TRUE(mpCam->isAcquiring());
    ASSERT_TRUE(controls.ui.pushButtonAcquire->isChecked());
    controls.ui.pushButtonAcquire->click();
    EXPECT_FALSE(mpCam->isAcquiring());
    tcCameraControls next(mpCam);
    EXPECT_FALSE(next.ui.pushButtonAcquire->isChecked());
}

TEST_F(CameraPagesTest, ControlsWriteOnlyInExpertModeWith64BitValuesAndEnumerationsByValue)
{
    openFakeCamera();
    tcCameraControls controls(mpCam);
    ASSERT_TRUE(controls.enumerate());
    QTreeWidget* tree = controls.ui.treeWidgetAttrs;

    // Not expert: no writes.
    QTreeWidgetItem* width = leaf(tree, "Width");
    ASSERT_NE(width, nullptr);
    tree->setCurrentItem(width);
    EXPECT_FALSE(controls.ui.pushButtonSet->isEnabled());
    controls.ui.lineEditValue->setText("256");
    controls.ui.pushButtonSet->click();
    // Calls the slot directly, past the disabled button, to show that the slot itself refuses to
    // write outside expert mode.
    QMetaObject::invokeMethod(&controls, "on_pushButtonSet_clicked");
    QVariant value(qlonglong(0));
    ASSERT_EQ(mpCam->getFeature("Width", value), 0);
    EXPECT_EQ(value.toLongLong(), 512);

    controls.setExpert(true);
    EXPECT_TRUE(controls.ui.pushButtonSet->isEnabled());
    // 5000000000 is above the 32 bit limit of 2147483647. Cut to 32 bits it would become
    // 705032704, so the checks below fail if the editor's text passes through a smaller type. The
    // number is only parsed here and not sent to the camera.
    controls.ui.lineEditValue->setText("5000000000");
    tcCameraControls::tsAttribute wide{};
    wide.mnType = tcCameraBackend::eAttrI64;
    const QVariant typed = controls.valueFromEditor(&wide);
    EXPECT_EQ(typed.userType(), int(QMetaType::LongLong));
    EXPECT_EQ(typed.toLongLong(), 5000000000LL);
    controls.ui.lineEditValue->setText("256");
    controls.ui.pushButtonSet->click();
    EXPECT_TRUE(controls.ui.lineEditRes->text().endsWith("Width: OK")) << controls.ui.lineEditRes->text().toStdString();
    ASSERT_EQ(mpCam->getFeature("Width", value), 0);
    EXPECT_EQ(value.toLongLong(), 256);

    // PixelFormat: the items' values are not their places; the tree shows the item of the value.
    QTreeWidgetItem* format = leaf(tree, "PixelFormat");
    ASSERT_NE(format, nullptr);
    tree->setCurrentItem(format);
    EXPECT_EQ(controls.ui.stackedWidget->currentWidget(), controls.ui.pageEnum);
    EXPECT_EQ(controls.ui.labelAttrType->text(), "Enumeration");
    EXPECT_EQ(controls.ui.comboBoxValue->currentText(), "Mono8");
    controls.refreshValues(QTreeWidgetItemIterator(tree));
    EXPECT_EQ(format->text(1), "Mono8");
    const int mono16 = controls.ui.comboBoxValue->findText("Mono16");
    ASSERT_GE(mono16, 0);
    controls.ui.comboBoxValue->setCurrentIndex(mono16);
    controls.ui.pushButtonSet->click();
    EXPECT_EQ(format->text(1), "Mono16");
    // Selecting another item and coming back makes the editor fill again, so Mono16 must now come
    // from the attribute and not from the choice left in the combo box.
    tree->setCurrentItem(width);
    tree->setCurrentItem(format);
    EXPECT_EQ(controls.ui.comboBoxValue->currentText(), "Mono16");
    controls.ui.comboBoxValue->setCurrentIndex(controls.ui.comboBoxValue->findText("Mono8"));
    controls.ui.pushButtonSet->click();

    // A command offers only Execute.
    QTreeWidgetItem* trigger = leaf(tree, "TriggerSoftware");
    ASSERT_NE(trigger, nullptr);
    tree->setCurrentItem(trigger);
    EXPECT_EQ(controls.ui.stackedWidget->currentWidget(), controls.ui.pageCmd);
    // Expert mode is still on here, so Set is disabled because the item is a command, not because
    // writing is barred.
    EXPECT_FALSE(controls.ui.pushButtonGet->isEnabled());
    EXPECT_FALSE(controls.ui.pushButtonSet->isEnabled());
    controls.ui.pushButtonExe->click();
    EXPECT_TRUE(controls.ui.lineEditRes->text().endsWith("TriggerSoftware: OK")) << controls.ui.lineEditRes->text().toStdString();
}
}
