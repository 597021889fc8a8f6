#pragma once
// Handlers of the game's messages, implemented by the debug session. Every call comes from
// TCPDebugInterface::update on the UI thread; texts, pairs, arrays and lists passed in are valid
// only during the call (copy what you keep with deepCopy). Addresses are IPv4 in host order.

#include <cstdint>
#include <vector>

#include "app/dravik/debugger/protocol/ScriptValue.h"
#include "app/dravik/debugger/protocol/TCPDebugUtil.h"

class ScriptDebugListener {
public:
    virtual ~ScriptDebugListener() = default;
    // Index into PlatformNames (may be past the table).
    virtual void onTargetPlatform(uint8_t platform) = 0;
    // elapsedMs is -1 when the game's protocol version does not carry it; error null when none.
    virtual void onPaused(const char* file, uint32_t line, double elapsedMs, const char* error, uint8_t flag) = 0;
    virtual void onResumed() = 0;
    virtual void onLocals(uint32_t word, ScriptKeyValue* pair) = 0;
    virtual void onCallstack(uint32_t count, const CallstackFrame* frames) = 0;
    virtual void onGlobals(ScriptKeyValue* pair) = 0;
    virtual void onFullData(uint32_t requestId, uint32_t count, ScriptKeyValue* pairs) = 0;
    virtual void onLocalsUpdate(uint32_t word, ScriptKeyValue* pair) = 0;
    virtual void onGlobalsUpdate(ScriptKeyValue* pair) = 0;
    virtual void onDocumentText(const char* name, const char* content) = 0;
    virtual void onBreakpointMoved(uint32_t id, uint32_t line) = 0;
    virtual void onMemoryName(uint32_t nameId, const char* name) = 0;
    virtual void onMemoryAlloc(uint32_t size, uint64_t address, uint32_t fileNameId, uint32_t line,
                               uint32_t functionNameId) = 0;
    // newAddress is 0 when newSize is 0 (a release rather than a move).
    virtual void onMemoryFree(uint64_t address, uint32_t newSize, uint64_t newAddress) = 0;
    virtual void onMemoryRefresh() = 0;
    virtual void onScriptList(const std::vector<RemoteScript>& scripts) = 0;
    // A discovery request. The three flags come preset with the link's remembered ones and may be
    // changed; true accepts (the game is answered and its connection admitted). May run a modal
    // loop that pumps update again.
    virtual bool onConnectionRequest(uint32_t address, uint16_t port, uint8_t platform, bool& attachDebugger,
                                     bool& attachMemoryTracker, bool& serveFiles) = 0;
    virtual void onConnectionRequestWithdrawn(uint32_t address, uint16_t port) = 0;
};
