/*
 * Keeps one instance per user and name with a locked file, and passes a message from a later start
 * to the running one over a Unix socket. Lock::acquire has to succeed before Server::listen,
 * because listen removes whatever socket lies at its path. A message travels as a 4-byte length in
 * host byte order followed by that many bytes, and the answer is a single byte of value 1. The
 * sender blocks until that byte comes, so the running instance calls accept, handles the message
 * and then passes the returned connection to reply.
 */
#include "base/platform/SingleInstance.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace SingleInstance {
namespace {
// Checked by the sender before connecting and by the receiver before it allocates, since a 32-bit
// length could otherwise ask for almost 4 GB.
constexpr uint32_t maxMessage = 64 * 1024;

// lstat does not follow links, so a symbolic link is refused even if it leads to a suitable
// folder. The mask picks the group and other bits: 0700 passes, 0750 leaves 050 and fails.
bool privateFolder(const std::string& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool waitFor(int fd, short events, int timeoutMs) {
    // The deadline is fixed once, so a poll interrupted by a signal resumes with the time left
    // instead of a fresh timeout.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) return false;
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool readAll(int fd, void* data, size_t size, int timeoutMs) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        if (!waitFor(fd, POLLIN, timeoutMs)) return false;
        ssize_t got = ::recv(fd, bytes, size, 0);
        // A stream may deliver the data in pieces, so the loop goes on until size bytes are in.
        // Zero means the peer closed before that, which counts as failure.
        if (got <= 0) {
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return false;
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a peer that has already closed would raise SIGPIPE,
        // which by default ends the process.
        ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// The kernel supplies these credentials, not the peer. Both ends check them: accept before
// reading, send before writing.
bool sameUser(int connection) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::getuid();
}

bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // One byte must stay free for the terminating zero left by memset: with Linux's 108-byte
    // sun_path the longest path is 107 bytes. An empty path is how socketPath reports failure.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}
}  // namespace

std::string runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && *runtime) {
        folder = runtime;
    } else {
        folder = "/tmp/corvane-dravik-" + std::to_string(::getuid());
        ::mkdir(folder.c_str(), 0700);
    }
    // The result of mkdir is not needed: the folder may exist from an earlier run, and this check
    // decides in either case.
    if (!privateFolder(folder)) return {};
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string socketPath(const std::string& name) {
    std::string folder = runtimeFolder();
    return folder.empty() ? std::string() : folder + name + ".openFile";
}

Lock::~Lock() { release(); }

bool Lock::acquire(const std::string& name) {
    release();
    std::string folder = runtimeFolder();
    if (folder.empty()) return false;
    std::string path = folder + name + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // LOCK_NB makes a held lock fail at once instead of waiting. The kernel drops the lock when
    // its last descriptor closes, even after a crash, so a leftover lock file does no harm;
    // O_CLOEXEC keeps started programs from holding it on.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void Lock::release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

Server::~Server() { close(); }

bool Server::listen(const std::string& name) {
    close();
    std::string path = socketPath(name);
    sockaddr_un address{};
    if (!fillAddress(path, address)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    ::unlink(path.c_str());  // a socket left by a crashed instance; the lock says we are first
    // bind creates the socket file with the permissions the umask leaves. The umask belongs to the
    // whole process, so it is put back right after.
    mode_t old = ::umask(077);
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::umask(old);
    if (!bound || ::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // Stored only on success, so close() never unlinks a path that this object did not bind.
    path_ = path;
    return true;
}

void Server::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(path_.c_str());
    }
}

int Server::accept(std::string& message, int timeoutMs) {
    if (fd_ < 0) return -1;
    // The listening socket is non-blocking, so this returns at once when nobody is waiting. On
    // Linux the new connection does not inherit that mode; the time limit on reading comes from
    // waitFor.
    int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return -1;
    uint32_t length = 0;
    if (!sameUser(connection) || !readAll(connection, &length, sizeof(length), timeoutMs) || length > maxMessage) {
        ::close(connection);
        return -1;
    }
    message.assign(length, '\0');
    if (length > 0 && !readAll(connection, message.data(), length, timeoutMs)) {
        ::close(connection);
        return -1;
    }
    return connection;
}

void Server::reply(int connection) {
    if (connection < 0) return;
    const char done = 1;
    writeAll(connection, &done, 1);
    ::close(connection);
}

bool send(const std::string& name, const std::string& message, int timeoutMs, int connectWaitMs) {
    sockaddr_un address{};
    if (message.size() > maxMessage || !fillAddress(socketPath(name), address)) return false;
    // With connectWaitMs 0 the deadline has passed after the first failure, so there is one
    // attempt; otherwise a new socket is tried about every 50 ms.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connectWaitMs);
    int fd = -1;
    while (true) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) break;
        ::close(fd);
        fd = -1;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::usleep(50 * 1000);
    }
    // False does not prove that the message was lost: the running instance may have read it and
    // answered too late.
    bool handled = false;
    if (sameUser(fd)) {
        uint32_t length = static_cast<uint32_t>(message.size());
        char done = 0;
        handled = writeAll(fd, &length, sizeof(length)) && writeAll(fd, message.data(), message.size()) &&
                  readAll(fd, &done, 1, timeoutMs) && done == 1;
    }
    ::close(fd);
    return handled;
}

}  // namespace SingleInstance
