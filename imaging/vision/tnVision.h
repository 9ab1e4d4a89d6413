#ifndef TNVISION_H
#define TNVISION_H

#include <QImage>
#include <QString>

// The vision layer: the one place that talks to the computer-vision library. Nothing it
// offers throws; a failure is a false (or empty) result, and lastError() tells why.
namespace tnVision
{
// Readies the layer once per process; true when it is usable. Later calls return the
// first answer until shutdown().
bool initialise();
bool isInitialised();
// Releases the layer; a second call does nothing.
void shutdown();
// The last failure text of the calling thread (empty when none was recorded).
QString lastError();
void setLastError(const QString& acText);
// Test hook: makes initialise() fail while set.
void setInitialiseFails(bool abFails);

// A grey copy (Grayscale8) of any image; the image itself when it is grey already.
QImage toGray8(const QImage& acImage);
// Writes the image as an uncompressed TIFF file. False with lastError() on failure.
bool writeTiff(const QImage& acImage, const QString& acPath);
} // namespace tnVision

#endif // TNVISION_H
