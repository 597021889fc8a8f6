#include "gamestub/GameLink.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "app/dravik/debugger/protocol/TCPDebugUtil.h"

namespace {

// The first word of the greeting; the program knows the game by it.
constexpr uint32_t greetingMagic = 0x444B5644u;

uint64_t nowMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

bool resolve(const std::string& host, uint16_t port, sockaddr_in& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    out = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
    out.sin_port = htons(port);
    freeaddrinfo(found);
    return true;
}

bool sendAll(int fd, const uint8_t* data, size_t size) {
    while (size) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

bool parseHostPort(const std::string& text, HostPort& out) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    unsigned long port = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        port = port * 10 + unsigned(text[i] - '0');
        if (port > 65535) return false;
    }
    if (port == 0) return false;
    out.host = text.substr(0, colon);
    out.port = uint16_t(port);
    return true;
}

std::unique_ptr<TcpGameChannel> TcpGameChannel::connect(const HostPort& address, uint32_t protocolVersion,
                                                        uint32_t timeoutMs, std::string& error) {
    sockaddr_in target{};
    if (!resolve(address.host, address.port, target)) {
        error = "cannot resolve " + address.host;
        return nullptr;
    }
    const uint64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            return nullptr;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            uint8_t greeting[8];
            for (int i = 0; i < 4; ++i) {
                greeting[i] = uint8_t(greetingMagic >> (8 * i));
                greeting[4 + i] = uint8_t(protocolVersion >> (8 * i));
            }
            if (!sendAll(fd, greeting, sizeof greeting)) {
                error = "sending the greeting failed";
                ::close(fd);
                return nullptr;
            }
            return std::unique_ptr<TcpGameChannel>(new TcpGameChannel(fd));
        }
        error = std::string("cannot connect to ") + address.host + ":" + std::to_string(address.port) + ": " +
                std::strerror(errno);
        ::close(fd);
        if (nowMs() >= deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

TcpGameChannel::~TcpGameChannel() { close(); }

void TcpGameChannel::close() {
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
    }
    fd_ = -1;
}

bool TcpGameChannel::send(BitStream& packet) {
    if (fd_ < 0) return false;
    uint32_t size = TCPDebugUtil::finishPacket(packet);
    if (!sendAll(fd_, packet.data(), size)) {
        close();
        return false;
    }
    return true;
}

std::unique_ptr<BitStream> TcpGameChannel::takePacket() {
    if (buffer_.size() < 4) return nullptr;
    uint32_t length = uint32_t(buffer_[0]) | uint32_t(buffer_[1]) << 8 | uint32_t(buffer_[2]) << 16 |
                      uint32_t(buffer_[3]) << 24;
    if (length < TCPDebugUtil::headerBytes || length > TCPDebugUtil::maxPacketBytes) {
        std::fprintf(stderr, "Error: [gamestub] the program sent a packet of %u bytes; disconnecting\n", length);
        close();
        return nullptr;
    }
    if (buffer_.size() < length) return nullptr;
    auto packet = std::make_unique<BitStream>(buffer_.data(), length, true);
    buffer_.erase(buffer_.begin(), buffer_.begin() + length);
    uint32_t skipped = 0;
    packet->readUInt32(skipped);
    return packet;
}

std::unique_ptr<BitStream> TcpGameChannel::receive(uint32_t timeoutMs) {
    const uint64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        if (auto packet = takePacket()) return packet;
        if (fd_ < 0) return nullptr;
        uint64_t now = nowMs();
        int wait = now >= deadline ? 0 : int(std::min<uint64_t>(deadline - now, 1000));
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            if (now >= deadline) return nullptr;
            continue;
        }
        uint8_t chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close();
            return takePacket();
        }
        buffer_.insert(buffer_.end(), chunk, chunk + n);
    }
}

namespace Discovery {

bool findProgram(const HostPort& discovery, uint8_t platform, uint32_t timeoutMs, std::string& host,
                 std::string& error) {
    sockaddr_in target{};
    if (!resolve(discovery.host, discovery.port, target)) {
        error = "cannot resolve " + discovery.host;
        return false;
    }
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const uint8_t request[5] = {'O', 'H', 'A', 'I', platform};
    const uint64_t deadline = nowMs() + timeoutMs;
    uint64_t nextRequest = 0;
    bool found = false;
    while (!found) {
        uint64_t now = nowMs();
        if (now >= deadline) break;
        if (now >= nextRequest) {
            ::sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
            nextRequest = now + 1000;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(std::min(nextRequest, deadline) - now)) <= 0) continue;
        uint8_t reply[16];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        ssize_t n = ::recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n == 4 && std::memcmp(reply, "LULZ", 4) == 0) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            host = text;
            found = true;
        }
    }
    if (!found) {
        ::sendto(fd, "KTHXBAI", 7, 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
        error = "no program answered the discovery request";
    }
    ::close(fd);
    return found;
}

}  // namespace Discovery
