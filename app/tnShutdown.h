#ifndef TNSHUTDOWN_H
#define TNSHUTDOWN_H

class tcCamInterface;

// The end of the program's devices, run while the application object still exists.
namespace tnShutdown
{
// In this order: the gauge's measurement laser off (when the window switched it on) and its
// data stream stopped, its record and playback files closed; the camera's acquisition
// stopped and the camera closed; every runnable of the global thread pool finished; the
// gauge interface deleted, which destroys the library's instance and joins its threads.
void releaseDevices(tcCamInterface* apCamera, bool abLaserOn);
}

#endif // TNSHUTDOWN_H
