/*
 * Checks tcSettings and the getSettings() accessor against real ini files in a temporary
 * directory. Without a name the accessor opens the file held in the global gsSettingsFile, which
 * the fixture saves before and restores after each test. Many tests write through one settings
 * object, let it go so that its changes reach the disk, and then read back through a second
 * object, a plain QSettings or the raw bytes. The password tests build on the scrambled format: an
 * old entry is planted, checked and found replaced by a salted hash.
 */
#include "tcSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "testHelpers.h"
#include <gtest/gtest.h>

namespace
{
    // GoogleTest builds a new fixture object for each test, so every test starts with an empty
    // directory of its own.
    class SettingsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(mcDir.isValid());
            // Has to be read before a test body changes the global, because TearDown() writes this
            // copy back.
            mcSavedFile = gsSettingsFile;
            mcFile = mcDir.filePath(QStringLiteral("quor.ini"));
        }
        void TearDown() override { gsSettingsFile = mcSavedFile; }

        // Reads the bytes on disk, past any state QSettings holds in memory. A file that cannot be
        // opened gives an empty array, on which a negative contains() check passes, so pair such a
        // check with a positive one.
        QByteArray rawFile() const
        {
            QFile lcFile(mcFile);
            return lcFile.open(QIODevice::ReadOnly) ? lcFile.readAll() : QByteArray();
        }

        QTemporaryDir mcDir;
        QString mcFile;
        QString mcSavedFile;
    };
}

TEST_F(SettingsTest, AccessorUsesProgramFileOrNamedFile)
{
    gsSettingsFile = mcFile;
    tpSettings lpA = getSettings();
    tpSettings lpB = getSettings();
    ASSERT_TRUE(lpA && lpB);
    // Two calls give two objects, yet Qt shares the data of one file between QSettings objects in
    // a process, which is how lpB sees the 42 below.
    EXPECT_NE(lpA.data(), lpB.data());
    EXPECT_EQ(lpA->fileName(), mcFile);
    EXPECT_EQ(lpA->format(), QSettings::IniFormat);

    lpA->setValue(QStringLiteral("Group/key"), 42);
    // rawFile() reads the disk, so the pending change must be written out first.
    lpA->sync();
    EXPECT_EQ(lpB->value(QStringLiteral("Group/key")).toInt(), 42);
    EXPECT_TRUE(rawFile().contains("[Group]\nkey=42"));

    const QString lcOther = mcDir.filePath(QStringLiteral("lenses.ini"));
    // A named file wins over gsSettingsFile, which still holds mcFile here.
    EXPECT_EQ(getSettings(lcOther)->fileName(), lcOther);
    EXPECT_EQ(tcSettings::getSettings(lcOther)->fileName(), lcOther);
}

TEST_F(SettingsTest, EmptyProgramFileOpensSystemScopeLocation)
{
    gsSettingsFile.clear();
    tpSettings lpSettings = getSettings();
    EXPECT_EQ(lpSettings->scope(), QSettings::SystemScope);
    EXPECT_EQ(lpSettings->organizationName(), QStringLiteral("Varno"));
    // testMain.cpp sets this name to "foundation_tests", which the file name expected below
    // depends on.
    EXPECT_EQ(lpSettings->applicationName(), QCoreApplication::applicationName());
    EXPECT_TRUE(lpSettings->fileName().endsWith(QStringLiteral("/Varno/foundation_tests.ini"))) << lpSettings->fileName().toStdString();
}

