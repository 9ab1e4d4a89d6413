#include "tcMutex.h"
// The lock is header-only; this unit keeps the one-pair-per-class layout.
