#pragma once
// One game connection's receive and send threads. The receive thread cuts the byte stream into
// packets and routes each by its type byte: into receive queue 0, which the UI thread drains, or
// to handleImmediate on the receive thread itself. The send thread writes queued packets in
// order. A packet with a bad length or a type the game never sends ends the connection.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "app/dravik/debugger/INetSocket.h"
#include "base/io/BitStream.h"
#include "app/dravik/debugger/protocol/DebugMessageType.h"
#include "base/CriticalSection.h"
#include "base/Thread.h"
#include "base/WaitObject.h"

namespace TCPDebugUtil {

class NetworkServiceThread {
public:
    static constexpr uint8_t routeImmediate = 255;
    static constexpr size_t maxQueuedPackets = 1024;
    // Producers also wait while this many bytes are queued (large file-read replies).
    static constexpr uint64_t maxQueuedBytes = 64u * 1024 * 1024;
    static constexpr uint32_t receiveBufferStep = 0x10000;
    // A producer waits at most this long for a full send queue before the connection is given up.
    static constexpr uint32_t stallLimitMs = 5000;
    // sendPacket with waitUntilSent waits at most this long for the queue to empty.
    static constexpr uint32_t drainLimitMs = 2000;

    // The socket is not owned. Threads start with start(), once the routing table is set.
    explicit NetworkServiceThread(INetSocket* socket);
    virtual ~NetworkServiceThread();
    NetworkServiceThread(const NetworkServiceThread&) = delete;
    NetworkServiceThread& operator=(const NetworkServiceThread&) = delete;

    void setRoute(uint8_t type, uint8_t route) {
        if (type < debugMessageTypeCount) routes_[type] = route;
    }
    void start();
    // Ends both threads (idempotent); the socket is shut down so that a blocked send returns.
    void stop();

    // Front packet of receive queue 0, read position 0, or null.
    std::unique_ptr<BitStream> popReceived();
    // Queues a packet made by createPacket, waiting (at most stallLimitMs) while the queue is
    // over its limit; with waitUntilSent, then returns once the queue is empty, the send thread
    // has ended or drainLimitMs passed. For the receive thread and for leaving a connection.
    void sendPacket(std::unique_ptr<BitStream> packet, bool waitUntilSent);
    // Queues a packet without ever waiting, for the UI thread: a queue over its limit means the
    // game stopped reading, so the packet is dropped and the connection given up (both threads
    // end soon). False when the packet was not queued.
    bool queuePacket(std::unique_ptr<BitStream> packet);

    bool receiveEnded() const { return receiveEnded_.load(); }
    bool sendDead() const { return sendDead_.load(); }
    // The peer sent something that is not a packet of the protocol.
    bool malformed() const { return malformed_.load(); }
    INetSocket* socket() const { return socket_; }
    const Thread& receiveThread() const { return receiveThread_; }
    const Thread& sendThread() const { return sendThread_; }
    size_t queuedToSend();

protected:
    // Packets routed to routeImmediate, on the receive thread, read position just after the
    // length. False: the packet lies; the connection ends.
    virtual bool handleImmediate(BitStream& packet);

private:
    static void receiveEntry(void* self, std::atomic<uint8_t>* stop);
    static void sendEntry(void* self, std::atomic<uint8_t>* stop);
    void receiveLoop(std::atomic<uint8_t>* stop);
    void sendLoop(std::atomic<uint8_t>* stop);
    // Gives the connection up: both threads end soon.
    void fail(bool isMalformed);
    // The game stopped reading: the connection is given up (told once).
    void giveUp(const char* how);
    // Under sendLock_.
    bool overLimit() const {
        return sendQueue_.size() > maxQueuedPackets || (!sendQueue_.empty() && queuedBytes_ > maxQueuedBytes);
    }

    INetSocket* socket_;
    uint8_t routes_[debugMessageTypeCount] = {};
    Thread receiveThread_;
    Thread sendThread_;
    std::atomic<bool> receiveEnded_{false};
    std::atomic<bool> sendDead_{false};
    std::atomic<bool> malformed_{false};
    bool started_ = false;
    std::atomic<bool> stopped_{false};
    CriticalSection receiveLock_;
    std::deque<std::unique_ptr<BitStream>> receiveQueue_;
    CriticalSection sendLock_;
    WaitObject sendSemaphore_{WaitObject::Type::Semaphore};
    std::deque<std::unique_ptr<BitStream>> sendQueue_;
    uint64_t queuedBytes_ = 0;
};

}  // namespace TCPDebugUtil
