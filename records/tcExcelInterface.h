#ifndef TCEXCELINTERFACE_H
#define TCEXCELINTERFACE_H

#include <QByteArray>
#include <QObject>
#include <QString>

#include "tcDebugSource.h"

/// Protects every sheet of a saved workbook against editing: each sheet part gets a
/// sheetProtection element with a salted SHA-512 hash (100,000 rounds) of the password,
/// replacing any earlier one, and the workbook is rewritten in place. The password is never
/// logged or kept.
class tcExcelInterface : public QObject, public tcDebugSource
{
    Q_OBJECT
public:
    static const int cnSpinCount = 100000;

    explicit tcExcelInterface(QObject* apParent = nullptr);
    ~tcExcelInterface() override;

    /// False when the workbook cannot be read or rewritten or has no sheets; true otherwise,
    /// also when single sheets could not be reached (each is logged).
    bool protectFile(const QString& acFileName, const QString& acPassword);

    /// Base64 of SHA-512 over salt and the password (UTF-16LE), re-hashed with each round's
    /// number (little-endian 32 bits) appended.
    static QByteArray passwordHash(const QString& acPassword, const QByteArray& acSalt, int anSpinCount);
    /// Puts the protection element into a sheet part; empty when the part has no sheetData.
    static QByteArray protectSheetXml(const QByteArray& acXml, const QByteArray& acElement);

public slots:
    void onException(int anCode, const QString& acSource, const QString& acDescription, const QString& acHelp);
};

#endif // TCEXCELINTERFACE_H
