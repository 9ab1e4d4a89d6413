// The settings dialog opened from the running program's Settings entry, with the simulated
// gauge and lighting controller connected: each changed group is applied while Close runs,
// the gauge moves to the port just saved, the lighting interface is made again while the
// dialog's page still shows the old one, and a changed application mode asks for a restart.
// The binary runs in a network namespace of its own (the lighting controller's fixed port on
// loopback is ours).
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "Ui_tcSettingsDlg.h"
#include "panelsTestSupport.h"
#include "programStartRig.h"
#include "tcCalcEngine.h"
#include "tcIndicator.h"
#include "tcLightingIface.h"
#include "tcLightingWidget.h"
#include "tcMainWindow.h"
#include "tcMainWindowForm.h"
#include "tcOTGInterface.h"
#include "tcProgram.h"
#include "tcSettingsDlg.h"
#include "tcSimGardasoft.h"
#include "tcSimGauge.h"
#include "tcSplashScreen.h"
#include "tnStartup.h"

namespace
{
void setIniValue(const QString& arFile, const QString& arKey, const QVariant& arValue)
{
    QSettings lcIni(arFile, QSettings::IniFormat);
    lcIni.setValue(arKey, arValue);
}

QVariant iniValue(const QString& arFile, const QString& arKey)
{
    QSettings lcIni(arFile, QSettings::IniFormat);
    return lcIni.value(arKey);
}

// The program started on quiet settings (every device off) in its temporary folder; tests
// switch on the devices they need before start().
class SettingsSession : public tcProgramStartFixture
{
protected:
    void SetUp() override
    {
        tcProgramStartFixture::SetUp();
        if (HasFatalFailure())
            return;
        msIni = path("quor.ini");
        prepareQuietSettings(msIni);
    }

    tcMainWindow* start() { return tcProgramStartFixture::start({ "-internal", "-inifile", msIni }); }

    QString msIni;
};
} // namespace

