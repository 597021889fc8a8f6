#pragma once
// The game's end of the debugger link, for tests and for trying the IDE by hand: connects over
// TCP, sends the greeting and game messages, reads the IDE's packets, and speaks host discovery
// over UDP. Non-blocking: callers poll (tests pump the IDE's update between polls).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/dravik/debugger/protocol/DebugMessages.h"

namespace debugpeer {

constexpr uint32_t loopback = 0x7F000001u;

// One packet from the IDE: its bytes and a stream positioned after the type byte.
struct Packet {
    std::vector<uint8_t> bytes;
    uint8_t type = 0;
    std::unique_ptr<BitStream> stream;
    DebugMessageType messageType() const { return static_cast<DebugMessageType>(type); }
    // Decodes the payload as Message (game's end: no profile mapping).
    template <typename Message>
    bool read(Message& message, uint32_t version = 4) {
        stream->setReadPos(40);
        return message.read(*stream, WireContext{nullptr, version});
    }
};

class DebugPeer {
public:
    DebugPeer() = default;
    ~DebugPeer();
    DebugPeer(const DebugPeer&) = delete;
    DebugPeer& operator=(const DebugPeer&) = delete;

    // Starts a non-blocking connect; isConnected() tells when it completed.
    bool connect(uint16_t port, uint32_t address = loopback);
    bool isConnected();
    void close();
    // Ends the connection with a reset (a game that crashed), not an orderly close.
    void reset();
    // Ends only the game's sending side; the socket stays open for reading.
    void shutdownSending();
    bool isOpen() const { return fd_ != -1; }

    // The 8-byte greeting (magic and version), whole or in the given pieces.
    bool sendGreeting(uint32_t version, uint32_t magic = TCPDebugUtil::protocolMagic);
    bool sendRaw(const void* data, size_t size);
    bool sendRaw(const std::vector<uint8_t>& bytes) { return sendRaw(bytes.data(), bytes.size()); }

    // A game message, framed.
    template <typename Message>
    bool send(DebugMessageType type, const Message& message) {
        auto packet = TCPDebugUtil::createPacket(type);
        message.write(*packet, WireContext{nullptr, version_});
        uint32_t n = TCPDebugUtil::finishPacket(*packet);
        return sendRaw(packet->data(), n);
    }
    bool sendEmpty(DebugMessageType type) { return send(type, EmptyMessage{}); }

    // Reads what has arrived; true and one packet when a whole one is there. Keep-alives are
    // returned like any other packet unless skipKeepAlive.
    bool poll(Packet& out, bool skipKeepAlive = true);
    // Waits up to timeoutMs for bytes or the end of the connection (true: poll has news), so a
    // game that blocks while paused need not spin.
    bool waitReadable(uint32_t timeoutMs);
    // The IDE closed the connection (seen by poll), or sent something that is not a packet.
    bool closedByIde() const { return closedByIde_; }
    // True, with the length word, when the connection ended on a packet length that cannot be
    // (below the header's 5 bytes or over the limit).
    bool impossibleLength(uint32_t& length) const {
        length = badLength_;
        return badLengthSeen_;
    }
    uint32_t keepAlivesSeen() const { return keepAlives_; }
    // Stops reading from the socket (a game that hangs); sending still works.
    void setReading(bool reading) { reading_ = reading; }
    void setVersion(uint32_t version) { version_ = version; }
    uint32_t version() const { return version_; }

private:
    void fill();

    int fd_ = -1;
    bool connected_ = false;
    bool closedByIde_ = false;
    bool badLengthSeen_ = false;
    uint32_t badLength_ = 0;
    bool reading_ = true;
    uint32_t version_ = 4;
    uint32_t keepAlives_ = 0;
    std::vector<uint8_t> held_;
};

// Host discovery, the game's side.
class DiscoveryClient {
public:
    DiscoveryClient();
    ~DiscoveryClient();
    DiscoveryClient(const DiscoveryClient&) = delete;
    DiscoveryClient& operator=(const DiscoveryClient&) = delete;

    bool sendRequest(uint16_t port, uint8_t platform, uint32_t address = loopback);
    bool sendGoodbye(uint16_t port, uint32_t address = loopback);
    bool sendRaw(uint16_t port, const void* data, size_t size, uint32_t address = loopback);
    // A datagram that arrived (non-blocking); true with its bytes.
    bool poll(std::string& datagram);
    // Waits up to timeoutMs for a datagram.
    bool waitReadable(uint32_t timeoutMs);
    uint16_t localPort() const;

private:
    int fd_ = -1;
};

}  // namespace debugpeer
