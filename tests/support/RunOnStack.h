#pragma once
// Test helpers for code that must fit in a worker thread's stack: run a function on a thread
// with a stack of a given size, and tell whether the build carries a sanitizer (whose larger
// frames make stack-size claims meaningless).

#include <pthread.h>

#include <cstddef>
#include <functional>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DRAVIK_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define DRAVIK_TEST_SANITIZED 1
#endif
#endif
#ifndef DRAVIK_TEST_SANITIZED
#define DRAVIK_TEST_SANITIZED 0
#endif

inline constexpr bool builtWithSanitizer = DRAVIK_TEST_SANITIZED != 0;

// Runs fn on a new thread with stackSize bytes of stack and waits for it; false when the thread
// could not be started.
inline bool runOnStack(size_t stackSize, const std::function<void()>& fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    bool ok = pthread_attr_setstacksize(&attr, stackSize) == 0;
    pthread_t thread;
    auto call = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ok = ok && pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&fn)) == 0;
    if (ok) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return ok;
}
