/*
 * Drives a TCP connection and a UDP socket without blocking reads, so progress happens only when
 * the caller polls. On the TCP side, received bytes collect in held_, and poll() first drains the
 * socket into it through fill(), then cuts one length-prefixed packet off the front. A connection
 * goes through connect(), then isConnected() until true, then sendGreeting(), which also fixes the
 * version that later framed messages are written with. close() is the common way back to the start
 * and runs before each connect and on destruction.
 */
#include "debugpeer/DebugPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace debugpeer {

namespace {
// Takes address and port in host byte order and swaps both here, so callers pass plain numbers
// such as 0x7F000001.
sockaddr_in makeAddress(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}
}  // namespace

DebugPeer::~DebugPeer() { close(); }

bool DebugPeer::connect(uint16_t port, uint32_t address) {
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ == -1) return false;
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a = makeAddress(address, port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        connected_ = true;
        return true;
    }
    // The handshake goes on in the background, so true here means started, not connected.
    if (errno == EINPROGRESS) return true;
    close();
    return false;
}

bool DebugPeer::isConnected() {
    if (fd_ == -1) return false;
    if (connected_) return true;
    pollfd p{fd_, POLLOUT, 0};
    // The zero timeout makes this an instant check; while the handshake is pending nothing is
    // ready and the answer is false.
    if (::poll(&p, 1, 0) <= 0) return false;
    int error = 0;
    socklen_t len = sizeof error;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
    connected_ = error == 0;
    return connected_;
}

// Drops unread bytes and the end-of-connection flags so that nothing leaks into the next
// connection. The keep-alive count, the version and the reading switch survive.
void DebugPeer::close() {
    if (fd_ != -1) ::close(fd_);
    fd_ = -1;
    connected_ = false;
    closedByIde_ = false;
    badLengthSeen_ = false;
    badLength_ = 0;
    held_.clear();
}

void DebugPeer::reset() {
    if (fd_ != -1) {
        linger hard{1, 0};  // close with a reset, not an orderly end
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    // The linger option must be set before this, because it takes effect when the descriptor is
    // closed.
    close();
}

void DebugPeer::shutdownSending() {
    if (fd_ != -1) ::shutdown(fd_, SHUT_WR);
}

bool DebugPeer::sendGreeting(uint32_t version, uint32_t magic) {
    uint8_t g[8];
    // Both words go out low byte first whatever the host's byte order: version 4 becomes 04 00 00
    // 00 in bytes 4 to 7.
    for (int i = 0; i < 4; ++i) {
        g[i] = uint8_t(magic >> (8 * i));
        g[4 + i] = uint8_t(version >> (8 * i));
    }
    version_ = version;
    return sendRaw(g, 8);
}

// Loops because a non-blocking send may take only part of the data. False can therefore mean that
// a part has already gone out.
bool DebugPeer::sendRaw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (sent < size) {
        if (fd_ == -1) return false;
        // Without MSG_NOSIGNAL, writing to a connection the other end has closed would raise
        // SIGPIPE and end the process.
        ssize_t n = ::send(fd_, p + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd w{fd_, POLLOUT, 0};
            // The second applies to each stall, not to the whole transfer.
            if (::poll(&w, 1, 1000) <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

void DebugPeer::fill() {
    if (fd_ == -1 || !reading_) return;
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            held_.insert(held_.end(), buffer, buffer + n);
            continue;
        }
        // Zero bytes is the orderly end and other errors are a broken link; would-block and an
        // interrupted call only mean nothing more for now. Bytes already in held_ stay available
        // to poll().
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closedByIde_ = true;
        return;
    }
}

namespace {
bool waitForInput(int fd, uint32_t timeoutMs) {
    // The system poll ignores negative descriptors and would just sleep through the timeout.
    if (fd == -1) return false;
    pollfd p{fd, POLLIN, 0};
    // A negative timeout means wait forever, so values above the int range are clamped: 0xFFFFFFFF
    // would otherwise turn into -1.
    int ready = ::poll(&p, 1, int(timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFFu : timeoutMs));
    return ready > 0;
}
}  // namespace

// Looks at the socket only, not at packets already in held_, so call poll() until it returns false
// before waiting here.
bool DebugPeer::waitReadable(uint32_t timeoutMs) { return reading_ && waitForInput(fd_, timeoutMs); }

bool DebugPeer::poll(Packet& out, bool skipKeepAlive) {
    fill();
    while (held_.size() >= TCPDebugUtil::headerBytes) {
        uint32_t length =
            uint32_t(held_[0]) | uint32_t(held_[1]) << 8 | uint32_t(held_[2]) << 16 | uint32_t(held_[3]) << 24;
        if (length < TCPDebugUtil::headerBytes || length > TCPDebugUtil::maxPacketBytes) {
            closedByIde_ = true;  // not the protocol: give up like a game would
            badLengthSeen_ = true;
            badLength_ = length;
            held_.clear();
            return false;
        }
        // The length counts the header too, so 5 is a packet without payload. An incomplete packet
        // stays in held_ for a later call.
        if (held_.size() < length) return false;
        Packet p;
        p.bytes.assign(held_.begin(), held_.begin() + length);
        held_.erase(held_.begin(), held_.begin() + length);
        p.type = p.bytes[4];
        if (p.type == uint8_t(DebugMessageType::KeepAlive)) {
            ++keepAlives_;
            if (skipKeepAlive) continue;
        }
        p.stream = std::make_unique<BitStream>(p.bytes.data(), uint32_t(p.bytes.size()), false);
        // Moving the vector keeps its buffer in place, so the address given to the stream still
        // holds after the move.
        out = std::move(p);
        return true;
    }
    return false;
}

DiscoveryClient::DiscoveryClient() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick a free port, which localPort() then reports.
    sockaddr_in a = makeAddress(loopback, 0);
    if (fd_ != -1) ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

DiscoveryClient::~DiscoveryClient() {
    if (fd_ != -1) ::close(fd_);
}

bool DiscoveryClient::sendRaw(uint16_t port, const void* data, size_t size, uint32_t address) {
    sockaddr_in a = makeAddress(address, port);
    return fd_ != -1 && ::sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) == ssize_t(size);
}

bool DiscoveryClient::sendRequest(uint16_t port, uint8_t platform, uint32_t address) {
    const uint8_t request[5] = {'O', 'H', 'A', 'I', platform};
    return sendRaw(port, request, 5, address);
}

bool DiscoveryClient::sendGoodbye(uint16_t port, uint32_t address) { return sendRaw(port, "KTHXBAI", 7, address); }

// A datagram over 64 bytes is cut to 64, and an empty one still returns true. On false the string
// is left as it was.
bool DiscoveryClient::poll(std::string& datagram) {
    char buffer[64];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) return false;
    datagram.assign(buffer, size_t(n));
    return true;
}

bool DiscoveryClient::waitReadable(uint32_t timeoutMs) { return waitForInput(fd_, timeoutMs); }

uint16_t DiscoveryClient::localPort() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (fd_ == -1 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

}  // namespace debugpeer
