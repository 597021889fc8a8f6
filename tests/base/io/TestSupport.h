/*
 * Puts exact bytes on disk and fetches them back through the standard streams, and collects log
 * text for as long as a LogCapture object lives.
 */
#pragma once
// File helpers and log capture for the file-layer tests (the temporary folder is tests/support's).

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Log.h"
#include "support/TempDir.h"

namespace testsupport {

using ::TempDir;

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct LogCapture : ILogSink {
    std::vector<std::string> lines;
    // The list is given this object's address, so the destructor has to take it out again.
    LogCapture() { LogSinkList::instance().add(this); }
    ~LogCapture() override { LogSinkList::instance().remove(this); }
    void write(const char* text, uint32_t length) override { lines.emplace_back(text, length); }
    // Compares whole texts, including the line break at the end.
    size_t count(const std::string& text) const {
        size_t n = 0;
        for (const auto& l : lines) n += l == text;
        return n;
    }
};

}  // namespace testsupport
