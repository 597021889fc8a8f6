#pragma once
// Something a worker sleeps on: an auto-reset event (starts unsignalled; one wait consumes a
// signal) or a counting semaphore (starts at 0, at most 0x7fffffff). Waits use the steady clock.

#include <condition_variable>
#include <cstdint>
#include <mutex>

class WaitObject {
public:
    enum class Type { AutoResetEvent, Semaphore };
    static constexpr uint32_t infinite = 0xFFFFFFFFu;
    static constexpr uint32_t semaphoreMaximum = 0x7FFFFFFFu;

    explicit WaitObject(Type type = Type::AutoResetEvent) : type_(type) {}
    WaitObject(const WaitObject&) = delete;
    WaitObject& operator=(const WaitObject&) = delete;

    // Event: becomes signalled (repeated signals do not add up). Semaphore: count + 1.
    bool signal() { return release(1); }
    // Semaphore: adds count; false (nothing added) when that would pass the maximum.
    // Event: the same as signal() for any count > 0.
    bool release(uint32_t count);
    // Event: back to unsignalled.
    void reset();
    // True when signalled (consuming the signal or one count), false after timeoutMs
    // milliseconds (infinite: no time limit).
    bool wait(uint32_t timeoutMs = infinite);

private:
    Type type_;
    std::mutex mutex_;
    std::condition_variable wake_;
    uint32_t count_ = 0;
};
