#pragma once
// Collects every log line written while it lives.

#include <string>

#include "base/Log.h"

class LogCapture : public ILogSink {
public:
    LogCapture() { LogSinkList::instance().add(this); }
    ~LogCapture() override { LogSinkList::instance().remove(this); }
    void write(const char* text, uint32_t length) override { lines.append(text, length); }
    std::string lines;
};
