#include "tcWireView.h"

// Out of line on purpose: inlined where a record's size is bounded, the copy became the
// compiler's own string move, at half the speed of the C library's copy for the few
// kilobytes of samples a frame carries.
void tcWireView::copy(void* apDest, size_t anOffset, size_t anBytes) const
{
    if (anBytes == 0)
        return; // an empty payload may have no buffer at all
    if (has(anOffset, anBytes))
        std::memcpy(apDest, mpData + anOffset, anBytes);
    else
        std::memset(apDest, 0, anBytes);
}
