/*
 * Drives real Qt widgets to check the device base class, the status indicator and the settings
 * page through their signals, properties, messages and the INI file they leave behind. A small
 * concrete device emits status on demand, so the path from signal to indicator is tested on the
 * same thread and across threads. The settings tests share a fixture with a temporary file:
 * binding a control puts its key on the control, and the static load and save calls then look the
 * key up there. A plain QSettings on the same file shows what was really stored, independent of
 * the code under test.
 */
#include "tcIndicator.h"
#include "tcQuorDevice.h"
#include "tcSettingsWidget.h"
#include "tnSystem.h"
#include "testHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

namespace
{
    // Smallest concrete device, needed because the base leaves these overrides to its subclasses.
    // The two factories return null, as no test here asks for a panel, and the name passed to the
    // base is the one DeviceBase looks up again.
    class tcTestDevice : public tcQuorDevice
    {
    public:
        tcTestDevice() : tcQuorDevice("TestDevice") {}
        QWidget* createControlsWidget(QWidget*) override { return nullptr; }
        tcSettingsWidget* createSettingsWidget(bool, QWidget*) override { return nullptr; }
        QString statusText() override { return QStringLiteral("test device"); }
        // Emits on the calling thread, so a test decides which thread a status comes from.
        void report(tcIndicator::teStatus aeStatus, const QString& arText) { emit status(aeStatus, arText); }
    };

    // googletest builds a new fixture object for each test, so no test sees a file or a bound
    // control left by another.
    class SettingsPageTest : public ::testing::Test
    {
    protected:
        // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on
        // without a usable directory.
        void SetUp() override
        {
            ASSERT_TRUE(mcDir.isValid());
            mcFile = mcDir.filePath(QStringLiteral("page.ini"));
        }
        // Opens the file and enters the group, so the key "count" ends up as "Page/count". Every
        // call gives a new handle; the tests keep it in a short block or a single expression so
        // that it is gone before the file is checked by other means.
        tpSettings group()
        {
            tpSettings lpSettings = getSettings(mcFile);
            lpSettings->beginGroup(QStringLiteral("Page"));
            return lpSettings;
        }
        QTemporaryDir mcDir;
        QString mcFile;
        tcSettingsWidget mcPage { true };
    };

    // The data equal the index while the text differs from both, so a stored "2" shows that the
    // data were written and "two" would show the text.
    void fillWithData(QComboBox& arCombo)
    {
        arCombo.addItem(QStringLiteral("zero"), 0);
        arCombo.addItem(QStringLiteral("one"), 1);
        arCombo.addItem(QStringLiteral("two"), 2);
    }
}

TEST(DeviceBase, SignalsReachTheIndicator)
{
    tcTestDevice lcDevice;
    tcIndicator lcIndicator;
    EXPECT_FALSE(lcDevice.isEnabled());
    lcDevice.setEnabled(true);
    EXPECT_TRUE(lcDevice.isEnabled());
    EXPECT_EQ(lcDevice.name(), QStringLiteral("TestDevice"));
    // Giving the name to the constructor is enough to be found as a debug source; nothing here
    // registers the device explicitly.
    EXPECT_EQ(tcDebugSource::sources(QStringLiteral("TestDevice")).value(0), static_cast<tcDebugSource*>(&lcDevice));
    EXPECT_EQ(lcIndicator.status(), tcIndicator::eDisconnected);

    // Enabling the device has not touched the indicator, which is still disconnected; reports
    // reach it only from this call on.
    lcDevice.connectIndicator(&lcIndicator);
    lcDevice.report(tcIndicator::eConnecting, QStringLiteral("connecting to 10.0.0.2"));
    EXPECT_EQ(lcIndicator.status(), tcIndicator::eConnecting);
    EXPECT_EQ(lcIndicator.toolTip(), QStringLiteral("connecting to 10.0.0.2"));
    EXPECT_TRUE(lcIndicator.isBlinking());

    // From another thread the status arrives queued.
    std::thread lcWorker([&lcDevice]() { lcDevice.report(tcIndicator::eError, QStringLiteral("lost")); });
    // The join waits for the emit, not for the delivery, which needs this thread's event loop;
    // hence the wait on the next line. It must also come before that ASSERT, since leaving the
    // test with a joinable std::thread would end the program.
    lcWorker.join();
    ASSERT_TRUE(waitUntil([&]() { return lcIndicator.status() == tcIndicator::eError; }));
    EXPECT_TRUE(lcIndicator.isFailed());
    EXPECT_FALSE(lcIndicator.isBlinking());
    EXPECT_EQ(lcIndicator.toolTip(), QStringLiteral("lost"));

    // Any widget can be passed to connectIndicator, so one of the wrong type must be answered with
    // a message that names the method.
    QLabel lcNotAnIndicator;
    tcMessageCapture lcCapture;
    lcDevice.connectIndicator(&lcNotAnIndicator);
    EXPECT_TRUE(lcCapture.contains(QStringLiteral("tcQuorDevice::connectIndicator")));

    // A spy records only what is emitted after its construction. Reading with value(0) instead of
    // an index makes a missing signal fail the comparison rather than access an empty list.
    QSignalSpy lcDebug(&lcDevice, &tcQuorDevice::debug);
    QSignalSpy lcError(&lcDevice, &tcQuorDevice::error);
    QSignalSpy lcShow(&lcDevice, &tcQuorDevice::showSettings);
    emit lcDevice.debug(QStringLiteral("d"));
    emit lcDevice.error(QStringLiteral("e"));
    emit lcDevice.showSettings(QStringLiteral("Camera"));
    EXPECT_EQ(lcDebug.count(), 1);
    EXPECT_EQ(lcError.value(0).value(0).toString(), QStringLiteral("e"));
    EXPECT_EQ(lcShow.value(0).value(0).toString(), QStringLiteral("Camera"));

    // The base ignores settings.
    QTemporaryDir lcDir;
    lcDevice.loadSettings(getSettings(lcDir.filePath(QStringLiteral("x.ini"))));
    lcDevice.saveSettings(getSettings(lcDir.filePath(QStringLiteral("x.ini"))));
    // A default-constructed handle has to be accepted as well; like the two calls above it passes
    // simply by returning.
    lcDevice.loadSettings(tpSettings());
}

