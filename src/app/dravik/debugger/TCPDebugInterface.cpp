/*
 * Runs the IDE end of the debugging link as short steps that update() calls in turn. Commands are
 * written into packets and pass through sendCommand to the service thread; the game's packets are
 * popped in drainStep and decoded by dispatchMessage, which calls the listener. File messages are
 * handled on the receive thread instead, so the open files and the served root have their own
 * locks. A listener call may enter update() again, so while updateDepth_ is above zero dropped
 * objects move to retired lists, which emptyGraveyard frees once the outermost update ends.
 */
#include "app/dravik/debugger/TCPDebugInterface.h"

#include <cstring>

#include "base/SystemUtil.h"

using namespace TCPDebugUtil;

// ------------------------------------------------------------------ helper classes

class TCPDebugInterface::OurNetworkServiceThread : public NetworkServiceThread {
public:
    // servingGranted is fixed for the life of the connection. A later change to the remembered
    // file choice reaches only a service thread made after it.
    OurNetworkServiceThread(INetSocket* socket, TCPDebugInterface& owner, bool servingGranted)
        : NetworkServiceThread(socket), owner_(owner), servingGranted_(servingGranted) {
        // These five types go to handleImmediate, and so to serveRequest, on the receive thread.
        // They never wait for drainStep, so a file request is answered even while the UI thread is
        // busy.
        for (auto type : {DebugMessageType::FileOpen, DebugMessageType::FileClose, DebugMessageType::FileRead,
                          DebugMessageType::FileList, DebugMessageType::FileExists})
            setRoute(uint8_t(type), routeImmediate);
    }
    // The thread has to stop here and not in the base destructor: by then this part of the object
    // is gone, and a packet still arriving could no longer reach handleImmediate or owner_.
    ~OurNetworkServiceThread() override { stop(); }

protected:
    bool handleImmediate(BitStream& packet) override { return owner_.serveRequest(packet, *this, servingGranted_); }

private:
    TCPDebugInterface& owner_;
    const bool servingGranted_;
};

class TCPDebugInterface::OurNetworkHostDiscoveryProtocolServer : public NetworkHostDiscoveryProtocol::Server {
public:
    OurNetworkHostDiscoveryProtocolServer(uint16_t port, uint32_t address, TCPDebugInterface& owner)
        : Server(port, address), owner_(owner) {}

protected:
    bool onRequest(uint32_t address, uint16_t port, uint8_t platform) override {
        // Without a listener nobody can accept the request, so no reply goes out and the
        // remembered values stay as they are.
        ScriptDebugListener* listener = owner_.listener_;
        if (!listener) return true;
        // The listener is given working copies. They are written back only when it accepts, so a
        // refused request leaves the choices of the last accepted one in place.
        bool attachDebugger = owner_.rememberedAttachDebugger_;
        bool attachMemoryTracker = owner_.rememberedAttachMemoryTracker_;
        bool serveFiles = owner_.rememberedServeFiles_;
        // This call may run a dialog whose loop enters update() again. If that retires this
        // server, retiredDiscovery_ keeps it alive until the outermost update ends, so the lines
        // below can still use it.
        if (listener->onConnectionRequest(address, port, platform, attachDebugger, attachMemoryTracker, serveFiles)) {
            owner_.rememberedAttachDebugger_ = attachDebugger;
            owner_.rememberedAttachMemoryTracker_ = attachMemoryTracker;
            owner_.rememberedServeFiles_ = serveFiles;
            // Stored before the reply goes out, because acceptStep compares a newcomer's address
            // with this value. A later accepted request from another address replaces it, so one
            // remote address is admitted at a time.
            owner_.rememberedRequester_ = address;
            // A reply that does not go out is not repeated: the game asks again while it looks.
            static_cast<void>(sendReply(address, port));
        }
        return true;
    }

