#pragma once
// The game's TCP connection to the program: the 8-byte greeting, then framed packets. And host
// discovery over UDP for a game that was started without a debugger address.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gamestub/GameChannel.h"

struct HostPort {
    std::string host;
    uint16_t port = 0;
};
// "host:port" with a port from 1 to 65535.
bool parseHostPort(const std::string& text, HostPort& out);

class TcpGameChannel : public GameChannel {
public:
    // Connects, retrying until timeoutMs has passed (0: one attempt), and sends the greeting.
    static std::unique_ptr<TcpGameChannel> connect(const HostPort& address, uint32_t protocolVersion,
                                                   uint32_t timeoutMs, std::string& error);
    ~TcpGameChannel() override;

    bool send(BitStream& packet) override;
    std::unique_ptr<BitStream> receive(uint32_t timeoutMs) override;
    bool isOpen() const override { return fd_ >= 0; }
    void close() override;

private:
    explicit TcpGameChannel(int fd) : fd_(fd) {}
    // A whole packet from the buffer, or null; closes the channel on a frame that lies.
    std::unique_ptr<BitStream> takePacket();

    int fd_ = -1;
    std::vector<uint8_t> buffer_;
};

namespace Discovery {
// Sends "OHAI" and the platform byte to the program's discovery port once a second until "LULZ"
// comes back (true, with the answering host in host) or timeoutMs passes; a game that gives up
// sends "KTHXBAI".
bool findProgram(const HostPort& discovery, uint8_t platform, uint32_t timeoutMs, std::string& host,
                 std::string& error);
}  // namespace Discovery
