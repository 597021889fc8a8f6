#pragma once
// The IDE end of the link to the game. It listens on a TCP port for one game at a time, checks
// the game's greeting, sends the session's Hello with the stored breakpoints, keeps the link
// alive, dispatches the game's messages to the listener, serves files to the game on the
// receive thread and answers discovery datagrams while no game is connected. Everything except
// the file service runs on the UI thread, driven by update() on every timer tick.
//
// Admission: a game on this machine (loopback) is taken at once; a game on another machine only
// from the address of the last discovery request the developer accepted. While a game is
// connected (or greeting, within its time limit), a newcomer waits in the listen backlog; the
// slot is freed at the next update after the game closes or resets its end.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/dravik/debugger/HostNameResolver.h"
#include "app/dravik/debugger/INetSocket.h"
#include "app/dravik/debugger/NetworkHostDiscoveryProtocol.h"
#include "app/dravik/debugger/NetworkServiceThread.h"
#include "app/dravik/debugger/ScriptDebugInterface.h"
#include "app/dravik/debugger/ScriptDebugListener.h"
#include "app/dravik/debugger/protocol/DebugMessages.h"
#include "app/dravik/debugger/protocol/ScriptOwned.h"
#include "base/CriticalSection.h"
#include "base/Log.h"
#include "base/io/File.h"

class TCPDebugInterface : public ScriptDebugInterface {
public:
    static constexpr uint16_t defaultConnectionPort = 61407;
    static constexpr uint16_t defaultDiscoveryPort = 61408;
    static constexpr uint32_t keepAliveIntervalMs = 2000;
    // A discovery port that cannot be opened is tried again this often (its failure logged once).
    static constexpr uint32_t discoveryRetryMs = 1000;
    // A client that has not sent its 8-byte greeting by then is dropped.
    static constexpr uint32_t defaultGreetingTimeoutMs = 5000;
    // File service limits.
    static constexpr uint32_t firstChunkBytes = 16384;
    static constexpr uint32_t maxFileReadBytes = 16u * 1024 * 1024;
    static constexpr size_t maxOpenFiles = 256;

    // bindAddress: the local IPv4 address (host order) of the TCP and UDP sockets; 0 = every
    // local address (the program), 127.0.0.1 in tests.
    explicit TCPDebugInterface(uint16_t connectionPort = defaultConnectionPort, uint32_t bindAddress = 0);
    ~TCPDebugInterface() override;
    TCPDebugInterface(const TCPDebugInterface&) = delete;
    TCPDebugInterface& operator=(const TCPDebugInterface&) = delete;

    // One poll: accept, greeting, keep-alive, drain and dispatch, discovery. Safe to enter again
    // from a listener call (a modal dialog's event loop).
    void update();
    // Detaches a connected game and listens on another port.
    void listenOnPort(uint16_t port);
    // The discovery server is made again with this port on the next update.
    void setDiscoveryPort(uint16_t port);
    void setProfileRoot(const std::string& root) { profileRoot_ = root; }
    // Empty: file serving off. Read by the receive thread under a lock. A root that
    // isServedRootRefused is logged and turns serving off.
    void setServedFilesRoot(const std::string& root);
    // "/", the user's home folder and every folder that contains it (also through links) are
    // never served: the game could read the whole machine, the user's keys or our own settings.
    static bool isServedRootRefused(const std::string& root);
    // Files the game holds open through the file service; they close when the connection ends.
    size_t openFileCount();
    void setLogSink(ILogSink* sink) { logSink_ = sink; }
    // Called once a greeting is accepted, just before the Hello takes the stored breakpoints:
    // the last moment to take out what the game must not get.
    void setBeforeHello(std::function<void()> hook) { beforeHello_ = std::move(hook); }

    bool isConnected() const override { return clientSocket_ != nullptr && greetingAccepted_; }
    bool isListening() const { return listenSocket_ != nullptr; }
    bool hasClientSocket() const { return clientSocket_ != nullptr; }
    bool hasDiscoveryServer() const { return discovery_ != nullptr; }
    // The discovery responder could not open its port (it is retried now and then).
    bool discoveryFailed() const { return discoveryFailed_; }
    INetSocket* clientSocket() const { return clientSocket_.get(); }
    uint16_t connectionPort() const { return connectionPort_; }
    uint16_t discoveryPort() const { return discoveryPort_; }
    // The bound TCP port (useful when constructed with port 0).
    uint16_t boundConnectionPort() const { return listenSocket_ ? listenSocket_->localPort() : 0; }
    const std::string& peerHostName() const { return peerHostName_; }
    uint32_t peerAddress() const { return peerAddress_; }
    uint32_t platform() const { return platform_; }
    uint32_t protocolVersion() const { return protocolVersion_; }
    const std::string& profileRoot() const { return profileRoot_; }
    size_t storedBreakpointCount() const { return storedBreakpoints_.size(); }
    const TCPDebugUtil::NetworkServiceThread* serviceThread() const;

    // For tests: the millisecond clock (monotonic by default) and the greeting time limit.
    void setClock(std::function<uint64_t()> nowMs) { clock_ = std::move(nowMs); }
    void setGreetingTimeoutMs(uint32_t ms) { greetingTimeoutMs_ = ms; }

    // Whether a game at peer may connect: one on this machine always, one elsewhere only from the
    // address of the last accepted discovery request (0: none accepted yet).
    static bool admits(uint32_t peer, uint32_t rememberedRequester) {
        return NetUtil::isLoopback(peer) || (rememberedRequester != 0 && peer == rememberedRequester);
    }

