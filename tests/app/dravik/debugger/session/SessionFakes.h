/*
 * Turns calls and wx events into plain strings, counters and copies, so that a test can compare
 * what happened with a literal list. The window doubles bind their handlers in the constructor and
 * append to a vector as each event is dispatched. The views double also feeds variable answers
 * through the real merge code, so its trees and change lists follow the same rules as a tree view.
 * Records pile up for the life of an object, so a test that looks at one phase clears them or
 * counts by prefix.
 */
#pragma once
// Recording stand-ins for the windows the debug session talks to.
#include <wx/event.h>

#include <string>
#include <vector>

#include "app/dravik/debugger/session/DebugEvents.h"

// A window registered with the breakpoint manager: records "added 3", "changed 3", ...
struct RecordingBreakpointWindow : wxEvtHandler {
    std::vector<std::string> events;
    RecordingBreakpointWindow() {
        Bind(EVT_BREAKPOINTS_RESET, [this](BreakpointEvent& e) { record("reset", e); });
        Bind(EVT_BREAKPOINT_ADDED, [this](BreakpointEvent& e) { record("added", e); });
        Bind(EVT_BREAKPOINT_REMOVED, [this](BreakpointEvent& e) { record("removed", e); });
        Bind(EVT_BREAKPOINT_CHANGED, [this](BreakpointEvent& e) { record("changed", e); });
    }
    // The number is the event's int, so an added event carrying 3 becomes "added 3".
    void record(const char* what, BreakpointEvent& e) {
        events.push_back(std::string(what) + " " + std::to_string(e.GetInt()));
    }
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        // rfind from position 0 can match only at the start, which makes this a starts-with test.
        // "added 3" therefore also counts "added 31", and an empty prefix counts every line.
        for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
        return n;
    }
};

#include <memory>

#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/debugger/session/DebugSessionViews.h"
#include "app/dravik/debugger/session/VariableNode.h"
#include "app/dravik/debugger/session/VariableRequests.h"

// The frame and the debugger windows: records every call as a line, keeps a variable tree per
// view (merged the way a tree view merges whole-scope answers) and the last call stack. Like
// the frame, SetRunState sets the registry's paused flag.
struct RecordingViews : DebugSessionViews {
    std::vector<std::string> calls;
    // Indexed by int(VariableTree), so the enumerators must stay within 0 to 2.
    std::unique_ptr<VariableNode> trees[3];
    // Raw pointers into the tree with the same index; they must be dropped before that tree loses
    // nodes or is replaced.
    VariableNode::ChangedList changed[3];
    std::vector<CallstackFrame> frames;
    std::string log;
    std::string pausedFile;
    uint32_t pausedLine = 0;
    size_t pauses = 0;
    size_t memoryRefreshes = 0;
    std::vector<uint32_t> withdrawn;
    bool acceptRequests = false;
    // Not owned. While it is null, run state changes are recorded but reach no registry.
    VariableRequestRegistry* registry = nullptr;

    // Each tree gets an empty root at once, so tree() can be used before a first answer has come.
    RecordingViews() {
        for (auto& tree : trees) tree = VariableNode::makeRoot();
    }
    static const char* name(VariableTree tree) {
        switch (tree) {
            case VariableTree::Locals: return "locals";
            case VariableTree::CallstackLocals: return "callstackLocals";
            case VariableTree::Globals: return "globals";
        }
        return "?";
    }
    // An empty answer replaces the root, so a reference taken earlier must not be used after one.
    VariableNode& tree(VariableTree which) { return *trees[int(which)]; }
    // Names come in the order the merge listed them; sort them where that order does not matter.
    std::vector<std::string> changedNames(VariableTree which) const {
        std::vector<std::string> names;
        for (const VariableNode* n : changed[int(which)])
            names.push_back(ScriptValueUtil::keyToString(n->key.get(), false));
        return names;
    }
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }

    void SetConnectedState(bool connected) override { calls.push_back(connected ? "connected" : "disconnected"); }
    void UpdateTargetStatus() override { calls.push_back("targetStatus"); }
    // The "paused" line is recorded before SetRunState adds its own, so a stop gives "paused
    // file:12" and then "runState paused". A null or empty error means a stop without an error.
    void AddTargetOutput(const char* file, uint32_t line, double, const char* error, uint8_t) override {
        pausedFile = file;
        pausedLine = line;
        ++pauses;
        calls.push_back("paused " + pausedFile + ":" + std::to_string(line));
        SetRunState(true, error && *error, false);
    }
    void SetRunState(bool paused, bool, bool) override {
        calls.push_back(paused ? "runState paused" : "runState running");
        if (registry) registry->setPaused(paused);
    }
    // The three output flags are left as the caller set them; only the return value answers the
    // request.
    bool ShowConnectionRequest(uint32_t, uint16_t, uint8_t, bool&, bool&, bool&) override { return acceptRequests; }
    void WithdrawConnectionRequest(uint32_t address) override { withdrawn.push_back(address); }
    void SetVariables(VariableTree which, const ScriptKeyValue& pair, int32_t depth) override {
        // A nil key together with a nil value stands for an empty scope. A named variable whose
        // value is nil still has a key and is merged.
        const bool empty = pair.key.type == ScriptKeyType::Nil && pair.value.type == ScriptValueType::Nil;
        calls.push_back(std::string(name(which)) + (empty ? " empty" : " set"));
        int i = int(which);
        // The view clears the marks of the last answer when a whole scope arrives.
        for (VariableNode* n : changed[i]) n->flags &= ~uint32_t(VariableNode::Changed);
        // Has to happen before the root is replaced or merged below, since either can destroy the
        // nodes these pointers name.
        changed[i].clear();
        if (empty) {
            trees[i] = VariableNode::makeRoot();
            return;
        }
        // References in an answer are indexes into its own table list, so the list is built anew
        // for each answer. The depth argument plays no part here.
        std::vector<ScriptValue*> tables;
        ScriptValueUtil::collectTables(const_cast<ScriptValue*>(&pair.value), tables);
        trees[i]->merge(pair.value, 0, VariableNode::noDepthLimit, &tables, &changed[i], nullptr);
    }
    // The trees keep their values; the next answer marks against them.
    void BlankVariables() override { calls.push_back("variables blank"); }
    void SetCallstack(uint32_t count, const CallstackFrame* f) override {
        frames.assign(f, f + count);
        calls.push_back("callstack " + std::to_string(count));
    }
    void ClearExecutionPoints() override { calls.push_back("clearExecution"); }
    void SetDocumentText(const char* name, const char* text) override {
        calls.push_back(std::string("document ") + name + "=" + text);
    }
    // The length decides how much is taken, so the text needs no terminator.
    void AppendLogText(const char* text, uint32_t length) override { log.append(text, length); }
    void RefreshMemoryGrids() override { ++memoryRefreshes; }
};

// A window that asks for full data: records what reaches it.
struct RecordingRequester : wxEvtHandler {
    std::vector<OwnedScriptKeyValue> answers;
    RecordingRequester() {
        Bind(EVT_VARIABLE_GET_FULL_DATA, [this](VariableGetFullDataEvent& e) {
            // One event with three entries adds three elements, so the size counts entries and not
            // answers. The copies are owned and can be read after the handler returns.
            for (int32_t i = 0; i < e.entryCount; ++i) answers.push_back(OwnedScriptKeyValue::copyOf(e.entries[i]));
        });
    }
};
