#ifndef TNTIFFFILE_H
#define TNTIFFFILE_H

#include <QImage>
#include <QString>

// Uncompressed TIFF files through the TIFF library, which is opened on the first write
// only: a program that never writes one never loads it (nor the codecs it brings).
namespace tnTiffFile
{
// Writes an 8- or 16-bit grey image (Grayscale8, Grayscale16) or an 8-bit RGB one (RGB888)
// as an uncompressed TIFF file, replacing the file. False with the reason in apError.
bool write(const QImage& acImage, const QString& acPath, QString* apError);
} // namespace tnTiffFile

#endif // TNTIFFFILE_H