TEST_F(SettingsSession, SavedWhileDevicesAreConnectedEachGroupIsAppliedAsCloseRuns)
{
    tcSimGauge lcGaugeA;
    ASSERT_TRUE(lcGaugeA.start(0, "127.0.0.1"));
    tcSimGauge lcGaugeB;
    ASSERT_TRUE(lcGaugeB.start(0, "127.0.0.1"));
    tcSimGardasoft lcLighting;
    ASSERT_TRUE(lcLighting.listen(30313));
    setIniValue(msIni, "otg/enabled", true);
    setIniValue(msIni, "otg/address", "127.0.0.1");
    setIniValue(msIni, "otg/port", lcGaugeA.port());
    setIniValue(msIni, "Lighting/enabled", true);
    setIniValue(msIni, "Lighting/Controller", "Gardasoft");
    setIniValue(msIni, "LightingGardasoft/IP", "127.0.0.1");

    tcMainWindow* lpWindow = start();
    ASSERT_TRUE(lpWindow);
    tcMainWindowParts& lrParts = lpWindow->parts();
    ASSERT_TRUE(waitUntil([&] { return lrParts.mpOTG->isConnected(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return lrParts.mpLighting && lrParts.mpLighting->isConnected(); }, 10000));
    QPointer<tcLightingIface> lpOldLighting = lrParts.mpLighting.data();
    QStringList mvAttempts;
    QObject lcListener;   // the process-wide gauge interface outlives this test
    QObject::connect(lrParts.mpOTG, &tcOTGInterface::debug, &lcListener, [&mvAttempts](const QString& arText) { mvAttempts << arText; });

    // In the dialog: the gauge's port, a lighting key and the gain; then Close.
    bool lbOldAliveDuringClose = false;
    bool lbPageSawOld = false;
    QStringList lvAppliedGain;
    tcModalDriver lcDriver;
    lcDriver.then([&](QWidget* apWidget) {
        auto* lpDialog = qobject_cast<tcSettingsDlg*>(apWidget);
        if (!lpDialog)
            return;
        Ui_tcSettingsDlg* lpUi = lpDialog->form();
        lpUi->spinBoxOTGPort->setValue(lcGaugeB.port());
        lpUi->doubleSpinBoxOTGGain->setValue(22.0);
        emit lpDialog->lightingPage()->lineEdit_gardasoftIPaddr->editingFinished();
        QObject::connect(lpDialog, &tcSettingsDlg::sig_lightSettingsChanged, [&, lpDialog] {
            // The window has made its new interface; the old one goes once Close is over.
            lbOldAliveDuringClose = !lpOldLighting.isNull() && lrParts.mpLighting.data() != lpOldLighting.data();
            lbPageSawOld = lpDialog->lightingPage()->lightingInterface() == lpOldLighting.data();
        });
        QObject::connect(lpDialog, &tcSettingsDlg::sig_otgSettingsChanged, [&] {
            lvAppliedGain << getSettings()->value("otg/gain").toString();
        });
        lpUi->pushButtonClose->click();
    });
    lpWindow->form().actionSettings->trigger();
    EXPECT_EQ(lcDriver.seen().size(), 1) << lcDriver.seen().size();

    EXPECT_TRUE(lbOldAliveDuringClose);
    EXPECT_TRUE(lbPageSawOld);
    EXPECT_EQ(lvAppliedGain, QStringList({ "22" }));
    EXPECT_TRUE(waitUntil([&] { return lpOldLighting.isNull(); }));
    EXPECT_TRUE(waitUntil([&] { return lrParts.mpLighting && lrParts.mpLighting->isConnected(); }, 10000));
    // A new connection attempt to the port just saved, told on the status light.
    // (It may wait for the first connection attempt, still under way, to end.)
    EXPECT_TRUE(waitUntil([&] { return mvAttempts.contains(QString("Connecting to 127.0.0.1 / %1").arg(lcGaugeB.port())); }, 10000))
        << mvAttempts.join(" | ").toStdString();
    // (Followed by the attempt's number from the second attempt on.)
    EXPECT_TRUE(lrParts.mpIndOTG->toolTip().startsWith(QString("Connecting to OTG... 127.0.0.1:%1 [ch 1]").arg(lcGaugeB.port())))
        << lrParts.mpIndOTG->toolTip().toStdString();
    // The gauge interface leaves the old gauge for the new one.
    EXPECT_TRUE(waitUntil([&] { return lcGaugeB.connections() == 1 && lrParts.mpOTG->isConnected(); }, 30000));
    EXPECT_EQ(lcGaugeA.connections(), 1);
}

TEST_F(SettingsSession, SavingTheSameGaugeAddressAgainKeepsTheConnection)
{
    tcSimGauge lcGauge;
    ASSERT_TRUE(lcGauge.start(0, "127.0.0.1"));
    setIniValue(msIni, "otg/enabled", true);
    setIniValue(msIni, "otg/address", "127.0.0.1");
    setIniValue(msIni, "otg/port", lcGauge.port());
    tcMainWindow* lpWindow = start();
    ASSERT_TRUE(lpWindow);
    ASSERT_TRUE(waitUntil([&] { return lpWindow->parts().mpOTG->isConnected() && lcGauge.connections() == 1; }, 10000));
    // The gauge takes commands once it has sent its unit information.
    ASSERT_TRUE(waitUntil([&] { return lpWindow->parts().mpOTG->isGaugeReady(); }, 10000));
    // No gain stored: the laser and stream switched on send the dialog's default, 1.0 (as gain / 11).
    lpWindow->startOTG(true);
    EXPECT_TRUE(waitUntil([&] { return std::abs(lcGauge.channelGain(0) - 1.0f / 11.0f) < 1e-6f; }, 10000)) << lcGauge.channelGain(0);
    QStringList lvAttempts;
    QObject lcListener;   // the process-wide gauge interface outlives this test
    QObject::connect(lpWindow->parts().mpOTG, &tcOTGInterface::debug, &lcListener, [&lvAttempts](const QString& arText) { lvAttempts << arText; });

    tcModalDriver lcDriver;
    lcDriver.then([](QWidget* apWidget) {
        if (auto* lpDialog = qobject_cast<tcSettingsDlg*>(apWidget))
        {
            lpDialog->form()->spinBoxOTGChannel->setValue(2);
            lpDialog->form()->spinBoxOTGChannel->setValue(1);   // marks the group; address and port unchanged
            lpDialog->form()->pushButtonClose->click();
        }
    });
    lpWindow->form().actionSettings->trigger();
    EXPECT_EQ(lpWindow->parts().mpIndOTG->toolTip(), QString("Connecting to OTG... 127.0.0.1:%1 [ch 1]").arg(lcGauge.port()));
    EXPECT_DOUBLE_EQ(iniValue(msIni, "otg/gain").toDouble(), 1.0);
    EXPECT_TRUE(lvAttempts.filter("Connecting to").isEmpty()) << lvAttempts.join(" | ").toStdString();
    EXPECT_TRUE(lpWindow->parts().mpOTG->isConnected());
    EXPECT_EQ(lcGauge.connections(), 1);
}

TEST_F(SettingsSession, AChangedApplicationModeAsksForARestartAndChangesNothingNow)
{
    tcMainWindow* lpWindow = start();
    ASSERT_TRUE(lpWindow);
    tcModalDriver lcDriver;
    lcDriver.then([](QWidget* apWidget) {
        auto* lpDialog = qobject_cast<tcSettingsDlg*>(apWidget);
        if (!lpDialog)
            return;
        tcModalDriver lcInner;                    // the question opens inside this handler
        lcInner.thenButton(QMessageBox::Yes);
        lpDialog->form()->comboBoxAppMode->setCurrentIndex(1);
        lpDialog->form()->pushButtonClose->click();
    });
    lcDriver.thenButton(QMessageBox::Ok);        // the restart box
    lpWindow->form().actionSettings->trigger();
    ASSERT_TRUE(waitUntil([&] { return lcDriver.seen().size() >= 2; }));
    EXPECT_EQ(lcDriver.seen().at(1).msText, "You have changed the main application mode.\nYou must exit and restart the application!");
    EXPECT_EQ(iniValue(msIni, "appMode").toInt(), 1);
    EXPECT_EQ(gnAppMode, 0);
}
