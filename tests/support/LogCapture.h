#pragma once
// Collects every log line written while it lives.

#include <mutex>
#include <string>

#include "base/Log.h"

class LogCapture : public ILogSink {
public:
    LogCapture() { LogSinkList::instance().add(this); }
    ~LogCapture() override { LogSinkList::instance().remove(this); }
    void write(const char* text, uint32_t length) override { lines.append(text, length); }
    std::string lines;
};

// The same for lines written on other threads too (network workers, servers); read with text().
class SharedLogCapture : public ILogSink {
public:
    SharedLogCapture() { LogSinkList::instance().add(this); }
    ~SharedLogCapture() override { LogSinkList::instance().remove(this); }
    void write(const char* text, uint32_t length) override {
        std::lock_guard<std::mutex> guard(lock_);
        text_.append(text, length);
    }
    std::string text() {
        std::lock_guard<std::mutex> guard(lock_);
        return text_;
    }

private:
    std::mutex lock_;
    std::string text_;
};