    // Only the listener is told. rememberedRequester_ is kept, so an address that was already
    // accepted is still admitted after its goodbye.
    bool onGoodbye(uint32_t address, uint16_t port) override {
        if (owner_.listener_) owner_.listener_->onConnectionRequestWithdrawn(address, port);
        return true;
    }

private:
    TCPDebugInterface& owner_;
};

// ------------------------------------------------------------------ life cycle

TCPDebugInterface::TCPDebugInterface(uint16_t connectionPort, uint32_t bindAddress)
    : connectionPort_(connectionPort), bindAddress_(bindAddress) {
    openListenSocket();
}

TCPDebugInterface::~TCPDebugInterface() {
    auto packet = createPacket(DebugMessageType::Detach);
    // Sent directly and with waiting, so that the Detach is handed over before endConnection shuts
    // the socket down.
    if (serviceThread_) serviceThread_->sendPacket(std::move(packet), true);
    // With the depth at zero endConnection frees the service thread at once instead of retiring
    // it. The thread calls back into this object, so it must be gone before the members are.
    updateDepth_ = 0;
    endConnection(false);
    emptyGraveyard();
    listenSocket_.reset();
    discovery_.reset();
    storedBreakpoints_.clear();
    std::lock_guard<CriticalSection> lock(filesLock_);
    openFiles_.clear();
}

// Defined here because turning the pointer into one to the base class needs the full definition of
// OurNetworkServiceThread, which only this file has.
const NetworkServiceThread* TCPDebugInterface::serviceThread() const { return serviceThread_.get(); }

// The greeting limit, the keep-alive and the discovery retry all read this one clock, so a clock
// set through setClock moves them together.
uint64_t TCPDebugInterface::nowMs() const {
    if (clock_) return clock_();
    return uint64_t(SystemUtil::ticksToMilliseconds(SystemUtil::getPerformanceCounter()));
}

void TCPDebugInterface::openListenSocket() {
    // Bind and listen failures show as an accept failure on the first update. The handle goes at
    // once: listening on a socket that could not be bound would pick some other port.
    listenSocket_ = INetSocket::createTcp();
    // The socket must not block, since acceptStep runs on the UI thread and would otherwise hang
    // there until a game connects.
    if (!listenSocket_->bind(connectionPort_, bindAddress_) || !listenSocket_->listen(1) ||
        !listenSocket_->setNonBlocking())
        listenSocket_->close();
}

// The old socket is released before the new one is made, so the same port can be given again. The
// detach comes first, which tells a connected game before its link goes.
void TCPDebugInterface::listenOnPort(uint16_t port) {
    detach();
    listenSocket_.reset();
    connectionPort_ = port;
    openListenSocket();
}

void TCPDebugInterface::setDiscoveryPort(uint16_t port) {
    discoveryPort_ = port;
    discoveryFailed_ = false;  // a new port is tried (and its failure told) at once
    retireDiscovery();
}

void TCPDebugInterface::setServedFilesRoot(const std::string& root) {
    // The check runs before the lock is taken, so the receive thread does not wait in servedRoot()
    // while folders are compared. A refused root is stored as an empty string, the value that
    // turns serving off.
    const bool refused = !root.empty() && isServedRootRefused(root);
    if (refused)
        LOG_WARNING(
            "Warning: The game source folder %s is not served to the device (\"Serve Files To Device\"): "
            "it is the home folder or contains it\n",
            root.c_str());
    std::lock_guard<CriticalSection> lock(servedRootLock_);
    servedFilesRoot_ = refused ? std::string() : root;
}

size_t TCPDebugInterface::openFileCount() {
    std::lock_guard<CriticalSection> lock(filesLock_);
    return openFiles_.size();
}

// Returns a copy, so the receive thread works on its own string after the lock is released and a
// change of root cannot alter it halfway through a request.
std::string TCPDebugInterface::servedRoot() {
    std::lock_guard<CriticalSection> lock(servedRootLock_);
    return servedFilesRoot_;
}

