/*
 * Opens ini files through QSettings and adds path lookup and password storage.
 * tcSettings::getSettings picks the file: a given name, else gsSettingsFile, else the system-scope
 * file of the constructor without arguments. setPassword stores a hash text; checkPassword also
 * takes the older scrambled form and rewrites it as a hash on a match. setSettingsFile fills the
 * shared gsSettingsFile, so it has to run before the first getSettings call without a name.
 */
#include "tcSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <openssl/evp.h>

QString gsSettingsFile;

namespace
{
    const char* const cpHashTag = "pbkdf2-sha256";
    const int cnHashIterations = 100000;
    const int cnSaltBytes = 16;
    // Must equal the length pbkdf2Sha256 returns, as verifyPasswordHash refuses a stored hash of
    // another length.
    const int cnHashBytes = 32;

    // Its own inverse, so scramble and unscramble share it: 0x41 becomes 0x14, and swapping again
    // gives 0x41.
    QByteArray swapNibbles(const QByteArray& arBytes)
    {
        QByteArray lcOut(arBytes.size(), '\0');
        for (int i = 0; i < arBytes.size(); ++i)
        {
            const quint8 lnByte = static_cast<quint8>(arBytes.at(i));
            lcOut[i] = static_cast<char>(static_cast<quint8>((lnByte >> 4) | (lnByte << 4)));
        }
        return lcOut;
    }

    // PBKDF2 with HMAC-SHA256, one output block (32 bytes), from the system's crypto library.
    // An empty result means the library refused (it never does for these sizes).
    QByteArray pbkdf2Sha256(const QByteArray& arPassword, const QByteArray& arSalt, int anIterations)
    {
        QByteArray lcOut(32, '\0');
        const int lnOk = PKCS5_PBKDF2_HMAC(arPassword.constData(), arPassword.size(),
                                           reinterpret_cast<const unsigned char*>(arSalt.constData()), arSalt.size(),
                                           anIterations, EVP_sha256(), lcOut.size(),
                                           reinterpret_cast<unsigned char*>(lcOut.data()));
        return lnOk == 1 ? lcOut : QByteArray();
    }

    // Collects the differences of all bytes instead of stopping at the first, so the time taken
    // does not tell how many leading bytes match. Only a different length ends it early.
    bool constantTimeEqual(const QByteArray& arA, const QByteArray& arB)
    {
        if (arA.size() != arB.size())
            return false;
        unsigned char lnDiff = 0;
        for (int i = 0; i < arA.size(); ++i)
            lnDiff |= static_cast<unsigned char>(arA.at(i) ^ arB.at(i));
        return lnDiff == 0;
    }

    // setEncodedValue saves a QByteArray, which QSettings reads back as one, so the type test
    // already keeps that form apart from the hash text.
    bool isHashForm(const QVariant& arValue)
    {
        return arValue.type() == QVariant::String && arValue.toString().startsWith(QLatin1String(cpHashTag) + QLatin1Char('$'));
    }
}

tcSettings::tcSettings()
    : QSettings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Varno"), QCoreApplication::applicationName())
{
}

tcSettings::tcSettings(const QString& arFileName)
    : QSettings(arFileName, QSettings::IniFormat)
{
}

// Each call makes a new object with its own open group. Objects on one file in this process share
// QSettings' cached contents, so a value set through one is seen by the others.
tpSettings tcSettings::getSettings(const QString& arFileName)
{
    QString lcName = arFileName.isEmpty() ? gsSettingsFile : arFileName;
    if (lcName.isEmpty())
        return tpSettings(new tcSettings());
    return tpSettings(new tcSettings(lcName));
}

tpSettings getSettings()
{
    return tcSettings::getSettings(QString());
}

tpSettings getSettings(const QString& arFileName)
{
    return tcSettings::getSettings(arFileName);
}

QVariant tcSettings::groupValue(const QString& arGroup, const QString& arKey, const QVariant& arDefault) const
{
    return value(arGroup + QLatin1Char('/') + arKey, arDefault);
}

QVariant tcSettings::cameraValue(const QString& arKey, const QVariant& arDefault) const
{
    return groupValue(QStringLiteral("camera"), arKey, arDefault);
}

// "A" becomes base64 "QQ" without its padding, bytes 0x51 0x51, and is stored as 0x15 0x15.
// Characters outside Latin-1 are lost in toLatin1.
QByteArray tcSettings::scramble(const QString& arText)
{
    return swapNibbles(arText.toLatin1().toBase64(QByteArray::OmitTrailingEquals));
}

QString tcSettings::unscramble(const QByteArray& arStored)
{
    return QString::fromLatin1(QByteArray::fromBase64(swapNibbles(arStored)));
}

QString tcSettings::encodedValue(const QString& arKey) const
{
    const QVariant lcValue = value(arKey);
    // A hash cannot be turned back into text, so it gives an empty result rather than decoded
    // noise.
    if (!lcValue.isValid() || isHashForm(lcValue))
        return QString();
    return unscramble(lcValue.toByteArray());
}