TEST_F(SettingsTest, GroupAndCameraValues)
{
    tpSettings lpSettings = getSettings(mcFile);
    // The file has no such key yet, so both calls hand back the default 5. After the single write
    // to "camera/x" both give 7, as cameraValue() reads the same key as groupValue() with
    // "camera".
    EXPECT_EQ(lpSettings->groupValue(QStringLiteral("camera"), QStringLiteral("x"), 5).toInt(), 5);
    EXPECT_EQ(lpSettings->cameraValue(QStringLiteral("x"), 5).toInt(), 5);
    lpSettings->setValue(QStringLiteral("camera/x"), 7);
    lpSettings->sync();
    tpSettings lpOther = getSettings(mcFile);
    EXPECT_EQ(lpOther->groupValue(QStringLiteral("camera"), QStringLiteral("x"), 5).toInt(), 7);
    EXPECT_EQ(lpOther->cameraValue(QStringLiteral("x"), 5).toInt(), 7);
    // With neither an entry nor a default the result is an invalid QVariant, which a caller can
    // tell from a stored value.
    EXPECT_FALSE(lpOther->groupValue(QStringLiteral("other"), QStringLiteral("x")).isValid());
}

TEST_F(SettingsTest, ScrambledValueHasKnownBytesAndRoundTrips)
{
    {
        // The block ends the life of this object, and its destructor writes the changes before the
        // readers below open the file.
        tpSettings lpSettings = getSettings(mcFile);
        lpSettings->setEncodedValue(QStringLiteral("Password"), QStringLiteral("abc"));
        lpSettings->setEncodedValue(QStringLiteral("latin"), QString::fromUtf8("\xc3\xa9t\xc3\xa9 1"));
        // The literal is split because "\xac" followed directly by b would be read as one longer
        // hex escape. The euro sign lies outside Latin-1 and comes back as "?" below, while the
        // accented letters above survive.
        lpSettings->setEncodedValue(QStringLiteral("other"), QString::fromUtf8("a\xe2\x82\xac" "b"));
    }
    // An independent reader sees the stored bytes.
    QSettings lcPlain(mcFile, QSettings::IniFormat);
    // Pins the stored form itself. A changed scrambling that still round-trips would pass the
    // checks below but could no longer read existing files.
    EXPECT_EQ(lcPlain.value(QStringLiteral("Password")).toByteArray(), QByteArray::fromHex("9575a4a6"));

    tpSettings lpSettings = getSettings(mcFile);
    EXPECT_EQ(lpSettings->encodedValue(QStringLiteral("Password")), QStringLiteral("abc"));
    EXPECT_EQ(lpSettings->encodedValue(QStringLiteral("latin")), QString::fromUtf8("\xc3\xa9t\xc3\xa9 1"));
    EXPECT_EQ(lpSettings->encodedValue(QStringLiteral("other")), QStringLiteral("a?b"));
    EXPECT_EQ(lpSettings->encodedValue(QStringLiteral("absent")), QString());
}

TEST_F(SettingsTest, PasswordIsStoredAsSaltedHash)
{
    {
        tpSettings lpSettings = getSettings(mcFile);
        EXPECT_FALSE(lpSettings->hasPassword(QStringLiteral("Password")));
        // A missing entry is not the same as an empty password: the empty candidate must be
        // refused.
        EXPECT_FALSE(lpSettings->checkPassword(QStringLiteral("Password"), QString()));
        lpSettings->setPassword(QStringLiteral("Password"), QStringLiteral("s3cret"));
    }
    const QByteArray lcRaw = rawFile();
    EXPECT_FALSE(lcRaw.contains("s3cret"));
    EXPECT_FALSE(lcRaw.contains(tcSettings::scramble(QStringLiteral("s3cret"))));
    // The leading line break is met by the group header QSettings writes first. The quotes are
    // optional because QSettings adds them around values holding "=". The 44 base64 characters
    // carry the 32 bytes of a SHA-256 result.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nPassword=\"?pbkdf2-sha256\\$100000\\$[A-Za-z0-9+/=]{24}\\$[A-Za-z0-9+/=]{44}\"?\n"))
                    .match(QString::fromLatin1(lcRaw)).hasMatch()) << lcRaw.toStdString();

    tpSettings lpSettings = getSettings(mcFile);
    EXPECT_TRUE(lpSettings->hasPassword(QStringLiteral("Password")));
    EXPECT_TRUE(lpSettings->checkPassword(QStringLiteral("Password"), QStringLiteral("s3cret")));
    // Differs from the saved password only in the case of the last letter.
    EXPECT_FALSE(lpSettings->checkPassword(QStringLiteral("Password"), QStringLiteral("s3creT")));
    EXPECT_FALSE(lpSettings->checkPassword(QStringLiteral("Password"), QString()));
    // The hash is never handed back as text.
    EXPECT_EQ(lpSettings->encodedValue(QStringLiteral("Password")), QString());

    // Two saves of one password differ by their salt.
    const QString lcFirst = lpSettings->value(QStringLiteral("Password")).toString();
    lpSettings->setPassword(QStringLiteral("Password"), QStringLiteral("s3cret"));
    EXPECT_NE(lpSettings->value(QStringLiteral("Password")).toString(), lcFirst);
    EXPECT_TRUE(lpSettings->checkPassword(QStringLiteral("Password"), QStringLiteral("s3cret")));
}