// Safe to call in any state, including twice: each part is handled only if it is there. Without a
// running update the thread is freed before the socket, because it works on that socket through a
// plain pointer.
void TCPDebugInterface::endConnection(bool emptyHostName) {
    if (serviceThread_) {
        if (updateDepth_ > 0) {
            // An outer frame of update may still hold the thread: stop the traffic now, free later.
            if (clientSocket_) clientSocket_->shutdownBoth();
            retiredThreads_.push_back(std::move(serviceThread_));
        } else {
            serviceThread_.reset();
        }
    }
    // Tested apart from the service thread, because a client that is still greeting has a socket
    // but no thread yet.
    if (clientSocket_) {
        clientSocket_->shutdownBoth();
        // The second test matters when the destructor has set the depth to zero: threads retired
        // earlier may still use the socket, so it has to outlive them and waits for
        // emptyGraveyard.
        if (updateDepth_ > 0 || !retiredThreads_.empty())
            retiredSockets_.push_back(std::move(clientSocket_));
        else
            clientSocket_.reset();
    }
    greetingAccepted_ = false;
    greetingCount_ = 0;
    keepAliveArmed_ = false;
    ++resolveTicket_;  // a late answer is for a game that is gone
    closeServedFiles();
    if (emptyHostName) peerHostName_.clear();
}

// Called from inside update() the server may be the one whose poll() is still on the stack, so it
// is kept in the retired list. Outside update() it goes at once.
void TCPDebugInterface::retireDiscovery() {
    if (!discovery_) return;
    if (updateDepth_ > 0)
        retiredDiscovery_.push_back(std::move(discovery_));
    else
        discovery_.reset();
}

// The lock is needed because the receive thread works on the same map.
void TCPDebugInterface::closeServedFiles() {
    std::lock_guard<CriticalSection> lock(filesLock_);
    openFiles_.clear();
}

void TCPDebugInterface::emptyGraveyard() {
    // A retired receive thread may have opened a file after its connection ended.
    const bool lateFiles = !retiredThreads_.empty() && !serviceThread_;
    retiredThreads_.clear();  // joins their threads before their sockets go
    if (lateFiles) closeServedFiles();
    retiredSockets_.clear();
    retiredDiscovery_.clear();
}

// ------------------------------------------------------------------ update

void TCPDebugInterface::update() {
    // Counts the update() frames on the stack. A dialog opened by a listener call can raise it to
    // 2; objects dropped there survive until the outer frame brings it back to 0.
    ++updateDepth_;
    acceptStep();
    greetingStep();
    if (isConnected()) {
        std::string name;
        if (resolver_.take(resolveTicket_, name)) peerHostName_ = name;
    }
    keepAliveStep();
    // Draining comes before discovery, so when the game closes its end the slot is freed here and
    // discoveryStep can work on a new responder in the same update.
    drainStep();
    discoveryStep();
    if (--updateDepth_ == 0) emptyGraveyard();
}

void TCPDebugInterface::acceptStep() {
    // One game at a time: while one is connected or greeting, a newcomer waits in the listen
    // backlog and is taken as soon as the slot is free.
    if (!listenSocket_ || clientSocket_) return;
    for (int round = 0; round < 4; ++round) {
        std::unique_ptr<INetSocket> socket;
        uint32_t address = 0;
        uint16_t port = 0;
        INetSocket::Io io = (listenSocket_->handle != -1 && !listenSocket_->datagram)
                                ? listenSocket_->accept(socket, address, port)
                                : INetSocket::Io::Failed;
        if (io == INetSocket::Io::WouldBlock) return;
        // A failed listening socket is given up after one log line. From then on acceptStep
        // returns at once, until listenOnPort makes a new socket.
        if (io != INetSocket::Io::Done) {
            LOG_ERROR("Error: debugger connection port %u cannot be used\n", unsigned(connectionPort_));
            listenSocket_.reset();
            endConnection(true);
            return;
        }
        const std::string dotted = NetUtil::formatAddress(address);
        if (!admits(address, rememberedRequester_)) {
            LOG_WARNING(
                "Warning: refused a debugger connection from %s: only games on this machine or accepted "
                "connection requests may connect\n",
                dotted.c_str());
            continue;
        }
        clientSocket_ = std::move(socket);
        peerAddress_ = address;
        peerPort_ = port;
        greetingAccepted_ = false;
        greetingCount_ = 0;
        greetingStartMs_ = nowMs();
    }
}