TEST(DeviceBase, SocketStateTexts)
{
    // The states are plain ints so that the table can hold 7 and -1, which lie outside the listed
    // states and must give a text that carries the number.
    const struct { int mnState; const char* mpText; } lvCases[] = {
        { 0, "Not Connected" }, { 1, "Performing a host name lookup" }, { 2, "Establishing a connection" },
        { 3, "Connected" }, { 4, "bound to address/port" }, { 5, "Listening for connection(s)" },
        { 6, "About to close..." }, { 7, "Unknown State 7" }, { -1, "Unknown State -1" },
    };
    for (const auto& lcCase : lvCases)
        EXPECT_EQ(tcQuorDevice::socketStateText(static_cast<QAbstractSocket::SocketState>(lcCase.mnState)),
                  QString::fromLatin1(lcCase.mpText));
}

TEST(Indicator, StatusLookAndBlinking)
{
    // QSize() is an invalid size, and the indicator is expected to fall back to 24 by 24.
    tcIndicator lcIndicator { QString(), QSize() };
    EXPECT_EQ(lcIndicator.maximumSize(), QSize(24, 24));
    lcIndicator.show();

    tcMessageCapture lcCapture;
    // This status draws a message, yet its text is taken over: "off" is still the tooltip after
    // the next call.
    lcIndicator.setStatus(tcIndicator::eDisabled, QStringLiteral("off"));
    EXPECT_TRUE(lcCapture.contains(QStringLiteral("tcIndicator::setStatus")));
    EXPECT_FALSE(lcIndicator.isActive());
    EXPECT_FALSE(lcIndicator.isFailed());
    // An empty text changes the status but keeps the former tooltip. An alarm counts as active and
    // as failed at once.
    lcIndicator.setStatus(tcIndicator::eAlarm, QString());
    EXPECT_TRUE(lcIndicator.isActive());
    EXPECT_TRUE(lcIndicator.isFailed());
    EXPECT_EQ(lcIndicator.toolTip(), QStringLiteral("off"));
    lcIndicator.setStatus(tcIndicator::eConnected, QStringLiteral("up"));
    EXPECT_FALSE(lcIndicator.isFailed());
    EXPECT_FALSE(lcIndicator.isBlinking());

    // Connecting starts the blinking by itself. Reporting it again with a new text must keep it
    // going, and the next different status must stop it.
    lcIndicator.setStatus(tcIndicator::eConnecting, QStringLiteral("wait"));
    EXPECT_TRUE(lcIndicator.isBlinking());
    lcIndicator.setStatus(tcIndicator::eConnecting, QStringLiteral("still"));
    EXPECT_TRUE(lcIndicator.isBlinking());
    lcIndicator.setStatus(tcIndicator::eDisconnected, QStringLiteral("down"));
    EXPECT_FALSE(lcIndicator.isBlinking());

    // Blinking can also be set by hand, here while disconnected. Waiting for the hidden phase
    // first and the visible one second proves that the phase really alternates.
    lcIndicator.setBlinking(true);
    ASSERT_TRUE(waitUntil([&]() { return !lcIndicator.isVisiblePhase(); }, 5000));
    ASSERT_TRUE(waitUntil([&]() { return lcIndicator.isVisiblePhase(); }, 5000));
    lcIndicator.setBlinking(false);
    EXPECT_TRUE(lcIndicator.isVisiblePhase());
    EXPECT_FALSE(lcIndicator.isBlinking());
    // Grabbing renders the widget and so runs its painting once; the picture itself is not
    // compared.
    lcIndicator.grab();
}

