/*
 * Tests how debug sources get their level, how the registry lists them and which statements a
 * level lets through. The fixture writes a fresh settings file, but sources see it only once a
 * test hands testProvider to the static setSettingsProvider; without it they start at level 0.
 * Sources join the registry when constructed and leave it when destroyed, so the tests steer its
 * content by object lifetime. Provider and registry are shared by the whole process, which is why
 * TearDown takes the provider away again.
 */
#include "tcDebugSource.h"
#include "testHelpers.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    // Kept outside the fixture because testProvider takes no argument and has to find the current
    // test's file by itself.
    QString gcProviderFile;
    tpSettings testProvider() { return getSettings(gcProviderFile); }

    class DebugSourceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(mcDir.isValid());
            gcProviderFile = mcDir.filePath(QStringLiteral("quor.ini"));
            tpSettings lpSettings = getSettings(gcProviderFile);
            lpSettings->setValue(QStringLiteral("CalcEngine/debugLevel"), 2);
            // The word "high" is not a number, so a source named Bad must end at level 0. The
            // entry below, without a group, is the one an empty name reads.
            lpSettings->setValue(QStringLiteral("Bad/debugLevel"), QStringLiteral("high"));
            lpSettings->setValue(QStringLiteral("debugLevel"), 1);
        }
        void TearDown() override { tcDebugSource::setSettingsProvider(nullptr); }
        QTemporaryDir mcDir;
    };

    class tcSample : public tcDebugSource
    {
    public:
        explicit tcSample(const char* apName) : tcDebugSource(apName) {}
        void say(int anLevel, const QString& arText) { QUOR_DEBUG(anLevel) << arText; }
    };
}

TEST_F(DebugSourceTest, LevelComesFromSettingsOnlyWithProvider)
{
    {
        tcDebugSource lcNoProvider("CalcEngine");
        EXPECT_EQ(lcNoProvider.debugLevel(), 0);
    }
    tcDebugSource::setSettingsProvider(&testProvider);
    tcDebugSource lcEngine("CalcEngine");
    tcDebugSource lcUnnamed;
    // A null name becomes an empty one and finds the top-level debugLevel of 1, while the default
    // name tcDebugSource has no entry and gives 0.
    tcDebugSource lcEmpty(nullptr);
    tcDebugSource lcBad("Bad");
    tcDebugSource lcAbsent("Nothing");
    EXPECT_EQ(lcEngine.debugLevel(), 2);
    EXPECT_EQ(lcUnnamed.debugLevel(), 0);
    EXPECT_EQ(lcUnnamed.name(), QStringLiteral("tcDebugSource"));
    EXPECT_EQ(lcEmpty.name(), QString());
    EXPECT_EQ(lcEmpty.debugLevel(), 1);
    EXPECT_EQ(lcBad.debugLevel(), 0);
    EXPECT_EQ(lcAbsent.debugLevel(), 0);
}

TEST_F(DebugSourceTest, RegistryListsNewestFirstAndForgetsDestroyed)
{
    auto lpFirst = std::make_unique<tcDebugSource>("tcMeasurementStep");
    auto lpSecond = std::make_unique<tcDebugSource>("tcMeasurementStep");
    EXPECT_EQ(tcDebugSource::sourceNames().count(QStringLiteral("tcMeasurementStep")), 2);
    QList<tcDebugSource*> lvSources = tcDebugSource::sources(QStringLiteral("tcMeasurementStep"));
    ASSERT_EQ(lvSources.size(), 2);
    EXPECT_EQ(lvSources.at(0), lpSecond.get());
    EXPECT_EQ(lvSources.at(1), lpFirst.get());

    // This leaves lvSources.at(0) dangling, so the list is fetched again before it is used.
    lpSecond.reset();
    lvSources = tcDebugSource::sources(QStringLiteral("tcMeasurementStep"));
    ASSERT_EQ(lvSources.size(), 1);
    EXPECT_EQ(lvSources.at(0), lpFirst.get());
    lpFirst.reset();
    EXPECT_TRUE(tcDebugSource::sources(QStringLiteral("tcMeasurementStep")).isEmpty());
    EXPECT_FALSE(tcDebugSource::sourceNames().contains(QStringLiteral("tcMeasurementStep")));
}

