// The camera library's headers come first and alone: no Qt in this file.
#include <arv.h>

#include "tcAravisBackend.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>

namespace
{
// Detail of the last failure in this thread, added to the status text.
thread_local int32_t gnDetailStatus = 0;
// Detail text that belongs to gnDetailStatus. Both are per thread, so errorString() must be called
// in the thread where the call failed to add it.
thread_local std::string gcDetail;

// Records status and detail together and hands the status back, so that a failing method can end
// with "return fail(...)". A call without a detail clears the text of an earlier failure, which
// would otherwise be shown beside the wrong status.
int32_t fail(int32_t anStatus, const std::string& arDetail = std::string())
{
    gnDetailStatus = anStatus;
    gcDetail = arDetail;
    return anStatus;
}

// Takes over apError and frees it, so the caller must not touch it afterwards; null is accepted.
// anStatus is the fallback: a known library code replaces it. A write that passes eErrBusWrite but
// fails with ARV_GC_ERROR_READ_ONLY thus returns eErrAttributeNotSettable.
int32_t failFromError(int32_t anStatus, GError* apError)
{
    // The message is copied here because g_error_free() below releases the memory it lies in.
    std::string cDetail = apError && apError->message ? apError->message : "";
    if (apError)
    {
        if (apError->domain == arv_gc_error_quark())
        {
            switch (apError->code)
            {
            case ARV_GC_ERROR_OUT_OF_RANGE:
            case ARV_GC_ERROR_ENUM_ENTRY_NOT_FOUND: anStatus = tcCameraBackend::eErrAttributeOutOfRange; break;
            case ARV_GC_ERROR_READ_ONLY: anStatus = tcCameraBackend::eErrAttributeNotSettable; break;
            case ARV_GC_ERROR_NODE_NOT_FOUND: anStatus = tcCameraBackend::eErrAttributeNotSupported; break;
            default: break;
            }
        }
        else if (apError->domain == arv_device_error_quark())
        {
            switch (apError->code)
            {
            case ARV_DEVICE_ERROR_NOT_CONNECTED: anStatus = tcCameraBackend::eErrCameraRemoved; break;
            case ARV_DEVICE_ERROR_NOT_CONTROLLER: anStatus = tcCameraBackend::eErrCameraInUse; break;
            case ARV_DEVICE_ERROR_FEATURE_NOT_FOUND: anStatus = tcCameraBackend::eErrAttributeNotSupported; break;
            case ARV_DEVICE_ERROR_NOT_FOUND: anStatus = tcCameraBackend::eErrNoCamera; break;
            default: break;
            }
        }
        g_error_free(apError);
    }
    return fail(anStatus, cDetail);
}

bool startsWith(const std::string& arText, const char* apPrefix)
{
    // compare() clamps the length to the text, so a text shorter than the prefix is simply
    // unequal: "ca" does not start with "cam".
    return arText.compare(0, std::strlen(apPrefix), apPrefix) == 0;
}

// Accepts a text only when the number reaches to its end, and leaves arValue untouched otherwise.
// Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, while "010" gives 8.
bool parseInt64(const std::string& arText, int64_t& arValue)
{
    if (arText.empty())
        return false;
    char* pEnd = nullptr;
    long long nValue = std::strtoll(arText.c_str(), &pEnd, 0);
    if (!pEnd || *pEnd != '\0')
        return false;
    arValue = nValue;
    return true;
}

// The same whole-text rule as parseInt64(): "1.5" is taken, "1.5 ms" and an empty text are refused
// without changing arValue.
bool parseDouble(const std::string& arText, double& arValue)
{
    if (arText.empty())
        return false;
    char* pEnd = nullptr;
    double nValue = std::strtod(arText.c_str(), &pEnd);
    if (!pEnd || *pEnd != '\0')
        return false;
    arValue = nValue;
    return true;
}

// A value as the camera holds it, before it is given in the type the caller asked for.
struct tcRaw
{
    // Tells which member holds the value. An enumeration read by readRaw() fills both mnInt and
    // mcText under eInt; getAttribute() then switches this to eText when the caller wants the
    // name.
    enum teKind { eInt, eFloat, eText, eBool } meKind = eInt;
    int64_t mnInt = 0;
    double mnFloat = 0.0;
    std::string mcText;
    bool mbBool = false;
};

// Works in two steps: the raw value is first brought into both an integer and a floating form,
// then the form that fits anType is stored in its member of arValue. A camera value of 2.6 comes
// out as 3 for an integer type, 2.6 for eValueF64 and "2.6" as text.
int32_t rawToValue(const tcRaw& arRaw, int anType, tcCameraBackend::tcValue& arValue)
{
    using B = tcCameraBackend;
    int64_t nInt = 0;
    double nFloat = 0.0;
    bool bNumeric = true;
    switch (arRaw.meKind)
    {
    // The floating value is rounded, not cut, to the integer form, with halves going away from
    // zero: 2.5 becomes 3 and -2.5 becomes -3.
    case tcRaw::eInt: nInt = arRaw.mnInt; nFloat = double(arRaw.mnInt); break;
    case tcRaw::eFloat: nFloat = arRaw.mnFloat; nInt = std::llround(arRaw.mnFloat); break;
    case tcRaw::eBool: nInt = arRaw.mbBool ? 1 : 0; nFloat = double(nInt); break;
    case tcRaw::eText:
        // The integer reading goes first and the || skips the second parser when it succeeds. The
        // next test therefore finds out which form was filled and derives the other: "12" gives 12
        // and 12.0, "1.5" gives 1.5 and a rounded 2.
        bNumeric = parseInt64(arRaw.mcText, nInt) || parseDouble(arRaw.mcText, nFloat);
        if (bNumeric && parseInt64(arRaw.mcText, nInt))
            nFloat = double(nInt);
        else if (bNumeric)
            nInt = std::llround(nFloat);
        break;
    }
    switch (anType)
    {
    case B::eValueU32:
        if (!bNumeric)
            return fail(B::eErrBadValueType);
        // The conversion keeps the low 32 bits, so a camera value of -1 arrives as 4294967295;
        // eValueI64 keeps the sign.
        arValue.mnU32 = static_cast<uint32_t>(nInt);
        return B::eSuccess;
    case B::eValueI64:
        if (!bNumeric)
            return fail(B::eErrBadValueType);
        arValue.mnI64 = nInt;
        return B::eSuccess;
    case B::eValueF64:
        if (!bNumeric)
            return fail(B::eErrBadValueType);
        arValue.mnF64 = nFloat;
        return B::eSuccess;
    case B::eValueBool:
        // A text that is no number may still be a truth value in words, in upper or lower case;
        // other words are a wrong type.
        if (!bNumeric)
        {
            if (strcasecmp(arRaw.mcText.c_str(), "true") == 0)
                nInt = 1;
            else if (strcasecmp(arRaw.mcText.c_str(), "false") == 0)
                nInt = 0;
            else
                return fail(B::eErrBadValueType);
        }
        // A floating value is compared in its own form, because the rounded integer would turn 0.4
        // into 0 and so into false.
        arValue.mbBool = arRaw.meKind == tcRaw::eFloat ? nFloat != 0.0 : nInt != 0;
        return B::eSuccess;
    // Numbers are written out as text here. A boolean goes through nInt and gives "1" or "0", not
    // "true" or "false".
    case B::eValueString:
        if (arRaw.meKind == tcRaw::eText)
            arValue.mcText = arRaw.mcText;
        else if (arRaw.meKind == tcRaw::eFloat)
        {
            char cText[64];
            // %g keeps six significant digits, a form for reading: 1234567.0 becomes
            // "1.23457e+06". valueToText() uses a longer form for values sent to the camera.
            std::snprintf(cText, sizeof(cText), "%g", arRaw.mnFloat);
            arValue.mcText = cText;
        }
        else
            arValue.mcText = std::to_string(nInt);
        return B::eSuccess;
    default:
        return fail(B::eErrBadValueType);
    }
}

// The caller's value as a number or a text.
bool valueToInt(int anType, const tcCameraBackend::tcValue& arValue, int64_t& arInt)
{
    using B = tcCameraBackend;
    // anType names the one member of arValue that is read; the others may hold anything. False
    // means an unknown type or a text that is not a whole number, so "1.5" as text fails while 1.5
    // as eValueF64 is rounded to 2.
    switch (anType)
    {
    case B::eValueU32: arInt = arValue.mnU32; return true;
    case B::eValueI64: arInt = arValue.mnI64; return true;
    case B::eValueF64: arInt = std::llround(arValue.mnF64); return true;
    case B::eValueBool: arInt = arValue.mbBool ? 1 : 0; return true;
    case B::eValueString: return parseInt64(arValue.mcText, arInt);
    default: return false;
    }
}

// Floating values and texts are handled here directly, because the way through valueToInt() would
// round the first and refuse a text such as "1.5". The integer and boolean types take that way.
bool valueToDouble(int anType, const tcCameraBackend::tcValue& arValue, double& arDouble)
{
    using B = tcCameraBackend;
    switch (anType)
    {
    case B::eValueF64: arDouble = arValue.mnF64; return true;
    case B::eValueString: return parseDouble(arValue.mcText, arDouble);
    default:
    {
        int64_t nInt = 0;
        if (!valueToInt(anType, arValue, nInt))
            return false;
        arDouble = double(nInt);
        return true;
    }
    }
}

std::string valueToText(int anType, const tcCameraBackend::tcValue& arValue)
{
    using B = tcCameraBackend;
    switch (anType)
    {
    case B::eValueString: return arValue.mcText;
    case B::eValueF64:
    {
        char cText[64];
        // 17 significant digits are enough to read back exactly the same double.
        std::snprintf(cText, sizeof(cText), "%.17g", arValue.mnF64);
        return cText;
    }
    default:
    {
        int64_t nInt = 0;
        // The result is not tested: with texts handled above, valueToInt() can fail here for an
        // unknown type only, and setAttribute() refuses those before writeValue() runs. Such a
        // type would give "0".
        valueToInt(anType, arValue, nInt);
        return std::to_string(nInt);
    }
    }
}

// An error while asking counts as "not available" and is freed without being recorded; the callers
// report a status of their own. Leaving at the first error also keeps pError null for the second
// call, as GLib requires.
bool isAvailable(ArvGcFeatureNode* apNode)
{
    GError* pError = nullptr;
    bool bImplemented = arv_gc_feature_node_is_implemented(apNode, &pError);
    if (pError)
    {
        g_error_free(pError);
        return false;
    }
    bool bAvailable = arv_gc_feature_node_is_available(apNode, &pError);
    if (pError)
    {
        g_error_free(pError);
        return false;
    }
    return bImplemented && bAvailable;
}

uint32_t attributeType(ArvGcNode* apNode)
{
    using B = tcCameraBackend;
    // The enumeration test must stay ahead of the integer one: an ArvGcEnumeration also implements
    // the integer interface and would be listed as a plain number. readRaw() and writeValue() keep
    // the same order for that reason.
    if (ARV_IS_GC_ENUMERATION(apNode))
        return B::eAttrEnum;
    if (ARV_IS_GC_BOOLEAN(apNode))
        return B::eAttrBool;
    if (ARV_IS_GC_COMMAND(apNode))
        return B::eAttrCommand;
    if (ARV_IS_GC_INTEGER(apNode))
        return B::eAttrI64;
    if (ARV_IS_GC_FLOAT(apNode))
        return B::eAttrF64;
    if (ARV_IS_GC_STRING(apNode))
        return B::eAttrString;
    return B::eAttrBlob;
}

// Codes rise as features get more specialised, so walk() can compare them with the caller's limit:
// a limit of 0x2000 lets the default and expert levels through and stops guru. Invisible features
// pass only with a limit of 0xFFFFFFFF.
uint32_t visibilityCode(ArvGcFeatureNode* apNode)
{
    switch (arv_gc_feature_node_get_visibility(apNode))
    {
    case ARV_GC_VISIBILITY_INVISIBLE: return 0xFFFFFFFFu;
    case ARV_GC_VISIBILITY_GURU: return 0x4000;
    case ARV_GC_VISIBILITY_EXPERT: return 0x2000;
    default: return 0x1000;
    }
}
} // namespace

