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
    void record(const char* what, BreakpointEvent& e) {
        events.push_back(std::string(what) + " " + std::to_string(e.GetInt()));
    }
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
        return n;
    }
};
