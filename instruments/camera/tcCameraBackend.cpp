/*
 * Holds the parts of the camera layer that need no camera: the choice of the active layer, and
 * helpers that turn statuses, attribute paths and serial numbers into text or words. Callers reach
 * the layer through one atomic pointer; while nothing is installed they get an Aravis layer made
 * on first use. Serial words come from a MAC address or serial string by way of two strict
 * parsers, with a hash as the last resort.
 */
#include "tcCameraBackend.h"

#include "tcAravisBackend.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
std::atomic<tcCameraBackend*> gpInstalledBackend{nullptr};

tcCameraBackend* defaultBackend()
{
    // A function-local static is built at the first call, thread-safe by the language, so a
    // program that installs its own layer before that never builds this one.
    static tcAravisBackend cBackend;
    return &cBackend;
}

bool parseHex64(const std::string& arText, uint64_t& arValue)
{
    // Sixteen digits of 4 bits fill 64 bits exactly, so the shifts below cannot push a digit out.
    // On failure arValue keeps its old content.
    if (arText.empty() || arText.size() > 16)
        return false;
    uint64_t nValue = 0;
    for (char c : arText)
    {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        int nDigit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                 : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        nValue = (nValue << 4) | static_cast<uint64_t>(nDigit);
    }
    arValue = nValue;
    return true;
}

// "00:11:22:33:44:55" -> 48-bit value; false when not a MAC address.
bool parseMac(const std::string& arText, uint64_t& arValue)
{
    if (arText.size() != 17)
        return false;
    std::string cDigits;
    for (size_t i = 0; i < arText.size(); ++i)
    {
        // Of the 17 characters, indices 2, 5, 8, 11 and 14 must be separators; the other twelve
        // are collected and checked as hex digits by parseHex64.
        if (i % 3 == 2)
        {
            if (arText[i] != ':' && arText[i] != '-')
                return false;
        }
        else
            cDigits += arText[i];
    }
    return parseHex64(cDigits, arValue);
}
} // namespace

tcCameraBackend* tcCameraBackend::instance()
{
    tcCameraBackend* pBackend = gpInstalledBackend.load();
    return pBackend ? pBackend : defaultBackend();
}

void tcCameraBackend::setInstance(tcCameraBackend* apBackend)
{
    gpInstalledBackend.store(apBackend);
}

std::string tcCameraBackend::statusText(int32_t anStatus)
{
    switch (anStatus)
    {
    case eSuccess: return "No error.";
    case eErrMemory: return "Not enough memory.";
    case eErrInternal: return "Internal error of the camera layer.";
    case eErrInvalidParameter: return "Invalid parameter.";
    case eErrNotImplemented: return "Not implemented.";
    case eErrNoCamera: return "Camera not found or not open.";
    case eErrCameraInUse: return "Camera is in use by another program.";
    case eErrCameraRemoved: return "Camera has been removed.";
    case eErrNotConfigured: return "Acquisition is not configured or not running.";
    case eErrAttributeNotSupported: return "Attribute not supported by the camera.";
    case eErrAttributeNotSettable: return "Attribute is read-only.";
    case eErrAttributeNotReadable: return "Attribute is not readable.";
    case eErrAttributeOutOfRange: return "Attribute value is out of range.";
    case eErrTimeout: return "Timeout waiting for an image.";
    case eErrBusRead: return "Unable to read from the camera.";
    case eErrBusWrite: return "Unable to write to the camera.";
    case eErrPixelFormat: return "Pixel format not supported.";
    case eErrInvalidSession: return "Invalid camera session.";
    case eErrBadValueType: return "Value type not supported for this attribute.";
    case eErrAborted: return "Waiting for an image was aborted.";
    default: return std::string();
    }
}

std::string tcCameraBackend::featureName(const std::string& arPath)
{
    size_t nPos = arPath.rfind("::");
    return nPos == std::string::npos ? arPath : arPath.substr(nPos + 2);
}

void tcCameraBackend::serialWords(const std::string& arSerial, const std::string& arMac, bool abGige,
                                  uint32_t& arHi, uint32_t& arLo)
{
    uint64_t nValue = 0;
    // A MAC of zero parses but tells no camera apart, so it falls through to the serial string.
    if (abGige && parseMac(arMac, nValue) && nValue != 0)
    {
        // what GigE cameras carry as their serial words: the MAC address
    }
    else if (!parseHex64(arSerial, nValue))
    {
        // FNV-1a: stable and unique enough to tell the cameras of one station apart
        nValue = 14695981039346656037ull;
        for (unsigned char c : arSerial)
        {
            nValue ^= c;
            nValue *= 1099511628211ull;
        }
    }
    // MAC 00:11:22:33:44:55 gives the high word 0x11 and the low word 0x22334455.
    arHi = static_cast<uint32_t>(nValue >> 32);
    arLo = static_cast<uint32_t>(nValue & 0xFFFFFFFFu);
}

std::string tcCameraBackend::serialText(uint32_t anHi, uint32_t anLo)
{
    // Two words of at most 8 digits each and the NUL need 17 bytes.
    char cText[24];
    std::snprintf(cText, sizeof(cText), "%x%x", anHi, anLo);
    return cText;
}

void tcCameraBackend::copyText(char* apDest, size_t anSize, const std::string& arText)
{
    if (anSize == 0)
        return;
    // One byte is kept for the NUL: longer text is cut, and the rest of the field is zeroed so no
    // old bytes stay in the record.
    size_t nLength = arText.size() < anSize - 1 ? arText.size() : anSize - 1;
    std::memcpy(apDest, arText.data(), nLength);
    std::memset(apDest + nLength, 0, anSize - nLength);
}