// State of one open camera. The session map shares ownership of it with running calls, so a
// getImage() that is still waiting can go on using it after closeCamera() has taken it out of the
// map.
struct tcAravisSession
{
    ArvCamera* mpCamera = nullptr;
    // Reference owned by the session; null means that no acquisition is configured.
    ArvStream* mpStream = nullptr;
    // Lets setAttribute() tell a camera without a packet size node from one where the node ought
    // to exist.
    bool mbGige = false;
    // True only while mpStream is set: startAcquisition() demands a stream first, and
    // releaseStream() clears both.
    bool mbAcquiring = false;
    // Set by the library's signal without mcSessionMutex, hence atomic. Nothing sets it back, so a
    // lost camera has to be closed and opened again.
    std::atomic<bool> mbLost{false};
    // Needed by closeCamera() to disconnect the signal, whose handler holds a bare pointer to this
    // session.
    gulong mnLostHandler = 0;
    // frames of the running acquisition, counted from 0 across frame id wraps
    bool mbHaveFrame = false;
    uint64_t mnLastFrameId = 0;
    uint32_t mnFrameNumber = 0;

    // Turns the camera's frame ids into a count that starts at 0 and keeps the gaps, so that
    // missed frames show: ids 5, 6 and 9 give 0, 1 and 4.
    uint32_t frameNumber(uint64_t anFrameId)
    {
        // A lower id after a drop of more than half the 16-bit range is a wrap. From 65534 to 2
        // the step is 2 + 65535 - 65534 = 3, for the ids 65535, 1 and 2. An equal id, or one that
        // fell back by less, advances the count by one, so the number still rises.
        if (!mbHaveFrame)
            mnFrameNumber = 0;
        else if (anFrameId > mnLastFrameId)
            mnFrameNumber += static_cast<uint32_t>(anFrameId - mnLastFrameId);
        else if (mnLastFrameId <= 0xFFFFu && mnLastFrameId - anFrameId > 0x8000u)
            mnFrameNumber += static_cast<uint32_t>(anFrameId + 0xFFFFu - mnLastFrameId);  // 16-bit ids skip 0
        else
            mnFrameNumber += 1;
        mbHaveFrame = true;
        mnLastFrameId = anFrameId;
        return mnFrameNumber;
    }
};

// Lock order: openCamera() takes mcListMutex and then mcSessionMutex. Code that needs both must
// keep this order, or two threads can block each other.
struct tcAravisBackend::tcPrivate
{
    // Bit mask of the eIf... flags, applied by applyInterfaces().
    unsigned mnInterfaces = 0;
    std::mutex mcListMutex;      // device list and opening
    std::mutex mcSessionMutex;   // sessions and everything done on an open camera
    // Open sessions by the number given to the caller. Taking an entry out is what makes later
    // calls with that number fail with eErrInvalidSession.
    std::map<uint32_t, std::shared_ptr<tcAravisSession>> mcSessions;
    // Number for the next camera opened; openCamera() steps over 0 when it wraps, so 0 is never
    // handed out.
    uint32_t mnNextSession = 1;

