/*
 * Turns message numbers and platform indexes into text by table lookup. A message number needs its
 * direction as well, since the two tables give different names to the same number: 34 is
 * "LocalsUpdate" from the game and "SetLocal" to it. Input outside a table gets a fallback text,
 * so callers never receive null.
 */
#include "app/dravik/debugger/protocol/DebugMessageType.h"

const char* debugMessageTypeName(uint8_t type, bool fromGame) {
    // The position in the list is the message number, so each nullptr holds a place. Removing one
    // would shift every later name, and a new message must replace the nullptr at its own number
    // in the right table.
    static const char* const fromGameNames[debugMessageTypeCount] = {
        "KeepAlive", "TargetPlatform", "Paused", "Resumed", "Locals", "Callstack", "Globals",
        "FullData", "DocumentText", "BreakpointMoved", "MemoryTrackerStream", "FileOpen", nullptr,
        "FileClose", "FileRead", nullptr, "FileList", nullptr, "FileExists", nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, "LocalsUpdate", "GlobalsUpdate", nullptr, nullptr, nullptr,
        nullptr, "ScriptList", nullptr, "LogMessage", "LogWarning", "LogError", nullptr};
    static const char* const toGameNames[debugMessageTypeCount] = {
        "KeepAlive", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, "FileOpenReply", nullptr, nullptr, "FileReadReply", nullptr,
        "FileListReply", nullptr, "FileExistsReply", "SetBreakpoint", "RemoveBreakpoint",
        "Continue", "BreakAll", "Detach", "StopDebugging", "StepInto", "StepOver", "StepOut",
        "SwitchThread", "SetDebugType", "Message31", "RequestLocals", "RequestGlobals", "SetLocal",
        "SetGlobal", "ReloadScript", "RequestFullData", "RunConsoleCommand", "Hello",
        "RequestScriptList", "RequestDocumentText", nullptr, nullptr, nullptr, nullptr};
    if (type >= debugMessageTypeCount) return "?";
    const char* name = fromGame ? fromGameNames[type] : toGameNames[type];
    return name ? name : "?";
}

namespace PlatformNames {
const char* get(uint32_t index) {
    static const char* const names[count] = {
        "Unknown machine",    "Microsoft Windows", "Macintosh",
        "Android Device",     "iOS Device",        "Nintendo Switch",
        "Microsoft Xbox Series X|S", "Sony PlayStation 5"};
    return index < count ? names[index] : names[0];
}
}  // namespace PlatformNames
