/*
 * Answers UDP discovery datagrams on one non-blocking socket. open has to succeed first and can be
 * retried, since a failing step drops the socket again. Each poll then takes one datagram,
 * recognises it by exact length and text, and hands it to a virtual handler whose result becomes
 * its own.
 */
#include "app/dravik/debugger/NetworkHostDiscoveryProtocol.h"

#include <cstring>

#include "base/Log.h"

namespace NetworkHostDiscoveryProtocol {

bool Server::open(bool logFailures) {
    if (opened_) return true;
    socket_ = INetSocket::createUdp();
    if (!socket_ || socket_->handle == -1) {
        if (logFailures) LOG_ERROR("Error: UDP open failed\n");
        socket_.reset();
        return false;
    }
    socket_->datagram = 1;
    if (!socket_->bind(port_, address_)) {
        if (logFailures) LOG_ERROR("Error: UDP listen failed (port %d)\n", int(port_));
        socket_.reset();
        return false;
    }
    if (!socket_->setNonBlocking()) {
        if (logFailures) LOG_ERROR("Error: Failed to set UDP socket non-blocking\n");
        socket_.reset();
        return false;
    }
    LOG_MESSAGE("Listening for UDP request on port %d\n", int(port_));
    opened_ = true;
    return true;
}

bool Server::poll() {
    if (!socket_) return false;
    uint8_t buffer[16];
    size_t count = 0;
    uint32_t address = 0;
    uint16_t port = 0;
    INetSocket::Io io = socket_->receiveFrom(buffer, sizeof buffer, count, address, port);
    // Nothing waiting is the normal case, not a failure.
    if (io == INetSocket::Io::WouldBlock) return true;
    // The count is the datagram's real length: one of 40 bytes gives 40 with only 16 stored, and
    // is rejected here.
    if (io != INetSocket::Io::Done || count > sizeof buffer) {
        LOG_MESSAGE("UDP recv failed\n");
        return false;
    }
    // receiveFrom leaves this counter to its caller, unlike the TCP receive.
    socket_->receivedBytes.fetch_add(uint32_t(count), std::memory_order_relaxed);
    if (count == 5 && std::memcmp(buffer, "OHAI", 4) == 0) {
        LOG_MESSAGE("OHAI %s %u\n", NetUtil::formatAddress(address).c_str(), unsigned(buffer[4]));
        return onRequest(address, port, buffer[4]);
    }
    if (count == 7 && std::memcmp(buffer, "KTHXBAI", 7) == 0) {
        LOG_MESSAGE("KTHXBAI %s\n", NetUtil::formatAddress(address).c_str());
        return onGoodbye(address, port);
    }
    // An empty datagram is ignored; any other unknown content makes the poll return false.
    return count == 0;
}

bool Server::sendReply(uint32_t address, uint16_t port) {
    if (socket_ && socket_->datagram) {
        INetSocket::Io io = socket_->sendTo("LULZ", 4, address, port);
        // A full send buffer passes as success, so true does not prove that the reply went out.
        if (io == INetSocket::Io::Done || io == INetSocket::Io::WouldBlock) return true;
    }
    LOG_MESSAGE("UDP send failed\n");
    return false;
}

bool Server::onRequest(uint32_t address, uint16_t port, uint8_t) { return sendReply(address, port); }

bool Server::onGoodbye(uint32_t, uint16_t) { return true; }

}  // namespace NetworkHostDiscoveryProtocol