    // These switches belong to the library as a whole, not to this object. They are set again
    // before each listing and opening, since another backend object may have chosen other
    // interfaces. Call it with mcListMutex held.
    void applyInterfaces()
    {
        (mnInterfaces & eIfFake) ? arv_enable_interface("Fake") : arv_disable_interface("Fake");
        (mnInterfaces & eIfGigE) ? arv_enable_interface("GigEVision") : arv_disable_interface("GigEVision");
        (mnInterfaces & eIfUsb3) ? arv_enable_interface("USB3Vision") : arv_disable_interface("USB3Vision");
    }

    // The caller holds mcSessionMutex, as the map may change otherwise. The returned pointer keeps
    // the session alive after the lock is gone; it is null for an unknown number.
    std::shared_ptr<tcAravisSession> session(uint32_t anSession)
    {
        auto it = mcSessions.find(anSession);
        return it == mcSessions.end() ? nullptr : it->second;
    }

    // The record of device i of the library's current list.
    static void fillRecord(unsigned anIndex, tcCameraRecord& arRecord)
    {
        // Clears names and numbers that are not set below, such as the bus type of an unknown
        // protocol. deviceId() passes an uninitialised record and relies on this.
        std::memset(&arRecord, 0, sizeof(arRecord));
        const char* pProtocol = arv_get_device_protocol(anIndex);
        std::string cProtocol = pProtocol ? pProtocol : "";
        // The library's simulated camera is treated as a network camera, both for the bus type and
        // for the way its serial number is formed.
        bool bGige = cProtocol == "GigEVision" || cProtocol == "Fake";
        if (bGige)
            arRecord.mnBusType = eBusEthernet;
        else if (cProtocol == "USB3Vision")
            arRecord.mnBusType = eBusUsb3;
        // The library may return null for a detail it does not know, and a std::string must not be
        // built from null.
        auto text = [](const char* apText) { return std::string(apText ? apText : ""); };
        serialWords(text(arv_get_device_serial_nbr(anIndex)), text(arv_get_device_physical_id(anIndex)), bGige,
                    arRecord.mnSerialHi, arRecord.mnSerialLo);
        // The name is the position in the library's current list, which deviceId() turns back into
        // an index: "cam2" is the third device. It can mean another camera after the list has
        // changed.
        copyText(arRecord.mcInterfaceName, sizeof(arRecord.mcInterfaceName), "cam" + std::to_string(anIndex));
        copyText(arRecord.mcVendorName, sizeof(arRecord.mcVendorName), text(arv_get_device_vendor(anIndex)));
        copyText(arRecord.mcModelName, sizeof(arRecord.mcModelName), text(arv_get_device_model(anIndex)));
        copyText(arRecord.mcCameraFileName, sizeof(arRecord.mcCameraFileName), text(arv_get_device_id(anIndex)));
        copyText(arRecord.mcAttributeUrl, sizeof(arRecord.mcAttributeUrl), text(arv_get_device_address(anIndex)));
    }

    // The library's id of the camera with that name; empty when there is none.
    std::string deviceId(const std::string& arName)
    {
        // Takes "cam" followed by digits alone; "cam" and "camera" fall through and end as unknown
        // names.
        if (startsWith(arName, "cam") && arName.size() > 3 &&
            std::all_of(arName.begin() + 3, arName.end(), [](char c) { return c >= '0' && c <= '9'; }))
        {
            // The list is refreshed only when the index lies beyond it. Otherwise the list of the
            // last enumeration is used, so the number still means the camera the caller saw there.
            // An index still too high after the refresh means there is no such camera.
            unsigned long nIndex = std::strtoul(arName.c_str() + 3, nullptr, 10);
            if (nIndex >= arv_get_n_devices())
                arv_update_device_list();
            if (nIndex >= arv_get_n_devices())
                return std::string();
            const char* pId = arv_get_device_id(static_cast<unsigned>(nIndex));
            return pId ? pId : "";
        }
        // Looks a camera up by serial number instead of position. The list is refreshed each time,
        // and the text form of each record's serial words is compared without regard to case.
        if (startsWith(arName, "UUID:"))
        {
            std::string cSerial = arName.substr(5);
            arv_update_device_list();
            for (unsigned i = 0; i < arv_get_n_devices(); ++i)
            {
                tcCameraRecord cRecord;
                fillRecord(i, cRecord);
                if (strcasecmp(serialText(cRecord.mnSerialHi, cRecord.mnSerialLo).c_str(), cSerial.c_str()) == 0)
                {
                    const char* pId = arv_get_device_id(i);
                    return pId ? pId : "";
                }
            }
        }
        // openCamera() takes the empty id as eErrNoCamera.
        return std::string();
    }

    // The feature node behind an attribute path; null when the camera has none.
    static ArvGcNode* node(tcAravisSession& arSession, const std::string& arPath)
    {
        ArvGc* pGc = arv_device_get_genicam(arv_camera_get_device(arSession.mpCamera));
        if (!pGc)
            return nullptr;
        std::string cName = featureName(arPath);
        // When the camera has no GevSCPSPacketSize, the search goes on below with the plain name,
        // which may still find a node of its own.
        if (cName == "PacketSize")
        {
            // the transport's packet size: GigE cameras carry it as GevSCPSPacketSize
            ArvGcNode* pNode = arv_gc_get_node(pGc, "GevSCPSPacketSize");
            if (pNode)
                return pNode;
        }
        // Categories and helper nodes of the description carry no value to read or set, so they
        // are treated like a missing name.
        ArvGcNode* pNode = arv_gc_get_node(pGc, cName.c_str());
        return pNode && ARV_IS_GC_FEATURE_NODE(pNode) && !ARV_IS_GC_CATEGORY(pNode) ? pNode : nullptr;
    }

    static int32_t readRaw(ArvGcNode* apNode, teValueKind aeKind, tcRaw& arRaw);
    static int32_t writeValue(ArvGcNode* apNode, int anType, const tcValue& arValue);
    static void walk(ArvGc* apGc, const char* apName, const std::string& arPath, uint32_t anVisibility,
                     std::vector<tcAttributeRecord>& arAttributes, int anDepth);
    void releaseStream(tcAravisSession& arSession);
};