void TCPDebugInterface::greetingStep() {
    if (greetingAccepted_ || !clientSocket_) return;
    if (clientSocket_->handle == -1 || clientSocket_->datagram) {
        endConnection(false);
        return;
    }
    size_t count = 0;
    // Reads only what is missing: after 3 bytes it asks for 5 more at offset 3. It never reads
    // past the eighth byte, so what follows the greeting stays in the socket for the service
    // thread.
    INetSocket::Io io = clientSocket_->receive(greeting_ + greetingCount_, 8 - greetingCount_, count);
    if (io == INetSocket::Io::Done) {
        greetingCount_ += uint32_t(count);
    } else if (io != INetSocket::Io::WouldBlock) {
        endConnection(false);
        return;
    }
    if (greetingCount_ < 8) {
        // The time runs from the accept, so sending single bytes does not extend it. With the
        // default limit of 5000 ms a client is still waited for at 5000 and dropped at 5001.
        if (nowMs() - greetingStartMs_ > greetingTimeoutMs_) {
            LOG_WARNING("Warning: debugger client %s sent no greeting within %u ms\n",
                        NetUtil::formatAddress(peerAddress_).c_str(), greetingTimeoutMs_);
            endConnection(false);
        }
        return;
    }
    uint32_t magic = 0, version = 0;
    // Both numbers arrive with the lowest byte first, so the loops run from the last byte back.
    // Bytes 4, 0, 0, 0 at offsets 4 to 7 give version 4, whatever the byte order of this machine.
    for (int i = 3; i >= 0; --i) magic = (magic << 8) | greeting_[i];
    for (int i = 7; i >= 4; --i) version = (version << 8) | greeting_[i];
    if (magic != protocolMagic || !isSupportedVersion(version)) {
        endConnection(false);
        return;
    }
    greetingAccepted_ = true;
    peerHostName_ = NetUtil::formatAddress(peerAddress_);
    resolver_.request(peerAddress_, ++resolveTicket_);
    // A game on this machine may connect without a discovery request, and then no choices are
    // remembered for it. It gets the debugger and the memory tracker but no files; an address
    // accepted before gets what was chosen then.
    const bool remembered = peerAddress_ == rememberedRequester_;
    const bool attachDebugger = remembered ? rememberedAttachDebugger_ : true;
    const bool attachMemoryTracker = remembered ? rememberedAttachMemoryTracker_ : true;
    const bool serveFiles = remembered ? rememberedServeFiles_ : false;
    serviceThread_ = std::make_unique<OurNetworkServiceThread>(clientSocket_.get(), *this, serveFiles);
    serviceThread_->start();
    platform_ = 0;
    // Set before sendHello, because wireContext() passes this version to the code that writes the
    // message.
    protocolVersion_ = version;
    keepAliveMs_ = nowMs();
    keepAliveArmed_ = true;
    // The connection already counts as open here, so a command sent by the hook would be queued
    // ahead of the Hello.
    if (beforeHello_) beforeHello_();
    sendHello(attachDebugger, attachMemoryTracker, serveFiles);
}

void TCPDebugInterface::keepAliveStep() {
    // The timer is armed only once the greeting is accepted, so a client that is still greeting
    // gets no keep-alive.
    if (!clientSocket_ || !keepAliveArmed_) return;

    uint64_t now = nowMs();
    // Sends only when more than the interval has passed: after a packet at 10000 ms, nothing goes
    // out at 12000 and the next one goes at 12001.
    if (now - keepAliveMs_ > keepAliveIntervalMs) {
        sendCommand(createPacket(DebugMessageType::KeepAlive));
        keepAliveMs_ = now;
    }
}

