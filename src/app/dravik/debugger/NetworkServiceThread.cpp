/*
 * Moves packets between one borrowed socket and two locked queues, with a thread for each
 * direction. Received bytes gather in a buffer until a whole packet is there, which is then
 * handled at once or queued for popReceived. Outgoing packets are queued under a size limit, and a
 * semaphore wakes the send thread for them. Either thread can end the link by itself, and atomic
 * flags tell the owner; stop joins both before the queues are cleared. The socket must outlive the
 * threads.
 */
#include "app/dravik/debugger/NetworkServiceThread.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "app/dravik/debugger/protocol/TCPDebugUtil.h"
#include "base/Log.h"
#include "base/SystemUtil.h"

namespace TCPDebugUtil {

namespace {
// Little-endian: the bytes 2C 01 00 00 give 0x12C, or 300.
uint32_t readLength(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The range test comes first and also keeps the later routes_[type] lookup inside its table. A
// name of "?" marks a type that is not accepted from the game.
bool isGameMessageType(uint8_t type) {
    return type < debugMessageTypeCount && std::strcmp(debugMessageTypeName(type, true), "?") != 0;
}
}  // namespace

NetworkServiceThread::NetworkServiceThread(INetSocket* socket) : socket_(socket) {}

// A derived class that overrides handleImmediate must call stop() in its own destructor, because
// its part of the object is already gone when this one runs.
NetworkServiceThread::~NetworkServiceThread() { stop(); }

// The receive thread reads routes_ without a lock, so the routes must be set before this. started_
// stays set, so a stopped object cannot be started again.
void NetworkServiceThread::start() {
    if (started_) return;
    started_ = true;
    receiveThread_.start(&NetworkServiceThread::receiveEntry, this, "LuaDebuggerNetworkRecv",
                         Thread::priorityAboveNormal, 0x8000);
    sendThread_.start(&NetworkServiceThread::sendEntry, this, "LuaDebuggerNetworkSend", Thread::priorityAboveNormal,
                      0x8000);
}

void NetworkServiceThread::stop() {
    if (stopped_.exchange(true)) return;
    // Makes the receive thread's next read on the drained socket report a close, which ends its
    // loop.
    if (socket_) socket_->shutdownReceive();
    receiveThread_.join();
    // The flag must be set before the signal; otherwise the send thread could wake, see no stop
    // and go back to sleep.
    sendThread_.stopFlag.store(1);
    sendSemaphore_.signal();
    sendThread_.join();
    std::lock_guard<CriticalSection> r(receiveLock_);
    receiveQueue_.clear();
    std::lock_guard<CriticalSection> s(sendLock_);
    sendQueue_.clear();
    queuedBytes_ = 0;
}

void NetworkServiceThread::fail(bool isMalformed) {
    // Set before the shutdown, so the reason is already known when the threads end. The handle is
    // not closed, as the other thread may be using it.
    if (isMalformed) malformed_.store(true);
    if (socket_) socket_->shutdownBoth();
}

std::unique_ptr<BitStream> NetworkServiceThread::popReceived() {
    std::lock_guard<CriticalSection> lock(receiveLock_);
    if (receiveQueue_.empty()) return nullptr;
    auto packet = std::move(receiveQueue_.front());
    receiveQueue_.pop_front();
    return packet;
}

size_t NetworkServiceThread::queuedToSend() {
    std::lock_guard<CriticalSection> lock(sendLock_);
    return sendQueue_.size();
}

bool NetworkServiceThread::handleImmediate(BitStream&) { return true; }

void NetworkServiceThread::sendPacket(std::unique_ptr<BitStream> packet, bool waitUntilSent) {
    if (!packet) return;
    if (sendDead_.load() || stopped_) return;  // never sent; freed here
    const uint64_t frequency = SystemUtil::getPerformanceFrequency();
    auto elapsedUs = [frequency](uint64_t since) {
        // Multiplying before dividing keeps the fraction of a second: 25000 ticks at 10 MHz give
        // 2500 microseconds.
        return (SystemUtil::getPerformanceCounter() - since) * 1000000 / frequency;
    };
    {
        std::unique_lock<CriticalSection> lock(sendLock_);
        const uint64_t start = SystemUtil::getPerformanceCounter();
        bool waited = false;
        // The limit is tested before adding, so with 1024 packets queued one more still fits, and
        // a single packet over the byte limit passes when the queue is empty.
        while (overLimit() && !sendDead_.load()) {
            waited = true;
            if (elapsedUs(start) >= uint64_t(stallLimitMs) * 1000) {
                // The game stopped reading: give the connection up rather than hang the caller.
                lock.unlock();
                LOG_MESSAGE("sendPacket stalled for %f ms\n", elapsedUs(start) * 0.001);
                giveUp("");
                return;
            }
            // The lock is released while sleeping, or the send thread could never take a packet
            // and make room.
            lock.unlock();
            SystemUtil::sleepMicroseconds(100);
            lock.lock();
        }
        if (waited) LOG_MESSAGE("sendPacket stalled for %f ms\n", elapsedUs(start) * 0.001);
        queuedBytes_ += packet->byteSize();
        sendQueue_.push_back(std::move(packet));
    }
    sendSemaphore_.signal();
    if (!waitUntilSent) return;
    const uint64_t start = SystemUtil::getPerformanceCounter();
    while (!sendDead_.load() && elapsedUs(start) < uint64_t(drainLimitMs) * 1000) {
        SystemUtil::sleepMicroseconds(100);
        // Empty means that the send thread has taken the last packet; it may still be writing it.
        if (queuedToSend() == 0) return;
    }
}

bool NetworkServiceThread::queuePacket(std::unique_ptr<BitStream> packet) {
    if (!packet || sendDead_.load() || stopped_) return false;
    {
        std::lock_guard<CriticalSection> lock(sendLock_);
        if (!overLimit()) {
            queuedBytes_ += packet->byteSize();
            sendQueue_.push_back(std::move(packet));
            packet = nullptr;
        }
    }
    // Still held only if the queue was over its limit. giveUp runs after the lock is released.
    if (packet) {
        giveUp(" (its send queue is full)");
        return false;
    }
    sendSemaphore_.signal();
    return true;
}

void NetworkServiceThread::giveUp(const char* how) {
    // The exchange lets only the first caller log and shut down; nothing happens if the send
    // thread has already failed.
    if (sendDead_.exchange(true)) return;
    LOG_WARNING("Warning: the game stopped reading; the debugger connection is given up%s\n", how);
    fail(false);
    sendSemaphore_.signal();
}

void NetworkServiceThread::receiveEntry(void* self, std::atomic<uint8_t>* stop) {
    static_cast<NetworkServiceThread*>(self)->receiveLoop(stop);
}

void NetworkServiceThread::sendEntry(void* self, std::atomic<uint8_t>* stop) {
    static_cast<NetworkServiceThread*>(self)->sendLoop(stop);
}

void NetworkServiceThread::receiveLoop(std::atomic<uint8_t>* stop) {
    std::string buffer(receiveBufferStep, '\0');
    size_t held = 0;
    while (!stop->load()) {
        if (!socket_ || socket_->handle == -1 || socket_->datagram) break;
        // The buffer must grow here: a receive with no room left would return 0 bytes and look
        // like a close.
        if (held == buffer.size()) {
            // A packet larger than the buffer is on its way (its length was checked below).
            buffer.resize(buffer.size() + receiveBufferStep);
        }
        size_t count = 0;
        INetSocket::Io io = socket_->receive(buffer.data() + held, buffer.size() - held, count);
        if (io == INetSocket::Io::WouldBlock) {
            // Waits at most 1 ms, so the stop flag is seen soon even on a silent link.
            socket_->waitReadable(1);
            continue;
        }
        if (io != INetSocket::Io::Done) break;  // closed by the game, or an error
        held += count;
        bool bad = false;
        // Cuts off every complete packet. With 120 bytes held and lengths of 50 and 100, the first
        // is routed, 70 bytes move to the front and the second waits for 30 more.
        while (held >= headerBytes) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
            const uint32_t length = readLength(bytes);
            const uint8_t type = bytes[4];
            // The length includes the header. It is checked before the rest has arrived, so a bad
            // one cannot make the buffer grow without bound.
            if (length < headerBytes || length > maxPacketBytes || !isGameMessageType(type)) {
                LOG_WARNING("Warning: debugger connection ended: malformed packet (type %u, length %u)\n", type,
                            length);
                bad = true;
                break;
            }
            if (held < length) break;
            const uint8_t route = routes_[type];
            if (route == routeImmediate) {
                BitStream packet(bytes, length, false);
                uint32_t skip = 0;
                packet.readUInt32(skip);
                if (!handleImmediate(packet)) {
                    LOG_WARNING("Warning: debugger connection ended: malformed %s request\n",
                                debugMessageTypeName(type, true));
                    bad = true;
                    break;
                }
            } else {
                auto packet = std::make_unique<BitStream>(bytes, length, true);
                std::lock_guard<CriticalSection> lock(receiveLock_);
                receiveQueue_.push_back(std::move(packet));
            }
            std::memmove(buffer.data(), buffer.data() + length, held - length);
            held -= length;
        }
        if (bad) {
            fail(true);
            break;
        }
    }
    // Set on every way out of the loop; packets queued earlier can still be popped.
    receiveEnded_.store(true);
}

void NetworkServiceThread::sendLoop(std::atomic<uint8_t>* stop) {
    for (;;) {
        sendSemaphore_.wait();
        if (stop->load()) return;
        std::unique_ptr<BitStream> packet;
        {
            std::lock_guard<CriticalSection> lock(sendLock_);
            // stop and giveUp signal without adding a packet, so a wake-up may find nothing.
            if (sendQueue_.empty()) continue;
            packet = std::move(sendQueue_.front());
            sendQueue_.pop_front();
            // Subtracted before finishPacket touches the packet, so it matches the size added when
            // it was queued.
            queuedBytes_ -= packet->byteSize();
        }
        const uint32_t length = finishPacket(*packet);
        bool failed = !socket_ || socket_->handle == -1 || socket_->datagram;
        uint32_t sent = 0;
        // A send may take only part: if 60 of 100 bytes go out, the next one starts at byte 60
        // with 40 left.
        while (!failed && sent < length) {
            if (stop->load()) return;
            bool waitFailed = false;
            // A short wait, so that a game that stopped reading cannot hold the thread for ever.
            if (!socket_->waitWritable(100, waitFailed)) {
                if (waitFailed) failed = true;
                continue;
            }
            size_t count = 0;
            INetSocket::Io io = socket_->send(packet->data() + sent, length - sent, count);
            if (io == INetSocket::Io::Done)
                sent += uint32_t(count);
            else if (io != INetSocket::Io::WouldBlock)
                failed = true;
        }
        if (failed) {
            sendDead_.store(true);
            return;
        }
    }
}

}  // namespace TCPDebugUtil
