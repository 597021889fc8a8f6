#pragma once
// Helpers shared by the image tests: a sink that records log lines and a seeded byte source.

#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/Log.h"

struct CapturingSink : ILogSink {
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    CapturingSink() { LogSinkList::instance().add(this); }
    ~CapturingSink() override { LogSinkList::instance().remove(this); }
    // Large images decode on several threads, each of which may log.
    void write(const char* text, uint32_t length) override {
        std::lock_guard<std::mutex> g(lock);
        messages.emplace_back(text, length);
    }
    void writeError(const char* text, uint32_t length) override {
        std::lock_guard<std::mutex> g(lock);
        errors.emplace_back(text, length);
    }
    std::mutex lock;
};

inline std::vector<uint8_t> randomBytes(std::mt19937& rng, size_t count) {
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) {
        b = static_cast<uint8_t>(rng());
    }
    return bytes;
}
