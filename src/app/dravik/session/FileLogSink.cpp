#include "app/dravik/session/FileLogSink.h"

#include "base/io/FileLoaderRegistry.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Writes all bytes; returns the errno of a failed write, 0 on success.
int writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}
}  // namespace

FileLogSink::FileLogSink(std::string path) : path_(std::move(path)) {}

void FileLogSink::write(const char* text, uint32_t length) {
    bool diskFull = false;
    writeLocked(text, length, diskFull);
    // Announced outside the sink's lock: a listener may log.
    if (diskFull) FileLoaderRegistry::instance().notifyIOError(path_.c_str(), true);
}

void FileLogSink::writeLocked(const char* text, uint32_t length, bool& diskFull) {
    std::lock_guard<std::mutex> guard(lock_);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (firstWrite_) {
        firstWrite_ = false;
        flags |= O_TRUNC;
    } else {
        flags |= O_APPEND;
    }
    int fd = ::open(path_.c_str(), flags, 0644);
    if (fd < 0) return;  // logging never reports its own failures
    // A full disk is announced to the file layer's listeners; the remaining runs are still tried
    // and the next line tries again.
    auto put = [&](const char* data, size_t size) {
        int error = writeAll(fd, data, size);
        if (error != 0 && FileLoaderRegistry::isDiskFullError(error)) diskFull = true;
    };
    uint32_t runStart = 0;
    for (uint32_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n') continue;
        put(text + runStart, i - runStart);
        put("\r\n", 2);
        lineStart_ = true;
        if (c == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
        runStart = i + 1;
    }
    if (runStart < length) {
        put(text + runStart, length - runStart);
        lineStart_ = false;
    }
    ::close(fd);
}

bool FileLogSink::open() {
    std::lock_guard<std::mutex> guard(lock_);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    lineStart_ = true;
    return true;
}
