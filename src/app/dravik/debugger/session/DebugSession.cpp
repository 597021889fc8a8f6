#include "app/dravik/debugger/session/DebugSession.h"

#include <chrono>
#include <cstdio>

#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/debugger/session/DebugSessionViews.h"
#include "base/ProcessLauncher.h"

namespace {
uint64_t monotonicMs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

const std::shared_ptr<const std::string>& unknownName() {
    static const std::shared_ptr<const std::string> text = std::make_shared<const std::string>("<debugger error>");
    return text;
}
}  // namespace

DebugSession::DebugSession(BreakpointManager& breakpoints, VariableRequestRegistry& requests, uint16_t connectionPort,
                           uint32_t bindAddress)
    : breakpoints_(breakpoints), requests_(requests), link_(connectionPort, bindAddress) {
    link_.setListener(this);
    link_.setLogSink(this);
    // Breakpoints of files deleted since they were set never reach the game.
    link_.setBeforeHello([this] { breakpoints_.dropMissingFiles(); });
    restartTransferWindow();
    breakpoints_.setInterface(&link_);
    requests_.setInterface(&link_);
}

DebugSession::~DebugSession() {
    // Nothing may send through the link once it is gone.
    if (breakpoints_.getInterface() == &link_) {
        breakpoints_.setInterface(nullptr);
        // The game's connection ends with the link: a later link gets the breakpoints as stored
        // copies for its greeting, not as commands to a game that is gone.
        breakpoints_.setConnected(false);
    }
    if (requests_.getInterface() == &link_) requests_.setInterface(nullptr);
    link_.setBeforeHello(nullptr);
}

void DebugSession::restartTransferWindow() {
    transferStartMs_ = monotonicMs();
    transferStarted_ = true;
    bytesReceived_ = 0;
    bytesSent_ = 0;
    updateCounter_ = 0;
}

double DebugSession::getTransferElapsedSeconds() const {
    return transferStarted_ ? double(monotonicMs() - transferStartMs_) * 0.001 : 0.0;
}

std::string DebugSession::formatTransferRate(uint32_t received, uint32_t sent, double seconds) {
    const float s = float(seconds);
    const float down = s > 0 ? float(received) * (1.0f / s) : 0.0f;
    const float up = s > 0 ? float(sent) * (1.0f / s) : 0.0f;
    char text[96];
    std::snprintf(text, sizeof text, "D: %.1f KB/s, U: %.1f KB/s", double(down / 1024.0f), double(up / 1024.0f));
    return text;
}

void DebugSession::update() {
    const bool now = link_.isConnected();
    if (now != connected_) {
        connected_ = now;
        breakpoints_.setConnected(now);
        if (views_) views_->SetConnectedState(now);
        if (now) {
            breakpoints_.dropMissingFiles();
            link_.requestScriptList();
        } else {
            // The views keep what they show; only the game's copies of the scripts are forgotten.
            breakpoints_.onDisconnected();
        }
        scopeLocalsDepths_.clear();
    }
    link_.update();
    if (INetSocket* socket = link_.clientSocket()) {
        bytesReceived_ += socket->receivedBytes.exchange(0);
        bytesSent_ += socket->sentBytes.exchange(0);
    }
    ++updateCounter_;
    if (memoryRefreshPending_) {
        memoryRefreshPending_ = false;
        if (views_) views_->RefreshMemoryGrids();
    }
}

std::string DebugSession::launchArguments(const std::string& commandLine, bool autoConnect) {
    std::string arguments = commandLine;
    if (autoConnect) {
        if (!arguments.empty()) arguments += ' ';
        arguments += " -autoConnectDebugger";
        if (arguments.find("scriptOptimizationLevel") == std::string::npos) arguments += " -scriptOptimizationLevel 1";
    }
    return arguments;
}

pid_t DebugSession::launch(const std::string& executable, const std::string& commandLine,
                           const std::string& workingFolder, bool autoConnect) {
    const std::string arguments = launchArguments(commandLine, autoConnect);
    ProcessLauncher game;  // not watched: the launcher collects the exit status when it comes
    if (!game.start(executable.c_str(), arguments.c_str(), workingFolder.empty() ? nullptr : workingFolder.c_str(), 0))
        return 0;
    return game.getProcessId();
}

// ------------------------------------------------------------------ memory tracker

std::shared_ptr<const std::string> DebugSession::trackedName(uint32_t id) const {
    if (id == 0) return nullptr;
    auto it = names_.find(id);
    return it != names_.end() ? it->second : unknownName();
}

const char* DebugSession::getTrackedName(uint32_t id) const {
    std::shared_ptr<const std::string> name = trackedName(id);
    return name ? name->c_str() : nullptr;  // the table (or the static text) keeps it alive
}

void DebugSession::countMemoryEvent() {
    if (++memoryEventCount_ >= memoryEventsPerRefresh) {
        memoryEventCount_ = 0;
        memoryRefreshPending_ = true;
    }
}

void DebugSession::onMemoryName(uint32_t nameId, const char* name) {
    names_[nameId] = std::make_shared<const std::string>(name ? name : "");
}

