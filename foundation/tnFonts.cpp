/*
 * Chooses fonts by the face they resolve to on this machine. fixedPitchFont() builds each
 * candidate with typewriter(), asks QFontInfo what was really matched, and scans the installed
 * families only when those candidates fail.
 */
#include "tnFonts.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace
{
    QFont typewriter(QFont acFont, int anPointSize)
    {
        // QFont accepts only point sizes above 0, so the default of -1 keeps the font's own size.
        if (anPointSize > 0)
            acFont.setPointSize(anPointSize);
        // The hint and the pitch flag only steer matching, so fixedPitchFont() still checks what
        // its candidates resolve to.
        acFont.setStyleHint(QFont::TypeWriter);
        acFont.setFixedPitch(true);
        return acFont;
    }

    QString firstFixedPitchFamily()
    {
        const QFontDatabase lcDatabase;
        for (const QString& lcFamily : lcDatabase.families())
        {
            if (lcDatabase.isFixedPitch(lcFamily))
                return lcFamily;
        }
        return QString();
    }
}

namespace tnFonts
{
    QFont fixedPitchFont(const QString& arFamily, int anPointSize)
    {
        const QFont lcRequested = typewriter(QFont(arFamily), anPointSize);
        if (QFontInfo(lcRequested).fixedPitch())
            return lcRequested;

        const QFont lcCandidates[] = {
            typewriter(QFontDatabase::systemFont(QFontDatabase::FixedFont), anPointSize),
            typewriter(QFont(QStringLiteral("monospace")), anPointSize),
        };
        for (const QFont& lcCandidate : lcCandidates)
        {
            if (QFontInfo(lcCandidate).fixedPitch())
                return lcCandidate;
        }
        const QString lcInstalled = firstFixedPitchFamily();
        // With no fixed-pitch family installed, the request is returned although it resolved to a
        // proportional face.
        return lcInstalled.isEmpty() ? lcRequested : typewriter(QFont(lcInstalled), anPointSize);
    }

    QFont sizedFont(QFont acFont, int anPointSize, bool abBold)
    {
        acFont.setPointSize(anPointSize);
        acFont.setBold(abBold);
        return acFont;
    }

    QFont boldFont(const QFont& acFont, int anPointSize)
    {
        return sizedFont(acFont, anPointSize, true);
    }
}
