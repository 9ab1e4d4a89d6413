// A named worker thread: start() runs run() on a new thread with the system's
// default stack; owners ask it to stop with stop() and wait with join().
#ifndef TCTHREAD_H
#define TCTHREAD_H

#include <atomic>
#include <string>
#include <thread>

class tcThread
{
public:
    explicit tcThread(const char* apName);
    virtual ~tcThread();
    tcThread(const tcThread&) = delete;
    tcThread& operator=(const tcThread&) = delete;

    int start();
    void stop() { mbStop = true; }
    void join();
    bool stopRequested() const { return mbStop; }
    bool isRunning() const { return mbRunning; }
    bool isCurrentThread() const;

protected:
    virtual void run() = 0;

private:
    void body();

    std::string mcName;
    std::thread mcThread;
    std::atomic<bool> mbStop{false};
    std::atomic<bool> mbRunning{false};
};

#endif // TCTHREAD_H
