#ifndef TNFONTS_H
#define TNFONTS_H

#include <QFont>
#include <QString>

namespace tnFonts
{
    // A font for text laid out in columns, fixed-pitch as resolved on this machine: the
    // named family (typewriter hint) when it resolves to a fixed-pitch face, else the
    // system's fixed font, else the font configuration's "monospace", else the first
    // fixed-pitch family installed. A family name can resolve to a proportional face (a
    // substitute some font sets give for a missing typewriter face), and a platform without
    // a theme gives its general font as the fixed one, so the resolved face is what counts.
    // The point size is kept when given (> 0).
    QFont fixedPitchFont(const QString& arFamily, int anPointSize = -1);
    // The font at a point size, bold or not.
    QFont sizedFont(QFont acFont, int anPointSize, bool abBold = false);
    // The font bold at a point size.
    QFont boldFont(const QFont& acFont, int anPointSize);
}

#endif // TNFONTS_H
