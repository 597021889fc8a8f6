/*
 * Opens, reads and writes regular files through POSIX descriptors. open() tries the exact path,
 * then a lookup without regard to case, and keeps a descriptor only after fstat shows a regular
 * file. read() and write() loop until the whole count is moved, so a short count means the end of
 * the file or a request above the transfer cap. fd_ is -1 while closed, and errno carries the
 * cause of a failed system call to the caller.
 */
#include "base/io/NativeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"
#include "base/platform/FileSystem.h"

namespace {

constexpr uint32_t maxTransfer = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());

// What the system reports when another program holds the file in a way that forbids ours
// (writing a running executable, a busy device): the local form of a sharing violation.
bool isSharingError(int error) { return error == ETXTBSY || error == EBUSY; }

}  // namespace

NativeFile::~NativeFile() { close(); }

void NativeFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    eof_ = false;
}

bool NativeFile::open(const char* path, int mode, bool verbose) {
    close();
    path_.clear();
    if (!path) return false;
    path_ = path;
    PathUtil::cleanPath(path_);

    int flags = O_CLOEXEC | O_NONBLOCK;  // non-blocking only so that a pipe cannot hang the open
    switch (mode) {
        case modeRead: flags |= O_RDONLY; break;
        case modeWrite: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        case modeAppend: flags |= O_WRONLY | O_CREAT; break;
        case modeCreateNew:
            if (FileUtil::getPathType(path_) == 1) return false;
            // O_EXCL makes the system refuse a name that appeared after the test above, so that
            // file is not overwritten.
            flags |= O_WRONLY | O_CREAT | O_EXCL;
            break;
        default: return false;
    }

    // The exact name first: the case-blind lookup walks folders and is only for misses.
    bool caseChanged = false;
    const bool networkPrefix = path_.size() >= 2 && path_[0] == '\\' && path_[1] == '\\';
    std::string native = networkPrefix ? Platform::nativePath(path_, &caseChanged) : path_;
    int fd = -1;
    int error = 0;
    // Tries up to three times in a row while the file is busy; interrupted calls are repeated
    // without using up a try.
    auto tryOpen = [&] {
        for (int attempt = 0; attempt < 3; ++attempt) {
            do {
                fd = ::open(native.c_str(), flags, 0666);
            } while (fd < 0 && errno == EINTR);
            error = fd < 0 ? errno : 0;
            if (fd >= 0 || !isSharingError(error)) break;
        }
    };
    tryOpen();
    // When writing, O_CREAT makes a missing file itself, so ENOENT then usually means that a
    // folder in the path was not found.
    if (fd < 0 && error == ENOENT && !networkPrefix) {
        std::string resolved = Platform::nativePath(path_, &caseChanged);
        if (caseChanged) {
            native = std::move(resolved);
            tryOpen();
        }
    }
    if (fd >= 0) {
        // Only regular files are files here: a folder, device or pipe fails like a missing file.
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            fd = -1;
            error = EISDIR;
        } else {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
    }
    if (fd < 0) {
        if (verbose && isSharingError(error))
            LOG_ERROR("Error: Sharing violation on file '%s' ... perhaps open in another program?\n", path);
        // Closing and logging may change errno, so the saved cause is put back last.
        errno = error;
        return false;
    }
    fd_ = fd;
    // The position is set once instead of using O_APPEND, so a later seek() can move writes away
    // from the end.
    if (mode == modeAppend && lseek(fd_, 0, SEEK_END) < 0) {
        error = errno;
        close();
        errno = error;
        return false;
    }
    if (verbose && caseChanged) LOG_WARNING("Warning: Loading file with invalid case '%s'.\n", path);
    return true;
}

int32_t NativeFile::read(void* buffer, uint32_t count) {
    if (fd_ < 0) return -1;
    eof_ = false;
    if (count > maxTransfer) count = maxTransfer;
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    // Only a short read sets the flag: reading 100 bytes of a 100-byte file leaves isEOF() false
    // until the next read returns 0.
    if (done < count) eof_ = true;
    return static_cast<int32_t>(done);
}

int32_t NativeFile::write(const void* data, uint32_t count) {
    if (fd_ < 0) return -1;
    if (count > maxTransfer) count = maxTransfer;
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, static_cast<const char*>(data) + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) {
            // A write that moves nothing is reported as a full disk, which also keeps this loop
            // from running forever.
            errno = ENOSPC;
            return -1;
        }
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

bool NativeFile::seek(uint64_t position) {
    // Larger values would turn negative in the signed off_t.
    if (fd_ < 0 || position > uint64_t(std::numeric_limits<off_t>::max())) return false;
    off_t result = lseek(fd_, static_cast<off_t>(position), SEEK_SET);
    if (result < 0) return false;
    eof_ = uint64_t(result) < position;
    return true;
}

int64_t NativeFile::tell() {
    if (fd_ < 0) return -1;
    off_t result = lseek(fd_, 0, SEEK_CUR);
    return result < 0 ? -1 : int64_t(result);
}

int64_t NativeFile::getSize() {
    if (fd_ < 0) return -1;
    struct stat st {};
    if (fstat(fd_, &st) != 0) return -1;
    return int64_t(st.st_size);
}

// Asks by path, which close() keeps, so no open descriptor is needed.
time_t NativeFile::getModificationTime() { return static_cast<time_t>(FileUtil::getModificationTime(path_)); }