TEST_F(DebugSourceTest, KeysAreAddressesUntilReplaced)
{
    tcDebugSource lcA("K");
    tcDebugSource lcB("K");
    // The default key is the object's address in lowercase hexadecimal without a prefix, which
    // keeps two living sources of one name apart.
    EXPECT_EQ(lcA.key(), QString::number(reinterpret_cast<quintptr>(&lcA), 16));
    EXPECT_NE(lcA.key(), lcB.key());
    EXPECT_EQ(lcA.key(), lcA.key().toLower());
    lcA.setKey(QStringLiteral("three little words"));
    EXPECT_EQ(lcA.key(), QStringLiteral("three_little_words"));

    // The result is the number of sources changed: 1 here, since lcB has another key, and 0 below
    // for a key that no source has.
    EXPECT_EQ(tcDebugSource::setDebugLevel(QStringLiteral("K"), QStringLiteral("three_little_words"), 2), 1);
    EXPECT_EQ(lcA.debugLevel(), 2);
    EXPECT_EQ(lcB.debugLevel(), 0);
    EXPECT_EQ(tcDebugSource::debugLevelOf(QStringLiteral("K"), QStringLiteral("three_little_words")), 2);
    const QList<QPair<QString, int>> lvLevels = tcDebugSource::sourceLevels(QStringLiteral("K"));
    ASSERT_EQ(lvLevels.size(), 2);
    EXPECT_EQ(lvLevels.at(0), qMakePair(lcB.key(), 0));
    EXPECT_EQ(lvLevels.at(1), qMakePair(QStringLiteral("three_little_words"), 2));
    EXPECT_EQ(tcDebugSource::setDebugLevel(QStringLiteral("K"), QStringLiteral("none"), 2), 0);
    // -1 tells a missing source from one whose level is 0.
    EXPECT_EQ(tcDebugSource::debugLevelOf(QStringLiteral("K"), QStringLiteral("none")), -1);
}

// A statement comes out when its level is not above the source's: level 0 drops say(1), level 1
// passes 1 and drops 2, level 2 passes 2. So two of the four calls are captured.
TEST_F(DebugSourceTest, StatementsFollowTheLevel)
{
    tcSample lcSource("Sample");
    tcMessageCapture lcCapture;
    lcSource.say(1, QStringLiteral("silent"));
    lcSource.setDebugLevel(1);
    lcSource.say(1, QStringLiteral("normal"));
    lcSource.say(2, QStringLiteral("verbose"));
    lcSource.setDebugLevel(2);
    lcSource.say(2, QStringLiteral("verbose"));
    const QStringList lvMessages = lcCapture.messages();
    ASSERT_EQ(lvMessages.size(), 2) << lvMessages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lvMessages.at(0), QStringLiteral("[Sample 1] \"normal\""));
    EXPECT_EQ(lvMessages.at(1), QStringLiteral("[Sample 2] \"verbose\""));
}

TEST_F(DebugSourceTest, RegistryIsSafeAcrossThreads)
{
    tcDebugSource::setSettingsProvider(&testProvider);
    std::atomic<bool> lbStop { false };
    std::vector<std::thread> lvThreads;
    for (int t = 0; t < 6; ++t)
    {
        lvThreads.emplace_back([t]() {
            for (int i = 0; i < 200; ++i)
            {
                tcDebugSource lcSource(t % 2 ? "CalcEngine" : "Worker");
                // The space becomes an underscore, so thread 1 makes "k_1", the key the reader
                // sets.
                lcSource.setKey(QStringLiteral("k %1").arg(t));
                (void)lcSource.debugLevel();
            }
        });
    }
    std::thread lcReader([&lbStop]() {
        while (!lbStop.load())
        {
            // A name may have lost its last source by the time setDebugLevel runs. The pointers
            // from sources() are dropped without being followed, as their objects live on other
            // threads' stacks.
            for (const QString& lcName : tcDebugSource::sourceNames())
                tcDebugSource::setDebugLevel(lcName, QStringLiteral("k_1"), 1);
            (void)tcDebugSource::sources(QStringLiteral("Worker"));
        }
    });
    for (std::thread& lcThread : lvThreads)
        lcThread.join();
    // Set after the writers are joined, so that the reader runs against them to the end.
    lbStop.store(true);
    lcReader.join();
    EXPECT_TRUE(tcDebugSource::sources(QStringLiteral("Worker")).isEmpty());
    EXPECT_TRUE(tcDebugSource::sources(QStringLiteral("CalcEngine")).isEmpty());
}
