/*
 * Defines the status display interface's destructor, giving its vtable one home.
 */
#include "tcStatusDisplay.h"

tcStatusDisplay::~tcStatusDisplay() = default;
