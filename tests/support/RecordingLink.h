/*
 * Tests hand this to code that drives a ScriptDebugInterface and then compare the lines gathered
 * in calls. Most commands do nothing but append a line; storeBreakpoint and forgetBreakpoint also
 * edit stored, and sendHello empties it. setLocal and setGlobal put only the key in their line, so
 * the value has to be read from sentValues. Nothing is locked, so commands and checks must not
 * overlap on different threads.
 */
#pragma once
// A ScriptDebugInterface that records every command as a line of text instead of sending it,
// and keeps the local breakpoint list the way the real link does (deep copies, replaced by id).
#include <algorithm>
#include <string>
#include <vector>

#include "app/dravik/debugger/ScriptDebugInterface.h"
#include "app/dravik/debugger/protocol/ScriptOwned.h"
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"

struct RecordingLink : ScriptDebugInterface {
    std::vector<std::string> calls;
    std::vector<OwnedBreakpoint> stored;          // the list the next Hello would carry
    std::vector<OwnedScriptKeyValue> sentValues;  // every setLocal and setGlobal pair, in order
    bool connected = false;

    bool saw(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    // Matches only at the start of a line, so "set" also counts setLocal and setGlobal lines,
    // while "set " with its space counts setBreakpoint alone. An empty prefix counts everything.
    size_t count(const std::string& prefix) const {
        return size_t(
            std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    std::vector<uint32_t> storedIds() const {
        std::vector<uint32_t> ids;
        for (const auto& b : stored) ids.push_back(b->id);
        return ids;
    }
    // Null when the id is not stored. Don't hold the pointer across a later store, forget or
    // hello, which may replace or drop the copy behind it.
    const Breakpoint* storedBreakpoint(uint32_t id) const {
        for (const auto& b : stored)
            if (b->id == id) return &b.get();
        return nullptr;
    }
    // A nil key gets its word here without reaching keyToString, so a request with a nil path
    // reads "globals nil".
    static std::string keyText(const ScriptKey& key) {
        return key.type == ScriptKeyType::Nil ? "nil" : ScriptValueUtil::keyToString(key, false);
    }

    // The listener is dropped: no command leads to an event, and a test that needs one must call
    // the listener itself.
    void setListener(ScriptDebugListener*) override {}
    bool isConnected() const override { return connected; }
    void sendHello(bool, bool, bool) override {
        // The size is taken before the list is emptied: with two stored breakpoints the first
        // hello logs "hello 2", a second one "hello 0".
        calls.push_back("hello " + std::to_string(stored.size()));
        stored.clear();
    }
    void stopDebugging() override { calls.push_back("stop"); }
    void detach() override { calls.push_back("detach"); }
    // Leaves stored alone, as removeBreakpoint does; only the store and forget pair edits the
    // list.
    void setBreakpoint(const Breakpoint& b) override {
        calls.push_back("set " + std::to_string(b.id) + " line " + std::to_string(b.line));
    }
    void removeBreakpoint(uint32_t id) override { calls.push_back("remove " + std::to_string(id)); }
    void storeBreakpoint(const Breakpoint& b) override {
        calls.push_back("store " + std::to_string(b.id) + " line " + std::to_string(b.line));
        // Copied before the list is touched, as b may itself refer to an element of stored.
        OwnedBreakpoint copy = OwnedBreakpoint::copyOf(b);
        for (auto& s : stored)
            if (s->id == b.id) {
                // Replacing in place keeps the order: storing 1, 2 and then 1 again leaves
                // storedIds at 1, 2.
                s = std::move(copy);
                return;
            }
        stored.push_back(std::move(copy));
    }
    // The line is logged even for an id that is not stored; the erase then removes nothing.
    void forgetBreakpoint(uint32_t id) override {
        calls.push_back("forget " + std::to_string(id));
        stored.erase(
            std::remove_if(stored.begin(), stored.end(), [&](const OwnedBreakpoint& b) { return b->id == id; }),
            stored.end());
    }
    void breakAll() override { calls.push_back("break"); }
    void continueExecution() override { calls.push_back("continue"); }
    void stepInto() override { calls.push_back("stepInto"); }
    void stepOver() override { calls.push_back("stepOver"); }
    void stepOut() override { calls.push_back("stepOut"); }
    void switchThread(int32_t direction) override { calls.push_back("thread " + std::to_string(direction)); }
    void setDebugType(uint8_t kind) override { calls.push_back("debugType " + std::to_string(kind)); }
    void sendMessage31() override { calls.push_back("message31"); }
    void requestLocals(uint32_t depth, const ScriptKey& path) override {
        calls.push_back("locals " + std::to_string(depth) + " " + keyText(path));
    }
    void requestGlobals(const ScriptKey& path) override { calls.push_back("globals " + keyText(path)); }
    // For id 7, two nil paths, depth 2 and flags 1 the line is "fulldata 7 nil nil depth 2 flags
    // 1". With a count of 0 paths is never read.
    void requestFullData(uint32_t id, uint32_t count, const ScriptKey* paths, uint32_t depth, uint32_t flags) override {
        std::string line = "fulldata " + std::to_string(id) + " ";
        for (uint32_t i = 0; i < count; ++i) line += keyText(paths[i]) + " ";
        calls.push_back(line + "depth " + std::to_string(depth) + " flags " + std::to_string(flags));
    }
    void setLocal(uint32_t depth, const ScriptKeyValue& pair) override {
        calls.push_back("setLocal " + std::to_string(depth) + " " + keyText(pair.key));
        // Copied because the pair belongs to the caller; entries follow the order of the setLocal
        // and setGlobal lines.
        sentValues.push_back(OwnedScriptKeyValue::copyOf(pair));
    }
    void setGlobal(const ScriptKeyValue& pair) override {
        calls.push_back("setGlobal " + keyText(pair.key));
        sentValues.push_back(OwnedScriptKeyValue::copyOf(pair));
    }
    void runConsoleCommand(uint32_t id, const std::string& command) override {
        calls.push_back("console " + std::to_string(id) + " " + command);
    }
    void reloadScript(const std::string& path) override { calls.push_back("reload " + path); }
    void requestScriptList() override { calls.push_back("scripts"); }
    void requestDocumentText(const std::string& name) override { calls.push_back("document " + name); }
};
