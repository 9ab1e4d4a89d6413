#include "tcMainWindowServices.h"
