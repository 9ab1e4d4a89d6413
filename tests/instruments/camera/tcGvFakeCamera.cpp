// The camera library's headers cannot share a file with Qt's.
#include <arv.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "tcGvFakeCamera.h"

// The picture and its counters, shared between the caller's thread and the fake camera's thread,
// with mcLock guarding the other fields. It lives on the heap, so the raw pointer given to the
// fill callback stays the same.
struct tcGvFakeCamera::tsPicture
{
    std::mutex mcLock;
    std::vector<uint8_t> mvGrey;
    int mnWidth = 0;
    int mnHeight = 0;
    unsigned mnFrames = 0;
    // Borrowed, not owned; null while no camera may be filled for.
    ArvFakeCamera* mpCamera = nullptr;
};

namespace
{
// Runs in the fake camera's own thread for every frame it makes.
void fillWithPicture(ArvBuffer* apBuffer, void* apPicture, guint32, guint32, ArvPixelFormat aePixelFormat)
{
    auto* lpPicture = static_cast<tcGvFakeCamera::tsPicture*>(apPicture);
    if (!apBuffer || !lpPicture || aePixelFormat != ARV_PIXEL_FORMAT_MONO_8)
        return;
    const int lnWidth = arv_buffer_get_image_width(apBuffer);
    const int lnHeight = arv_buffer_get_image_height(apBuffer);
    // The buffer is being filled: its received size is not known yet, but it was made for
    // the camera's whole payload.
    auto* lpData = static_cast<uint8_t*>(const_cast<void*>(arv_buffer_get_data(apBuffer, nullptr)));
    // Held during the whole copy, so setPicture() cannot replace mvGrey halfway through a frame.
    std::lock_guard<std::mutex> lcLock(lpPicture->mcLock);
    // After stop() has cleared the pointer the payload counts as 0, so the size check below turns
    // every frame away.
    const size_t lnPayload = lpPicture->mpCamera ? arv_fake_camera_get_payload(lpPicture->mpCamera) : 0;
    if (!lpData || lnWidth <= 0 || lnHeight <= 0 || size_t(lnWidth) * size_t(lnHeight) > lnPayload)
        return;
    std::memset(lpData, 0, size_t(lnWidth) * size_t(lnHeight));
    const int lnColumns = std::min(lnWidth, lpPicture->mnWidth);
    for (int y = 0; y < std::min(lnHeight, lpPicture->mnHeight); ++y)
        std::memcpy(lpData + size_t(y) * size_t(lnWidth), lpPicture->mvGrey.data() + size_t(y) * size_t(lpPicture->mnWidth),
                    size_t(lnColumns));
    ++lpPicture->mnFrames;
}
} // namespace

tcGvFakeCamera::tcGvFakeCamera() : mpPicture(new tsPicture) {}

tcGvFakeCamera::~tcGvFakeCamera()
{
    // The fill callback holds a raw pointer to mpPicture, so the camera is released before that
    // member is destroyed.
    stop();
}

bool tcGvFakeCamera::start(const std::string& arSerial)
{
    stop();
    ArvGvFakeCamera* pCamera = arv_gv_fake_camera_new("lo", arSerial.c_str());
    if (!pCamera)
        return false;
    mpCamera = pCamera;
    // A picture set before the start, or for an earlier camera, is carried over to the new one.
    if (mbPictureSet)
        usePicture();
    return arv_gv_fake_camera_is_running(pCamera);
}

void tcGvFakeCamera::stop()
{
    {
        // Waits for a fill in progress to end. The lock is let go before the unref, so a fill
        // waiting for it cannot hold up the camera's release.
        std::lock_guard<std::mutex> lcLock(mpPicture->mcLock);
        mpPicture->mpCamera = nullptr;
    }
    if (mpCamera)
        g_object_unref(static_cast<ArvGvFakeCamera*>(mpCamera));
    mpCamera = nullptr;
}

bool tcGvFakeCamera::isRunning() const
{
    return mpCamera && arv_gv_fake_camera_is_running(static_cast<ArvGvFakeCamera*>(mpCamera));
}

void tcGvFakeCamera::setPicture(const std::vector<uint8_t>& avGrey, int anWidth, int anHeight)
{
    // Too few bytes count as an empty picture: 3x2 needs 6, so 5 bytes give black frames.
    const bool lbPicture = anWidth > 0 && anHeight > 0 && avGrey.size() >= size_t(anWidth) * size_t(anHeight);
    {
        std::lock_guard<std::mutex> lcLock(mpPicture->mcLock);
        mpPicture->mvGrey = lbPicture ? avGrey : std::vector<uint8_t>();
        mpPicture->mnWidth = lbPicture ? anWidth : 0;
        mpPicture->mnHeight = lbPicture ? anHeight : 0;
        mpPicture->mnFrames = 0;
    }
    mbPictureSet = true;
    if (mpCamera)
        usePicture();
}

void tcGvFakeCamera::usePicture()
{
    ArvFakeCamera* lpFake = arv_gv_fake_camera_get_fake_camera(static_cast<ArvGvFakeCamera*>(mpCamera));
    if (!lpFake)
        return;
    {
        std::lock_guard<std::mutex> lcLock(mpPicture->mcLock);
        // Set before the callback is installed, so its first call already finds the payload size.
        mpPicture->mpCamera = lpFake;
    }
    arv_fake_camera_set_fill_pattern(lpFake, &fillWithPicture, mpPicture.get());
}

unsigned tcGvFakeCamera::framesWithPicture() const
{
    std::lock_guard<std::mutex> lcLock(mpPicture->mcLock);
    return mpPicture->mnFrames;
}
