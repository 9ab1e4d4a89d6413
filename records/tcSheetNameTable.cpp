/*
 * Derives a sheet name from prefix and text, cleans it, makes it unique and remembers it for the
 * next call. Names already in the workbook must be reserved before the first sheetName() call that
 * could collide with them.
 */
#include "tcSheetNameTable.h"

#include <QVector>

// The first anLength code points of the name.
QString tcSheetNameTable::cut(const QString& acName, int anLength)
{
    // Counting code points rather than QChars keeps a cut from splitting a surrogate pair.
    const QVector<uint> lvCodes = acName.toUcs4();
    if (lvCodes.size() <= anLength)
        return acName;
    return QString::fromUcs4(lvCodes.constData(), anLength);
}

QString tcSheetNameTable::sheetName(const QString& acText)
{
    const auto it = mvNames.constFind(acText);
    if (it != mvNames.constEnd())
        return *it;
    QString lcBase = mcPrefix + acText;
    for (QChar& c : lcBase)
        if (QStringLiteral("[]:*?/\\").contains(c) || c.category() == QChar::Other_Control)
            c = QChar('_');
    lcBase = cut(lcBase, cnMaxLength);
    // Runs after the cut, which can itself leave an apostrophe at the end.
    while (lcBase.endsWith('\''))
        lcBase.chop(1);
    while (lcBase.startsWith('\''))
        lcBase.remove(0, 1);
    if (lcBase.isEmpty() || lcBase.compare("History", Qt::CaseInsensitive) == 0)
        lcBase = "Sheet";
    QString lcName = lcBase;
    for (int n = 2; mvUsed.contains(lcName.toLower()); ++n)
    {
        const QString lcSuffix = QString("~%1").arg(n);
        // The base is shortened to make room for the suffix: "~2" leaves 29 characters, "~10"
        // leaves 28.
        lcName = cut(lcBase, cnMaxLength - lcSuffix.size());
        while (lcName.endsWith('\''))
            lcName.chop(1);
        lcName += lcSuffix;
    }
    mvUsed.append(lcName.toLower());
    mvNames.insert(acText, lcName);
    return lcName;
}
