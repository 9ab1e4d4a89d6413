#include "tcThread.h"

#include <pthread.h>

#include <system_error>

namespace
{
// The tcThread whose body runs on this thread. The running thread learns who it is from
// here, not from the std::thread member, which its starter may still be assigning.
thread_local const tcThread* tpCurrentThread = nullptr;
}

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
    if (!isCurrentThread() && mcThread.joinable())
        mcThread.join();
}

bool tcThread::isCurrentThread() const { return tpCurrentThread == this; }

void tcThread::body()
{
    // Linux limits thread names to 15 characters.
    ::pthread_setname_np(::pthread_self(), mcName.substr(0, 15).c_str());
    tpCurrentThread = this;
    run();
    tpCurrentThread = nullptr;
    mbRunning = false;
}
