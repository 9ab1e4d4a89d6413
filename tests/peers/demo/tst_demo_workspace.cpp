// The demo workspace: made once and kept, read back by independent readers, and a
// refractive-index run played back from its recording (the gauge's playback feeding the
// engine, the disabled stage's positions faked as the main window fakes them) gives the
// generator's lens.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "tcCalcEngine.h"
#include "tcCuvetteType.h"
#include "tcDemoWorkspace.h"
#include "tcLensType.h"
#include "tcOTGInterface.h"
#include "tcRecordingPrompt.h"
#include "tcSettings.h"
#include "tcXYCtrlInterface.h"
#include "testWait.h"
#include "tnSystem.h"

namespace
{
// Keeps the global gsSettingsFile as it was before each test and puts it back afterwards, so a
// test may point it at a workspace in its own temporary folder without affecting the tests that
// run later in the same process.
class DemoWorkspaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mcDir.isValid());
        mcSavedSettings = gsSettingsFile;
    }
    void TearDown() override { gsSettingsFile = mcSavedSettings; }

    QTemporaryDir mcDir;
    QString mcSavedSettings;
};
} // namespace

// Runs create() on the same folder twice through two separate objects: writtenFiles() must list
// all five files the first time and, the second time, only the one that was deleted in between.
TEST_F(DemoWorkspaceTest, IsMadeOnceAndKeptAfterwards)
{
    tcDemoWorkspace lcDemo(mcDir.filePath("demo"));
    ASSERT_TRUE(lcDemo.create()) << lcDemo.errorString().toStdString();
    // QStringList compares element by element, so this fixes the order in which the files are
    // reported as well as their names.
    EXPECT_EQ(lcDemo.writtenFiles(),
              QStringList({lcDemo.lensFile(), lcDemo.cuvetteFile(), lcDemo.mappingFile(), lcDemo.playbackFile(),
                           lcDemo.settingsFile()}));
    for (const QString& lcDir : {lcDemo.workRequestFolder(), lcDemo.dataFolder()})
        EXPECT_TRUE(QFileInfo(lcDir).isDir()) << lcDir.toStdString();

    // The user's changes survive the next start; a removed file comes back.
    QSettings(lcDemo.settingsFile(), QSettings::IniFormat).setValue("numAve", 12);
    // The QSettings in the statement above is a temporary: its destructor writes the new value to
    // disk at the end of that statement, so the second workspace object meets a settings file that
    // already holds 12.
    ASSERT_TRUE(QFile::remove(lcDemo.cuvetteFile()));
    tcDemoWorkspace lcAgain(mcDir.filePath("demo"));
    ASSERT_TRUE(lcAgain.create());
    // The settings file now differs from what create() first wrote, yet it must not be listed
    // here: being present is enough for a file to be kept.
    EXPECT_EQ(lcAgain.writtenFiles(), QStringList({lcDemo.cuvetteFile()}));
    EXPECT_EQ(QSettings(lcDemo.settingsFile(), QSettings::IniFormat).value("numAve").toInt(), 12);

    // A folder that cannot be made is reported.
    QFile lcBlocker(mcDir.filePath("file"));
    ASSERT_TRUE(lcBlocker.open(QIODevice::WriteOnly));
    lcBlocker.close();
    // The parent "file" is an ordinary file, so no folder can be made below it whatever the user's
    // rights are; a folder with its permissions removed would not stop a test run as root.
    tcDemoWorkspace lcBad(mcDir.filePath("file/demo"));
    EXPECT_FALSE(lcBad.create());
    EXPECT_FALSE(lcBad.errorString().isEmpty());
}

