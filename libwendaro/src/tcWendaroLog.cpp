/*
 * Formats each log line and hands it to the instance in gpTarget, all under one recursive lock;
 * without a target the line is dropped before any formatting.
 */
#include "tcWendaroLog.h"

#include "tcString.h"
#include "tcWendaroDllObj.h"

#include <mutex>

namespace {
// Recursive: a log callback may cause another log line on the same thread.
std::recursive_mutex& targetLock()
{
    static std::recursive_mutex sLock;
    return sLock;
}
tcWendaroDllObj* gpTarget = nullptr;
} // namespace

void tcWendaroLog::setTarget(tcWendaroDllObj* apInstance)
{
    std::lock_guard<std::recursive_mutex> guard(targetLock());
    gpTarget = apInstance;
}

void tcWendaroLog::clearTarget(tcWendaroDllObj* apInstance)
{
    std::lock_guard<std::recursive_mutex> guard(targetLock());
    // Destroying an older instance leaves a newer target alone; destroying the target itself
    // leaves none, with no return to an older instance.
    if (gpTarget == apInstance)
        gpTarget = nullptr;
}

void tcWendaroLog::write(int anLevel, const char* apFormat, ...)
{
    std::lock_guard<std::recursive_mutex> guard(targetLock());
    if (!gpTarget)
        return;
    va_list args;
    va_start(args, apFormat);
    const std::string text = tcString::vformat(apFormat, args);
    va_end(args);
    gpTarget->deliverLog(anLevel, text.c_str());
}