// Fetches a value or one of its limits in the node's own type; rawToValue() converts it later.
// Types for which the library offers no limits get fixed or computed ones here, so callers can ask
// for a range without knowing the node type.
int32_t tcAravisBackend::tcPrivate::readRaw(ArvGcNode* apNode, teValueKind aeKind, tcRaw& arRaw)
{
    GError* pError = nullptr;
    if (ARV_IS_GC_ENUMERATION(apNode))
    {
        ArvGcEnumeration* pEnum = ARV_GC_ENUMERATION(apNode);
        arRaw.meKind = tcRaw::eInt;
        if (aeKind == eKindValue)
        {
            // Number and name are both fetched, since this function does not know which the caller
            // wants. The second call is made only while pError is null, as GLib requires.
            arRaw.mnInt = arv_gc_enumeration_get_int_value(pEnum, &pError);
            if (!pError)
            {
                const char* pText = arv_gc_enumeration_get_string_value(pEnum, &pError);
                arRaw.mcText = pText ? pText : "";
            }
        }
        else if (aeKind == eKindIncrement)
            arRaw.mnInt = 1;
        else
        {
            // Minimum and maximum are searched among the entries: values 3, 1 and 7 give 1 and 7.
            // Entries whose value cannot be read are left out, and without a readable entry the
            // result stays 0.
            bool bFirst = true;
            for (const GSList* p = arv_gc_enumeration_get_entries(pEnum); p; p = p->next)
            {
                GError* pEntryError = nullptr;
                gint64 nValue = arv_gc_enum_entry_get_value(ARV_GC_ENUM_ENTRY(p->data), &pEntryError);
                if (pEntryError)
                {
                    g_error_free(pEntryError);
                    continue;
                }
                // The first value is taken whatever it is. Comparing it with the initial 0 would
                // give a minimum of 0 for the values 3 and 5.
                if (bFirst || (aeKind == eKindMinimum ? nValue < arRaw.mnInt : nValue > arRaw.mnInt))
                    arRaw.mnInt = nValue;
                bFirst = false;
            }
        }
    }
    else if (ARV_IS_GC_BOOLEAN(apNode))
    {
        // The range of a boolean is fixed: false as minimum, true as maximum and increment.
        arRaw.meKind = tcRaw::eBool;
        if (aeKind == eKindValue)
            arRaw.mbBool = arv_gc_boolean_get_value(ARV_GC_BOOLEAN(apNode), &pError);
        else
            arRaw.mbBool = aeKind != eKindMinimum;
    }
    else if (ARV_IS_GC_COMMAND(apNode))
    {
        // Reading a command does not run it. Value and minimum are 0, maximum and increment are 1.
        arRaw.meKind = tcRaw::eInt;
        arRaw.mnInt = aeKind == eKindMaximum || aeKind == eKindIncrement ? 1 : 0;
    }
    else if (ARV_IS_GC_INTEGER(apNode))
    {
        ArvGcInteger* pInt = ARV_GC_INTEGER(apNode);
        arRaw.meKind = tcRaw::eInt;
        switch (aeKind)
        {
        case eKindValue: arRaw.mnInt = arv_gc_integer_get_value(pInt, &pError); break;
        case eKindMinimum: arRaw.mnInt = arv_gc_integer_get_min(pInt, &pError); break;
        case eKindMaximum: arRaw.mnInt = arv_gc_integer_get_max(pInt, &pError); break;
        case eKindIncrement: arRaw.mnInt = arv_gc_integer_get_inc(pInt, &pError); break;
        }
    }
    else if (ARV_IS_GC_FLOAT(apNode))
    {
        ArvGcFloat* pFloat = ARV_GC_FLOAT(apNode);
        arRaw.meKind = tcRaw::eFloat;
        switch (aeKind)
        {
        case eKindValue: arRaw.mnFloat = arv_gc_float_get_value(pFloat, &pError); break;
        case eKindMinimum: arRaw.mnFloat = arv_gc_float_get_min(pFloat, &pError); break;
        case eKindMaximum: arRaw.mnFloat = arv_gc_float_get_max(pFloat, &pError); break;
        case eKindIncrement: arRaw.mnFloat = arv_gc_float_get_inc(pFloat, &pError); break;
        }
    }
    else if (ARV_IS_GC_STRING(apNode))
    {
        if (aeKind != eKindValue)
            return fail(eErrAttributeNotSupported, "a text attribute has no range");
        arRaw.meKind = tcRaw::eText;
        const char* pText = arv_gc_string_get_value(ARV_GC_STRING(apNode), &pError);
        arRaw.mcText = pText ? pText : "";
    }
    else
        return fail(eErrBadValueType);
    // eErrBusRead remains when failFromError() finds no closer status for the library's error.
    if (pError)
        return failFromError(eErrBusRead, pError);
    return eSuccess;
}

// Converts the caller's value to the node's type and checks numbers against the camera's current
// limits before writing. The caller has already made sure that the node is available and not
// read-only.
int32_t tcAravisBackend::tcPrivate::writeValue(ArvGcNode* apNode, int anType, const tcValue& arValue)
{
    GError* pError = nullptr;
    int64_t nInt = 0;
    double nDouble = 0.0;
    // Writing to a command runs it, whatever value was passed.
    if (ARV_IS_GC_COMMAND(apNode))
        arv_gc_command_execute(ARV_GC_COMMAND(apNode), &pError);
    else if (ARV_IS_GC_ENUMERATION(apNode))
    {
        // A text selects the entry by its name, a number by its value. The text "1" therefore
        // means an entry called "1", not the value 1.
        if (anType == eValueString)
            arv_gc_enumeration_set_string_value(ARV_GC_ENUMERATION(apNode), arValue.mcText.c_str(), &pError);
        else if (valueToInt(anType, arValue, nInt))
            arv_gc_enumeration_set_int_value(ARV_GC_ENUMERATION(apNode), nInt, &pError);
        else
            return fail(eErrBadValueType);
    }
    else if (ARV_IS_GC_BOOLEAN(apNode))
    {
        // Among texts, "true" in upper or lower case and "1" switch on, and other texts switch
        // off. Numbers go through the floating form, so 0.4 counts as true and is not rounded to 0
        // first.
        bool bValue = false;
        if (anType == eValueString)
            bValue = strcasecmp(arValue.mcText.c_str(), "true") == 0 || arValue.mcText == "1";
        else if (valueToDouble(anType, arValue, nDouble))
            bValue = nDouble != 0.0;
        else
            return fail(eErrBadValueType);
        arv_gc_boolean_set_value(ARV_GC_BOOLEAN(apNode), bValue, &pError);
    }
    else if (ARV_IS_GC_INTEGER(apNode))
    {
        if (!valueToInt(anType, arValue, nInt))
            return fail(eErrBadValueType);
        ArvGcInteger* pInt = ARV_GC_INTEGER(apNode);
        // Range errors are kept apart from pError because they do not stop the write. After the
        // first one the remaining questions are skipped, as a GError that is already set must not
        // be passed on.
        GError* pRangeError = nullptr;
        int64_t nMin = arv_gc_integer_get_min(pInt, &pRangeError);
        int64_t nMax = pRangeError ? 0 : arv_gc_integer_get_max(pInt, &pRangeError);
        int64_t nInc = pRangeError ? 1 : arv_gc_integer_get_inc(pInt, &pRangeError);
        // Without known limits the write goes ahead and the library decides. Otherwise steps count
        // from the minimum: with 16..1600 in steps of 16, 40 is refused because (40 - 16) % 16 is
        // 8, and 48 passes. Testing nInc > 1 first also avoids a division by zero.
        if (pRangeError)
            g_error_free(pRangeError);
        else if (nInt < nMin || nInt > nMax || (nInc > 1 && (nInt - nMin) % nInc != 0))
            return fail(eErrAttributeOutOfRange, std::to_string(nInt) + " is not in " + std::to_string(nMin) +
                                                     ".." + std::to_string(nMax) + " in steps of " +
                                                     std::to_string(nInc));
        arv_gc_integer_set_value(pInt, nInt, &pError);
    }
    else if (ARV_IS_GC_FLOAT(apNode))
    {
        if (!valueToDouble(anType, arValue, nDouble))
            return fail(eErrBadValueType);
        ArvGcFloat* pFloat = ARV_GC_FLOAT(apNode);
        // As for integers, unknown limits do not stop the write. Only the range is checked here,
        // not the increment.
        GError* pRangeError = nullptr;
        double nMin = arv_gc_float_get_min(pFloat, &pRangeError);
        double nMax = pRangeError ? 0.0 : arv_gc_float_get_max(pFloat, &pRangeError);
        if (pRangeError)
            g_error_free(pRangeError);
        else if (nDouble < nMin || nDouble > nMax)
            return fail(eErrAttributeOutOfRange);
        arv_gc_float_set_value(pFloat, nDouble, &pError);
    }
    else if (ARV_IS_GC_STRING(apNode))
        arv_gc_string_set_value(ARV_GC_STRING(apNode), valueToText(anType, arValue).c_str(), &pError);
    else
        return fail(eErrBadValueType);
    if (pError)
        return failFromError(eErrBusWrite, pError);
    return eSuccess;
}

