// Temperature-controller settings page against the simulated controller.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExp>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

#include "pagesTestSupport.h"
#include "tcReportForm.h"
#include "tcSettings.h"
#include "tcTempCtlSim.h"
#include "tcTempCtrlInterface.h"
#include "tcTempCtrlWidget.h"
#include "testEnv.h"

namespace
{
// Runs the temperature page with a real tcTempCtrlInterface that talks to a simulated controller
// through a port path. Requests are answered asynchronously, so a test acts on the page, calls
// settle() until isWaiting() is false, and only then looks at widgets, registers or the
// simulator's log. The log is what tells a read from a write, and clearLog() marks the point from
// which a test counts. Other tests leave the controller unconnected and check only what passes
// between the page and the settings file. SetUp starts the simulator but does not connect: a test
// does that with choosePort() or with setPort().
class TempCtrlPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mcDir.isValid());
        useSettingsFile(mcDir.filePath("quor.ini"));
        tcReportForm::installAsTextReport();
        tnSystem::registerMetaTypes();
        mcSim.reset(new tcTempCtlSim(true));
        ASSERT_TRUE(mcSim->start());
        mcCtrl.reset(new tcTempCtrlInterface(tnSystem::eCuvetteTempCtrl));
        // The expected values in the tests rest on this model's scaling, for example 3729 in
        // register 0x10 for 37.29 degrees.
        mcCtrl->setModel("5R6-912");
        // A short time-out keeps the tests with unanswered requests quick. The test about a silent
        // controller raises it for as long as it needs a request to stay pending.
        mcCtrl->setReplyTimeoutMs(300);
    }

    void TearDown() override
    {
        // The order matters: the page holds a plain pointer to the controller, and the controller
        // talks to the simulator, so each goes before what it uses. The settings file is restored
        // after the page is gone.
        mcPage.reset();
        mcCtrl.reset();
        mcSim.reset();
        restoreSettingsFile();
        flushDeferredDeletes();
    }

    // The new page is constructed before reset() deletes the former one, so the two exist side by
    // side for a moment. A reference returned by an earlier call is dangling afterwards.
    tcTempCtrlWidget& makePage(bool abEditable = true)
    {
        mcPage.reset(new tcTempCtrlWidget(mcCtrl.get(), abEditable));
        return *mcPage;
    }

    // Offers the simulator's port in the page's port list and chooses it.
    void choosePort(tcTempCtrlWidget& arPage)
    {
        // The simulator's port is not among the system's serial ports, so it is added by hand: the
        // shown text gets a suffix, and the item data carries the bare path. Selecting the item
        // starts the connection, and the caller has to settle() before looking at the outcome.
        const QString lcPath = QString::fromStdString(mcSim->portPath());
        arPage.comboBox_port->addItem(lcPath + ":sim", lcPath);
        arPage.comboBox_port->setCurrentIndex(arPage.comboBox_port->count() - 1);
    }

    // Until every request of the page has come back.
    static void settle(tcTempCtrlWidget& arPage)
    {
        ASSERT_TRUE(waitUntil([&] { return !arPage.isWaiting(); }));
    }

    // Counts the writes to one register since the log was last cleared. The code is the one used
    // for writing, such as 0x10; the same register is read with 0x40.
    int writeCount(int anCode)
    {
        int lnCount = 0;
        for (const auto& lcWrite : mcSim->writes())
            lnCount += lcWrite.first == anCode ? 1 : 0;
        return lnCount;
    }

    QTemporaryDir mcDir;
    std::unique_ptr<tcTempCtlSim> mcSim;
    std::unique_ptr<tcTempCtrlInterface> mcCtrl;
    std::unique_ptr<tcTempCtrlWidget> mcPage;
};

