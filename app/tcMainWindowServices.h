#ifndef TCMAINWINDOWSERVICES_H
#define TCMAINWINDOWSERVICES_H

#include <QPointF>

#include "tcXYInterfaceProvider.h"
#include "tnSystem.h"

class tcCamInterface;
class tcLightingIface;
class tcTempCtrlInterface;

// What the main window offers the settings pages it is given: the devices it owns.
// The main window derives from it; a page reaches it from the window widget it gets.
// The stage interface is offered through tcXYInterfaceProvider::xyInterface.
class tcMainWindowServices : public tcXYInterfaceProvider
{
public:
    ~tcMainWindowServices() override {}

    // The camera the window shows (null while there is none).
    virtual tcCamInterface* camera() const { return nullptr; }
    // The stage position the window last got, in stage millimetres.
    virtual QPointF xyPosition() const { return QPointF(); }
    // The window's temperature controller of a type (null when the running mode has none).
    virtual tcTempCtrlInterface* tempController(tnSystem::teTempCtrlType aeType) const
    {
        (void)aeType;
        return nullptr;
    }
    // The window's current lighting interface (null while there is none).
    virtual tcLightingIface* lightingInterface() const { return nullptr; }
};

#endif // TCMAINWINDOWSERVICES_H
