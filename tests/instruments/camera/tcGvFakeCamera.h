#ifndef TCGVFAKECAMERA_H
#define TCGVFAKECAMERA_H

// The camera library's fake GigE Vision camera, run in this process on the loopback
// interface. Only for tests inside a private network namespace.

#include <string>

class tcGvFakeCamera
{
public:
    tcGvFakeCamera() = default;
    ~tcGvFakeCamera();
    tcGvFakeCamera(const tcGvFakeCamera&) = delete;
    tcGvFakeCamera& operator=(const tcGvFakeCamera&) = delete;

    bool start(const std::string& arSerial);
    void stop();
    bool isRunning() const;

private:
    void* mpCamera = nullptr;
};

#endif // TCGVFAKECAMERA_H