// Goes through the feature tree depth first and adds one record for each implemented feature
// within the visibility limit. Names grow on the way down: root "X", category "A" and feature "B"
// give "X::A::B".
void tcAravisBackend::tcPrivate::walk(ArvGc* apGc, const char* apName, const std::string& arPath,
                                      uint32_t anVisibility, std::vector<tcAttributeRecord>& arAttributes,
                                      int anDepth)
{
    ArvGcNode* pNode = arv_gc_get_node(apGc, apName);
    // The depth limit ends the walk when categories of a camera's description contain each other.
    if (!pNode || anDepth > 16)
        return;
    if (ARV_IS_GC_CATEGORY(pNode))
    {
        for (const GSList* p = arv_gc_category_get_features(ARV_GC_CATEGORY(pNode)); p; p = p->next)
        {
            const char* pChild = static_cast<const char*>(p->data);
            ArvGcNode* pChildNode = arv_gc_get_node(apGc, pChild);
            std::string cPath = arPath + "::" + pChild;
            walk(apGc, pChild, cPath, anVisibility, arAttributes, anDepth + 1);
            (void)pChildNode;
        }
        return;
    }
    if (!ARV_IS_GC_FEATURE_NODE(pNode))
        return;
    ArvGcFeatureNode* pFeature = ARV_GC_FEATURE_NODE(pNode);
    // Visibility is tested on features only; a category is entered whatever its own level.
    if (visibilityCode(pFeature) > anVisibility)
        return;
    GError* pError = nullptr;
    bool bImplemented = arv_gc_feature_node_is_implemented(pFeature, &pError);
    if (pError)
    {
        // A feature whose state cannot be read is left out, and the walk goes on with its
        // neighbours.
        g_error_free(pError);
        return;
    }
    if (!bImplemented)
        return;
    // An implemented feature that is not available at present is still listed, but with both
    // access flags cleared, as its state may depend on other settings.
    bool bAvailable = isAvailable(pFeature);
    ArvGcAccessMode eAccess = arv_gc_feature_node_get_actual_access_mode(pFeature);
    tcAttributeRecord cRecord;
    std::memset(&cRecord, 0, sizeof(cRecord));
    cRecord.mnType = attributeType(pNode);
    cRecord.mbReadable = bAvailable && (eAccess == ARV_GC_ACCESS_MODE_RO || eAccess == ARV_GC_ACCESS_MODE_RW);
    cRecord.mbWritable = bAvailable && (eAccess == ARV_GC_ACCESS_MODE_WO || eAccess == ARV_GC_ACCESS_MODE_RW);
    // A command can be executed but holds no value worth reading, whatever access mode the camera
    // states.
    if (cRecord.mnType == eAttrCommand)
        cRecord.mbReadable = 0;
    copyText(cRecord.mcName, sizeof(cRecord.mcName), arPath);
    arAttributes.push_back(cRecord);
}

// Brings the session back to "not configured"; harmless when it already is. The caller holds
// mcSessionMutex.
void tcAravisBackend::tcPrivate::releaseStream(tcAravisSession& arSession)
{
    if (arSession.mbAcquiring)
    {
        // An error is dropped, because the stream must be released even when the camera no longer
        // answers.
        GError* pError = nullptr;
        arv_camera_stop_acquisition(arSession.mpCamera, &pError);
        if (pError)
            g_error_free(pError);
        arSession.mbAcquiring = false;
    }
    if (arSession.mpStream)
    {
        // Gives up the session's reference only. A getImage() that is still waiting holds its own,
        // and the stream lives until that one is gone too.
        g_object_unref(arSession.mpStream);
        arSession.mpStream = nullptr;
    }
}

namespace
{
// Touches nothing but the atomic flag, so it needs no lock. configureAcquisition() and a waiting
// getImage() look at the flag and return eErrCameraRemoved.
void onControlLost(ArvDevice*, gpointer apSession)
{
    static_cast<tcAravisSession*>(apSession)->mbLost.store(true);
}
} // namespace

// Only stores the choice of interfaces; the library is first used when cameras are listed or
// opened.
tcAravisBackend::tcAravisBackend(unsigned anInterfaces)
    : mpPrivate(new tcPrivate)
{
    mpPrivate->mnInterfaces = anInterfaces;
}

tcAravisBackend::~tcAravisBackend()
{
    // The numbers are copied first because closeCamera() locks the same mutex, which is not
    // recursive, and erases from the map that would be iterated.
    std::vector<uint32_t> vSessions;
    {
        std::lock_guard<std::mutex> cLock(mpPrivate->mcSessionMutex);
        for (auto& rEntry : mpPrivate->mcSessions)
            vSessions.push_back(rEntry.first);
    }
    for (uint32_t nSession : vSessions)
        closeCamera(nSession);
}

int32_t tcAravisBackend::enumerateCameras(std::vector<tcCameraRecord>& arCameras)
{
    std::lock_guard<std::mutex> cLock(mpPrivate->mcListMutex);
    mpPrivate->applyInterfaces();
    arv_update_device_list();
    unsigned nCount = arv_get_n_devices();
    // Replaces whatever the caller's list held. Finding no camera is a success with an empty list.
    arCameras.assign(nCount, tcCameraRecord());
    for (unsigned i = 0; i < nCount; ++i)
        tcPrivate::fillRecord(i, arCameras[i]);
    return eSuccess;
}

int32_t tcAravisBackend::openCamera(const std::string& arName, uint32_t& arSession)
{
    // Held until the camera is open, so that no other listing through this object changes the
    // device list between finding the id and using it.
    std::lock_guard<std::mutex> cListLock(mpPrivate->mcListMutex);
    mpPrivate->applyInterfaces();
    std::string cId = mpPrivate->deviceId(arName);
    if (cId.empty())
        return fail(eErrNoCamera, "no camera named " + arName);
    GError* pError = nullptr;
    ArvCamera* pCamera = arv_camera_new(cId.c_str(), &pError);
    if (!pCamera)
        return failFromError(eErrNoCamera, pError);
    auto pSession = std::make_shared<tcAravisSession>();
    pSession->mpCamera = pCamera;
    pSession->mbGige = arv_camera_is_gv_device(pCamera);
    // The handler gets a bare pointer and does not keep the session alive, so closeCamera() has to
    // disconnect it before the session can go.
    pSession->mnLostHandler = g_signal_connect(arv_camera_get_device(pCamera), "control-lost",
                                               G_CALLBACK(onControlLost), pSession.get());
    // Taken only now, so that connecting to this camera does not hold up calls on cameras already
    // open.
    std::lock_guard<std::mutex> cLock(mpPrivate->mcSessionMutex);
    arSession = mpPrivate->mnNextSession++;
    if (mpPrivate->mnNextSession == 0)
        mpPrivate->mnNextSession = 1;
    mpPrivate->mcSessions[arSession] = pSession;
    return eSuccess;
}

// Takes the session out of the map and stops its stream under the lock, so that no new call can
// reach it, then releases the camera outside the lock.
int32_t tcAravisBackend::closeCamera(uint32_t anSession)
{
    std::shared_ptr<tcAravisSession> pSession;
    {
        std::lock_guard<std::mutex> cLock(mpPrivate->mcSessionMutex);
        pSession = mpPrivate->session(anSession);
        if (!pSession)
            return fail(eErrInvalidSession);
        mpPrivate->mcSessions.erase(anSession);
        mpPrivate->releaseStream(*pSession);
    }
    // Disconnected while the camera still exists, so that no late signal reaches a deleted
    // session.
    if (pSession->mnLostHandler)
        g_signal_handler_disconnect(arv_camera_get_device(pSession->mpCamera), pSession->mnLostHandler);
    // A getImage() still under way is not disturbed by this: after its start it uses its own
    // stream reference and the session's flags and counters, not mpCamera.
    g_object_unref(pSession->mpCamera);
    pSession->mpCamera = nullptr;
    return eSuccess;
}

