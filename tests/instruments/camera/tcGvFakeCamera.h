#ifndef TCGVFAKECAMERA_H
#define TCGVFAKECAMERA_H

// The camera library's fake GigE Vision camera, run in this process on the loopback
// interface. Only for tests inside a private network namespace.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class tcGvFakeCamera
{
public:
    tcGvFakeCamera();
    ~tcGvFakeCamera();
    tcGvFakeCamera(const tcGvFakeCamera&) = delete;
    tcGvFakeCamera& operator=(const tcGvFakeCamera&) = delete;

    bool start(const std::string& arSerial);
    void stop();
    bool isRunning() const;

    // From the first call on, every 8-bit grey frame the camera makes shows this picture
    // (lines of anWidth bytes) at its top left corner, black where the picture does not
    // reach; an empty picture gives black frames. Until then the frames carry the camera's
    // own pattern. Frames of other pixel formats are left as the camera made them.
    void setPicture(const std::vector<uint8_t>& avGrey, int anWidth, int anHeight);
    // Frames made with the picture set last.
    unsigned framesWithPicture() const;

    struct tsPicture;

private:
    void usePicture();

    void* mpCamera = nullptr;
    bool mbPictureSet = false;
    std::unique_ptr<tsPicture> mpPicture;
};

#endif // TCGVFAKECAMERA_H
