#ifndef TCSCRIPTEDCAMERABACKEND_H
#define TCSCRIPTEDCAMERABACKEND_H

// A camera layer driven by the test: a table of cameras and attributes, failures on
// demand and frames whose lines carry their line number and a frame counter.

#include "tcCameraBackend.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>

class tcScriptedCameraBackend : public tcCameraBackend
{
public:
    struct tcFeature
    {
        int mnType = eAttrI64;   // attribute type
        int64_t mnInt = 0;
        double mnFloat = 0.0;
        std::string mcText;
        int64_t mnMin = 0, mnMax = 1 << 20, mnInc = 1;
        int32_t mnReadStatus = 0;   // non-zero: every read fails with it
        int32_t mnWriteStatus = 0;  // non-zero: every write fails with it
        int32_t mnIncrementStatus = 0;  // non-zero: reading the increment fails with it
    };

    tcScriptedCameraBackend();

    // --- script ---
    void addCamera(const std::string& arSerialText, uint32_t anBusType, uint32_t anHi, uint32_t anLo);
    void setFeature(const std::string& arName, const tcFeature& arFeature);
    void removeFeature(const std::string& arName);
    bool hasFeature(const std::string& arName);
    tcFeature feature(const std::string& arName);
    void setFrameSize(int anWidth, int anHeight, int anLineBytes = 0);
    void setFramesPerSecond(double anFps);        // buffer numbers follow the clock at this rate
    void setFrameDelayMs(int anMs);               // each frame takes this long to arrive
    void setFailAtFrame(int anFrame, int32_t anStatus);
    void setFrameHook(std::function<void(int)> acHook);  // runs in the acquisition thread
    void setOpenStatus(int32_t anStatus) { std::lock_guard<std::mutex> l(mcMutex); mnOpenStatus = anStatus; }
    void setGige(bool abGige) { std::lock_guard<std::mutex> l(mcMutex); mbGige = abGige; }
    // Runs in the opening thread at the start of each open, outside the layer's lock.
    void setOpenHook(std::function<void(const std::string&)> acHook);
    // A frame wait that does not end at the caller's stop flag (a layer that cannot be cut short).
    void setIgnoreAbort(bool abIgnore) { std::lock_guard<std::mutex> l(mcMutex); mbIgnoreAbort = abIgnore; }

    // --- observations ---
    std::vector<std::string> openedNames();
    std::vector<std::pair<std::string, std::string>> writes();  // name, value as text
    void clearWrites();
    int framesServed();
    std::vector<int64_t> frameTimesMs();  // when each frame was served (steady clock)
    int32_t lastImageStatus();            // result of the latest frame wait
    int configureCount();
    bool isAcquiring();
    int openSessions();

    // --- the layer ---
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

private:
    std::mutex mcMutex;
    std::vector<tcCameraRecord> mvCameras;
    std::map<std::string, tcFeature> mcFeatures;
    std::vector<std::string> mvOpened;
    std::vector<std::pair<std::string, std::string>> mvWrites;
    std::set<uint32_t> mcSessions;
    uint32_t mnNextSession = 100;
    int32_t mnOpenStatus = 0;
    bool mbGige = true;
    bool mbConfigured = false;
    bool mbAcquiring = false;
    int mnConfigureCount = 0;
    int mnWidth = 64, mnHeight = 48, mnLineBytes = 0;
    double mnFps = 0.0;
    int mnDelayMs = 0;
    int mnFailAtFrame = -1;
    int32_t mnFailStatus = 0;
    int mnFrames = 0;
    std::vector<int64_t> mvFrameTimesMs;
    int32_t mnLastImageStatus = 0;
    int64_t mnStartMs = 0;
    std::function<void(int)> mcHook;
    std::function<void(const std::string&)> mcOpenHook;
    bool mbIgnoreAbort = false;
};

#endif // TCSCRIPTEDCAMERABACKEND_H
