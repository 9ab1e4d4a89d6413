#ifndef TCRUNLOGTEXT_H
#define TCRUNLOGTEXT_H

#include <QByteArray>
#include <QString>

#include <type_traits>

// Text of the per-run log, built in memory: byte for byte what a QTextStream in the C locale
// with fixed notation and 6 decimals writes to a file, encoded as such a stream encodes it,
// but without a stream, a codec or a temporary string per value. Numbers are formatted here;
// the rare values whose digits need more care than plain integer arithmetic gives (ties,
// very large values, negative values that round to zero, infinities, not-a-number) are
// left to Qt's own formatting.
class tcRunLogText
{
public:
    tcRunLogText();

    tcRunLogText& operator<<(const char* apAscii);
    tcRunLogText& operator<<(char acAscii);
    tcRunLogText& operator<<(const QString& acText);
    tcRunLogText& operator<<(double anValue);
    tcRunLogText& operator<<(float anValue) { return *this << double(anValue); }
    template <typename T, typename = std::enable_if_t<std::is_integral<T>::value>>
    tcRunLogText& operator<<(T anValue)
    {
        return std::is_signed<T>::value ? appendSigned(static_cast<long long>(anValue))
                                        : appendUnsigned(static_cast<unsigned long long>(anValue));
    }

    const QByteArray& bytes() const { return mcBytes; }
    void clear() { mcBytes.resize(0); }

    // A value as the stream writes it, "%.6f" with Qt's rounding (exact halves away from 0).
    static QByteArray fixed(double anValue);

private:
    tcRunLogText& appendSigned(long long anValue);
    tcRunLogText& appendUnsigned(unsigned long long anValue);
    void appendFixed(double anValue);

    QByteArray mcBytes;
};

#endif // TCRUNLOGTEXT_H
