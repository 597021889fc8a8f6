#pragma once
// One-byte message numbers of the debugger link. Numbers are per direction: 34, 35 and 40 mean
// different messages from the game and to the game.

#include <cstdint>

enum class DebugMessageType : uint8_t {
    // Both directions.
    KeepAlive = 0,

    // From the game to the IDE.
    TargetPlatform = 1,
    Paused = 2,
    Resumed = 3,
    Locals = 4,
    Callstack = 5,
    Globals = 6,
    FullData = 7,
    DocumentText = 8,
    BreakpointMoved = 9,
    MemoryTrackerStream = 10,
    FileOpen = 11,
    FileClose = 13,
    FileRead = 14,
    FileList = 16,
    FileExists = 18,
    LocalsUpdate = 34,
    GlobalsUpdate = 35,
    ScriptList = 40,
    LogMessage = 42,
    LogWarning = 43,
    LogError = 44,

    // From the IDE to the game.
    FileOpenReply = 12,
    FileReadReply = 15,
    FileListReply = 17,
    FileExistsReply = 19,
    SetBreakpoint = 20,
    RemoveBreakpoint = 21,
    Continue = 22,
    BreakAll = 23,
    Detach = 24,
    StopDebugging = 25,
    StepInto = 26,
    StepOver = 27,
    StepOut = 28,
    SwitchThread = 29,
    SetDebugType = 30,
    Message31 = 31,
    RequestLocals = 32,
    RequestGlobals = 33,
    SetLocal = 34,
    SetGlobal = 35,
    ReloadScript = 36,
    RequestFullData = 37,
    RunConsoleCommand = 38,
    Hello = 39,
    RequestScriptList = 40,
    RequestDocumentText = 41,
};

// Routing table size of the receive side: types 0 to 45.
constexpr uint32_t debugMessageTypeCount = 46;

// Name of a message number in one direction ("?" when the direction has no such message).
const char* debugMessageTypeName(uint8_t type, bool fromGame);

// Platform names by the index of TargetPlatform and of discovery requests. The game may send
// any index; those past the table show as "Unknown machine".
namespace PlatformNames {
constexpr uint32_t count = 8;
const char* get(uint32_t index);
}  // namespace PlatformNames
