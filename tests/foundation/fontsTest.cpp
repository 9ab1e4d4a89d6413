#include "tnFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

namespace
{
    bool resolvesFixed(const QString& arFamily)
    {
        QFont lcFont(arFamily);
        lcFont.setStyleHint(QFont::TypeWriter);
        return QFontInfo(lcFont).fixedPitch();
    }

    QString installedFamily(bool abFixed)
    {
        const QFontDatabase lcDatabase;
        for (const QString& lcFamily : lcDatabase.families())
        {
            if (lcDatabase.isFixedPitch(lcFamily) == abFixed && resolvesFixed(lcFamily) == abFixed)
                return lcFamily;
        }
        return QString();
    }
}

// Whatever the machine's fonts, the result is a fixed-pitch face of the asked size; the named
// family is kept exactly when it resolves to a fixed-pitch face. A name that resolves to a
// proportional face (what some font sets do with a missing typewriter face) is made here by
// Qt's own substitution table, so that case is met on every machine.
TEST(FixedPitchFont, KeepsAFixedFaceAndReplacesAProportionalOne)
{
    const QString lcFixed = installedFamily(true);
    const QString lcProportional = installedFamily(false);
    ASSERT_FALSE(lcFixed.isEmpty()) << "the installed fonts include a fixed-pitch family";
    ASSERT_FALSE(lcProportional.isEmpty());
    const QString lcMissing = QStringLiteral("Quor Test Typewriter Missing");
    QFont::insertSubstitution(lcMissing, lcProportional);
    ASSERT_FALSE(resolvesFixed(lcMissing));

    struct tcCase
    {
        QString mcFamily;
        int mnPointSize;
        bool mbKept;
    };
    const tcCase lvCases[] = {
        { lcMissing, 10, false },
        { lcMissing, -1, false },
        { lcProportional, 9, false },
        { lcFixed, 10, true },
        { QStringLiteral("Courier New"), 10, resolvesFixed(QStringLiteral("Courier New")) },
        { QStringLiteral("Courier"), 9, resolvesFixed(QStringLiteral("Courier")) },
    };
    for (const tcCase& lcCase : lvCases)
    {
        SCOPED_TRACE(lcCase.mcFamily.toStdString() + " " + std::to_string(lcCase.mnPointSize));
        const QFont lcFont = tnFonts::fixedPitchFont(lcCase.mcFamily, lcCase.mnPointSize);
        EXPECT_TRUE(QFontInfo(lcFont).fixedPitch()) << QFontInfo(lcFont).family().toStdString();
        if (lcCase.mnPointSize > 0)
        {
            EXPECT_EQ(lcFont.pointSize(), lcCase.mnPointSize);
        }
        EXPECT_EQ(lcFont.family() == lcCase.mcFamily, lcCase.mbKept) << lcFont.family().toStdString();
    }
    QFont::removeSubstitutions(lcMissing);
}