void TCPDebugInterface::drainStep() {
    // Read before draining: the receive thread queues its last packets before it sets the flag,
    // so everything the game sent is dispatched before the connection goes.
    const bool receiveEnded = serviceThread_ && serviceThread_->receiveEnded();
    // The pointer is tested on every round, because a listener call inside dispatchMessage may end
    // the connection and leave no service thread.
    while (serviceThread_) {
        OurNetworkServiceThread* current = serviceThread_.get();
        std::unique_ptr<BitStream> packet = current->popReceived();
        if (!packet) break;
        uint32_t length = 0;
        // Steps over the length, so that dispatchMessage starts at the type byte.
        packet->readUInt32(length);
        if (!dispatchMessage(*packet)) {
            LOG_WARNING("Warning: debugger connection ended: malformed message from the game\n");
            // The dispatch may already have ended this connection, and a nested update may have
            // started another, which must not be ended for the old one's message. Comparing
            // addresses is enough: the old thread is retired and not freed, so a new one cannot
            // get its address.
            if (serviceThread_.get() == current) endConnection(true);
            break;
        }
    }
    // The game closed or reset its end: the slot is freed now, not when a keep-alive fails.
    if (serviceThread_ && (serviceThread_->malformed() || receiveEnded)) endConnection(true);
}

void TCPDebugInterface::discoveryStep() {
    // A client that is still greeting also stops discovery, since the only slot is taken.
    if (clientSocket_) {
        retireDiscovery();
        return;
    }
    if (!discovery_) {
        if (!retiredDiscovery_.empty()) return;  // the old one still holds the port
        const uint64_t now = nowMs();
        // After a failure at 5000 ms the next try comes at 6000. Updates in between return here
        // without touching the port.
        if (discoveryFailed_ && now < discoveryRetryAtMs_) return;
        discovery_ = std::make_unique<OurNetworkHostDiscoveryProtocolServer>(discoveryPort_, bindAddress_, *this);
        // The argument is true on the first try and false on retries. A successful open clears the
        // flag, so a later failure counts as a first one again.
        if (discovery_->open(!discoveryFailed_)) {
            discoveryFailed_ = false;
        } else {
            // A busy port would otherwise log a line on every tick.
            discovery_.reset();
            discoveryFailed_ = true;
            discoveryRetryAtMs_ = now + discoveryRetryMs;
        }
        return;
    }
    // While a request is being answered further up this stack (its dialog's loop pumps the link),
    // later datagrams are still read: the listener renews the open request from its own address
    // and drops the others, instead of finding them all queued once the dialog closes. Only one
    // level deep: the listener never asks again while a request is open.
    if (discoveryPolling_ > 1) return;
    // The count is 1 while the outer poll runs and 2 while a nested update polls. A third level
    // finds 2 and returns above.
    ++discoveryPolling_;
    discovery_->poll();
    --discoveryPolling_;
}

// ------------------------------------------------------------------ dispatch

