/*
 * Grades a proposed name in steps: empty is intermediate, a forbidden character, ".." or a device
 * name is invalid, and the rest is acceptable.
 */
#include "tcFilenameValidator.h"

#include <QDebug>
#include <QRegularExpression>

namespace
{
    const QString cnForbidden = QStringLiteral(";?:&*\"|#%<>/\\ ");
    const QString cnDeviceNames = QStringLiteral("CON|AUX|PRN|COM1|COM2|LPT1|LPT2|NUL");

    bool hasForbiddenCharacter(const QString& arText)
    {
        for (const QChar lcChar : arText)
        {
            if (cnForbidden.contains(lcChar) || lcChar.category() == QChar::Other_Control || lcChar.unicode() == 0)
                return true;
        }
        return false;
    }
}

tcFilenameValidator::tcFilenameValidator(QObject* apParent) : QValidator(apParent)
{
}

QValidator::State tcFilenameValidator::validate(QString& arText, int& /*arPos*/) const
{
    // Intermediate lets a line edit be cleared for retyping without counting the empty text as a
    // finished name.
    if (arText.isEmpty())
        return Intermediate;
    if (hasForbiddenCharacter(arText))
        return Invalid;
    if (arText.contains(QStringLiteral("..")))
        return Invalid;
    // Anchoring makes the names match the whole text, in either case: "con" is refused, "console"
    // passes. The pattern is static, so it is compiled once.
    static const QRegularExpression scDevice(QRegularExpression::anchoredPattern(cnDeviceNames),
                                             QRegularExpression::CaseInsensitiveOption);
    if (scDevice.match(arText).hasMatch())
    {
        // replace() changes the string in place, hence the copy of the constant.
        QString lcNames = cnDeviceNames;
        qDebug() << QValidator::tr("The name must not match that of a MS Windows device. (%1).").arg(lcNames.replace(QLatin1Char('|'), QLatin1Char(',')));
        return Invalid;
    }
    return Acceptable;
}