TEST_F(SettingsPageTest, BindingMarksThePageDirty)
{
    QSpinBox lcSpin;
    QDoubleSpinBox lcDouble;
    QCheckBox lcCheck;
    QLineEdit lcEdit;
    QComboBox lcCombo;
    fillWithData(lcCombo);
    // The spy stands before the bindings, so a signal sent by the binding itself would spoil the
    // count of 1 below.
    QSignalSpy lcDirty(&mcPage, &tcSettingsWidget::dirty);
    mcPage.setupSettingsWidget(&lcSpin, "count");
    mcPage.setupSettingsWidget(&lcDouble, "gain");
    mcPage.setupSettingsWidget(&lcCheck, "enabled");
    mcPage.setupSettingsWidget(&lcEdit, "host");
    mcPage.setupSettingsWidget(&lcCombo, "mode");
    EXPECT_EQ(lcSpin.property("settings_key").toString(), QStringLiteral("count"));

    // Qt signals a value change only when the value differs, so the second 5 adds nothing and the
    // later 6 brings the count to 2.
    lcSpin.setValue(5);
    lcSpin.setValue(5);
    EXPECT_EQ(lcDirty.count(), 1);
    lcSpin.setValue(6);
    EXPECT_EQ(lcDirty.count(), 2);
    // Four controls change once each, which makes 2 + 4 = 6. The combo box sits at index 0 after
    // filling, so index 2 is a real change.
    lcDouble.setValue(1.5);
    lcCheck.click();
    lcEdit.setText(QStringLiteral("10.0.0.2"));
    lcCombo.setCurrentIndex(2);
    EXPECT_EQ(lcDirty.count(), 6);

    QLabel lcLabel;
    tcMessageCapture lcCapture;
    // An unsupported type still receives its key, but none of its changes are watched: the count
    // stays at 6 after setText.
    mcPage.setupSettingsWidget(&lcLabel, "label");
    EXPECT_TRUE(lcCapture.contains(QStringLiteral(
        "tcSettingsWidget::setupSettingsWidget tcSettingsWidget::setupSettingsWidget :Don't know how to deal with  QLabel")))
        << lcCapture.messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lcLabel.property("settings_key").toString(), QStringLiteral("label"));
    lcLabel.setText(QStringLiteral("changed"));
    EXPECT_EQ(lcDirty.count(), 6);
}

