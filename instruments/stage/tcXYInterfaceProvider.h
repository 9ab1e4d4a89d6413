#ifndef TCXYINTERFACEPROVIDER_H
#define TCXYINTERFACEPROVIDER_H

class tcXYCtrlInterface;

// Whoever owns the one XY stage interface (the main window) offers it through this; the
// stage's settings page finds it on the window it is given.
class tcXYInterfaceProvider
{
public:
    virtual ~tcXYInterfaceProvider() {}

    // The one XY stage interface (null while there is none).
    virtual tcXYCtrlInterface* xyInterface() const = 0;
};

#endif // TCXYINTERFACEPROVIDER_H
