#pragma once
// Worker threads. A Thread record is embedded in the object that owns the worker: start() runs
// entry(userData, stopFlag) on a new thread that is named, has its priority applied, has
// flush-to-zero set and gets an exit list before entry runs; join() sets the stop flag and
// waits for the thread to end. The entry polls *stopFlag (or wakes on its owner's wait object
// and then looks at it).

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class Thread {
public:
    using Entry = void (*)(void* userData, std::atomic<uint8_t>* stopFlag);

    // Priorities: 0 highest, 1 above normal, 2 unchanged (inherited), 3 below normal, 4 lowest,
    // anything else normal.
    static constexpr int priorityHighest = 0;
    static constexpr int priorityAboveNormal = 1;
    static constexpr int priorityUnchanged = 2;
    static constexpr int priorityBelowNormal = 3;
    static constexpr int priorityLowest = 4;

    Thread() = default;
    // Joins a thread still running, so that no thread outlives its record.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // name may be null (taken as empty). stackSize is rounded up to a multiple of 512 KiB; 0
    // keeps the default. A failed creation is not reported: the record has no handle and join()
    // returns at once. Returns once the thread is named and its priority applied.
    void start(Entry entry, void* userData, const char* name, int priority, uint32_t stackSize);
    // Sets the stop flag; waits for a started thread to end; clears entry and name.
    void join();

    bool isRunning() const { return entry != nullptr; }
    bool hasHandle() const { return hasHandle_; }

    // (size + 512 KiB - 1) rounded down to 512 KiB in 32-bit arithmetic.
    static uint32_t roundStackSize(uint32_t stackSize);
    // Name the system shows for a thread name (at most 15 bytes).
    static std::string systemName(std::string_view name);

    // The record, as its owner and the entry see it.
    Entry entry = nullptr;
    void* userData = nullptr;
    std::atomic<uint8_t> stopFlag{0};
    std::string name;
    int priority = priorityUnchanged;
    pthread_t handle{};
    pid_t threadId = 0;

private:
    static void* routine(void* self);

    bool hasHandle_ = false;
    std::atomic<bool> ready_{false};
};