TEST_F(SettingsPageTest, ControlsRoundTripThroughTheFile)
{
    QSpinBox lcSpin;
    QDoubleSpinBox lcDouble;
    QCheckBox lcCheck;
    QLineEdit lcEdit;
    QComboBox lcData;
    QComboBox lcText;
    // The spin box's default range of 0 to 99 would turn the default -7 into 0, and the double
    // box's two decimals would round 0.125.
    lcSpin.setRange(-1000, 1000);
    lcDouble.setDecimals(3);
    fillWithData(lcData);
    lcText.addItems({ QStringLiteral("low"), QStringLiteral("high") });
    mcPage.setupSettingsWidget(&lcSpin, "count");
    mcPage.setupSettingsWidget(&lcDouble, "gain");
    mcPage.setupSettingsWidget(&lcCheck, "enabled");
    mcPage.setupSettingsWidget(&lcEdit, "host");
    mcPage.setupSettingsWidget(&lcData, "mode");
    mcPage.setupSettingsWidget(&lcText, "level");

    // Defaults when the keys are absent.
    {
        // The file has no keys yet, so each control takes its third argument. For the combo boxes
        // the default is looked up like a stored value: 1 matches the data of "one", "high"
        // matches a text.
        tpSettings lpSettings = group();
        tcSettingsWidget::loadControl(&lcSpin, lpSettings, -7);
        tcSettingsWidget::loadControl(&lcDouble, lpSettings, 2.25);
        tcSettingsWidget::loadControl(&lcCheck, lpSettings, true);
        tcSettingsWidget::loadControl(&lcEdit, lpSettings, QStringLiteral("localhost"));
        tcSettingsWidget::loadControl(&lcData, lpSettings, 1);
        tcSettingsWidget::loadControl(&lcText, lpSettings, QStringLiteral("high"));
    }
    EXPECT_EQ(lcSpin.value(), -7);
    EXPECT_DOUBLE_EQ(lcDouble.value(), 2.25);
    EXPECT_TRUE(lcCheck.isChecked());
    EXPECT_EQ(lcEdit.text(), QStringLiteral("localhost"));
    EXPECT_EQ(lcData.currentIndex(), 1);
    EXPECT_EQ(lcText.currentIndex(), 1);

    lcSpin.setValue(42);
    lcDouble.setValue(0.125);
    lcCheck.setChecked(false);
    lcEdit.setText(QStringLiteral("10.1.2.3"));
    lcData.setCurrentIndex(2);
    lcText.setCurrentIndex(0);
    {
        tpSettings lpSettings = group();
        tcSettingsWidget::saveControl(&lcSpin, lpSettings);
        tcSettingsWidget::saveControl(&lcDouble, lpSettings);
        tcSettingsWidget::saveControl(&lcCheck, lpSettings);
        tcSettingsWidget::saveControl(&lcEdit, lpSettings);
        tcSettingsWidget::saveControl(&lcData, lpSettings);
        tcSettingsWidget::saveControl(&lcText, lpSettings);
    }
    // Most values are compared as text to fix the format in the file: a bool is "false", "mode"
    // holds the item's data, and "level" holds the text because its items have no data.
    QSettings lcPlain(mcFile, QSettings::IniFormat);
    EXPECT_EQ(lcPlain.value(QStringLiteral("Page/count")).toString(), QStringLiteral("42"));
    EXPECT_EQ(lcPlain.value(QStringLiteral("Page/gain")).toDouble(), 0.125);
    EXPECT_EQ(lcPlain.value(QStringLiteral("Page/enabled")).toString(), QStringLiteral("false"));
    EXPECT_EQ(lcPlain.value(QStringLiteral("Page/host")).toString(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(lcPlain.value(QStringLiteral("Page/mode")).toString(), QStringLiteral("2"));
    EXPECT_EQ(lcPlain.value(QStringLiteral("Page/level")).toString(), QStringLiteral("low"));

    // Moves every control away from its stored value. The defaults passed below differ from the
    // stored values too, so neither a load that does nothing nor one that falls back on the
    // default can pass.
    lcSpin.setValue(0);
    lcDouble.setValue(0);
    lcCheck.setChecked(true);
    lcEdit.clear();
    lcData.setCurrentIndex(0);
    lcText.setCurrentIndex(1);
    {
        tpSettings lpSettings = group();
        tcSettingsWidget::loadControl(&lcSpin, lpSettings, -7);
        tcSettingsWidget::loadControl(&lcDouble, lpSettings, 2.25);
        tcSettingsWidget::loadControl(&lcCheck, lpSettings, true);
        tcSettingsWidget::loadControl(&lcEdit, lpSettings, QString());
        tcSettingsWidget::loadControl(&lcData, lpSettings, 1);
        tcSettingsWidget::loadControl(&lcText, lpSettings, QString());
    }
    EXPECT_EQ(lcSpin.value(), 42);
    EXPECT_DOUBLE_EQ(lcDouble.value(), 0.125);
    EXPECT_FALSE(lcCheck.isChecked());
    EXPECT_EQ(lcEdit.text(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(lcData.currentIndex(), 2);
    EXPECT_EQ(lcText.currentIndex(), 0);
}

TEST_F(SettingsPageTest, ComboBoxSelection)
{
    QComboBox lcCombo;
    fillWithData(lcCombo);
    lcCombo.addItem(QStringLiteral("abc"));
    mcPage.setupSettingsWidget(&lcCombo, "mode");
    QSettings lcPlain(mcFile, QSettings::IniFormat);

    // "2" matches item data, "abc" and "zero" match texts, and a value that matches neither clears
    // the selection. "7" shows that a number gets no special treatment when no item carries it.
    const struct { const char* mpStored; int mnIndex; } lvCases[] = { { "2", 2 }, { "abc", 3 }, { "xyz", -1 }, { "7", -1 }, { "zero", 0 } };
    for (const auto& lcCase : lvCases)
    {
        lcPlain.setValue(QStringLiteral("Page/mode"), QString::fromLatin1(lcCase.mpStored));
        // Writes the pending value to disk, where the separate handle from group() can find it.
        lcPlain.sync();
        // Index 1 is not the result of any case, so each expected index, -1 included, must come
        // from the load.
        lcCombo.setCurrentIndex(1);
        tcSettingsWidget::loadControl(&lcCombo, group(), QVariant());
        EXPECT_EQ(lcCombo.currentIndex(), lcCase.mnIndex) << lcCase.mpStored;
    }

    // An item without user data saves its text.
    lcCombo.setCurrentIndex(3);
    tcSettingsWidget::saveControl(&lcCombo, group());
    // sync() also picks up changes made to the file through other handles, here the one that
    // saved.
    lcPlain.sync();
    EXPECT_EQ(lcPlain.value(QStringLiteral("Page/mode")).toString(), QStringLiteral("abc"));
}

TEST_F(SettingsPageTest, NumericItemsWithoutDataReloadTheirItem)
{
    QComboBox lcBaud;
    // The texts look like numbers but the items have no data; "19200" must be found again as a
    // text and not be taken for an index.
    lcBaud.addItems({ QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("115200") });
    mcPage.setupSettingsWidget(&lcBaud, "baud");
    lcBaud.setCurrentIndex(1);
    tcSettingsWidget::saveControl(&lcBaud, group());
    lcBaud.setCurrentIndex(0);
    tcSettingsWidget::loadControl(&lcBaud, group(), QVariant());
    EXPECT_EQ(lcBaud.currentIndex(), 1);

    // Items whose data are the system's enumerations store and find their number.
    QComboBox lcType;
    lcType.addItem(measDataTypeName(tnSystem::eRefractiveIndex), QVariant::fromValue(tnSystem::eRefractiveIndex));
    lcType.addItem(measDataTypeName(tnSystem::eGroupIndex), QVariant::fromValue(tnSystem::eGroupIndex));
    mcPage.setupSettingsWidget(&lcType, "dataType");
    lcType.setCurrentIndex(1);
    tcSettingsWidget::saveControl(&lcType, group());
    // The enumerator is stored as its number, not its name, so changing the enumeration's values
    // would change the meaning of saved files.
    EXPECT_EQ(QSettings(mcFile, QSettings::IniFormat).value(QStringLiteral("Page/dataType")).toString(), QStringLiteral("1"));
    lcType.setCurrentIndex(0);
    tcSettingsWidget::loadControl(&lcType, group(), QVariant());
    EXPECT_EQ(lcType.currentIndex(), 1);
}

TEST_F(SettingsPageTest, UnboundControlsAreLeftAlone)
{
    QSpinBox lcSpin;
    // Control, file and default hold 3, 9 and 5, so the value found afterwards tells where it came
    // from.
    lcSpin.setValue(3);
    QSettings lcPlain(mcFile, QSettings::IniFormat);
    lcPlain.setValue(QStringLiteral("Page/count"), 9);
    lcPlain.sync();
    tcMessageCapture lcCapture;
    tcSettingsWidget::loadControl(&lcSpin, group(), 5);
    EXPECT_EQ(lcSpin.value(), 3);
    EXPECT_TRUE(lcCapture.contains(QStringLiteral(
        "tcSettingsWidget::loadSettings tcSettingsWidget::loadSettings : QSpinBox does not have a settings_key property")))
        << lcCapture.messages().join(QLatin1Char('|')).toStdString();
    // Without a key nothing may be written: the file keeps 9 and does not take the control's 3.
    tcSettingsWidget::saveControl(&lcSpin, group());
    EXPECT_TRUE(lcCapture.contains(QStringLiteral("tcSettingsWidget::saveSettings tcSettingsWidget::saveSettings :")));
    lcPlain.sync();
    EXPECT_EQ(lcPlain.value(QStringLiteral("Page/count")).toInt(), 9);

    EXPECT_EQ(mcPage.name(), QStringLiteral("tcDebugSource"));
    EXPECT_EQ(mcPage.debugLevel(), 0);
    EXPECT_TRUE(mcPage.isEditable());
}
