// Bounded view of a received payload: every read is checked against the
// payload's real length (reads beyond it yield 0 and clear ok()).
#ifndef TCWIREVIEW_H
#define TCWIREVIEW_H

#include <cstddef>
#include <cstdint>
#include <cstring>

class tcWireView
{
public:
    tcWireView(const uint8_t* apData, size_t anLength) : mpData(apData), mnLength(apData ? anLength : 0) {}

    size_t length() const { return mnLength; }
    const uint8_t* data() const { return mpData; }
    // True when [anOffset, anOffset + anBytes) lies inside the payload (64-bit arithmetic).
    bool has(uint64_t anOffset, uint64_t anBytes) const { return anOffset + anBytes <= mnLength; }

    template <typename T> T at(size_t anOffset) const
    {
        T value{};
        if (has(anOffset, sizeof(T)))
            std::memcpy(&value, mpData + anOffset, sizeof(T));
        return value;
    }
    // Copies anBytes from anOffset, or clears them when they do not lie inside.
    void copy(void* apDest, size_t anOffset, size_t anBytes) const;

private:
    const uint8_t* mpData;
    size_t mnLength;
};

#endif // TCWIREVIEW_H
