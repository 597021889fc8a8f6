#pragma once
// The program's log file. The first write of a run empties the file, every later one appends;
// the file is opened and closed per call, so it is complete after every line (a crash report
// attaches it). Every line break (CR, LF or CR LF) reaches the file as CR LF.

#include "base/Log.h"

#include <mutex>
#include <string>

class FileLogSink : public ILogSink {
public:
    explicit FileLogSink(std::string path);

    void write(const char* text, uint32_t length) override;
    [[nodiscard]] bool open() override;

    const std::string& path() const { return path_; }

private:
    void writeLocked(const char* text, uint32_t length, bool& diskFull);

    std::mutex lock_;
    bool firstWrite_ = true;
    bool lineStart_ = true;
    std::string path_;
};
