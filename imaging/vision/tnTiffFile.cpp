/*
 * Writes an 8-bit grey, 16-bit grey or 24-bit RGB image to an uncompressed TIFF through libtiff,
 * which is loaded at run time at the first write that needs it. A write picks the sample layout
 * from the image format, fetches the shared function table, opens the file, sets the tags, hands
 * over the rows and closes. Messages from the library reach the caller through a per-thread string
 * that the installed error handler fills, so it has to be cleared before the open and read after
 * the close.
 */
#include "tnTiffFile.h"

#include <QFile>
#include <QLibrary>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>


namespace
{
// The library's functions this file calls, resolved once.
struct tsTiffFunctions
{
    TIFF* (*open)(const char*, const char*) = nullptr;
    int (*setField)(TIFF*, uint32_t, ...) = nullptr;
    int (*writeScanline)(TIFF*, void*, uint32_t, uint16_t) = nullptr;
    void (*close)(TIFF*) = nullptr;
    TIFFErrorHandler (*setErrorHandler)(TIFFErrorHandler) = nullptr;
    TIFFErrorHandler (*setWarningHandler)(TIFFErrorHandler) = nullptr;
    QString error;   // why the library could not be used; empty when it can

    bool usable() const { return error.isEmpty(); }
};

// The library's complaint during the current write of this thread.
thread_local QString tsLibraryError;

// Each message replaces the one before, so the last complaint of a write is the one reported. Text
// beyond 511 bytes is cut off.
void keepError(const char* apModule, const char* apFormat, va_list aArgs)
{
    char lcText[512];
    std::vsnprintf(lcText, sizeof lcText, apFormat, aArgs);
    tsLibraryError = apModule && *apModule ? QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(apModule),
                                                                           QString::fromLocal8Bit(lcText))
                                           : QString::fromLocal8Bit(lcText);
}

void ignoreWarning(const char*, const char*, va_list) {}

// T is deduced from the table's field, so the cast takes that field's signature; a missing symbol
// leaves the field null and returns false.
template <typename T>
bool resolve(QLibrary& arLibrary, const char* apName, T* apFunction)
{
    *apFunction = reinterpret_cast<T>(arLibrary.resolve(apName));
    return *apFunction != nullptr;
}

const tsTiffFunctions& functions()
{
    // The static initialiser runs once even when threads race for it, and its outcome stays: after
    // a failed load, later calls get the same error without another attempt.
    static const tsTiffFunctions scFunctions = [] {
        tsTiffFunctions f;
        // Kept loaded for the rest of the process once it was needed.
        QLibrary lcLibrary(QStringLiteral("tiff"), 6);
        lcLibrary.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!lcLibrary.load())
        {
            f.error = QStringLiteral("the TIFF library could not be loaded (%1)").arg(lcLibrary.errorString());
            return f;
        }
        if (!resolve(lcLibrary, "TIFFOpen", &f.open) || !resolve(lcLibrary, "TIFFSetField", &f.setField)
            || !resolve(lcLibrary, "TIFFWriteScanline", &f.writeScanline) || !resolve(lcLibrary, "TIFFClose", &f.close)
            || !resolve(lcLibrary, "TIFFSetErrorHandler", &f.setErrorHandler)
            || !resolve(lcLibrary, "TIFFSetWarningHandler", &f.setWarningHandler))
        {
            f.error = QStringLiteral("the TIFF library lacks a function this program needs");
            return f;
        }
        // Its messages go to the caller's error text, not to standard error.
        f.setErrorHandler(&keepError);
        f.setWarningHandler(&ignoreWarning);
        return f;
    }();
    return scFunctions;
}

// Plain ints, because the values travel through the variadic setField, where 16-bit tags are read
// as promoted ints.
struct tsLayout
{
    int bitsPerSample;
    int samplesPerPixel;
    int photometric;
};

bool layoutOf(QImage::Format aeFormat, tsLayout* apLayout)
{
    switch (aeFormat)
    {
    case QImage::Format_Grayscale8:
        *apLayout = {8, 1, PHOTOMETRIC_MINISBLACK};
        return true;
    case QImage::Format_Grayscale16:
        *apLayout = {16, 1, PHOTOMETRIC_MINISBLACK};
        return true;
    case QImage::Format_RGB888:
        *apLayout = {8, 3, PHOTOMETRIC_RGB};
        return true;
    default:
        return false;
    }
}
} // namespace

namespace tnTiffFile
{
// apError must be non-null and is set only on failure. The format is checked first, so an
// unsupported image never loads the library.
bool write(const QImage& acImage, const QString& acPath, QString* apError)
{
    tsLayout lcLayout{};
    if (acImage.isNull() || !layoutOf(acImage.format(), &lcLayout))
    {
        *apError = QStringLiteral("no grey or RGB image to write");
        return false;
    }
    const tsTiffFunctions& f = functions();
    if (!f.usable())
    {
        *apError = f.error;
        return false;
    }
    // A message left from an earlier write on this thread would otherwise turn this one into a
    // failure at the final check.
    tsLibraryError.clear();
    TIFF* lpTiff = f.open(QFile::encodeName(acPath).constData(), "w");
    if (!lpTiff)
    {
        *apError = tsLibraryError.isEmpty() ? QStringLiteral("the file could not be created") : tsLibraryError;
        return false;
    }
    // Pixel bytes without the padding QImage adds to align its rows: 1001 grey 8-bit pixels give
    // 1001 here, while the scan line takes 1004.
    const int lnRowBytes = acImage.width() * lcLayout.samplesPerPixel * lcLayout.bitsPerSample / 8;
    // The first refused tag ends the chain and skips the rows, but the file is still closed below.
    // Strips aim at 64 KiB: rows of 3000 bytes give 21 per strip, and rows above 65536 bytes give
    // 0, raised to 1.
    bool lbOk = f.setField(lpTiff, TIFFTAG_IMAGEWIDTH, uint32_t(acImage.width()))
                && f.setField(lpTiff, TIFFTAG_IMAGELENGTH, uint32_t(acImage.height()))
                && f.setField(lpTiff, TIFFTAG_BITSPERSAMPLE, lcLayout.bitsPerSample)
                && f.setField(lpTiff, TIFFTAG_SAMPLESPERPIXEL, lcLayout.samplesPerPixel)
                && f.setField(lpTiff, TIFFTAG_PHOTOMETRIC, lcLayout.photometric)
                && f.setField(lpTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
                && f.setField(lpTiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE)
                && f.setField(lpTiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT)
                && f.setField(lpTiff, TIFFTAG_ROWSPERSTRIP, uint32_t(qMax(1, 65536 / qMax(1, lnRowBytes))));
    // The library takes rows as writable memory; a copy keeps the caller's image untouched.
    QByteArray lcRow(lnRowBytes, Qt::Uninitialized);
    for (int y = 0; lbOk && y < acImage.height(); ++y)
    {
        memcpy(lcRow.data(), acImage.constScanLine(y), size_t(lnRowBytes));
        lbOk = f.writeScanline(lpTiff, lcRow.data(), uint32_t(y), 0) == 1;
    }
    f.close(lpTiff);   // writes the directory; a failure there is reported through the handler
    // Rows that all succeeded are not enough: a message recorded at any point since the open, the
    // close included, makes the write fail.
    if (!lbOk || !tsLibraryError.isEmpty())
    {
        *apError = tsLibraryError.isEmpty() ? QStringLiteral("the pixels could not be written") : tsLibraryError;
        return false;
    }
    return true;
}
} // namespace tnTiffFile
