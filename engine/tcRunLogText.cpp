#include "tcRunLogText.h"

#include <QTextCodec>

#include <charconv>
#include <cmath>
#include <cstring>

namespace
{
// Values below this are formatted here: their millionths stay far below 2^53.
constexpr double cnFastLimit = 1e9;
// A fraction of a millionth this close to one half is decided by Qt's exact formatting.
constexpr double cnTieMargin = 1e-7;

// The millionths of a (0 <= a < cnFastLimit) rounded as the stream rounds, exact halves up;
// false when the value is too close to a half to tell with doubles.
bool roundedMillionths(double a, unsigned long long* apOut)
{
    // a * 10^6 exactly is p + e: the rounded product and its error.
    const double p = a * 1e6;
    const double e = std::fma(a, 1e6, -p);
    double n = std::floor(p);
    double f = (p - n) + e;
    if (f < 0)
    {
        n -= 1;
        f += 1;
    }
    if (std::abs(f - 0.5) < cnTieMargin)
        return false;
    *apOut = static_cast<unsigned long long>(n) + (f > 0.5 ? 1u : 0u);
    return true;
}
} // namespace

tcRunLogText::tcRunLogText()
{
    mcBytes.reserve(2048);
}

tcRunLogText& tcRunLogText::operator<<(const char* apAscii)
{
    mcBytes.append(apAscii);
    return *this;
}

tcRunLogText& tcRunLogText::operator<<(char acAscii)
{
    mcBytes.append(acAscii);
    return *this;
}

tcRunLogText& tcRunLogText::operator<<(const QString& acText)
{
    const QChar* lpText = acText.constData();
    const int lnSize = acText.size();
    const int lnStart = mcBytes.size();
    mcBytes.resize(lnStart + lnSize);
    char* lpOut = mcBytes.data() + lnStart;
    for (int i = 0; i < lnSize; ++i)
    {
        const ushort lnChar = lpText[i].unicode();
        if (lnChar >= 0x80)
        {
            // Beyond ASCII: encoded as the stream encodes it, with the codec of the locale.
            mcBytes.resize(lnStart);
            mcBytes.append(QTextCodec::codecForLocale()->fromUnicode(acText));
            return *this;
        }
        lpOut[i] = char(lnChar);
    }
    return *this;
}

tcRunLogText& tcRunLogText::appendSigned(long long anValue)
{
    char lcDigits[24];
    const std::to_chars_result lcEnd = std::to_chars(lcDigits, lcDigits + sizeof lcDigits, anValue);
    mcBytes.append(lcDigits, int(lcEnd.ptr - lcDigits));
    return *this;
}

tcRunLogText& tcRunLogText::appendUnsigned(unsigned long long anValue)
{
    char lcDigits[24];
    const std::to_chars_result lcEnd = std::to_chars(lcDigits, lcDigits + sizeof lcDigits, anValue);
    mcBytes.append(lcDigits, int(lcEnd.ptr - lcDigits));
    return *this;
}

tcRunLogText& tcRunLogText::operator<<(double anValue)
{
    appendFixed(anValue);
    return *this;
}

void tcRunLogText::appendFixed(double anValue)
{
    const double a = std::abs(anValue);
    unsigned long long lnMillionths = 0;
    if (!(a < cnFastLimit) || !roundedMillionths(a, &lnMillionths) || (lnMillionths == 0 && std::signbit(anValue)))
    {
        mcBytes.append(QString::number(anValue, 'f', 6).toLatin1());
        return;
    }
    if (std::signbit(anValue))
        mcBytes.append('-');
    appendUnsigned(lnMillionths / 1000000u);
    char lcFraction[7];
    unsigned lnFraction = unsigned(lnMillionths % 1000000u);
    lcFraction[0] = '.';
    for (int i = 6; i >= 1; --i, lnFraction /= 10)
        lcFraction[i] = char('0' + lnFraction % 10);
    mcBytes.append(lcFraction, 7);
}

QByteArray tcRunLogText::fixed(double anValue)
{
    tcRunLogText lcText;
    lcText << anValue;
    return lcText.bytes();
}
