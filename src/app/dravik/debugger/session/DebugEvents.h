#pragma once
// Events of the debug session, delivered synchronously (ProcessEvent) to the windows that
// registered; the data they point to is valid only during the call. They derive from wxEvent
// (wxWidgets' base library) so the session stays free of the window libraries; they carry the
// integer and client data that a command event would.

#include <wx/event.h>

#include <cstdint>

struct ScriptKeyValue;

class DebugSessionEvent : public wxEvent {
public:
    DebugSessionEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxEvent(id, type) {}
    int GetInt() const { return integer_; }
    void SetInt(int value) { integer_ = value; }
    void* GetClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    int integer_ = 0;
    void* clientData_ = nullptr;
};

// The answer to a full-data request: GetInt() and entryCount give the number of entries,
// GetClientData() and entries the array, which belongs to the sender (copy what you keep).
class VariableGetFullDataEvent : public DebugSessionEvent {
public:
    VariableGetFullDataEvent(wxEventType type = wxEVT_NULL, int id = 0) : DebugSessionEvent(type, id) {}
    wxEvent* Clone() const override { return new VariableGetFullDataEvent(*this); }

    int32_t entryCount = 0;
    const ScriptKeyValue* entries = nullptr;
};

// A change of the breakpoint list: GetInt() and breakpointId give the breakpoint's id (0 after
// the whole list was replaced).
class BreakpointEvent : public DebugSessionEvent {
public:
    BreakpointEvent(wxEventType type = wxEVT_NULL, int id = 0) : DebugSessionEvent(type, id) {}
    wxEvent* Clone() const override { return new BreakpointEvent(*this); }
    int32_t breakpointId = 0;
};

wxDECLARE_EVENT(EVT_VARIABLE_GET_FULL_DATA, VariableGetFullDataEvent);
wxDECLARE_EVENT(EVT_BREAKPOINTS_RESET, BreakpointEvent);
wxDECLARE_EVENT(EVT_BREAKPOINT_ADDED, BreakpointEvent);
wxDECLARE_EVENT(EVT_BREAKPOINT_REMOVED, BreakpointEvent);
wxDECLARE_EVENT(EVT_BREAKPOINT_CHANGED, BreakpointEvent);