void tcSettings::setEncodedValue(const QString& arKey, const QString& arText)
{
    setValue(arKey, scramble(arText));
}

// The count and salt are stored beside the hash, so verifyPasswordHash can repeat the calculation
// even after cnHashIterations changes. '$' can part the fields because base64 does not use it.
QString tcSettings::hashPassword(const QString& arPassword, const QByteArray& arSalt, int anIterations)
{
    const QByteArray lcHash = pbkdf2Sha256(arPassword.toUtf8(), arSalt, anIterations);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(cpHashTag))
        .arg(anIterations)
        .arg(QString::fromLatin1(arSalt.toBase64()))
        .arg(QString::fromLatin1(lcHash.toBase64()));
}

bool tcSettings::verifyPasswordHash(const QString& arStored, const QString& arPassword)
{
    const QStringList lcParts = arStored.split(QLatin1Char('$'));
    if (lcParts.size() != 4 || lcParts.at(0) != QLatin1String(cpHashTag))
        return false;
    bool lbOk = false;
    const int lnIterations = lcParts.at(1).toInt(&lbOk);
    // The upper limit keeps a damaged count from holding the caller in a very long calculation.
    if (!lbOk || lnIterations < 1 || lnIterations > 10000000)
        return false;
    const QByteArray lcSalt = QByteArray::fromBase64(lcParts.at(2).toLatin1());
    const QByteArray lcHash = QByteArray::fromBase64(lcParts.at(3).toLatin1());
    if (lcSalt.isEmpty() || lcHash.size() != cnHashBytes)
        return false;
    // If the library refuses, its empty result differs in length from the 32 stored bytes and the
    // check fails.
    return constantTimeEqual(pbkdf2Sha256(arPassword.toUtf8(), lcSalt, lnIterations), lcHash);
}

void tcSettings::setPassword(const QString& arKey, const QString& arPassword)
{
    if (arPassword.isEmpty())
    {
        remove(arKey);
        return;
    }
    QByteArray lcSalt(cnSaltBytes, '\0');
    QRandomGenerator* lpRandom = QRandomGenerator::system();
    for (int i = 0; i < cnSaltBytes; ++i)
        lcSalt[i] = static_cast<char>(lpRandom->bounded(256));
    setValue(arKey, hashPassword(arPassword, lcSalt, cnHashIterations));
}

bool tcSettings::checkPassword(const QString& arKey, const QString& arPassword)
{
    const QVariant lcValue = value(arKey);
    if (!lcValue.isValid())
        return false;
    if (isHashForm(lcValue))
        return verifyPasswordHash(lcValue.toString(), arPassword);
    // The scrambled form of older files: accept it once and replace it with the hash.
    const QString lcLegacy = unscramble(lcValue.toByteArray());
    // Without this, an empty stored text would match an empty password.
    if (lcLegacy.isEmpty())
        return false;
    const QByteArray lcGiven = arPassword.toLatin1();
    // toLatin1 replaces characters it cannot hold, so "€" could pass for "?"; the round trip back
    // to the typed text rules that out.
    const bool lbMatch = QString::fromLatin1(lcGiven) == arPassword && constantTimeEqual(lcLegacy.toLatin1(), lcGiven);
    if (lbMatch)
        setPassword(arKey, arPassword);
    return lbMatch;
}

bool tcSettings::hasPassword(const QString& arKey) const
{
    const QVariant lcValue = value(arKey);
    if (!lcValue.isValid())
        return false;
    if (isHashForm(lcValue))
        return true;
    return !unscramble(lcValue.toByteArray()).isEmpty();
}

QString tcSettings::resolvePath(const QString& arPath) const
{
    // An empty path stays empty, so an unset folder does not turn into the ini file's folder.
    if (arPath.isEmpty() || QDir::isAbsolutePath(arPath))
        return arPath;
    return QDir::cleanPath(QFileInfo(fileName()).absolutePath() + QLatin1Char('/') + arPath);
}

QString tcSettings::folderValue(const QString& arKey) const
{
    return resolvePath(value(arKey).toString());
}

QString tcSettings::defaultSettingsFile()
{
    QString lcBase = qEnvironmentVariable("PUBLIC");
    if (lcBase.isEmpty())
        lcBase = QDir::homePath();
    const QString lcFolder = lcBase + QStringLiteral("/Documents/Varno/quor");
    // A failure is only logged; the file name is returned all the same.
    if (!QDir().mkpath(lcFolder))
        qWarning() << "tcSettings::defaultSettingsFile: cannot create" << lcFolder;
    return lcFolder + QStringLiteral("/quor.ini");
}

QString tcSettings::setSettingsFile(const QString& arFileName)
{
    gsSettingsFile = arFileName.isEmpty() ? defaultSettingsFile() : arFileName;
    return gsSettingsFile;
}
