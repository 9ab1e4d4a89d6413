/*
 * Lets Qt look up one enum by name under either class's spelling.
 */
#include "tcXYDirection.h"

void tcXYDirection::registerMetaType()
{
    qRegisterMetaType<tcXYDirection::teDirection>("tcXYDirection::teDirection");
    qRegisterMetaType<tcXYDirection::teDirection>("tcXYCtrlInterface::teDirection");
}
