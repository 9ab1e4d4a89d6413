#ifndef TCARAVISBACKEND_H
#define TCARAVISBACKEND_H

// The camera layer on the GenICam camera library (GigE Vision, USB3 Vision). Kept free of
// Qt: the library's headers and Qt's cannot share a translation unit.

#include "tcCameraBackend.h"

#include <memory>

class tcAravisBackend : public tcCameraBackend
{
public:
    // Transports the layer looks for cameras on.
    enum teInterface
    {
        eIfGigE = 1,
        eIfUsb3 = 2,
        eIfFake = 4   // the library's in-process fake camera; it behaves as a GigE camera
    };

    explicit tcAravisBackend(unsigned anInterfaces = eIfGigE | eIfUsb3);
    ~tcAravisBackend() override;

    int32_t enumerateCameras(std::vector<tcCameraRecord>& arCameras) override;
    int32_t openCamera(const std::string& arName, uint32_t& arSession) override;
    int32_t closeCamera(uint32_t anSession) override;
    int32_t getAttribute(uint32_t anSession, const std::string& arName, teValueKind aeKind, int anValueType,
                         tcValue& arValue) override;
    int32_t setAttribute(uint32_t anSession, const std::string& arName, int anValueType,
                         const tcValue& arValue) override;
    int32_t enumerateAttributes(uint32_t anSession, const std::string& arRoot, uint32_t anVisibility,
                                std::vector<tcAttributeRecord>& arAttributes) override;
    int32_t enumerateAttributeValues(uint32_t anSession, const std::string& arName,
                                     std::vector<tcEnumItem>& arItems) override;
    int32_t configureAcquisition(uint32_t anSession, bool abContinuous, uint32_t anBufferCount) override;
    int32_t startAcquisition(uint32_t anSession) override;
    int32_t unconfigureAcquisition(uint32_t anSession) override;
    int32_t getImage(uint32_t anSession, tcGreyImage& arImage, uint32_t& arBufferNumber, int anTimeoutMs,
                     const std::atomic<bool>* apKeepGoing) override;
    int32_t errorString(int32_t anStatus, std::string& arText) override;

    // Converts one frame of the given pixel format (GenICam code) to 8-bit grey.
    // anLineBytes is the distance of the source lines (0: packed lines). Returns
    // eErrPixelFormat for a format it cannot convert and eErrBusRead when the data is
    // shorter than the frame needs.
    static int32_t convertToGrey(const uint8_t* apData, size_t anSize, uint32_t anPixelFormat, int anWidth,
                                 int anHeight, size_t anLineBytes, tcGreyImage& arImage);

private:
    struct tcPrivate;
    std::unique_ptr<tcPrivate> mpPrivate;
};

#endif // TCARAVISBACKEND_H