TEST_F(DemoWorkspaceTest, FilesHoldWhatThePlaybackDemoNeeds)
{
    tcDemoWorkspace lcDemo(mcDir.filePath("demo"));
    ASSERT_TRUE(lcDemo.create());
    QSettings s(lcDemo.settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(s.value("configVersion").toString(), versionString(false));
    EXPECT_EQ(s.value("WorkReqDir").toString(), lcDemo.workRequestFolder());
    EXPECT_EQ(s.value("LogDir").toString(), lcDemo.dataFolder());
    EXPECT_EQ(s.value("lensesFile").toString(), lcDemo.lensFile());
    EXPECT_EQ(s.value("curvettesFile").toString(), lcDemo.cuvetteFile());
    EXPECT_EQ(s.value("playbackFile").toString(), lcDemo.playbackFile());
    for (const char* lpKey : {"xyCtlr/enabled", "otg/enabled", "camera/enabled", "Lighting/enabled", "csTempRec/enabled",
                              "TempCtrlCuvette/enabled", "TempCtrlVial/enabled", "TempCtrlWetCell/enabled"})
    {
        // The key must be present as well as false: value() on a missing key gives an invalid
        // QVariant, whose toBool() is also false, so the second check alone would pass on a
        // settings file without the key.
        ASSERT_TRUE(s.contains(lpKey)) << lpKey;
        EXPECT_FALSE(s.value(lpKey).toBool()) << lpKey;
    }

    // Lens and cuvette types as the program reads them; both positions inside the region.
    const QStringList lcLenses = QSettings(lcDemo.lensFile(), QSettings::IniFormat).childGroups();
    // Each lens type is a group of the ini file, so this also proves that the file holds no other
    // type.
    EXPECT_EQ(lcLenses, QStringList({tcDemoWorkspace::cpLensType}));
    const tcCuvetteType lcCuvette(tcDemoWorkspace::cpCuvetteType, getSettings(lcDemo.cuvetteFile()));
    EXPECT_EQ(lcCuvette.coefficients(), tcDemoWorkspace::lensModel().cuvette);
    // x1 and x2 are the two coordinates of one point, position 1, and not the x values of two
    // positions.
    const QPointF lcHome(QSettings(lcDemo.mappingFile(), QSettings::IniFormat).value("x1").toDouble(),
                         QSettings(lcDemo.mappingFile(), QSettings::IniFormat).value("x2").toDouble());
    EXPECT_EQ(lcHome, tcDemoWorkspace::position1());
    EXPECT_TRUE(lcCuvette.roi().contains(lcHome));
    EXPECT_TRUE(lcCuvette.roi().contains(QPointF(s.value("offCenterX").toDouble(), s.value("offCenterY").toDouble())));
    // beginReadArray() returns the stored size of the array, so three camera offsets are expected.
    EXPECT_EQ(QSettings(lcDemo.mappingFile(), QSettings::IniFormat).beginReadArray("CamOffsets"), 3);

    // The recording: whole entries of the gauge's record file, read with the file's own layout.
    QFile lcFile(lcDemo.playbackFile());
    ASSERT_TRUE(lcFile.open(QIODevice::ReadOnly));
    const QByteArray lcBytes = lcFile.readAll();
    // An entry is a 4-byte magic number, a 4-byte length and then one CLOtgData as it lies in
    // memory: 8 + 8432 = 8440 bytes.
    const int lnEntry = 8 + int(sizeof(CLOtgData));
    // The record is stored as a raw structure, so a changed field or packing would shift each
    // entry after the first. Checking the size here reports that directly instead of as a bad
    // magic number further down.
    ASSERT_EQ(sizeof(CLOtgData), 8432u);
    ASSERT_EQ(lcBytes.size() % lnEntry, 0);
    const int lnRecords = lcBytes.size() / lnEntry;
    EXPECT_EQ(lnRecords, tcDemoWorkspace::recording().size());
    // The lower bound adds both waiting periods to two lots of cnNumAve * cnNumBlock records, so
    // the recording cannot be shortened below what these constants call for.
    EXPECT_GE(lnRecords, tcDemoWorkspace::cnNumWait + tcDemoWorkspace::cnNumWait2
                             + 2 * tcDemoWorkspace::cnNumAve * tcDemoWorkspace::cnNumBlock);
    for (int i = 0; i < lnRecords; ++i)
    {
        const char* p = lcBytes.constData() + qint64(i) * lnEntry;
        quint32 lnMagic = 0;
        qint32 lnLength = 0;
        // Copied out with memcpy because a byte array gives no alignment promise for 32-bit reads;
        // the values are taken in the machine's own byte order.
        std::memcpy(&lnMagic, p, 4);
        std::memcpy(&lnLength, p + 4, 4);
        ASSERT_EQ(lnMagic, 0xFEED0DABu) << i;
        ASSERT_EQ(lnLength, 8432) << i;
    }
}

TEST_F(DemoWorkspaceTest, PlaybackRunGivesTheGeneratorsLens)
{
    tcDemoWorkspace lcDemo(mcDir.filePath("demo"));
    ASSERT_TRUE(lcDemo.create());
    // Has to come before getSettings() is called without a path, and is undone by the fixture's
    // TearDown().
    gsSettingsFile = lcDemo.settingsFile();
    tpSettings s = getSettings();

    // The run context as the main window builds it from the workspace's settings.
    tcCalcEngine lcEngine;
    // The test keeps its own share of the prompt so that it can look at mvAsked after the run: an
    // unattended playback must not ask the operator anything.
    auto lpPrompt = std::make_shared<tcRecordingPrompt>();
    lcEngine.setOperatorPrompt(lpPrompt);
    lcEngine.setLensType(tpLensType(new tcLensType(tcDemoWorkspace::cpLensType, getSettings(s->value("lensesFile").toString()))));
    lcEngine.setCuvetteType(
        tpCuvetteType(new tcCuvetteType(tcDemoWorkspace::cpCuvetteType, getSettings(s->value("curvettesFile").toString()))));
    tpSettings lpMapping = getSettings(s->value("xyMappingFile").toString());
    lcEngine.setPosition1(QPointF(lpMapping->value("x1", 12.0).toDouble(), lpMapping->value("x2", 12.0).toDouble()));
    lcEngine.setPosition2(QPointF(s->value("offCenterX").toDouble(), s->value("offCenterY").toDouble()));
    // The settings count channels from 1 and the engine from 0, so the default of 1 becomes
    // channel 0.
    lcEngine.setChannel(quint8(s->value("otg/channel", 1).toInt() - 1));
    lcEngine.setDataType(tnSystem::eRefractiveIndex);
    lcEngine.setWorkRequestName("DEMO");
    lcEngine.setLensLot("L1");
    lcEngine.setPlaybackMode(true);
    lcEngine.setPlaybackXS(s->value("playbackXS").toDouble());

    // The stage as the settings leave it: disabled, so each move is echoed at once and the
    // arrival is faked 1 ms later at the requested position.
    tcXYCtrlInterface lcStage;
    // loadSettings() is called with the group open, so its keys are relative to "xyCtlr". The
    // group must be closed again, because the later lookups on the same object, such as
    // "playbackFile", use keys from the root.
    s->beginGroup("xyCtlr");
    lcStage.loadSettings(s);
    s->endGroup();
    ASSERT_FALSE(lcStage.isEnabled());
    QPointF lcTarget;
    QList<QPointF> lvMoves;
    // The target is stored before moveTo() because a disabled stage emits its position signal
    // during that call, and the handler of that signal starts the timer that reads the target.
    QObject::connect(&lcEngine, &tcCalcEngine::moveToPosition, &lcEngine, [&](QPointF p) {
        lcTarget = p;
        lvMoves << p;
        lcStage.moveTo(p);
    });
    // The echoed position goes to the engine at once, while the arrival comes later from the event
    // loop. The timer reads lcTarget when it fires, not when it is set, so it reports the most
    // recently requested position.
    QObject::connect(&lcStage, &tcXYCtrlInterface::position, &lcEngine, [&](QPointF p) {
        lcEngine.setCurrentPosition(p);
        QTimer::singleShot(1, &lcEngine, [&]() { lcEngine.setXYPosition(lcTarget); });
    });

    QStringList lvStates;
    QStringList lvAborts;
    QList<tpMeasurement> lvComplete;
    int lnDone = 0;
    QObject::connect(&lcEngine, &tcCalcEngine::newState, [&](QString t) { lvStates << t; });
    QObject::connect(&lcEngine, &tcCalcEngine::abort, [&](QString t) { lvAborts << t; });
    QObject::connect(&lcEngine, &tcCalcEngine::measurementComplete, [&](tpMeasurement m) { lvComplete << m; });
    QObject::connect(&lcEngine, &tcCalcEngine::RIMeasurementComplete, [&]() { ++lnDone; });

    // The gauge's playback feeds the engine as the main window passes records on.
    tcOTGInterface* lpOtg = tcOTGInterface::instance();
    // instance() hands out a shared object that outlives lcEngine, so the connection is kept to be
    // cut by hand after the run; the playback file and speed are reset there for the same reason.
    const QMetaObject::Connection lcFeed =
        QObject::connect(lpOtg, &tcOTGInterface::otg_data_available, &lcEngine, &tcCalcEngine::onNewOtgData);
    lpOtg->setPlaybackFile(s->value("playbackFile").toString());
    ASSERT_TRUE(lpOtg->isPlaybackOpen());
    lpOtg->setPlaybackSpeed(5);
    // The engine is started before the gauge, so it is already running when the first played-back
    // record reaches it.
    lcEngine.start(tcCalcEngine::eCalcRI);
    lpOtg->setSLED(true);
    lpOtg->StartOTG(1, 0);

    // Ends on completion, on an abort, when playback closes its file, or after 120 s. Only the
    // timeout gives false, and that is asserted after the gauge has been stopped and reset, so a
    // timed-out run does not leave the shared gauge playing.
    const bool lbEnded = waitUntil([&] { return lnDone > 0 || !lvAborts.isEmpty() || !lpOtg->isPlaybackOpen(); }, 120000);
    // Let a run that ended with the file see its last records.
    lpOtg->setSLED(false);
    lpOtg->StopOTG();
    lpOtg->closePlaybackFile();
    lpOtg->setPlaybackSpeed(1);
    QObject::disconnect(lcFeed);
    ASSERT_TRUE(lbEnded);

    EXPECT_TRUE(lvAborts.isEmpty()) << lvAborts.join("; ").toStdString();
    EXPECT_TRUE(lpPrompt->mvAsked.isEmpty()) << lpPrompt->mvAsked.join("; ").toStdString();
    EXPECT_EQ(lnDone, 1) << lvStates.join("; ").toStdString();
    // The run visits the first position, the off-centre one, and then the first again; a missing,
    // repeated or reordered move fails here even if the result is right.
    EXPECT_EQ(lvMoves, QList<QPointF>({tcDemoWorkspace::position1(), tcDemoWorkspace::position2(), tcDemoWorkspace::position1()}));
    ASSERT_EQ(lvComplete.size(), 1);
    const tpMeasurement r = lvComplete.first();
    const tcLensModel m = tcDemoWorkspace::lensModel();
    for (double v : {r->salineRI(), r->lensRI(), r->lensCT(), r->pSag()})
        EXPECT_TRUE(std::isfinite(v));
    // Within five standard deviations of the averaged 0.1 um peak noise.
    EXPECT_NEAR(r->salineRI(), m.ns, 3e-5);
    // The lens index is allowed a wider error than the saline index, 5e-4 against 3e-5.
    EXPECT_NEAR(r->lensRI(), m.nl, 5e-4);
    EXPECT_NEAR(r->lensCT(), m.ct, 1e-4);
    EXPECT_NEAR(r->pSag(), m.h, 1e-4);
    std::printf("demo result: Ns %.6f Nl %.6f CT %.6f Psag %.6f\n", r->salineRI(), r->lensRI(), r->lensCT(), r->pSag());
}
