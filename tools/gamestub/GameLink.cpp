/*
 * Opens the TCP link to the program, moves whole packets over it, and finds the program's host
 * over UDP when no address is known. A channel leaves connect only after its greeting was sent, so
 * send and receive can be used on it at once. Both work on the same peer, and a failed send or a
 * peer closed from the other side closes the channel for good. Waits are measured against a
 * deadline taken from one monotonic clock.
 */
#include "gamestub/GameLink.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/dravik/debugger/protocol/DebugMessages.h"
#include "app/dravik/debugger/protocol/TCPDebugUtil.h"

namespace {

// The steady clock does not jump when the system time is changed, so a deadline made by adding a
// timeout to it holds.
uint64_t nowMs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// IPv4 address of a host name, host byte order.
bool resolve(const std::string& host, uint32_t& address) {
    addrinfo hints{};
    // Restricting the answer to IPv4 is what makes the cast to sockaddr_in below valid; a host
    // with only IPv6 addresses does not resolve.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

}  // namespace

bool parseHostPort(const std::string& text, HostPort& out) {
    // The last colon separates the port, so "a:b:80" gives host "a:b" and port 80. An empty host
    // or an empty port is refused.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    unsigned long port = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        port = port * 10 + unsigned(text[i] - '0');
        // Tested after each digit, so a long run of digits cannot overflow: "65536" reaches 6553 *
        // 10 + 6 and is refused there.
        if (port > 65535) return false;
    }
    if (port == 0) return false;
    // Written only after every check has passed; a refused text leaves the caller's value as it
    // was.
    out.host = text.substr(0, colon);
    out.port = uint16_t(port);
    return true;
}

std::unique_ptr<TcpGameChannel> TcpGameChannel::connect(const HostPort& address, uint32_t protocolVersion,
                                                        uint32_t timeoutMs, std::string& error) {
    uint32_t ip = 0;
    if (!resolve(address.host, ip)) {
        error = "cannot resolve " + address.host;
        return nullptr;
    }
    std::unique_ptr<TcpGameChannel> channel(new TcpGameChannel());
    const uint64_t deadline = nowMs() + timeoutMs;
    const std::string where = address.host + ":" + std::to_string(address.port);
    // The deadline is looked at only after an attempt, which is why a timeout of 0 still tries
    // once. An attempt under way may run past the deadline by up to its own 2 seconds.
    for (;;) {
        if (channel->peer_.connect(address.port, ip)) {
            // Wait for the non-blocking connect to finish or fail.
            const uint64_t attemptEnd = nowMs() + 2000;
            while (channel->peer_.isOpen() && !channel->peer_.isConnected() && nowMs() < attemptEnd)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (channel->peer_.isConnected()) {
                // A greeting that cannot be sent ends the call at once, unlike a failed connect,
                // which is tried again.
                if (channel->peer_.sendGreeting(protocolVersion)) return channel;
                error = "sending the greeting to " + where + " failed";
                return nullptr;
            }
        }
        channel->peer_.close();
        error = "cannot connect to " + where;
        if (nowMs() >= deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

TcpGameChannel::~TcpGameChannel() { close(); }

void TcpGameChannel::close() { peer_.close(); }

bool TcpGameChannel::send(BitStream& packet) {
    if (!peer_.isOpen()) return false;
    uint32_t size = TCPDebugUtil::finishPacket(packet);
    if (!peer_.sendRaw(packet.data(), size)) {
        close();
        return false;
    }
    return true;
}

std::unique_ptr<BitStream> TcpGameChannel::receive(uint32_t timeoutMs) {
    const uint64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        debugpeer::Packet packet;
        // Packets are taken before the closed state is looked at, so one the peer can still hand
        // out is delivered first.
        if (peer_.poll(packet, false)) {
            auto stream = std::make_unique<BitStream>(packet.bytes.data(), uint32_t(packet.bytes.size()), true);
            uint32_t length = 0;
            // Skips the length word, leaving the read position at the type byte where the callers
            // begin.
            stream->readUInt32(length);
            return stream;
        }
        if (peer_.closedByIde()) {
            uint32_t length = 0;
            if (peer_.impossibleLength(length)) {
                // Logged like any other malformed message, here and to the program, before the
                // link goes.
                const std::string why = "Error: [gamestub] packet from the program with impossible length " +
                                        std::to_string(length) + "; disconnecting\n";
                std::fputs(why.c_str(), stderr);
                LogTextMessage message;
                message.text = why;
                auto report = TCPDebugUtil::createPacket(DebugMessageType::LogError);
                message.write(*report, WireContext{nullptr, peer_.version()});
                // The result does not matter, since the channel is closed next either way.
                send(*report);
            }
            close();  // the program went away, or sent something that is no packet
            return nullptr;
        }
        if (!peer_.isOpen()) return nullptr;
        uint64_t now = nowMs();
        if (now >= deadline) return nullptr;
        // The deadline is still ahead here, so the difference cannot wrap. Waiting at most a
        // second makes a long timeout look at the peer's state again in between.
        peer_.waitReadable(uint32_t(std::min<uint64_t>(deadline - now, 1000)));
    }
}

namespace Discovery {

bool findProgram(const HostPort& discovery, uint8_t platform, uint32_t timeoutMs, std::string& host,
                 std::string& error) {
    uint32_t ip = 0;
    if (!resolve(discovery.host, ip)) {
        error = "cannot resolve " + discovery.host;
        return false;
    }
    debugpeer::DiscoveryClient client;
    const uint64_t deadline = nowMs() + timeoutMs;
    uint64_t nextRequest = 0;
    for (;;) {
        uint64_t now = nowMs();
        if (now >= deadline) break;
        if (now >= nextRequest) {
            client.sendRequest(discovery.port, platform, ip);
            nextRequest = now + 1000;
        }
        // Sleeps until the next request or the deadline, whichever is sooner. With a timeout of
        // 1500 ms, requests go out at 0 and about 1000 ms, and the last wait is about 500 ms.
        client.waitReadable(uint32_t(std::min(nextRequest, deadline) - now));
        std::string datagram;
        while (client.poll(datagram)) {
            if (datagram == "LULZ") {
                host = discovery.host;
                return true;
            }
        }
    }
    client.sendGoodbye(discovery.port, ip);
    error = "no program answered the discovery request";
    return false;
}

}  // namespace Discovery
