#ifndef TCSETTINGS_H
#define TCSETTINGS_H

#include <QSettings>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

class tcSettings;
typedef QSharedPointer<tcSettings> tpSettings;

// The program-wide settings file; set once by main before anything reads settings.
extern QString gsSettingsFile;

// QSettings in ini format on the program's settings file (or any other ini file).
class tcSettings : public QSettings
{
public:
    tcSettings();
    explicit tcSettings(const QString& arFileName);

    static tpSettings getSettings(const QString& arFileName);

    QVariant groupValue(const QString& arGroup, const QString& arKey, const QVariant& arDefault = QVariant()) const;
    QVariant cameraValue(const QString& arKey, const QVariant& arDefault = QVariant()) const;

    // Reversible scrambled text form of older settings files (read for migration only).
    QString encodedValue(const QString& arKey) const;
    void setEncodedValue(const QString& arKey, const QString& arText);

    // Passwords: stored as a salted, iterated hash (PBKDF2-HMAC-SHA256).
    void setPassword(const QString& arKey, const QString& arPassword);
    bool checkPassword(const QString& arKey, const QString& arPassword);
    bool hasPassword(const QString& arKey) const;

    // A path from this ini file: absolute as it stands, relative to the file's folder otherwise.
    QString resolvePath(const QString& arPath) const;
    // A folder setting (such as LogDir or WorkReqDir) as resolvePath gives it; empty when unset.
    QString folderValue(const QString& arKey) const;

    // $PUBLIC (or $HOME when unset) + "/Documents/Varno/quor/quor.ini"; the folder is created.
    static QString defaultSettingsFile();
    // Sets gsSettingsFile: the given file, or the default one when empty. Returns the name used.
    static QString setSettingsFile(const QString& arFileName = QString());

    // Legacy scramble codec, exposed for tests and migration.
    static QByteArray scramble(const QString& arText);
    static QString unscramble(const QByteArray& arStored);
    static QString hashPassword(const QString& arPassword, const QByteArray& arSalt, int anIterations);
    static bool verifyPasswordHash(const QString& arStored, const QString& arPassword);
};

tpSettings getSettings();
tpSettings getSettings(const QString& arFileName);

#endif // TCSETTINGS_H
