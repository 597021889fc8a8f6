#pragma once
// Full-data requests of the variable views and the console: the registry hands out request ids,
// remembers which window asked and routes each answer back to that window as a
// VariableGetFullDataEvent. IVariableSource is how a variable tree asks for the value at a path
// without knowing whether it shows locals, globals or an inspected expression. UI thread only.

#include <cstdint>
#include <utility>
#include <vector>

#include <wx/event.h>

#include "app/dravik/debugger/protocol/ScriptOwned.h"

class ScriptDebugInterface;

class IVariableSource {
public:
    virtual void requestValue(const ScriptKey& path, uint32_t stackDepth) = 0;

    virtual ~IVariableSource() = default;
};

class VariableRequestRegistry {
public:
    VariableRequestRegistry() = default;
    VariableRequestRegistry(const VariableRequestRegistry&) = delete;
    VariableRequestRegistry& operator=(const VariableRequestRegistry&) = delete;

    static VariableRequestRegistry& instance();

    void setInterface(ScriptDebugInterface* link) { link_ = link; }
    ScriptDebugInterface* getInterface() const { return link_; }
    void setPaused(bool paused) { paused_ = paused; }
    bool isPaused() const { return paused_; }
    void setStackDepth(uint32_t depth) { stackDepth_ = depth; }
    uint32_t getStackDepth() const { return stackDepth_; }

    // A link is set, the game is paused and connected.
    bool canRequest() const;
    // Takes the next id (they keep growing across connections, wrapping at 2^32) and remembers
    // the window as the answer's receiver.
    [[nodiscard]] uint32_t registerRequest(wxEvtHandler* window);
    // When canRequest: registers the window and sends a full-data request for the path (one
    // key, the current stack depth, flags 1); true when sent.
    [[nodiscard]] bool requestFullData(const ScriptKey& path, wxEvtHandler* window);
    // Forgets every pending request of the window (its destructor calls this).
    void removeRequester(wxEvtHandler* window);
    // The game's answer: delivered synchronously to the window that asked; false (dropped)
    // when the id is not pending.
    bool deliver(uint32_t requestId, uint32_t count, const ScriptKeyValue* entries);

    size_t pendingCount() const { return pending_.size(); }

private:
    std::vector<std::pair<uint32_t, wxEvtHandler*>> pending_;
    ScriptDebugInterface* link_ = nullptr;
    uint32_t nextId_ = 0;
    uint32_t stackDepth_ = 0;
    bool paused_ = false;
};

// A full-data request for base path + path, for views that inspect an expression. Requests
// are registered with the registry for the receiving window, so their answers arrive.
class GenericVariableSource final : public IVariableSource {
public:
    // A nil base path sends the given paths as they are.
    GenericVariableSource(VariableRequestRegistry& registry, wxEvtHandler* receiver, OwnedScriptKey basePath,
                          bool skipFirst = false)
        : registry_(registry), receiver_(receiver), basePath_(std::move(basePath)), skipFirst_(skipFirst) {}
    ~GenericVariableSource() = default;

    void requestValue(const ScriptKey& path, uint32_t stackDepth) override;
    const ScriptKey& basePath() const { return basePath_.get(); }

private:
    VariableRequestRegistry& registry_;
    wxEvtHandler* receiver_;
    OwnedScriptKey basePath_;
    bool skipFirst_;
};