    // The path to give the file layer for a name the game sent, or empty when it is refused:
    // absolute names, drive letters, ".." steps and (on disk) links that lead outside the root.
    static std::string confinedPath(const std::string& root, const std::string& name);

    // Decodes one message from the game (read position after the u32 length) and calls the
    // listener. False when the message lies; the connection is then ended.
    bool dispatchMessage(BitStream& packet);

    // ScriptDebugInterface
    void setListener(ScriptDebugListener* listener) override { listener_ = listener; }
    void sendHello(bool attachDebugger, bool attachMemoryTracker, bool serveFiles) override;
    void stopDebugging() override;
    void detach() override;
    void setBreakpoint(const Breakpoint& breakpoint) override;
    void removeBreakpoint(uint32_t id) override;
    void storeBreakpoint(const Breakpoint& breakpoint) override;
    void forgetBreakpoint(uint32_t id) override;
    void breakAll() override;
    void continueExecution() override;
    void stepInto() override;
    void stepOver() override;
    void stepOut() override;
    void switchThread(int32_t direction) override;
    void setDebugType(uint8_t viewKind) override;
    void sendMessage31() override;
    void requestLocals(uint32_t stackDepth, const ScriptKey& path) override;
    void requestGlobals(const ScriptKey& path) override;
    void requestFullData(uint32_t requestId, uint32_t count, const ScriptKey* paths, uint32_t stackDepth,
                         uint32_t flags) override;
    void setLocal(uint32_t stackDepth, const ScriptKeyValue& pair) override;
    void setGlobal(const ScriptKeyValue& pair) override;
    void runConsoleCommand(uint32_t requestId, const std::string& command) override;
    void reloadScript(const std::string& path) override;
    void requestScriptList() override;
    void requestDocumentText(const std::string& name) override;

    class OurNetworkServiceThread;
    class OurNetworkHostDiscoveryProtocolServer;

private:
    friend class OurNetworkServiceThread;
    friend class OurNetworkHostDiscoveryProtocolServer;

    uint64_t nowMs() const;
    WireContext wireContext() const { return WireContext{&profileRoot_, protocolVersion_}; }
    void openListenSocket();
    void acceptStep();
    void greetingStep();
    void keepAliveStep();
    void drainStep();
    void discoveryStep();
    void sendCommand(std::unique_ptr<BitStream> packet, bool waitUntilSent = false);
    std::unique_ptr<BitStream> commandPacket(DebugMessageType type);
    // Ends the connection: the service thread and the client socket go (at once, or at the end
    // of the outermost update while one is running).
    void endConnection(bool emptyHostName);
    void retireDiscovery();
    void emptyGraveyard();
    // The files the game opened through the file service go with its connection.
    void closeServedFiles();

    // File service (receive thread).
    bool serveRequest(BitStream& packet, TCPDebugUtil::NetworkServiceThread& thread, bool servingGranted);
    std::string servedRoot();

    uint16_t connectionPort_;
    uint16_t discoveryPort_ = defaultDiscoveryPort;
    uint32_t bindAddress_;
    std::unique_ptr<INetSocket> listenSocket_;
    std::unique_ptr<INetSocket> clientSocket_;
    std::unique_ptr<OurNetworkServiceThread> serviceThread_;
    std::unique_ptr<OurNetworkHostDiscoveryProtocolServer> discovery_;
    // The dotted address at once, the host's name when the resolver finds one.
    std::string peerHostName_;
    HostNameResolver resolver_;
    uint32_t resolveTicket_ = 0;
    uint32_t peerAddress_ = 0;
    uint16_t peerPort_ = 0;
    uint32_t platform_ = 0;
    uint32_t protocolVersion_ = 4;
    ScriptDebugListener* listener_ = nullptr;
    ILogSink* logSink_ = nullptr;
    std::function<void()> beforeHello_;

    uint32_t rememberedRequester_ = 0;
    bool rememberedAttachDebugger_ = false;
    bool rememberedAttachMemoryTracker_ = false;
    bool rememberedServeFiles_ = true;

    std::vector<OwnedBreakpoint> storedBreakpoints_;

    bool greetingAccepted_ = false;
    uint8_t greeting_[8] = {};
    uint32_t greetingCount_ = 0;
    uint64_t greetingStartMs_ = 0;
    uint32_t greetingTimeoutMs_ = defaultGreetingTimeoutMs;
    uint64_t keepAliveMs_ = 0;
    bool keepAliveArmed_ = false;

    std::string profileRoot_;
    CriticalSection servedRootLock_;
    std::string servedFilesRoot_;

    CriticalSection filesLock_;
    std::map<uint32_t, std::unique_ptr<File>> openFiles_;

    std::function<uint64_t()> clock_;
    int updateDepth_ = 0;
    int discoveryPolling_ = 0;  // requests being answered on this stack
    bool discoveryFailed_ = false;
    uint64_t discoveryRetryAtMs_ = 0;
    // Objects that a nested call let go while an outer frame may still use them.
    std::vector<std::unique_ptr<OurNetworkServiceThread>> retiredThreads_;
    std::vector<std::unique_ptr<INetSocket>> retiredSockets_;
    std::vector<std::unique_ptr<OurNetworkHostDiscoveryProtocolServer>> retiredDiscovery_;
};
