#pragma once
// The debug session between the game and the windows: it owns the debugger link and is its
// listener and log sink, keeps the breakpoint manager and the request registry in step with the
// connection, tracks the game's memory allocations and counts the link's traffic. The windows
// are reached through DebugSessionViews. UI thread only: update() runs on every timer tick and
// every game message arrives from inside it.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>

#include "app/dravik/debugger/TCPDebugInterface.h"
#include "app/dravik/debugger/session/VariableRequests.h"
#include "base/Log.h"

class BreakpointManager;
class DebugSessionViews;

// One live allocation of the game. The names are shared texts: a name the game sends again with
// another text leaves earlier records with the text they had.
struct MemoryAllocation {
    uint64_t address = 0;
    uint32_t size = 0;
    std::shared_ptr<const std::string> fileName;  // null for name id 0
    uint32_t line = 0;
    std::shared_ptr<const std::string> functionName;
};

// The memory-delta grid: told of every allocation and every release or move.
class MemTrackerDeltaListener {
public:
    virtual void onAllocation(const MemoryAllocation& record) = 0;
    // record already carries the new address and size.
    virtual void onFree(const MemoryAllocation& record, uint64_t oldAddress, uint32_t oldSize) = 0;
    virtual ~MemTrackerDeltaListener() = default;
};

class DebugSession : public ScriptDebugListener, public ILogSink {
public:
    // The memory grids refresh after this many counted allocation and move/free events.
    static constexpr uint32_t memoryEventsPerRefresh = 100000;

    // connectionPort 0 picks a free port; bindAddress 0 listens on every local address.
    DebugSession(BreakpointManager& breakpoints, VariableRequestRegistry& requests,
                 uint16_t connectionPort = TCPDebugInterface::defaultConnectionPort, uint32_t bindAddress = 0);
    // The manager and the registry lose the link before it goes.
    ~DebugSession() override;
    DebugSession(const DebugSession&) = delete;
    DebugSession& operator=(const DebugSession&) = delete;

    void setViews(DebugSessionViews* views) { views_ = views; }

    // Per tick: connection change, the link's own update, traffic counters, memory refresh.
    void update();
    bool isConnected() const { return connected_; }
    TCPDebugInterface& getInterface() { return link_; }
    // Asks the game for the whole local scope of a stack frame. Its answer carries no depth: the
    // answers come in the order asked, and one fills the locals views only when its depth is
    // still the registry's current stack depth.
    void requestScopeLocals(uint32_t stackDepth);

    // The launch arguments: the command line, and with autoConnect " -autoConnectDebugger"
    // and (unless the line names "scriptOptimizationLevel") " -scriptOptimizationLevel 1".
    static std::string launchArguments(const std::string& commandLine, bool autoConnect);
    // Starts the game with those arguments (split into an argument vector, no shell) and lets it
    // run on its own. The process id, 0 when it could not be started (which is not reported).
    pid_t launch(const std::string& executable, const std::string& commandLine, const std::string& workingFolder,
                 bool autoConnect);

    // Memory tracker.
    const char* getTrackedName(uint32_t id) const;
    const std::map<uint64_t, MemoryAllocation>& getAllocations() const { return allocations_; }
    void setDeltaListener(MemTrackerDeltaListener* listener) { deltaListener_ = listener; }
    uint32_t getMemoryEventCount() const { return memoryEventCount_; }

    IVariableSource& getLocalVariableSource() { return localSource_; }
    IVariableSource& getGlobalVariableSource() { return globalSource_; }

    // Traffic since the rate window started; the frame's timer reads and restarts it.
    uint32_t getBytesReceived() const { return bytesReceived_; }
    uint32_t getBytesSent() const { return bytesSent_; }
    uint64_t getTransferStartMs() const { return transferStartMs_; }
    // Seconds since the rate window started (monotonic clock).
    double getTransferElapsedSeconds() const;
    // Starts the window again: start = now, both byte counters and the update counter 0.
    void restartTransferWindow();
    // "D: %.1f KB/s, U: %.1f KB/s" for the bytes moved in that many seconds.
    static std::string formatTransferRate(uint32_t received, uint32_t sent, double seconds);
    uint32_t getUpdateCounter() const { return updateCounter_; }

    // ScriptDebugListener
    void onTargetPlatform(uint8_t platform) override;
    void onPaused(const char* file, uint32_t line, double elapsedMs, const char* error, uint8_t flag) override;
    void onResumed() override;
    void onLocals(uint32_t word, ScriptKeyValue* pair) override;
    void onCallstack(uint32_t count, const CallstackFrame* frames) override;
    void onGlobals(ScriptKeyValue* pair) override;
    void onFullData(uint32_t requestId, uint32_t count, ScriptKeyValue* pairs) override;
    void onLocalsUpdate(uint32_t word, ScriptKeyValue* pair) override;
    void onGlobalsUpdate(ScriptKeyValue* pair) override;
    void onDocumentText(const char* name, const char* content) override;
    void onBreakpointMoved(uint32_t id, uint32_t line) override;
    void onMemoryName(uint32_t nameId, const char* name) override;
    void onMemoryAlloc(uint32_t size, uint64_t address, uint32_t fileNameId, uint32_t line,
                       uint32_t functionNameId) override;
    void onMemoryFree(uint64_t address, uint32_t newSize, uint64_t newAddress) override;
    void onMemoryRefresh() override;
    void onScriptList(const std::vector<RemoteScript>& scripts) override;
    bool onConnectionRequest(uint32_t address, uint16_t port, uint8_t platform, bool& attachDebugger,
                             bool& attachMemoryTracker, bool& serveFiles) override;
    void onConnectionRequestWithdrawn(uint32_t address, uint16_t port) override;

    // ILogSink: the game's log lines go to the log view only.
    void write(const char* text, uint32_t length) override;

private:
    class LocalVariableSource final : public IVariableSource {
    public:
        explicit LocalVariableSource(DebugSession& session) : session_(session) {}
        void requestValue(const ScriptKey& path, uint32_t stackDepth) override;

    private:
        DebugSession& session_;
    };
    class GlobalVariableSource final : public IVariableSource {
    public:
        explicit GlobalVariableSource(DebugSession& session) : session_(session) {}
        void requestValue(const ScriptKey& path, uint32_t stackDepth) override;

    private:
        DebugSession& session_;
    };

    std::shared_ptr<const std::string> trackedName(uint32_t id) const;
    void countMemoryEvent();
    void setAllVariables(const ScriptKeyValue& pair, bool callstackToo);

    BreakpointManager& breakpoints_;
    VariableRequestRegistry& requests_;
    DebugSessionViews* views_ = nullptr;
    TCPDebugInterface link_;
    bool connected_ = false;
    std::map<uint32_t, std::shared_ptr<const std::string>> names_;
    std::map<uint64_t, MemoryAllocation> allocations_;
    bool memoryRefreshPending_ = false;
    uint32_t memoryEventCount_ = 0;
    MemTrackerDeltaListener* deltaListener_ = nullptr;
    uint64_t transferStartMs_ = 0;
    bool transferStarted_ = false;
    uint32_t bytesReceived_ = 0;
    uint32_t bytesSent_ = 0;
    uint32_t updateCounter_ = 0;
    std::deque<uint32_t> scopeLocalsDepths_;  // whole-scope locals asked for, oldest first
    LocalVariableSource localSource_{*this};
    GlobalVariableSource globalSource_{*this};
};
