/* A stand-in for the Measurement Computing Linux library (libuldaq.so): the same
 * C functions the monitor's platform layer resolves, answering from the script
 * (fakeDaqScript.h). Script keys:
 *   inventory   number of boards found (1)
 *   product     product name of every board ("USB-TC")
 *   uniqueId    unique id; the board index is appended ("01F2A3B4")
 *   firmware    firmware version text ("1.05")
 *   connectError  result of ulConnectDaqDevice (0)
 *   scanError   result of ulTInArray (0)
 *   openChannel channel that reads -9999 with ERR_OPEN_CONNECTION (-1: none)
 *   ch0..ch7    readings in degrees C (20 + channel)
 *   errText<N>  text of error N for ulGetErrMsg
 *   delayMs     pause before each scan (0)
 */
#include "fakeDaqScript.h"

#include <stdio.h>
#include <string.h>

#define FAKE_EXPORT __attribute__((visibility("default")))

typedef long long DaqDeviceHandle;
typedef int UlError;

enum { ERR_NO_ERROR = 0, ERR_BAD_DEV_HANDLE = 2, ERR_BAD_BUFFER_SIZE = 9, ERR_BAD_ARG = 45,
       ERR_OPEN_CONNECTION = 85 };
enum { TS_CELSIUS = 1 };
enum { DEV_CFG_VER_STR = 2000 };

/* Callers pass this structure by value and in arrays, so its field order and sizes are part of the
   binary interface and must match the caller's declaration. */
typedef struct {
    char productName[64];
    unsigned int productId;
    int devInterface;
    char devString[64];
    char uniqueId[64];
    char reserved[512];
} DaqDeviceDescriptor;

/* Connection flags, indexed by handle - 1. The limit of 16 boards in the functions below comes
   from this size. */
static int gnConnected[16];

/* Valid handles run from 1 to the scripted board count, 16 at most. The count is read anew here,
   so lowering "inventory" during a test makes the handles of the boards beyond it invalid. */
static int validHandle(DaqDeviceHandle anHandle)
{
    return anHandle >= 1 && anHandle <= 16 && anHandle <= fakeDaqInt("inventory", 1);
}

FAKE_EXPORT UlError ulGetDaqDeviceInventory(int anInterfaces, DaqDeviceDescriptor* apDescriptors,
                                            unsigned int* apCount)
{
    (void)anInterfaces;
    if (apCount == NULL)
        return ERR_BAD_ARG;
    long found = fakeDaqInt("inventory", 1);
    if (found < 0)
        found = 0;
    if (found > 16)
        found = 16;
    /* On entry *apCount is the room in the caller's array. If that is too small, the needed count
       is stored and no descriptor is touched: a caller passing 0 with one board gets 1 and
       ERR_BAD_BUFFER_SIZE, and can call again with room for one. */
    if (*apCount < (unsigned)found) {
        *apCount = (unsigned)found;
        return ERR_BAD_BUFFER_SIZE;
    }
    for (long i = 0; i < found; ++i) {
        DaqDeviceDescriptor* d = &apDescriptors[i];
        memset(d, 0, sizeof *d);
        fakeDaqText("product", "USB-TC", d->productName, sizeof d->productName);
        d->productId = 0x90;
        d->devInterface = 1;
        char id[40];
        fakeDaqText("uniqueId", "01F2A3B4", id, sizeof id);
        /* The index makes the ids distinct and lets ulCreateDaqDevice find the board again: with
           the default id, board 1 becomes "01F2A3B41". */
        snprintf(d->uniqueId, sizeof d->uniqueId, "%s%d", id, (int)i);
        /* Two texts cut to 30 characters plus " (" and ")" make at most 63 characters, which with
           the terminator just fills the 64 bytes. */
        snprintf(d->devString, sizeof d->devString, "%.30s (%.30s)", d->productName, d->uniqueId);
    }
    *apCount = (unsigned)found;
    return ERR_NO_ERROR;
}

/* Turns a descriptor back into a handle by removing the scripted id and reading the index behind
   it: "01F2A3B40" gives index 0 and handle 1. Handles start at 1 because 0 reports failure. */
FAKE_EXPORT DaqDeviceHandle ulCreateDaqDevice(DaqDeviceDescriptor acDescriptor)
{
    char id[48];
    fakeDaqText("uniqueId", "01F2A3B4", id, sizeof id);
    size_t n = strlen(id);
    if (strncmp(acDescriptor.uniqueId, id, n) != 0)
        return 0;
    long index = 0;
    if (sscanf(acDescriptor.uniqueId + n, "%ld", &index) != 1 || index < 0 || index >= 16)
        return 0;
    return index + 1;
}

