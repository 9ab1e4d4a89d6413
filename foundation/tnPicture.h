#ifndef TNPICTURE_H
#define TNPICTURE_H

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

// The program's own pictures, read by the reader their file name's suffix names: the
// built-in PNG reader for ".png", the SVG plug-in for ".svg". Qt's default reading asks
// every image-format plug-in in turn whether it knows the file, which loads each of them
// (and the codec libraries they bring) into the process although none is needed.
namespace tnPicture
{
// The picture, or a null image when the file is missing or not of its suffix's format.
QImage image(const QString& acPath);
QPixmap pixmap(const QString& acPath);
// An SVG file as a scalable icon, any other picture as an icon of its pixels.
QIcon icon(const QString& acPath);
} // namespace tnPicture

#endif // TNPICTURE_H
