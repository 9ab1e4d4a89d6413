// printf-style text building of the library's log lines.
#ifndef TCSTRING_H
#define TCSTRING_H

#include <cstdarg>
#include <cstdint>
#include <string>

class tcString
{
public:
    // Formats into buffers of 400, 800, 1600... bytes until the text fits.
    // apTries (optional) receives the number of buffers tried.
    static std::string format(const char* apFormat, ...) __attribute__((format(printf, 1, 2)));
    static std::string vformat(const char* apFormat, va_list apArgs, int* apTries = nullptr);
    // "a.b.c.d" with the octets from the high byte down.
    static std::string dottedAddress(uint32_t anAddress);
};

#endif // TCSTRING_H