int32_t tcAravisBackend::getAttribute(uint32_t anSession, const std::string& arName, teValueKind aeKind,
                                      int anValueType, tcValue& arValue)
{
    std::lock_guard<std::mutex> cLock(mpPrivate->mcSessionMutex);
    auto pSession = mpPrivate->session(anSession);
    if (!pSession)
        return fail(eErrInvalidSession);
    // An unknown type is refused before the camera is asked for anything.
    if (anValueType != eValueU32 && anValueType != eValueI64 && anValueType != eValueF64 &&
        anValueType != eValueString && anValueType != eValueBool)
        return fail(eErrBadValueType);
    ArvGcNode* pNode = tcPrivate::node(*pSession, arName);
    if (!pNode)
        return fail(eErrAttributeNotSupported, arName);
    ArvGcFeatureNode* pFeature = ARV_GC_FEATURE_NODE(pNode);
    if (!isAvailable(pFeature))
        return fail(eErrAttributeNotReadable, arName + " is not available");
    // Write-only matters for the value alone; the limits of such a feature can still be read.
    if (aeKind == eKindValue && arv_gc_feature_node_get_actual_access_mode(pFeature) == ARV_GC_ACCESS_MODE_WO)
        return fail(eErrAttributeNotReadable, arName + " is write-only");
    tcRaw cRaw;
    int32_t nStatus = tcPrivate::readRaw(pNode, aeKind, cRaw);
    if (nStatus != eSuccess)
        return nStatus;
    // an enumeration read as text gives the name of its value
    if (anValueType == eValueString && ARV_IS_GC_ENUMERATION(pNode) && aeKind == eKindValue)
        cRaw.meKind = tcRaw::eText;
    return rawToValue(cRaw, anValueType, arValue);
}

int32_t tcAravisBackend::setAttribute(uint32_t anSession, const std::string& arName, int anValueType,
                                      const tcValue& arValue)
{
    std::lock_guard<std::mutex> cLock(mpPrivate->mcSessionMutex);
    auto pSession = mpPrivate->session(anSession);
    if (!pSession)
        return fail(eErrInvalidSession);
    if (anValueType != eValueU32 && anValueType != eValueI64 && anValueType != eValueF64 &&
        anValueType != eValueString && anValueType != eValueBool)
        return fail(eErrBadValueType);
    ArvGcNode* pNode = tcPrivate::node(*pSession, arName);
    // Without this exception, code that sets a packet size for every camera would fail on one that
    // has no such setting.
    if (!pNode)
    {
        // a transport without packets (USB3) accepts any packet size
        if (tcCameraBackend::featureName(arName) == "PacketSize" && !pSession->mbGige)
            return eSuccess;
        return fail(eErrAttributeNotSupported, arName);
    }
    ArvGcFeatureNode* pFeature = ARV_GC_FEATURE_NODE(pNode);
    // Unavailable and read-only features give the same status. Range and type are checked
    // afterwards by writeValue().
    if (!isAvailable(pFeature) || arv_gc_feature_node_get_actual_access_mode(pFeature) == ARV_GC_ACCESS_MODE_RO)
        return fail(eErrAttributeNotSettable, arName);
    return tcPrivate::writeValue(pNode, anValueType, arValue);
}

int32_t tcAravisBackend::enumerateAttributes(uint32_t anSession, const std::string& arRoot, uint32_t anVisibility,
                                             std::vector<tcAttributeRecord>& arAttributes)
{
    std::lock_guard<std::mutex> cLock(mpPrivate->mcSessionMutex);
    auto pSession = mpPrivate->session(anSession);
    if (!pSession)
        return fail(eErrInvalidSession);
    ArvGc* pGc = arv_device_get_genicam(arv_camera_get_device(pSession->mpCamera));
    if (!pGc)
        return fail(eErrInternal, "camera has no description");
    // Cleared only after the checks, so a failed call leaves the caller's list as it was.
    arAttributes.clear();
    // The walk starts at "Root", the top category of a GenICam description. arRoot is just the
    // prefix of the reported names and does not select a part of the tree.
    tcPrivate::walk(pGc, "Root", arRoot, anVisibility, arAttributes, 0);
    return eSuccess;
}

int32_t tcAravisBackend::enumerateAttributeValues(uint32_t anSession, const std::string& arName,
                                                  std::vector<tcEnumItem>& arItems)
{
    std::lock_guard<std::mutex> cLock(mpPrivate->mcSessionMutex);
    auto pSession = mpPrivate->session(anSession);
    if (!pSession)
        return fail(eErrInvalidSession);
    ArvGcNode* pNode = tcPrivate::node(*pSession, arName);
    if (!pNode)
        return fail(eErrAttributeNotSupported, arName);
    if (!ARV_IS_GC_ENUMERATION(pNode))
        return fail(eErrBadValueType, arName + " is not an enumeration");
    arItems.clear();
    for (const GSList* p = arv_gc_enumeration_get_entries(ARV_GC_ENUMERATION(pNode)); p; p = p->next)
    {
        ArvGcFeatureNode* pEntry = ARV_GC_FEATURE_NODE(p->data);
        // Entries that cannot be chosen at present are left out, so the list can shrink or grow
        // with other settings.
        if (!isAvailable(pEntry))
            continue;
        GError* pError = nullptr;
        gint64 nValue = arv_gc_enum_entry_get_value(ARV_GC_ENUM_ENTRY(p->data), &pError);
        if (pError)
        {
            g_error_free(pError);
            continue;
        }
        tcEnumItem cItem;
        std::memset(&cItem, 0, sizeof(cItem));
        cItem.mnValue = static_cast<uint32_t>(nValue);
        const char* pName = arv_gc_feature_node_get_name(pEntry);
        copyText(cItem.mcName, sizeof(cItem.mcName), pName ? pName : "");
        arItems.push_back(cItem);
    }
    return eSuccess;
}

int32_t tcAravisBackend::configureAcquisition(uint32_t anSession, bool abContinuous, uint32_t anBufferCount)
{
    std::lock_guard<std::mutex> cLock(mpPrivate->mcSessionMutex);
    auto pSession = mpPrivate->session(anSession);
    if (!pSession)
        return fail(eErrInvalidSession);
    if (pSession->mbLost)
        return fail(eErrCameraRemoved);
    // An earlier acquisition is stopped and its stream released first, as mode and payload size
    // are set up anew below.
    mpPrivate->releaseStream(*pSession);
    GError* pError = nullptr;
    arv_camera_set_acquisition_mode(pSession->mpCamera,
                                    abContinuous ? ARV_ACQUISITION_MODE_CONTINUOUS : ARV_ACQUISITION_MODE_SINGLE_FRAME,
                                    &pError);
    if (pError)
        return failFromError(eErrBusWrite, pError);
    // Read after the mode has been set and used for the size of each buffer. Changes to image size
    // or pixel format belong before this call.
    size_t nPayload = arv_camera_get_payload(pSession->mpCamera, &pError);
    if (pError)
        return failFromError(eErrBusRead, pError);
    ArvStream* pStream = arv_camera_create_stream(pSession->mpCamera, nullptr, nullptr, &pError);
    if (!pStream)
        return failFromError(eErrInternal, pError);
    // A single shot needs one buffer. Continuous mode gets the number asked for, but at least one,
    // since a stream without buffers has nowhere to put a frame.
    uint32_t nBuffers = abContinuous ? std::max<uint32_t>(anBufferCount, 1) : 1;
    // The stream takes over the buffers and frees them with itself.
    for (uint32_t i = 0; i < nBuffers; ++i)
        arv_stream_push_buffer(pStream, arv_buffer_new(nPayload, nullptr));
    // Stored last: after a failure above, the session stays unconfigured and startAcquisition()
    // answers eErrNotConfigured.
    pSession->mpStream = pStream;
    return eSuccess;
}

