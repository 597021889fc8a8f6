#pragma once
// A socket of the debugger link or of host discovery (POSIX sockets standing in for Winsock),
// with byte counters the session reads and resets once per tick. Closed when destroyed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class INetSocket {
public:
    // Result of a non-blocking operation.
    enum class Io { Done, WouldBlock, Closed, Failed };

    INetSocket() = default;
    INetSocket(int handleArg, uint32_t datagramArg) : handle(handleArg), datagram(datagramArg) {}
    virtual ~INetSocket();
    INetSocket(const INetSocket&) = delete;
    INetSocket& operator=(const INetSocket&) = delete;

    static std::unique_ptr<INetSocket> createTcp();
    static std::unique_ptr<INetSocket> createUdp();

    // Binds to the port on the given IPv4 address (host order; 0 = every local address).
    bool bind(uint16_t port, uint32_t address = 0);
    bool listen(int backlog);
    bool setNonBlocking();
    // The bound port (0 when unknown).
    uint16_t localPort() const;

    // TCP. count is set on Done.
    Io accept(std::unique_ptr<INetSocket>& out, uint32_t& peerAddress, uint16_t& peerPort);
    Io receive(void* buffer, size_t size, size_t& count);
    Io send(const void* data, size_t size, size_t& count);
    // Waits until the socket is writable (true) or timeoutMs passed or it failed (false).
    bool waitWritable(int timeoutMs, bool& failed);
    // Waits until data (or a close) can be read, at most timeoutMs.
    bool waitReadable(int timeoutMs);
    void shutdownReceive();
    void shutdownBoth();
    // Closes the handle now (it becomes -1).
    void close();

    // UDP.
    Io receiveFrom(void* buffer, size_t size, size_t& count, uint32_t& address, uint16_t& port);
    Io sendTo(const void* data, size_t size, uint32_t address, uint16_t port);

    // -1 when none.
    int handle = -1;
    // 1 for the UDP socket of discovery; a TCP operation on it fails.
    uint32_t datagram = 0;
    std::atomic<uint32_t> receivedBytes{0};
    std::atomic<uint32_t> sentBytes{0};
};

namespace NetUtil {
// Dotted form of a host-order IPv4 address.
std::string formatAddress(uint32_t address);
// 127.0.0.0/8.
inline bool isLoopback(uint32_t address) { return (address >> 24) == 127; }
constexpr uint32_t loopbackAddress = 0x7F000001u;
}  // namespace NetUtil
