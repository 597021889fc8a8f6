#pragma once
// Temporary folders and log capture for the file-layer tests.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Log.h"

namespace testsupport {

struct TempDir {
    std::string path;  // ends with '/'
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dravik-io-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        path = std::string(made ? made : "/nonexistent") + "/";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + name; }
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct LogCapture : ILogSink {
    std::vector<std::string> lines;
    LogCapture() { LogSinkList::instance().add(this); }
    ~LogCapture() override { LogSinkList::instance().remove(this); }
    void write(const char* text, uint32_t length) override { lines.emplace_back(text, length); }
    size_t count(const std::string& text) const {
        size_t n = 0;
        for (const auto& l : lines) n += l == text;
        return n;
    }
};

}  // namespace testsupport
