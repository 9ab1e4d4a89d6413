/*
 * Checks stored settings against a table of rules, one per key, and replaces what cannot be used
 * by a default. mendValues() reads each stored text and works out its upper limit, check() judges
 * the text without touching the settings, and mendValues() then stores the replacement and
 * collects the finding for the report texts. The order of the table matters: a maximum must be
 * mended before the count that it limits is checked.
 */
#include "tnSettingsCheck.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <climits>
#include <cmath>

namespace
{
enum teKind
{
    eWhole,    ///< an integer
    eReal,     ///< a finite real number
    eSwitch    ///< true or false
};

struct tsRule
{
    const char* mpKey;
    teKind meKind;
    double mnMin;
    double mnMax;
    const char* mpMaxKey;   ///< a setting that lowers the maximum (checked before)
    double mnDefault;
};

// Serves twice: as the default of the four maxima, and as the limit of a count whose maximum is
// not in the file.
const double cnCountMax = 100000;

// In the order checked: the maxima before the counts they bound.
const tsRule cvRules[] = {
    { "appMode", eWhole, 0, 1, nullptr, 0 },
    { "numWaitMax", eWhole, 1, INT_MAX, nullptr, cnCountMax },
    { "numWait2Max", eWhole, 1, INT_MAX, nullptr, cnCountMax },
    { "numAveMax", eWhole, 1, INT_MAX, nullptr, cnCountMax },
    { "numBlockMax", eWhole, 1, INT_MAX, nullptr, cnCountMax },
    { "numWait", eWhole, 0, INT_MAX, "numWaitMax", 6000 },
    { "numWait2", eWhole, 0, INT_MAX, "numWait2Max", 1200 },
    { "numAve", eWhole, 1, INT_MAX, "numAveMax", 6 },
    { "numBlock", eWhole, 1, INT_MAX, "numBlockMax", 200 },
    { "OPDTthreshold", eReal, 0, 99.99, nullptr, 0.01 },
    { "refractiveIndex", eReal, 1, 2, nullptr, 1.33465 },
    { "offCenterX", eReal, 0, 1.0e6, nullptr, 0 },
    { "offCenterY", eReal, 0, 1.0e6, nullptr, 0 },
    { "logAll", eSwitch, 0, 1, nullptr, 0 },
    { "startMaximized", eSwitch, 0, 1, nullptr, 0 },
};

// Free functions have no tr() of their own; this one gives the texts of this file a fixed
// translation context.
QString tr(const char* apText)
{
    return QCoreApplication::translate("tnSettingsCheck", apText);
}

QString numberText(double anValue)
{
    // Ten significant digits print INT_MAX as 2147483647; with fewer, the range text would show it
    // in exponent form.
    return QString::number(anValue, 'g', 10);
}

// The value of a switch: 1 or 0, or -1 when the text is neither.
int switchValue(const QString& acText)
{
    const QString lcText = acText.toLower();
    if (lcText == QLatin1String("true") || lcText == QLatin1String("1"))
        return 1;
    if (lcText == QLatin1String("false") || lcText == QLatin1String("0"))
        return 0;
    return -1;
}

// The finding for one stored text under the rule; an empty key when the value is usable.
tnSettingsCheck::tsFinding check(const tsRule& arRule, const QString& acText, double anMax)
{
    tnSettingsCheck::tsFinding lcFinding;
    // The default must obey a lowered maximum too: with numWaitMax at 500, a bad numWait is
    // replaced by 500, not by 6000. qBound() needs anMax to be no less than mnMin, which holds
    // because a mended maximum is at least 1 and no count has a higher minimum.
    const double lnUsed = qBound(arRule.mnMin, arRule.mnDefault, anMax);
    if (arRule.meKind == eSwitch)
    {
        if (switchValue(acText) >= 0)
            return lcFinding;
        lcFinding.mcWhy = tr("neither true nor false");
        lcFinding.mcUsed = lnUsed != 0 ? QStringLiteral("true") : QStringLiteral("false");
    }
    else
    {
        bool lbOk = false;
        const double lnValue = arRule.meKind == eWhole ? double(acText.toInt(&lbOk)) : acText.toDouble(&lbOk);
        if (lbOk && std::isfinite(lnValue) && lnValue >= arRule.mnMin && lnValue <= anMax)
            return lcFinding;
        if (!lbOk || !std::isfinite(lnValue))
            lcFinding.mcWhy = arRule.meKind == eWhole ? tr("not a whole number") : tr("not a number");
        else
            lcFinding.mcWhy = tr("out of range (%1 to %2)").arg(numberText(arRule.mnMin), numberText(anMax));
        lcFinding.mcUsed = numberText(lnUsed);
    }
    lcFinding.mcKey = QString::fromLatin1(arRule.mpKey);
    lcFinding.mcStored = acText;
    return lcFinding;
}
} // namespace

QList<tnSettingsCheck::tsFinding> tnSettingsCheck::mendValues(tpSettings apSettings)
{
    QList<tsFinding> lvFindings;
    if (!apSettings)
        return lvFindings;
    for (const tsRule& lrRule : cvRules)
    {
        const QString lcKey = QString::fromLatin1(lrRule.mpKey);
        // A key that the file lacks gives no finding and is not added.
        if (!apSettings->contains(lcKey))
            continue;
        // With numWaitMax at 500 the limit of numWait is 500; without that key it is 100000 rather
        // than INT_MAX.
        const double lnMax = lrRule.mpMaxKey
            ? qMin(lrRule.mnMax, apSettings->value(QString::fromLatin1(lrRule.mpMaxKey), cnCountMax).toDouble())
            : lrRule.mnMax;
        const tsFinding lcFinding = check(lrRule, apSettings->value(lcKey).toString().trimmed(), lnMax);
        if (lcFinding.mcKey.isEmpty())
            continue;
        // Stored from the text of the finding, so the file holds the value that is reported, as a
        // bool, int or double.
        if (lrRule.meKind == eSwitch)
            apSettings->setValue(lcKey, lcFinding.mcUsed == QLatin1String("true"));
        else if (lrRule.meKind == eWhole)
            apSettings->setValue(lcKey, lcFinding.mcUsed.toInt());
        else
            apSettings->setValue(lcKey, lcFinding.mcUsed.toDouble());
        lvFindings.append(lcFinding);
    }
    if (!lvFindings.isEmpty())
        apSettings->sync();
    return lvFindings;
}

QString tnSettingsCheck::findingLine(const tsFinding& arFinding)
{
    // One arg() call with all four texts replaces the markers in a single pass, so a stored value
    // that itself contains "%1" stays as it is.
    return tr("%1 = \"%2\": %3; %4 is used instead.").arg(arFinding.mcKey, arFinding.mcStored, arFinding.mcWhy, arFinding.mcUsed);
}

QString tnSettingsCheck::reportText(const QString& arSettingsFile, const QList<tsFinding>& arFindings)
{
    QStringList lvLines;
    for (const tsFinding& lrFinding : arFindings)
        lvLines.append(findingLine(lrFinding));
    return tr("These settings in %1 cannot be used as they are:\n\n%2\n\nThe values used instead are now stored in the "
              "file; change them in Setup > Settings... if they are not the ones wanted.")
        .arg(arSettingsFile, lvLines.join(QLatin1Char('\n')));
}
