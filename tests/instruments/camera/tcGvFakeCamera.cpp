// The camera library's headers cannot share a file with Qt's.
#include <arv.h>

#include "tcGvFakeCamera.h"

tcGvFakeCamera::~tcGvFakeCamera()
{
    stop();
}

bool tcGvFakeCamera::start(const std::string& arSerial)
{
    stop();
    ArvGvFakeCamera* pCamera = arv_gv_fake_camera_new("lo", arSerial.c_str());
    if (!pCamera)
        return false;
    mpCamera = pCamera;
    return arv_gv_fake_camera_is_running(pCamera);
}

void tcGvFakeCamera::stop()
{
    if (mpCamera)
        g_object_unref(static_cast<ArvGvFakeCamera*>(mpCamera));
    mpCamera = nullptr;
}

bool tcGvFakeCamera::isRunning() const
{
    return mpCamera && arv_gv_fake_camera_is_running(static_cast<ArvGvFakeCamera*>(mpCamera));
}