bool TCPDebugInterface::dispatchMessage(BitStream& packet) {
    uint8_t type = 0;
    packet.readUInt8(type);
    const WireContext context = wireContext();
    ScriptDebugListener* l = listener_;
    using T = DebugMessageType;
    switch (static_cast<T>(type)) {
        case T::TargetPlatform: {
            TargetPlatformMessage m;
            if (!m.read(packet, context)) return false;
            // Kept here as well as passed on, so platform() is right even when no listener was set
            // at the time.
            platform_ = m.platform;
            if (l) l->onTargetPlatform(m.platform);
            return true;
        }
        case T::Paused: {
            PausedMessage m;
            if (!m.read(packet, context)) return false;
            if (l)
                l->onPaused(m.file.c_str(), m.line, m.elapsedMs, m.error.empty() ? nullptr : m.error.c_str(), m.flag);
            return true;
        }
        case T::Resumed:
            if (l) l->onResumed();
            return true;
        case T::Locals:
        // Both types share one layout and differ only in the listener call; the globals pair below
        // works the same way.
        case T::LocalsUpdate: {
            LocalsMessage m;
            if (!m.read(packet, context)) return false;
            if (l) {
                if (static_cast<T>(type) == T::Locals)
                    l->onLocals(m.word, &m.pair);
                else
                    l->onLocalsUpdate(m.word, &m.pair);
            }
            return true;
        }
        case T::Callstack: {
            CallstackMessage m;
            if (!m.read(packet, context)) return false;
            if (l) l->onCallstack(uint32_t(m.frames.size()), m.frames.data());
            return true;
        }
        case T::Globals:
        case T::GlobalsUpdate: {
            GlobalsMessage m;
            if (!m.read(packet, context)) return false;
            if (l) {
                if (static_cast<T>(type) == T::Globals)
                    l->onGlobals(&m.pair);
                else
                    l->onGlobalsUpdate(&m.pair);
            }
            return true;
        }
        case T::FullData: {
            FullDataMessage m;
            if (!m.read(packet, context)) return false;
            if (l) l->onFullData(m.requestId, uint32_t(m.pairs.size()), m.pairs.data());
            return true;
        }
        case T::DocumentText: {
            DocumentTextMessage m;
            if (!m.read(packet, context)) return false;
            if (l) l->onDocumentText(m.name.c_str(), m.content.c_str());
            return true;
        }
        case T::BreakpointMoved: {
            BreakpointMovedMessage m;
            if (!m.read(packet, context)) return false;
            if (l) l->onBreakpointMoved(m.id, m.line);
            return true;
        }
        case T::MemoryTrackerStream: {
            MemoryTrackerStreamMessage m;
            if (!m.read(packet, context)) return false;
            // The whole batch has been decoded by now, so a malformed stream reports none of its
            // records. The records are passed on in the order in which they were sent.
            if (!l) return true;
            for (const MemoryRecord& r : m.records) {
                switch (r.tag) {
                    case MemoryRecord::Name: l->onMemoryName(r.nameId, r.name.c_str()); break;
                    case MemoryRecord::Alloc:
                        l->onMemoryAlloc(r.size, r.address, r.fileNameId, r.line, r.functionNameId);
                        break;
                    case MemoryRecord::Free: l->onMemoryFree(r.address, r.newSize, r.newAddress); break;
                    case MemoryRecord::Refresh: l->onMemoryRefresh(); break;
                    default: break;
                }
            }
            return true;
        }
        case T::ScriptList: {
            ScriptListMessage m;
            if (!m.read(packet, context)) return false;
            if (l) l->onScriptList(m.scripts);
            return true;
        }
        case T::LogMessage:
        case T::LogWarning:
        case T::LogError: {
            LogTextMessage m;
            if (!m.read(packet, context)) return false;
            if (!logSink_) return true;
            // The text is cut at its first zero character: "ab", a zero and "cd" reach the sink as
            // "ab" with length 2.
            const std::string text = m.text.c_str();  // the sink gets the C-string length
            if (static_cast<T>(type) == T::LogMessage)
                logSink_->write(text.c_str(), uint32_t(text.size()));
            else if (static_cast<T>(type) == T::LogWarning)
                logSink_->writeWarning(text.c_str(), uint32_t(text.size()));
            else
                logSink_->writeError(text.c_str(), uint32_t(text.size()));
            return true;
        }
        default: return true;  // KeepAlive from the game and anything else is ignored
    }
}

// ------------------------------------------------------------------ commands

std::unique_ptr<BitStream> TCPDebugInterface::commandPacket(DebugMessageType type) { return createPacket(type); }

