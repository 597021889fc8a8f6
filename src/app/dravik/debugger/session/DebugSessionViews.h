#pragma once
// What the debug session calls on the main frame and the debugger windows. The frame implements
// it (forwarding to its panels); tests put a recording fake behind it.

#include <cstdint>

#include "app/dravik/debugger/protocol/ScriptValue.h"
#include "app/dravik/debugger/protocol/TCPDebugUtil.h"

class DebugSessionViews {
public:
    // The variable trees that show the game's answers.
    enum class VariableTree { Locals, CallstackLocals, Globals };

    virtual ~DebugSessionViews() = default;

    // Frame: toolbar, menus and status for a connection made or lost.
    virtual void SetConnectedState(bool connected) = 0;
    // Frame: the status bar's target field ("Remote Target: ...").
    virtual void UpdateTargetStatus() = 0;
    // Frame: the game paused (execution point, attention, error text, run state, watches).
    virtual void AddTargetOutput(const char* file, uint32_t line, double elapsedMs, const char* errorText,
                                 uint8_t flag) = 0;
    virtual void SetRunState(bool paused, bool hasErrorText, bool isShaderProgram) = 0;
    // Frame: a discovery request; true accepts (the three choices are written back).
    virtual bool ShowConnectionRequest(uint32_t address, uint16_t port, uint8_t platform, bool& attachDebugger,
                                       bool& attachMemoryTracker, bool& serveFiles) = 0;
    // Frame: the open connection request dialog for this address is cancelled (5101) as if it
    // had timed out; nothing when none is open for it.
    virtual void WithdrawConnectionRequest(uint32_t address) = 0;

    // Windows. A nil key with a nil value and depth -1 empties the tree.
    virtual void SetVariables(VariableTree tree, const ScriptKeyValue& pair, int32_t stackDepth) = 0;
    // The locals, call-stack locals and globals trees show nothing until their next answer; they
    // keep their values to mark what that answer changes.
    virtual void BlankVariables() = 0;
    // No frames empties the grid.
    virtual void SetCallstack(uint32_t count, const CallstackFrame* frames) = 0;
    // The editor notebook's execution pages lose their execution line and marker.
    virtual void ClearExecutionPoints() = 0;
    // The text of a document of the game ("DPU:" listings, shader sources).
    virtual void SetDocumentText(const char* name, const char* text) = 0;
    // The log view: the game's log lines.
    virtual void AppendLogText(const char* text, uint32_t length) = 0;
    // The memory-usage grid, then the memory-delta grid.
    virtual void RefreshMemoryGrids() = 0;
};