TEST_F(TempCtrlPageTest, NewSettingsFileShowsThePageDefaultsAndNotConnected)
{
    tcTempCtrlWidget& page = makePage();
    EXPECT_EQ(page.windowTitle(), "Temperature Control");
    EXPECT_EQ(page.groupBox_main->title(), "Cuvette Temp Controller Settings");
    // The same defaults as the main window's: a fresh controller is off, on the 912 scaling.
    EXPECT_EQ(page.comboBox_model->currentText(), "5R6-912");
    EXPECT_EQ(page.comboBox_model->count(), 2);
    EXPECT_EQ(page.comboBox_port->itemText(0), "Select a COM port");
    // No port is stored, so the placeholder is selected, and with it the page stays unconnected.
    EXPECT_EQ(page.comboBox_port->currentIndex(), 0);
    EXPECT_EQ(page.lineEdit_normStatus->text(), "0xa");
    EXPECT_FALSE(page.checkBox_outputEnable->isChecked());
    EXPECT_FALSE(page.groupBox_main->isChecked());
    EXPECT_EQ(page.lineEdit_ctrlInitFile->text(),
              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/TempCtrlCuvette.ini");
    EXPECT_EQ(page.lineEdit_currStatus->text(), "<not connected>");
    EXPECT_TRUE(page.lineEdit_currTemp->text().isEmpty());
    EXPECT_FALSE(page.groupBox_settings->isEnabled());
    EXPECT_FALSE(page.isRefreshing());
    EXPECT_FALSE(page.isChanged());
    // Nothing stored and not connected: the boxes show what the controller would be given.
    const QList<QPair<QDoubleSpinBox*, double>> lvShown = { { page.doubleSpinBox_setTemp, 25.0 }, { page.doubleSpinBox_P, 1.8 },
                                                            { page.doubleSpinBox_I, 0.6 }, { page.doubleSpinBox_D, 0.01 },
                                                            { page.doubleSpinBox_voltage, 2.5 } };
    // The number boxes share one range and step. Two decimals match the registers that count in
    // hundredths, where the smallest step of 0.01 is one register unit.
    for (const auto& lrShown : lvShown) {
        QDoubleSpinBox* box = lrShown.first;
        EXPECT_DOUBLE_EQ(box->value(), lrShown.second) << box->objectName().toStdString();
        EXPECT_EQ(box->minimum(), 0.0);
        EXPECT_EQ(box->maximum(), 1000.0);
        EXPECT_EQ(box->singleStep(), 0.01);
        EXPECT_EQ(box->decimals(), 2);
    }
    EXPECT_EQ(page.lineEditRegAddr->inputMask(), "HH");
    EXPECT_EQ(page.lineEditRegAddr->maxLength(), 2);
    EXPECT_EQ(page.lineEditRegAddr->placeholderText(), "2 digit Hex value");
    EXPECT_LE(page.lineEdit_normStatus->maximumWidth(), 60);
    // Showing the defaults must not cause any traffic.
    EXPECT_TRUE(mcSim->requests().empty());
}

TEST_F(TempCtrlPageTest, SavesOnlyItsOwnGroupAndRoundTrips)
{
    // A key of the other controller's group, there to show that saving the cuvette page leaves it
    // as it is.
    setIniValue(gsSettingsFile, "TempCtrlVial/Model", "5R6-912");
    setIniValue(gsSettingsFile, "TempCtrlCuvette/Model", "5R6-912");
    // The stored values here differ from what the page shows for an empty file, such as 0x2
    // against the default 0xa, so a page that ignored the file would be noticed.
    setIniValue(gsSettingsFile, "TempCtrlCuvette/NormalStatus", "0x2");
    setIniValue(gsSettingsFile, "TempCtrlCuvette/OutputEnabled", true);
    setIniValue(gsSettingsFile, "TempCtrlCuvette/enabled", false);
    setIniValue(gsSettingsFile, "TempCtrlCuvette/ControllerInitFile", "/data/cuvette.ini");
    tcTempCtrlWidget& page = makePage();
    EXPECT_EQ(page.comboBox_model->currentText(), "5R6-912");
    EXPECT_EQ(page.lineEdit_normStatus->text(), "0x2");
    EXPECT_TRUE(page.checkBox_outputEnable->isChecked());
    EXPECT_FALSE(page.groupBox_main->isChecked());
    EXPECT_EQ(page.lineEdit_ctrlInitFile->text(), "/data/cuvette.ini");
    page.saveSettings();

    const QStringList keys = iniKeys(gsSettingsFile);
    // The number boxes were neither stored, read from the controller nor typed: not saved.
    const QStringList expected = { "TempCtrlCuvette/ControllerInitFile", "TempCtrlCuvette/Model",
                                   "TempCtrlCuvette/NormalStatus", "TempCtrlCuvette/OutputEnabled",
                                   "TempCtrlCuvette/enabled", "TempCtrlCuvette/port", "TempCtrlVial/Model" };
    EXPECT_EQ(keys, expected);
    // The port was not seeded. It is written all the same, as an empty value, because the
    // placeholder is selected.
    EXPECT_EQ(iniValue(gsSettingsFile, "TempCtrlCuvette/port").toString(), "");
    EXPECT_EQ(iniValue(gsSettingsFile, "TempCtrlCuvette/enabled").toBool(), false);
    EXPECT_EQ(iniValue(gsSettingsFile, "TempCtrlVial/Model").toString(), "5R6-912");

    // A second page on the same controller reads the file just written, which closes the circle
    // from file to widgets to file and back.
    tcTempCtrlWidget again(mcCtrl.get(), true);
    EXPECT_EQ(again.comboBox_model->currentText(), "5R6-912");
    EXPECT_EQ(again.lineEdit_ctrlInitFile->text(), "/data/cuvette.ini");
    EXPECT_FALSE(again.groupBox_main->isChecked());
}

// Saving a page whose controller is not connected keeps the stored set values (never
// zeros it never loaded), and writes what the operator typed.
TEST_F(TempCtrlPageTest, DisconnectedPageKeepsTheStoredSetValues)
{
    // None of these equals the default of its box (25.0, 1.8, 0.6, 0.01 and 2.5), so a box left at
    // its default cannot pass for a loaded one.
    const QList<QPair<QString, double>> lvStored = { { "SetTemp", 37.5 }, { "PID-P", 3.25 }, { "PID-I", 0.75 },
                                                     { "PID-D", 0.05 }, { "SwitchVoltage", 4.5 } };
    for (const auto& lrStored : lvStored)
        setIniValue(gsSettingsFile, "TempCtrlCuvette/" + lrStored.first, lrStored.second);
    setIniValue(gsSettingsFile, "TempCtrlVial/SetTemp", 30.0);
    tcTempCtrlWidget& page = makePage();
    // A port result of 1 means connected. The test makes sense only without a connection, because
    // readings would otherwise replace the stored values in the boxes.
    ASSERT_NE(mcCtrl->portResult(), 1);
    EXPECT_DOUBLE_EQ(page.doubleSpinBox_setTemp->value(), 37.5);
    EXPECT_DOUBLE_EQ(page.doubleSpinBox_voltage->value(), 4.5);
    page.saveSettings();
    for (const auto& lrStored : lvStored)
        EXPECT_DOUBLE_EQ(iniValue(gsSettingsFile, "TempCtrlCuvette/" + lrStored.first).toDouble(), lrStored.second) << lrStored.first.toStdString();

    page.doubleSpinBox_P->setValue(2.5);
    page.saveSettings();
    // Only the edited box changes its key: P goes from 3.25 to 2.5, and the set point keeps its
    // stored 37.5.
    EXPECT_DOUBLE_EQ(iniValue(gsSettingsFile, "TempCtrlCuvette/PID-P").toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(iniValue(gsSettingsFile, "TempCtrlCuvette/SetTemp").toDouble(), 37.5);

    // Another controller's page with only a set point stored writes only that and what is typed.
    tcTempCtrlInterface lcVial(tnSystem::eVialTempCtrl);
    tcTempCtrlWidget lcVialPage(&lcVial, true);
    EXPECT_DOUBLE_EQ(lcVialPage.doubleSpinBox_setTemp->value(), 30.0);
    // The voltage default depends on the controller type: 5.0 here, 2.5 on the cuvette page.
    EXPECT_DOUBLE_EQ(lcVialPage.doubleSpinBox_voltage->value(), 5.0);
    lcVialPage.doubleSpinBox_D->setValue(0.02);
    lcVialPage.saveSettings();
    EXPECT_DOUBLE_EQ(iniValue(gsSettingsFile, "TempCtrlVial/SetTemp").toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(iniValue(gsSettingsFile, "TempCtrlVial/PID-D").toDouble(), 0.02);
    // These boxes show defaults that were neither stored nor typed. Writing them would turn a mere
    // default into a stored setting.
    for (const char* lpKey : { "TempCtrlVial/PID-P", "TempCtrlVial/PID-I", "TempCtrlVial/SwitchVoltage" })
        EXPECT_FALSE(iniValue(gsSettingsFile, lpKey).isValid()) << lpKey;
}

TEST_F(TempCtrlPageTest, ChoosingAPortConnectsFillsTheBoxesWithoutWritingBack)
{
    // The registers hold whole numbers. 0x10 to 0x13 count in hundredths, so 1250 is shown as 12.5
    // and 5 as 0.05, while 0x16 counts in thousandths, so 12000 is shown as 12.0.
    mcSim->setRegister(0x10, 3729);   // 37.29 degrees
    mcSim->setRegister(0x11, 1250);
    mcSim->setRegister(0x12, 300);
    mcSim->setRegister(0x13, 5);
    mcSim->setRegister(0x16, 12000);
    tcTempCtrlWidget& page = makePage();
    choosePort(page);
    // Connecting and reading the set values run in the background; the boxes hold the controller's
    // values only once the last request is back.
    settle(page);

    EXPECT_EQ(mcCtrl->portResult(), 1);
    EXPECT_TRUE(page.isChanged());
    EXPECT_TRUE(page.isRefreshing());
    EXPECT_DOUBLE_EQ(page.doubleSpinBox_setTemp->value(), 37.29);
    EXPECT_DOUBLE_EQ(page.doubleSpinBox_P->value(), 12.5);
    EXPECT_DOUBLE_EQ(page.doubleSpinBox_I->value(), 3.0);
    EXPECT_DOUBLE_EQ(page.doubleSpinBox_D->value(), 0.05);
    EXPECT_DOUBLE_EQ(page.doubleSpinBox_voltage->value(), 12.0);
    EXPECT_TRUE(page.groupBox_settings->isEnabled());
    EXPECT_TRUE(page.lineEdit_currStatus->text().startsWith("0x"));
    // What was just read is never written back to the controller.
    for (int code : { 0x10, 0x11, 0x12, 0x13, 0x16 })
        EXPECT_EQ(writeCount(code), 0) << std::hex << code;
    // Reads the register itself as well: 37.29 goes through a floating-point box, and writing it
    // back could have stored a rounded neighbour.
    EXPECT_EQ(mcSim->registerValue(0x10), 3729);

    // Choosing the port again still writes nothing back.
    page.comboBox_port->setCurrentIndex(0);
    // Dropping the port takes effect at once, without settle(). The status text is looked at only
    // after the page has settled.
    EXPECT_EQ(mcCtrl->portResult(), 0);
    settle(page);
    EXPECT_EQ(page.lineEdit_currStatus->text(), "<not connected>");
    page.comboBox_port->setCurrentIndex(page.comboBox_port->count() - 1);
    settle(page);
    // The count covers the whole test up to here, since the log was not cleared: neither the first
    // connection nor the second wrote the set point.
    EXPECT_EQ(writeCount(0x10), 0);
    EXPECT_EQ(mcSim->registerValue(0x10), 3729);

    // An operator's change is written at once.
    page.doubleSpinBox_setTemp->setValue(25.5);
    settle(page);
    // The write applies the same scaling the other way round: 25.5 times 100 is 2550.
    EXPECT_EQ(mcSim->registerValue(0x10), 2550);

    // The refresh timer fills the live values.
    ASSERT_TRUE(waitUntil([&] { return !page.lineEdit_currTemp->text().isEmpty(); }, 5000));
    EXPECT_TRUE(page.lineEdit_currOutput->text().endsWith("%"));
}

TEST_F(TempCtrlPageTest, ConstructionOnAConnectedControllerSendsNoWrites)
{
    ASSERT_TRUE(mcCtrl->setPort(QString::fromStdString(mcSim->portPath())));
    // Drops the exchange caused by connecting, so that the log holds only what the page itself
    // sends.
    mcSim->clearLog();
    mcSim->setRegister(0x10, 2500);
    mcSim->setAlarmWord(0x04);
    tcTempCtrlWidget& page = makePage();
    settle(page);
    EXPECT_TRUE(mcSim->writes().empty());
    // Shows that the page did talk to the controller. Without it, the empty list of writes would
    // also be met by a page that sent nothing at all.
    EXPECT_FALSE(mcSim->requests().empty());
    EXPECT_DOUBLE_EQ(page.doubleSpinBox_setTemp->value(), 25.0);
    EXPECT_FALSE(page.isChanged());
    // Starts one poll by hand instead of waiting for a timer. The poll is asynchronous too, and
    // the new alarm word is available only after isPolling() has turned false.
    mcCtrl->slot_timeout();
    ASSERT_TRUE(waitUntil([&] { return !mcCtrl->isPolling(); }));
    // The slot is told which controller the status belongs to, and it gets this page's own type
    // here. The status is then shown with two hexadecimal digits, 4 as 0x04.
    page.slot_updateTempCtrl_status(tnSystem::eCuvetteTempCtrl);
    EXPECT_EQ(page.lineEdit_currStatus->text(), "0x04");
}

// A set value the controller did not report keeps what the box held (the stored value), so
// saving never stores a reading that failed; the values that were read replace theirs.
TEST_F(TempCtrlPageTest, ASetValueThatCouldNotBeReadKeepsWhatTheBoxHeld)
{
    setIniValue(gsSettingsFile, "TempCtrlCuvette/SetTemp", 37.5);
    setIniValue(gsSettingsFile, "TempCtrlCuvette/PID-P", 3.25);
    ASSERT_TRUE(mcCtrl->setPort(QString::fromStdString(mcSim->portPath())));
    mcSim->setRegister(0x11, 1250);
    // The fault below hits the next request, so the connection has to be complete before it is
    // set; otherwise connecting would use it up.
    mcSim->clearLog();
    mcSim->setFault(tcTempCtlSim::eSilent, 1);   // the first read, the set temperature
    tcTempCtrlWidget& page = makePage();
    settle(page);
    ASSERT_FALSE(mcSim->requests().empty());
    // Confirms that the unanswered request was the one meant: characters 3 and 4 of a request hold
    // the code, and 40 reads the set temperature. If the page read its values in another order,
    // the checks below would test the wrong box.
    EXPECT_EQ(mcSim->requests().front().substr(3, 2), "40");
    EXPECT_DOUBLE_EQ(page.doubleSpinBox_setTemp->value(), 37.5);
    // This read was answered, so the controller's 1250, shown as 12.5, replaces the stored 3.25.
    EXPECT_DOUBLE_EQ(page.doubleSpinBox_P->value(), 12.5);
    page.saveSettings();
    EXPECT_DOUBLE_EQ(iniValue(gsSettingsFile, "TempCtrlCuvette/SetTemp").toDouble(), 37.5);
    EXPECT_DOUBLE_EQ(iniValue(gsSettingsFile, "TempCtrlCuvette/PID-P").toDouble(), 12.5);
}

TEST_F(TempCtrlPageTest, RegistersAreReadAndWrittenWithValidatedAddresses)
{
    setIniValue(gsSettingsFile, "TempCtrlCuvette/enabled", true);   // a controller in use
    ASSERT_TRUE(mcCtrl->setPort(QString::fromStdString(mcSim->portPath())));
    mcSim->setRegister(0x10, 2500);
    tcTempCtrlWidget& page = makePage();

    // Reading uses the write code plus 0x30, so 40 reads the register that 10 writes. The value
    // box shows the raw register, 2500, and not the scaled 25.00.
    page.lineEditRegAddr->setText("40");
    page.pushButtonRegRead->click();
    settle(page);
    EXPECT_EQ(page.lineEditRegVal->text(), "2500");

    page.lineEditRegAddr->setText("10");
    page.lineEditRegVal->setText("2510");
    page.pushButtonRegWrite->click();
    settle(page);
    EXPECT_EQ(page.lineEditRegVal->text(), "2510");
    EXPECT_EQ(mcSim->registerValue(0x10), 2510);

    // Upper-case digits are sent in the protocol's lower case. The page's own refresh may
    // read the same register meanwhile, so the count is a lower bound.
    mcSim->clearLog();
    // The register is set under its write code: 0x1d plus 0x30 is 0x4d, the code typed below.
    mcSim->setRegister(0x1d, 1234);   // read back as 4d
    page.lineEditRegAddr->setText("4D");
    page.pushButtonRegRead->click();
    settle(page);
    EXPECT_EQ(page.lineEditRegVal->text(), "1234");
    EXPECT_GE(mcSim->readCount(0x4d), 1);
    for (const std::string& request : mcSim->requests()) {
        // The command code follows the asterisk after two more characters, so it starts at star +
        // 3. Searching from the end finds the last asterisk if the logged request has something in
        // front of it.
        const size_t star = request.rfind('*');
        ASSERT_NE(star, std::string::npos) << request;
        EXPECT_NE(request.substr(star + 3, 2), "4D") << request;
    }

    // Addresses that are not two hexadecimal digits are refused without an exchange.
    for (const char* bad : { "4", "", " 4" }) {
        mcSim->clearLog();
        page.lineEditRegAddr->setText(bad);
        page.pushButtonRegRead->click();
        // The refusal is shown straight from the click. There is no settle() here because no
        // request is made.
        EXPECT_EQ(page.lineEditRegVal->text(), "ERROR") << bad;
        // Overwrites the "ERROR" left by the refused read, so that the next check sees the outcome
        // of the write and not the old text.
        page.lineEditRegVal->setText("1");
        page.pushButtonRegWrite->click();
        EXPECT_EQ(page.lineEditRegVal->text(), "ERROR") << bad;
        EXPECT_TRUE(mcSim->requests().empty()) << bad;
    }
    // The check behind both buttons, tried on its own: anything but two hexadecimal digits gives
    // an empty command, and valid digits come back in lower case.
    EXPECT_TRUE(tcTempCtrlWidget::registerCommand("zz").isEmpty());
    EXPECT_EQ(tcTempCtrlWidget::registerCommand("Ab"), QByteArray("ab"));

    // A controller that confirms another value.
    mcSim->setFault(tcTempCtlSim::eWrongEcho, 1);
    page.lineEditRegAddr->setText("10");
    page.lineEditRegVal->setText("2600");
    page.pushButtonRegWrite->click();
    settle(page);
    // A write counts as done only if the controller confirms the value that was sent. With the
    // wrong echo the box shows the error and not the 2600 typed.
    EXPECT_EQ(page.lineEditRegVal->text(), "ERROR");
}

TEST_F(TempCtrlPageTest, ShowSettingsUsesAPrivateFileThatIsRemoved)
{
    setIniValue(gsSettingsFile, "TempCtrlCuvette/enabled", true);   // a controller in use
    ASSERT_TRUE(mcCtrl->setPort(QString::fromStdString(mcSim->portPath())));
    // A temporary folder of the test's own, so no other process's files are counted.
    tcEnvGuard restore("TMPDIR");
    // Declared after the guard, so it is destroyed first: the folder is removed, and then TMPDIR
    // gets its former value back.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    // QDir::tempPath() follows TMPDIR on Unix systems. If the change had no effect, the file
    // counts below would look into the shared folder, so the test stops here.
    ASSERT_TRUE(QDir(QDir::tempPath()) == QDir(tmp.path()));
    tcTempCtrlWidget& page = makePage();
    tcTempCtrlWidget second(mcCtrl.get(), true);
    const QStringList before = QDir(QDir::tempPath()).entryList({ "quor.*" }, QDir::Files);

    QString title;
    QString text;
    // Has to be set up before the click, because the handler runs while the dialog is open. That
    // is the only time the dump file can be seen, so the file checks are made inside it.
    answerNextModal([&](QWidget* apModal) {
        auto* form = qobject_cast<tcReportForm*>(apModal);
        ASSERT_NE(form, nullptr);
        title = form->windowTitle();
        text = form->text();
        // While the dialog is open the dump lies in a file of its own, readable by its owner only.
        const QFileInfoList dumps = QDir(QDir::tempPath()).entryInfoList({ "quor.*" }, QDir::Files);
        ASSERT_EQ(dumps.size(), before.size() + 1);
        EXPECT_FALSE(dumps.first().permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther));
    });
    page.pushButton_showSettings->click();
    // The registers are read in the background before the dialog appears, so the click returns
    // earlier. The title doubles as the sign that the handler has run.
    ASSERT_TRUE(waitUntil([&] { return !title.isEmpty(); }));
    EXPECT_EQ(title, "quor: Cuvette Temp Controller Settings");
    EXPECT_TRUE(text.contains("[InitializationSettings]")) << text.toStdString();
    EXPECT_EQ(QDir(QDir::tempPath()).entryList({ "quor.*" }, QDir::Files), before);
    EXPECT_TRUE(before.isEmpty());

    bool secondShown = false;
    answerNextModal([&](QWidget*) { secondShown = true; });
    second.pushButton_showSettings->click();
    // Waits for the dialog and for the page's requests, so that the file count is taken when the
    // second page has finished as well.
    ASSERT_TRUE(waitUntil([&] { return secondShown && !second.isWaiting(); }));
    EXPECT_EQ(QDir(QDir::tempPath()).entryList({ "quor.*" }, QDir::Files), before);
}

// While the controller does not answer, the page's window goes on: an event posted after
// the request runs while the request still waits, and the page shows the outcome when the
// exchange has given up.
TEST_F(TempCtrlPageTest, ASilentControllerNeverHoldsUpThePage)
{
    // Filled by the dialog handler in the register dump case and read by that case's check. It
    // lives outside the table because the lambdas capture it by reference.
    QString lcDump;
    struct tsCase
    {
        // Each case has one step that sends a request and one that checks the result after the
        // time-out. The loop does the rest the same way for all: connecting, silencing the
        // controller, and proving that events still run.
        const char* mpName;
        bool mbConnected;
        std::function<void(tcTempCtrlWidget&)> mfAct;
        std::function<void(tcTempCtrlWidget&)> mfCheck;
    };
    const tsCase lvCases[] = {
        { "connect", false, [&](tcTempCtrlWidget& arPage) { choosePort(arPage); },
          [&](tcTempCtrlWidget& arPage) {
              // Without an answer the device is not accepted, so the page ends up as unconnected
              // as it began, and no refresh is started.
              EXPECT_EQ(mcCtrl->portResult(), 0);
              EXPECT_EQ(mcCtrl->portErrorText(), "Invalid device");
              EXPECT_EQ(arPage.lineEdit_currStatus->text(), "<not connected>");
              EXPECT_FALSE(arPage.isRefreshing());
          } },
        { "register read", true,
          [&](tcTempCtrlWidget& arPage) {
              // The two register cases end differently when nothing comes back: the read leaves 0
              // in the value box, while the write leaves "ERROR".
              arPage.lineEditRegAddr->setText("40");
              arPage.slot_readRegister();
          },
          [&](tcTempCtrlWidget& arPage) { EXPECT_EQ(arPage.lineEditRegVal->text(), "0"); } },
        { "register write", true,
          [&](tcTempCtrlWidget& arPage) {
              arPage.lineEditRegAddr->setText("10");
              arPage.lineEditRegVal->setText("2510");
              arPage.slot_writeRegister();
          },
          [&](tcTempCtrlWidget& arPage) { EXPECT_EQ(arPage.lineEditRegVal->text(), "ERROR"); } },
        { "register dump", true,
          [&](tcTempCtrlWidget& arPage) {
              answerNextModal([&](QWidget* apModal) {
                  if (auto* lpForm = qobject_cast<tcReportForm*>(apModal))
                      lcDump = lpForm->text();
              });
              arPage.slot_pushButton_showSettings();
          },
          [&](tcTempCtrlWidget&) {
              // The dialog may open after the page's last request is back, so the dump needs a
              // wait of its own.
              ASSERT_TRUE(waitUntil([&] { return !lcDump.isEmpty(); }));
              // The set temperature went unanswered and is left out; the next register is there.
              EXPECT_FALSE(lcDump.contains(QRegExp("\\n10="))) << lcDump.toStdString();
              EXPECT_TRUE(lcDump.contains("11=")) << lcDump.toStdString();
          } },
    };
    for (const tsCase& lrCase : lvCases) {
        SCOPED_TRACE(lrCase.mpName);
        // The page is made first, so no refresh of its own runs beside the request; the
        // controller is not in use, so it does not poll. (Its controls are then locked: the
        // buttons' slots are called directly.)
        tcTempCtrlWidget& page = makePage();
        // Connecting comes before the log is cleared and the fault is set. In the other order the
        // connection itself would meet the silence meant for the request under test.
        if (lrCase.mbConnected)
            ASSERT_TRUE(mcCtrl->setPort(QString::fromStdString(mcSim->portPath())));
        // Long enough that the posted event below gets its turn well before the request gives up.
        // With the fixture's 300 ms a slow machine could miss that moment.
        mcCtrl->setReplyTimeoutMs(2000);
        mcSim->clearLog();
        mcSim->setFault(tcTempCtlSim::eSilent, 1);
        lrCase.mfAct(page);
        // The request must have reached the simulator before the event is posted; otherwise the
        // page might be seen before the wait for the answer has begun.
        ASSERT_TRUE(waitUntil([&] { return !mcSim->requests().empty(); }));
        bool lbRan = false;
        bool lbWaitingThen = false;
        // Runs as soon as control is back in the event loop. If the page blocked during the
        // exchange, this would run only after the time-out, and isWaiting() would no longer be
        // true.
        QTimer::singleShot(0, [&] {
            lbRan = true;
            lbWaitingThen = page.isWaiting();
        });
        ASSERT_TRUE(waitUntil([&] { return lbRan; }));
        EXPECT_TRUE(lbWaitingThen);
        settle(page);
        lrCase.mfCheck(page);
        // Back to the short time-out, since the controller is shared by all cases and the next
        // page is made before the time-out is raised again.
        mcCtrl->setReplyTimeoutMs(300);
    }
}

TEST_F(TempCtrlPageTest, NotEditablePageHidesTheExpertControls)
{
    tcTempCtrlWidget& page = makePage(false);
    // Shown first, because an unshown page reports each of its widgets as not visible and the
    // checks would then prove nothing.
    page.show();
    EXPECT_FALSE(page.pushButton_showSettings->isVisible());
    EXPECT_FALSE(page.lineEdit_ctrlInitFile->isVisible());
    EXPECT_FALSE(page.toolButton_ctrlInitFile->isVisible());
    EXPECT_FALSE(page.groupBoxRegisters->isEnabled());
    EXPECT_FALSE(page.comboBox_port->isEnabled());
    EXPECT_FALSE(page.groupBox_main->isEnabled());
}

TEST_F(TempCtrlPageTest, ATypedInitFilePathMarksThePageChangedAndIsSaved)
{
    setIniValue(gsSettingsFile, "TempCtrlCuvette/enabled", true);   // a controller in use
    tcTempCtrlWidget& page = makePage();
    ASSERT_FALSE(page.isChanged());
    page.lineEdit_ctrlInitFile->clear();
    EXPECT_FALSE(page.isChanged());   // only the operator's typing counts
    // Real key events make the line edit emit textEdited, which clear() and setText() do not. This
    // is how typing is told apart from the page or a test filling the field.
    QTest::keyClicks(page.lineEdit_ctrlInitFile, "/cfg/cuvette.ini");
    EXPECT_TRUE(page.isChanged());
    page.saveSettings();
    EXPECT_EQ(iniValue(gsSettingsFile, "TempCtrlCuvette/ControllerInitFile").toString(), "/cfg/cuvette.ini");
}

TEST_F(TempCtrlPageTest, ModelChangeReconnectsWithTheNewScaling)
{
    tcTempCtrlWidget& page = makePage();
    choosePort(page);
    settle(page);
    ASSERT_EQ(mcCtrl->portResult(), 1);
    // The page already shows this model, so choosing it again changes nothing and the connection
    // stays.
    page.comboBox_model->setCurrentText("5R6-912");
    EXPECT_EQ(mcCtrl->model(), "5R6-912");
    settle(page);
    EXPECT_EQ(mcCtrl->portResult(), 1);
    page.comboBox_model->setCurrentText("5R6-900");
    // The controller has the new model as soon as the choice is made, but the reconnection runs in
    // the background, so the port result is checked only after settle().
    EXPECT_EQ(mcCtrl->model(), "5R6-900");
    settle(page);
    EXPECT_EQ(mcCtrl->portResult(), 1);
}
}

namespace
{
TEST_F(TempCtrlPageTest, TheControllerGivesThisPageAsItsSettingsPage)
{
    std::unique_ptr<tcSettingsWidget> page(mcCtrl->createSettingsWidget(false, nullptr));
    auto* temp = qobject_cast<tcTempCtrlWidget*>(page.get());
    ASSERT_NE(temp, nullptr);
    // The base-class pointer says nothing about which controller the page serves, so the type is
    // checked too: one widget class serves both the cuvette and the vial.
    EXPECT_EQ(temp->type(), tnSystem::eCuvetteTempCtrl);
    // The false passed to createSettingsWidget has to reach the page as its editable flag, which
    // locks the register controls.
    EXPECT_FALSE(temp->groupBoxRegisters->isEnabled());
}
}