// An oversized packet is dropped with a warning and the link stays up. Without a connection the
// command is dropped silently, so callers need not check first.
void TCPDebugInterface::sendCommand(std::unique_ptr<BitStream> packet, bool waitUntilSent) {
    if (packet->failed()) {
        LOG_WARNING("Warning: a debugger message was too large to send\n");
        return;
    }
    if (!serviceThread_) return;
    // Only leaving a connection waits (bounded); every other command is queued or, when the
    // game has stopped reading, dropped with the connection.
    if (waitUntilSent)
        serviceThread_->sendPacket(std::move(packet), true);
    else
        (void)serviceThread_->queuePacket(std::move(packet));
}

// Uses up the stored breakpoints: they go into this one message and the list is emptied. Another
// game gets only those stored again after this call.
void TCPDebugInterface::sendHello(bool attachDebugger, bool attachMemoryTracker, bool serveFiles) {
    auto packet = commandPacket(DebugMessageType::Hello);
    std::vector<Breakpoint> records;  // views of the stored copies, which keep ownership
    records.reserve(storedBreakpoints_.size());
    for (const OwnedBreakpoint& stored : storedBreakpoints_) records.push_back(stored.get());
    HelloMessage::writeFields(*packet, wireContext(), attachDebugger, attachMemoryTracker, serveFiles, records.data(),
                              uint32_t(records.size()));
    // The records point into the stored copies, so they are cleared before their owners.
    records.clear();
    storedBreakpoints_.clear();
    sendCommand(std::move(packet));
}

void TCPDebugInterface::stopDebugging() {
    auto packet = commandPacket(DebugMessageType::StopDebugging);
    // Waits for the message to be sent, because endConnection shuts the socket down right after
    // and a packet that was only queued could be lost.
    if (serviceThread_) sendCommand(std::move(packet), true);
    endConnection(false);
}

void TCPDebugInterface::detach() {
    auto packet = commandPacket(DebugMessageType::Detach);
    if (serviceThread_) sendCommand(std::move(packet), true);
    // The host name is kept, so peerHostName() still tells which game was connected last.
    endConnection(false);
}

// Goes only to a connected game and is not added to storedBreakpoints_. A breakpoint meant for the
// next Hello has to go through storeBreakpoint.
void TCPDebugInterface::setBreakpoint(const Breakpoint& breakpoint) {
    auto packet = commandPacket(DebugMessageType::SetBreakpoint);
    SetBreakpointMessage::writeFields(*packet, wireContext(), breakpoint);
    sendCommand(std::move(packet));
}

void TCPDebugInterface::removeBreakpoint(uint32_t id) {
    auto packet = commandPacket(DebugMessageType::RemoveBreakpoint);
    RemoveBreakpointMessage{id}.write(*packet, wireContext());
    sendCommand(std::move(packet));
}

void TCPDebugInterface::storeBreakpoint(const Breakpoint& breakpoint) {
    // The stored copy owns its keys and value: the caller's breakpoint may go before the Hello.
    OwnedBreakpoint copy = OwnedBreakpoint::copyOf(breakpoint);
    // Replacing by id keeps ids unique in the Hello. With ids 3 and 7 stored, storing 7 again
    // overwrites the second entry and the list stays at two.
    for (OwnedBreakpoint& stored : storedBreakpoints_) {
        if (stored->id == breakpoint.id) {
            stored = std::move(copy);
            return;
        }
    }
    storedBreakpoints_.push_back(std::move(copy));
}

void TCPDebugInterface::forgetBreakpoint(uint32_t id) {
    for (auto it = storedBreakpoints_.begin(); it != storedBreakpoints_.end(); ++it) {
        if ((*it)->id == id) {
            storedBreakpoints_.erase(it);
            // Returning at once is enough, because storeBreakpoint keeps one entry per id, and it
            // is needed, because erase has made the iterator invalid. An unknown id changes
            // nothing.
            return;
        }
    }
}