int32_t tcAravisBackend::startAcquisition(uint32_t anSession)
{
    std::lock_guard<std::mutex> cLock(mpPrivate->mcSessionMutex);
    auto pSession = mpPrivate->session(anSession);
    if (!pSession)
        return fail(eErrInvalidSession);
    if (!pSession->mpStream)
        return fail(eErrNotConfigured);
    // A second start is a success that changes nothing; in particular the frame count goes on.
    if (pSession->mbAcquiring)
        return eSuccess;
    GError* pError = nullptr;
    arv_camera_start_acquisition(pSession->mpCamera, &pError);
    if (pError)
        return failFromError(eErrBusWrite, pError);
    pSession->mbAcquiring = true;
    // Lets frameNumber() begin at 0 again with the first frame of this run.
    pSession->mbHaveFrame = false;
    return eSuccess;
}

int32_t tcAravisBackend::unconfigureAcquisition(uint32_t anSession)
{
    std::lock_guard<std::mutex> cLock(mpPrivate->mcSessionMutex);
    auto pSession = mpPrivate->session(anSession);
    if (!pSession)
        return fail(eErrInvalidSession);
    // Also a success when nothing was configured.
    mpPrivate->releaseStream(*pSession);
    return eSuccess;
}

// Waits for a complete frame and converts it to 8-bit grey in arImage. The wait ends with a frame,
// an unknown pixel format, the timeout, a cleared apKeepGoing or a lost camera.
int32_t tcAravisBackend::getImage(uint32_t anSession, tcGreyImage& arImage, uint32_t& arBufferNumber,
                                  int anTimeoutMs, const std::atomic<bool>* apKeepGoing)
{
    std::shared_ptr<tcAravisSession> pSession;
    ArvStream* pStream = nullptr;
    {
        // The lock covers only the lookup. Holding it during the wait would block attribute calls
        // and closing for the whole timeout.
        std::lock_guard<std::mutex> cLock(mpPrivate->mcSessionMutex);
        pSession = mpPrivate->session(anSession);
        if (!pSession)
            return fail(eErrInvalidSession);
        if (!pSession->mpStream || !pSession->mbAcquiring)
            return fail(eErrNotConfigured);
        // An own reference keeps the stream valid if another thread unconfigures or closes the
        // session during the wait.
        pStream = ARV_STREAM(g_object_ref(pSession->mpStream));
    }
    using tcClock = std::chrono::steady_clock;
    // The steady clock is not moved by changes of the system time. A negative timeout counts as 0.
    const auto cDeadline = tcClock::now() + std::chrono::milliseconds(std::max(anTimeoutMs, 0));
    int32_t nStatus = eErrTimeout;
    while (true)
    {
        if (apKeepGoing && !apKeepGoing->load())
        {
            nStatus = eErrAborted;
            break;
        }
        if (pSession->mbLost.load())
        {
            nStatus = eErrCameraRemoved;
            break;
        }
        // The time left, in microseconds, is worked out anew in each round. A timeout of 120 ms is
        // thus waited for in slices of about 50, 50 and 20 ms, with the stop flags tested in
        // between.
        auto nLeft = std::chrono::duration_cast<std::chrono::microseconds>(cDeadline - tcClock::now()).count();
        if (nLeft <= 0)
            break;
        // short slices, so that a stop or a lost camera ends the wait at once
        ArvBuffer* pBuffer = arv_stream_timeout_pop_buffer(pStream, static_cast<guint64>(std::min<long long>(nLeft, 50000)));
        if (!pBuffer)
            continue;
        // the newest complete frame wins; everything older goes back to the camera
        ArvBuffer* pNewest = nullptr;
        // Empties the queue without waiting. With good A, damaged B and good C, B goes back at
        // once, A goes back when C turns up, and C is kept. A buffer not pushed back would be
        // missing for later frames.
        for (ArvBuffer* p = pBuffer; p; p = arv_stream_try_pop_buffer(pStream))
        {
            if (arv_buffer_get_status(p) == ARV_BUFFER_STATUS_SUCCESS)
            {
                if (pNewest)
                    arv_stream_push_buffer(pStream, pNewest);
                pNewest = p;
            }
            else
                arv_stream_push_buffer(pStream, p);
        }
        if (!pNewest)
            continue;
        size_t nSize = 0;
        const void* pData = arv_buffer_get_image_data(pNewest, &nSize);
        gint nPadX = 0, nPadY = 0;
        arv_buffer_get_image_padding(pNewest, &nPadX, &nPadY);
        int nWidth = arv_buffer_get_image_width(pNewest);
        int nHeight = arv_buffer_get_image_height(pNewest);
        uint32_t nFormat = arv_buffer_get_image_pixel_format(pNewest);
        size_t nBits = ARV_PIXEL_FORMAT_BIT_PER_PIXEL(nFormat);
        // Bytes from one line to the next: the pixel bits rounded up to whole bytes, plus the
        // padding the camera adds. A Mono8 line of 640 pixels with 4 padding bytes takes 644.
        size_t nLineBytes = nWidth > 0 ? (size_t(nWidth) * nBits + 7) / 8 + size_t(std::max(nPadX, 0)) : 0;
        int32_t nConvert = pData ? convertToGrey(static_cast<const uint8_t*>(pData), nSize, nFormat, nWidth,
                                                 nHeight, nLineBytes, arImage)
                                 : eErrBusRead;
        // The id must be read before the buffer goes back, as the stream may then fill it again.
        // Frames rejected below are counted too.
        arBufferNumber = pSession->frameNumber(arv_buffer_get_frame_id(pNewest));
        arv_stream_push_buffer(pStream, pNewest);
        // An unknown pixel format ends the wait, since the following frames would come in the same
        // format.
        if (nConvert == eSuccess || nConvert == eErrPixelFormat)
        {
            nStatus = nConvert;
            break;
        }
        // a short or empty frame counts as incomplete: wait for the next one
    }
    g_object_unref(pStream);
    if (nStatus != eSuccess)
        fail(nStatus);
    return nStatus;
}

// Adds the recorded detail only when the status asked for is the one last recorded in this thread,
// so that a text is not shown with a foreign status. An unknown status gives eErrInvalidParameter
// and leaves arText as it was.
int32_t tcAravisBackend::errorString(int32_t anStatus, std::string& arText)
{
    std::string cText = statusText(anStatus);
    if (cText.empty())
        return eErrInvalidParameter;
    if (anStatus == gnDetailStatus && !gcDetail.empty())
        cText += " (" + gcDetail + ")";
    arText = cText;
    return eSuccess;
}

