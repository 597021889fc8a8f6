#pragma once
// Host discovery over UDP: a game asks for a debugger with "OHAI" and a platform byte, an
// accepted request is answered "LULZ" to the request's source port, and "KTHXBAI" withdraws it.

#include <cstdint>
#include <memory>

#include "app/dravik/debugger/INetSocket.h"

namespace NetworkHostDiscoveryProtocol {

class Server {
public:
    // address: the local IPv4 address to bind (host order; 0 = every local address).
    Server(uint16_t port, uint32_t address = 0) : port_(port), address_(address) {}
    virtual ~Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // logFailures false: a retry of an open that already logged why it failed.
    [[nodiscard]] bool open(bool logFailures = true);
    // Receives at most one datagram.
    bool poll();
    [[nodiscard]] bool sendReply(uint32_t address, uint16_t port);
    uint16_t port() const { return port_; }
    bool isOpen() const { return opened_; }
    INetSocket* socket() const { return socket_.get(); }

protected:
    // The base answers at once.
    virtual bool onRequest(uint32_t address, uint16_t port, uint8_t platform);
    virtual bool onGoodbye(uint32_t address, uint16_t port);

private:
    uint16_t port_;
    uint32_t address_;
    std::unique_ptr<INetSocket> socket_;
    bool opened_ = false;
};

}  // namespace NetworkHostDiscoveryProtocol
