/*
 * Turns printf-style formats and arguments into std::string. The variadic format only wraps its
 * arguments in a va_list for vformat, which does the work, and dottedAddress builds on format.
 */
#include "tcString.h"

#include <cstdio>
#include <vector>

std::string tcString::format(const char* apFormat, ...)
{
    va_list args;
    va_start(args, apFormat);
    std::string text = vformat(apFormat, args);
    va_end(args);
    return text;
}

std::string tcString::vformat(const char* apFormat, va_list apArgs, int* apTries)
{
    int tries = 0;
    std::string text;
    if (apFormat && *apFormat) {
        // A text of exactly 400 characters needs the second buffer, because the terminator takes a
        // byte too. A formatting error, or text too long for the last size up to 1 GiB, leaves the
        // result empty.
        for (size_t size = 400; size <= (size_t(1) << 30); size *= 2) {
            std::vector<char> buffer(size, 0);
            va_list copy;
            va_copy(copy, apArgs);   // a va_list may be used once only
            const int n = std::vsnprintf(buffer.data(), size, apFormat, copy);
            va_end(copy);
            ++tries;
            if (n < 0)
                break;
            if (size_t(n) < size) {
                text.assign(buffer.data(), size_t(n));
                break;
            }
        }
    }
    if (apTries)
        *apTries = tries;
    return text;
}

std::string tcString::dottedAddress(uint32_t anAddress)
{
    // The masks keep each part within 0 to 255, so no octet prints as negative.
    return format("%d.%d.%d.%d", int((anAddress >> 24) & 0xFF), int((anAddress >> 16) & 0xFF),
                  int((anAddress >> 8) & 0xFF), int(anAddress & 0xFF));
}
