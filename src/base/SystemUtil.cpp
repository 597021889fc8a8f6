/*
 * Reads the user name and machine type from the operating system and keeps time on the steady
 * clock. Counter readings are in nanoseconds, and a difference of two readings becomes
 * milliseconds through the frequency reported here. The cached conversion factor is the only state
 * kept between calls.
 */
#include "base/SystemUtil.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace SystemUtil {

bool getUserName(std::string& out) {
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* result = nullptr;
    // A user without an entry gives a return of 0 with a null result, so both have to be tested.
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name &&
        result->pw_name[0]) {
        out = result->pw_name;
        return true;
    }
    return false;
}

bool isNative64BitOS() {
    utsname u;
    if (uname(&u) != 0) return false;
    return std::strcmp(u.machine, "x86_64") == 0;
}

uint64_t getPerformanceCounter() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

uint64_t getPerformanceFrequency() { return 1000000000u; }

double ticksToMilliseconds(uint64_t ticks) {
    // Filled on first use; two threads filling it at once store the same value.
    static std::atomic<double> ticksPerMillisecond{0.0};
    double perMs = ticksPerMillisecond.load(std::memory_order_relaxed);
    if (perMs == 0.0) {
        perMs = double(getPerformanceFrequency()) * 0.001;
        ticksPerMillisecond.store(perMs, std::memory_order_relaxed);
    }
    // 2,500,000 ticks / 1,000,000 per millisecond = 2.5.
    return double(ticks) / perMs;
}

void sleepMicroseconds(uint32_t microseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto wait = std::chrono::nanoseconds(int64_t(microseconds) * 1000);
    // Comparing with max - wait first keeps start + wait from overflowing.
    const Clock::time_point target = start > Clock::time_point::max() - wait ? Clock::time_point::max() : start + wait;
    for (;;) {
        Clock::time_point now = Clock::now();
        if (now >= target) return;
        // Rounding up avoids spinning on zero-length sleeps: 200 microseconds left becomes a sleep
        // of 1 ms.
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(target - now);
        if (remaining > std::chrono::milliseconds(86400000)) remaining = std::chrono::milliseconds(86400000);
        std::this_thread::sleep_for(remaining);
    }
}

void enableFlushToZero() {
#if defined(__x86_64__)
    // OR leaves the other control bits, such as the rounding mode, as they were.
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
}

}  // namespace SystemUtil
