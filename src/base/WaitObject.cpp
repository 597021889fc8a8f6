/*
 * Builds an event and a semaphore on one counter under a mutex: release() raises it and wakes
 * sleepers, and wait() sleeps until it is above zero and takes one.
 */
#include "base/WaitObject.h"

#include <chrono>

bool WaitObject::release(uint32_t count) {
    if (count == 0) return true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (type_ == Type::AutoResetEvent) {
            count_ = 1;
        } else {
            // Subtracting avoids wrap-around: at semaphoreMaximum - 1, releasing 2 is refused.
            if (count > semaphoreMaximum - count_) return false;
            count_ += count;
        }
    }
    if (type_ == Type::AutoResetEvent || count == 1)
        wake_.notify_one();
    else
        wake_.notify_all();
    return true;
}

void WaitObject::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (type_ == Type::AutoResetEvent) count_ = 0;
}

bool WaitObject::wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto available = [&] { return count_ > 0; };
    if (timeoutMs == infinite) {
        wake_.wait(lock, available);
    } else if (!wake_.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs),
                                 available)) {
        return false;
    }
    // The lock is still held, so no other waiter can take this count.
    --count_;
    return true;
}
