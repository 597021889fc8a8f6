#pragma once
// Waiting for what another thread, another process or an event loop makes true. The limit only
// turns a hang into a failure; it is no speed check, so it is generous.

#include <chrono>
#include <functional>
#include <thread>

namespace TestSupport {

inline constexpr std::chrono::milliseconds hangLimit{30000};

// Runs step (pumping an event loop or a link; may be empty), then looks at done, until done holds.
// False when the limit passed first.
inline bool waitUntil(const std::function<bool()>& done, const std::function<void()>& step = {},
                      std::chrono::milliseconds limit = hangLimit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (step) step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace TestSupport