FAKE_EXPORT UlError ulConnectDaqDevice(DaqDeviceHandle anHandle)
{
    if (!validHandle(anHandle))
        return ERR_BAD_DEV_HANDLE;
    UlError err = (UlError)fakeDaqInt("connectError", 0);
    /* A scripted failure also clears the flag, so a failed reconnect leaves the board
       disconnected. */
    gnConnected[anHandle - 1] = (err == ERR_NO_ERROR);
    return err;
}

FAKE_EXPORT UlError ulDisconnectDaqDevice(DaqDeviceHandle anHandle)
{
    if (!validHandle(anHandle))
        return ERR_BAD_DEV_HANDLE;
    gnConnected[anHandle - 1] = 0;
    return ERR_NO_ERROR;
}

FAKE_EXPORT UlError ulReleaseDaqDevice(DaqDeviceHandle anHandle)
{
    /* Checks only the table's range, not the scripted inventory, so a board that has since left
       the inventory can still be released and its flag cleared. */
    if (anHandle >= 1 && anHandle <= 16)
        gnConnected[anHandle - 1] = 0;
    return ERR_NO_ERROR;
}

FAKE_EXPORT UlError ulIsDaqDeviceConnected(DaqDeviceHandle anHandle, int* apConnected)
{
    /* The result combines the flag with the script key "unplugged". That key does not change the
       flag, so setting it back to 0 makes the board show as connected again without a new connect
       call. */
    if (!validHandle(anHandle) || apConnected == NULL)
        return ERR_BAD_DEV_HANDLE;
    *apConnected = gnConnected[anHandle - 1] && fakeDaqInt("unplugged", 0) == 0;
    return ERR_NO_ERROR;
}

FAKE_EXPORT UlError ulTInArray(DaqDeviceHandle anHandle, int anLowChan, int anHighChan, int anScale,
                               int anFlags, double* apData)
{
    if (!validHandle(anHandle) || !gnConnected[anHandle - 1])
        return ERR_BAD_DEV_HANDLE;
    /* Only a scan of all eight channels in degrees C without flags is accepted, so a change in how
       the caller asks shows up as an error. */
    if (anLowChan != 0 || anHighChan != 7 || anScale != TS_CELSIUS || anFlags != 0 || apData == NULL)
        return ERR_BAD_ARG;
    /* Comes after the argument checks, so a bad call returns at once, and before the readings, so
       values changed in the script during the hold are the ones returned. */
    fakeDaqDelay();
    for (int ch = anLowChan; ch <= anHighChan; ++ch) {
        char key[16];
        snprintf(key, sizeof key, "ch%d", ch);
        apData[ch - anLowChan] = fakeDaqDouble(key, 20.0 + ch);
    }
    long open = fakeDaqInt("openChannel", -1);
    /* The other channels keep their readings: openChannel=3 puts -9999 in apData[3] alone. This
       return comes first, so "scanError" has no effect while a channel is open. */
    if (open >= anLowChan && open <= anHighChan) {
        apData[open - anLowChan] = -9999.0;
        return ERR_OPEN_CONNECTION;
    }
    return (UlError)fakeDaqInt("scanError", 0);
}

FAKE_EXPORT UlError ulGetErrMsg(UlError anCode, char* apText)
{
    if (apText == NULL)
        return ERR_BAD_ARG;
    char key[32];
    snprintf(key, sizeof key, "errText%d", anCode);
    const char* builtIn = anCode == ERR_OPEN_CONNECTION ? "Open connection detected"
                        : anCode == ERR_BAD_ARG          ? "Invalid argument"
                                                         : "Unknown error";
    /* The caller's buffer must really hold 512 bytes: the copy pads short texts with zeros up to
       the full size. */
    fakeDaqText(key, builtIn, apText, 512);
    return ERR_NO_ERROR;
}

FAKE_EXPORT UlError ulDevGetConfigStr(DaqDeviceHandle anHandle, int anItem, unsigned int anIndex,
                                      char* apText, unsigned int* apLength)
{
    if (!validHandle(anHandle))
        return ERR_BAD_DEV_HANDLE;
    if (anItem != DEV_CFG_VER_STR || anIndex != 0 || apText == NULL || apLength == NULL)
        return ERR_BAD_ARG;
    char text[64];
    fakeDaqText("firmware", "1.05", text, sizeof text);
    /* The length includes the terminator, so "1.05" needs 5. A shorter buffer gets the needed
       length back and no text. */
    unsigned needed = (unsigned)strlen(text) + 1;
    if (*apLength < needed) {
        *apLength = needed;
        return ERR_BAD_BUFFER_SIZE;
    }
    memcpy(apText, text, needed);
    *apLength = needed;
    return ERR_NO_ERROR;
}
