/* A stand-in for NI-DAQmx's C library (libnidaqmx.so): the C functions the
 * monitor's platform layer resolves, answering from the script
 * (fakeDaqScript.h). Script keys:
 *   task        the one task name that loads ("NI9211_Temp_Task")
 *   loadError   result of loading any other name (-200089)
 *   readError   result of DAQmxReadAnalogF64 (0); negative is an error
 *   readText    extended error text of that failure ("Scripted read failure")
 *   ch0..ch3    readings in degrees C (20 + channel)
 *   delayMs     pause before each read (0)
 */
#include "fakeDaqScript.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define FAKE_EXPORT __attribute__((visibility("default")))

typedef void* TaskHandle;

static int gnTask;
static __thread char gsLastError[2048];

static void setLastError(const char* apText)
{
    snprintf(gsLastError, sizeof gsLastError, "%s", apText);
}

FAKE_EXPORT int32_t DAQmxLoadTask(const char* apName, TaskHandle* apTask)
{
    char name[256];
    fakeDaqText("task", "NI9211_Temp_Task", name, sizeof name);
    if (apName == NULL || apTask == NULL || strcmp(apName, name) != 0) {
        char text[512];
        snprintf(text, sizeof text, "Task specified is invalid or does not exist: %s", apName ? apName : "");
        setLastError(text);
        return (int32_t)fakeDaqInt("loadError", -200089);
    }
    *apTask = &gnTask;
    return 0;
}

FAKE_EXPORT int32_t DAQmxClearTask(TaskHandle apTask)
{
    return apTask == &gnTask ? 0 : -200088;
}

FAKE_EXPORT int32_t DAQmxReadAnalogF64(TaskHandle apTask, int32_t anSamplesPerChannel, double adTimeout,
                                       uint32_t anFillMode, double* apData, uint32_t anSize,
                                       int32_t* apRead, uint32_t* apReserved)
{
    if (apTask != &gnTask) {
        setLastError("Task specified is invalid or does not exist.");
        return -200088;
    }
    if (anSamplesPerChannel != -1 || adTimeout != 1.0 || anFillMode != 1 || apData == NULL || anSize < 4
        || apRead == NULL || apReserved != NULL) {
        setLastError("Invalid argument");
        return -200077;
    }
    fakeDaqDelay();
    long err = fakeDaqInt("readError", 0);
    if (err < 0) {
        char text[512];
        fakeDaqText("readText", "Scripted read failure", text, sizeof text);
        setLastError(text);
        *apRead = 0;
        return (int32_t)err;
    }
    for (int ch = 0; ch < 4; ++ch) {
        char key[16];
        snprintf(key, sizeof key, "ch%d", ch);
        apData[ch] = fakeDaqDouble(key, 20.0 + ch);
    }
    *apRead = 1;
    return 0;
}

FAKE_EXPORT int32_t DAQmxGetExtendedErrorInfo(char* apBuffer, uint32_t anSize)
{
    if (apBuffer == NULL || anSize == 0)
        return -200077;
    snprintf(apBuffer, anSize, "%s", gsLastError);
    return 0;
}
