/*
 * Checks a grid description before use; a default one fails, and kind, a plain int, is tested
 * against both known values.
 */
#include "tcGridSpec.h"

#include <cmath>

bool tcGridSpec::isValid() const
{
    const bool lbFinite = std::isfinite(offsetX) && std::isfinite(offsetY) && std::isfinite(offsetZ);
    const bool lbSpacing = std::isfinite(colSpacing) && std::isfinite(rowSpacing) && colSpacing > 0
                           && rowSpacing > 0;
    return lbFinite && lbSpacing && rows >= 2 && cols >= 2 && (kind == eCircleGrid || kind == eChessboard);
}