TEST_F(SettingsTest, LegacyScrambledPasswordIsAcceptedAndReplaced)
{
    {
        // A plain QSettings plants the old format, with the bytes that the scrambling test expects
        // for "abc".
        QSettings lcPlain(mcFile, QSettings::IniFormat);
        lcPlain.setValue(QStringLiteral("Password"), QByteArray::fromHex("9575a4a6"));
    }
    {
        tpSettings lpSettings = getSettings(mcFile);
        EXPECT_TRUE(lpSettings->hasPassword(QStringLiteral("Password")));
        EXPECT_FALSE(lpSettings->checkPassword(QStringLiteral("Password"), QStringLiteral("abd")));
        // A correct beginning is not enough; the whole password has to match.
        EXPECT_FALSE(lpSettings->checkPassword(QStringLiteral("Password"), QStringLiteral("ab")));
    }
    // Refused candidates must leave the old entry alone, otherwise a wrong password could become
    // the stored one.
    EXPECT_TRUE(rawFile().contains("@ByteArray("));
    {
        tpSettings lpSettings = getSettings(mcFile);
        // The first successful check converts the entry to a hash, and the end of the block brings
        // it to disk.
        EXPECT_TRUE(lpSettings->checkPassword(QStringLiteral("Password"), QStringLiteral("abc")));
    }
    const QByteArray lcRaw = rawFile();
    EXPECT_FALSE(lcRaw.contains("@ByteArray(")) << lcRaw.toStdString();
    EXPECT_TRUE(lcRaw.contains("pbkdf2-sha256$"));
    tpSettings lpSettings = getSettings(mcFile);
    EXPECT_TRUE(lpSettings->checkPassword(QStringLiteral("Password"), QStringLiteral("abc")));
    EXPECT_FALSE(lpSettings->checkPassword(QStringLiteral("Password"), QStringLiteral("abd")));
}