// These commands consist of their type alone. They only queue a packet; a change in the game's
// state shows later, when dispatchMessage calls the listener.
void TCPDebugInterface::breakAll() { sendCommand(commandPacket(DebugMessageType::BreakAll)); }
void TCPDebugInterface::continueExecution() { sendCommand(commandPacket(DebugMessageType::Continue)); }
void TCPDebugInterface::stepInto() { sendCommand(commandPacket(DebugMessageType::StepInto)); }
void TCPDebugInterface::stepOver() { sendCommand(commandPacket(DebugMessageType::StepOver)); }
void TCPDebugInterface::stepOut() { sendCommand(commandPacket(DebugMessageType::StepOut)); }
void TCPDebugInterface::sendMessage31() { sendCommand(commandPacket(DebugMessageType::Message31)); }
void TCPDebugInterface::requestScriptList() { sendCommand(commandPacket(DebugMessageType::RequestScriptList)); }

void TCPDebugInterface::switchThread(int32_t direction) {
    auto packet = commandPacket(DebugMessageType::SwitchThread);
    SwitchThreadMessage{direction}.write(*packet, wireContext());
    sendCommand(std::move(packet));
}

void TCPDebugInterface::setDebugType(uint8_t viewKind) {
    auto packet = commandPacket(DebugMessageType::SetDebugType);
    SetDebugTypeMessage{viewKind}.write(*packet, wireContext());
    sendCommand(std::move(packet));
}

void TCPDebugInterface::requestLocals(uint32_t stackDepth, const ScriptKey& path) {
    auto packet = commandPacket(DebugMessageType::RequestLocals);
    RequestLocalsMessage::writeFields(*packet, wireContext(), stackDepth, path);
    sendCommand(std::move(packet));
}

void TCPDebugInterface::requestGlobals(const ScriptKey& path) {
    auto packet = commandPacket(DebugMessageType::RequestGlobals);
    RequestGlobalsMessage::writeFields(*packet, wireContext(), path);
    sendCommand(std::move(packet));
}

// paths must point to count keys. They are written into the packet before this returns, so the
// caller may free them afterwards. onFullData gets a request id from the game's message, by which
// a reply can be matched to its request.
void TCPDebugInterface::requestFullData(uint32_t requestId, uint32_t count, const ScriptKey* paths, uint32_t stackDepth,
                                        uint32_t flags) {
    auto packet = commandPacket(DebugMessageType::RequestFullData);
    RequestFullDataMessage::writeFields(*packet, wireContext(), requestId, count, paths, stackDepth, flags);
    sendCommand(std::move(packet));
}

void TCPDebugInterface::setLocal(uint32_t stackDepth, const ScriptKeyValue& pair) {
    auto packet = commandPacket(DebugMessageType::SetLocal);
    SetLocalMessage::writeFields(*packet, wireContext(), stackDepth, pair);
    sendCommand(std::move(packet));
}

void TCPDebugInterface::setGlobal(const ScriptKeyValue& pair) {
    auto packet = commandPacket(DebugMessageType::SetGlobal);
    SetGlobalMessage::writeFields(*packet, wireContext(), pair);
    sendCommand(std::move(packet));
}

void TCPDebugInterface::runConsoleCommand(uint32_t requestId, const std::string& command) {
    auto packet = commandPacket(DebugMessageType::RunConsoleCommand);
    RunConsoleCommandMessage{requestId, command}.write(*packet, wireContext());
    sendCommand(std::move(packet));
}

void TCPDebugInterface::reloadScript(const std::string& path) {
    auto packet = commandPacket(DebugMessageType::ReloadScript);
    ReloadScriptMessage{path}.write(*packet, wireContext());
    sendCommand(std::move(packet));
}

void TCPDebugInterface::requestDocumentText(const std::string& name) {
    auto packet = commandPacket(DebugMessageType::RequestDocumentText);
    RequestDocumentTextMessage{name}.write(*packet, wireContext());
    sendCommand(std::move(packet));
}
