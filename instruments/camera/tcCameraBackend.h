#ifndef TCCAMERABACKEND_H
#define TCCAMERABACKEND_H

// The camera layer: enumeration, sessions, typed attribute access, acquisition and
// 8-bit grey frames. Callers see plain status codes; this header includes neither Qt
// nor the camera library, so it can sit between the two.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class tcCameraBackend
{
public:
    // Status codes. 0 is success; the others are kept stable because callers test for them.
    enum teStatus : int32_t
    {
        eSuccess = 0,
        eErrMemory = int32_t(0xBFF69000u),
        eErrInternal = int32_t(0xBFF69001u),
        eErrInvalidParameter = int32_t(0xBFF69002u),
        eErrNotImplemented = int32_t(0xBFF69008u),
        eErrNoCamera = int32_t(0xBFF69009u),          // no camera open / camera not found
        eErrCameraInUse = int32_t(0xBFF6900Au),
        eErrCameraRemoved = int32_t(0xBFF6900Cu),
        eErrNotConfigured = int32_t(0xBFF6900Eu),     // acquisition not configured or not running
        eErrAttributeNotSupported = int32_t(0xBFF6900Fu),
        eErrAttributeNotSettable = int32_t(0xBFF69010u),
        eErrAttributeNotReadable = int32_t(0xBFF69011u),
        eErrAttributeOutOfRange = int32_t(0xBFF69012u),
        eErrTimeout = int32_t(0xBFF6901Bu),
        eErrBusRead = int32_t(0xBFF6901Du),
        eErrBusWrite = int32_t(0xBFF6901Cu),
        eErrPixelFormat = int32_t(0xBFF69021u),
        eErrInvalidSession = int32_t(0xBFF69022u),
        eErrBadValueType = int32_t(0xBFF69023u),
        eErrAborted = int32_t(0xBFF69024u)            // a frame wait ended because the caller stopped
    };

    // Value type codes of attribute reads and writes.
    enum teValueType
    {
        eValueNone = -1,
        eValueU32 = 0,
        eValueI64 = 1,
        eValueF64 = 2,
        eValueString = 3,
        eValueBool = 5
    };

    // Attribute types as attribute enumerations report them.
    enum teAttributeType
    {
        eAttrU32 = 0,
        eAttrI64 = 1,
        eAttrF64 = 2,
        eAttrString = 3,
        eAttrEnum = 4,
        eAttrBool = 5,
        eAttrCommand = 6,
        eAttrBlob = 7
    };

    // Which figure of an attribute a read returns.
    enum teValueKind
    {
        eKindValue,
        eKindMinimum,
        eKindMaximum,
        eKindIncrement
    };

    enum teBusType : uint32_t
    {
        eBusEthernet = 0x69707634u,  // "ipv4": GigE Vision
        eBusUsb3 = 0x55534233u       // "USB3": USB3 Vision
    };

    // Camera information record (2584 bytes).
    struct tcCameraRecord
    {
        uint32_t mnType;
        uint32_t mnVersion;
        uint32_t mnFlags;
        uint32_t mnSerialHi;
        uint32_t mnSerialLo;
        uint32_t mnBusType;
        char mcInterfaceName[512];
        char mcVendorName[512];
        char mcModelName[512];
        char mcCameraFileName[512];
        char mcAttributeUrl[512];
    };

    // Attribute record (524 bytes); the name's parts are joined by "::".
    struct tcAttributeRecord
    {
        uint32_t mnType;
        uint32_t mbReadable;
        uint32_t mbWritable;
        char mcName[512];
    };

    // One item of an enumeration attribute (520 bytes).
    struct tcEnumItem
    {
        uint32_t mnValue;
        uint32_t mnReserved;
        char mcName[512];
    };

    // A typed value; the member that matches the value type carries it.
    struct tcValue
    {
        uint32_t mnU32 = 0;
        int64_t mnI64 = 0;
        double mnF64 = 0.0;
        std::string mcText;
        bool mbBool = false;
    };

    // An 8-bit grey frame, reused from frame to frame. Lines lie mnLineBytes apart.
    struct tcGreyImage
    {
        int mnWidth = 0;
        int mnHeight = 0;
        int mnLineBytes = 0;
        std::vector<uint8_t> mvPixels;
    };

    virtual ~tcCameraBackend() = default;

    virtual int32_t enumerateCameras(std::vector<tcCameraRecord>& arCameras) = 0;
    // Opens a camera by interface name ("cam0") or by "UUID:<serial text>".
    virtual int32_t openCamera(const std::string& arName, uint32_t& arSession) = 0;
    virtual int32_t closeCamera(uint32_t anSession) = 0;

    virtual int32_t getAttribute(uint32_t anSession, const std::string& arName, teValueKind aeKind,
                                 int anValueType, tcValue& arValue) = 0;
    virtual int32_t setAttribute(uint32_t anSession, const std::string& arName, int anValueType,
                                 const tcValue& arValue) = 0;
    // Every attribute below arRoot ("CameraAttributes") up to the given visibility.
    virtual int32_t enumerateAttributes(uint32_t anSession, const std::string& arRoot, uint32_t anVisibility,
                                        std::vector<tcAttributeRecord>& arAttributes) = 0;
    virtual int32_t enumerateAttributeValues(uint32_t anSession, const std::string& arName,
                                             std::vector<tcEnumItem>& arItems) = 0;

    // Configuring again while configured unconfigures first.
    virtual int32_t configureAcquisition(uint32_t anSession, bool abContinuous, uint32_t anBufferCount) = 0;
    virtual int32_t startAcquisition(uint32_t anSession) = 0;
    // Stops a running acquisition and releases its buffers.
    virtual int32_t unconfigureAcquisition(uint32_t anSession) = 0;
    // Waits up to anTimeoutMs for the newest complete frame and converts it to 8-bit grey.
    // arBufferNumber counts the camera's frames. The wait ends early with eErrAborted once
    // apKeepGoing (when given) reads false.
    virtual int32_t getImage(uint32_t anSession, tcGreyImage& arImage, uint32_t& arBufferNumber,
                             int anTimeoutMs, const std::atomic<bool>* apKeepGoing) = 0;

    // The text of a status; non-zero when the status is unknown.
    virtual int32_t errorString(int32_t anStatus, std::string& arText) = 0;

    // The process-wide layer: the camera library's unless one was installed.
    static tcCameraBackend* instance();
    // Installs another layer (null restores the default); the caller keeps ownership.
    static void setInstance(tcCameraBackend* apBackend);

    // Our own text of a status, empty when the status is not one of ours.
    static std::string statusText(int32_t anStatus);
    // Attribute name as the camera knows it: the part after the last "::".
    static std::string featureName(const std::string& arPath);
    // Serial words of a camera: the MAC address for GigE (when not zero), else the serial
    // string read as hexadecimal (up to 16 digits), else a 64-bit hash of the serial string.
    static void serialWords(const std::string& arSerial, const std::string& arMac, bool abGige,
                            uint32_t& arHi, uint32_t& arLo);
    // The serial text of a camera: both words in lower-case hexadecimal, high word first.
    static std::string serialText(uint32_t anHi, uint32_t anLo);
    // Copies a text into a fixed record field, always NUL-terminated.
    static void copyText(char* apDest, size_t anSize, const std::string& arText);
};

#endif // TCCAMERABACKEND_H