TEST(SettingsHash, Pbkdf2MatchesPublishedVectors)
{
    // PBKDF2-HMAC-SHA256, password "password", salt "salt".
    const struct { int mnIterations; const char* mpHex; } lvCases[] = {
        { 1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b" },
        { 2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43" },
        { 4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a" },
    };
    for (const auto& lcCase : lvCases)
    {
        // Salt and iteration count are passed in, which makes the result repeatable; setPassword()
        // picks a new salt each time.
        const QString lcStored = tcSettings::hashPassword(QStringLiteral("password"), QByteArray("salt"), lcCase.mnIterations);
        const QStringList lcParts = lcStored.split(QLatin1Char('$'));
        // Must stop the test here, since at(3) below needs all four parts: scheme, iterations,
        // salt and hash.
        ASSERT_EQ(lcParts.size(), 4);
        EXPECT_EQ(QByteArray::fromBase64(lcParts.at(3).toLatin1()).toHex(), QByteArray(lcCase.mpHex)) << lcCase.mnIterations;
        EXPECT_TRUE(tcSettings::verifyPasswordHash(lcStored, QStringLiteral("password")));
        EXPECT_FALSE(tcSettings::verifyPasswordHash(lcStored, QStringLiteral("Password")));
    }
    // Zero iterations and text without separators are both refused with false.
    EXPECT_FALSE(tcSettings::verifyPasswordHash(QStringLiteral("pbkdf2-sha256$0$c2FsdA==$AAAA"), QStringLiteral("x")));
    EXPECT_FALSE(tcSettings::verifyPasswordHash(QStringLiteral("garbage"), QStringLiteral("x")));
}

TEST_F(SettingsTest, DefaultFileAndRelativePaths)
{
    const QByteArray lcSavedPublic = qgetenv("PUBLIC");
    const QByteArray lcSavedHome = qgetenv("HOME");
    // Kept apart because qgetenv() gives an empty array both for an unset variable and for an
    // empty one.
    const bool lbHadPublic = qEnvironmentVariableIsSet("PUBLIC");

    qputenv("PUBLIC", mcDir.filePath(QStringLiteral("public")).toUtf8());
    const QString lcPublicFile = mcDir.filePath(QStringLiteral("public/Documents/Varno/quor/quor.ini"));
    EXPECT_EQ(tcSettings::defaultSettingsFile(), lcPublicFile);
    // Asking for the default file also creates its directory, including the missing "public"
    // level.
    EXPECT_TRUE(QDir(mcDir.filePath(QStringLiteral("public/Documents/Varno/quor"))).exists());

    qunsetenv("PUBLIC");
    qputenv("HOME", mcDir.filePath(QStringLiteral("home")).toUtf8());
    // PUBLIC is unset now, so the default moves below HOME. Called without an argument,
    // setSettingsFile() stores that default in gsSettingsFile as well as returning it.
    EXPECT_EQ(tcSettings::setSettingsFile(), mcDir.filePath(QStringLiteral("home/Documents/Varno/quor/quor.ini")));
    EXPECT_EQ(gsSettingsFile, mcDir.filePath(QStringLiteral("home/Documents/Varno/quor/quor.ini")));
    EXPECT_EQ(tcSettings::setSettingsFile(mcFile), mcFile);
    EXPECT_EQ(getSettings()->fileName(), mcFile);

    // If PUBLIC was not set at the start, it simply stays unset from above.
    if (lbHadPublic)
        qputenv("PUBLIC", lcSavedPublic);
    qputenv("HOME", lcSavedHome);

    tpSettings lpSettings = getSettings(mcFile);
    // Relative names are resolved against the directory of the ini file and not the working
    // directory. "sub/.." is folded away although "sub" does not exist, while absolute and empty
    // paths come back unchanged.
    EXPECT_EQ(lpSettings->resolvePath(QStringLiteral("lenses.ini")), mcDir.filePath(QStringLiteral("lenses.ini")));
    EXPECT_EQ(lpSettings->resolvePath(QStringLiteral("sub/../cuv.ini")), mcDir.filePath(QStringLiteral("cuv.ini")));
    EXPECT_EQ(lpSettings->resolvePath(QStringLiteral("/etc/x.ini")), QStringLiteral("/etc/x.ini"));
    EXPECT_EQ(lpSettings->resolvePath(QString()), QString());
}

TEST_F(SettingsTest, MissingFileReadsAsDefaults)
{
    tpSettings lpSettings = getSettings(mcDir.filePath(QStringLiteral("none/missing.ini")));
    EXPECT_EQ(lpSettings->value(QStringLiteral("a"), 3).toInt(), 3);
    // A missing directory and file count as an empty store, not as a read error.
    EXPECT_EQ(lpSettings->status(), QSettings::NoError);
}
