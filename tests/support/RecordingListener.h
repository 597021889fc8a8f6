/*
 * Tests pass this where a ScriptDebugListener is wanted and read back what arrived. A line in
 * calls gives the order and the main arguments; details it leaves out, such as the error text,
 * elapsed time, stack frames and pair values, go to fields that the next event of that kind
 * overwrites. Connection requests are answered from acceptRequests and grantFiles, and the two
 * hooks let a test act from inside a callback.
 */
#pragma once
// A ScriptDebugListener that records every call as a line of text and keeps a deep copy of the
// last pair it was given.
#include <functional>
#include <string>
#include <vector>

#include "app/dravik/debugger/ScriptDebugListener.h"
#include "app/dravik/debugger/INetSocket.h"
#include "app/dravik/debugger/protocol/DebugMessageType.h"
#include "app/dravik/debugger/protocol/ScriptOwned.h"

struct RecordingListener : ScriptDebugListener {
    std::vector<std::string> calls;
    // Both hooks may stay empty; they are tested before the call, since calling an empty
    // std::function throws.
    std::function<void()> onPausedHook;
    std::function<void()> onRequestHook;
    bool acceptRequests = true;
    bool grantFiles = true;
    uint8_t lastPlatform = 0;
    uint32_t lastRequestPlatform = 0;
    std::string lastPausedFile, lastError;
    double lastElapsed = 0;
    std::vector<CallstackFrame> frames;
    std::vector<RemoteScript> scripts;
    // Shared by the locals, globals, full data and update events, so the last such line in calls
    // tells where it came from.
    OwnedScriptKeyValue lastPair;
    uint32_t lastCount = 0;

    // The pair must not be null. Copying it lets a test look at it after the callback has
    // returned.
    void keep(const ScriptKeyValue* pair) { lastPair = OwnedScriptKeyValue::copyOf(*pair); }
    void onTargetPlatform(uint8_t platform) override {
        lastPlatform = platform;
        calls.push_back("platform " + std::to_string(platform));
    }
    void onPaused(const char* file, uint32_t line, double elapsedMs, const char* error, uint8_t flag) override {
        lastPausedFile = file;
        lastElapsed = elapsedMs;
        lastError = error ? error : "(null)";
        calls.push_back("paused " + std::string(file) + ":" + std::to_string(line) + " flag " + std::to_string(flag));
        if (onPausedHook) onPausedHook();
    }
    void onResumed() override { calls.push_back("resumed"); }
    void onLocals(uint32_t word, ScriptKeyValue* pair) override {
        keep(pair);
        calls.push_back("locals " + std::to_string(word));
    }
    void onCallstack(uint32_t count, const CallstackFrame* f) override {
        // Replaces the earlier stack; a count of 0 leaves frames empty.
        frames.assign(f, f + count);
        calls.push_back("callstack " + std::to_string(count));
    }
    void onGlobals(ScriptKeyValue* pair) override {
        keep(pair);
        calls.push_back("globals");
    }
    void onFullData(uint32_t requestId, uint32_t count, ScriptKeyValue* pairs) override {
        lastCount = count;
        // Keeps only the last pair. Without the check a count of 0 would wrap the index to
        // 4294967295; as it is, lastPair then still holds the pair of an earlier event.
        if (count) keep(&pairs[count - 1]);
        calls.push_back("fulldata " + std::to_string(requestId) + " " + std::to_string(count));
    }
    void onLocalsUpdate(uint32_t word, ScriptKeyValue* pair) override {
        keep(pair);
        calls.push_back("localsupdate " + std::to_string(word));
    }
    void onGlobalsUpdate(ScriptKeyValue* pair) override {
        keep(pair);
        calls.push_back("globalsupdate");
    }
    void onDocumentText(const char* name, const char* content) override {
        calls.push_back("document " + std::string(name) + "=" + content);
    }
    void onBreakpointMoved(uint32_t id, uint32_t line) override {
        calls.push_back("moved " + std::to_string(id) + " " + std::to_string(line));
    }
    void onMemoryName(uint32_t id, const char* name) override {
        calls.push_back("memname " + std::to_string(id) + " " + name);
    }
    void onMemoryAlloc(uint32_t size, uint64_t address, uint32_t, uint32_t line, uint32_t) override {
        calls.push_back("alloc " + std::to_string(size) + " " + std::to_string(address) + " " + std::to_string(line));
    }
    void onMemoryFree(uint64_t address, uint32_t newSize, uint64_t newAddress) override {
        calls.push_back("free " + std::to_string(address) + " " + std::to_string(newSize) + " " +
                        std::to_string(newAddress));
    }
    void onMemoryRefresh() override { calls.push_back("refresh"); }
    void onScriptList(const std::vector<RemoteScript>& list) override {
        scripts = list;
        calls.push_back("scripts " + std::to_string(list.size()));
    }
    bool onConnectionRequest(uint32_t address, uint16_t, uint8_t platform, bool& attachDebugger,
                             bool& attachMemoryTracker, bool& serveFiles) override {
        lastRequestPlatform = platform;
        calls.push_back("request " + NetUtil::formatAddress(address) + " " + PlatformNames::get(platform));
        // Runs after the request is logged but before the answer is formed, so the hook can still
        // change grantFiles and acceptRequests for this very request.
        if (onRequestHook) onRequestHook();
        // The three outputs are set even when the request is then refused.
        attachDebugger = true;
        attachMemoryTracker = false;
        serveFiles = grantFiles;
        return acceptRequests;
    }
    void onConnectionRequestWithdrawn(uint32_t address, uint16_t) override {
        calls.push_back("withdrawn " + NetUtil::formatAddress(address));
    }
    // Compares whole lines, so "moved 1" does not match "moved 1 20".
    bool saw(const std::string& call) const {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }
};
