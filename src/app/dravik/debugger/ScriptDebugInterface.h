#pragma once
// The commands the session, the views and the editors give the game. Without a connected game a
// command is dropped.

#include <cstdint>
#include <string>

#include "app/dravik/debugger/protocol/Breakpoint.h"
#include "app/dravik/debugger/protocol/ScriptValue.h"

class ScriptDebugListener;

class ScriptDebugInterface {
public:
    virtual ~ScriptDebugInterface() = default;
    virtual void setListener(ScriptDebugListener* listener) = 0;
    // A game's socket is open and its greeting was accepted.
    virtual bool isConnected() const = 0;
    virtual void sendHello(bool attachDebugger, bool attachMemoryTracker, bool serveFiles) = 0;
    virtual void stopDebugging() = 0;
    virtual void detach() = 0;
    virtual void setBreakpoint(const Breakpoint& breakpoint) = 0;
    virtual void removeBreakpoint(uint32_t id) = 0;
    // The list that goes to the next game in its Hello: adds, or replaces the entry with the id.
    virtual void storeBreakpoint(const Breakpoint& breakpoint) = 0;
    virtual void forgetBreakpoint(uint32_t id) = 0;
    virtual void breakAll() = 0;
    virtual void continueExecution() = 0;
    virtual void stepInto() = 0;
    virtual void stepOver() = 0;
    virtual void stepOut() = 0;
    // -1 previous, +1 next.
    virtual void switchThread(int32_t direction) = 0;
    // 0 source, 1 disassembly.
    virtual void setDebugType(uint8_t viewKind) = 0;
    virtual void sendMessage31() = 0;
    // path Nil: the whole scope.
    virtual void requestLocals(uint32_t stackDepth, const ScriptKey& path) = 0;
    virtual void requestGlobals(const ScriptKey& path) = 0;
    virtual void requestFullData(uint32_t requestId, uint32_t count, const ScriptKey* paths, uint32_t stackDepth,
                                 uint32_t flags) = 0;
    // The wire carries 16 bits of the depth.
    virtual void setLocal(uint32_t stackDepth, const ScriptKeyValue& pair) = 0;
    virtual void setGlobal(const ScriptKeyValue& pair) = 0;
    virtual void runConsoleCommand(uint32_t requestId, const std::string& command) = 0;
    virtual void reloadScript(const std::string& path) = 0;
    virtual void requestScriptList() = 0;
    virtual void requestDocumentText(const std::string& name) = 0;
};
