/*
 * Reads pictures in the format their suffix names. pixmap() and icon()'s non-SVG branch go through
 * image(), so a failed read ends as a null pixmap or an empty icon.
 */
#include "tnPicture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

QImage tnPicture::image(const QString& acPath)
{
    QFile lcFile(acPath);
    if (!lcFile.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader lcReader(&lcFile, QFileInfo(acPath).suffix().toLower().toLatin1());
    // With detection off, a PNG named ".jpg" fails instead of being recognised by its content.
    lcReader.setAutoDetectImageFormat(false);
    return lcReader.read();
}

QPixmap tnPicture::pixmap(const QString& acPath)
{
    return QPixmap::fromImage(image(acPath));
}

QIcon tnPicture::icon(const QString& acPath)
{
    // The icon engine for SVG is chosen by the suffix alone.
    if (QFileInfo(acPath).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0)
        return QIcon(acPath);
    const QPixmap lcPixmap = pixmap(acPath);
    return lcPixmap.isNull() ? QIcon() : QIcon(lcPixmap);
}