void DebugSession::onMemoryAlloc(uint32_t size, uint64_t address, uint32_t fileNameId, uint32_t line,
                                 uint32_t functionNameId) {
    MemoryAllocation record{address, size, trackedName(fileNameId), line, trackedName(functionNameId)};
    allocations_.emplace(address, record);  // a tracked address keeps its old record
    if (deltaListener_) deltaListener_->onAllocation(record);
    countMemoryEvent();
}

void DebugSession::onMemoryFree(uint64_t address, uint32_t newSize, uint64_t newAddress) {
    auto it = allocations_.find(address);
    if (it == allocations_.end()) return;
    const uint32_t oldSize = it->second.size;
    it->second.address = newAddress;
    it->second.size = newSize;
    // A copy: the table entry goes below while the record moves on.
    const MemoryAllocation record = it->second;
    if (deltaListener_) deltaListener_->onFree(record, address, oldSize);
    if (newAddress == address) return;  // resized in place: not counted
    allocations_.erase(address);
    if (newAddress != 0) allocations_.emplace(newAddress, record);
    countMemoryEvent();
}

void DebugSession::onMemoryRefresh() { memoryRefreshPending_ = true; }

// ------------------------------------------------------------------ game messages

void DebugSession::onTargetPlatform(uint8_t) {
    if (views_) views_->UpdateTargetStatus();
}

void DebugSession::onPaused(const char* file, uint32_t line, double elapsedMs, const char* error, uint8_t flag) {
    if (views_) views_->AddTargetOutput(file, line, elapsedMs, error, flag);
}

void DebugSession::setAllVariables(const ScriptKeyValue& pair, bool callstackToo) {
    if (!views_) return;
    views_->SetVariables(DebugSessionViews::VariableTree::Locals, pair, -1);
    if (callstackToo) views_->SetVariables(DebugSessionViews::VariableTree::CallstackLocals, pair, -1);
}

void DebugSession::onResumed() {
    if (!views_) return;
    // The variable views show nothing while the game runs but keep this pause's values, so the
    // next pause marks only what changed.
    views_->BlankVariables();
    views_->SetCallstack(0, nullptr);
    views_->ClearExecutionPoints();
    views_->SetRunState(false, false, false);
}

void DebugSession::requestScopeLocals(uint32_t stackDepth) {
    if (!link_.isConnected()) return;  // dropped by the link: no answer to wait for
    scopeLocalsDepths_.push_back(stackDepth);
    link_.requestLocals(stackDepth, ScriptKey{});
}

void DebugSession::onLocals(uint32_t, ScriptKeyValue* pair) {
    if (pair->key.type == ScriptKeyType::Nil && !scopeLocalsDepths_.empty()) {
        const uint32_t depth = scopeLocalsDepths_.front();
        scopeLocalsDepths_.pop_front();
        // Another frame was chosen since: its own answer follows.
        if (depth != requests_.getStackDepth()) return;
    }
    setAllVariables(*pair, true);
}

// The call stack's locals tree takes the updates too: the answers to its own expansions come
// this way, and a path it does not hold changes nothing there.
void DebugSession::onLocalsUpdate(uint32_t, ScriptKeyValue* pair) { setAllVariables(*pair, true); }

void DebugSession::onCallstack(uint32_t count, const CallstackFrame* frames) {
    if (views_) views_->SetCallstack(count, frames);
    requestScopeLocals(0);
    link_.requestGlobals(ScriptKey{});
}

void DebugSession::onGlobals(ScriptKeyValue* pair) {
    if (views_) views_->SetVariables(DebugSessionViews::VariableTree::Globals, *pair, -1);
}

void DebugSession::onGlobalsUpdate(ScriptKeyValue* pair) { onGlobals(pair); }

void DebugSession::onFullData(uint32_t requestId, uint32_t count, ScriptKeyValue* pairs) {
    (void)requests_.deliver(requestId, count, pairs);  // an id nobody waits for is dropped
}

void DebugSession::onDocumentText(const char* name, const char* content) {
    if (views_) views_->SetDocumentText(name, content);
}

void DebugSession::onBreakpointMoved(uint32_t id, uint32_t line) { breakpoints_.onBreakpointMoved(id, line); }

void DebugSession::onScriptList(const std::vector<RemoteScript>& scripts) { breakpoints_.setRemoteScripts(scripts); }

bool DebugSession::onConnectionRequest(uint32_t address, uint16_t port, uint8_t platform, bool& attachDebugger,
                                       bool& attachMemoryTracker, bool& serveFiles) {
    return views_ &&
           views_->ShowConnectionRequest(address, port, platform, attachDebugger, attachMemoryTracker, serveFiles);
}

void DebugSession::onConnectionRequestWithdrawn(uint32_t address, uint16_t) {
    if (views_) views_->WithdrawConnectionRequest(address);
}

void DebugSession::write(const char* text, uint32_t length) {
    if (views_) views_->AppendLogText(text, length);
}

// ------------------------------------------------------------------ variable sources

void DebugSession::LocalVariableSource::requestValue(const ScriptKey& path, uint32_t stackDepth) {
    session_.link_.requestLocals(stackDepth, path);
}

void DebugSession::GlobalVariableSource::requestValue(const ScriptKey& path, uint32_t) {
    session_.link_.requestGlobals(path);
}
