#pragma once
// The game's TCP connection to the program (the debugpeer library's game end: greeting and
// framing), and host discovery over UDP for a game started without a debugger address.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "debugpeer/DebugPeer.h"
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
    bool isOpen() const override { return peer_.isOpen(); }
    void close() override;

private:
    TcpGameChannel() = default;

    debugpeer::DebugPeer peer_;
};

namespace Discovery {
// Sends "OHAI" and the platform byte to the program's discovery port once a second until "LULZ"
// comes back (true, with the answering host in host) or timeoutMs passes; a game that gives up
// sends "KTHXBAI".
bool findProgram(const HostPort& discovery, uint8_t platform, uint32_t timeoutMs, std::string& host,
                 std::string& error);
}  // namespace Discovery
