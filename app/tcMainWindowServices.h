#ifndef TCMAINWINDOWSERVICES_H
#define TCMAINWINDOWSERVICES_H

#include "tcXYInterfaceProvider.h"

// What the main window offers the settings pages it is given: the devices it owns.
// The main window derives from it; a page reaches it from the window widget it gets.
// The stage interface is offered through tcXYInterfaceProvider::xyInterface.
class tcMainWindowServices : public tcXYInterfaceProvider
{
public:
    ~tcMainWindowServices() override {}
};

#endif // TCMAINWINDOWSERVICES_H
