/*
 * Plays a camera from memory: a test scripts cameras, features, frame timing and failures, and the
 * code under test drives it through the backend calls. Those go in order: openCamera() hands out a
 * session, configureAcquisition() must come before startAcquisition(), and getImage() delivers
 * only while acquiring. Sessions are told apart only by their number; features, acquisition state
 * and frame counter are shared by them all. What the code under test did is recorded for the test
 * to read back. One mutex guards this state, and the hooks run outside it.
 */
#include "tcScriptedCameraBackend.h"

#include <chrono>
#include <cstring>
#include <strings.h>
#include <thread>

namespace
{
// Steady clock, so a change of the system time cannot stretch a wait or shift buffer numbers. Only
// differences between two readings mean anything.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

tcScriptedCameraBackend::tcScriptedCameraBackend() = default;

void tcScriptedCameraBackend::addCamera(const std::string& arSerialText, uint32_t anBusType, uint32_t anHi,
                                        uint32_t anLo)
{
    std::lock_guard<std::mutex> l(mcMutex);
    tcCameraRecord cRecord;
    // Clears the whole record, so fields not set below read as zero or empty text.
    std::memset(&cRecord, 0, sizeof(cRecord));
    cRecord.mnBusType = anBusType;
    cRecord.mnSerialHi = anHi;
    cRecord.mnSerialLo = anLo;
    // The interface name comes from the position in the list: the first camera added is cam0, the
    // second cam1.
    copyText(cRecord.mcInterfaceName, sizeof(cRecord.mcInterfaceName), "cam" + std::to_string(mvCameras.size()));
    copyText(cRecord.mcVendorName, sizeof(cRecord.mcVendorName), "Scripted");
    copyText(cRecord.mcModelName, sizeof(cRecord.mcModelName), "Model " + arSerialText);
    copyText(cRecord.mcCameraFileName, sizeof(cRecord.mcCameraFileName), "scripted-" + arSerialText);
    copyText(cRecord.mcAttributeUrl, sizeof(cRecord.mcAttributeUrl), "none");
    mvCameras.push_back(cRecord);
}

void tcScriptedCameraBackend::setFeature(const std::string& arName, const tcFeature& arFeature)
{
    std::lock_guard<std::mutex> l(mcMutex);
    mcFeatures[arName] = arFeature;
}

void tcScriptedCameraBackend::removeFeature(const std::string& arName)
{
    std::lock_guard<std::mutex> l(mcMutex);
    mcFeatures.erase(arName);
}

bool tcScriptedCameraBackend::hasFeature(const std::string& arName)
{
    std::lock_guard<std::mutex> l(mcMutex);
    return mcFeatures.count(arName) != 0;
}

tcScriptedCameraBackend::tcFeature tcScriptedCameraBackend::feature(const std::string& arName)
{
    std::lock_guard<std::mutex> l(mcMutex);
    return mcFeatures[arName];
}

void tcScriptedCameraBackend::setFrameSize(int anWidth, int anHeight, int anLineBytes)
{
    std::lock_guard<std::mutex> l(mcMutex);
    mnWidth = anWidth;
    mnHeight = anHeight;
    mnLineBytes = anLineBytes;
}

void tcScriptedCameraBackend::setFramesPerSecond(double anFps)
{
    std::lock_guard<std::mutex> l(mcMutex);
    mnFps = anFps;
}

void tcScriptedCameraBackend::setFrameDelayMs(int anMs)
{
    std::lock_guard<std::mutex> l(mcMutex);
    mnDelayMs = anMs;
}

// Frames count from 0. A negative anFrame turns the failure off, since getImage() tests for >= 0
// first.
void tcScriptedCameraBackend::setFailAtFrame(int anFrame, int32_t anStatus)
{
    std::lock_guard<std::mutex> l(mcMutex);
    mnFailAtFrame = anFrame;
    mnFailStatus = anStatus;
}

// The hook gets the number of the frame about to be made. getImage() takes its own copy at the
// start of a call, so a new hook counts from the next call on.
void tcScriptedCameraBackend::setFrameHook(std::function<void(int)> acHook)
{
    std::lock_guard<std::mutex> l(mcMutex);
    mcHook = std::move(acHook);
}

// Holds the names of failed attempts too, in the order they were tried.
std::vector<std::string> tcScriptedCameraBackend::openedNames()
{
    std::lock_guard<std::mutex> l(mcMutex);
    return mvOpened;
}

std::vector<std::pair<std::string, std::string>> tcScriptedCameraBackend::writes()
{
    std::lock_guard<std::mutex> l(mcMutex);
    return mvWrites;
}

void tcScriptedCameraBackend::clearWrites()
{
    std::lock_guard<std::mutex> l(mcMutex);
    mvWrites.clear();
}

int tcScriptedCameraBackend::framesServed()
{
    std::lock_guard<std::mutex> l(mcMutex);
    return mnFrames;
}

std::vector<int64_t> tcScriptedCameraBackend::frameTimesMs()
{
    std::lock_guard<std::mutex> l(mcMutex);
    return mvFrameTimesMs;
}

int32_t tcScriptedCameraBackend::lastImageStatus()
{
    std::lock_guard<std::mutex> l(mcMutex);
    return mnLastImageStatus;
}

int tcScriptedCameraBackend::configureCount()
{
    std::lock_guard<std::mutex> l(mcMutex);
    return mnConfigureCount;
}

bool tcScriptedCameraBackend::isAcquiring()
{
    std::lock_guard<std::mutex> l(mcMutex);
    return mbAcquiring;
}

int tcScriptedCameraBackend::openSessions()
{
    std::lock_guard<std::mutex> l(mcMutex);
    return int(mcSessions.size());
}

int32_t tcScriptedCameraBackend::enumerateCameras(std::vector<tcCameraRecord>& arCameras)
{
    std::lock_guard<std::mutex> l(mcMutex);
    arCameras = mvCameras;
    return eSuccess;
}

void tcScriptedCameraBackend::setOpenHook(std::function<void(const std::string&)> acHook)
{
    std::lock_guard<std::mutex> l(mcMutex);
    mcOpenHook = std::move(acHook);
}

int32_t tcScriptedCameraBackend::openCamera(const std::string& arName, uint32_t& arSession)
{
    std::function<void(const std::string&)> cHook;
    {
        // The hook is copied under the lock and called without it, because the mutex is not
        // recursive: a hook that calls back into this object would otherwise deadlock.
        std::lock_guard<std::mutex> l(mcMutex);
        cHook = mcOpenHook;
    }
    if (cHook)
        cHook(arName);
    std::lock_guard<std::mutex> l(mcMutex);
    // Noted before any check, so a test also sees the attempts that are refused.
    mvOpened.push_back(arName);
    // A scripted open failure wins over the lookup, even for a camera that exists.
    if (mnOpenStatus != 0)
        return mnOpenStatus;
    bool bFound = false;
    for (const tcCameraRecord& r : mvCameras)
    {
        // Two ways to name a camera: its exact interface name, or "UUID:" and its serial text in
        // any letter case. Serial words 0 and 0x1A2B give 01a2b, so both UUID:01a2b and uuid:01A2B
        // match.
        if (arName == r.mcInterfaceName ||
            strcasecmp(arName.c_str(), ("UUID:" + serialText(r.mnSerialHi, r.mnSerialLo)).c_str()) == 0)
            bFound = true;
    }
    if (!bFound)
        return eErrNoCamera;
    arSession = mnNextSession++;
    mcSessions.insert(arSession);
    return eSuccess;
}

int32_t tcScriptedCameraBackend::closeCamera(uint32_t anSession)
{
    std::lock_guard<std::mutex> l(mcMutex);
    // erase() returns how many sessions it removed, so closing the same one twice gives
    // eErrInvalidSession the second time.
    if (!mcSessions.erase(anSession))
        return eErrInvalidSession;
    // The acquisition state is not kept per session, so closing one session ends the acquisition
    // as a whole.
    mbConfigured = mbAcquiring = false;
    return eSuccess;
}

int32_t tcScriptedCameraBackend::getAttribute(uint32_t anSession, const std::string& arName, teValueKind aeKind,
                                              int anValueType, tcValue& arValue)
{
    std::lock_guard<std::mutex> l(mcMutex);
    if (!mcSessions.count(anSession))
        return eErrInvalidSession;
    // Looked up by the bare feature name, so a full attribute path finds the same entry as its
    // last part.
    auto it = mcFeatures.find(featureName(arName));
    if (it == mcFeatures.end())
        return eErrAttributeNotSupported;
    const tcFeature& f = it->second;
    if (f.mnReadStatus != 0)
        return f.mnReadStatus;
    // Lets a test script a feature whose value can be read but whose increment cannot.
    if (aeKind == eKindIncrement && f.mnIncrementStatus != 0)
        return f.mnIncrementStatus;
    // Limits and increment come from integer fields, even for a float feature; any other kind
    // falls through to the value.
    int64_t nInt = aeKind == eKindMinimum ? f.mnMin : aeKind == eKindMaximum ? f.mnMax
                                                     : aeKind == eKindIncrement ? f.mnInc : f.mnInt;
    double nFloat = aeKind == eKindValue ? f.mnFloat : double(nInt);
    // Only the value of an F64 feature is taken from mnFloat. With mnFloat 2.5 a caller asking for
    // U32 gets 2, one asking for F64 gets 2.5, and one asking for Bool gets true.
    bool bFloat = f.mnType == eAttrF64 && aeKind == eKindValue;
    switch (anValueType)
    {
    case eValueU32: arValue.mnU32 = uint32_t(bFloat ? int64_t(nFloat) : nInt); return eSuccess;
    case eValueI64: arValue.mnI64 = bFloat ? int64_t(nFloat) : nInt; return eSuccess;
    case eValueF64: arValue.mnF64 = bFloat ? nFloat : double(nInt); return eSuccess;
    case eValueBool: arValue.mbBool = bFloat ? nFloat != 0.0 : nInt != 0; return eSuccess;
    case eValueString: arValue.mcText = f.mnType == eAttrString ? f.mcText : std::to_string(nInt); return eSuccess;
    default: return eErrBadValueType;
    }
}

int32_t tcScriptedCameraBackend::setAttribute(uint32_t anSession, const std::string& arName, int anValueType,
                                              const tcValue& arValue)
{
    std::lock_guard<std::mutex> l(mcMutex);
    if (!mcSessions.count(anSession))
        return eErrInvalidSession;
    std::string cName = featureName(arName);
    auto it = mcFeatures.find(cName);
    // Without a PacketSize feature, a camera that is not GigE accepts the write and drops it:
    // nothing is stored and writes() does not show it.
    if (it == mcFeatures.end())
        return cName == "PacketSize" && !mbGige ? eSuccess : eErrAttributeNotSupported;
    tcFeature& f = it->second;
    if (f.mnWriteStatus != 0)
        return f.mnWriteStatus;
    std::string cText;
    // Numeric and bool writes update both mnInt and mnFloat, so a later read finds the value
    // whatever the feature's type: F64 2.5 leaves mnInt at 2. A string write changes only mcText.
    switch (anValueType)
    {
    case eValueU32: f.mnInt = arValue.mnU32; f.mnFloat = arValue.mnU32; cText = std::to_string(arValue.mnU32); break;
    case eValueI64: f.mnInt = arValue.mnI64; f.mnFloat = double(arValue.mnI64); cText = std::to_string(arValue.mnI64); break;
    case eValueF64: f.mnFloat = arValue.mnF64; f.mnInt = int64_t(arValue.mnF64); cText = std::to_string(arValue.mnF64); break;
    case eValueBool: f.mnInt = arValue.mbBool; f.mnFloat = arValue.mbBool; cText = arValue.mbBool ? "true" : "false"; break;
    case eValueString: f.mcText = arValue.mcText; cText = arValue.mcText; break;
    default: return eErrBadValueType;
    }
    // Reached only by writes that were accepted, under the bare feature name; refused ones return
    // earlier.
    mvWrites.emplace_back(cName, cText);
    return eSuccess;
}

int32_t tcScriptedCameraBackend::enumerateAttributes(uint32_t anSession, const std::string& arRoot, uint32_t,
                                                     std::vector<tcAttributeRecord>& arAttributes)
{
    std::lock_guard<std::mutex> l(mcMutex);
    if (!mcSessions.count(anSession))
        return eErrInvalidSession;
    arAttributes.clear();
    for (const auto& rEntry : mcFeatures)
    {
        tcAttributeRecord r;
        std::memset(&r, 0, sizeof(r));
        r.mnType = uint32_t(rEntry.second.mnType);
        // The access flags follow the scripted statuses: a feature that would fail to read is
        // listed as not readable, and likewise for writing.
        r.mbReadable = rEntry.second.mnReadStatus == 0;
        r.mbWritable = rEntry.second.mnWriteStatus == 0;
        // The root is put in front, as in Root::Width; featureName() takes it off again when the
        // caller passes the name back.
        copyText(r.mcName, sizeof(r.mcName), arRoot + "::" + rEntry.first);
        arAttributes.push_back(r);
    }
    return eSuccess;
}

int32_t tcScriptedCameraBackend::enumerateAttributeValues(uint32_t, const std::string&, std::vector<tcEnumItem>& arItems)
{
    // No feature has enumeration values here; the list is emptied so that old entries of the
    // caller do not remain.
    arItems.clear();
    return eSuccess;
}

int32_t tcScriptedCameraBackend::configureAcquisition(uint32_t anSession, bool, uint32_t)
{
    std::lock_guard<std::mutex> l(mcMutex);
    if (!mcSessions.count(anSession))
        return eErrInvalidSession;
    mbConfigured = true;
    // Configuring again stops a running acquisition, so startAcquisition() is needed once more
    // before getImage() delivers.
    mbAcquiring = false;
    ++mnConfigureCount;
    return eSuccess;
}

int32_t tcScriptedCameraBackend::startAcquisition(uint32_t anSession)
{
    std::lock_guard<std::mutex> l(mcMutex);
    if (!mcSessions.count(anSession))
        return eErrInvalidSession;
    if (!mbConfigured)
        return eErrNotConfigured;
    mbAcquiring = true;
    // Zero point for the buffer numbers when a frame rate is set. The count of served frames is
    // not reset and runs on across restarts.
    mnStartMs = nowMs();
    return eSuccess;
}

int32_t tcScriptedCameraBackend::unconfigureAcquisition(uint32_t anSession)
{
    std::lock_guard<std::mutex> l(mcMutex);
    if (!mcSessions.count(anSession))
        return eErrInvalidSession;
    mbConfigured = mbAcquiring = false;
    return eSuccess;
}

int32_t tcScriptedCameraBackend::getImage(uint32_t anSession, tcGreyImage& arImage, uint32_t& arBufferNumber,
                                          int anTimeoutMs, const std::atomic<bool>* apKeepGoing)
{
    int nFrame = 0;
    int nDelay = 0;
    bool bIgnoreAbort = false;
    std::function<void(int)> cHook;
    {
        // Takes what the wait needs and lets the lock go, so other threads can use the backend
        // while this call runs the hook and waits.
        std::lock_guard<std::mutex> l(mcMutex);
        if (!mcSessions.count(anSession))
            return eErrInvalidSession;
        if (!mbAcquiring)
            return eErrNotConfigured;
        nFrame = mnFrames;
        nDelay = mnDelayMs;
        bIgnoreAbort = mbIgnoreAbort;
        cHook = mcHook;
    }
    if (cHook)
        cHook(nFrame);
    // a frame that takes long to arrive, as a stop must be able to cut short
    int64_t nEnd = nowMs() + std::min(nDelay, nDelay > anTimeoutMs ? anTimeoutMs : nDelay);
    // A delay beyond the timeout waits only for the timeout and then fails: delay 200 with timeout
    // 100 gives eErrTimeout after about 100 ms, while delay 50 gives a frame after about 50 ms.
    bool bTimedOut = nDelay > anTimeoutMs;
    int32_t nWaitStatus = bTimedOut ? eErrTimeout : eSuccess;
    while (nowMs() < nEnd)
    {
        // Checked at each 5 ms step, so a stop takes effect quickly. With mbIgnoreAbort set the
        // wait runs to its end, like a camera that does not react. Without a delay the loop is not
        // entered and the flag is not looked at.
        if (apKeepGoing && !apKeepGoing->load() && !bIgnoreAbort)
        {
            nWaitStatus = eErrAborted;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Locked again for the result. Frame size and rate are read only now, so a change made by the
    // hook already applies to this frame, while nFrame keeps its value from the start of the call.
    std::lock_guard<std::mutex> l(mcMutex);
    mnLastImageStatus = nWaitStatus;
    if (nWaitStatus != eSuccess)
        return nWaitStatus;
    // A failed call does not advance mnFrames, so once the scripted frame is reached each further
    // call fails too, until the test changes the setting.
    if (mnFailAtFrame >= 0 && nFrame >= mnFailAtFrame)
        return mnLastImageStatus = mnFailStatus;
    int nLine = mnLineBytes ? mnLineBytes : mnWidth;
    arImage.mnWidth = mnWidth;
    arImage.mnHeight = mnHeight;
    arImage.mnLineBytes = nLine;
    arImage.mvPixels.assign(size_t(nLine) * size_t(std::max(mnHeight, 0)), 0xEE);  // padding bytes: 0xEE
    for (int y = 0; y < mnHeight; ++y)
        for (int x = 0; x < mnWidth; ++x)
            arImage.mvPixels[size_t(y) * nLine + x] = uint8_t((y + nFrame) & 0xFF);
    // With a rate set, the number follows the time since the start, so a slow reader sees gaps as
    // if frames were lost: at 10 frames per second a frame fetched after 250 ms gets number 2,
    // whatever came before. Without a rate the numbers have no gaps.
    arBufferNumber = mnFps > 0.0 ? uint32_t(double(nowMs() - mnStartMs) * mnFps / 1000.0) : uint32_t(nFrame);
    ++mnFrames;
    mvFrameTimesMs.push_back(nowMs());
    return eSuccess;
}

int32_t tcScriptedCameraBackend::errorString(int32_t anStatus, std::string& arText)
{
    std::string cText = statusText(anStatus);
    // A status without a known text is reported as an error, and arText keeps what the caller had
    // in it.
    if (cText.empty())
        return eErrInvalidParameter;
    arText = cText;
    return eSuccess;
}
