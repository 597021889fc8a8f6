/*
 * Wraps one POSIX socket handle and turns transfer errors into a small result that callers can
 * branch on. The create functions return an object even when the system refuses: the failure shows
 * as handle -1, which the operations test first. Stream transfers also refuse a socket marked as
 * datagram. A transfer may be partial or not possible yet, so callers go by the count or try
 * again, with the two wait methods to keep them from spinning. Addresses and ports are in host
 * order outside and are converted here.
 */
#include "app/dravik/debugger/INetSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// EINTR counts too: an interrupted call moved no data, so trying again is right.
bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// Converts to network order: 0x7F000001 is stored as the bytes 127, 0, 0, 1.
sockaddr_in makeAddress(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}
}  // namespace

INetSocket::~INetSocket() {
    if (handle != -1) ::close(handle);
}

std::unique_ptr<INetSocket> INetSocket::createTcp() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto s = std::make_unique<INetSocket>(fd, 0);
    if (fd != -1) {
        // Lets a restarted listener bind its port while old connections on it are still in
        // TIME_WAIT.
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    return s;
}

std::unique_ptr<INetSocket> INetSocket::createUdp() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return std::make_unique<INetSocket>(fd, 1);
}

bool INetSocket::bind(uint16_t port, uint32_t address) {
    if (handle == -1) return false;
    sockaddr_in a = makeAddress(address, port);
    return ::bind(handle, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool INetSocket::listen(int backlog) { return handle != -1 && !datagram && ::listen(handle, backlog) == 0; }

bool INetSocket::setNonBlocking() {
    if (handle == -1) return false;
    // The current flags are read first, because F_SETFL replaces the whole set.
    int flags = ::fcntl(handle, F_GETFL, 0);
    return flags != -1 && ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Asks the system rather than remembering bind's argument, so a port the system chose for port 0
// is reported as well.
uint16_t INetSocket::localPort() const {
    if (handle == -1) return 0;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

// The new socket is non-blocking from the start, as Linux does not pass on the listener's setting.
// The out parameters are written only on Done.
INetSocket::Io INetSocket::accept(std::unique_ptr<INetSocket>& out, uint32_t& peerAddress, uint16_t& peerPort) {
    if (handle == -1 || datagram) return Io::Failed;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int fd = ::accept4(handle, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd == -1) {
        // A connection that went away before it was taken is not a failure of the listener.
        if (wouldBlock(errno) || errno == ECONNABORTED) return Io::WouldBlock;
        return Io::Failed;
    }
    // Turns off Nagle's algorithm, so small packets are not held back to be merged with later
    // ones.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    out = std::make_unique<INetSocket>(fd, 0);
    peerAddress = ntohl(a.sin_addr.s_addr);
    peerPort = ntohs(a.sin_port);
    return Io::Done;
}

INetSocket::Io INetSocket::receive(void* buffer, size_t size, size_t& count) {
    if (handle == -1 || datagram) return Io::Failed;
    ssize_t n = ::recv(handle, buffer, size, 0);
    if (n > 0) {
        count = size_t(n);
        receivedBytes.fetch_add(uint32_t(n), std::memory_order_relaxed);
        return Io::Done;
    }
    // End of stream. A size of 0 would give the same result, so callers must offer room for at
    // least one byte.
    if (n == 0) return Io::Closed;
    return wouldBlock(errno) ? Io::WouldBlock : Io::Failed;
}

INetSocket::Io INetSocket::send(const void* data, size_t size, size_t& count) {
    if (handle == -1 || datagram) return Io::Failed;
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and by
    // default end the process.
    ssize_t n = ::send(handle, data, size, MSG_NOSIGNAL);
    if (n >= 0) {
        count = size_t(n);
        sentBytes.fetch_add(uint32_t(n), std::memory_order_relaxed);
        return Io::Done;
    }
    return wouldBlock(errno) ? Io::WouldBlock : Io::Failed;
}

bool INetSocket::waitWritable(int timeoutMs, bool& failed) {
    failed = false;
    if (handle == -1) {
        failed = true;
        return false;
    }
    pollfd p{handle, POLLOUT, 0};
    int r = ::poll(&p, 1, timeoutMs);
    if (r < 0) {
        // An interrupted wait is reported like a timeout, so the caller simply waits again.
        failed = errno != EINTR;
        return false;
    }
    if (r == 0) return false;
    if (p.revents & (POLLERR | POLLNVAL)) {
        failed = true;
        return false;
    }
    return (p.revents & (POLLOUT | POLLHUP)) != 0;  // a hang-up shows as a failing send
}

bool INetSocket::waitReadable(int timeoutMs) {
    if (handle == -1) return false;
    pollfd p{handle, POLLIN, 0};
    // Errors and hang-ups also count as readable; the next receive tells which it was.
    return ::poll(&p, 1, timeoutMs) > 0;
}

void INetSocket::close() {
    if (handle != -1) ::close(handle);
    handle = -1;
}

// The handle stays open, so another thread may still be using it; a blocked receive there returns
// as closed.
void INetSocket::shutdownReceive() {
    if (handle != -1) ::shutdown(handle, SHUT_RD);
}

void INetSocket::shutdownBoth() {
    if (handle != -1) ::shutdown(handle, SHUT_RDWR);
}

INetSocket::Io INetSocket::receiveFrom(void* buffer, size_t size, size_t& count, uint32_t& address, uint16_t& port) {
    if (handle == -1) return Io::Failed;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // MSG_TRUNC reports the datagram's real length, so an oversized one is seen as such.
    ssize_t n = ::recvfrom(handle, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < 0) return wouldBlock(errno) ? Io::WouldBlock : Io::Failed;
    count = size_t(n);
    address = ntohl(a.sin_addr.s_addr);
    port = ntohs(a.sin_port);
    return Io::Done;
}

INetSocket::Io INetSocket::sendTo(const void* data, size_t size, uint32_t address, uint16_t port) {
    if (handle == -1) return Io::Failed;
    sockaddr_in a = makeAddress(address, port);
    ssize_t n = ::sendto(handle, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (n >= 0) {
        sentBytes.fetch_add(uint32_t(n), std::memory_order_relaxed);
        return Io::Done;
    }
    return wouldBlock(errno) ? Io::WouldBlock : Io::Failed;
}

namespace NetUtil {
std::string formatAddress(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                  address & 0xFF);
    return text;
}
}  // namespace NetUtil
