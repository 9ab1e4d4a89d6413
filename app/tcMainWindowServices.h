#ifndef TCMAINWINDOWSERVICES_H
#define TCMAINWINDOWSERVICES_H

class tcXYCtrlInterface;

// What the main window offers the settings pages it is given: the devices it owns.
// The main window derives from it; a page reaches it from the window widget it gets.
class tcMainWindowServices
{
public:
    virtual ~tcMainWindowServices() {}

    // The one XY stage interface, owned by the main window (null while there is none).
    virtual tcXYCtrlInterface* xyInterface() const = 0;
};

#endif // TCMAINWINDOWSERVICES_H