// Converts camera pixels to 8-bit grey without line padding. An anLineBytes of 0 means that the
// input lines follow each other directly. The checks come before arImage is touched, so a refused
// frame leaves the previous picture in place.
int32_t tcAravisBackend::convertToGrey(const uint8_t* apData, size_t anSize, uint32_t anPixelFormat, int anWidth,
                                       int anHeight, size_t anLineBytes, tcGreyImage& arImage)
{
    // Formats are sorted out first, so that an unknown one is reported as such even when the frame
    // is also too short.
    switch (anPixelFormat)
    {
    case ARV_PIXEL_FORMAT_MONO_8:
    case ARV_PIXEL_FORMAT_MONO_10:
    case ARV_PIXEL_FORMAT_MONO_12:
    case ARV_PIXEL_FORMAT_MONO_14:
    case ARV_PIXEL_FORMAT_MONO_16:
    case ARV_PIXEL_FORMAT_BAYER_GR_8:
    case ARV_PIXEL_FORMAT_BAYER_RG_8:
    case ARV_PIXEL_FORMAT_BAYER_GB_8:
    case ARV_PIXEL_FORMAT_BAYER_BG_8:
    case ARV_PIXEL_FORMAT_RGB_8_PACKED:
    case ARV_PIXEL_FORMAT_BGR_8_PACKED:
    case ARV_PIXEL_FORMAT_YUV_422_PACKED:
    case ARV_PIXEL_FORMAT_YUV_422_YUYV_PACKED: break;
    default:
    {
        char cText[16];
        std::snprintf(cText, sizeof(cText), "%08x", anPixelFormat);
        return fail(eErrPixelFormat, std::string("pixel format 0x") + cText);
    }
    }
    if (!apData || anWidth <= 0 || anHeight <= 0 || anWidth > 65535 || anHeight > 65535)
        return eErrBusRead;
    size_t nBits = ARV_PIXEL_FORMAT_BIT_PER_PIXEL(anPixelFormat);
    size_t nPacked = (size_t(anWidth) * nBits + 7) / 8;
    size_t nLine = anLineBytes ? anLineBytes : nPacked;
    // The last line may lack its padding: 480 lines of 640 bytes at a distance of 644 need 644 *
    // 479 + 640 = 309116 bytes. This check is what keeps the loops below inside apData.
    if (nLine < nPacked || anSize < nLine * size_t(anHeight - 1) + nPacked)
        return eErrBusRead;
    const size_t nWidth = size_t(anWidth);
    arImage.mnWidth = anWidth;
    arImage.mnHeight = anHeight;
    arImage.mnLineBytes = anWidth;
    arImage.mvPixels.resize(nWidth * size_t(anHeight));
    uint8_t* pOut = arImage.mvPixels.data();
    switch (anPixelFormat)
    {
    case ARV_PIXEL_FORMAT_MONO_8:
        // Copied line by line because the input may have padding between lines and the output has
        // none.
        for (int y = 0; y < anHeight; ++y)
            std::memcpy(pOut + y * nWidth, apData + y * nLine, nWidth);
        return eSuccess;
    case ARV_PIXEL_FORMAT_MONO_10:
    case ARV_PIXEL_FORMAT_MONO_12:
    case ARV_PIXEL_FORMAT_MONO_14:
    case ARV_PIXEL_FORMAT_MONO_16:
    {
        // The shift brings the highest sample of each depth to 255: 1023 >> 2, 4095 >> 4 and 16383
        // >> 6.
        const int nShift = anPixelFormat == ARV_PIXEL_FORMAT_MONO_10 ? 2
                           : anPixelFormat == ARV_PIXEL_FORMAT_MONO_12 ? 4
                           : anPixelFormat == ARV_PIXEL_FORMAT_MONO_14 ? 6 : 8;
        for (int y = 0; y < anHeight; ++y)
        {
            const uint8_t* pIn = apData + size_t(y) * nLine;
            uint8_t* pLine = pOut + size_t(y) * nWidth;
            // With 16 bits, the shift by 8 leaves just the high byte, the second one of the
            // little-endian pair: 0xABCD gives 0xAB. It cannot exceed 255, so the limit used below
            // is not needed.
            if (nShift == 8)
            {
                for (size_t x = 0; x < nWidth; ++x)
                    pLine[x] = pIn[2 * x + 1];
                continue;
            }
            for (size_t x = 0; x < nWidth; ++x)
            {
                // a sample above its bit depth saturates
                unsigned nValue = (unsigned(pIn[2 * x + 1]) << 8 | pIn[2 * x]) >> nShift;
                // For example, 0x1234 delivered as a 12-bit sample gives 4660 >> 4 = 291 and is
                // stored as 255; a plain cast would wrap it to 35.
                pLine[x] = static_cast<uint8_t>(nValue > 255u ? 255u : nValue);
            }
        }
        return eSuccess;
    }
    // The four orders share this code because a mean does not depend on where in the cell each
    // colour lies.
    case ARV_PIXEL_FORMAT_BAYER_GR_8:
    case ARV_PIXEL_FORMAT_BAYER_RG_8:
    case ARV_PIXEL_FORMAT_BAYER_GB_8:
    case ARV_PIXEL_FORMAT_BAYER_BG_8:
        // each pixel takes the mean of its 2x2 cell: one red, two green and one blue sample
        for (int y0 = 0; y0 < anHeight; y0 += 2)
        {
            // With an odd height the last line stands in for its missing partner; x1 below does
            // the same for an odd width.
            const int y1 = std::min(y0 + 1, anHeight - 1);
            const uint8_t* pA = apData + size_t(y0) * nLine;
            const uint8_t* pB = apData + size_t(y1) * nLine;
            uint8_t* pOutA = pOut + size_t(y0) * nWidth;
            uint8_t* pOutB = pOut + size_t(y1) * nWidth;
            for (size_t x0 = 0; x0 < nWidth; x0 += 2)
            {
                const size_t x1 = std::min(x0 + 1, nWidth - 1);
                // The sum is formed as int, so four samples of 255 do not overflow, and + 2 rounds
                // to the nearest: 10, 20, 20 and 31 give 83 / 4 = 20.
                const uint8_t nMean = static_cast<uint8_t>((pA[x0] + pA[x1] + pB[x0] + pB[x1] + 2) / 4);
                pOutA[x0] = pOutA[x1] = pOutB[x0] = pOutB[x1] = nMean;
            }
        }
        return eSuccess;
    case ARV_PIXEL_FORMAT_RGB_8_PACKED:
    case ARV_PIXEL_FORMAT_BGR_8_PACKED:
    {
        bool bRgb = anPixelFormat == ARV_PIXEL_FORMAT_RGB_8_PACKED;
        for (int y = 0; y < anHeight; ++y)
        {
            const uint8_t* pIn = apData + y * nLine;
            for (size_t x = 0; x < nWidth; ++x)
            {
                unsigned r = pIn[3 * x + (bRgb ? 0 : 2)], g = pIn[3 * x + 1], b = pIn[3 * x + (bRgb ? 2 : 0)];
                // The weights add up to 256, so the shift by 8 divides them out, and 128 rounds.
                // White stays white: (256 * 255 + 128) >> 8 is 255, and pure red gives 77.
                pOut[y * nWidth + x] = static_cast<uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
            }
        }
        return eSuccess;
    }
    case ARV_PIXEL_FORMAT_YUV_422_PACKED:       // U Y V Y
    case ARV_PIXEL_FORMAT_YUV_422_YUYV_PACKED:  // Y U Y V
    {
        // Brightness is every second byte, so the colour bytes are skipped: pixel 3 is read from
        // byte 7 in the first order and from byte 6 in the second.
        size_t nOffset = anPixelFormat == ARV_PIXEL_FORMAT_YUV_422_PACKED ? 1 : 0;
        for (int y = 0; y < anHeight; ++y)
        {
            const uint8_t* pIn = apData + y * nLine;
            for (size_t x = 0; x < nWidth; ++x)
                pOut[y * nWidth + x] = pIn[2 * x + nOffset];
        }
        return eSuccess;
    }
    // Reached only if a format is added to the first switch but not to this one.
    default:
        return eErrPixelFormat;
    }
}
