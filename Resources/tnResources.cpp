#include "tnResources.h"

// The resource file is compiled into a static library: its registration must be called
// explicitly, or the linker would leave it out.
static void registerQuorResources()
{
    Q_INIT_RESOURCE(quor);
}

void tnResources::initialize()
{
    static const bool lbRegistered = (registerQuorResources(), true);
    Q_UNUSED(lbRegistered);
}

QStringList tnResources::pictureNames()
{
    return {
        // start-up pictures of the two application modes, calibration target, warning mark
        ":/Resources/splash.png", ":/Resources/splash_kvt.png", ":/Resources/cal_grid.png",
        ":/Resources/exclaim.png",
        // status-bar devices
        ":/Resources/otg.svg", ":/Resources/thermometer.svg", ":/Resources/xy_arrows.svg",
        ":/Resources/temp_ctlr.svg", ":/Resources/camera.svg", ":/Resources/lighting_ctlr.png",
        // alignment panel
        ":/Resources/up-arrow.svg", ":/Resources/down-arrow.svg", ":/Resources/left-arrow.svg",
        ":/Resources/right-arrow.svg", ":/Resources/home.png", ":/Resources/shape_flip_horizontal.png",
        ":/Resources/shape_flip_vertical.png", ":/Resources/Grey_Light_Icon.svg",
        ":/Resources/Blue_Light_Icon.svg", ":/Resources/Red_Light_Icon.svg",
    };
}
