#include "tcThread.h"

#include <pthread.h>

#include <system_error>

tcThread::tcThread(const char* apName) : mcName(apName ? apName : "") {}

tcThread::~tcThread() { join(); }

int tcThread::start()
{
    if (mcThread.joinable())
        return 0;
    mbStop = false;
    mbRunning = true;
    try {
        mcThread = std::thread(&tcThread::body, this);
    } catch (const std::system_error&) {
        mbRunning = false;
        return -1;
    }
    return 0;
}

void tcThread::join()
{
    if (mcThread.joinable() && mcThread.get_id() != std::this_thread::get_id())
        mcThread.join();
}

bool tcThread::isCurrentThread() const { return mcThread.get_id() == std::this_thread::get_id(); }

void tcThread::body()
{
    // Linux limits thread names to 15 characters.
    ::pthread_setname_np(::pthread_self(), mcName.substr(0, 15).c_str());
    run();
    mbRunning = false;
}
